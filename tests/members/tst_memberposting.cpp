// Member account posting: amount and fixed points, remainder, stored-value tender, special-price goods, birthday and
// period factors, spending reward, level, purchase bonus release, returns, and the payment save debiting the card.
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "checkout/payment.h"
#include "checkout/ui/posxs_fk.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"
#include "members/memberposting.h"
#include "members/memberselect.h"
#include "messagelog.h"
#include "testdb.h"

using namespace till;

namespace {

const QString kOp = QStringLiteral("收银员");
const QString kMember = QStringLiteral("M1");

QString val(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p);
}

void at(const QString& moment)
{
    Clock::setFixed(QDateTime::fromString(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Points per 10 spent; levels L1 (0-99) and L2 (100-999); member M1 at level L1 with 100 on the card,
// born 12 May, automatic level change on, reward plan R1 without reward. Goods: N ordinary, T special
// price, P special points (5 a unit).
void shop()
{
    params() = SystemParams{};
    params().jf_mfje = QStringLiteral("10");
    params().jf_jfgz = QStringLiteral("1");
    params().jf_yelj = QStringLiteral("0");
    params().jf_srjfbs = QStringLiteral("0");
    params().jf_dbjf = QStringLiteral("0");
    params().cs_tjcyjf = QStringLiteral("1");
    at(QStringLiteral("2024-05-10 10:00:00"));
    session().curUserName = kOp;
    insertRow(QStringLiteral("jxc_hyfl"), {{"hl_sn", "L1"}, {"hl_jfxx", 0}, {"hl_jfsx", 99}, {"hl_zk", 0.9}});
    insertRow(QStringLiteral("jxc_hyfl"), {{"hl_sn", "L2"}, {"hl_jfxx", 100}, {"hl_jfsx", 999}, {"hl_zk", 0.8}});
    insertRow(QStringLiteral("jxc_hyyh"), {{"hh_sn", "R1"}, {"hh_yh2", 0}, {"hh_yh3", 0}});
    insertRow(QStringLiteral("jxc_hyxx"), {{"hy_sn", kMember},
                                           {"hy_bh", "8001"},
                                           {"hy_status", 1},
                                           {"hl_sn", "L1"},
                                           {"hh_sn", "R1"},
                                           {"hy_jf", 0.0},
                                           {"hy_zjf", 0.0},
                                           {"hy_zje", 0.0},
                                           {"hy_cs", 0.0},
                                           {"hy_zhje", 100.0},
                                           {"hy_ye", 0.0},
                                           {"hy_sj", 1},
                                           {"hy_sr", "1980-05-12"}});
    for (const auto& [sn, tjsp, tssp, tsjf] : {std::tuple{"N", 0, 0, 0.0}, {"T", 1, 0, 0.0}, {"P", 0, 1, 5.0}})
        insertRow(QStringLiteral("jxc_goods"),
                  {{"g_sn", sn}, {"g_name", sn}, {"g_tjsp", tjsp}, {"g_tssp", tssp}, {"g_tsjf", tsjf}, {"g_sj", 10}});
}

struct Line {
    QString goods;
    double qty;
    double amount;
};

// A stored POS head and its lines, as the payment save (or the return) writes them.
void stored(const QString& doc, double amount, double card, const QList<Line>& lines,
            const QString& time = QStringLiteral("2024-05-10 10:00:00"))
{
    insertRow(QStringLiteral("jxc_posxsd"), {{"gl_djh", doc},
                                             {"hy_sn", kMember},
                                             {"pos_xsrq", time},
                                             {"pos_yfje", amount},
                                             {"pos_czk", card},
                                             {"pos_bcjf", 0},
                                             {"pos_zjf", 0},
                                             {"pos_jfye", 0},
                                             {"pos_zftype", ""}});
    for (const Line& l : lines)
        insertRow(QStringLiteral("jxc_posxssp"),
                  {{"gl_djh", doc}, {"g_sn", l.goods}, {"pos_sl", l.qty}, {"pos_zje", l.amount}});
}

// points/total points/spent/visits/stored value/remainder/level
QString account()
{
    QSqlQuery q = openSelect(
        QStringLiteral("select hy_jf,hy_zjf,hy_zje,hy_cs,hy_zhje,hy_ye,hl_sn from jxc_hyxx where hy_sn=?"), {kMember});
    q.next();
    QStringList parts;
    for (int i = 0; i < 6; ++i)
        parts << numText(roundTo(q.value(i).toDouble(), 4));
    parts << valueText(q.value(6));
    return parts.join(QLatin1Char('/'));
}

// pos_bcjf/pos_zjf/pos_jfye/pos_zftype
QString head(const QString& doc)
{
    QSqlQuery q =
        openSelect(QStringLiteral("select pos_bcjf,pos_zjf,pos_jfye,pos_zftype from jxc_posxsd where gl_djh=?"), {doc});
    q.next();
    return QStringLiteral("%1/%2/%3/%4")
        .arg(numText(q.value(0).toDouble()), numText(q.value(1).toDouble()), numText(q.value(2).toDouble()),
             valueText(q.value(3)));
}

void post(const QString& doc, const QString& kind = QStringLiteral("XS"))
{
    postMemberAccount(doc, kMember, kind, kOp);
}

// The payment side of the shop: operator, warehouse, salesperson, retail customer, stock of N, a due
// monthly bonus of 30 for M1, and a basket of 14 × N at 10 under XS24051000001.
void tillShop()
{
    params().cs_jews = QStringLiteral("2");
    params().cs_posfkws = QStringLiteral("2");
    params().cs_zdzk = QStringLiteral("0");
    insertRow(QStringLiteral("jxc_admin"), {{"a_name", kOp}, {"a_sn", "100002"}, {"r_sn", "100001"}, {"a_zreoje", 0}});
    insertRow(QStringLiteral("jxc_ckxx"), {{"ck_sn", "01"}, {"ck_name", QStringLiteral("门店")}, {"ck_pos", 1}});
    insertRow(QStringLiteral("jxc_khxx"), {{"kh_sn", "100001"}, {"kh_default", 1}, {"kh_forbid", 0}, {"kh_lwje", 0}});
    insertRow(QStringLiteral("jxc_user"),
              {{"u_sn", "100002"}, {"u_name", QStringLiteral("营业员")}, {"u_xs", 1}, {"u_jy", 0}, {"u_xspl", 0}});
    insertRow(QStringLiteral("jxc_ghsxx"), {{"ghs_sn", "100001"}, {"ghs_default", 1}, {"ghs_forbid", 0}});
    insertRow(QStringLiteral("jxc_tkc"), {{"g_sn", "N"}, {"ck_sn", "01"}, {"t_ph", ""}, {"t_sl", 100}});
    insertRow(QStringLiteral("jxc_kcsp"), {{"g_sn", "N"}, {"ck_sn", "01"}, {"kc_sl", 100}, {"kc_cbj", 5}});
    // A monthly bonus of 30 is due: the card may pay up to 130.
    insertRow(QStringLiteral("jxc_hyxf"), {{"gl_djh", "XF1"},
                                           {"hy_sn", kMember},
                                           {"hs_zsfs", 2},
                                           {"hs_zsje", 90},
                                           {"hs_myje", 30},
                                           {"xf_zsrq", "2024-04-01"}});
    const QString doc = QStringLiteral("XS24051000001");
    auto basket = [&](double qty) {
        insertRow(QStringLiteral("jxc_lsxssp"), {{"gl_djh", doc},
                                                 {"a_name", kOp},
                                                 {"ls_till", tillId()},
                                                 {"g_sn", "N"},
                                                 {"dw_name", "盒"},
                                                 {"g_zhxs", 1.0},
                                                 {"ls_sl", qty},
                                                 {"ls_dj", 10.0},
                                                 {"ls_dzl", 1.0},
                                                 {"ls_zje", qty * 10},
                                                 {"ls_cbj", 5.0},
                                                 {"t_ph", ""},
                                                 {"t_zp", ""}});
    };
    basket(14);
}

} // namespace

class TstMemberPosting : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void amountPointsAndRemainder();
    void storedValueTender();
    void specialPriceGoodsEarnNothing();
    void specialPointsAndReturn();
    void birthdayAndPeriod_data();
    void birthdayAndPeriod();
    void rewardAndLevel();
    void purchaseBonusRelease();
    void paymentSaveDebitsTheCard();
    void payingByCardInTheDialog();
};

void TstMemberPosting::amountPointsAndRemainder()
{
    TestDb db;
    shop();
    params().jf_yelj = QStringLiteral("1");
    execSql(QStringLiteral("update jxc_hyxx set hy_ye=7,hy_zje=1000 where hy_sn=?"), {kMember});
    stored(QStringLiteral("XS1"), 95.5, 0, {{"N", 1, 95.5}});
    post(QStringLiteral("XS1"));
    // 95.50 + 7 = 102 -> 10 points; the remainder comes from the new total spending (1095.5 -> 5).
    QCOMPARE(account(), QStringLiteral("10/10/1095.5/1/100/5/L1"));
    QCOMPARE(head(QStringLiteral("XS1")), QStringLiteral("10/10/0/"));
}

void TstMemberPosting::storedValueTender()
{
    TestDb db;
    shop();
    params().jf_yelj = QStringLiteral("1");
    params().jf_jfgz = QStringLiteral("0");
    execSql(QStringLiteral("update jxc_hyxx set hy_ye=7 where hy_sn=?"), {kMember});
    // 95.50 - 40 by card + 7 -> 62 -> 6 points; the card pays 40.
    stored(QStringLiteral("XS1"), 95.5, 40, {{"N", 1, 95.5}});
    post(QStringLiteral("XS1"));
    QCOMPARE(account(), QStringLiteral("6/6/95.5/1/60/5/L1"));

    // Paid by card alone, no remainder: a visit and the spending, no points.
    params().jf_yelj = QStringLiteral("0");
    stored(QStringLiteral("XS2"), 30, 30, {{"N", 1, 30}});
    post(QStringLiteral("XS2"));
    QCOMPARE(account(), QStringLiteral("6/6/125.5/2/30/5/L1"));
    QCOMPARE(head(QStringLiteral("XS2")), QStringLiteral("0/0/0/"));

    // More on the card than the account holds is refused and changes nothing.
    stored(QStringLiteral("XS3"), 50, 30.01, {{"N", 1, 50}});
    QVERIFY_THROWS_EXCEPTION(TillError, post(QStringLiteral("XS3")));
}

void TstMemberPosting::specialPriceGoodsEarnNothing()
{
    TestDb db;
    shop();
    params().cs_tjcyjf = QStringLiteral("0");
    // Only special-price goods, no remainder, no card: nothing at all is written, not even the visit.
    stored(QStringLiteral("XS1"), 80, 0, {{"T", 2, 80}});
    post(QStringLiteral("XS1"));
    QCOMPARE(account(), QStringLiteral("0/0/0/0/100/0/L1"));
    // With ordinary goods the base is what they come to.
    stored(QStringLiteral("XS2"), 110, 0, {{"T", 2, 80}, {"N", 1, 30}});
    post(QStringLiteral("XS2"));
    QCOMPARE(account(), QStringLiteral("3/3/110/1/100/0/L1"));
}

void TstMemberPosting::specialPointsAndReturn()
{
    TestDb db;
    shop();
    // Two units of P (5 points each, 20) and 50 of ordinary goods: 10 fixed + 5 amount points.
    stored(QStringLiteral("XS1"), 70, 0, {{"P", 2, 20}, {"N", 1, 50}});
    post(QStringLiteral("XS1"));
    QCOMPARE(account(), QStringLiteral("15/15/70/1/100/0/L1"));
    QCOMPARE(head(QStringLiteral("XS1")), QStringLiteral("15/15/0/"));
    // The return of the same goods takes them back and lowers the visits.
    stored(QStringLiteral("XT1"), -70, 0, {{"P", -2, -20}, {"N", -1, -50}});
    post(QStringLiteral("XT1"), QStringLiteral("XT"));
    QCOMPARE(account(), QStringLiteral("0/0/0/0/100/0/L1"));
    QCOMPARE(head(QStringLiteral("XT1")), QStringLiteral("-15/0/0/"));
}

void TstMemberPosting::birthdayAndPeriod_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("period"); // "first,last" of a double-points period, or empty
    QTest::addColumn<QString>("saleDay");
    QTest::addColumn<int>("points"); // of a 100 sale: 10 plain
    QTest::newRow("window, two days before") << "1"
                                             << "3"
                                             << ""
                                             << "2024-05-10" << 30;
    QTest::newRow("window, four days after") << "1"
                                             << "3"
                                             << ""
                                             << "2024-05-16" << 10;
    QTest::newRow("the day itself") << "0"
                                    << "0"
                                    << ""
                                    << "2024-05-12" << 30;
    QTest::newRow("the day before, kind 0") << "0"
                                            << "0"
                                            << ""
                                            << "2024-05-11" << 10;
    QTest::newRow("period, last day") << "0"
                                      << "0"
                                      << "2024-06-01,2024-06-03"
                                      << "2024-06-03" << 20;
    QTest::newRow("period after it") << "0"
                                     << "0"
                                     << "2024-06-01,2024-06-03"
                                     << "2024-06-04" << 10;
    QTest::newRow("birthday in the period") << "0"
                                            << "0"
                                            << "2024-05-01,2024-05-31"
                                            << "2024-05-12" << 30;
}

