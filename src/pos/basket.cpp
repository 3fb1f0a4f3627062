// The basket of the open sale (jxc_lsxssp rows of the document number and operator): entry, edits, gifts, deletes,
// totals.
#include "pos/basket.h"

#include <QSqlQuery>
#include <QVariantMap>
#include <algorithm>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "ledgers/auditlog.h"
#include "ledgers/oplog.h"
#include "pos/basketrows.h"

namespace till {

// setZp writes this into t_zp, and a non-empty t_zp is how effectOf, setZp and the whole-order
// spread tell a gift line; readLine also appends it to the shown name.
const char* const kGiftMark = "(赠品)";
const char* const kStateIdle = "待销售状态";
const char* const kStateSelling = "销售状态";
const char* const kAskDeleteAllText = "您确定要删除所有信息吗！";
const char* const kNegativePriceText = "单价不能为负数，请重新输入！";
const char* const kQuantityText = "数量必须大于0，请重新输入！";
const char* const kQuantityTooLargeText = "数量不能大于99999，请重新输入！";

// Only the ending depends on the negative-stock parameter; saveLineEdit builds this text only when
// negative stock is off, so there it always carries the refusal ending.
QString batchStockText(const QString& goodsSn)
{
    const QString head =
        QStringLiteral("该单据对应的批号、有效期、生产日期中至少一种商品库存不足，\r\n\r\n“") + goodsSn;
    if (params().negativeStockAllowed())
        return head + QStringLiteral("”：销售将会出现负库存，是否继续？");
    return head + QStringLiteral("”：不能销售！");
}

namespace {

// The value is pasted into the SQL round(...) text, so it is held to 0..8: a parameter of 10 gives
// 8, and -1 gives 0.
int totalDecimals()
{
    return std::clamp(params().totalDecimals(), 0, 8);
}

// Takes a (sum text, line count) pair; the count alone decides selling and state, so an empty
// basket (count 0) is idle whatever the sum text says.
BasketTotal basketTotal(const QPair<QString, int>& sumAndLines)
{
    BasketTotal t;
    t.hjje = sumAndLines.first;
    t.selling = sumAndLines.second > 0;
    t.state = QString::fromUtf8(t.selling ? kStateSelling : kStateIdle);
    return t;
}
} // namespace

// appendBasketRow inserts only when this basket already has rows under the number and nobody else
// holds it; an id of 0 sends the row down the claiming path below.
AddLineResult addBasketLine(const QString& docNumber, const QString& operatorName, const GoodsCandidate& goods,
                            const PricedLine& price)
{
    AddLineResult r;
    r.docNumber = docNumber;
    const double k = price.unitFactor;
    // The row is for a quantity of 1 in the chosen unit: price 10 and discount 0.9 give an amount
    // of 9, and cost 2 with unit factor 12 gives a line cost of 24, while ls_cbj2 keeps the unit
    // cost 2.
    const double amount = clean(price.price * price.discount);
    const double cost = clean(price.cost * k);
    QVariantMap v;
    v.insert(QStringLiteral("gl_djh"), r.docNumber);
    v.insert(QStringLiteral("a_name"), operatorName);
    v.insert(QStringLiteral("g_sn"), goods.g_sn);
    v.insert(QStringLiteral("dw_name"), goods.dwname);
    v.insert(QStringLiteral("g_sptm"), goods.sptm);
    v.insert(QStringLiteral("g_zhxs"), k);
    // One of the chosen unit is `k` base units, so the base quantity equals the factor.
    v.insert(QStringLiteral("ls_zsl"), k);
    v.insert(QStringLiteral("ls_sl"), 1.0);
    v.insert(QStringLiteral("ls_cksl"), 1.0);
    v.insert(QStringLiteral("ls_dj"), price.price);
    v.insert(QStringLiteral("ls_dzl"), price.discount);
    v.insert(QStringLiteral("ls_dhdj"), amount);
    v.insert(QStringLiteral("ls_je"), amount);
    v.insert(QStringLiteral("ls_zje"), amount);
    v.insert(QStringLiteral("ls_zhje"), amount);
    v.insert(QStringLiteral("ls_taxdj"), price.price);
    v.insert(QStringLiteral("ls_tax"), 0.0);
    v.insert(QStringLiteral("ls_taxje"), 0.0);
    v.insert(QStringLiteral("ls_lsj"), price.retailPrice);
    v.insert(QStringLiteral("ls_cbj2"), price.cost);
    v.insert(QStringLiteral("ls_cbj"), cost);
    v.insert(QStringLiteral("ls_zcb"), cost);
    v.insert(QStringLiteral("t_ph"), goods.t_ph);
    v.insert(QStringLiteral("t_yxq"), goods.t_yxq);
    v.insert(QStringLiteral("t_scrq"), goods.t_scrq);
    v.insert(QStringLiteral("t_mjph"), goods.t_mjph);
    v.insert(QStringLiteral("t_udi"), goods.t_udi);
    // An empty gift mark: a new line is never a gift.
    v.insert(QStringLiteral("t_zp"), QString(QLatin1String("")));
    v.insert(QStringLiteral("g_tmbz"), price.barcodeNote);
    // The usual scan: the basket already holds its number; the new total comes with the row.
    std::optional<QPair<QString, int>> total;
    // `total` is filled only on the PostgreSQL path; otherwise appendBasketRow leaves it empty and
    // the total is read again through updateBottomHjje.
    r.id = appendBasketRow(v, totalDecimals(), params().totalsOwnDecimals(), total);
    if (r.id != 0) {
        r.total = total ? basketTotal(*total) : updateBottomHjje(docNumber, operatorName);
        return r;
    }
    // The basket's first row claims the number.
    Transaction tx;
    // The claim lock is taken inside the transaction before the check, so the number test, any
    // move and the first insert happen together under that lock.
    lockForNumberClaim();
    if (basketNumberTaken(docNumber, operatorName)) {
        // Another till or a stored sale holds the number: the whole basket moves, so its lines stay
        // one sale.
        r.docNumber = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
        while (basketNumberTaken(r.docNumber, operatorName))
            r.docNumber = followingDocNumber(r.docNumber);
        r.renumbered = true;
        moveBasket(docNumber, r.docNumber, operatorName, true);
        v.insert(QStringLiteral("gl_djh"), r.docNumber);
    }
    r.id = insertBasketRow(v, true);
    tx.commit();
    // Read after commit, so the total includes the inserted row under whichever number the basket
    // ended up with.
    r.total = updateBottomHjje(r.docNumber, operatorName);
    return r;
}

// Ask without confirmation and Refuse both return with line.id 0, so added() is false and the
// caller reads the verdict; after a Yes it calls again with expiredConfirmed set.
RingUpResult selectGoods(const RingUpInput& in)
{
    RingUpResult r;
    const GoodsCandidate& g = in.price.goods;
    r.expiry = checkExpiry(g.t_ph, g.t_yxq);
    if (r.expiry.verdict == ExpiryVerdict::Refuse)
        return r;
    if (r.expiry.verdict == ExpiryVerdict::Ask && !in.expiredConfirmed)
        return r;
    const PricedLine priced = priceLine(in.price);
    r.line = addBasketLine(in.docNumber, in.operatorName, g, priced);
    return r;
}

namespace {

// Built once; the text ends with the join condition, so each caller appends "and ..." to it.
const QString kLineColumns = basketLineColumnsSql();

// The indices follow the column order of basketLineColumnsSql: 2 is the goods name, 3 the barcode
// note and 4 the gift mark, joined into g_name.
BasketLine readLine(const QSqlQuery& q)
{
    BasketLine l;
    l.id = q.value(0).toLongLong();
    l.g_sn = valueText(q.value(1));
    l.t_zp = valueText(q.value(4));
    l.g_name = valueText(q.value(2)) + valueText(q.value(3)) + l.t_zp;
    l.dw_name = valueText(q.value(5));
    l.gg_name = valueText(q.value(6));
    l.g_sccs = valueText(q.value(7));
    l.color_name = valueText(q.value(8));
    l.ls_dj = q.value(9).toDouble();
    l.ls_dzl = q.value(10).toDouble();
    l.ls_dhdj = q.value(11).toDouble();
    l.ls_sl = q.value(12).toDouble();
    l.ls_zje = q.value(13).toDouble();
    l.g_zhxs = q.value(14).toDouble();
    l.t_ph = valueText(q.value(15));
    l.t_scrq = valueText(q.value(16));
    l.t_yxq = valueText(q.value(17));
    l.t_mjph = valueText(q.value(18));
    l.t_udi = valueText(q.value(19));
    l.gl_djh = valueText(q.value(20));
    return l;
}

} // namespace

// Only rows of this number, operator and till, in id order, which is the order they were written.
QList<BasketLine> loadBasket(const QString& docNumber, const QString& operatorName)
{
    QList<BasketLine> lines;
    QSqlQuery q = openSelect(kLineColumns + QStringLiteral("and ") + basketOwnerCondition(QStringLiteral("a")) +
                                 QStringLiteral(" order by a.id"),
                             basketOwnerParams(docNumber, operatorName));
    while (q.next())
        lines.append(readLine(q));
    return lines;
}

BasketLine loadBasketLine(qint64 id)
{
    QSqlQuery q = openSelect(kLineColumns + QStringLiteral("and ") + basketLineCondition(QStringLiteral("a")),
                             basketLineParams(id));
    // The line condition includes the till, so a row of another till is treated as gone too.
    if (!q.next())
        throw TillError(QStringLiteral("该商品已不在销售列表中！"));
    return readLine(q);
}

// Example: spyj 12.99 and dzl 0.85 give 11.0415, stored as 11.04.
void LineEditFields::discountTyped()
{
    spdj = roundTo(spyj * dzl, 2);
}

// Typing 8 leaves spyj 8 and dzl 1, so the line no longer carries a discount.
void LineEditFields::priceTyped()
{
    dzl = 1;
    spyj = spdj;
}

// Zero is left as it is; lineEditError then refuses it.
void LineEditFields::quantityChanged()
{
    if (xsl < 0)
        xsl = 1;
}

// Checks run in order price, quantity, upper bound, lowest discount, and the first failure is
// returned; with no lowest-discount parameter the bound is 0, so any non-negative rate passes.
QString lineEditError(const LineEditFields& f)
{
    if (f.spdj < 0)
        return QString::fromUtf8(kNegativePriceText);
    if (f.xsl <= 0)
        return QString::fromUtf8(kQuantityText);
    if (f.xsl > kMaxLineQuantity)
        return QString::fromUtf8(kQuantityTooLargeText);
    const QString lowest = params().cs_zdzk.isEmpty() ? QStringLiteral("0") : params().cs_zdzk;
    if (f.dzl < toNum(lowest))
        return lowestDiscountText();
    return QString();
}

namespace {

// Comparing at 8 decimals keeps float noise such as 8.9999999999 against 9 from counting as a
// lower price.
bool below(double a, double b)
{
    return roundTo(a, 8) < roundTo(b, 8);
}

// What an edit does to the prices the customer pays, measured against the stored lines.
struct EditEffect {
    BasketLine line;               // the edited line as stored
    bool lowersPrice = false;      // a lower unit price on the edited line
    bool moreGift = false;         // more of a gift line
    QList<BasketLine> lowerOthers; // the whole-order rate lowers these lines
};

// A gift line is measured only on quantity and any other line only on price: stored ls_dhdj 10
// with a typed spdj of 9 lowers the price. With the whole-order box, each other non-gift line
// whose ls_dj × rate falls below its current ls_dhdj is collected.
EditEffect effectOf(const LineEdit& edit)
{
    EditEffect e;
    e.line = loadBasketLine(edit.id);
    const bool gift = !e.line.t_zp.isEmpty();
    e.lowersPrice = !gift && below(edit.fields.spdj, e.line.ls_dhdj);
    e.moreGift = gift && below(e.line.ls_sl, edit.fields.xsl);
    if (edit.wholeOrder) {
        for (const BasketLine& other : loadBasket(edit.docNumber, edit.operatorName))
            if (other.id != edit.id && other.t_zp.isEmpty() && below(other.ls_dj * edit.fields.dzl, other.ls_dhdj))
                e.lowerOthers.append(other);
    }
    return e;
}

// At most one of PriceEdit and GiftQuantity is added, and only when no supervisor is named yet;
// the permanent price is checked separately after it.
QList<PriceAction> missingFor(const LineEdit& edit, const EditEffect& e)
{
    QList<PriceAction> missing;
    const bool lowers = e.lowersPrice || !e.lowerOthers.isEmpty();
    if (edit.authorizedBy.isEmpty()) {
        if (lowers && needsAuthorization(PriceAction::PriceEdit))
            missing.append(PriceAction::PriceEdit);
        else if (e.moreGift && needsAuthorization(PriceAction::GiftQuantity))
            missing.append(PriceAction::GiftQuantity);
    }
    // The whole-order box wins over the permanent price: that edit changes no goods' price.
    if (edit.permanentPrice && !edit.wholeOrder && edit.permanentAuthorizedBy.isEmpty() &&
        needsAuthorization(PriceAction::PermanentPrice))
        missing.append(PriceAction::PermanentPrice);
    return missing;
}

// A lowered price must keep the lowest discount measured against the goods' own price, not
// against a price the cashier has just typed.
QString lowestDiscountOf(const LineEdit& edit, const EditEffect& e)
{
    // The first refusal wins: the edited line is measured first, then the other lines in basket
    // order.
    if (e.lowersPrice) {
        const QString r =
            lowestDiscountRefusal(edit.fields.spdj, masterPrice(e.line.g_sn, e.line.dw_name, e.line.g_zhxs));
        if (!r.isEmpty())
            return r;
    }
    for (const BasketLine& other : e.lowerOthers) {
        const QString r = lowestDiscountRefusal(roundTo(other.ls_dj * edit.fields.dzl, 8),
                                                masterPrice(other.g_sn, other.dw_name, other.g_zhxs));
        if (!r.isEmpty())
            return r;
    }
    return QString();
}

} // namespace

// The result reflects the rows as read now; saveLineEdit measures again inside its own transaction
// before storing.
QList<PriceAction> missingAuthorizations(const LineEdit& edit)
{
    return missingFor(edit, effectOf(edit));
}

void saveLineEdit(const LineEdit& edit)
{
    const LineEditFields& f = edit.fields;
    const QString error = lineEditError(f);
    if (!error.isEmpty())
        throw TillError(error);
    // A list price or rate of 0 makes the typed price the list price: spyj 0 and spdj 5 store
    // ls_dj 5. The amount is quantity × price, e.g. 3 × 4.5 = 13.5.
    double spyj = f.spyj;
    if (spyj == 0 || f.dzl == 0)
        spyj = f.spdj;
    const double amount = clean(f.xsl * f.spdj);

    Transaction tx;
    // The effect is measured inside the transaction that writes the line, so the checks and the
    // update see the same rows.
    const EditEffect effect = effectOf(edit);
    if (!missingFor(edit, effect).isEmpty())
        throw TillError(QString::fromUtf8(kMsgNeedsSupervisor));
    const QString lowest = lowestDiscountOf(edit, effect);
    if (!lowest.isEmpty())
        throw TillError(lowest);
    const BasketLine& stored = effect.line;
    const QString goodsSn = stored.g_sn;
    const QString unit = stored.dw_name;
    const double factor = stored.g_zhxs;

    // Line cost becomes the stored unit cost times the new quantity; ls_cksl follows the quantity.
    updateBasketLine(edit.id,
                     QStringLiteral("ls_dhdj=?,ls_sl=?,ls_cksl=?,ls_dj=?,ls_dzl=?,ls_zje=?,ls_taxdj=?,ls_je=?,"
                                    "ls_zcb=ls_cbj*?,ls_zhje=?"),
                     {f.spdj, f.xsl, f.xsl, spyj, f.dzl, amount, spyj, amount, f.xsl, amount});
    // The check runs after the update, so the shortage query sums the new quantity with this
    // basket's other lines of the same batch.
    if (!edit.warehouseSn.isEmpty() && !params().negativeStockAllowed()) {
        // Refused where it is typed, not only when the sale is paid; the transaction rolls back.
        const QString shortGoods = basketBatchShortage(edit.id, edit.docNumber, edit.operatorName, edit.warehouseSn);
        if (!shortGoods.isEmpty())
            throw TillError(batchStockText(shortGoods));
    }
    // Logged only when a supervisor is named, with old and new unit price and quantity; the rate
    // is added for a whole-order edit.
    if (!edit.authorizedBy.isEmpty()) {
        QString note =
            (stored.t_zp.isEmpty() ? QStringLiteral("修改售价：单号") : QStringLiteral("修改赠品数量：单号")) +
            stored.gl_djh + QStringLiteral("，商品") + goodsSn + QStringLiteral("，单价") +
            changedText(logNumber(stored.ls_dhdj), logNumber(f.spdj)) + QStringLiteral("，数量") +
            changedText(logNumber(stored.ls_sl), logNumber(f.xsl));
        if (edit.wholeOrder)
            note += QStringLiteral("，整单折扣") + logNumber(f.dzl);
        addAuthorizedLog(note, edit.authorizedBy);
    }
    if (edit.wholeOrder) {
        // The rate spreads over this operator's other lines of the sale; gifts stay at 0.
        updateBasketLines(edit.docNumber, edit.operatorName,
                          QStringLiteral("ls_dhdj=ls_dj*?,ls_je=ls_dj*ls_sl*?,ls_zje=ls_taxdj*ls_sl*?,ls_dzl=?"),
                          {f.dzl, f.dzl, f.dzl, f.dzl}, edit.id);
    } else if (edit.permanentPrice) {
        // Read before either price update, so the log shows the old price next to the new one.
        const double before = masterPrice(goodsSn, unit, factor);
        // A line in an extra unit is priced from that unit's own row; the base price stays.
        if (factor != 1.0)
            execSql(QStringLiteral("update jxc_goodsdw set g_sj=? where g_sn=? and dw_name=?"),
                    {f.spdj, goodsSn, unit});
        else
            execSql(QStringLiteral("update jxc_goods set g_sj=? where g_sn=?"), {f.spdj, goodsSn});
        addAuthorizedLog(QStringLiteral("永久改变商品价格：商品") + goodsSn +
                             (factor != 1.0 ? QStringLiteral("（") + unit + QStringLiteral("）") : QString()) +
                             QStringLiteral("，售价") + changedText(logNumber(before), logNumber(f.spdj)) +
                             QStringLiteral("，单号") + stored.gl_djh,
                         edit.permanentAuthorizedBy);
    }
    tx.commit();
}

// A line that is already a gift is zeroed again without asking or logging; only a first conversion
// can need a supervisor and be logged.
void setZp(qint64 id, const QString& authorizedBy)
{
    Transaction tx;
    const BasketLine line = loadBasketLine(id);
    const bool already = !line.t_zp.isEmpty();
    if (!already && authorizedBy.isEmpty() && needsAuthorization(PriceAction::Gift))
        throw TillError(QString::fromUtf8(kMsgNeedsSupervisor));
    updateBasketLine(id, QStringLiteral("t_zp=?,ls_dj=0,ls_taxdj=0,ls_zje=0,ls_zhje=0,ls_je=0,ls_dhdj=0"),
                     {QString::fromUtf8(kGiftMark)});
    if (!already && !authorizedBy.isEmpty())
        addAuthorizedLog(QStringLiteral("设为赠品：单号") + line.gl_djh + QStringLiteral("，商品") + line.g_sn +
                             QStringLiteral("，数量") + logNumber(line.ls_sl) + QStringLiteral("，金额") +
                             changedText(logNumber(line.ls_zje), QStringLiteral("0")),
                         authorizedBy);
    tx.commit();
}

void delCurrRec(qint64 id)
{
    Transaction tx;
    BasketLine line;
    try {
        // A missing row ends the call before commit, so nothing is written or logged.
        line = loadBasketLine(id);
    } catch (const TillError&) {
        return; // not a line of this basket: nothing to delete
    }
    // The log is written only when the delete removed a row.
    if (deleteBasketLine(id))
        addLog(QStringLiteral("删除商品：单号") + line.gl_djh + QStringLiteral("，商品") + line.g_sn +
               QStringLiteral("，数量") + logNumber(line.ls_sl) + QStringLiteral("，金额") + logNumber(line.ls_zje));
    tx.commit();
}

void delAllRec(const QString& docNumber, const QString& operatorName)
{
    Transaction tx;
    // The sum is read before the delete, since the log needs the amount the deleted lines held.
    const double sum = basketSum(docNumber, operatorName);
    const int lines = deleteBasket(docNumber, operatorName);
    if (lines > 0)
        addLog(QStringLiteral("删除全部商品：单号") + docNumber + QStringLiteral("，共") + QString::number(lines) +
               QStringLiteral("行，金额") + logNumber(sum));
    tx.commit();
}

BasketTotal updateBottomHjje(const QString& docNumber, const QString& operatorName)
{
    // With own decimals on, the lines are first rewritten to d decimals (for d = 2, an amount of
    // 3.335 is stored rounded), and the total is then round(sum, d) together with the line count.
    const int d = totalDecimals();
    if (params().totalsOwnDecimals())
        roundBasketLines(docNumber, operatorName, d);
    return basketTotal(roundedBasketTotal(docNumber, operatorName, d));
}

QString updateBottomJe(const QString& docNumber, const QString& operatorName)
{
    // The sum skips the rows the pseudo-goods filter drops; a basket with no such rows gives an
    // empty sum text, shown as "0".
    const QString v = basketSumText(docNumber, operatorName, true);
    return v.isEmpty() ? QStringLiteral("0") : v;
}

} // namespace till
