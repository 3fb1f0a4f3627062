// Sales paid offline: the record the queue keeps, the hand-over to the server and the conflict list.
#include "checkout/offlinesale.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "database/dberror.h"
#include "database/offlinetill.h"
#include "database/tillid.h"
#include "ledgers/posting.h"
#include "pos/basketrows.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// The rounding line of a sale, which carries no stock.
const QString kRoundingGoods = u"00000000"_s;

// The JSON names of `Tenders::amount`, in index order. Both tender converters walk this table, so
// records already queued are read back correctly only while every key and its position stay the
// same.
const char* const kTenderKeys[kTenderCount] = {"cash", "storedValue", "bank", "insurance", "wechat", "alipay"};

// Reads back the "pay" object that `offlineSaleRecord` writes. A missing key gives an empty text
// or 0. The document number, operator, sale time and hand-over flag are not in it; `postOnServer`
// sets them from the queue record.
PaidSale paymentFrom(const QJsonObject& pay)
{
    PaidSale in;
    in.salespersonSn = pay.value(u"salesperson"_s).toString();
    in.warehouseSn = pay.value(u"warehouse"_s).toString();
    in.memberNumber = pay.value(u"member"_s).toString();
    in.tenders = tendersFromJson(pay.value(u"tenders"_s).toObject());
    in.rounding = pay.value(u"rounding"_s).toDouble();
    in.note = pay.value(u"note"_s).toString();
    in.balanceWarning = pay.value(u"balanceWarning"_s).toString();
    return in;
}

