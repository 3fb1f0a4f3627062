// Return entry: owns every statement on the return working rows (jxc_xsthsp), the sale load and search, the refund
// plan.
#include "returns/returnentry.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "core/cleantext.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/offlinetill.h"
#include "database/params.h"
#include "database/sqlsafe.h"
#include "database/tillid.h"
#include "ledgers/posting.h"

namespace till {

// Cashier-facing texts for refusals and TillErrors; kMsgSaleNotFound is also thrown by the offline
// return hand-over when a line's place cannot be matched.
const char* const kMsgSaleNotFound = "该销售单不存在！";
const char* const kMsgOfflineReturnOnlyOwnSales =
    "服务器连接中断，本机正在离线销售，只能退本机离线时销售的单据，该单据要等服务器恢复连接后才能退货！";
const char* const kMsgBonusSale = "该销售单使用了消费赠送金额，不能退货！";
const char* const kMsgSaleFullyReturned = "该销售单已全部退货，不能再退货！";
const char* const kMsgQtyNotPositive = "数量必须大于0！";
const char* const kMsgQtyAboveSold = "退货数量不能大于销售数量！";
const char* const kMsgDeleteLine = "您确定要删除该商品信息吗！";
const char* const kMsgCloseWithLines = "列表中有退货商品，是否退货？";

// The returnable quantity is rounded to 8 decimals before formatting, so floating-point noise does
// not show in the message.
QString aboveReturnableMessage(double returnable)
{
    return QStringLiteral("退货数量不能大于可退数量（销售数量减去已退数量）：") + numText(roundTo(returnable, 8)) +
           QStringLiteral("！");
}

// An empty result lets the return go ahead: always while online, and while offline only for a
// trimmed sale number that inOfflineQueue finds.
QString offlineReturnRefusal(const QString& saleNumber)
{
    if (!sellingOffline() || inOfflineQueue(saleNumber.trimmed()))
        return QString();
    return QString::fromUtf8(kMsgOfflineReturnOnlyOwnSales);
}

QString overReturnedMessage(const QString& goods)
{
    return QStringLiteral("商品“") + goods + QStringLiteral("”的退货数量超过该销售单的可退数量，不能退货！");
}

namespace {

// The prefix passed to newDocNumber for return numbers.
const QString kPrefix = QStringLiteral("XT");
// The goods number of the rounding pseudo line, which soldLines leaves out.
const QString kPseudoGoods = QStringLiteral("00000000");

// One line of a posted sale with what it has given back so far.
struct SoldLine {
    qint64 id = 0;
    QVariantMap columns; // the jxc_lsxssp columns a return line copies
    QString goods;
    double sold = 0;     // ls_sl
    double amount = 0;   // ls_zje
    double net = 0;      // ls_je
    double cost = 0;     // ls_zcb
    double factor = 1;   // g_zhxs, 1 when missing
    double share = 0;    // what the customer paid for the line
    double returned = 0; // quantity of posted returns
    double refunded = 0; // refund of posted returns

