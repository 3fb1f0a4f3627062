// Returns taken offline: the refusal, the queue's record and the hand-over to the server.
#include "returns/offlinereturn.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/offlinetill.h"
#include "database/tillid.h"
#include "ledgers/posting.h"
#include "returns/returnentry.h"

using namespace Qt::StringLiterals;

namespace till {

const char* const kMsgOfflineStoredValueRefund =
    "服务器连接中断，本机正在离线销售，不能退款到储值卡，请改用现金、银行卡、微信或支付宝！";

namespace {

// The ids of a sale's lines in the order they were rung up: a line's place is the same on the copy
// and on the server, whatever ids each gave it.
QList<qint64> saleLineIds(const QString& saleNumber)
{
    QList<qint64> ids;
    QSqlQuery q = openSelect(u"select id from jxc_lsxssp where gl_djh=? order by id"_s, {saleNumber});
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

} // namespace

QString offlineReturnRecord(const ReturnConfirmation& in)
{
    const QList<qint64> ids = saleLineIds(in.sale.saleNumber);
    QJsonArray lines;
    for (const ReturnLine& l : returnLines(in.returnNumber, in.operatorName)) {
        const qsizetype place = ids.indexOf(l.th_lsid);
        if (place < 0)
            throw TillError(QString::fromUtf8(kMsgSaleNotFound));
        lines.append(QJsonObject{{u"line"_s, int(place)}, {u"qty"_s, l.th_sl}});
    }
    const QJsonObject record{{u"kind"_s, QLatin1String(kOfflineReturnKind)},
                             {u"sale"_s, in.sale.saleNumber},
                             {u"lines"_s, lines},
                             {u"tenders"_s, tendersToJson(in.tenders)},
                             {u"note"_s, in.note},
                             {u"supervisor"_s, in.supervisor}};
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

HandOverResult postOfflineReturnOnServer(const OfflineSaleRecord& rec)
{
    HandOverResult r;
    r.docNumber = rec.docNumber;
    const QJsonObject record = QJsonDocument::fromJson(rec.data.toUtf8()).object();
    const QString saleNumber = record.value(u"sale"_s).toString();
    const QString op = rec.operatorName;

    OperatorScope cashier(op);
    Transaction tx;
    lockForPosting(QString::fromLatin1(kPostingLock));
    if (!recordHandOverIdentity(rec)) {
        r.kind = HandOverResult::AlreadyPosted;
        return r;
    }
    // The return window this till had open on the server when it was lost is given up.
    const SaleLoad load = loadSale(startReturn(op), saleNumber, op);
    if (!load.refusal.isEmpty())
        throw TillError(load.refusal);
    const QList<qint64> ids = saleLineIds(saleNumber);
    QHash<qint64, double> returned; // the server's sale line and the quantity returned of it
    for (const QJsonValue& v : record.value(u"lines"_s).toArray()) {
        const int place = v.toObject().value(u"line"_s).toInt(-1);
        if (place < 0 || place >= ids.size())
            throw TillError(QString::fromUtf8(kMsgSaleNotFound));
        returned.insert(ids.at(place), v.toObject().value(u"qty"_s).toDouble());
    }
    for (const ReturnLine& l : returnLines(load.returnNumber, op)) {
        const auto it = returned.constFind(l.th_lsid);
        if (it == returned.cend()) {
            deleteReturnLine(load.returnNumber, op, l.id);
            continue;
        }
        if (roundTo(*it - l.th_sl, 8) != 0)
            setLineQuantity(load.returnNumber, op, l.id, *it);
        returned.remove(l.th_lsid);
    }
    if (!returned.isEmpty()) // a line the server has nothing left of to return
        throw TillError(u"离线退货单%1的商品在服务器上已没有可退的数量"_s.arg(rec.docNumber));

    ReturnConfirmation c;
    c.returnNumber = load.returnNumber;
    c.operatorName = op;
    c.sale = load.sale;
    c.tenders = tendersFromJson(record.value(u"tenders"_s).toObject());
    c.note = record.value(u"note"_s).toString();
    c.supervisor = record.value(u"supervisor"_s).toString();
    c.cashAboveSaleAccepted = true; // the cashier answered the question at the counter
    c.returnTime = rec.madeAt;
    const PostedReturn posted = confirmReturn(c);
    execSql(u"update pos_offline_sale set gl_djh=? where os_id=?"_s, {posted.returnNumber, rec.identity});
    tx.commit();
    r.kind = HandOverResult::Posted;
    r.docNumber = posted.returnNumber;
    return r;
}

} // namespace till
