// Stock and cost engine: moving average, batch stock, first-in-first-out lots, cost lookups, month rows.
#include "ledgers/stockengine.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariantMap>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "ledgers/posting.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

const QString kPseudoGoods = QStringLiteral("00000000");

// The rounding rule of quantities, costs and averages: v + 0.000000001, half away from zero
// (so a negative half goes toward zero).
double roundRule(double v, int decimals)
{
    return roundTo(v + kHalfUpNudge, decimals);
}

bool nearZero(double v)
{
    return std::fabs(v) < kNearlyZero;
}

// Movement kinds of the goods ledger as the averaging groups them.
const QSet<QString>& inflowKinds()
{
    static const QSet<QString> s = {u"cj"_s, u"sc"_s, u"pd"_s, u"ct"_s, u"st"_s, u"db"_s, u"bh"_s,
                                    u"cf"_s, u"kb"_s, u"bs"_s, u"by"_s, u"jg"_s, u"pl"_s, u"bf"_s,
                                    u"wp"_s, u"ws"_s, u"wt"_s, u"qc"_s, u"hh"_s};
    return s;
}
const QSet<QString>& outflowKinds()
{
    static const QSet<QString> s = {u"xt"_s, u"lt"_s, u"xs"_s, u"ly"_s, u"dh"_s, u"jh"_s};
    return s;
}
bool setsAverage(const QString& k, double qty)
{
    static const QSet<QString> always = {u"cj"_s, u"ct"_s, u"jg"_s, u"sc"_s, u"st"_s,
                                         u"qc"_s, u"db"_s, u"kb"_s, u"ws"_s, u"pd"_s};
    return always.contains(k) || ((k == QLatin1String("bh") || k == QLatin1String("cf")) && qty > 0);
}
bool fallsBackToPrice(const QString& k, double qty)
{
    static const QSet<QString> always = {u"cj"_s, u"ct"_s, u"jg"_s, u"sc"_s, u"st"_s, u"kb"_s, u"ws"_s, u"pd"_s};
    return always.contains(k) ||
           ((k == QLatin1String("db") || k == QLatin1String("bh") || k == QLatin1String("cf")) && qty > 0);
}

// The batch row a movement lands on: the one with all the line's batch attributes, else the
// first with its batch number (whose attributes the movement then takes over). 0: none.
struct BatchRow {
    qint64 id = 0;
    bool exact = false;
};

BatchRow findBatchRow(const QString& goods, const QString& warehouse, const QString& batch, const QString& expiry,
                      const QString& productionDate, const QString& sterileBatch, const QString& udi)
{
    // One seek answers both: the rows of the batch number, the one with every attribute first.
    BatchRow r;
    QSqlQuery q = openSelect(QStringLiteral("select id,case when coalesce(t_yxq,'')=? and coalesce(t_scrq,'')=? and "
                                            "coalesce(t_mjph,'')=? and coalesce(t_udi,'')=? then 0 else 1 end as "
                                            "other from jxc_tkc where ck_sn=? and g_sn=? and coalesce(t_ph,'')=? "
                                            "order by other,id limit 1"),
                             {bindText(expiry), bindText(productionDate), bindText(sterileBatch), bindText(udi),
                              warehouse, goods, bindText(batch)});
    if (q.next()) {
        r.id = q.value(0).toLongLong();
        r.exact = q.value(1).toInt() == 0;
    }
    return r;
}

struct Lot {
    qint64 id = 0;
    qint64 id2 = 0;
    QString djh;
    double remaining = 0;
    double unitCost = 0;
};

std::vector<Lot> openLots(const QString& goods, const QString& warehouse)
{
    QString sql = QStringLiteral("select id,id2,gl_djh,gl_sysl,gl_dj from jxc_rklist where gl_sysl>0 and g_sn=?");
    QVariantList p{goods};
    if (!warehouse.isEmpty()) {
        sql += QStringLiteral(" and ck_sn=?");
        p << warehouse;
    }
    sql += QStringLiteral(" order by gl_kdrq,id");
    std::vector<Lot> lots;
    QSqlQuery q = openSelect(sql, p);
    while (q.next())
        lots.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), valueText(q.value(2)), numOf(q.value(3)),
                        numOf(q.value(4))});
    return lots;
}

// A column's unit factor, never 0 (a line without one counts in base units).
const char* const kLineFactor = "(case when coalesce(g_zhxs,0)=0 then 1 else g_zhxs end)";

} // namespace

