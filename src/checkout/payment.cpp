// Taking payment: batch-stock and below-cost checks, the tender rules of the payment dialog and the save.
#include "checkout/payment.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>
#include <QVariantMap>
#include <cmath>
#include <optional>

#include "checkout/offlinesale.h"
#include "core/cleantext.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/lookups.h"
#include "database/offlinetill.h"
#include "database/params.h"
#include "ledgers/memberposting.h"
#include "ledgers/posting.h"
#include "pos/basket.h"
#include "pos/basketrows.h"

namespace till {

const char* const kMsgNegativeTender = "付款金额不能为负数，不能保存！";
const char* const kMsgShortPayment = "付款金额不足，不能保存！";
const char* const kMsgTooHigh = "付款金额太高，不能保存！";
const char* const kMsgNegativeRounding = "抹零金额不能为负数，不能保存！";
const char* const kMsgRoundingAboveDue = "抹零金额不能超过应付金额，不能保存！";
const char* const kMsgBalanceShort =
    "该会员卡余额不足，请收取现金，\r\n\r\n或使用联合结账完成结算。\r\n\r\n确认结账吗？";
const char* const kMsgAlreadyPaid = "该单据已经结账，不能重复保存！";
const char* const kMsgOfflineStoredValue =
    "服务器连接中断，本机正在离线销售，不能用储值卡付款，请改用现金、银行卡、微信或支付宝！";

namespace {

// Cash above this is taken for a typing slip rather than change to hand out.
constexpr double kCashCeiling = 99999;

const QString kDocPrefix = QStringLiteral("XS");

} // namespace

// ---------------------------------------------------------------- before the dialog opens

QString checkBatchStock(const QString& docNumber, const QString& warehouseSn)
{
    // The basket's need per batch is quantity × unit factor: the base quantity column is only
    // brought up to date when the sale is saved, so a line re-quantified after entry would
    // otherwise be checked for its first quantity. Batches with no stock row, or none in
    // stock, are left to the negative-stock rule of the lookup.
    const QString goods =
        getFirstValue(QStringLiteral("select a.g_sn from (select g_sn,sum(ls_sl*g_zhxs) as sl,t_ph,t_yxq,t_scrq,t_mjph "
                                     "from jxc_lsxssp where gl_djh=? and g_sn<>'00000000' "
                                     "group by g_sn,t_ph,t_yxq,t_scrq,t_mjph) a,jxc_tkc b "
                                     "where a.g_sn=b.g_sn and coalesce(a.t_ph,'')=coalesce(b.t_ph,'') "
                                     "and coalesce(a.t_scrq,'')=coalesce(b.t_scrq,'') "
                                     "and coalesce(a.t_yxq,'')=coalesce(b.t_yxq,'') "
                                     "and coalesce(a.t_mjph,'')=coalesce(b.t_mjph,'') "
                                     "and round(a.sl-b.t_sl,8)>0 and b.t_sl>0 and b.ck_sn=? order by a.g_sn limit 1"),
                      {docNumber, warehouseSn});
    return goods.isEmpty() ? QString() : batchStockText(goods);
}

QString belowCostGoods(const QString& docNumber)
{
    return getFirstValue(QStringLiteral("select a.g_sn||','||coalesce(b.g_name,'') from jxc_lsxssp a,jxc_goods b "
                                        "where a.g_sn=b.g_sn and round(a.ls_cbj-a.ls_dj*a.ls_dzl,8)>0 "
                                        "and coalesce(a.t_zp,'')='' and a.gl_djh=? order by a.id limit 1"),
                         {docNumber});
}

QString belowCostQuestion(const QString& codeAndName)
{
    return QStringLiteral("至少有一种商品： ") + codeAndName +
           QStringLiteral(" 销售价格低于其成本价格，是否继续销售？");
}

PaymentPrecheck checkBeforePayment(const QString& docNumber, const QString& warehouseSn)
{
    PaymentPrecheck r;
    const QString stock = checkBatchStock(docNumber, warehouseSn);
    if (!stock.isEmpty()) {
        if (!params().negativeStockAllowed()) {
            r.refusal = stock;
            return r;
        }
        r.questions << stock;
    }
    const QString belowCost = belowCostGoods(docNumber);
    if (!belowCost.isEmpty())
        r.questions << belowCostQuestion(belowCost);
    return r;
}

double basketAmountDue(const QString& docNumber, const QString& operatorName)
{
    return cutTo(basketSum(docNumber, operatorName), params().paymentDecimals());
}

double roundingLimitOf(const QString& operatorName)
{
    return toNum(getFirstValue(QStringLiteral("select a_zreoje from jxc_admin where a_name=?"), {operatorName}));
}

// ---------------------------------------------------------------- the dialog's values and rules

PaymentForm PaymentForm::open(double amountDue, int decimals, const QString& balanceText, double roundingLimit,
                              const QString& memberNumber, bool storedValueAccepted)
{
    PaymentForm f;
    f.amountDue = amountDue;
    f.decimals = decimals;
    f.balanceText = balanceText.trimmed().isEmpty() ? QStringLiteral("0") : balanceText.trimmed();
    f.balance = toNum(f.balanceText);
    f.roundingLimit = roundingLimit;
    f.memberNumber = memberNumber;
    f.tenders[Tender::Cash] = amountDue;
    f.storedValueEnabled = storedValueAccepted && f.balanceText != QLatin1String("0");
    if (f.storedValueEnabled) {
        // Stored value first: the card pays what it can, cash the rest.
        if (f.balance >= amountDue) {
            f.tenders[Tender::Cash] = 0;
            f.tenders[Tender::StoredValue] = amountDue;
        } else if (f.balance > 0) {
            f.tenders[Tender::StoredValue] = f.balance;
            f.tenders[Tender::Cash] = clean(amountDue - f.balance);
        }
    }
    return f;
}

QString PaymentForm::amountDueText() const
{
    return fmtNum(amountDue, decimals);
}

double PaymentForm::change() const
{
    return clean(rounding + tenders.sum() - amountDue);
}

QString PaymentForm::changeText() const
{
    return fmtNum(change(), 2);
}

void PaymentForm::enterTender(Tender t)
{
    if (combined)
        return;
    tenders.clear();
    tenders[t] = amountDue;
}

void PaymentForm::tenderKeyUp(Tender t)
{
    if (t == Tender::StoredValue && tenders[Tender::StoredValue] > balance)
        tenders[Tender::StoredValue] = balance;
    if (combined || tenders[t] <= 0)
        return;
    const double kept = tenders[t];
    tenders.clear();
    tenders[t] = kept;
}

void PaymentForm::roundingKeyUp()
{
    if (rounding > roundingLimit)
        rounding = roundingLimit;
    for (int i = 0; i < kTenderCount; ++i) {
        const Tender t = static_cast<Tender>(i);
        if (tenders[t] > 0) {
            tenders[t] = clean(amountDue - rounding - (tenders.sum() - tenders[t]));
            return;
        }
    }
}

QString roundingLimitMessage(double limit)
{
    return QStringLiteral("您的最大抹零金额为：") + numText(limit) + QStringLiteral("元，不能超过这一数值！");
}

PaymentCheck validatePayment(const PaymentForm& f)
{
    PaymentCheck c;
    for (double a : f.tenders.amount) {
        if (a < 0) {
            c.refusal = QString::fromUtf8(kMsgNegativeTender);
            return c;
        }
    }
    // A negative rounding-off would raise the amount due behind the cashier's back.
    if (f.rounding < 0) {
        c.refusal = QString::fromUtf8(kMsgNegativeRounding);
        return c;
    }
    if (f.change() < 0) {
        c.refusal = QString::fromUtf8(kMsgShortPayment);
        return c;
    }
    if (clean(f.rounding - f.roundingLimit) > 0) {
        c.refusal = roundingLimitMessage(f.roundingLimit);
        return c;
    }
    // Writing off more than is due would store a sale with a negative amount received.
    if (clean(f.rounding - f.amountDue) > 0) {
        c.refusal = QString::fromUtf8(kMsgRoundingAboveDue);
        return c;
    }
    const double cash = f.tenders[Tender::Cash];
    if (cash > f.amountDue && cash > kCashCeiling) {
        c.refusal = QString::fromUtf8(kMsgTooHigh);
        return c;
    }
    if (f.storedValueEnabled && !f.memberNumber.isEmpty() && f.balance < f.amountDue)
        c.question = QString::fromUtf8(kMsgBalanceShort);
    return c;
}

// ---------------------------------------------------------------- the save

namespace {

// The number the sale is stored under. It must belong to this basket alone: when another till's
// or operator's basket, a held order or a stored sale holds it, the basket moves to a fresh number
// first. The basket's rows then become the sale's lines (they stop being working rows), so every
// statement of the save and of the posting, which work on the number alone, sees only this sale.
// An empty basket whose number this operator already stored was paid already.
QString ownDocNumber(const QString& doc, const QString& op)
{
    const BasketNumberState state = basketNumberState(doc, op);
    if (state.lines == 0) {
        const QString ownHead =
            getFirstValue(QStringLiteral("select gl_djh from jxc_posxsd where gl_djh=? and a_name=? union all "
                                         "select gl_djh from jxc_lsxsd where gl_djh=? and a_name=? limit 1"),
                          {doc, op, doc, op});
        if (!ownHead.isEmpty())
            throw TillError(QString::fromUtf8(kMsgAlreadyPaid));
        return doc;
    }
    if (!state.taken)
        return doc;
    // The basket claimed its number with its first row, so this is rare: a number written meanwhile
    // by something that does not claim (the back office's reserved numbers). The new number is
    // claimed like a first row's (the posting lock is held already, so the order of the locks stays).
    lockForNumberClaim();
    QString fresh = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), kDocPrefix);
    while (basketNumberTaken(fresh, op))
        fresh = followingDocNumber(fresh);
    moveBasket(doc, fresh, op, true);
    return fresh;
}

