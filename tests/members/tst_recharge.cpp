// Member recharge and bonus release: the recharge rule of each discount mode, the booked rows, refusals that write
// nothing, an injected failure, the release calendar with its forfeits and year's end, and several tills at once.
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <barrier>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "members/memberselect.h"
#include "members/recharge.h"
#include "members/recharge_bonus.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Operator name for the session and for every recharge and release in these tests; the ledger's
// a_name is compared against it.
const QString kOp = QStringLiteral("收银员");

// Takes the first value of a query as a number and rounds it to 6 places, so sums of doubles
// compare exactly under QCOMPARE.
double num(const QString& sql, const QVariantList& p = {})
{
    return roundTo(toNum(getFirstValue(sql, p)), 6);
}

// Fixes the clock at 09:00 on a yyyy-MM-dd day. Document numbers and ledger dates follow it: a
// recharge on 2025-01-20 gets a number starting XF250120.
void at(const QString& day)
{
    Clock::setFixed(QDateTime(QDate::fromString(day, QStringLiteral("yyyy-MM-dd")), QTime(9, 0)));
}

// Modes: X (multiplier 1.1), R (rule table), N (no bonus, kind 5). Rules for exactly 100 (kind 0,
// bonus 20), 300 (monthly at log-in: 100 in 30s), 400 (monthly on purchase: 100 in 30s), 500
// (daily at log-in: 10 in 1s), 600 (daily on purchase: 10 in 1s). Members M1 (mode X), M2 (mode R),
// M3 (mode N), M4 (mode "GONE", which has no row). Levels L1 0-99, L2 100-999.
void shop()
{
    // Resets the parameters to their defaults so no test inherits another's settings. With jf_jfgz
    // "1" a recharge earns no points (see pointsAndLevelWithRecharge). jf_mfje 10 makes a recharge
    // of 95 earn 9 points when jf_jfgz is "0".
    params() = SystemParams{};
    params().jf_jfgz = QStringLiteral("1");
    params().jf_mfje = QStringLiteral("10");
    session().curUserName = kOp;
    // The default day; rechargeRule expects its document numbers and journal dates to carry it.
    at(QStringLiteral("2025-01-20"));
    // Mode X (hh_zl 0) multiplies the recharge by hh_yh1: paying 100 credits 110, a bonus of 10.
    insertRow(u"jxc_hyyh"_s, {{u"hh_sn"_s, u"X"_s}, {u"hh_name"_s, u"乘数"_s}, {u"hh_zl"_s, 0.0}, {u"hh_yh1"_s, 1.1}});
    // Mode R (hh_zl 2) looks up jxc_hyczzs for a rule whose amount equals the recharge exactly.
    insertRow(u"jxc_hyyh"_s, {{u"hh_sn"_s, u"R"_s}, {u"hh_name"_s, u"规则"_s}, {u"hh_zl"_s, 2.0}, {u"hh_yh1"_s, 1.0}});
    insertRow(u"jxc_hyyh"_s, {{u"hh_sn"_s, u"N"_s}, {u"hh_name"_s, u"无"_s}, {u"hh_zl"_s, 5.0}, {u"hh_yh1"_s, 1.0}});
    // Kind 0 adds the bonus at once. Kinds 1 to 4 hold the bonus in the recharge's ledger row and
    // release it one instalment at a time.
    const struct {
        double amount, bonus, instalment;
        int kind;
    } rules[] = {{100, 20, 0, 0}, {300, 100, 30, 1}, {400, 100, 30, 2}, {500, 10, 1, 3}, {600, 10, 1, 4}};
    // Each rule's note, e.g. "规则300", becomes the ledger note of a recharge that is paid in
    // instalments (rechargeRule expects it for 300 and 600).
    for (const auto& r : rules)
        insertRow(u"jxc_hyczzs"_s, {{u"hs_czje"_s, r.amount},
                                    {u"hs_zsje"_s, r.bonus},
                                    {u"hs_myje"_s, r.instalment},
                                    {u"hs_zsfs"_s, r.kind},
                                    {u"hs_note"_s, QStringLiteral("规则%1").arg(r.amount)}});
    // Point bands for levels: every member starts at 95 points (L1), so 9 more points move a
    // member into L2.
    insertRow(u"jxc_hyfl"_s, {{u"hl_sn"_s, u"L1"_s}, {u"hl_jfxx"_s, 0}, {u"hl_jfsx"_s, 99}});
    insertRow(u"jxc_hyfl"_s, {{u"hl_sn"_s, u"L2"_s}, {u"hl_jfxx"_s, 100}, {u"hl_jfsx"_s, 999}});
    // Every member starts with a balance of 50 and 95 points. M4's mode "GONE" has no jxc_hyyh
    // row, which is what the "mode row missing" refusal needs.
    const QString modes[] = {u"X"_s, u"R"_s, u"N"_s, u"GONE"_s};
    for (int i = 0; i < 4; ++i)
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, QStringLiteral("M%1").arg(i + 1)},
                                  {u"hy_bh"_s, QStringLiteral("800%1").arg(i + 1)},
                                  {u"hy_name"_s, QStringLiteral("会员%1").arg(i + 1)},
                                  {u"hh_sn"_s, modes[i]},
                                  {u"hl_sn"_s, u"L1"_s},
                                  {u"hy_sj"_s, 1},
                                  {u"hy_status"_s, 1},
                                  {u"hy_zhje"_s, 50.0},
                                  {u"hy_jf"_s, 95.0},
                                  {u"hy_zjf"_s, 95.0}});
}

