// The crash tests' money operations and the checks of the books after a crash.
#include "moneyops.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "members/recharge.h"
#include "members/redemption.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "returns/returnentry.h"
#include "returns/returnposting.h"
#include "shift/cashmove.h"
#include "shift/handover.h"
#include "testdb.h"

namespace till::test {

using namespace Qt::StringLiterals;

// The operator name every operation runs under; the redo step finds the open basket and the open
// redemption lines by matching a_name against it.
const char* const kCrashCashier = "收银员";
// Put into the session as the till id at login; open working rows are looked up by it (ls_till,
// dh_till), and redemption owners carry it.
const char* const kCrashTill = "till-under-test";

namespace {

// The one warehouse used for goods lookups, pricing, the gift's extra stock and every paid sale.
const QString kWarehouse = u"100001"_s;
const QString kMember = u"8800002"_s;      // pays by stored value, recharges
const QString kMemberSn = u"100002"_s;     // his key
const QString kPointsMember = u"100001"_s; // redeems points
const QString kNote = u"crash test"_s;     // the note of sales and returns
// A plain sale rings up all three codes; a member sale rings up only the first two.
const QStringList kScans = {u"6920356101036"_s, u"6920356101012"_s, u"6921873101127"_s};

QString cashier()
{
    return QString::fromUtf8(kCrashCashier);
}

// Counts and sums in the checks come through here: the first value of the query's first row,
// turned into a number.
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

// Every code is added to a single basket: the number each line was written under is passed on to
// the next scan. Throws TillError when a code finds no goods, so a half-rung basket can be left
// behind.
QString ringUp(const QStringList& codes, const QString& member)
{
    // The member panel's level and discount, as the selling window hands them to pricing.
    QString level, discount;
    // With no member, level and discount stay empty, and pricing gets no member terms.
    if (!member.isEmpty()) {
        QSqlQuery m = openSelect(
            u"select a.hl_sn,b.hl_zk from jxc_hyxx a,jxc_hyfl b where a.hl_sn=b.hl_sn and a.hy_bh=?"_s, {member});
        if (m.next()) {
            level = valueText(m.value(0));
            discount = valueText(m.value(1));
        }
    }
    // A fresh number for the first line only; after that the basket's number comes back from
    // selectGoods.
    QString doc = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
    for (const QString& code : codes) {
        const LookupResult r = setFilterGoods(code, kWarehouse);
        if (r.rows.isEmpty())
            throw TillError(u"no goods for "_s + code);
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = cashier();
        in.price.goods = r.rows.first();
        in.price.warehouseSn = kWarehouse;
        in.price.memberNo = member;
        in.price.memberLevel = level;
        in.price.memberDiscount = discount;
        doc = selectGoods(in).line.docNumber;
    }
    return doc;
}

// Pays one more than due in cash, so change is always given. For a member, the card pays half the
// due amount, capped at his balance and never below zero. Example: due 25.30 and balance 10 gives
// card 10 and cash 15.30+1=16.30; with balance 50, card 12.65 and cash 13.65.
QString payBasket(const QString& doc, bool member)
{
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = cashier();
    sale.salespersonSn = u"100001"_s;
    sale.warehouseSn = kWarehouse;
    sale.note = kNote;
    const double due = basketAmountDue(doc, cashier());
    if (member) {
        sale.memberNumber = kMember;
        const double balance = num(u"select hy_zhje from jxc_hyxx where hy_bh=?"_s, {kMember});
        const double card = std::max(0.0, std::min(roundTo(due / 2, 2), balance));
        sale.tenders[Tender::StoredValue] = card;
        sale.tenders[Tender::Cash] = roundTo(due - card, 2) + 1;
    } else {
        sale.tenders[Tender::Cash] = due + 1;
    }
    // Returns the number that savePaidSale reports, which is what moneyOpBookings looks for in
    // jxc_lsxsd through plan.docNumber.
    return savePaidSale(sale).docNumber;
}

// The return of `plan.source` into fresh working rows; answers their number.
QString loadReturn(const PlannedOp& plan)
{
    // The sale is loaded into a fresh return; a non-empty refusal (for example a sale that cannot
    // be returned) stops the operation with TillError.
    const QString number = startReturn(cashier());
    const SaleLoad load = loadSale(number, plan.source, cashier());
    if (!load.refusal.isEmpty())
        throw TillError(load.refusal);
    // A partial return keeps only the first line and returns at most one of it. Example: th_sl 3
    // becomes 1, while 0.5 stays 0.5.
    if (plan.op == MoneyOp::PartialReturn) {
        const QList<ReturnLine> lines = returnLines(load.returnNumber, cashier());
        for (int i = 1; i < lines.size(); ++i)
            deleteReturnLine(load.returnNumber, cashier(), lines.at(i).id);
        setLineQuantity(load.returnNumber, cashier(), lines.first().id, std::min(1.0, lines.first().th_sl));
    }
    return load.returnNumber;
}

// Rebuilds the source sale's head from its POS row, so the confirmation is tied to the original
// sale. Only a member return gives money back on the card: the refund capped at what the sale took
// by card, and the rest in cash. Example: refund 30 and pos_czk 12 give card 12 and cash 18; any
// other return pays all 30 in cash.
QString confirmLoadedReturn(const PlannedOp& plan, const QString& number)
{
    const RefundPlan refund = planRefund(number, cashier());
    ReturnConfirmation c;
    c.returnNumber = number;
    c.operatorName = cashier();
    c.supervisor = u"店长"_s;
    QSqlQuery h = openSelect(u"select a.u_sn,a.ck_sn,a.kh_sn,a.hy_sn,a.pos_xsrq,a.pos_czk,b.hy_bh from jxc_posxsd a "_s
                             u"left outer join jxc_hyxx b on a.hy_sn=b.hy_sn where a.gl_djh=?"_s,
                             {plan.source});
    // The sale picked by planMoneyOp must still have its POS head, or the return cannot be
    // confirmed.
    if (!h.next())
        throw TillError(u"sale "_s + plan.source + u" is gone"_s);
    c.sale.saleNumber = plan.source;
    c.sale.salespersonSn = valueText(h.value(0));
    c.sale.warehouseSn = valueText(h.value(1));
    c.sale.customerSn = valueText(h.value(2));
    c.sale.memberSn = valueText(h.value(3));
    c.sale.saleTime = valueText(h.value(4));
    c.sale.memberNumber = valueText(h.value(6));
    // Column 5 is pos_czk, the amount the sale took by card.
    const double card = plan.op == MoneyOp::MemberReturn ? std::min(refund.refund, toNum(valueText(h.value(5)))) : 0;
    c.tenders[Tender::StoredValue] = card;
    c.tenders[Tender::Cash] = roundTo(refund.refund - card, 2);
    c.note = kNote;
    return confirmReturn(c).returnNumber;
}

// Redemption working rows are kept under this triple: document, cashier and till.
RedemptionOwner redemptionOwner(const QString& doc)
{
    return {doc, cashier(), QString::fromUtf8(kCrashTill)};
}

RedemptionInput redemptionInput(const QString& doc)
{
    RedemptionInput in;
    in.owner = redemptionOwner(doc);
    in.memberSn = kPointsMember;
    in.memberPassword = u"123456"_s; // the demo member's own
    in.warehouseSn = kWarehouse;
    // The redemption is dated by the test clock.
    in.today = Clock::today();
    return in;
}

// For cash in and cash out, the plan's key is the amount itself, written with seven decimals by
// planMoneyOp.
double cashAmount(const PlannedOp& plan)
{
    return toNum(plan.key);
}

// The last id of a table before the test began: rows above it are the test's.
QString mark(const char* table)
{
    // Reads the row prepareCrashShop wrote for this table. Only the six tables it marks can be
    // asked for.
    return getFirstValue(u"select m from crash_mark where t=?"_s, {QString::fromLatin1(table)});
}

// The handover runs from midnight of the test clock's today, so the shift holds all of the day's
// operations.
QString handoverBegin()
{
    return Clock::today().toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s;
}

} // namespace

// Names for messages; a value outside the enum gives an empty name.
QString moneyOpName(MoneyOp op)
{
    switch (op) {
    case MoneyOp::Sale:
        return u"sale"_s;
    case MoneyOp::MemberSale:
        return u"member sale"_s;
    case MoneyOp::WholeReturn:
        return u"whole return"_s;
    case MoneyOp::PartialReturn:
        return u"partial return"_s;
    case MoneyOp::MemberReturn:
        return u"member return"_s;
    case MoneyOp::Recharge:
        return u"recharge"_s;
    case MoneyOp::Redemption:
        return u"redemption"_s;
    case MoneyOp::CashIn:
        return u"cash in"_s;
    case MoneyOp::CashOut:
        return u"cash out"_s;
    case MoneyOp::Handover:
        return u"handover"_s;
    }
    return {};
}

// All ten operations, in the same order as the switch cases in moneyOpName.
QList<MoneyOp> allMoneyOps()
{
    return {MoneyOp::Sale,     MoneyOp::MemberSale, MoneyOp::WholeReturn, MoneyOp::PartialReturn, MoneyOp::MemberReturn,
            MoneyOp::Recharge, MoneyOp::Redemption, MoneyOp::CashIn,      MoneyOp::CashOut,       MoneyOp::Handover};
}

// Sets the till id only after loginAs, and loads the system parameters last, so the session
// matches the constant the redo queries use.
void logInCrashCashier()
{
    TestDb::loginAs(cashier());
    session().tillId = QString::fromUtf8(kCrashTill);
    loadSystemParams();
}

// The settings and the points balance are rewritten on every call. The extra gift stock and the
// mark tables are made only when probing crash_mark gives an empty answer, so a restarted run
// keeps the first run's starting point.
void prepareCrashShop()
{
    execSql(u"update jxc_xtcs set cs_kc='1'"_s);      // stock may run out over many sales
    execSql(u"update jxc_jfsz set jf_icktype='0'"_s); // points may be redeemed again and again
    // A large points balance, so repeated redemptions are never refused for lack of points.
    execSql(u"update jxc_hyxx set hy_jf=10000000 where hy_sn=?"_s, {kPointsMember});
    // What was there before is the demo shop's: the checks look at what the test writes. The marks are
    // the test's own tables; the till never sees them.
    if (probeFirstValue(u"select count(*) from crash_mark"_s).isEmpty()) {
        // The stock top-up, the marks and the snapshots all commit together at tx.commit().
        Transaction tx;
        // Enough of the gift for every redemption of a long run, in its batch as in its warehouse.
        const QString gift =
            getFirstValue(u"select g_sn from jxc_goods where g_iszp<>0 and g_zpjf>0 order by g_sn limit 1"_s);
        // The gift's stock is raised in all three places that hold it: the warehouse row, the
        // goods total and the lowest-id batch in that warehouse.
        execSql(u"update jxc_kcsp set kc_sl=kc_sl+100000,kc_zsl=kc_zsl+100000 where ck_sn=? and g_sn=?"_s,
                {kWarehouse, gift});
        execSql(u"update jxc_goods set g_kc=g_kc+100000 where g_sn=?"_s, {gift});
        execSql(
            u"update jxc_tkc set t_sl=t_sl+100000 where id=(select min(id) from jxc_tkc where ck_sn=? and g_sn=?)"_s,
            {kWarehouse, gift});
        execSql(u"create table crash_mark (t varchar(32), m bigint)"_s);
        // Each mark is the table's highest id, or 0 for an empty table, so every row the test
        // writes has an id above its mark.
        for (const char* table : {"jxc_lsxsd", "jxc_posxsd", "jxc_xsthd", "jxc_hyxf", "jxc_dhd", "jxc_goodslist"})
            execSql(u"insert into crash_mark (t,m) select ?,coalesce(max(id),0) from "_s + QLatin1String(table),
                    {QString::fromLatin1(table)});
        // Starting stock and starting member balances, which ledgerProblems uses as its base for
        // what the test moved.
        execSql(u"create table crash_start as select ck_sn,g_sn,kc_sl as t_sl0 from jxc_kcsp"_s);
        execSql(u"create table crash_member as select hy_sn,hy_zhje as zhje0 from jxc_hyxx"_s);
        tx.commit();
    }
    logInCrashCashier();
}

// The key lets a booking be found again after a crash. The tag joins the serial with the current
// milliseconds, so keys differ between runs as well as between operations.
PlannedOp planMoneyOp(MoneyOp op, int serial)
{
    PlannedOp p;
    p.op = op;
    const QString tag = u"crash %1 "_s.arg(serial) + QString::number(QDateTime::currentMSecsSinceEpoch());
    switch (op) {
    case MoneyOp::Sale:
    case MoneyOp::MemberSale:
    case MoneyOp::Redemption:
        p.key = tag; // the number of the working rows is known once they are written
        break;
    case MoneyOp::WholeReturn:
    case MoneyOp::PartialReturn:
    case MoneyOp::MemberReturn: {
        // A sale of the test that no return has touched, with or without a member as the return wants.
        const bool member = op == MoneyOp::MemberReturn;
        // The newest sale the test wrote that was paid, is not marked 'gd' and has no return yet.
        // A member return needs a sale with a card payment; a plain return needs one with no
        // member and no card.
        p.source = getFirstValue(
            u"select a.gl_djh from jxc_posxsd a where a.id>? and a.pos_sfje>0 and coalesce(a.pos_note,'')<>'gd' and "_s +
                (member ? u"a.pos_czk>0"_s : u"coalesce(a.hy_sn,'')='' and a.pos_czk=0"_s) +
                u" and not exists (select 1 from jxc_xsthd b where b.gl_djhxs=a.gl_djh) order by a.id desc limit 1"_s,
            {mark("jxc_posxsd")});
        // With no suitable sale, key and source both stay empty.
        p.key = p.source.isEmpty() ? QString() : tag;
        break;
    }
    case MoneyOp::Recharge:
    case MoneyOp::Handover:
        p.key = tag;
        break;
    case MoneyOp::CashIn:
    case MoneyOp::CashOut:
        // An amount of its own says which movement it is (one in a hundred million).
        p.key = QString::number(10 + double(QRandomGenerator::global()->bounded(100000000)) / 10000000.0, 'f', 7);
        break;
    }
    return p;
}

// Writes the working rows that come before paying or confirming, and records their number in
// docNumber. Operations with no working rows come back unchanged. The plan is taken by value and
// the updated copy is returned.
PlannedOp prepareMoneyOp(PlannedOp plan)
{
    switch (plan.op) {
    case MoneyOp::Sale:
        plan.docNumber = ringUp(kScans, QString());
        break;
    case MoneyOp::MemberSale:
        plan.docNumber = ringUp(kScans.mid(0, 2), kMember);
        break;
    case MoneyOp::WholeReturn:
    case MoneyOp::PartialReturn:
    case MoneyOp::MemberReturn:
        plan.docNumber = loadReturn(plan);
        break;
    case MoneyOp::Redemption: {
        // The same gift as prepareCrashShop topped up. addGift's result replaces the fresh number
        // as the number the lines wait under.
        plan.docNumber = newRedemptionNumber();
        const QString gift =
            getFirstValue(u"select g_sn from jxc_goods where g_iszp<>0 and g_zpjf>0 order by g_sn limit 1"_s);
        plan.docNumber = addGift(redemptionOwner(plan.docNumber), gift, kWarehouse, false).docNumber;
        break;
    }
    default:
        break;
    }
    return plan;
}

// The booking step. For sales, returns and redemptions it needs the docNumber that prepareMoneyOp
// filled in. It answers the booked number; for a handover, storeHandover's numeric result as text.
QString doMoneyOp(const PlannedOp& plan)
{
    switch (plan.op) {
    case MoneyOp::Sale:
        return payBasket(plan.docNumber, false);
    case MoneyOp::MemberSale:
        return payBasket(plan.docNumber, true);
    case MoneyOp::WholeReturn:
    case MoneyOp::PartialReturn:
    case MoneyOp::MemberReturn:
        return confirmLoadedReturn(plan, plan.docNumber);
    case MoneyOp::Recharge: {
        RechargeInput in;
        in.memberSn = kMemberSn;
        in.amount = 37; // no bonus rule is for 37
        in.actual = 37;
        // The key as note is how moneyOpBookings finds the recharge, and its "crash " prefix is
        // what wholeDocumentProblems filters on.
        in.note = plan.key;
        // Cash tendered is 40 against 37 actually charged.
        in.tenders.cash = 40;
        in.operatorName = cashier();
        return saveRecharge(in).docNumber;
    }
    case MoneyOp::Redemption:
        return confirmRedemption(redemptionInput(plan.docNumber)).docNumber;
    case MoneyOp::CashIn:
    case MoneyOp::CashOut:
        return recordCashMovement(plan.op == MoneyOp::CashIn ? CashKind::In : CashKind::Out, cashAmount(plan),
                                  cashier(), QStringLiteral("店长"));
    case MoneyOp::Handover: {
        HandoverInput in;
        in.begin = handoverBegin();
        in.end = nowText();
        in.operatorName = cashier();
        in.figures = computeShiftFigures(in.operatorName, in.begin, in.end);
        // Handing in exactly what is due leaves the drawer neither over nor short.
        in.handedIn = in.figures.due;
        in.note = plan.key;
        return QString::number(storeHandover(in));
    }
    }
    return {};
}

// Counts the rows that show the operation was booked. Each kind is keyed as it can be found after
// a crash: sales and redemptions by their number, returns by the source sale, recharges and
// handovers by their note, and cash movements by flag and amount. Any return of the source sale
// counts, which holds because planMoneyOp only picks sales no return has touched.
int moneyOpBookings(const PlannedOp& plan)
{
    switch (plan.op) {
    case MoneyOp::Sale:
    case MoneyOp::MemberSale:
        return int(num(u"select count(*) from jxc_lsxsd where gl_djh=?"_s, {plan.docNumber}));
    case MoneyOp::WholeReturn:
    case MoneyOp::PartialReturn:
    case MoneyOp::MemberReturn:
        return int(num(u"select count(*) from jxc_xsthd where gl_djhxs=?"_s, {plan.source}));
    case MoneyOp::Recharge:
        return int(num(u"select count(*) from jxc_hyxf where xf_note=?"_s, {plan.key}));
    case MoneyOp::Redemption:
        return int(num(u"select count(*) from jxc_dhd where gl_djh=?"_s, {plan.docNumber}));
    case MoneyOp::CashIn:
    case MoneyOp::CashOut:
        return int(num(u"select count(*) from jxc_crk where crk_flag=? and abs(crk_je-?)<0.00000001"_s,
                       {plan.op == MoneyOp::CashIn ? u"r"_s : u"c"_s, cashAmount(plan)}));
    case MoneyOp::Handover:
        return int(num(u"select count(*) from jxc_poshb where jb_note=?"_s, {plan.key}));
    }
    return 0;
}

bool moneyOpBooked(const PlannedOp& plan)
{
    return moneyOpBookings(plan) > 0;
}

// Does nothing and answers false when the operation is already booked, so no crash causes a double
// booking. Otherwise it rebuilds the plan the way the restarted till would, books it, and leaves
// the new plan in the caller's variable.
bool redoMoneyOp(PlannedOp& plan)
{
    if (moneyOpBooked(plan))
        return false;
    const QString till = QString::fromUtf8(kCrashTill);
    switch (plan.op) {
    case MoneyOp::Sale:
    case MoneyOp::MemberSale: {
        // The restarted till shows its open basket (the sale being paid, or the one being rung up) and the
        // cashier pays it; with none open the sale is rung up again.
        const QString open =
            getFirstValue(u"select gl_djh from jxc_lsxssp where a_name=? and ls_till=? limit 1"_s, {cashier(), till});
        // Keeps the op, key and source, and takes the open basket's number as docNumber.
        plan = open.isEmpty() ? prepareMoneyOp(plan) : PlannedOp{plan.op, plan.key, plan.source, open};
        break;
    }
    case MoneyOp::Redemption: {
        // The open lines wait under their number; none yet: the gift is picked again.
        const QString open =
            getFirstValue(u"select gl_djh from jxc_dhzp where a_name=? and dh_till=? limit 1"_s, {cashier(), till});
        plan = open.isEmpty() ? prepareMoneyOp(plan) : PlannedOp{plan.op, plan.key, plan.source, open};
        break;
    }
    case MoneyOp::WholeReturn:
    case MoneyOp::PartialReturn:
    case MoneyOp::MemberReturn:
        // The return window starts afresh: the sale is loaded again.
        plan = prepareMoneyOp(plan);
        break;
    default:
        break;
    }
    doMoneyOp(plan);
    return true;
}

// Fields go in the order op number, key, source, docNumber, joined by '|'; moneyOpFromText reads
// them back. Neither the tags nor the amounts contain '|'.
QString moneyOpText(const PlannedOp& plan)
{
    return QStringList{QString::number(int(plan.op)), plan.key, plan.source, plan.docNumber}.join(u'|');
}

PlannedOp moneyOpFromText(const QString& text)
{
    const QStringList f = text.split(u'|');
    PlannedOp p;
    // Missing fields come back empty through value(); a missing op field becomes 0.
    p.op = MoneyOp(f.value(0).toInt());
    p.key = f.value(1);
    p.source = f.value(2);
    p.docNumber = f.value(3);
    return p;
}

// Checks every document the test booked since its mark, and that each has all its parts. It also
// looks for parts whose document is missing. Each problem names the document and the part, such as
// "<number>: POS lines". An empty list means nothing is torn.
QStringList wholeDocumentProblems()
{
    QStringList problems;
    const auto expect = [&problems](bool ok, const QString& what) {
        if (!ok)
            problems << what;
    };
    // Sales: POS head and lines, retail head and lines, one ledger row per line, cash and receivables rows.
    {
        QSqlQuery q = openSelect(u"select gl_djh from jxc_lsxsd where id>?"_s, {mark("jxc_lsxsd")});
        while (q.next()) {
            const QString d = valueText(q.value(0));
            // Lines with g_sn '00000000' are not counted here, but the goods ledger check below
            // compares against all lines.
            const double lines = num(u"select count(*) from jxc_lsxssp where gl_djh=? and g_sn<>'00000000'"_s, {d});
            expect(lines >= 1, d + u": no lines"_s);
            expect(num(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {d}) == 1, d + u": POS head"_s);
            expect(num(u"select count(*) from jxc_posxssp where gl_djh=?"_s, {d}) == lines, d + u": POS lines"_s);
            expect(num(u"select count(*) from jxc_goodslist where gl_djh=?"_s, {d}) ==
                       num(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {d}),
                   d + u": goods ledger"_s);
            expect(num(u"select count(*) from jxc_xjyh where gl_djh=?"_s, {d}) == 1, d + u": cash journal"_s);
            expect(num(u"select count(*) from jxc_ysyfk where gl_djh=?"_s, {d}) == 1, d + u": receivables"_s);
        }
        // Nothing posted of a sale whose head is not there.
        expect(
            num(u"select count(*) from jxc_posxsd a where a.id>? and a.pos_sfje>0 and "_s
                u"coalesce(a.pos_note,'')<>'gd' and not exists (select 1 from jxc_lsxsd b where b.gl_djh=a.gl_djh)"_s,
                {mark("jxc_posxsd")}) == 0,
            u"POS sale heads without their sale"_s);
        expect(num(u"select count(*) from jxc_goodslist a where a.gl_flag='xs' and not exists "_s
                   u"(select 1 from jxc_lsxsd b where b.gl_djh=a.gl_djh)"_s) == 0,
               u"sale ledger rows without their sale"_s);
    }
    // Returns: head, posted lines, one ledger row per goods line, the negative POS document, cash journal.
    {
        QSqlQuery q = openSelect(u"select gl_djh from jxc_xsthd where id>?"_s, {mark("jxc_xsthd")});
        while (q.next()) {
            const QString d = valueText(q.value(0));
            // Posted return lines have an empty th_till; lines still being worked on carry the
            // till.
            const double lines =
                num(u"select count(*) from jxc_xsthsp where gl_djh=? and coalesce(th_till,'')='' and "_s
                    u"g_sn<>'00000000'"_s,
                    {d});
            expect(lines >= 1, d + u": no return lines"_s);
            expect(num(u"select count(*) from jxc_goodslist where gl_djh=? and gl_flag='xt'"_s, {d}) == lines,
                   d + u": return ledger rows"_s);
            expect(num(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {d}) == 1, d + u": POS return head"_s);
            expect(num(u"select count(*) from jxc_xjyh where gl_djh=?"_s, {d}) == 1, d + u": cash journal"_s);
        }
        expect(num(u"select count(*) from jxc_goodslist a where a.gl_flag='xt' and not exists "_s
                   u"(select 1 from jxc_xsthd b where b.gl_djh=a.gl_djh)"_s) == 0,
               u"return ledger rows without their return"_s);
    }
    // Recharges: the member ledger row and its cash journal row.
    {
        QSqlQuery q =
            openSelect(u"select gl_djh from jxc_hyxf where id>? and xf_note like 'crash %'"_s, {mark("jxc_hyxf")});
        while (q.next()) {
            const QString d = valueText(q.value(0));
            expect(num(u"select count(*) from jxc_xjyh where gl_djh=?"_s, {d}) == 1, d + u": recharge cash"_s);
        }
        // Applies to the whole table, not only rows above the mark: any cash row numbered 'XF…'
        // needs its member ledger row.
        expect(num(u"select count(*) from jxc_xjyh a where a.gl_djh like 'XF%' and not exists "_s
                   u"(select 1 from jxc_hyxf b where b.gl_djh=a.gl_djh)"_s) == 0,
               u"recharge cash without its ledger row"_s);
    }
    // Redemptions: head, confirmed lines, one ledger row per line.
    {
        QSqlQuery q = openSelect(u"select gl_djh from jxc_dhd where id>?"_s, {mark("jxc_dhd")});
        while (q.next()) {
            const QString d = valueText(q.value(0));
            // Confirmed redemption lines have an empty dh_till.
            const double lines =
                num(u"select count(*) from jxc_dhzp where gl_djh=? and coalesce(dh_till,'')=''"_s, {d});
            expect(lines >= 1, d + u": no redemption lines"_s);
            expect(num(u"select count(*) from jxc_goodslist where gl_djh=? and gl_flag='dh'"_s, {d}) == lines,
                   d + u": redemption ledger rows"_s);
        }
        expect(num(u"select count(*) from jxc_goodslist a where a.gl_flag='dh' and not exists "_s
                   u"(select 1 from jxc_dhd b where b.gl_djh=a.gl_djh)"_s) == 0,
               u"redemption ledger rows without their head"_s);
    }
    return problems;
}

// Three sums that a torn write would break: the cash running balance, the stock of each goods item
// in each warehouse, and each member's stored value. Rounding is applied before comparing, so
// float noise below the tolerance is not reported.
QStringList ledgerProblems()
{
    QStringList problems;
    // The cash account's running balance is the sum of its rows.
    const double last = num(u"select xj_ljje from jxc_xjyh where xj_kmmc='现金' order by xj_rq desc,id desc limit 1"_s);
    const double sum = num(u"select sum(xj_je) from jxc_xjyh where xj_kmmc='现金' and xj_chk='1'"_s);
    if (std::abs(roundTo(last - sum, 4)) > 0.0001)
        problems << u"cash running balance %1, its rows sum to %2"_s.arg(last).arg(sum);
    // Warehouse stock moved by exactly what the goods ledger says: the rows of each goods and warehouse
    // carry the stock after them.
    QSqlQuery q = openSelect(u"select ck_sn,g_sn,kc_sl from jxc_kcsp where g_sn<>'00000000'"_s);
    while (q.next()) {
        const QString ck = valueText(q.value(0));
        const QString g = valueText(q.value(1));
        const double stock = toNum(valueText(q.value(2)));
        const double moved = num(u"select coalesce(sum(gl_sl),0) from jxc_goodslist where ck_sn=? and g_sn=? and "_s
                                 u"gl_flag in ('xs','xt','dh') and id>?"_s,
                                 {ck, g, mark("jxc_goodslist")});
        // Stock expected is start minus the quantities the test's sales, returns and redemptions
        // posted. Example: start 50 and moved 3 gives 47. Goods missing from the snapshot start at
        // 0.
        const double start = num(u"select coalesce(max(t_sl0),0) from crash_start where ck_sn=? and g_sn=?"_s, {ck, g});
        if (std::abs(roundTo(start - moved - stock, 6)) > 0.000001)
            problems << u"stock of %1 in %2 is %3, its ledger says %4"_s.arg(g, ck).arg(stock).arg(start - moved);
    }
    // A member's stored value moved by his recharges (and their bonus), what he paid by card and what returns
    // put back on it.
    QSqlQuery m =
        openSelect(u"select a.hy_sn,a.hy_zhje,b.zhje0 from jxc_hyxx a,crash_member b where a.hy_sn=b.hy_sn"_s);
    while (m.next()) {
        const QString hy = valueText(m.value(0));
        const double balance = toNum(valueText(m.value(1)));
        const double credited =
            num(u"select coalesce(sum(xf_je+coalesce(xf_yhje,0)),0) from jxc_hyxf where hy_sn=? and id>?"_s,
                {hy, mark("jxc_hyxf")});
        const double card = num(u"select coalesce(sum(pos_czk),0) from jxc_posxsd where hy_sn=? and id>? and "_s
                                u"coalesce(pos_note,'')<>'gd'"_s,
                                {hy, mark("jxc_posxsd")});
        // Example: zhje0 100, a 37 recharge with no bonus, and 12 paid by card give 125. Return
        // heads sit in jxc_posxsd as well, so their pos_czk enters the same sum.
        const double expected = toNum(valueText(m.value(2))) + credited - card;
        if (std::abs(roundTo(balance - expected, 4)) > 0.0001)
            problems << u"stored value of member %1 is %2, its ledger and sales say %3"_s.arg(hy).arg(balance).arg(
                expected);
    }
    return problems;
}

// The numbers of the test's sales, returns, recharges and redemptions above their marks, listed
// table by table.
QStringList bookedDocuments()
{
    QStringList docs;
    for (const char* table : {"jxc_lsxsd", "jxc_xsthd", "jxc_hyxf", "jxc_dhd"}) {
        QSqlQuery q = openSelect(u"select gl_djh from "_s + QLatin1String(table) + u" where id>?"_s, {mark(table)});
        while (q.next())
            docs << valueText(q.value(0));
    }
    return docs;
}

} // namespace till::test
