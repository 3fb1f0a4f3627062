// The basket-rows gateway: the only statements on jxc_lsxssp rows of an open sale.
#include "pos/basketrows.h"

#include <QSqlQuery>
#include <algorithm>

#include "core/numbers.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "database/tillid.h"
#include "ledgers/posting.h"

namespace till {

namespace {

const char* const kPseudoGoods = "00000000";

// A recall or a move that writes basket rows without claiming their number waits while a sale is
// being posted: the posting works on its number alone, so a row of another till must not slip under
// that number meanwhile. A scan does not wait: it adds to a number its basket claimed, or claims one.
void lockAgainstPosting()
{
    lockForPostingShared(QString::fromLatin1(kPostingLock));
}

QString pseudoFilter(bool withoutPseudo)
{
    return withoutPseudo ? QStringLiteral(" and g_sn<>'%1'").arg(QLatin1String(kPseudoGoods)) : QString();
}

} // namespace

QString basketOwnerCondition(const QString& alias)
{
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("%1gl_djh=? and %1a_name=? and %1ls_till=?").arg(p);
}

QVariantList basketOwnerParams(const QString& docNumber, const QString& operatorName)
{
    return {docNumber, operatorName, tillId()};
}

QString basketLineCondition(const QString& alias)
{
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("%1id=? and %1ls_till=?").arg(p);
}

QVariantList basketLineParams(qint64 id)
{
    return {id, tillId()};
}

QString basketLineColumnsSql()
{
    return QStringLiteral(
        "select a.id,a.g_sn,b.g_name,a.g_tmbz,a.t_zp,a.dw_name,b.gg_name,b.g_sccs,b.color_name,a.ls_dj,a.ls_dzl,"
        "a.ls_dhdj,a.ls_sl,a.ls_zje,a.g_zhxs,a.t_ph,a.t_scrq,a.t_yxq,a.t_mjph,a.t_udi,a.gl_djh "
        "from jxc_lsxssp a,jxc_goods b where a.g_sn=b.g_sn ");
}

namespace {

// The rows of other tables that hold a sale number: sales on hold, posted or being posted.
const QString kHeldInOtherTables = QStringLiteral("select gl_djh from jxc_lsxssptemp where gl_djh=? union all "
                                                  "select gl_djh from jxc_posxssp where gl_djh=? union all "
                                                  "select gl_djh from jxc_posxsd where gl_djh=? union all "
                                                  "select gl_djh from jxc_lsxsd where gl_djh=?");
// Basket rows under the number that are not this basket's.
const QString kOthersBasketRow = QStringLiteral("not (coalesce(a_name,'')=? and coalesce(ls_till,'')=?)");
// The rows that hold a sale number for somebody else than this basket (see basketNumberTaken).
const QString kHeldElsewhere = QStringLiteral("select gl_djh from jxc_lsxssp where gl_djh=? and ") + kOthersBasketRow +
                               QStringLiteral(" union all ") + kHeldInOtherTables;

QVariantList heldElsewhereParams(const QString& docNumber, const QString& operatorName)
{
    return {docNumber, operatorName, tillId(), docNumber, docNumber, docNumber, docNumber};
}

} // namespace

bool basketNumberTaken(const QString& docNumber, const QString& operatorName)
{
    return !getFirstValue(kHeldElsewhere + QStringLiteral(" limit 1"), heldElsewhereParams(docNumber, operatorName))
                .isEmpty();
}

BasketNumberState basketNumberState(const QString& docNumber, const QString& operatorName)
{
    QSqlQuery q =
        openSelect(QStringLiteral("select (select count(*) from jxc_lsxssp where ") + basketOwnerCondition(QString()) +
                       QStringLiteral("),case when exists (") + kHeldElsewhere + QStringLiteral(") then 1 else 0 end"),
                   basketOwnerParams(docNumber, operatorName) + heldElsewhereParams(docNumber, operatorName));
    BasketNumberState r;
    if (q.next()) {
        r.lines = q.value(0).toInt();
        r.taken = q.value(1).toInt() != 0;
    }
    return r;
}

void lockForNumberClaim()
{
    lockForPosting(QStringLiteral("sale-numbers"));
}

namespace {

// The amounts the total's rounding of the lines writes.
const char* const kRoundedAmounts[] = {"ls_zje", "ls_je", "ls_zcb"};

QString roundingAssignments(int decimals)
{
    QStringList set, differs;
    for (const char* c : kRoundedAmounts) {
        set << QStringLiteral("%1=round(%1,%2)").arg(QLatin1String(c)).arg(decimals);
        differs << QStringLiteral("%1<>round(%1,%2)").arg(QLatin1String(c)).arg(decimals);
    }
    // Only lines not yet rounded are written: a scan's rounding then rarely writes to the file.
    return QStringLiteral("update jxc_lsxssp set %1 where (%2) and ")
        .arg(set.join(QLatin1Char(',')), differs.join(QStringLiteral(" or ")));
}

// The columns and values of a new basket row (values appended to `params`); `roundTo` >= 0 writes
// the rounded amounts rounded to that many decimals.
QPair<QString, QString> rowColumns(const QVariantMap& v, QVariantList& params, int roundTo)
{
    QStringList cols;
    QStringList marks;
    const TableDef* table = roundTo >= 0 ? findTable(QStringLiteral("jxc_lsxssp")) : nullptr;
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        cols << it.key();
        const auto rounded = std::find_if(std::begin(kRoundedAmounts), std::end(kRoundedAmounts),
                                          [&](const char* c) { return it.key() == QLatin1String(c); });
        int scale = 0;
        if (table && rounded != std::end(kRoundedAmounts))
            for (const ColumnDef& c : table->columns)
                if (it.key() == QLatin1String(c.name))
                    scale = numberScale(c);
        // As the column would keep the value, then as the rounding of the lines would leave it.
        marks << (scale > 0 ? QStringLiteral("round(round(cast(? as numeric),%1),%2)").arg(scale).arg(roundTo)
                            : QStringLiteral("?"));
        params << it.value();
    }
    return {cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))};
}

} // namespace