double balance(const QString& member)
{
    return num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {member});
}

// An actual of -1 means "as computed": actualRecharge gives the value for the member's mode. Cash
// equals the amount, so there is never change (xf_zlje 0). Only rows without a rule keep the note
// "备注".
RechargeInput recharge(const QString& member, double amount, double actual = -1)
{
    RechargeInput in;
    in.memberSn = member;
    in.amount = amount;
    in.actual = actual >= 0 ? actual : actualRecharge(amount, loadRechargeMember(member).mode);
    in.note = QStringLiteral("备注");
    in.tenders.cash = amount;
    in.operatorName = kOp;
    return in;
}

// Counts of the rows a recharge writes, to see that a refusal or failure writes none.
QString footprint()
{
    // Ledger rows, cash journal rows, the sum of all balances and the sum of all points, joined
    // with slashes. If the string is the same before and after, no row was written and no balance
    // or point total moved.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(num(u"select count(*) from jxc_hyxf"_s))
        .arg(num(u"select count(*) from jxc_xjyh"_s))
        .arg(num(u"select sum(hy_zhje) from jxc_hyxx"_s))
        .arg(num(u"select sum(hy_jf) from jxc_hyxx"_s));
}

// Makes every insert into `table` fail, on either backend.
void failInserts(const QString& table, bool postgres)
{
    // On PostgreSQL one trigger function raises on both insert and update. On SQLite each trigger
    // covers a single event, so it takes two triggers. Updates fail as well as inserts.
    if (postgres) {
        execSql(u"create or replace function till_injected() returns trigger language plpgsql as "_s
                u"$$ begin raise exception 'injected failure'; end $$"_s);
        execSql(QStringLiteral("create trigger till_fail before insert or update on %1 for each row execute "
                               "function till_injected()")
                    .arg(table));
    } else {
        execSql(QStringLiteral("create trigger till_fail before insert on %1 begin select raise(abort,'injected "
                               "failure'); end")
                    .arg(table));
        execSql(QStringLiteral("create trigger till_fail2 before update on %1 begin select raise(abort,'injected "
                               "failure'); end")
                    .arg(table));
    }
}

} // namespace