namespace {

// One row of a moving-average walk, and the running state the walk carries from row to row.
struct AverageRow {
    qint64 id;
    double qty, amount, price;
    QString kind;
};
struct AverageState {
    double q = 0, a = 0, v = 0;
};
struct AverageUpdate {
    qint64 id;
    double openQty, openValue, a, q, v;
};

AverageRow averageRow(const QSqlQuery& r, int first)
{
    return {r.value(first).toLongLong(), numOf(r.value(first + 1)), numOf(r.value(first + 2)),
            numOf(r.value(first + 3)), valueText(r.value(first + 4)).trimmed().toLower()};
}

// Walks `rows` (by date, then id) from the state of the row before them; appends what each row stores.
void walkAverage(AverageState st, const std::vector<AverageRow>& rows, std::vector<AverageUpdate>& out)
{
    const SystemParams& p = params();
    const int qtyDec = p.cs_cbjs;
    const int priceDec = p.cs_xsws;
    const int totalDec = p.totalDecimals();
    double q = st.q, a = st.a, v = st.v;
    for (const AverageRow& r : rows) {
        const double openQty = q, openValue = v;
        double qb = 0;
        if (inflowKinds().contains(r.kind)) {
            double s = r.qty, j = r.amount, vb = v;
            qb = q;
            if ((s > 0 && q < 0) || (s < 0 && q > 0)) {
                qb = std::fabs(qb);
                s = std::fabs(s);
                vb = std::fabs(vb);
                j = std::fabs(j);
            }
            q += r.qty;
            qb += s;
            vb += j;
            if (setsAverage(r.kind, r.qty) && !nearZero(q) && !nearZero(qb)) {
                q = roundRule(q, qtyDec);
                if (!nearZero(q))
                    a = std::fabs(vb / qb);
            }
        } else if (outflowKinds().contains(r.kind)) {
            q -= r.qty;
        }
        if (fallsBackToPrice(r.kind, r.qty) && nearZero(q) && !nearZero(qb))
            a = std::fabs(r.price);
        a = roundRule(a, priceDec);
        q = roundRule(q, qtyDec);
        v = nearZero(q) ? 0.0 : roundRule(a * q, totalDec);
        out.push_back({r.id, openQty, openValue, a, q, v});
    }
}

// "(values (cast(? as t1),cast(? as t2),...),(...)) as v": `rows` rows of bound values for a statement that
// writes many rows at once. The casts give the values their types on PostgreSQL; SQLite keeps reals real
// in its real columns. The columns are v.column1, v.column2, ... on both.
QString valuesTable(const QStringList& types, qsizetype rows)
{
    QStringList marks;
    for (const QString& t : types)
        marks << QStringLiteral("cast(? as %1)").arg(t);
    const QString row = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("(values ") + QStringList(rows, row).join(QLatin1Char(',')) + QStringLiteral(") as v");
}

const QString kNum = QStringLiteral("numeric");
const QString kKey = QStringLiteral("bigint");
const QString kText = QStringLiteral("citext");

void storeAverages(const std::vector<AverageUpdate>& updates)
{
    if (updates.empty())
        return;
    if (updates.size() == 1) {
        const AverageUpdate& u = updates.front();
        execSql(QStringLiteral("update jxc_goodslist set gl_sqsl=?,gl_sqje=?,gl_pjjj=?,gl_kc=?,gl_kczje=? where id=?"),
                {u.openQty, u.openValue, u.a, u.q, u.v, u.id});
        return;
    }
    QVariantList p;
    for (const AverageUpdate& u : updates)
        p << u.id << u.openQty << u.openValue << u.a << u.q << u.v;
    execSql(QStringLiteral("update jxc_goodslist set gl_sqsl=v.column2,gl_sqje=v.column3,gl_pjjj=v.column4,"
                           "gl_kc=v.column5,gl_kczje=v.column6 from ") +
                valuesTable({kKey, kNum, kNum, kNum, kNum, kNum}, qsizetype(updates.size())) +
                QStringLiteral(" where jxc_goodslist.id=v.column1"),
            p);
}

} // namespace

void recalcMovingAverage(qint64 rowId)
{
    Transaction tx;
    lockForPosting(QString::fromLatin1(kPostingLock));
    QSqlQuery row = openSelect(QStringLiteral("select g_sn,ck_sn,gl_kdrq from jxc_goodslist where id=?"), {rowId});
    if (!row.next()) {
        tx.commit();
        return;
    }
    const QString goods = valueText(row.value(0));
    const QString warehouse = valueText(row.value(1));
    const QString date = valueText(row.value(2));

    AverageState st;
    // The walk starts at the row itself: the rows before it in (date, id) order were walked when
    // they were written, so the last of them holds the running state the row opens with.
    QSqlQuery open = openSelect(QStringLiteral("select gl_kc,gl_pjjj,gl_kczje from jxc_goodslist where g_sn=? and "
                                               "ck_sn=? and gl_kdrq<=? and (gl_kdrq<? or id<?) "
                                               "order by gl_kdrq desc,id desc limit 1"),
                                {goods, warehouse, date, date, rowId});
    if (open.next()) {
        st.q = numOf(open.value(0));
        st.a = numOf(open.value(1));
        st.v = numOf(open.value(2));
    } else {
        st.a = toNum(getFirstValue(QStringLiteral("select g_pjjj from jxc_goods where g_sn=?"), {goods}));
    }

    std::vector<AverageRow> rows;
    {
        QSqlQuery walk = openSelect(QStringLiteral("select id,gl_sl,gl_je,gl_dj,gl_flag from jxc_goodslist where "
                                                   "g_sn=? and ck_sn=? and gl_kdrq>=? and (gl_kdrq>? or id>=?) "
                                                   "order by gl_kdrq,id"),
                                    {goods, warehouse, date, date, rowId});
        while (walk.next())
            rows.push_back(averageRow(walk, 0));
    }
    std::vector<AverageUpdate> updates;
    walkAverage(st, rows, updates);
    for (const AverageUpdate& u : updates)
        execSql(QStringLiteral("update jxc_goodslist set gl_sqsl=?,gl_sqje=?,gl_pjjj=?,gl_kc=?,gl_kczje=? where id=?"),
                {u.openQty, u.openValue, u.a, u.q, u.v, u.id});
    tx.commit();
}