void TstMemberPosting::birthdayAndPeriod()
{
    QFETCH(QString, kind);
    QFETCH(QString, days);
    QFETCH(QString, period);
    QFETCH(QString, saleDay);
    QFETCH(int, points);
    TestDb db;
    shop();
    params().jf_srjfbs = QStringLiteral("3");
    params().jf_srjflx = kind;
    params().jf_srjfts = days;
    if (!period.isEmpty()) {
        params().jf_dbjf = QStringLiteral("2");
        params().jf_dbrq1 = period.section(QLatin1Char(','), 0, 0);
        params().jf_dbrq2 = period.section(QLatin1Char(','), 1, 1);
    }
    stored(QStringLiteral("XS1"), 100, 0, {{"N", 1, 100}}, saleDay + QStringLiteral(" 15:00:00"));
    post(QStringLiteral("XS1"));
    QCOMPARE(val(QStringLiteral("select pos_bcjf from jxc_posxsd where gl_djh='XS1'")).toDouble(), double(points));
}

void TstMemberPosting::rewardAndLevel()
{
    TestDb db;
    shop();
    execSql(QStringLiteral("update jxc_hyyh set hh_yh2=100,hh_yh3=5 where hh_sn='R1'"));
    execSql(QStringLiteral("update jxc_hyxx set hy_jf=80,hy_zjf=80 where hy_sn=?"), {kMember});
    // A base of 250 puts 2 × 5 on the card and earns 25 points, which lifts the member to L2.
    stored(QStringLiteral("XS1"), 250, 0, {{"N", 1, 250}});
    post(QStringLiteral("XS1"));
    QCOMPARE(account(), QStringLiteral("105/105/250/1/110/0/L2"));
    QCOMPARE(head(QStringLiteral("XS1")), QStringLiteral("25/105/10/"));
    QCOMPARE(levelAfterPoints(kMember, 900), QString()); // 1005 is in no range
    QCOMPARE(levelAfterPoints(kMember, -50), QStringLiteral("L1"));

    // Without automatic level change the level stays, whatever the points.
    execSql(QStringLiteral("update jxc_hyxx set hy_sj=0,hl_sn='L1' where hy_sn=?"), {kMember});
    QCOMPARE(levelAfterPoints(kMember, 10), QStringLiteral("L1"));
    stored(QStringLiteral("XS2"), 100, 0, {{"N", 1, 100}});
    post(QStringLiteral("XS2"));
    QCOMPARE(account().section(QLatin1Char('/'), 6), QStringLiteral("L1"));
    // A return takes the reward back from the card.
    stored(QStringLiteral("XT1"), -250, 0, {{"N", -1, -250}});
    post(QStringLiteral("XT1"), QStringLiteral("XT"));
    QCOMPARE(head(QStringLiteral("XT1")), QStringLiteral("-25/90/-10/"));
    QCOMPARE(account(), QStringLiteral("90/90/100/1/105/0/L1"));
}