void fillPosLines(const QString& doc)
{
    const QString columns =
        QStringLiteral("insert into jxc_posxssp (gl_djh,g_sn,pos_dj,pos_sl,pos_zje,pos_dzl,pos_zhje,a_name,t_yxq,t_ph,"
                       "t_mjph,t_scrq,pos_cbj,pos_zcb,pos_lsj,pos_zsl,dw_name,g_sptm,g_zhxs,t_zp,g_tmbz,t_udi) ");
    if (params().mergeSameGoodsLines()) {
        // One line per goods, unit and unit factor: quantities and amounts summed, the rest the
        // group's largest value.
        execSql(columns + QStringLiteral(
                              "select max(gl_djh),g_sn,max(ls_dj),sum(ls_sl),sum(ls_zje),max(ls_dzl),sum(ls_zhje),"
                              "max(a_name),max(t_yxq),max(t_ph),max(t_mjph),max(t_scrq),max(ls_cbj),sum(ls_zcb),"
                              "max(ls_lsj),sum(ls_zsl),dw_name,max(g_sptm),g_zhxs,coalesce(max(t_zp),''),max(g_tmbz),"
                              "max(t_udi) "
                              "from jxc_lsxssp where gl_djh=? group by g_sn,dw_name,g_zhxs order by g_sn"),
                {doc});
    } else {
        execSql(columns + QStringLiteral("select gl_djh,g_sn,ls_dj,ls_sl,ls_zje,ls_dzl,ls_zhje,a_name,t_yxq,t_ph,"
                                         "t_mjph,t_scrq,ls_cbj,ls_zcb,ls_lsj,ls_zsl,dw_name,g_sptm,g_zhxs,"
                                         "coalesce(t_zp,''),g_tmbz,t_udi from jxc_lsxssp where gl_djh=? order by id"),
                {doc});
    }
}

} // namespace