qint64 appendBasketRow(const QVariantMap& values, int decimals, bool roundLines,
                       std::optional<QPair<QString, int>>& total)
{
    QVariantMap v = values;
    v.insert(QStringLiteral("ls_till"), tillId());
    const QString doc = v.value(QStringLiteral("gl_djh")).toString();
    const QString op = v.value(QStringLiteral("a_name")).toString();
    const QVariantList owner = basketOwnerParams(doc, op);
    QVariantList params;
    // The row goes in only beside this basket's own rows under the number: the basket claimed the
    // number with its first row, so no other till can have taken it since.
    if (!Db::isPostgres()) {
        // On a file a statement is a call into the library: the total is read on its own.
        const auto [cols, marks] = rowColumns(v, params, -1);
        params << owner << heldElsewhereParams(doc, op);
        QSqlQuery q = openSelect(QStringLiteral("insert into jxc_lsxssp (%1) select %2 where exists (select 1 from "
                                                "jxc_lsxssp where %3) and not exists (%4) returning id")
                                     .arg(cols, marks, basketOwnerCondition(QString()), kHeldElsewhere),
                                 params);
        return q.next() ? q.value(0).toLongLong() : 0;
    }
    // One trip to the server for the scan's row, the rounding of the others and the new total. Every
    // part of the statement reads the rows as they stood before it, so the total adds the new row to
    // the others, each as the rounding leaves them. The number's basket rows are read once: whether
    // this basket has rows under it, whether anybody else has, and the sum of this basket's.
    const QString own = QStringLiteral("a_name=? and ls_till=?");
    const QString amount = roundLines ? QStringLiteral("round(ls_zje,%1)").arg(decimals) : QStringLiteral("ls_zje");
    QString sql =
        QStringLiteral("with b as (select count(case when %1 then 1 end) as own,count(case when %2 then 1 "
                       "end) as others,sum(case when %1 then %3 end) as total from jxc_lsxssp where gl_djh=?)")
            .arg(own, kOthersBasketRow, amount);
    const QVariantList who = owner.mid(1); // the operator and the till
    params << who << who << who << doc;
    const auto [cols, marks] = rowColumns(v, params, roundLines ? decimals : -1);
    sql += QStringLiteral(",ins as (insert into jxc_lsxssp (%1) select %2 from b where b.own>0 and b.others=0 and "
                          "not exists (%3) returning id,ls_zje)")
               .arg(cols, marks, kHeldInOtherTables);
    params << doc << doc << doc << doc;
    if (roundLines) {
        sql += QStringLiteral(",r as (") + roundingAssignments(decimals) + basketOwnerCondition(QString()) +
               QStringLiteral(")");
        params << owner;
    }
    sql += QStringLiteral(" select ins.id,round(ins.ls_zje+coalesce(b.total,0),%1),b.own+1 from ins,b").arg(decimals);
    QSqlQuery q = openSelect(sql, params);
    if (!q.next())
        return 0;
    total = QPair<QString, int>{valueText(q.value(1)), q.value(2).toInt()};
    return q.value(0).toLongLong();
}