void TstMemberPosting::purchaseBonusRelease()
{
    TestDb db;
    shop();
    auto plan = [](const char* doc, int kind, double left, double step, const char* last) {
        insertRow(QStringLiteral("jxc_hyxf"), {{"gl_djh", doc},
                                               {"hy_sn", kMember},
                                               {"hs_zsfs", kind},
                                               {"hs_zsje", left},
                                               {"hs_myje", step},
                                               {"xf_zsrq", last}});
    };
    plan("XF1", 2, 150, 25, "2024-04-30"); // monthly, due
    plan("XF2", 2, 60, 10, "2024-04-02");  // monthly, due
    plan("XF3", 4, 20, 2, "2024-05-10");   // daily, released today already
    plan("XF4", 2, 20, 25, "2024-01-01");  // not enough left for an instalment
    stored(QStringLiteral("XS24051000001"), 100, 0, {{"N", 1, 100}});
    post(QStringLiteral("XS24051000001"));
    // Two release rows, both plans move on, and the card gets both instalments.
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_hyxf where hs_zsfs=-2")), QStringLiteral("2"));
    QCOMPARE(val(QStringLiteral("select xf_note||'|'||xf_zt||'|'||xf_rq||'|'||xf_zsrq||'|'||a_name||'|'||gl_djh "
                                "from jxc_hyxf where hs_zsfs=-2 and xf_je=25")),
             QStringLiteral("XF1该单据充值按月消费赠送，本次消费赠送：1个月|XS24051000001本月消费到账|2024-05-10|"
                            "2024-05-10|收银员|XS24051000001"));
    QCOMPARE(val(QStringLiteral("select hs_zsje||'/'||xf_zsrq from jxc_hyxf where gl_djh='XF1'")).left(3),
             QStringLiteral("125"));
    QCOMPARE(val(QStringLiteral("select xf_zsrq from jxc_hyxf where gl_djh='XF2'")), QStringLiteral("2024-05-10"));
    QCOMPARE(val(QStringLiteral("select xf_zsrq from jxc_hyxf where gl_djh='XF4'")), QStringLiteral("2024-01-01"));
    QCOMPARE(account(), QStringLiteral("10/10/100/1/135/0/L1"));
    QCOMPARE(head(QStringLiteral("XS24051000001")), QStringLiteral("10/10/0/1"));

    // A second sale the same month releases nothing monthly; the next day the daily plan is due.
    stored(QStringLiteral("XS24051000002"), 10, 0, {{"N", 1, 10}});
    post(QStringLiteral("XS24051000002"));
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_hyxf where hs_zsfs<0")), QStringLiteral("2"));
    QCOMPARE(head(QStringLiteral("XS24051000002")), QStringLiteral("1/11/0/"));
    at(QStringLiteral("2024-05-11 09:00:00"));
    stored(QStringLiteral("XS24051100001"), 10, 0, {{"N", 1, 10}}, QStringLiteral("2024-05-11 09:00:00"));
    post(QStringLiteral("XS24051100001"));
    QCOMPARE(val(QStringLiteral("select xf_je||'|'||xf_zt from jxc_hyxf where hs_zsfs=-4")).section('|', 1),
             QStringLiteral("XS24051100001今天消费到账"));
    QCOMPARE(account().section(QLatin1Char('/'), 4, 4), QStringLiteral("137"));
    // A return releases nothing.
    at(QStringLiteral("2024-06-11 09:00:00"));
    stored(QStringLiteral("XT24061100001"), -10, 0, {{"N", -1, -10}}, QStringLiteral("2024-06-11 09:00:00"));
    post(QStringLiteral("XT24061100001"), QStringLiteral("XT"));
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_hyxf where hs_zsfs<0")), QStringLiteral("3"));
}