    // Both are clamped at zero, so a line returned past its limit reads as nothing left rather
    // than as a negative amount.
    double returnable() const { return std::max(0.0, clean(sold - returned)); }
    double refundable() const { return std::max(0.0, clean(share - refunded)); }
    // The refund of `q` units: their share of what was paid, all that is left for the last ones.
    double refundFor(double q, int decimals) const
    {
        // Returning everything that is left, or a line with zero sold, refunds the whole remaining
        // refundable, so the last units take the rounding. For example, a share of 10.00 over 3
        // sold refunds 3.33, then 3.33 more, and the last unit gets 10.00 - 6.66 = 3.34.
        if (clean(q - returnable()) >= 0 || sold == 0)
            return refundable();
        return std::min(roundTo(share * q / sold, decimals), refundable());
    }
};

// The amounts for returning a given quantity of one sold line, always computed together by
// amountsFor.
struct LineAmounts {
    double refund = 0, net = 0, tax = 0, cost = 0, base = 0;
};

// Net takes the line's net-to-amount ratio of the refund, tax is what remains, cost is pro rata to
// the quantity, and base is the quantity times the factor. For example, amount 113, net 100 and a
// refund of 56.50 give net 50 and tax 6.50.
LineAmounts amountsFor(const SoldLine& l, double q)
{
    LineAmounts a;
    a.refund = l.refundFor(q, params().totalDecimals());
    a.net = l.amount != 0 ? clean(a.refund * l.net / l.amount) : 0.0;
    a.tax = clean(a.refund - a.net);
    a.cost = l.sold != 0 ? clean(l.cost * q / l.sold) : 0.0;
    a.base = clean(q * l.factor);
    return a;
}

// Read from the sold line and copied onto return rows; their order fixes the query positions,
// starting at 6.
const char* const kCopiedColumns[] = {"ls_dj", "ls_dzl", "ls_tax", "ls_taxdj", "ls_lsj", "ls_cbj", "t_yxq",
                                      "t_ph",  "t_scrq", "t_mjph", "dw_name",  "g_sptm", "g_zhxs", "t_udi"};

// The sale's lines (the rounding pseudo goods is no goods and never returned), each with its
// share of the amount received: the lines carry the sale's amounts before any rounding-off that
// was not spread over them, so each line's share is its amount scaled to what was paid, the
// last line taking what rounding the shares left over.
std::vector<SoldLine> soldLines(const QString& sale, double paid)
{
    std::vector<SoldLine> lines;
    {
        QString cols;
        for (const char* c : kCopiedColumns)
            cols += QLatin1Char(',') + QLatin1String(c);
        // The id and five fixed columns occupy value indexes 0 to 5, and the copied columns follow
        // in kCopiedColumns order.
        QSqlQuery q = openSelect(QStringLiteral("select id,g_sn,ls_sl,ls_zje,ls_je,ls_zcb%1 from jxc_lsxssp "
                                                "where gl_djh=? and g_sn<>? order by id")
                                     .arg(cols),
                                 {sale, kPseudoGoods});
        while (q.next()) {
            SoldLine l;
            l.id = q.value(0).toLongLong();
            l.goods = valueText(q.value(1));
            l.sold = clean(numOf(q.value(2)));
            l.amount = clean(numOf(q.value(3)));
            l.net = clean(numOf(q.value(4)));
            l.cost = clean(numOf(q.value(5)));
            int i = 6;
            for (const char* c : kCopiedColumns)
                l.columns.insert(QLatin1String(c), q.value(i++));
            // A missing or zero conversion factor counts as 1, so base quantities are never forced
            // to zero.
            const double f = numOf(l.columns.value(QStringLiteral("g_zhxs")));
            l.factor = f == 0 ? 1.0 : f;
            lines.push_back(l);
        }
    }
    double total = 0;
    for (const SoldLine& l : lines)
        total = clean(total + l.amount);
    // When the lines add up to what was paid (within kSameAmount), each share is the line's own
    // amount; a zero total gives every line a zero share.
    if (std::fabs(total - paid) < kSameAmount || total == 0) {
        for (SoldLine& l : lines)
            l.share = total == 0 ? 0.0 : l.amount;
    } else {
        const int dec = params().totalDecimals();
        double given = 0;
        int last = -1;
        // Otherwise each share is the amount scaled by paid/total and rounded. For example,
        // amounts 10, 10 and 10 with 29.99 paid at 2 decimals give 10.00 each, 30.00 in all, so
        // the last line becomes 10.00 + 29.99 - 30.00 = 9.99.
        for (int i = 0; i < int(lines.size()); ++i) {
            SoldLine& l = lines[size_t(i)];
            l.share = roundTo(l.amount * paid / total, dec);
            given = clean(given + l.share);
            if (l.amount != 0)
                last = i;
        }
        // The remainder goes to the last line with a non-zero amount; when every amount is zero,
        // no line takes it.
        if (last >= 0)
            lines[size_t(last)].share = clean(lines[size_t(last)].share + paid - given);
    }
    // What the posted returns of each line took back: their rows no longer have an owning till.
    QSqlQuery r =
        openSelect(QStringLiteral("select a.th_lsid,sum(a.th_sl),sum(a.th_zje) from jxc_xsthsp a,jxc_lsxssp b "
                                  "where a.th_lsid=b.id and b.gl_djh=? and coalesce(a.th_till,'')='' "
                                  "group by a.th_lsid"),
                   {sale});
    // Keyed by sold line id: the total quantity and the total refund of its posted returns; lines
    // without any keep zero for both.
    QHash<qint64, std::pair<double, double>> back;
    while (r.next())
        back.insert(r.value(0).toLongLong(), {numOf(r.value(1)), numOf(r.value(2))});
    for (SoldLine& l : lines) {
        const auto it = back.constFind(l.id);
        if (it != back.constEnd()) {
            l.returned = clean(it->first);
            l.refunded = clean(it->second);
        }
    }
    return lines;
}

// The amount paid on the sale header, which soldLines scales the shares to.
double salePaid(const QString& sale)
{
    return toNum(getFirstValue(QStringLiteral("select pos_sfje from jxc_posxsd where gl_djh=?"), {sale}));
}

// The sale a sold line belongs to.
QString saleOfLine(qint64 lineId)
{
    return getFirstValue(QStringLiteral("select gl_djh from jxc_lsxssp where id=?"), {lineId});
}

// Working rows are owned by the return number, the operator and the till together; statements on
// one return's rows filter by all three.
QString ownerCondition()
{
    return QStringLiteral("gl_djh=? and a_name=? and th_till=?");
}

// Bind values in the order that ownerCondition expects.
QVariantList owner(const QString& number, const QString& op)
{
    return {number, op, tillId()};
}

// A number counts as taken when any return header, sale header or working row holds it, whoever
// owns that row.
bool numberHeldByAnyone(const QString& number)
{
    return !getFirstValue(QStringLiteral("select gl_djh from jxc_xsthd where gl_djh=? union all "
                                         "select gl_djh from jxc_posxsd where gl_djh=? union all "
                                         "select gl_djh from jxc_xsthsp where gl_djh=? limit 1"),
                          {number, number, number})
                .isEmpty();
}

// Keeps the first eight characters and adds one to the running number after them; an unreadable
// running number, or one at 99999, refuses with a TillError.
QString nextNumber(const QString& number)
{
    bool ok = false;
    const int running = number.mid(8).toInt(&ok);
    if (!ok || running >= 99999)
        throw TillError(QStringLiteral("当天的单据号已用完，不能再开新单据！"));
    return number.left(8) + QString::number(running + 1);
}

} // namespace

// Takes the highest candidate newDocNumber gives across the three tables that can hold the number
// (compared case-insensitively), then steps it with nextNumber until no table holds it.
QString freshReturnNumber()
{
    QString best;
    for (const char* table : {"jxc_xsthd", "jxc_xsthsp", "jxc_posxsd"}) {
        const QString n = newDocNumber(QLatin1String(table), QStringLiteral("gl_djh"), kPrefix);
        if (n.compare(best, Qt::CaseInsensitive) > 0)
            best = n;
    }
    while (numberHeldByAnyone(best))
        best = nextNumber(best);
    return best;
}

// Unlike numberHeldByAnyone, this operator's own working rows on this till do not count, so a
// return keeps its number while it is being edited.
bool returnNumberHeldElsewhere(const QString& number, const QString& op)
{
    return !getFirstValue(QStringLiteral("select gl_djh from jxc_xsthd where gl_djh=? union all "
                                         "select gl_djh from jxc_posxsd where gl_djh=? union all "
                                         "select gl_djh from jxc_xsthsp where gl_djh=? and "
                                         "(coalesce(a_name,'')<>? or coalesce(th_till,'')<>?) limit 1"),
                          {number, number, number, op, tillId()})
                .isEmpty();
}

// Deletes every working row this operator left on this till, under any number. The new number is
// not written anywhere here; it only becomes held once loadSale inserts rows under it.
QString startReturn(const QString& op)
{
    Transaction tx;
    execSql(QStringLiteral("delete from jxc_xsthsp where a_name=? and th_till=?"), {op, tillId()});
    const QString number = freshReturnNumber();
    tx.commit();
    return number;
}

// Refusals come back in r.refusal rather than as exceptions, and a refused load leaves any
// existing working rows as they were.
SaleLoad loadSale(const QString& returnNumber, const QString& saleNumber, const QString& op)
{
    SaleLoad r;
    r.returnNumber = returnNumber;
    const QString sale = sqlSafe(saleNumber.trimmed());
    r.refusal = offlineReturnRefusal(sale);
    if (!r.refusal.isEmpty())
        return r;

    Transaction tx;
    // Loads are serialised with postings, so a number found free stays this till's.
    lockForPosting(QString::fromLatin1(kPostingLock));
    QString bonus;
    double paid = 0;
    {
        // Sales with pos_note 'gd' count as not found. The left join still loads a sale that has
        // no member.
        QSqlQuery h = openSelect(
            QStringLiteral("select a.gl_djh,a.u_sn,a.ck_sn,a.kh_sn,a.hy_sn,a.pos_xsrq,a.pos_zftype,a.pos_sfje,b.hy_bh "
                           "from jxc_posxsd a left outer join jxc_hyxx b on a.hy_sn=b.hy_sn where "
                           "(a.pos_note<>'gd' or a.pos_note is null) and a.gl_djh=?"),
            {sale});
        if (!h.next()) {
            r.refusal = QString::fromUtf8(kMsgSaleNotFound);
            // Only the not-found case sets clearSaleFields.
            r.clearSaleFields = true;
            tx.commit();
            return r;
        }
        r.sale.saleNumber = valueText(h.value(0));
        r.sale.salespersonSn = bindText(valueText(h.value(1)));
        r.sale.warehouseSn = bindText(valueText(h.value(2)));
        r.sale.customerSn = bindText(valueText(h.value(3)));
        r.sale.memberSn = bindText(valueText(h.value(4)));
        r.sale.saleTime = valueText(h.value(5));
        bonus = valueText(h.value(6)).trimmed();
        paid = numOf(h.value(7));
        r.sale.memberNumber = valueText(h.value(8));
    }
    // Refusals leave the loaded return as it was: its rows and the sale they came from.
    if (bonus == QLatin1String("1")) {
        // A pos_zftype of 1 refuses the whole sale.
        r.refusal = QString::fromUtf8(kMsgBonusSale);
        r.sale = LoadedSale();
        tx.commit();
        return r;
    }
    const std::vector<SoldLine> lines = soldLines(r.sale.saleNumber, paid);
    // A sale whose lines exist but none of them has anything sold and still returnable is refused
    // as fully returned; a sale with no lines at all loads with zero rows.
    const bool anyLeft =
        std::any_of(lines.begin(), lines.end(), [](const SoldLine& l) { return l.sold > 0 && l.returnable() > 0; });
    if (!lines.empty() && !anyLeft) {
        r.refusal = QString::fromUtf8(kMsgSaleFullyReturned);
        r.sale = LoadedSale();
        tx.commit();
        return r;
    }

    // When another operator or till, or a header, already holds the number, a fresh one replaces
    // it, and the caller sees the change in r.returnNumber.
    if (returnNumberHeldElsewhere(r.returnNumber, op))
        r.returnNumber = freshReturnNumber();
    // Rows already under this number are replaced, so loading a second sale discards the rows of
    // the first.
    execSql(QStringLiteral("delete from jxc_xsthsp where ") + ownerCondition(), owner(r.returnNumber, op));
    for (const SoldLine& l : lines) {
        if (l.sold <= 0 || l.returnable() <= 0)
            continue;
        // Each line starts at its full returnable quantity, with the amounts for all of it.
        const double q = l.returnable();
        const LineAmounts a = amountsFor(l, q);
        QVariantMap row;
        auto put = [&row](const char* column, const QVariant& v) { row.insert(QLatin1String(column), v); };
        auto copy = [&](const char* column, const char* from) { put(column, l.columns.value(QLatin1String(from))); };
        put("gl_djh", r.returnNumber);
        copy("th_dj", "ls_dj");
        put("th_sl", q);
        put("th_zje", a.refund);
        copy("th_dzl", "ls_dzl");
        // th_zhje carries the sold quantity, which setLineQuantity later uses as the upper limit.
        put("th_zhje", l.sold);
        put("g_sn", l.goods);
        put("a_name", op);
        put("th_je", a.net);
        copy("th_tax", "ls_tax");
        copy("th_taxdj", "ls_taxdj");
        put("th_taxje", a.tax);
        copy("th_lsj", "ls_lsj");
        copy("th_cbj", "ls_cbj");
        put("th_zcb", a.cost);
        put("th_zsl", a.base);
        for (const char* c : {"t_yxq", "t_ph", "t_scrq", "t_mjph", "dw_name", "g_sptm", "g_zhxs", "t_udi"})
            copy(c, c);
        // th_lsid links the row back to its sold line; planRefund and the offline hand-over match
        // on it.
        put("th_lsid", l.id);
        // The till marks the row as still being worked on; soldLines counts only rows without a
        // till as posted returns.
        put("th_till", tillId());
        insertRow(QStringLiteral("jxc_xsthsp"), row);
        ++r.lines;
    }
    tx.commit();
    return r;
}

namespace {

// The columns of the working rows as the window shows them, the goods' name, size, licence and initials.
const char* const kLineColumns =
    "select a.id,a.g_sn,b.g_name,a.dw_name,b.gg_name,b.color_name,b.g_jm,a.t_ph,"
    "a.t_scrq,a.t_yxq,a.t_mjph,a.th_dj,a.th_zhje,a.th_sl,a.th_zje,a.th_lsid from jxc_xsthsp a,"
    "jxc_goods b where a.g_sn=b.g_sn and a.gl_djh=? and a.a_name=? and a.th_till=?";

} // namespace

// Lists one return's rows in insertion order; because of the inner join with jxc_goods, a row
// whose goods is missing there is not listed.
QList<ReturnLine> returnLines(const QString& number, const QString& op)
{
    QList<ReturnLine> lines;
    QSqlQuery q = openSelect(QLatin1String(kLineColumns) + QStringLiteral(" order by a.id"), owner(number, op));
    while (q.next()) {
        ReturnLine l;
        l.id = q.value(0).toLongLong();
        l.g_sn = valueText(q.value(1));
        l.g_name = valueText(q.value(2));
        l.dw_name = valueText(q.value(3));
        l.gg_name = valueText(q.value(4));
        l.color_name = valueText(q.value(5));
        l.g_jm = valueText(q.value(6));
        l.t_ph = valueText(q.value(7));
        l.t_scrq = valueText(q.value(8));
        l.t_yxq = valueText(q.value(9));
        l.t_mjph = valueText(q.value(10));
        l.th_dj = numOf(q.value(11));
        l.th_zhje = numOf(q.value(12));
        l.th_sl = numOf(q.value(13));
        l.th_zje = numOf(q.value(14));
        l.th_lsid = q.value(15).toLongLong();
        lines << l;
    }
    return lines;
}

// A lineId of 0 lists every row of the return; any other id narrows the result to that single row.
ValueRows returnGridRows(const QString& number, const QString& op, qint64 lineId)
{
    QString sql = QLatin1String(kLineColumns);
    QVariantList args = owner(number, op);
    if (lineId != 0) {
        sql += QStringLiteral(" and a.id=?");
        args << lineId;
    }
    return selectValueRows(sql + QStringLiteral(" order by a.id"), args);
}

// Checks in this order: the quantity is positive, the row is still owned, it is not above th_zhje,
// and it is not above what posted returns have left. All amounts are then recomputed from the
// quantity.
void setLineQuantity(const QString& number, const QString& op, qint64 lineId, double quantity)
{
    const double n = clean(quantity);
    if (n <= 0)
        throw TillError(QString::fromUtf8(kMsgQtyNotPositive));
    Transaction tx;
    QSqlQuery row =
        openSelect(QStringLiteral("select th_zhje,th_lsid from jxc_xsthsp where id=? and ") + ownerCondition(),
                   {lineId, number, op, tillId()});
    if (!row.next())
        throw TillError(QStringLiteral("该商品已不在退货列表中！"));
    const double sold = numOf(row.value(0));
    const qint64 soldLineId = row.value(1).toLongLong();
    if (clean(n - sold) > 0)
        throw TillError(QString::fromUtf8(kMsgQtyAboveSold));
    const QString sale = saleOfLine(soldLineId);
    const std::vector<SoldLine> lines = soldLines(sale, salePaid(sale));
    const auto l = std::find_if(lines.begin(), lines.end(), [&](const SoldLine& s) { return s.id == soldLineId; });
    // A sold line that soldLines does not return is reported as having 0 returnable.
    if (l == lines.end())
        throw TillError(aboveReturnableMessage(0));
    if (clean(n - l->returnable()) > 0)
        throw TillError(aboveReturnableMessage(l->returnable()));
    const LineAmounts a = amountsFor(*l, n);
    execSql(QStringLiteral("update jxc_xsthsp set th_sl=?,th_zje=?,th_je=?,th_taxje=?,th_zsl=?,th_zcb=? where id=? "
                           "and ") +
                ownerCondition(),
            {n, a.refund, a.net, a.tax, a.base, a.cost, lineId, number, op, tillId()});
    tx.commit();
}

// A row that is missing or owned by someone else deletes nothing, and no error is raised.
void deleteReturnLine(const QString& number, const QString& op, qint64 lineId)
{
    execSql(QStringLiteral("delete from jxc_xsthsp where id=? and ") + ownerCondition(),
            {lineId, number, op, tillId()});
}

void discardReturn(const QString& number, const QString& op)
{
    execSql(QStringLiteral("delete from jxc_xsthsp where ") + ownerCondition(), owner(number, op));
}

// Rounds up to the payment decimals, which are clamped to 0 to 8: anything left above the cut adds
// one step of 10^-d. For example, 12.341 at 2 decimals cuts to 12.34 and becomes 12.35, while
// 12.34 stays 12.34.
double roundRefund(double linesTotal, int paymentDecimals)
{
    const int d = std::clamp(paymentDecimals, 0, 8);
    const double z = clean(linesTotal);
    const double cut = cutTo(z, d);
    if (clean(z - cut) <= 0)
        return cut;
    return roundTo(cut + std::pow(10.0, -d), d);
}

// Works from the working rows alone; a return with no rows gives an empty plan.
RefundPlan planRefund(const QString& number, const QString& op)
{
    RefundPlan plan;
    struct Working {
        qint64 id, soldLine;
        QString goods;
        double qty;
    };
    std::vector<Working> rows;
    {
        QSqlQuery q = openSelect(QStringLiteral("select id,th_lsid,g_sn,th_sl from jxc_xsthsp where ") +
                                     ownerCondition() + QStringLiteral(" order by id"),
                                 owner(number, op));
        while (q.next())
            rows.push_back(
                {q.value(0).toLongLong(), q.value(1).toLongLong(), valueText(q.value(2)), clean(numOf(q.value(3)))});
    }
    if (rows.empty())
        return plan;
    // The sale is taken from the first row. Rows from another sale are not among its lines, so
    // they mark the plan as mixed and name their goods.
    plan.saleNumber = saleOfLine(rows.front().soldLine);
    const std::vector<SoldLine> lines = soldLines(plan.saleNumber, salePaid(plan.saleNumber));
    QHash<qint64, double> taken; // this return's quantity per sold line so far
    struct Room {
        size_t row;
        double room;
    };
    std::vector<Room> rooms;
    for (const Working& w : rows) {
        const auto l = std::find_if(lines.begin(), lines.end(), [&](const SoldLine& s) { return s.id == w.soldLine; });
        if (l == lines.end()) {
            plan.mixedSales = true;
            if (plan.overReturned.isEmpty())
                plan.overReturned = w.goods;
            continue;
        }
        // taken adds up the quantities per sold line across rows, so two rows of one line together
        // cannot pass its returnable. Only the first offending goods is kept.
        const double before = taken.value(w.soldLine);
        taken[w.soldLine] = clean(before + w.qty);
        if (w.qty <= 0 || clean(before + w.qty - l->returnable()) > 0) {
            if (plan.overReturned.isEmpty())
                plan.overReturned = w.goods;
        }
        const LineAmounts a = amountsFor(*l, w.qty);
        RefundPlan::Row r;
        r.id = w.id;
        r.goods = w.goods;
        r.quantity = w.qty;
        r.baseQuantity = a.base;
        r.refund = a.refund;
        r.net = a.net;
        r.tax = a.tax;
        r.cost = a.cost;
        plan.rows.push_back(r);
        plan.linesTotal = clean(plan.linesTotal + a.refund);
        // Room is how much more this row may be refunded before it reaches what the customer paid
        // for the line.
        rooms.push_back({plan.rows.size() - 1, clean(l->refundable() - a.refund)});
    }
    // The rounding step goes onto the lines, so the lines add up to the refund; it never takes a
    // line beyond what was paid for it.
    const double rounded = roundRefund(plan.linesTotal, params().paymentDecimals());
    double step = clean(rounded - plan.linesTotal);
    // The rows with the most room take the rounding step first, and the stable sort keeps row
    // order among equal rooms. For example, a step of 0.01 with rooms 0.00 and 0.05 adds 0.01 to
    // the second row.
    std::stable_sort(rooms.begin(), rooms.end(), [](const Room& a, const Room& b) { return a.room > b.room; });
    double booked = 0;
    for (const Room& room : rooms) {
        if (step <= 0)
            break;
        const double take = std::min(step, room.room);
        if (take <= 0)
            continue;
        RefundPlan::Row& r = plan.rows[room.row];
        r.refund = clean(r.refund + take);
        // The step is added to the net amount, and tax stays as it was.
        r.net = clean(r.net + take);
        step = clean(step - take);
        booked = clean(booked + take);
    }
    // The refund is the line total plus what was booked; when the rooms run out first, it stays
    // below the rounded amount.
    plan.refund = clean(plan.linesTotal + booked);
    return plan;
}

TextRows searchSales(const SaleSearch& s)
{
    // Sale numbers, member names, card numbers and codes: a longer key finds nothing.
    checkSearchKey(s.key.trimmed(), std::max(textWidth(QStringLiteral("jxc_hyxx"), QStringLiteral("hy_name")),
                                             textWidth(QStringLiteral("jxc_hyxx"), QStringLiteral("hy_bh"))));
    const QString key = sqlSafe(s.key.trimmed());
    // The range runs from s.from to 23:59:00 on s.to.
    QVariantList p{fmtDate(s.from), fmtDate(s.to) + QStringLiteral(" 23:59:00")};
    QString restriction;
    // With cs_cgyh set to 1, users whose role is not 100001 see only sales from warehouses whose
    // ck_asn contains their user sn.
    if (params().cs_cgyh.trimmed() == QLatin1String("1") && session().curRoleSn != QLatin1String("100001")) {
        restriction = QStringLiteral(" and c.ck_asn like ?") + QLatin1String(kLikeEscape);
        p << likeContains(session().curUserSn);
    }
    QString keyCondition;
    // An empty key adds no condition; otherwise one contains-pattern is bound four times, once for
    // each searched column.
    if (!key.isEmpty()) {
        keyCondition = QStringLiteral(" where (e.gl_djh like ?%1 or f.hy_name like ?%1 or f.hy_bh like ?%1 or "
                                      "f.hy_sn like ?%1) ")
                           .arg(QLatin1String(kLikeEscape));
        const QString like = likeContains(key);
        p << like << like << like << like;
    }
    // The newest sale numbers come first.
    return selectRows(
        QStringLiteral("select e.*,f.hy_bh,f.hy_name from (select a.gl_djh,a.pos_xsrq,a.pos_sfje,a.pos_xj,"
                       "a.pos_czk,a.pos_yhk,a.pos_wxje,a.pos_zfbje,a.hy_sn,b.u_name,c.ck_name from "
                       "jxc_posxsd a,jxc_user b,jxc_ckxx c where a.u_sn=b.u_sn and a.ck_sn=c.ck_sn and "
                       "a.pos_xsrq>=? and a.pos_xsrq<=?%1) e left outer join (select hy_sn,hy_bh,hy_name "
                       "from jxc_hyxx) f on e.hy_sn=f.hy_sn%2 order by e.gl_djh desc")
            .arg(restriction, keyCondition),
        p);
}

// Lists the sale's lines from jxc_posxssp in id order, with t_zp appended to the goods name.
TextRows saleSearchLines(const QString& saleNumber)
{
    return selectRows(QStringLiteral("select a.gl_djh,a.g_sn,coalesce(b.g_name,'')||coalesce(a.t_zp,'') as g_name,"
                                     "a.pos_dj,a.pos_sl,a.pos_zje,b.dw_name,b.gg_name,b.color_name from jxc_posxssp a,"
                                     "jxc_goods b where a.g_sn=b.g_sn and a.gl_djh=? order by a.id"),
                      {saleNumber});
}

} // namespace till