namespace {

// recalcMovingAverage for the new rows of several goods (one row each), read in one statement and
// written in one: per goods the row before the new one (part 0), the goods' own average for a goods
// without one (part 1) and the rows from the new one on (part 2).
void recalcMovingAverages(const std::vector<LedgerStockMove>& moves)
{
    lockForPosting(QString::fromLatin1(kPostingLock));
    QStringList parts;
    QVariantList p;
    for (size_t i = 0; i < moves.size(); ++i) {
        const LedgerStockMove& m = moves[i];
        const int k = int(i);
        parts << QStringLiteral("select cast(? as integer),0,o.id,o.gl_kc,o.gl_pjjj,o.gl_kczje,o.gl_flag,o.gl_kdrq "
                                "from (select id,gl_kc,gl_pjjj,gl_kczje,gl_kdrq,gl_flag from jxc_goodslist where "
                                "g_sn=? and ck_sn=? and gl_kdrq<=? and (gl_kdrq<? or id<?) order by gl_kdrq desc,id "
                                "desc limit 1) o");
        p << k << m.goods << m.warehouse << m.date << m.date << m.ledgerId;
        parts << QStringLiteral("select cast(? as integer),1,0,g_pjjj,0,0,'','' from jxc_goods where g_sn=?");
        p << k << m.goods;
        parts << QStringLiteral("select cast(? as integer),2,id,gl_sl,gl_je,gl_dj,gl_flag,gl_kdrq from jxc_goodslist "
                                "where g_sn=? and ck_sn=? and gl_kdrq>=? and (gl_kdrq>? or id>=?)");
        p << k << m.goods << m.warehouse << m.date << m.date << m.ledgerId;
    }
    std::vector<AverageState> open(moves.size());
    std::vector<int> opened(moves.size(), -1); // the part that gave the opening state
    std::vector<std::vector<AverageRow>> rows(moves.size());
    QSqlQuery q = openSelect(parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by 1,2,8,3"), p);
    while (q.next()) {
        const size_t k = size_t(q.value(0).toInt());
        const int part = q.value(1).toInt();
        if (k >= moves.size())
            continue;
        if (part == 0) {
            open[k] = {numOf(q.value(3)), numOf(q.value(4)), numOf(q.value(5))};
            opened[k] = 0;
        } else if (part == 1) {
            if (opened[k] < 0) {
                open[k].a = toNum(valueText(q.value(3)));
                opened[k] = 1;
            }
        } else {
            rows[k].push_back(averageRow(q, 2));
        }
    }
    std::vector<AverageUpdate> updates;
    for (size_t k = 0; k < moves.size(); ++k)
        if (!rows[k].empty() && rows[k].front().id == moves[k].ledgerId)
            walkAverage(open[k], rows[k], updates);
        else
            recalcMovingAverage(moves[k].ledgerId); // not where the move said: the row's own walk
    storeAverages(updates);
}

} // namespace

void deductBatchStock(const QString& goods, const QString& warehouse, double quantity, const QString& expiry,
                      const QString& batch, const QString& sterileBatch, const QString& productionDate,
                      const QString& udi)
{
    if (quantity == 0.0)
        return;
    // A line without batch number moves the batch-less row, whatever else it carries.
    const bool noBatch = batch.isEmpty();
    const QString yxq = noBatch ? QString() : expiry;
    const QString mjph = noBatch ? QString() : sterileBatch;
    const QString scrq = noBatch ? QString() : productionDate;
    const QString tudi = noBatch ? QString() : udi;

    Transaction tx;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const BatchRow row = findBatchRow(goods, warehouse, batch, yxq, scrq, mjph, tudi);
        if (row.id != 0) {
            if (row.exact)
                execSql(QStringLiteral("update jxc_tkc set t_sl=coalesce(t_sl,0)-? where id=?"), {quantity, row.id});
            else
                execSql(QStringLiteral("update jxc_tkc set t_sl=coalesce(t_sl,0)-?,t_scrq=?,t_yxq=?,t_mjph=?,t_udi=? "
                                       "where id=?"),
                        {quantity, bindText(scrq), bindText(yxq), bindText(mjph), bindText(tudi), row.id});
            tx.commit();
            return;
        }
        // Sold before it was ever received: the batch starts negative. Another till may have
        // created the row meanwhile; then the next round updates it.
        if (tryInsertRow(QStringLiteral("jxc_tkc"), {{u"g_sn"_s, goods},
                                                     {u"t_jhrq"_s, todayText()},
                                                     {u"t_ph"_s, bindText(batch)},
                                                     {u"t_yxq"_s, bindText(yxq)},
                                                     {u"t_sl"_s, -quantity},
                                                     {u"ck_sn"_s, warehouse},
                                                     {u"t_scrq"_s, bindText(scrq)},
                                                     {u"t_mjph"_s, bindText(mjph)},
                                                     {u"t_udi"_s, bindText(tudi)}})) {
            tx.commit();
            return;
        }
    }
    throw TillError(QStringLiteral("批次库存“%1”无法更新，请重试！").arg(goods));
}

void fifoCost(const QString& djh, const QString& goods, const QString& warehouse, double quantity, qint64 lineId2,
              const QString& date, const QString& kind)
{
    Transaction tx;
    const QString day = date.left(10);
    // Quantities are compared at 8 decimals: binary noise in a base quantity (1.1 × 3) must not
    // leave a sliver that opens the next lot.
    double n = roundTo(quantity, 8);
    double cost = 0;
    auto consume = [&](const std::vector<Lot>& lots) {
        for (const Lot& lot : lots) {
            if (n <= 0)
                break;
            const double remaining = roundTo(lot.remaining, 8);
            const double take = remaining >= n ? n : remaining;
            cost += take * lot.unitCost;
            n = roundTo(n - take, 8);
            // The lot's own row: id2 only links a lot to its source line and need not be unique.
            execSql(QStringLiteral("update jxc_rklist set gl_sysl=gl_sysl-? where id=?"), {take, lot.id});
            insertRow(QStringLiteral("jxc_cklist"), {{u"gl_flag"_s, kind},
                                                     {u"gl_djh"_s, djh},
                                                     {u"gl_kdrq"_s, day},
                                                     {u"g_sn"_s, goods},
                                                     {u"gl_sl"_s, take},
                                                     {u"gl_cbj"_s, lot.unitCost},
                                                     {u"gl_zcb"_s, cost},
                                                     {u"gl_djh2"_s, lot.djh},
                                                     {u"rkid"_s, lot.id2},
                                                     {u"ckid"_s, lineId2}});
        }
    };
    if (n > 0)
        consume(openLots(goods, warehouse));
    if (n > 0)
        consume(openLots(goods, QString()));
    if (n > 0 || n < 0) {
        // What no lot covers is costed at the line's own cost per base unit.
        const double own = toNum(getFirstValue(QStringLiteral("select ls_cbj/%1 from jxc_lsxssp where id2=? and "
                                                              "gl_djh=? order by id limit 1")
                                                   .arg(QLatin1String(kLineFactor)),
                                               {lineId2, djh}));
        cost += n * own;
    }
    if (quantity != 0.0) {
        const double perBase = cost / quantity;
        execSql(QStringLiteral("update jxc_lsxssp set ls_cbj=?*%1,ls_cbj2=?,ls_zcb=? where id2=? and gl_djh=?")
                    .arg(QLatin1String(kLineFactor)),
                {perBase, perBase, cost, lineId2, djh});
    }
    tx.commit();
}

