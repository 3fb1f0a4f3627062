// Refund settlement and return posting: the refund rules, the one-transaction confirmation and postPosReturn.
#include "returns/returnposting.h"

#include <QSqlQuery>
#include <QUuid>
#include <QVariantMap>
#include <algorithm>
#include <vector>

#include "core/cleantext.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/lookups.h"
#include "database/offlinetill.h"
#include "database/params.h"
#include "database/tillid.h"
#include "ledgers/auditlog.h"
#include "ledgers/memberposting.h"
#include "ledgers/oplog.h"
#include "ledgers/posting.h"
#include "ledgers/stockengine.h"
#include "returns/offlinereturn.h"

namespace till {

namespace {

const QString kPseudoGoods = QStringLiteral("00000000");

// A line's unit factor, never 0 (a line without one counts in base units).
const char* const kFactor = "(case when coalesce(b.g_zhxs,0)=0 then 1 else b.g_zhxs end)";

// lastPurchaseCost for every goods of return `djh`: the prices read in one statement, the lines written in
// one.
void lastPurchaseCosts(const QString& djh, const QString& warehouse, const QString& date)
{
    const QString day = date.left(10);
    QVariantList p;
    {
        // The last purchase price up to the day, else the first after it, else the warehouse's cost, else the
        // goods' average.
        QSqlQuery q = openSelect(
            QStringLiteral(
                "select x.g_sn,coalesce((select a.jh_dj from jxc_jhsp a,jxc_jhd b where a.j_sn=b.j_sn and "
                "b.j_status=1 and a.g_sn=x.g_sn and b.j_jhrq<=? order by a.id desc limit 1),(select a.jh_dj from "
                "jxc_jhsp a,jxc_jhd b where a.j_sn=b.j_sn and b.j_status=1 and a.g_sn=x.g_sn and b.j_jhrq>? order by "
                "a.id limit 1),(select k.kc_cbj from jxc_kcsp k where k.g_sn=x.g_sn and k.ck_sn=? order by k.id "
                "limit 1),(select d.g_pjjj from jxc_goods d where d.g_sn=x.g_sn order by d.id limit 1)) from (select "
                "distinct g_sn from jxc_xsthsp where gl_djh=?) x order by x.g_sn"),
            {day, day, warehouse, djh});
        while (q.next())
            p << valueText(q.value(0)) << toNum(valueText(q.value(1)));
    }
    if (p.isEmpty())
        return;
    if (!Db::isPostgres()) {
        // One goods a statement on SQLite, where a statement is no trip (and one that writes several rows
        // needs a statement journal of its own).
        for (qsizetype i = 0; i < p.size(); i += 2)
            execSql(QStringLiteral("update jxc_xsthsp set th_cbj=?*(case when coalesce(g_zhxs,0)=0 then 1 else g_zhxs "
                                   "end),th_zcb=th_zsl*? where g_sn=? and gl_djh=?"),
                    {p.at(i + 1), p.at(i + 1), p.at(i), djh});
        return;
    }
    const qsizetype goods = p.size() / 2;
    p << djh;
    // The price is per base unit: the line's unit cost scales with its unit, its total with base units.
    execSql(
        QStringLiteral("update jxc_xsthsp set th_cbj=v.column2*(case when coalesce(g_zhxs,0)=0 then 1 else g_zhxs "
                       "end),th_zcb=th_zsl*v.column2 from (values %1) as v where jxc_xsthsp.g_sn=v.column1 and "
                       "jxc_xsthsp.gl_djh=?")
            .arg(QStringList(goods, QStringLiteral("(cast(? as citext),cast(? as numeric))")).join(QLatin1Char(','))),
        p);
}

} // namespace

// ---------------------------------------------------------------- the refund dialog's rules

namespace {

// The tenders in the order of their jxc_posxsd columns; the change is handed out in cash.
const char* const kTenderColumns = "pos_xj,pos_czk,pos_yhk,pos_djq,pos_wxje,pos_zfbje,pos_zlje";

// The tenders of a row read with kTenderColumns, `sign` -1 for a refund's negated ones. The change
// goes against the cash either way: handed out of the drawer on a sale, handed back on a refund.
Tenders tendersOf(const QSqlQuery& q, double sign)
{
    Tenders t;
    for (int i = 0; i < kTenderCount; ++i)
        t.amount[size_t(i)] = clean(sign * numOf(q.value(i)));
    t[Tender::Cash] = clean(t[Tender::Cash] - numOf(q.value(kTenderCount)));
    return t;
}

// The non-cash tenders a refund goes back over in the sale's proportions.
constexpr Tender kOtherTenders[] = {Tender::Bank, Tender::Insurance, Tender::WeChat, Tender::Alipay};

// A refund amount above this counts (tenders have two decimals).
constexpr double kCent = 0.005;

} // namespace

RefundRoom refundRoom(const QString& saleNumber)
{
    RefundRoom r;
    {
        QSqlQuery q =
            openSelect(QStringLiteral("select %1 from jxc_posxsd where gl_djh=?").arg(QLatin1String(kTenderColumns)),
                       {saleNumber});
        if (q.next())
            r.took = tendersOf(q, 1);
    }
    {
        QString sums;
        for (const QString& c : QString::fromLatin1(kTenderColumns).split(QLatin1Char(',')))
            sums +=
                (sums.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("sum(b.") + c + QLatin1Char(')');
        QSqlQuery q = openSelect(QStringLiteral("select %1 from jxc_xsthd a,jxc_posxsd b where a.gl_djh=b.gl_djh and "
                                                "a.gl_djhxs=?")
                                     .arg(sums),
                                 {saleNumber});
        if (q.next()) // a refund stores its tenders negated
            r.refunded = tendersOf(q, -1);
    }
    for (int i = 0; i < kTenderCount; ++i) {
        const size_t k = size_t(i);
        r.took.amount[k] = std::max(0.0, r.took.amount[k]);
        r.left.amount[k] = std::clamp(clean(r.took.amount[k] - r.refunded.amount[k]), 0.0, r.took.amount[k]);
    }
    return r;
}

Tenders presetRefund(double refund, const Tenders& left, bool memberSale)
{
    Tenders t;
    double rest = roundTo(refund, 2);
    if (memberSale) {
        t[Tender::StoredValue] = std::min(rest, left[Tender::StoredValue]);
        rest = clean(rest - t[Tender::StoredValue]);
    }
    double pool = left[Tender::Cash];
    for (Tender o : kOtherTenders)
        pool = clean(pool + left[o]);
    if (rest > 0 && pool > 0) {
        const double base = std::min(rest, pool);
        for (Tender o : kOtherTenders) {
            t[o] = std::min(left[o], cutTo(base * left[o] / pool, 2));
            rest = clean(rest - t[o]);
        }
        // Cash last: what the shares left over, as far as the sale took cash, then any tender with room.
        const double cash = std::min(rest, left[Tender::Cash]);
        t[Tender::Cash] = cash;
        rest = clean(rest - cash);
        for (Tender o : kOtherTenders) {
            const double more = std::min(rest, clean(left[o] - t[o]));
            if (more <= 0)
                continue;
            t[o] = clean(t[o] + more);
            rest = clean(rest - more);
        }
    }
    t[Tender::Cash] = clean(t[Tender::Cash] + rest);
    return t;
}

RefundForm RefundForm::open(double refund, bool memberSale)
{
    RefundForm f;
    f.refund = refund;
    f.tenders[Tender::Cash] = refund;
    f.storedValueEnabled = memberSale;
    return f;
}

RefundForm RefundForm::open(double refund, bool memberSale, const Tenders& room)
{
    RefundForm f;
    f.refund = refund;
    f.storedValueEnabled = memberSale;
    f.roomKnown = true;
    f.room = room;
    f.tenders = presetRefund(refund, room, memberSale);
    return f;
}

double RefundForm::cashOut() const
{
    return std::max(0.0, clean(tenders[Tender::Cash] - std::max(0.0, change())));
}

bool RefundForm::cashAboveSale() const
{
    return roomKnown && cashOut() - room[Tender::Cash] > kCent;
}

QString RefundForm::cashQuestion() const
{
    return QStringLiteral(
               "现金退款 %1 元超过该销售单可退的现金 %2 元（销售收取的现金减去已退的现金），确定用现金退款吗？")
        .arg(fmtNum(cashOut(), 2), fmtNum(room[Tender::Cash], 2));
}

void RefundForm::tenderChanged(Tender t)
{
    if (t != Tender::StoredValue)
        return;
    double& card = tenders[Tender::StoredValue];
    if (!storedValueEnabled)
        card = 0;
    else if (card > refund)
        card = refund;
}

double RefundForm::change() const
{
    return clean(tenders.sum() - refund);
}

QString RefundForm::changeText() const
{
    return fmtNum(change(), 2);
}

QString refundRefusal(const RefundForm& f)
{
    // A negative tender would pay money in where the return pays it out.
    for (double a : f.tenders.amount)
        if (a < 0)
            return QString::fromUtf8(kMsgNegativeTender);
    const double card = f.tenders[Tender::StoredValue];
    if (card != 0 && !f.storedValueEnabled)
        return QString::fromUtf8(kMsgCardWithoutMember);
    // More onto the card than the refund would credit the member money nobody paid.
    if (clean(card - f.refund) > 0)
        return QStringLiteral("储值卡退款金额不能超过退货金额，不能保存！");
    if (f.change() < 0)
        return QString::fromUtf8(kMsgShortPayment);
    return QString();
}

// ---------------------------------------------------------------- the confirmation

namespace {

// Moves this operator's rows to a number no head and no other till's rows hold, and writes the
// return head under it. The caller holds the posting lock, under which loads and postings run
// one at a time; the unique head index still decides against a head written elsewhere.
QString claimReturnHead(const QString& number, const QString& op, QVariantMap head)
{
    QString n = number;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (returnNumberHeldElsewhere(n, op)) {
            const QString fresh = freshReturnNumber();
            execSql(QStringLiteral("update jxc_xsthsp set gl_djh=? where gl_djh=? and a_name=? and th_till=?"),
                    {fresh, n, op, tillId()});
            n = fresh;
        }
        head.insert(QStringLiteral("gl_djh"), n);
        if (tryInsertRow(QStringLiteral("jxc_xsthd"), head))
            return n;
    }
    throw TillError(QStringLiteral("退货单号“%1”已被占用，请重试！").arg(number));
}

} // namespace

PostedReturn confirmReturn(const ReturnConfirmation& in)
{
    const QString op = in.operatorName;
    const QDateTime given = QDateTime::fromString(in.returnTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime now = given.isValid() ? given : Clock::now();
    const QString today = fmtDate(now.date());
    if (in.supervisor.isEmpty())
        throw TillError(QStringLiteral("顾客退货需要柜长授权！"));

    Transaction tx;
    lockForPosting(QString::fromLatin1(kPostingLock));

    // The rows and what they refund, as they stand now that this till holds the lock: another
    // till may have returned some of the same sale since the dialog opened.
    const RefundPlan plan = planRefund(in.returnNumber, op);
    if (plan.rows.empty())
        throw TillError(QStringLiteral("列表中没有退货商品！"));
    if (!plan.overReturned.isEmpty())
        throw TillError(overReturnedMessage(plan.overReturned));
    if (plan.saleNumber.compare(in.sale.saleNumber, Qt::CaseInsensitive) != 0)
        throw TillError(QString::fromUtf8(kMsgSaleNotFound));
    // Offline, the return waits in the copy's queue behind the sale it takes back; no card is credited.
    const bool offline = sellingOffline();
    QString offlineRecord;
    if (offline) {
        if (const QString refusal = offlineReturnRefusal(plan.saleNumber); !refusal.isEmpty())
            throw TillError(refusal);
        if (in.tenders[Tender::StoredValue] != 0)
            throw TillError(QString::fromUtf8(kMsgOfflineStoredValueRefund));
        offlineRecord = offlineReturnRecord(in);
    }

    // The sale's own head decides the member, customer, warehouse and salesperson.
    LoadedSale sale;
    {
        QSqlQuery h = openSelect(QStringLiteral("select u_sn,ck_sn,kh_sn,hy_sn,pos_zftype from jxc_posxsd where "
                                                "(pos_note<>'gd' or pos_note is null) and gl_djh=?"),
                                 {plan.saleNumber});
        if (!h.next())
            throw TillError(QString::fromUtf8(kMsgSaleNotFound));
        if (valueText(h.value(4)).trimmed() == QLatin1String("1"))
            throw TillError(QString::fromUtf8(kMsgBonusSale));
        sale.saleNumber = plan.saleNumber;
        sale.salespersonSn = bindText(valueText(h.value(0)));
        sale.warehouseSn = bindText(valueText(h.value(1)));
        sale.customerSn = bindText(valueText(h.value(2)));
        sale.memberSn = bindText(valueText(h.value(3)));
    }

    // What the sale's tenders have left now that this till holds the lock.
    RefundForm form = RefundForm::open(plan.refund, !sale.memberSn.isEmpty(), refundRoom(sale.saleNumber).left);
    form.tenders = in.tenders;
    const QString refusal = refundRefusal(form);
    if (!refusal.isEmpty())
        throw TillError(refusal);
    // Cash beyond what the sale took in cash turns its other money into cash: only when the cashier said so.
    if (form.cashAboveSale() && !in.cashAboveSaleAccepted)
        throw TillError(QStringLiteral("现金退款 %1 元超过该销售单可退的现金 %2 元，请重新确认退款！")
                            .arg(fmtNum(form.cashOut(), 2), fmtNum(form.room[Tender::Cash], 2)));
    const double refund = plan.refund;
    const double change = roundTo(form.change(), 2);

    // The rows take the amounts the refund was computed from: on PostgreSQL all in one statement.
    if (plan.rows.size() == 1 || !Db::isPostgres()) {
        for (const RefundPlan::Row& r : plan.rows)
            execSql(QStringLiteral("update jxc_xsthsp set th_zje=?,th_je=?,th_taxje=?,th_zcb=?,th_zsl=? where id=? "
                                   "and gl_djh=? and a_name=? and th_till=?"),
                    {r.refund, r.net, r.tax, r.cost, r.baseQuantity, r.id, in.returnNumber, op, tillId()});
    } else {
        QVariantList p;
        for (const RefundPlan::Row& r : plan.rows)
            p << r.id << r.refund << r.net << r.tax << r.cost << r.baseQuantity;
        p << in.returnNumber << op << tillId();
        const QString row =
            QStringLiteral("(cast(? as bigint),cast(? as numeric),cast(? as numeric),cast(? as numeric),"
                           "cast(? as numeric),cast(? as numeric))");
        execSql(
            QStringLiteral("update jxc_xsthsp set th_zje=v.column2,th_je=v.column3,th_taxje=v.column4,th_zcb=v.column5,"
                           "th_zsl=v.column6 from (values %1) as v where jxc_xsthsp.id=v.column1 and "
                           "jxc_xsthsp.gl_djh=? and jxc_xsthsp.a_name=? and jxc_xsthsp.th_till=?")
                .arg(QStringList(qsizetype(plan.rows.size()), row).join(QLatin1Char(','))),
            p);
    }

    QVariantMap head;
    auto put = [&head](const char* column, const QVariant& v) { head.insert(QLatin1String(column), v); };
    put("gl_djhxs", sale.saleNumber);
    put("hy_sn", sale.memberSn);
    put("kh_sn", sale.customerSn);
    put("ck_sn", sale.warehouseSn);
    put("u_sn", sale.salespersonSn);
    put("th_xsrq", today);
    put("th_yfje", -refund);
    put("th_sfje", -refund);
    put("th_fpje", -refund);
    put("th_note", QStringLiteral(""));
    put("a_name", op);
    put("th_status", 1);
    put("th_checker", in.supervisor);
    put("th_chkrq", today);
    put("th_fpno", QStringLiteral(""));
    put("th_jsfs", QStringLiteral("1"));
    put("th_hkje", 0);
    put("th_kmmc", QStringLiteral("现金"));
    put("th_qk", 1);
    put("th_lr", 0);
    const QString number = claimReturnHead(in.returnNumber, op, head);
    const QVariantList own{number, op, tillId()};

    // The POS lines of the return: quantities, amounts and costs negated.
    execSql(
        QStringLiteral("insert into jxc_posxssp (gl_djh,g_sn,pos_dj,pos_sl,pos_zje,pos_dzl,pos_zhje,a_name,t_yxq,"
                       "t_ph,t_mjph,t_scrq,pos_cbj,pos_zcb,pos_lsj,pos_zsl,dw_name,g_sptm,t_udi) select gl_djh,g_sn,"
                       "th_dj,-1*th_sl,-1*th_zje,th_dzl,-1*th_zje,a_name,t_yxq,t_ph,t_mjph,t_scrq,th_cbj,-1*th_zcb,"
                       "th_lsj,-1*th_zsl,dw_name,g_sptm,t_udi from jxc_xsthsp where gl_djh=? and a_name=? and "
                       "th_till=? order by id"),
        own);
    const double discount = toNum(getFirstValue(
        QStringLiteral("select -1*sum(th_dj*th_sl-th_zje) from jxc_xsthsp where gl_djh=? and a_name=? and th_till=?"),
        own));

    QVariantMap pos;
    auto posPut = [&pos](const char* column, const QVariant& v) { pos.insert(QLatin1String(column), v); };
    posPut("gl_djh", number);
    posPut("hy_sn", sale.memberSn);
    posPut("pos_xsrq", fmtDateTime(now));
    posPut("kh_sn", sale.customerSn);
    posPut("ck_sn", sale.warehouseSn);
    posPut("u_sn", sale.salespersonSn);
    posPut("pos_yfje", -refund);
    posPut("pos_sfje", -refund);
    posPut("pos_mlje", 0);
    posPut("pos_yhje", 0);
    posPut("pos_yhzkje", clean(discount));
    posPut("a_name", op);
    posPut("pos_note", cleanText(in.note).trimmed().left(32));
    posPut("pos_zffs", 1);
    posPut("pos_xj", -in.tenders[Tender::Cash]);
    posPut("pos_czk", -in.tenders[Tender::StoredValue]);
    posPut("pos_yhk", -in.tenders[Tender::Bank]);
    posPut("pos_djq", -in.tenders[Tender::Insurance]);
    posPut("pos_wxje", -in.tenders[Tender::WeChat]);
    posPut("pos_zfbje", -in.tenders[Tender::Alipay]);
    posPut("pos_zlje", change);
    posPut("pos_rjid", QStringLiteral(""));
    posPut("pos_zjf", 0);
    posPut("pos_bcjf", 0);
    posPut("pos_jfye", 0);
    insertRow(QStringLiteral("jxc_posxsd"), pos);

    if (!sale.memberSn.isEmpty()) {
        // Points, spending, visits and the spending reward taken back; the card refund is credited here.
        postMemberAccount(number, sale.memberSn, QStringLiteral("XT"), op);
        const double card = in.tenders[Tender::StoredValue];
        if (card != 0)
            execSql(QStringLiteral("update jxc_hyxx set hy_zhje=hy_zhje+? where hy_sn=?"), {card, sale.memberSn});
    }

    postPosReturn(number, fmtDateTime(now)); // which marks the return's ledger rows as the till's, like a sale's
    // The lines now belong to the posted return, never again to a till's open return.
    execSql(QStringLiteral("update jxc_xsthsp set th_till='' where gl_djh=? and a_name=? and th_till=?"), own);
    if (offline)
        enqueueOfflineSale({0, QUuid::createUuid().toString(QUuid::WithoutBraces), number, op, fmtDateTime(now),
                            offlineRecord, QString()});
    addAuthorizedLog(QStringLiteral("顾客退货：单号") + number + QStringLiteral("，原销售单") + sale.saleNumber +
                         QStringLiteral("，退款") + logNumber(refund),
                     in.supervisor);
    tx.commit();

    PostedReturn r;
    r.returnNumber = number;
    r.refund = refund;
    r.change = change;
    r.printReceipt = in.printReceipt;
    return r;
}

// ---------------------------------------------------------------- the return posting

// The statements select the return's lines by its number alone: the head under that number is
// claimed, and the confirmation made sure no other till's open rows stand under it.
void postPosReturn(const QString& djh, const QString& returnTime)
{
    Transaction tx;
    lockForPosting(QString::fromLatin1(kPostingLock));
    const SystemParams& p = params();
    const PostingHead h = readPostingHead(djh, QStringLiteral("xt"));
    const QString missingGoods =
        getFirstValue(QStringLiteral("select b.g_sn from jxc_xsthsp b where b.gl_djh=? and not exists "
                                     "(select 1 from jxc_goods d where d.g_sn=b.g_sn) order by b.g_sn limit 1"),
                      {djh});
    if (!missingGoods.isEmpty())
        throw TillError(QStringLiteral("单据“%1”的商品“%2”不存在，不能审核！").arg(djh, missingGoods));
    const QString op = bindText(session().curUserName);
    const QString today = todayText();

    countUserDocument(h.salespersonSn);

    // Cash paid out, and the receivables and invoices of a till return, whose amounts due and
    // received are equal, leave the customer's balances where they were.
    writeCashJournal(h, QStringLiteral("顾客退货"));
    writeReceivable(h, QStringLiteral("XT"), QStringLiteral("顾客退货单"), h.payable, clean(h.received - h.payable));
    if (p.invoiceRegisterOn())
        writeInvoiceRow(h, QStringLiteral("XT"), QStringLiteral("顾客退货单"), h.payable,
                        clean(h.payable - h.invoiced));

    // The profit the return takes back: cost less the net amount of the lines.
    const double profit =
        toNum(getFirstValue(QStringLiteral("select sum(th_zcb-th_je) from jxc_xsthsp where gl_djh=?"), {djh}));
    execSql(QStringLiteral("update jxc_xsthd set th_lr=? where gl_djh=?"), {profit, djh});

    const bool lots = p.cs_cs032.trimmed() == QLatin1String("1");
    if (lots) {
        execSql(QStringLiteral("update jxc_xsthsp set id2=id where (gl_djh2='' or gl_djh2 is null) and gl_djh=?"),
                {djh});
        execSql(QStringLiteral("delete from jxc_cklist where gl_djh=?"), {djh});
        lastPurchaseCosts(djh, h.warehouseSn, h.date);
    }

    // One 'xt' ledger row per line: prices and costs per base unit, quantity and amounts negative.
    // Where sales are dated with their time, so is the return made today: dated by its day alone it
    // would sort before the day's sales it came after, and the running stock and moving average of
    // every later row of the goods that day would be walked again.
    const QString now = returnTime.isEmpty() ? nowText() : returnTime;
    const QString ledgerDate =
        p.saleHeadKeepsTime() && h.docDate.size() <= 10 && now.startsWith(h.date) ? now : h.docDate;
    execSql(
        QStringLiteral(
            "insert into jxc_goodslist (gl_flag,gl_djh,gl_kdrq,g_sn,g_name,g_jm,dw_name,gl_dj,gl_sl,gl_zje,gl_lr,"
            "gl_dzl,u_name,a_name,ck_sn,ck_name,ghs_sn,ghs_name,gg_name,color_name,gl_sysl,gl_fdmc,gl_dqkc,t_yxq,"
            "t_ph,t_mjph,gl_kc,gl_pjjj,gl_kczje,gl_checker,gl_chkrq,gl_sqsl,gl_sqje,gl_bz,gl_note,t_scrq,gl_tax,"
            "gl_taxdj,gl_taxje,gl_je,gl_lsj,gl_cbj,gl_zcb,t_udi) "
            "select 'xt',b.gl_djh,cast(? as varchar(32)),b.g_sn,d.g_name,d.g_jm,d.dw_name,b.th_dj/%1,"
            "-1*b.th_zsl,-1*b.th_zje,b.th_zcb-b.th_je,b.th_dzl,e.u_name,b.a_name,c.ck_sn,f.ck_name,c.kh_sn,"
            "g.kh_name,d.gg_name,d.color_name,b.th_sl,'99',0,b.t_yxq,b.t_ph,b.t_mjph,0,coalesce(d.g_pjjj,0),b.th_je,"
            "cast(? as varchar(64)),"
            "cast(? as varchar(32)),0,0,b.th_bz,c.th_note,b.t_scrq,b.th_tax,b.th_taxdj/%1,-1*b.th_taxje,"
            "-1*b.th_je,b.th_lsj/%1,b.th_cbj/%1,-1*b.th_zcb,b.t_udi "
            "from jxc_xsthsp b join jxc_xsthd c on b.gl_djh=c.gl_djh join jxc_goods d on b.g_sn=d.g_sn "
            "join jxc_user e on c.u_sn=e.u_sn join jxc_ckxx f on c.ck_sn=f.ck_sn join jxc_khxx g on c.kh_sn=g.kh_sn "
            "where b.gl_djh=? and b.g_sn<>? order by b.id")
            .arg(QLatin1String(kFactor)),
        {ledgerDate, op, today, djh, kPseudoGoods});

    // Stock comes back: warehouse, goods and batch rise by the returned base quantity.
    std::vector<LedgerStockMove> moves;
    {
        QSqlQuery q =
            openSelect(QStringLiteral("select id,g_sn,gl_sl,t_ph,t_scrq,t_yxq,t_mjph,t_udi,gl_cbj,gl_kdrq,ck_sn from "
                                      "jxc_goodslist where gl_djh=? and gl_flag='xt' and g_sn<>? order by id"),
                       {djh, kPseudoGoods});
        while (q.next()) {
            LedgerStockMove m;
            m.ledgerId = q.value(0).toLongLong();
            m.goods = valueText(q.value(1));
            m.warehouse = h.warehouseSn;
            m.quantity = numOf(q.value(2));
            m.issued = m.quantity;
            m.batch = valueText(q.value(3));
            m.productionDate = valueText(q.value(4));
            m.expiry = valueText(q.value(5));
            m.sterileBatch = valueText(q.value(6));
            m.udi = valueText(q.value(7));
            m.cost = numOf(q.value(8));
            m.changeBatch = true;
            // The row's own warehouse is the head's; otherwise the move goes alone (no date).
            if (valueText(q.value(10)) == m.warehouse)
                m.date = valueText(q.value(9));
            moves.push_back(m);
        }
    }
    MonthStockKeeper monthRow(h.warehouseSn, h.date.left(7), goodsOf(moves));
    applyLedgerStocks(moves);
    monthRow.apply();

    addLog(QStringLiteral("审核顾客退货单") + djh + QStringLiteral("，共") + QString::number(moves.size()) +
           QStringLiteral("种商品"));

    if (lots) {
        // Each returned line is a new inbound lot, whole and costed per base unit like every lot.
        execSql(QStringLiteral("delete from jxc_rklist where gl_djh=?"), {djh});
        execSql(
            QStringLiteral("insert into jxc_rklist (gl_flag,gl_djh,gl_kdrq,g_sn,gl_dj,gl_sl,gl_zje,ck_sn,gl_sysl,"
                           "gl_dqkc,id2) select 'xt',b.gl_djh,cast(? as varchar(32)),b.g_sn,b.th_cbj/%1,b.th_zsl,"
                           "b.th_zcb,cast(? as varchar(64)),b.th_zsl,0,b.id2 from jxc_xsthsp b where b.gl_djh=? and "
                           "b.g_sn<>? order by b.id")
                .arg(QLatin1String(kFactor)),
            {h.date, h.warehouseSn, djh, kPseudoGoods});
    }

    tx.commit();
}

} // namespace till