class TstRecharge : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Clears the fixed clock after each test function so that the next one sets its own day.
    void cleanup() { Clock::clearFixed(); }

    // Each row gives the member, the amount paid and an optional typed actual. It gives what
    // actualRecharge shows, what reaches the balance, the bonus the ledger records and the kind
    // and held amount of any instalment plan. The ledger bonus is credited minus amount, e.g. 105
    // typed over 100 books 5.
    void rechargeRule_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("actual"); // typed "实际续费", -1: as computed
        QTest::addColumn<double>("shownActual");
        QTest::addColumn<double>("credited");
        QTest::addColumn<double>("ledgerBonus"); // xf_yhje
        QTest::addColumn<int>("kind");           // hs_zsfs
        QTest::addColumn<double>("toRelease");   // hs_zsje
        QTest::addColumn<QString>("note");
        QTest::newRow("multiplier 1.1") << u"M1"_s << 100.0 << -1.0 << 110.0 << 110.0 << 10.0 << 0 << 0.0 << u"备注"_s;
        QTest::newRow("multiplier, overtyped")
            << u"M1"_s << 100.0 << 105.0 << 110.0 << 105.0 << 5.0 << 0 << 0.0 << u"备注"_s;
        // The shown actual stays 100, but the kind-0 rule for exactly 100 adds its 20 bonus at
        // once, so 120 is credited.
        QTest::newRow("rule at once") << u"M2"_s << 100.0 << -1.0 << 100.0 << 120.0 << 20.0 << 0 << 0.0 << u"备注"_s;
        QTest::newRow("no rule for 100.5")
            << u"M2"_s << 100.5 << -1.0 << 100.5 << 100.5 << 0.0 << 0 << 0.0 << u"备注"_s;
        // The rule for 300 credits only the 300 now; its 100 bonus is held in hs_zsje for monthly
        // release, and the rule's note replaces the typed one.
        QTest::newRow("rule in monthly instalments")
            << u"M2"_s << 300.0 << -1.0 << 300.0 << 300.0 << 0.0 << 1 << 100.0 << u"规则300"_s;
        QTest::newRow("rule in daily purchase instalments")
            << u"M2"_s << 600.0 << -1.0 << 600.0 << 600.0 << 0.0 << 4 << 10.0 << u"规则600"_s;
        QTest::newRow("mode without bonus")
            << u"M3"_s << 100.0 << -1.0 << 100.0 << 100.0 << 0.0 << 0 << 0.0 << u"备注"_s;
    }

    void rechargeRule()
    {
        QFETCH(QString, member);
        QFETCH(double, amount);
        QFETCH(double, actual);
        QFETCH(double, shownActual);
        QFETCH(double, credited);
        QFETCH(double, ledgerBonus);
        QFETCH(int, kind);
        QFETCH(double, toRelease);
        QFETCH(QString, note);
        TestDb db;
        shop();
        // What the dialog would show before saving: 1.1 times the amount for mode X, the plain
        // amount for modes R and N.
        QCOMPARE(actualRecharge(amount, loadRechargeMember(member).mode), shownActual);
        const RechargeResult r = saveRecharge(recharge(member, amount, actual));
        // Every member starts at 50, so the balance after saving is 50 plus the credited value.
        QCOMPARE(balance(member), 50.0 + credited);
        QCOMPARE(r.balance, 50.0 + credited);
        QVERIFY(r.docNumber.startsWith(QLatin1String("XF250120")));
        QSqlQuery x =
            openSelect(u"select xf_je,xf_yhje,hs_zsfs,hs_zsje,xf_note,xf_zt,xf_xj,xf_zlje,xf_zsrq,a_name from "_s
                       u"jxc_hyxf where gl_djh=?"_s,
                       {r.docNumber});
        QVERIFY(x.next());
        QCOMPARE(toNum(valueText(x.value(0))), amount);
        QCOMPARE(toNum(valueText(x.value(1))), ledgerBonus);
        QCOMPARE(int(toNum(valueText(x.value(2)))), kind);
        QCOMPARE(toNum(valueText(x.value(3))), toRelease);
        QCOMPARE(valueText(x.value(4)), note);
        QCOMPARE(valueText(x.value(5)), QStringLiteral("储值卡续费"));
        QCOMPARE(toNum(valueText(x.value(6))), amount);
        // Cash equals the amount, so no change is booked.
        QCOMPARE(toNum(valueText(x.value(7))), 0.0);
        // the recharge date marks a recharge a rule applied to
        const bool ruled = member == QLatin1String("M2") && amount != 100.5;
        QCOMPARE(valueText(x.value(8)), ruled ? QStringLiteral("2025-01-20") : QString());
        QCOMPARE(valueText(x.value(9)), kOp);
        // the whole amount in the cash journal, with its running balance
        QSqlQuery j = openSelect(u"select xj_je,xj_dlx,xj_kmmc,xj_ljje,ghs_sn,xj_rq from jxc_xjyh where gl_djh=?"_s,
                                 {r.docNumber});
        QVERIFY(j.next());
        QCOMPARE(toNum(valueText(j.value(0))), amount);
        QCOMPARE(valueText(j.value(1)), QStringLiteral("储值卡续费"));
        QCOMPARE(valueText(j.value(2)), QStringLiteral("现金"));
        QCOMPARE(toNum(valueText(j.value(3))), amount);
        QCOMPARE(valueText(j.value(4)), member);
        QCOMPARE(valueText(j.value(5)), QStringLiteral("2025-01-20"));
    }

    // With jf_jfgz "0" a recharge earns points at one per 10 paid, fraction dropped: 95 gives 9,
    // and 95 + 9 = 104 moves M3 from L1 (0-99) into L2.
    void pointsAndLevelWithRecharge()
    {
        TestDb db;
        shop();
        params().jf_jfgz = QStringLiteral("0");
        const RechargeResult r = saveRecharge(recharge(u"M3"_s, 95));
        QCOMPARE(r.points, 9.0);
        QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn='M3'"_s), 104.0);
        QCOMPARE(num(u"select hy_zjf from jxc_hyxx where hy_sn='M3'"_s), 104.0);
        QCOMPARE(getFirstValue(u"select hl_sn from jxc_hyxx where hy_sn='M3'"_s), QStringLiteral("L2"));
        // with points earned on spending the stored value, a recharge gives none
        params().jf_jfgz = QStringLiteral("1");
        QCOMPARE(saveRecharge(recharge(u"M3"_s, 95)).points, 0.0);
        QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn='M3'"_s), 104.0);
    }

    // Each row is a recharge that must be refused with exactly this message and leave the
    // footprint unchanged.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("cash");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << u"M1"_s << 0.0 << 0.0 << u"储值金额不能为零！"_s;
        // The balance is 50: lowering it by 60 (or by 50 times the multiplier 1.1) would leave it below zero.
        QTest::newRow("negative below zero")
            << u"M3"_s << -60.0 << -60.0 << u"卡内余额只有 50.00 元，减少 60.00 元后将为负数，不能保存！"_s;
        QTest::newRow("negative below zero with its bonus")
            << u"M1"_s << -50.0 << -50.0 << u"卡内余额只有 50.00 元，减少 55.00 元后将为负数，不能保存！"_s;
        // The tender falls a cent short of the 100 to pay.
        QTest::newRow("tenders short") << u"M1"_s << 100.0 << 99.99 << u"付款金额不足，不能保存！"_s;
        QTest::newRow("mode row missing") << u"M4"_s << 100.0 << 100.0 << u"该会员的优惠方式不存在，不能充值！"_s;
        QTest::newRow("member gone") << u"M9"_s << 100.0 << 100.0 << u"该会员信息不存在，不能充值！"_s;
    }

    // The actual starts out equal to the amount. Only negative rows recompute it for the mode, and
    // those rows also check that the dialog's balance check already gives the same message. Zero,
    // a short tender and missing rows are refused only by saveRecharge.
    void refusalsWriteNothing()
    {
        QFETCH(QString, member);
        QFETCH(double, amount);
        QFETCH(double, cash);
        QFETCH(QString, message);
        TestDb db;
        shop();
        const QString before = footprint();
        RechargeInput in;
        in.memberSn = member;
        in.amount = amount;
        in.actual = amount;
        in.tenders.cash = cash;
        in.operatorName = kOp;
        if (amount < 0) {
            in.actual = actualRecharge(amount, loadRechargeMember(member).mode);
            // The dialog says so before the charge window opens.
            QCOMPARE(rechargeBalanceRefusal(member, in.amount, in.actual), message);
        }
        // A save that returns means the refusal never happened; QFAIL ends the row.
        try {
            saveRecharge(in);
            QFAIL("the recharge was booked");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(footprint(), before);
    }

    // A negative recharge corrects a mistaken one: booked like any other, the balance and (points
    // earned on recharges) the points lowered, the cash journal paying the money out; down to an
    // empty card, not below.
    void negativeRecharge()
    {
        TestDb db;
        shop();
        // Points follow recharges here, so -30 takes away 3 points: 95 - 3 = 92.
        params().jf_jfgz = QStringLiteral("0");
        // An empty refusal means the balance check lets the save go ahead: 50 - 30 = 20 stays
        // above zero.
        QVERIFY(rechargeBalanceRefusal(u"M3"_s, -30, -30).isEmpty());
        const RechargeResult r = saveRecharge(recharge(u"M3"_s, -30));
        QCOMPARE(r.balance, 20.0);
        QCOMPARE(r.points, -3.0);
        QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn='M3'"_s), 92.0);
        QSqlQuery x = openSelect(u"select xf_je,xf_xj,xf_zlje,xf_zt from jxc_hyxf where gl_djh=?"_s, {r.docNumber});
        QVERIFY(x.next());
        QCOMPARE(toNum(valueText(x.value(0))), -30.0);
        QCOMPARE(toNum(valueText(x.value(1))), -30.0);
        QCOMPARE(toNum(valueText(x.value(2))), 0.0);
        QCOMPARE(valueText(x.value(3)), QStringLiteral("储值卡续费"));
        // Money paid out: the journal row is negative, and its running balance is -30 because no
        // other journal row exists.
        QSqlQuery j = openSelect(u"select xj_je,xj_ljje,xj_dlx from jxc_xjyh where gl_djh=?"_s, {r.docNumber});
        QVERIFY(j.next());
        QCOMPARE(toNum(valueText(j.value(0))), -30.0);
        QCOMPARE(toNum(valueText(j.value(1))), -30.0);
        QCOMPARE(valueText(j.value(2)), QStringLiteral("储值卡续费"));

        // Exactly to zero is allowed; a cent more is not.
        QCOMPARE(saveRecharge(recharge(u"M3"_s, -20)).balance, 0.0);
        // The balance is now exactly 0, so taking away even 0.01 must be refused without writing
        // anything.
        const QString before = footprint();
        QVERIFY_THROWS_EXCEPTION(TillError, saveRecharge(recharge(u"M3"_s, -0.01)));
        QCOMPARE(footprint(), before);
        // Only the two accepted corrections reached the journal: -30 - 20 = -50.
        QCOMPARE(num(u"select sum(xj_je) from jxc_xjyh"_s), -50.0);
    }

    // The trigger is added after the footprint is taken. An unchanged footprint therefore means
    // the ledger and journal rows written before the failing member update were rolled back with
    // it.
    void injectedFailureLeavesNothing()
    {
        TestDb db;
        shop();
        const QString before = footprint();
        // the member update is the last write of the recharge
        failInserts(QStringLiteral("jxc_hyxx"), db.postgres());
        QVERIFY_THROWS_EXCEPTION(TillError, saveRecharge(recharge(u"M1"_s, 100)));
        QCOMPARE(footprint(), before);
    }

    // Log-ins one after another, each with the stored value it must add and what the plan still
    // holds afterwards (hs_zsje). Kinds 2 and 4 are released by purchases; their forfeits show in
    // what the plan holds and in the bonus a purchase that day would release.
    void releaseCalendar_data()
    {
        QTest::addColumn<double>("amount"); // the recharge (its rule decides the kind)
        QTest::addColumn<QString>("rechargeDay");
        QTest::addColumn<QStringList>("logins"); // "day credited held purchaseDue"
        QTest::newRow("monthly at log-in")
            << 300.0 << u"2025-01-20"_s
            << QStringList{u"2025-01-25 0 100 0"_s, u"2025-02-05 0 100 0"_s, u"2025-02-10 30 70 0"_s,
                           u"2025-02-28 0 70 0"_s,  u"2025-04-12 60 10 0"_s, u"2025-06-12 0 10 0"_s};
        QTest::newRow("monthly at log-in across the year's end")
            << 300.0 << u"2024-12-20"_s
            << QStringList{u"2025-01-05 0 100 0"_s, u"2025-01-10 30 70 0"_s, u"2025-02-10 30 40 0"_s};
        // By 3 April the plan holds 40 of its 100 with nothing credited: 60 was forfeited. A
        // purchase that day would release 30.
        QTest::newRow("monthly on purchase: unclaimed months forfeited")
            << 400.0 << u"2025-01-20"_s << QStringList{u"2025-04-03 0 40 30"_s, u"2025-04-20 0 40 30"_s};
        QTest::newRow("monthly on purchase across the year's end")
            << 400.0 << u"2024-11-20"_s << QStringList{u"2024-12-28 0 100 30"_s, u"2025-01-15 0 70 30"_s};
        // Released days count across the new year: from 30 Dec to 2 Jan is 3 days, so 3 is
        // credited. A second run the same day credits nothing.
        QTest::newRow("daily at log-in across the year's end")
            << 500.0 << u"2024-12-30"_s
            << QStringList{u"2024-12-30 0 10 0"_s, u"2025-01-02 3 7 0"_s, u"2025-01-02 0 7 0"_s};
        // Twenty-nine days have passed, but the plan holds only 10, so no more than 10 is
        // credited.
        QTest::newRow("daily at log-in: no more than the plan holds")
            << 500.0 << u"2025-03-01"_s << QStringList{u"2025-03-30 10 0 0"_s, u"2025-04-05 0 0 0"_s};
    }

    // Each row recharges M2 on its own day and then runs the release for each listed day in turn.
    // It checks the amount the run credits, the balance, what the plan's row still holds and what
    // a purchase that day would release.
    void releaseCalendar()
    {
        QFETCH(double, amount);
        QFETCH(QString, rechargeDay);
        QFETCH(QStringList, logins);
        TestDb db;
        shop();
        at(rechargeDay);
        saveRecharge(recharge(u"M2"_s, amount));
        const double recharged = balance(u"M2"_s);
        double expected = recharged;
        for (const QString& login : logins) {
            const QStringList f = login.split(QLatin1Char(' '));
            at(f[0]);
            const BonusReleaseRun run = releaseRechargeBonusOn(QDate::fromString(f[0], Qt::ISODate), kOp);
            QCOMPARE(run.credited, f[1].toDouble());
            expected += f[1].toDouble();
            QCOMPARE(balance(u"M2"_s), expected);
            // hs_zsfs > 0 picks the plan row that the recharge wrote, not the release rows.
            QCOMPARE(num(u"select hs_zsje from jxc_hyxf where hs_zsfs>0 and hy_sn='M2'"_s), f[2].toDouble());
            QCOMPARE(dueRechargeBonus(QStringLiteral("M2"), f[0]), f[3].toDouble());
        }
        // every credited amount stands in the ledger as a release row
        QCOMPARE(num(u"select coalesce(sum(xf_je),0) from jxc_hyxf where hs_zsfs in (-61,-63)"_s),
                 expected - recharged);
        QCOMPARE(num(u"select count(*) from jxc_hyxf where hs_zsfs in (-1,-3)"_s), 0.0);
    }

    // A hand-made daily plan for M1, dated 2025-03-08 and paying 1 a day from 5, releases 2 on 10
    // March. M2's monthly plan from 300 releases 60. The run credits 62 under one document number.
    void releaseRowsOfOneRun()
    {
        TestDb db;
        shop();
        at(u"2025-01-20"_s);
        saveRecharge(recharge(u"M2"_s, 300));
        saveRecharge(recharge(u"M1"_s, 100));
        insertRow(u"jxc_hyxf"_s, {{u"gl_djh"_s, u"XF25012010099"_s},
                                  {u"hy_sn"_s, u"M1"_s},
                                  {u"hs_zsfs"_s, 3},
                                  {u"hs_zsje"_s, 5.0},
                                  {u"hs_myje"_s, 1.0},
                                  {u"xf_zsrq"_s, u"2025-03-08"_s}});
        at(u"2025-03-10"_s);
        const BonusReleaseRun run = releaseRechargeBonusOn(QDate(2025, 3, 10), kOp);
        QCOMPARE(run.monthlyRows, 1);
        QCOMPARE(run.dailyRows, 1);
        QCOMPARE(run.credited, 62.0);
        // Ordered by hs_zsfs, the daily row comes before the monthly one.
        QSqlQuery q = openSelect(u"select gl_djh,hy_sn,xf_je,xf_note,xf_zt,xf_rq,xf_zsrq,a_name from jxc_hyxf where "_s
                                 u"hs_zsfs<0 order by hs_zsfs"_s);
        QVERIFY(q.next());
        QCOMPARE(valueText(q.value(0)), run.docNumber);
        QCOMPARE(valueText(q.value(1)), QStringLiteral("M1"));
        QCOMPARE(toNum(valueText(q.value(2))), 2.0);
        QCOMPARE(valueText(q.value(3)), QStringLiteral("XF25012010099该单据充值按天赠送，本次赠送：2天"));
        QCOMPARE(valueText(q.value(4)), QStringLiteral("按天到账"));
        QCOMPARE(valueText(q.value(5)), QStringLiteral("2025-03-10"));
        QVERIFY(q.next());
        QCOMPARE(valueText(q.value(0)), run.docNumber);
        QCOMPARE(toNum(valueText(q.value(2))), 60.0);
        QVERIFY(valueText(q.value(3)).endsWith(QStringLiteral("该单据充值按月赠送，本次赠送：2个月")));
        QCOMPARE(valueText(q.value(4)), QStringLiteral("按月到账"));
        QCOMPARE(valueText(q.value(7)), kOp);
        QVERIFY(!q.next());
        // M1's recharge of 100 under mode X credited 110, and its plan added 2.
        QCOMPARE(balance(u"M1"_s), 50.0 + 110 + 2);
        QCOMPARE(balance(u"M2"_s), 50.0 + 300 + 60);
        // bonus releases put nothing into the cash journal
        QCOMPARE(num(u"select count(*) from jxc_xjyh"_s), 2.0);
    }

    // The snapshot also takes the sum of held amounts (hs_zsje), so a plan drawn down without its
    // credit would show as a change.
    void failedReleaseRollsBack()
    {
        TestDb db;
        shop();
        at(u"2025-01-20"_s);
        saveRecharge(recharge(u"M2"_s, 300));
        at(u"2025-03-10"_s);
        const QString before = footprint() + QString::number(num(u"select sum(hs_zsje) from jxc_hyxf"_s));
        failInserts(QStringLiteral("jxc_hyxx"), db.postgres());
        // Called directly, the release run passes the failure on as a TillError.
        QVERIFY_THROWS_EXCEPTION(TillError, releaseRechargeBonusOn(QDate(2025, 3, 10), kOp));
        QCOMPARE(footprint() + QString::number(num(u"select sum(hs_zsje) from jxc_hyxf"_s)), before);
        // the log-in's run swallows the failure
        session().curUserName = kOp;
        // Run again after the session user is set, with the trigger still in place.
        releaseRechargeBonus();
        QCOMPARE(footprint() + QString::number(num(u"select sum(hs_zsje) from jxc_hyxf"_s)), before);
    }

    // Four tills log in at the same moment and recharge the same member: each plan is released
    // once and the balance is exact.
    void severalTillsAtOnce()
    {
        TestDb db;
        shop();
        at(u"2025-01-20"_s);
        saveRecharge(recharge(u"M2"_s, 300)); // monthly, 30 due on 10 March for 2 months
        // The second plan releases 10, 1 a day. By 10 March 48 days have passed, so the whole 10
        // falls due.
        saveRecharge(recharge(u"M2"_s, 500)); // daily, 10 in 1s
        at(u"2025-03-10"_s);
        const double start = balance(u"M2"_s);
        constexpr int kTills = 4, kRecharges = 5;
        std::barrier go(kTills);
        std::vector<QStringList> faults(kTills);
        std::vector<double> credited(kTills, 0);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < kTills; ++t) {
            // A thread records any TillError in its own slot in faults and credited, so no two
            // threads write to the same element.
            threads.emplace_back(QThread::create([&, t] {
                const QString connection = QStringLiteral("till%1").arg(t);
                Db::openExtra(connection);
                Db::useForThisThread(connection);
                Session own;
                own.curUserName = QStringLiteral("收银%1").arg(t);
                // The amount 10 matches no rule, so each recharge credits exactly 10, and 4 × 5
                // recharges add 200.
                useSessionForThisThread(&own);
                go.arrive_and_wait();
                try {
                    credited[size_t(t)] = releaseRechargeBonusOn(QDate(2025, 3, 10), own.curUserName).credited;
                    for (int i = 0; i < kRecharges; ++i) {
                        RechargeInput in = recharge(u"M2"_s, 10);
                        in.operatorName = own.curUserName;
                        saveRecharge(in);
                    }
                } catch (const TillError& e) {
                    faults[size_t(t)] << e.message();
                }
                // The thread clears its session and connection and closes the connection before
                // removing it. It does all this itself, because it is the thread that used them.
                useSessionForThisThread(nullptr);
                Db::useForThisThread(QString());
                QSqlDatabase::database(connection, false).close();
                QSqlDatabase::removeDatabase(connection);
            }));
            threads.back()->start();
        }
        for (auto& th : threads)
            QVERIFY(th->wait(600000));
        double total = 0;
        for (int t = 0; t < kTills; ++t) {
            QCOMPARE(faults[size_t(t)], QStringList());
            total += credited[size_t(t)];
        }
        // If a plan were released twice, the total would exceed 70 and more than 2 release rows
        // would exist.
        QCOMPARE(total, 60.0 + 10.0); // two months of 30, and the daily plan's whole 10 (48 days)
        QCOMPARE(balance(u"M2"_s), start + 70 + kTills * kRecharges * 10);
        QCOMPARE(num(u"select count(*) from jxc_hyxf where hs_zsfs in (-61,-63)"_s), 2.0);
        // every recharge its own number
        QCOMPARE(num(u"select count(distinct gl_djh) from jxc_hyxf where xf_zt='储值卡续费'"_s),
                 double(2 + kTills * kRecharges));
        // The newest journal row's running balance must equal the sum of all journal amounts. No
        // concurrent recharge may have computed its running balance from a stale value.
        QCOMPARE(num(u"select xj_ljje from jxc_xjyh order by xj_rq desc,id desc limit 1"_s),
                 num(u"select sum(xj_je) from jxc_xjyh"_s));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstRecharge)
#include "tst_recharge.moc"