// A basket value of the queue as the server's column takes it: JSON's null is NULL, and a number column
// that the copy's engine let hold text (an empty text) gets a number or NULL.
QVariant columnValue(const QString& column, const QJsonValue& v)
{
    // The column kinds of `jxc_lsxssp` are read once, on the first call. A column the table
    // definition lacks counts as Text and passes unchanged.
    static const QHash<QString, ColKind> kinds = [] {
        QHash<QString, ColKind> r;
        if (const TableDef* t = findTable(u"jxc_lsxssp"_s))
            for (const ColumnDef& c : t->columns)
                r.insert(QString::fromLatin1(c.name), c.kind);
        return r;
    }();
    if (v.isNull() || v.isUndefined())
        return QVariant();
    const ColKind kind = kinds.value(column, ColKind::Text);
    // For example, "" in a Number column fails the conversion and becomes NULL, while " 2.5 "
    // becomes 2.5.
    if ((kind == ColKind::Number || kind == ColKind::Int) && v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    return v.toVariant();
}

// Moves each line whose batch the server shows short to the batch of the earliest expiry that holds
// the whole line, or leaves it on its batch to go below zero. Answers what was short, a line each.
QString takeShortBatches(const QString& doc, const QString& warehouseSn, const QString& saleDay)
{
    struct Line {
        qint64 id;
        QString goods, batch, expiry;
        // Base-unit quantity, `ls_sl*g_zhxs`, compared against `t_sl` of the stock rows.
        double need;
    };
    QList<Line> lines;
    {
        // The rounding line and lines of zero or negative quantity need no stock. Ordering by id
        // lets earlier lines claim a batch first.
        QSqlQuery q = openSelect(u"select id,g_sn,coalesce(t_ph,''),coalesce(t_yxq,''),ls_sl*g_zhxs from jxc_lsxssp "
                                 "where gl_djh=? and ls_till=? and g_sn<>? and ls_sl>0 order by id"_s,
                                 {doc, tillId(), kRoundingGoods});
        while (q.next())
            lines.append({q.value(0).toLongLong(), valueText(q.value(1)), valueText(q.value(2)), valueText(q.value(3)),
                          numOf(q.value(4))});
    }
    // Keyed by `jxc_tkc` row id, so two lines drawing on one batch are checked against their sum
    // and not each against the full stock.
    QHash<qint64, double> taken; // what earlier lines of the sale take from a batch row
    QStringList notes;
    for (const Line& l : lines) {
        // Stays 0 when no stock row matches the line's batch, which sends the line straight to the
        // search below.
        qint64 row = 0;
        double onHand = 0;
        {
            QSqlQuery q = openSelect(u"select id,t_sl from jxc_tkc where ck_sn=? and g_sn=? and coalesce(t_ph,'')=? "
                                     "and coalesce(t_yxq,'')=? order by id limit 1"_s,
                                     {warehouseSn, l.goods, l.batch, l.expiry});
            if (q.next()) {
                row = q.value(0).toLongLong();
                onHand = numOf(q.value(1));
            }
        }
        // Example: 10 on hand, an earlier line took 6, this line needs 5, so 10-6-5 = -1 and the
        // line looks elsewhere. Rounding to 8 places keeps float noise from failing an exact fit.
        if (row != 0 && roundTo(onHand - taken.value(row) - l.need, 8) >= 0) {
            taken[row] += l.need;
            continue;
        }
        // Unexpired batches first, the earliest expiry first; one that holds the whole line.
        QSqlQuery q = openSelect(u"select id,t_sl,coalesce(t_ph,''),coalesce(t_yxq,''),t_scrq,t_mjph,t_udi from "
                                 "jxc_tkc where ck_sn=? and g_sn=? and id<>? and t_sl>0 and (coalesce(t_yxq,'')='' "
                                 "or t_yxq like '0000%' or t_yxq>=?) order by coalesce(t_yxq,''),id"_s,
                                 {warehouseSn, l.goods, row, saleDay});
        bool moved = false;
        while (q.next()) {
            const qint64 other = q.value(0).toLongLong();
            if (roundTo(numOf(q.value(1)) - taken.value(other) - l.need, 8) < 0)
                continue;
            const QString batch = valueText(q.value(2));
            // Re-points the basket line itself, so the posting in `savePaidSale` takes stock from
            // the new batch.
            execSql(u"update jxc_lsxssp set t_ph=?,t_yxq=?,t_scrq=?,t_mjph=?,t_udi=? where id=?"_s,
                    {batch, valueText(q.value(3)), q.value(4), q.value(5), q.value(6), l.id});
            taken[other] += l.need;
            notes << u"商品“%1”批号“%2”库存不足，改从批号“%3”出库"_s.arg(l.goods, l.batch, batch);
            moved = true;
            break;
        }
        // No batch held the whole line: it keeps its own batch and that stock goes below zero.
        if (!moved) {
            taken[row] += l.need;
            notes << u"商品“%1”批号“%2”库存不足，出库后库存为负数"_s.arg(l.goods, l.batch);
        }
    }
    // Empty when nothing was short; `postOnServer` uses emptiness as the conflict flag.
    return notes.join(QLatin1Char('\n'));
}

// The hand-over of one sale on the server connection: one transaction.
HandOverResult postOnServer(const OfflineSaleRecord& rec)
{
    HandOverResult r;
    r.docNumber = rec.docNumber;
    // Text that is not valid JSON gives an empty object: no lines and a zero payment.
    const QJsonObject record = QJsonDocument::fromJson(rec.data.toUtf8()).object();
    const QJsonArray lines = record.value(u"lines"_s).toArray();
    PaidSale in = paymentFrom(record.value(u"pay"_s).toObject());
    in.docNumber = rec.docNumber;
    in.operatorName = rec.operatorName;
    in.saleTime = rec.madeAt;
    in.handedOver = true;

    // The posting writes the cashier who sold the goods, not whoever is logged in now.
    OperatorScope cashier(rec.operatorName);
    Transaction tx;
    lockForPosting(QString::fromLatin1(kPostingLock));
    // The identity first: a sale the server already holds stops here, and nothing else is written.
    if (!recordHandOverIdentity(rec)) {
        r.kind = HandOverResult::AlreadyPosted;
        return r;
    }
    // The basket this till had on the server when it was lost is the sale the queue now carries.
    execSql(u"delete from jxc_lsxssp where ls_till=? and ls_till<>''"_s, {tillId()});
    // Each queued line is inserted without its old id. The document number, operator and till are
    // then overwritten with this hand-over's values.
    for (const QJsonValue& v : lines) {
        QVariantMap row;
        const QJsonObject line = v.toObject();
        for (auto it = line.begin(); it != line.end(); ++it)
            if (it.key() != QLatin1String("id"))
                row.insert(it.key(), columnValue(it.key(), it.value()));
        row[u"gl_djh"_s] = rec.docNumber;
        row[u"a_name"_s] = rec.operatorName;
        row[u"ls_till"_s] = tillId();
        insertRow(u"jxc_lsxssp"_s, row);
    }
    // The first ten characters of `madeAt`, the date part, decide which batches count as expired.
    r.conflict = takeShortBatches(rec.docNumber, in.warehouseSn, rec.madeAt.left(10));
    // `savePaidSale` may move the basket to a fresh number, so that number is what goes back in
    // `r` and on the identity row.
    const SavedSale saved = savePaidSale(in);
    r.docNumber = saved.docNumber;
    // Completes the identity row written with `os_ct` 0: the final number, 1 and the note when a
    // batch was short. `offlineConflicts` lists the rows where `os_ct` is not 0.
    execSql(u"update pos_offline_sale set gl_djh=?,os_ct=?,os_ctnote=? where os_id=?"_s,
            {saved.docNumber, r.conflict.isEmpty() ? 0 : 1, r.conflict, rec.identity});
    tx.commit();
    r.kind = HandOverResult::Posted;
    return r;
}

} // namespace

// Copies the current session, changes only its user name, and makes the thread use the copy until
// the destructor.
OperatorScope::OperatorScope(const QString& operatorName) : own_(session())
{
    own_.curUserName = operatorName;
    useSessionForThisThread(&own_);
}

OperatorScope::~OperatorScope()
{
    // Passing null puts the thread back on the shared session.
    useSessionForThisThread(nullptr);
}

QJsonObject tendersToJson(const Tenders& tenders)
{
    QJsonObject r;
    for (int i = 0; i < kTenderCount; ++i)
        r.insert(QLatin1String(kTenderKeys[i]), tenders.amount[static_cast<size_t>(i)]);
    return r;
}