void fifoCosts(const QString& djh, const std::vector<FifoLine>& lines, const QString& warehouse, const QString& date,
               const QString& kind)
{
    QSet<QString> goods;
    // Batched on PostgreSQL only, as applyLedgerStocks.
    bool together = lines.size() > 1 && Db::isPostgres();
    for (const FifoLine& l : lines) {
        if (goods.contains(l.goods.toCaseFolded()) || roundTo(l.quantity, 8) <= 0)
            together = false;
        goods.insert(l.goods.toCaseFolded());
    }
    auto oneByOne = [&] {
        for (const FifoLine& l : lines)
            fifoCost(djh, l.goods, warehouse, l.quantity, l.lineId2, date, kind);
    };
    if (!together || warehouse.isEmpty()) {
        oneByOne();
        return;
    }
    Transaction tx;
    // Every open lot of the goods, in any warehouse, in one read.
    QVariantList goodsParams;
    for (const FifoLine& l : lines)
        goodsParams << l.goods;
    struct WhereLot {
        Lot lot;
        bool here;
    };
    std::map<QString, std::vector<WhereLot>> lots;
    {
        QSqlQuery q = openSelect(QStringLiteral("select id,id2,gl_djh,gl_sysl,gl_dj,g_sn,ck_sn from jxc_rklist where "
                                                "gl_sysl>0 and g_sn in (%1) order by g_sn,gl_kdrq,id")
                                     .arg(QStringList(goodsParams.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                                 goodsParams);
        while (q.next())
            lots[valueText(q.value(5)).toCaseFolded()].push_back(
                {{q.value(0).toLongLong(), q.value(1).toLongLong(), valueText(q.value(2)), numOf(q.value(3)),
                  numOf(q.value(4))},
                 valueText(q.value(6)).compare(warehouse, Qt::CaseInsensitive) == 0});
    }
    // The same steps as fifoCost, kept in memory. A line the warehouse's lots leave short while some
    // lot elsewhere is open goes the long way, all lines with it (nothing is written yet).
    const QString day = date.left(10);
    QVariantList lotTakes, issues;
    int issueRows = 0;
    struct Costed {
        const FifoLine* line;
        double cost, rest;
    };
    std::vector<Costed> costed;
    for (const FifoLine& l : lines) {
        const std::vector<WhereLot>& open = lots[l.goods.toCaseFolded()];
        double n = roundTo(l.quantity, 8);
        double cost = 0;
        for (const WhereLot& w : open) {
            if (n <= 0)
                break;
            if (!w.here)
                continue;
            const Lot& lot = w.lot;
            const double remaining = roundTo(lot.remaining, 8);
            const double take = remaining >= n ? n : remaining;
            cost += take * lot.unitCost;
            n = roundTo(n - take, 8);
            lotTakes << lot.id << take;
            issues << kind << djh << day << l.goods << take << lot.unitCost << cost << lot.djh << lot.id2 << l.lineId2;
            ++issueRows;
        }
        if (n > 0 && !open.empty()) {
            oneByOne();
            tx.commit();
            return;
        }
        costed.push_back({&l, cost, n});
    }
    // What no lot covers is costed at the line's own cost per base unit.
    QHash<qint64, double> own;
    QVariantList uncovered{djh};
    for (const Costed& c : costed)
        if (c.rest != 0)
            uncovered << c.line->lineId2;
    if (uncovered.size() > 1) {
        QSqlQuery q =
            openSelect(QStringLiteral("select id2,ls_cbj/%1 from jxc_lsxssp where gl_djh=? and id2 in (%2) "
                                      "order by id")
                           .arg(QLatin1String(kLineFactor),
                                QStringList(uncovered.size() - 1, QStringLiteral("?")).join(QLatin1Char(','))),
                       uncovered);
        while (q.next())
            if (!own.contains(q.value(0).toLongLong()))
                own.insert(q.value(0).toLongLong(), toNum(valueText(q.value(1))));
    }
    QVariantList lineCosts;
    for (Costed& c : costed) {
        if (c.rest != 0)
            c.cost += c.rest * own.value(c.line->lineId2, 0.0);
        const double perBase = c.cost / c.line->quantity;
        lineCosts << c.line->lineId2 << perBase << c.cost;
    }
    if (!lotTakes.isEmpty())
        execSql(QStringLiteral("update jxc_rklist set gl_sysl=gl_sysl-v.column2 from ") +
                    valuesTable({kKey, kNum}, lotTakes.size() / 2) + QStringLiteral(" where jxc_rklist.id=v.column1"),
                lotTakes);
    if (issueRows > 0)
        execSql(QStringLiteral("insert into jxc_cklist (gl_flag,gl_djh,gl_kdrq,g_sn,gl_sl,gl_cbj,gl_zcb,gl_djh2,rkid,"
                               "ckid) values ") +
                    QStringList(issueRows, QStringLiteral("(?,?,?,?,?,?,?,?,?,?)")).join(QLatin1Char(',')),
                issues);
    lineCosts << djh;
    execSql(QStringLiteral("update jxc_lsxssp set ls_cbj=v.column2*%1,ls_cbj2=v.column2,ls_zcb=v.column3 from ")
                    .arg(QLatin1String(kLineFactor)) +
                valuesTable({kKey, kNum, kNum}, qsizetype(costed.size())) +
                QStringLiteral(" where jxc_lsxssp.id2=v.column1 and jxc_lsxssp.gl_djh=?"),
            lineCosts);
    tx.commit();
}

void lastPurchaseCost(const QString& djh, const QString& goods, const QString& warehouse, const QString& date)
{
    Transaction tx;
    const QString day = date.left(10);
    // The last purchase price up to the day, else the first after it, else the warehouse's cost, else the
    // goods' average, in one read.
    const QString price = getFirstValue(
        QStringLiteral(
            "select coalesce((select a.jh_dj from jxc_jhsp a,jxc_jhd b where a.j_sn=b.j_sn and b.j_status=1 "
            "and a.g_sn=? and b.j_jhrq<=? order by a.id desc limit 1),(select a.jh_dj from jxc_jhsp a,jxc_jhd "
            "b where a.j_sn=b.j_sn and b.j_status=1 and a.g_sn=? and b.j_jhrq>? order by a.id limit 1),"
            "(select kc_cbj from jxc_kcsp where g_sn=? and ck_sn=? order by id limit 1),(select g_pjjj from "
            "jxc_goods where g_sn=? order by id limit 1))"),
        {goods, day, goods, day, goods, warehouse, goods});
    const double c = toNum(price);
    // The price is per base unit: the line's unit cost scales with its unit, its total with base units.
    execSql(QStringLiteral("update jxc_xsthsp set th_cbj=?*%1,th_zcb=th_zsl*? where g_sn=? and gl_djh=?")
                .arg(QLatin1String(kLineFactor)),
            {c, c, goods, djh});
    tx.commit();
}

GoodsCostColumns costColumns(const QSqlQuery& q, bool hasRow, int first)
{
    GoodsCostColumns g;
    if (hasRow) {
        g.found = true;
        g.fixedCost = valueText(q.value(first));
        g.preset = valueText(q.value(first + 1));
        g.average = valueText(q.value(first + 2));
    }
    return g;
}

double costFrom(const GoodsCostColumns& g, const QString& goodsSn, const QString& warehouseSn, const QString& date)
{
    QString v;
    if (g.found && textIsOn(g.fixedCost)) {
        v = g.preset; // fixed cost: the preset purchase price
    } else {
        if (!params().costSkipsGoodsLedger())
            v = g.lookedUp ? g.ledger
                           : getFirstValue(QStringLiteral("select gl_pjjj from jxc_goodslist where ck_sn=? and g_sn=? "
                                                          "and gl_kdrq<=? order by gl_kdrq desc,id desc limit 1"),
                                           {warehouseSn, goodsSn, date});
        if (v.isEmpty())
            v = g.lookedUp ? g.stock
                           : getFirstValue(QStringLiteral("select kc_cbj from jxc_kcsp where ck_sn=? and g_sn=?"),
                                           {warehouseSn, goodsSn});
        if (v.isEmpty() && g.found)
            v = g.average;
    }
    return roundTo(toNum(v), params().cs_xsws);
}

double costPrice(const QString& goodsSn, const QString& warehouseSn, const QString& date)
{
    QSqlQuery q = openSelect(QStringLiteral("select g_gdcbj,g_jj,g_pjjj from jxc_goods where g_sn=?"), {goodsSn});
    const bool found = q.next();
    return costFrom(costColumns(q, found, 0), goodsSn, warehouseSn, date);
}

namespace {

constexpr double kTotalsScale = 1e6;

void addRow(StockTotals& t, const QVariant& qty, const QVariant& cost)
{
    const double q = numOf(qty);
    t.qty += std::llround(q * kTotalsScale);
    t.value += std::llround(q * numOf(cost) * kTotalsScale);
}

// A stored total equals the one kept in millionths: to the millionth, or, for a total too large for
// a double to hold every millionth, to the double it was written as (within the rounding of its
// way through the database).
bool storedTotalIs(const QVariant& stored, qint64 units)
{
    if (stored.isNull())
        return false;
    const double v = numOf(stored);
    if (std::llround(v * kTotalsScale) == units)
        return true;
    const double written = double(units) / kTotalsScale;
    return std::fabs(v - written) <= std::fabs(written) * 4 * std::numeric_limits<double>::epsilon();
}

// The value a month row's column is written with: exact on the server, whose column keeps every
// digit; a double in a shop file, whose column is one.
QVariant monthRowValue(qint64 units)
{
    return Db::isPostgres() ? QVariant(totalsText(units)) : QVariant(totalsQtyValue(units));
}

void writeMonthRow(const QString& warehouse, const QString& month, const StockTotals& t)
{
    execSql(QStringLiteral("update jxc_kcjs set js_sl=?,js_zje=? where js_rq=? and ck_sn=?"),
            {monthRowValue(t.qty), monthRowValue(t.value), month, warehouse});
}

} // namespace

double totalsQtyValue(qint64 units)
{
    return double(units) / kTotalsScale;
}

// A month's value of hundreds of billions has more digits than a double holds: as text it keeps them.
QString totalsText(qint64 units)
{
    static_assert(kTotalsScale == 1e6, "six decimals");
    const quint64 a = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    return QStringLiteral("%1%2.%3")
        .arg(units < 0 ? QStringLiteral("-") : QString())
        .arg(a / 1000000)
        .arg(a % 1000000, 6, 10, QLatin1Char('0'));
}

StockTotals stockTotalsOf(const QString& warehouse, const QStringList& goods)
{
    StockTotals t;
    // Through the (g_sn,ck_sn) index, whatever the size of the warehouse: a few hundred goods a read.
    constexpr qsizetype kChunk = 200;
    for (qsizetype at = 0; at < goods.size(); at += kChunk) {
        const QStringList some = goods.mid(at, kChunk);
        QVariantList p{warehouse};
        for (const QString& g : some)
            p << g;
        QSqlQuery q = openSelect(QStringLiteral("select kc_sl,kc_cbj from jxc_kcsp where ck_sn=? and g_sn in (%1)")
                                     .arg(QStringList(some.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                                 p);
        while (q.next())
            addRow(t, q.value(0), q.value(1));
    }
    return t;
}

StockTotals stockTotalsOf(const QString& warehouse)
{
    StockTotals t;
    QSqlQuery q = openSelect(QStringLiteral("select kc_sl,kc_cbj from jxc_kcsp where ck_sn=?"), {warehouse});
    while (q.next())
        addRow(t, q.value(0), q.value(1));
    return t;
}

QStringList refreshMonthStock(const QString& month)
{
    Transaction tx;
    lockForPosting(QString::fromLatin1(kPostingLock));
    std::map<QString, StockTotals> totals;
    {
        QSqlQuery q = openSelect(QStringLiteral("select ck_sn from jxc_ckxx"));
        while (q.next())
            totals[valueText(q.value(0))];
    }
    {
        QSqlQuery q = openSelect(QStringLiteral("select ck_sn,kc_sl,kc_cbj from jxc_kcsp"));
        while (q.next())
            addRow(totals[valueText(q.value(0))], q.value(1), q.value(2));
    }
    QStringList changed;
    for (const auto& [ck, t] : totals) {
        QSqlQuery row =
            openSelect(QStringLiteral("select js_sl,js_zje from jxc_kcjs where js_rq=? and ck_sn=?"), {month, ck});
        if (!row.next())
            continue;
        if (storedTotalIs(row.value(0), t.qty) && storedTotalIs(row.value(1), t.value))
            continue;
        writeMonthRow(ck, month, t);
        changed << ck;
    }
    tx.commit();
    return changed;
}

void ensureMonthStock(const QString& month)
{
    Transaction tx;
    QStringList noPseudo;
    QStringList missing;
    {
        // Both questions in one read: the warehouses without the pseudo-goods row, then those without the month row.
        QSqlQuery q =
            openSelect(QStringLiteral("select 0,a.ck_sn from jxc_ckxx a where not exists (select 1 from jxc_kcsp b "
                                      "where b.ck_sn=a.ck_sn and b.g_sn=?) union all select 1,a.ck_sn from jxc_ckxx a "
                                      "where not exists (select 1 from jxc_kcjs b where b.js_rq=? and "
                                      "b.ck_sn=a.ck_sn) order by 1,2"),
                       {kPseudoGoods, month});
        while (q.next())
            (q.value(0).toInt() == 0 ? noPseudo : missing) << valueText(q.value(1));
    }
    // Another till may create the same rows at the same moment: the unique index keeps one.
    for (const QString& ck : noPseudo)
        tryInsertRow(QStringLiteral("jxc_kcsp"), {{u"kc_sl"_s, 0},
                                                  {u"kc_cbj"_s, 0},
                                                  {u"kc_xssl"_s, 0},
                                                  {u"ck_sn"_s, ck},
                                                  {u"g_sn"_s, kPseudoGoods},
                                                  {u"kc_zsl"_s, 0}});

    if (missing.isEmpty()) {
        tx.commit();
        return;
    }
    for (const QString& ck : missing)
        tryInsertRow(QStringLiteral("jxc_kcjs"), {{u"js_rq"_s, month},
                                                  {u"js_sl"_s, 0},
                                                  {u"js_zje"_s, 0},
                                                  {u"ck_sn"_s, ck},
                                                  {u"js_xssl"_s, 0},
                                                  {u"js_xsje"_s, 0},
                                                  {u"js_cgsl"_s, 0},
                                                  {u"js_cgje"_s, 0},
                                                  {u"js_xslr"_s, 0},
                                                  {u"js_xscb"_s, 0}});
    // The first session of a month: every warehouse's row takes its full totals.
    refreshMonthStock(month);
    tx.commit();
}

void updateMonthStock(const QString& warehouse, const QString& month)
{
    Transaction tx;
    lockForPosting(QString::fromLatin1(kPostingLock));
    writeMonthRow(warehouse, month, stockTotalsOf(warehouse));
    tx.commit();
}

MonthStockKeeper::MonthStockKeeper(const QString& warehouse, const QString& month, const QStringList& goods)
    : warehouse_(warehouse), month_(month), goods_(goods)
{
    goods_.removeDuplicates();
    // A row created now takes the totals before the change; apply() then adds the change.
    ensureMonthStock(month_);
    before_ = stockTotalsOf(warehouse_, goods_);
}

void MonthStockKeeper::apply()
{
    Transaction tx;
    // Postings hold this lock: the row read here is not written by another till before this commit.
    lockForPosting(QString::fromLatin1(kPostingLock));
    const StockTotals after = stockTotalsOf(warehouse_, goods_);
    if (Db::isPostgres()) {
        // The change is added where the row is kept, digit for digit: read into a double and written
        // back, a large month value would lose its last digits at every sale.
        execSql(QStringLiteral("update jxc_kcjs set js_sl=coalesce(js_sl,0)+cast(? as numeric),"
                               "js_zje=coalesce(js_zje,0)+cast(? as numeric) where js_rq=? and ck_sn=?"),
                {totalsText(after.qty - before_.qty), totalsText(after.value - before_.value), month_, warehouse_});
        tx.commit();
        return;
    }
    QSqlQuery row =
        openSelect(QStringLiteral("select js_sl,js_zje from jxc_kcjs where js_rq=? and ck_sn=?"), {month_, warehouse_});
    if (!row.next()) {
        tx.commit();
        return;
    }
    StockTotals kept;
    kept.qty = std::llround(numOf(row.value(0)) * kTotalsScale) + after.qty - before_.qty;
    kept.value = std::llround(numOf(row.value(1)) * kTotalsScale) + after.value - before_.value;
    writeMonthRow(warehouse_, month_, kept);
    tx.commit();
}

void clearTempRows()
{
    Transaction tx;
    const QString op = session().curUserName;
    execSql(QStringLiteral("delete from jxc_tempspxf where a_name=?"), {op});
    execSql(QStringLiteral("delete from jxc_tempspxf2 where a_name=?"), {op});
    tx.commit();
}

namespace {

// The warehouse stock row a ledger row moves: sold (+S), out of stock (-O) and in stock (-S).
const QString kMoveStockSql =
    QStringLiteral("update jxc_kcsp set kc_xssl=coalesce(kc_xssl,0)+?,kc_sl=coalesce(kc_sl,0)-?,"
                   "kc_zsl=coalesce(kc_zsl,0)-? where ck_sn=? and g_sn=?");

QVariantList moveStockArgs(const LedgerStockMove& m)
{
    return {m.quantity, m.issued, m.quantity, m.warehouse, m.goods};
}

// The warehouse had no stock row for the goods: one starts at what the move leaves.
void createMovedStockRow(const LedgerStockMove& m)
{
    const bool created = tryInsertRow(QStringLiteral("jxc_kcsp"), {{u"kc_sl"_s, -m.issued},
                                                                   {u"kc_cbj"_s, m.cost},
                                                                   {u"kc_xssl"_s, m.quantity},
                                                                   {u"g_sn"_s, m.goods},
                                                                   {u"ck_sn"_s, m.warehouse},
                                                                   {u"kc_zsl"_s, -m.quantity}});
    if (!created) // created by another till in the meantime
        execSql(kMoveStockSql, moveStockArgs(m));
}

} // namespace

void applyLedgerStock(const LedgerStockMove& m)
{
    Transaction tx;
    if (execSql(kMoveStockSql, moveStockArgs(m)) == 0)
        createMovedStockRow(m);
    execSql(QStringLiteral("update jxc_goods set g_kc=coalesce(g_kc,0)-?,g_xspl=coalesce(g_xspl,0)+1 where g_sn=?"),
            {m.issued, m.goods});
    recalcMovingAverage(m.ledgerId);
    if (m.changeBatch)
        deductBatchStock(m.goods, m.warehouse, m.quantity, m.expiry, m.batch, m.sterileBatch, m.productionDate, m.udi);
    tx.commit();
}

namespace {

// The batch rows of moves that change batch stock, found in one read: per move the row findBatchRow
// gives (id 0 when none).
std::vector<BatchRow> findBatchRows(const std::vector<const LedgerStockMove*>& moves)
{
    std::vector<BatchRow> found(moves.size());
    QStringList parts;
    QVariantList p;
    for (size_t i = 0; i < moves.size(); ++i) {
        const LedgerStockMove& m = *moves[i];
        const bool noBatch = m.batch.isEmpty();
        parts << QStringLiteral("select cast(? as integer),x.id,x.other from (select id,case when coalesce(t_yxq,'')=? "
                                "and coalesce(t_scrq,'')=? and coalesce(t_mjph,'')=? and coalesce(t_udi,'')=? then 0 "
                                "else 1 end as other from jxc_tkc where ck_sn=? and g_sn=? and coalesce(t_ph,'')=? "
                                "order by other,id limit 1) x");
        p << int(i) << bindText(noBatch ? QString() : m.expiry) << bindText(noBatch ? QString() : m.productionDate)
          << bindText(noBatch ? QString() : m.sterileBatch) << bindText(noBatch ? QString() : m.udi) << m.warehouse
          << m.goods << bindText(m.batch);
    }
    QSqlQuery q = openSelect(parts.join(QStringLiteral(" union all ")), p);
    while (q.next()) {
        const size_t i = size_t(q.value(0).toInt());
        if (i < found.size())
            found[i] = {q.value(1).toLongLong(), q.value(2).toInt() == 0};
    }
    return found;
}

} // namespace

void applyLedgerStocks(const std::vector<LedgerStockMove>& moves)
{
    QSet<QString> goods;
    // Batched where a statement is a trip to the server; on SQLite one row a statement costs less
    // (a statement that writes several rows needs a statement journal of its own).
    bool together = moves.size() > 1 && Db::isPostgres();
    for (const LedgerStockMove& m : moves) {
        // Goods compare as the database compares them, letter case aside.
        if (m.date.isEmpty() || m.warehouse != moves.front().warehouse || goods.contains(m.goods.toCaseFolded()))
            together = false;
        goods.insert(m.goods.toCaseFolded());
    }
    if (!together) {
        for (const LedgerStockMove& m : moves)
            applyLedgerStock(m);
        return;
    }
    Transaction tx;
    const QString warehouse = moves.front().warehouse;
    const qsizetype n = qsizetype(moves.size());
    {
        QVariantList p;
        for (const LedgerStockMove& m : moves)
            p << m.goods << m.quantity << m.issued;
        p << warehouse;
        const int updated =
            execSql(QStringLiteral("update jxc_kcsp set kc_xssl=coalesce(kc_xssl,0)+v.column2,kc_sl=coalesce(kc_sl,0)-"
                                   "v.column3,kc_zsl=coalesce(kc_zsl,0)-v.column2 from ") +
                        valuesTable({kText, kNum, kNum}, n) +
                        QStringLiteral(" where jxc_kcsp.g_sn=v.column1 and jxc_kcsp.ck_sn=?"),
                    p);
        if (updated < n) {
            // Goods without a stock row in the warehouse get one, as applyLedgerStock makes it.
            QSet<QString> have;
            QVariantList keys{warehouse};
            for (const LedgerStockMove& m : moves)
                keys << m.goods;
            QSqlQuery q = openSelect(QStringLiteral("select g_sn from jxc_kcsp where ck_sn=? and g_sn in (%1)")
                                         .arg(QStringList(n, QStringLiteral("?")).join(QLatin1Char(','))),
                                     keys);
            while (q.next())
                have.insert(valueText(q.value(0)).toCaseFolded());
            for (const LedgerStockMove& m : moves)
                if (!have.contains(m.goods.toCaseFolded()))
                    createMovedStockRow(m);
        }
    }
    {
        QVariantList p;
        for (const LedgerStockMove& m : moves)
            p << m.goods << m.issued;
        execSql(
            QStringLiteral("update jxc_goods set g_kc=coalesce(g_kc,0)-v.column2,g_xspl=coalesce(g_xspl,0)+1 from ") +
                valuesTable({kText, kNum}, n) + QStringLiteral(" where jxc_goods.g_sn=v.column1"),
            p);
    }
    recalcMovingAverages(moves);
    std::vector<const LedgerStockMove*> batches;
    for (const LedgerStockMove& m : moves)
        if (m.changeBatch && m.quantity != 0.0)
            batches.push_back(&m);
    if (!batches.empty()) {
        const std::vector<BatchRow> rows = findBatchRows(batches);
        QVariantList exact;
        for (size_t i = 0; i < batches.size(); ++i) {
            const LedgerStockMove& m = *batches[i];
            if (rows[i].id != 0 && rows[i].exact)
                exact << rows[i].id << m.quantity;
            else // a batch row that takes the line's attributes, or none yet: as one move does it
                deductBatchStock(m.goods, m.warehouse, m.quantity, m.expiry, m.batch, m.sterileBatch, m.productionDate,
                                 m.udi);
        }
        if (!exact.isEmpty())
            execSql(QStringLiteral("update jxc_tkc set t_sl=coalesce(t_sl,0)-v.column2 from ") +
                        valuesTable({kKey, kNum}, exact.size() / 2) + QStringLiteral(" where jxc_tkc.id=v.column1"),
                    exact);
    }
    tx.commit();
}

QStringList goodsOf(const std::vector<LedgerStockMove>& moves)
{
    QStringList goods;
    for (const LedgerStockMove& m : moves)
        if (!goods.contains(m.goods))
            goods << m.goods;
    return goods;
}

void addMonthPurchase(const QString& warehouse, const QString& month, double quantity, double amount)
{
    Transaction tx;
    lockForPosting(QString::fromLatin1(kPostingLock));
    execSql(QStringLiteral("update jxc_kcjs set js_cgsl=coalesce(js_cgsl,0)+?,js_cgje=coalesce(js_cgje,0)+? "
                           "where js_rq=? and ck_sn=?"),
            {quantity, amount, month, warehouse});
    tx.commit();
}

int receiveDocumentStock(const QString& djh)
{
    Transaction tx;
    lockForPosting(QString::fromLatin1(kPostingLock));
    struct Row {
        QString goods, warehouse;
        double qty = 0;
        QString batch, expiry, productionDate, sterileBatch, udi;
    };
    // Each goods and warehouse once, in the order of its first row.
    struct Received {
        QString goods, warehouse;
        qint64 firstRow = 0;
        double qty = 0;
    };
    std::vector<Row> rows;
    std::vector<Received> received;
    QStringList kinds;
    {
        std::map<std::pair<QString, QString>, size_t> at;
        QSqlQuery q = openSelect(QStringLiteral("select id,g_sn,ck_sn,gl_sl,t_ph,t_yxq,t_scrq,t_mjph,t_udi,gl_flag "
                                                "from jxc_goodslist where gl_djh=? and gl_sl>0 order by id"),
                                 {djh});
        while (q.next()) {
            const QString kind = valueText(q.value(9)).trimmed().toLower();
            if (!inflowKinds().contains(kind))
                continue;
            if (!kinds.contains(kind))
                kinds << kind;
            Row r{valueText(q.value(1)), valueText(q.value(2)), numOf(q.value(3)),     valueText(q.value(4)),
                  valueText(q.value(5)), valueText(q.value(6)), valueText(q.value(7)), valueText(q.value(8))};
            const auto key = std::make_pair(r.goods, r.warehouse);
            auto it = at.find(key);
            if (it == at.end()) {
                it = at.emplace(key, received.size()).first;
                received.push_back({r.goods, r.warehouse, q.value(0).toLongLong(), 0});
            }
            received[it->second].qty += r.qty;
            rows.push_back(std::move(r));
        }
    }
    const QString stockSql = QStringLiteral("update jxc_kcsp set kc_sl=coalesce(kc_sl,0)+?,kc_zsl=coalesce(kc_zsl,0)+?,"
                                            "kc_cbj=? where ck_sn=? and g_sn=?");
    for (const Received& g : received) {
        // The document's rows are the newest of the goods: the walk from its first one covers them all
        // (and any row dated after them).
        recalcMovingAverage(g.firstRow);
        const double average =
            toNum(getFirstValue(QStringLiteral("select gl_pjjj from jxc_goodslist where g_sn=? and ck_sn=? "
                                               "order by gl_kdrq desc,id desc limit 1"),
                                {g.goods, g.warehouse}));
        const QVariantList args{g.qty, g.qty, average, g.warehouse, g.goods};
        if (execSql(stockSql, args) == 0) {
            const bool created = tryInsertRow(QStringLiteral("jxc_kcsp"), {{u"kc_sl"_s, g.qty},
                                                                           {u"kc_zsl"_s, g.qty},
                                                                           {u"kc_cbj"_s, average},
                                                                           {u"kc_xssl"_s, 0},
                                                                           {u"g_sn"_s, g.goods},
                                                                           {u"ck_sn"_s, g.warehouse}});
            if (!created) // created by another till in the meantime
                execSql(stockSql, args);
        }
        execSql(QStringLiteral("update jxc_goods set g_kc=coalesce(g_kc,0)+? where g_sn=?"), {g.qty, g.goods});
    }
    // A negative deduction raises the batch; a batch never seen before gets its row.
    for (const Row& r : rows)
        deductBatchStock(r.goods, r.warehouse, -r.qty, r.expiry, r.batch, r.sterileBatch, r.productionDate, r.udi);
    if (!rows.empty()) {
        const QString kindList = QStringList(kinds.size(), QStringLiteral("?")).join(QLatin1Char(','));
        QVariantList args{djh};
        for (const QString& k : kinds)
            args << k;
        execSql(QStringLiteral("update jxc_goodslist set id2=id,gl_dqkc=gl_kc where gl_djh=? and gl_sl>0 and "
                               "gl_flag in (%1)")
                    .arg(kindList),
                args);
        execSql(QStringLiteral("insert into jxc_rklist (gl_flag,gl_djh,gl_kdrq,g_sn,ck_sn,gl_sl,gl_sysl,gl_dj,gl_zje,"
                               "gl_dqkc,id2) select gl_flag,gl_djh,substr(gl_kdrq,1,10),g_sn,ck_sn,gl_sl,gl_sl,gl_dj,"
                               "gl_je,gl_kc,id from jxc_goodslist where gl_djh=? and gl_sl>0 and gl_flag in (%1) "
                               "order by id")
                    .arg(kindList),
                args);
    }
    tx.commit();
    return int(rows.size());
}

} // namespace till