void TstMemberPosting::paymentSaveDebitsTheCard()
{
    TestDb db;
    shop();
    tillShop();
    const QString doc = QStringLiteral("XS24051000001");
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = kOp;
    sale.warehouseSn = QStringLiteral("01");
    sale.salespersonSn = QStringLiteral("100002");
    sale.tenders[Tender::StoredValue] = 140;

    // Without a member the card is refused; above the balance with the bonus it is refused too.
    try {
        savePaidSale(sale);
        QFAIL("a card without member");
    } catch (const TillError& e) {
        QCOMPARE(e.message(), QString::fromUtf8(kMsgCardWithoutMember));
    }
    sale.memberNumber = QStringLiteral("8001");
    try {
        savePaidSale(sale);
        QFAIL("a card above the balance");
    } catch (const TillError& e) {
        QCOMPARE(e.message(), QString::fromUtf8(kMsgCardAboveBalance));
    }
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_posxsd")), QStringLiteral("0"));
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_hyxf")), QStringLiteral("1"));
    QCOMPARE(account(), QStringLiteral("0/0/0/0/100/0/L1"));

    // 130 by card and 10 in cash: the bonus is released, the card debited, the points written.
    sale.tenders[Tender::StoredValue] = 130;
    sale.tenders[Tender::Cash] = 10;
    const SavedSale r = savePaidSale(sale);
    QCOMPARE(r.memberSn, kMember);
    QCOMPARE(account(), QStringLiteral("14/14/140/1/0/0/L1"));
    QCOMPARE(head(doc), QStringLiteral("14/14/0/1"));
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_hyxf where hs_zsfs=-2 and gl_djh=?"), {doc}),
             QStringLiteral("1"));
}