namespace {

// What the steps of one save share once the sale's number and amounts are settled.
struct SaleBeingSaved {
    QString doc;
    QString op;
    QString salesperson; // u_sn, empty without one
    QString memberSn;    // empty without member
    QString customerSn;  // the default customer every till sale is booked to
    QString saleTime;    // "yyyy-MM-dd HH:mm:ss"
    QString today;       // "yyyy-MM-dd"
    QString note;        // the accepted balance warning, a space, the typed note
    double lineTotal = 0;
    double received = 0;
    double writtenOff = 0;
    double discount = 0;
    double change = 0;
};

// The cashier's values are checked again against the basket as it stands inside the transaction;
// the basket's rows stop being working rows here.
PaymentForm recheckPayment(const QString& doc, const PaidSale& in)
{
    PaymentForm form;
    form.decimals = params().paymentDecimals();
    form.amountDue = basketAmountDue(doc, in.operatorName);
    releaseBasketToSale(doc, in.operatorName);
    form.tenders = in.tenders;
    form.rounding = in.rounding;
    form.roundingLimit = roundingLimitOf(in.operatorName);
    const PaymentCheck check = validatePayment(form);
    if (!check.ok())
        throw TillError(check.refusal);
    return form;
}

// Complete the basket rows: issued quantity, total cost, base quantity, amount, tax-inclusive
// price and base-unit cost.
void completeSaleRows(const QString& doc)
{
    execSql(QStringLiteral("update jxc_lsxssp set ls_cksl=ls_sl,ls_zcb=ls_cbj*ls_sl,ls_zsl=ls_sl*g_zhxs,ls_je=ls_zje,"
                           "ls_taxdj=ls_dj,ls_cbj2=case when g_zhxs<>0 then ls_cbj/g_zhxs else ls_cbj end "
                           "where gl_djh=?"),
            {doc});
    // With negative stock off, the batches must still hold the sale: another till may have sold them
    // since the dialog opened. postPosSale checks them under the posting lock this till holds from the
    // start, before it moves any stock (the whole save rolls back when they do not).
}

// The member's key; the card is a member's stored value: without a member there is no account to debit.
QString memberKeyOf(const PaidSale& in)
{
    const QString memberSn =
        in.memberNumber.isEmpty()
            ? QStringLiteral("")
            : bindText(getFirstValue(QStringLiteral("select hy_sn from jxc_hyxx where hy_bh=?"), {in.memberNumber}));
    // The card is a member's stored value: without a member there is no account to debit.
    if (in.tenders[Tender::StoredValue] != 0 && memberSn.isEmpty())
        throw TillError(QString::fromUtf8(kMsgCardWithoutMember));
    return memberSn;
}

// What the lines add up to, and what the sale writes off: the typed rounding-off plus whatever
// cutting the amount due to the payment decimals left off the line total. Booking both as the
// rounding-off keeps heads, lines, ledger and cash journal in agreement.
void settleAmounts(SaleBeingSaved& s, const PaymentForm& form, const PaidSale& in)
{
    QSqlQuery sums = openSelect(
        QStringLiteral("select sum(ls_zje),sum(ls_dj*ls_sl-ls_zje) from jxc_lsxssp where gl_djh=?"), {s.doc});
    const bool summed = sums.next();
    s.lineTotal = clean(summed ? toNum(valueText(sums.value(0))) : 0.0);
    s.received = clean(form.amountDue - in.rounding);
    s.writtenOff = clean(s.lineTotal - s.received);
    s.discount = summed ? toNum(valueText(sums.value(1))) : 0.0;
    s.change = roundTo(form.change(), 2);
    s.note = in.balanceWarning + QLatin1Char(' ') + cleanText(in.note).trimmed().left(32);
}

// The payment columns both heads carry (the retail head has no WeChat and Alipay columns).
void putTenders(QVariantMap& row, const Tenders& t)
{
    row[QStringLiteral("pos_zffs")] = 5;
    row[QStringLiteral("pos_xj")] = t[Tender::Cash];
    row[QStringLiteral("pos_czk")] = t[Tender::StoredValue];
    row[QStringLiteral("pos_yhk")] = t[Tender::Bank];
    row[QStringLiteral("pos_djq")] = t[Tender::Insurance];
    row[QStringLiteral("pos_rjid")] = QStringLiteral("");
}

void writePosHead(const SaleBeingSaved& s, const PaidSale& in)
{
    QVariantMap head;
    head[QStringLiteral("gl_djh")] = s.doc;
    head[QStringLiteral("hy_sn")] = s.memberSn;
    head[QStringLiteral("pos_xsrq")] = s.saleTime;
    head[QStringLiteral("kh_sn")] = s.customerSn;
    head[QStringLiteral("ck_sn")] = in.warehouseSn;
    head[QStringLiteral("pos_yfje")] = s.received;
    head[QStringLiteral("pos_sfje")] = s.received;
    head[QStringLiteral("pos_mlje")] = s.writtenOff;
    head[QStringLiteral("pos_yhje")] = s.writtenOff;
    head[QStringLiteral("pos_yhzkje")] = clean(s.discount + s.writtenOff);
    head[QStringLiteral("a_name")] = s.op;
    head[QStringLiteral("u_sn")] = s.salesperson;
    head[QStringLiteral("pos_note")] = s.note;
    putTenders(head, in.tenders);
    head[QStringLiteral("pos_wxje")] = in.tenders[Tender::WeChat];
    head[QStringLiteral("pos_zfbje")] = in.tenders[Tender::Alipay];
    head[QStringLiteral("pos_zlje")] = s.change;
    head[QStringLiteral("pos_bcjf")] = 0;
    head[QStringLiteral("pos_jfye")] = 0;
    head[QStringLiteral("pos_zjf")] = 0;
    insertRow(QStringLiteral("jxc_posxsd"), head);
}

void writeRetailHead(const SaleBeingSaved& s, const PaidSale& in)
{
    const double profit = toNum(getFirstValue(QStringLiteral("select sum(a.pos_zje-a.pos_sl*b.g_pjjj) from "
                                                             "jxc_posxssp a,jxc_goods b where a.g_sn=b.g_sn and "
                                                             "a.gl_djh=?"),
                                              {s.doc}));
    QVariantMap retail;
    retail[QStringLiteral("gl_djh")] = s.doc;
    retail[QStringLiteral("kh_sn")] = s.customerSn;
    retail[QStringLiteral("ck_sn")] = in.warehouseSn;
    retail[QStringLiteral("ls_xsrq")] = params().saleHeadKeepsTime() ? s.saleTime : s.today;
    retail[QStringLiteral("ls_yfje")] = s.lineTotal;
    retail[QStringLiteral("ls_sfje")] = s.received;
    retail[QStringLiteral("u_sn")] = s.salesperson;
    retail[QStringLiteral("ls_note")] = s.note;
    retail[QStringLiteral("a_name")] = s.op;
    retail[QStringLiteral("ls_yhje")] = s.writtenOff;
    retail[QStringLiteral("ls_th")] = 0;
    retail[QStringLiteral("ls_qk")] = 0;
    retail[QStringLiteral("ls_lr")] = profit;
    retail[QStringLiteral("hy_sn")] = s.memberSn;
    putTenders(retail, in.tenders);
    retail[QStringLiteral("ls_jsfs")] = QStringLiteral("0");
    retail[QStringLiteral("ls_kmmc")] = QStringLiteral("现金");
    retail[QStringLiteral("ls_status")] = 1;
    retail[QStringLiteral("ls_checker")] = s.op;
    retail[QStringLiteral("ls_chkrq")] = s.today;
    retail[QStringLiteral("ls_dhbz")] = 1;
    retail[QStringLiteral("ls_hkje")] = 0;
    retail[QStringLiteral("ls_fpno")] = QStringLiteral("");
    retail[QStringLiteral("ls_fpje")] = 0;
    retail[QStringLiteral("ls_yf")] = 0;
    retail[QStringLiteral("ls_bzf")] = 0;
    insertRow(QStringLiteral("jxc_lsxsd"), retail);
}

// The rounding-off spread over the lines, stock and ledger, the ledger rows marked as the till's.
void postSaleToLedger(const SaleBeingSaved& s)
{
    if (std::fabs(s.writtenOff) >= kSameAmount)
        spreadRounding(s.doc, s.lineTotal, s.received);
    postPosSale(s.doc); // which marks the ledger rows as the till's
}

} // namespace