int moveBasket(const QString& from, const QString& to, const QString& operatorName, bool claiming)
{
    if (!claiming)
        lockAgainstPosting();
    return execSql(QStringLiteral("update jxc_lsxssp set gl_djh=? where ") + basketOwnerCondition(QString()),
                   QVariantList{to} + basketOwnerParams(from, operatorName));
}

qint64 insertBasketRow(const QVariantMap& values, bool claiming)
{
    if (!claiming)
        lockAgainstPosting();
    QVariantMap v = values;
    v.insert(QStringLiteral("ls_till"), tillId());
    return insertRow(QStringLiteral("jxc_lsxssp"), v);
}

int basketLineCount(const QString& docNumber, const QString& operatorName)
{
    return getFirstValue(QStringLiteral("select count(*) from jxc_lsxssp where ") + basketOwnerCondition(QString()),
                         basketOwnerParams(docNumber, operatorName))
        .toInt();
}

QString basketBatchShortage(qint64 id, const QString& docNumber, const QString& operatorName,
                            const QString& warehouseSn)
{
    auto sameBatch = [](const QString& x, const QString& y) {
        QStringList parts;
        for (const char* c : {"t_ph", "t_yxq", "t_scrq", "t_mjph"})
            parts << QStringLiteral("coalesce(%1.%3,'')=coalesce(%2.%3,'')").arg(x, y, QLatin1String(c));
        return parts.join(QStringLiteral(" and "));
    };
    QVariantList p = basketLineParams(id);
    p << warehouseSn;
    p << basketOwnerParams(docNumber, operatorName);
    return getFirstValue(
        QStringLiteral("select l.g_sn from jxc_lsxssp l,jxc_tkc b where ") + basketLineCondition(QStringLiteral("l")) +
            QStringLiteral(" and b.ck_sn=? and b.g_sn=l.g_sn and ") +
            sameBatch(QStringLiteral("b"), QStringLiteral("l")) +
            QStringLiteral(" and b.t_sl>0 and round((select sum(c.ls_sl*c.g_zhxs) from jxc_lsxssp c where ") +
            basketOwnerCondition(QStringLiteral("c")) + QStringLiteral(" and c.g_sn=l.g_sn and ") +
            sameBatch(QStringLiteral("c"), QStringLiteral("l")) + QStringLiteral(")-b.t_sl,8)>0"),
        p);
}

QString basketSumText(const QString& docNumber, const QString& operatorName, bool withoutPseudo)
{
    return getFirstValue(QStringLiteral("select sum(ls_zje) from jxc_lsxssp where ") + basketOwnerCondition(QString()) +
                             pseudoFilter(withoutPseudo),
                         basketOwnerParams(docNumber, operatorName));
}

double basketSum(const QString& docNumber, const QString& operatorName, bool withoutPseudo)
{
    return toNum(basketSumText(docNumber, operatorName, withoutPseudo));
}

void roundBasketLines(const QString& docNumber, const QString& operatorName, int decimals)
{
    execSql(roundingAssignments(decimals) + basketOwnerCondition(QString()),
            basketOwnerParams(docNumber, operatorName));
}

QPair<QString, int> roundedBasketTotal(const QString& docNumber, const QString& operatorName, int decimals)
{
    QSqlQuery q =
        openSelect(QStringLiteral("select round(sum(ls_zje),%1),count(*) from jxc_lsxssp where ").arg(decimals) +
                       basketOwnerCondition(QString()),
                   basketOwnerParams(docNumber, operatorName));
    if (!q.next())
        return {QString(), 0};
    return {valueText(q.value(0)), q.value(1).toInt()};
}