// A key missing from `json` leaves that tender at 0.
Tenders tendersFromJson(const QJsonObject& json)
{
    Tenders r;
    for (int i = 0; i < kTenderCount; ++i)
        r.amount[static_cast<size_t>(i)] = json.value(QLatin1String(kTenderKeys[i])).toDouble();
    return r;
}

// The identity row starts with no conflict; `postOnServer` updates it after posting. False means
// the insert was refused, so the server holds that identity already.
bool recordHandOverIdentity(const OfflineSaleRecord& rec)
{
    return tryInsertRow(u"pos_offline_sale"_s, {{u"os_id"_s, rec.identity},
                                                {u"gl_djh"_s, rec.docNumber},
                                                {u"os_till"_s, tillId()},
                                                {u"a_name"_s, rec.operatorName},
                                                {u"os_xsrq"_s, rec.madeAt},
                                                {u"os_jsrq"_s, nowText()},
                                                {u"os_ct"_s, 0},
                                                {u"os_ctnote"_s, u""_s}});
}

// Field names are lower-cased so the JSON keys do not depend on how the engine reports them. `id`
// and `ls_till` are left out because the hand-over sets them on the server. The record has no
// "kind", which marks it as a sale.
QString offlineSaleRecord(const QString& doc, const PaidSale& in, const QString& saleTime)
{
    QJsonArray lines;
    QSqlQuery q = openSelect(u"select * from jxc_lsxssp where "_s + basketOwnerCondition(QString()) + u" order by id"_s,
                             basketOwnerParams(doc, in.operatorName));
    const QSqlRecord names = q.record();
    while (q.next()) {
        QJsonObject line;
        for (int i = 0; i < names.count(); ++i) {
            const QString name = names.fieldName(i).toLower();
            if (name == QLatin1String("id") || name == QLatin1String("ls_till"))
                continue;
            line.insert(name, QJsonValue::fromVariant(q.value(i)));
        }
        lines.append(line);
    }
    QJsonObject pay{
        {u"salesperson"_s, in.salespersonSn},      {u"warehouse"_s, in.warehouseSn}, {u"member"_s, in.memberNumber},
        {u"tenders"_s, tendersToJson(in.tenders)}, {u"rounding"_s, in.rounding},     {u"note"_s, in.note},
        {u"balanceWarning"_s, in.balanceWarning}};
    QJsonObject record{{u"lines"_s, lines}, {u"pay"_s, pay}, {u"time"_s, saleTime}};
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

HandOverResult handOverNextOfflineSale(const QString& serverConnection, const OfflineHandOver& postReturn)
{
    // Restores the thread's connection on every return, including the early one.
    ConnectionScope back;
    Db::useForThisThread(QLatin1String(kOfflineConnection));
    const OfflineSaleRecord rec = nextWaitingOfflineSale();
    HandOverResult r;
    // An id of 0 means the queue holds nothing waiting; the result stays NothingWaiting.
    if (rec.id == 0)
        return r;
    Db::useForThisThread(serverConnection);
    try {
        // Only the return kind goes to `postReturn`; a record without a kind, or with any other
        // kind, is posted as a sale.
        const bool isReturn = QJsonDocument::fromJson(rec.data.toUtf8()).object().value(u"kind"_s).toString() ==
                              QLatin1String(kOfflineReturnKind);
        if (!isReturn)
            r = postOnServer(rec);
        else if (postReturn)
            r = postReturn(rec);
        else
            throw TillError(u"离线退货单%1无法上传"_s.arg(rec.docNumber));
    } catch (const DbError& e) {
        // A lost connection leaves the queue entry untouched so it is sent again. Any other
        // database failure is a refusal and is stored with its message.
        r.kind = e.cause() == DbFailure::ConnectionLost ? HandOverResult::ServerLost : HandOverResult::Refused;
        r.docNumber = rec.docNumber;
        r.error = e.message();
    } catch (const TillError& e) {
        r.kind = HandOverResult::Refused;
        r.docNumber = rec.docNumber;
        r.error = e.message();
    }
    Db::useForThisThread(QLatin1String(kOfflineConnection));
    // ServerLost and NothingWaiting mark nothing.
    if (r.kind == HandOverResult::Posted || r.kind == HandOverResult::AlreadyPosted)
        markOfflineSaleSent(rec.identity);
    else if (r.kind == HandOverResult::Refused)
        markOfflineSaleFailed(rec.identity, r.error);
    return r;
}

QList<OfflineConflict> offlineConflicts()
{
    QList<OfflineConflict> r;
    // Runs on whichever connection the thread is on.
    QSqlQuery q = openSelect(u"select gl_djh,os_till,a_name,os_xsrq,os_jsrq,os_ctnote from pos_offline_sale where "
                             "os_ct<>0 order by id desc"_s);
    while (q.next())
        r.append({valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)), valueText(q.value(3)),
                  valueText(q.value(4)), valueText(q.value(5))});
    return r;
}

} // namespace till