SavedSale savePaidSale(const PaidSale& in)
{
    SaleBeingSaved s;
    s.op = in.operatorName;
    s.salesperson = in.salespersonSn == QLatin1String("-1") ? QStringLiteral("") : bindText(in.salespersonSn);
    s.saleTime = in.saleTime.isEmpty() ? fmtDateTime(Clock::now()) : in.saleTime;
    s.today = s.saleTime.left(10);
    // No balance is trusted offline: the server alone may debit a card.
    const bool offline = sellingOffline();
    if (offline && in.tenders[Tender::StoredValue] != 0)
        throw PlainError(QString::fromUtf8(kMsgOfflineStoredValue));

    Transaction tx;
    // Postings are serialised on one lock, taken before the first write of the sale.
    lockForPosting(QString::fromUtf8(kPostingLock));
    std::optional<ShortBatchesAccepted> paidOffline;
    if (in.handedOver)
        paidOffline.emplace();

    s.doc = ownDocNumber(in.docNumber, s.op);
    // Offline, the sale waits in the copy's queue for the server, with the lines as they were paid.
    const QString offlineRecord = offline ? offlineSaleRecord(s.doc, in, s.saleTime) : QString();
    const PaymentForm form = recheckPayment(s.doc, in);
    countUserDocument(s.salesperson);
    completeSaleRows(s.doc);
    s.memberSn = memberKeyOf(in);
    execSql(QStringLiteral("delete from jxc_lsxssp where ls_sl=0 and gl_djh=?"), {s.doc});
    settleAmounts(s, form, in);

    fillPosLines(s.doc);
    s.customerSn = defaultCustomerSn();
    writePosHead(s, in);
    // The member's points, spending, visits, stored value (the card tender debited) and level, and
    // the purchase bonus this sale releases; fills pos_bcjf, pos_zjf and pos_jfye of the head.
    if (!s.memberSn.isEmpty())
        postMemberAccount(s.doc, s.memberSn, QStringLiteral("XS"), s.op);
    writeRetailHead(s, in);
    postSaleToLedger(s);
    if (offline)
        enqueueOfflineSale(
            {0, QUuid::createUuid().toString(QUuid::WithoutBraces), s.doc, s.op, s.saleTime, offlineRecord, QString()});

    tx.commit();

    SavedSale r;
    r.docNumber = s.doc;
    r.memberSn = s.memberSn;
    r.amountDue = form.amountDue;
    r.change = s.change;
    r.writtenOff = s.writtenOff;
    r.printReceipt = in.printReceipt;
    r.copies = in.copies;
    return r;
}

} // namespace till