void TstMemberPosting::payingByCardInTheDialog()
{
    TestDb db;
    shop();
    tillShop();
    test::MessageLog boxes(Answer::Yes);
    const QString doc = QStringLiteral("XS24051000001");
    // The member is chosen as the selling window does: the basket takes the level rate (126 due) and
    // the balance shown holds the due bonus.
    const MemberSelectResult chosen = selectMember({QStringLiteral("8001"), QString(), doc, kOp, QStringLiteral("01")});
    QVERIFY2(chosen.ok(), qPrintable(chosen.refusal));
    QCOMPARE(chosen.panel.hy_zhye, QStringLiteral("130"));

    TF_Posxs_Fk dlg(PosFkContext{doc, QStringLiteral("01"), QStringLiteral("100002"), QStringLiteral("8001"),
                                 chosen.panel.hy_zhye});
    dlg.setPayOpen(true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The card pays what it holds and cash the rest.
    QVERIFY(dlg.tczk->isEnabled());
    QCOMPARE(dlg.zhje->text(), QStringLiteral("130"));
    QCOMPARE(dlg.form().tenders[Tender::StoredValue], 126.0);
    QCOMPARE(dlg.form().tenders[Tender::Cash], 0.0);
    QTest::keyClick(dlg.tfkje, Qt::Key_F5);
    QVERIFY(dlg.saleCompleted());
    QVERIFY(boxes.texts.isEmpty());
    // The bonus reached the card before the card paid; 126 at the member's level earns 12 points.
    QCOMPARE(account(), QStringLiteral("12/12/126/1/4/0/L1"));
    QCOMPARE(head(doc), QStringLiteral("12/12/0/1"));
    QCOMPARE(val(QStringLiteral("select pos_czk from jxc_posxsd where gl_djh=?"), {doc}).toDouble(), 126.0);
}

QTEST_MAIN(TstMemberPosting)
#include "tst_memberposting.moc"