BasketGridRows basketGridRows(const QString& docNumber, const QString& operatorName, qint64 lineId)
{
    QString sql =
        QStringLiteral("select a.*,(coalesce(b.g_name,'')||coalesce(a.g_tmbz,'')||coalesce(a.t_zp,'')) as g_name,"
                       "b.gg_name,b.g_jj,b.g_sj,b.g_sccs,b.g_yjlx,b.color_name from jxc_lsxssp a,jxc_goods b "
                       "where a.g_sn=b.g_sn and ") +
        basketOwnerCondition(QStringLiteral("a"));
    QVariantList args = basketOwnerParams(docNumber, operatorName);
    if (lineId != 0) {
        sql += QStringLiteral(" and a.id=?");
        args << lineId;
    }
    return selectValueRows(sql + QStringLiteral(" order by a.id"), args);
}

int updateBasketLine(qint64 id, const QString& assignments, const QVariantList& values)
{
    return execSql(QStringLiteral("update jxc_lsxssp set ") + assignments + QStringLiteral(" where ") +
                       basketLineCondition(QString()),
                   values + basketLineParams(id));
}

int updateBasketLines(const QString& docNumber, const QString& operatorName, const QString& assignments,
                      const QVariantList& values, qint64 exceptId)
{
    QString sql = QStringLiteral("update jxc_lsxssp set ") + assignments + QStringLiteral(" where ") +
                  basketOwnerCondition(QString());
    QVariantList p = values + basketOwnerParams(docNumber, operatorName);
    if (exceptId != 0) {
        sql += QStringLiteral(" and id<>?");
        p << exceptId;
    }
    return execSql(sql, p);
}

bool deleteBasketLine(qint64 id)
{
    return execSql(QStringLiteral("delete from jxc_lsxssp where ") + basketLineCondition(QString()),
                   basketLineParams(id)) > 0;
}

int deleteBasket(const QString& docNumber, const QString& operatorName)
{
    return execSql(QStringLiteral("delete from jxc_lsxssp where ") + basketOwnerCondition(QString()),
                   basketOwnerParams(docNumber, operatorName));
}

int copyBasketToHeldLines(const QString& docNumber, const QString& operatorName)
{
    return execSql(
        QStringLiteral("insert into jxc_posxssp (gl_djh,g_sn,pos_dj,pos_sl,pos_zje,pos_dzl,pos_zhje,a_name,t_yxq,"
                       "t_ph,t_mjph,t_scrq,pos_cbj,pos_zcb,pos_lsj,pos_zsl,dw_name,g_sptm,g_zhxs,t_zp,g_tmbz,t_udi) "
                       "select gl_djh,g_sn,ls_dj,ls_sl,ls_zje,ls_dzl,ls_zhje,a_name,t_yxq,t_ph,t_mjph,t_scrq,ls_cbj,"
                       "ls_zcb,ls_lsj,ls_zsl,dw_name,g_sptm,g_zhxs,t_zp,g_tmbz,t_udi from jxc_lsxssp where ") +
            basketOwnerCondition(QString()) + QStringLiteral(" order by id"),
        basketOwnerParams(docNumber, operatorName));
}

int insertBasketFromHeldLines(const QString& heldNumber, const QString& operatorName)
{
    lockAgainstPosting();
    return execSql(
        QStringLiteral("insert into jxc_lsxssp (gl_djh,ls_dj,ls_sl,ls_zje,g_sn,a_name,ls_dzl,ls_zhje,t_zp,ls_je,ls_tax,"
                       "ls_taxdj,ls_taxje,ls_lsj,ls_cksl,ls_cbj,ls_zcb,ls_cbj2,ls_dhdj,t_yxq,t_ph,t_mjph,t_scrq,ls_zsl,"
                       "dw_name,g_sptm,g_zhxs,g_tmbz,t_udi,ls_till) select gl_djh,pos_dj,pos_sl,pos_zje,g_sn,?,pos_dzl,"
                       "pos_zje,t_zp,pos_zje,0,pos_dj,0,pos_lsj,pos_sl,pos_cbj,pos_zcb,pos_cbj,pos_dj*pos_dzl,t_yxq,"
                       "t_ph,t_mjph,t_scrq,pos_zsl,dw_name,g_sptm,g_zhxs,g_tmbz,t_udi,? from jxc_posxssp where "
                       "gl_djh=? order by id"),
        {operatorName, tillId(), heldNumber});
}

int releaseBasketToSale(const QString& docNumber, const QString& operatorName)
{
    return execSql(QStringLiteral("update jxc_lsxssp set ls_till='' where ") + basketOwnerCondition(QString()),
                   basketOwnerParams(docNumber, operatorName));
}

} // namespace till
