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
#include "ledgers/memberposting.h"
#include "members/memberselect.h"
#include "messagelog.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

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
    insertRow(QStringLiteral("jxc_hyfl"),
              {{u"hl_sn"_s, u"L1"_s}, {u"hl_jfxx"_s, 0}, {u"hl_jfsx"_s, 99}, {u"hl_zk"_s, 0.9}});
    insertRow(QStringLiteral("jxc_hyfl"),
              {{u"hl_sn"_s, u"L2"_s}, {u"hl_jfxx"_s, 100}, {u"hl_jfsx"_s, 999}, {u"hl_zk"_s, 0.8}});
    insertRow(QStringLiteral("jxc_hyyh"), {{u"hh_sn"_s, u"R1"_s}, {u"hh_yh2"_s, 0}, {u"hh_yh3"_s, 0}});
    insertRow(QStringLiteral("jxc_hyxx"), {{u"hy_sn"_s, kMember},
                                           {u"hy_bh"_s, u"8001"_s},
                                           {u"hy_status"_s, 1},
                                           {u"hl_sn"_s, u"L1"_s},
                                           {u"hh_sn"_s, u"R1"_s},
                                           {u"hy_jf"_s, 0.0},
                                           {u"hy_zjf"_s, 0.0},
                                           {u"hy_zje"_s, 0.0},
                                           {u"hy_cs"_s, 0.0},
                                           {u"hy_zhje"_s, 100.0},
                                           {u"hy_ye"_s, 0.0},
                                           {u"hy_sj"_s, 1},
                                           {u"hy_sr"_s, u"1980-05-12"_s}});
    for (const auto& [sn, tjsp, tssp, tsjf] : {std::tuple{u"N"_s, 0, 0, 0.0}, {u"T"_s, 1, 0, 0.0}, {u"P"_s, 0, 1, 5.0}})
        insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, sn},
                                                {u"g_name"_s, sn},
                                                {u"g_tjsp"_s, tjsp},
                                                {u"g_tssp"_s, tssp},
                                                {u"g_tsjf"_s, tsjf},
                                                {u"g_sj"_s, 10}});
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
    insertRow(QStringLiteral("jxc_posxsd"), {{u"gl_djh"_s, doc},
                                             {u"hy_sn"_s, kMember},
                                             {u"pos_xsrq"_s, time},
                                             {u"pos_yfje"_s, amount},
                                             {u"pos_czk"_s, card},
                                             {u"pos_bcjf"_s, 0},
                                             {u"pos_zjf"_s, 0},
                                             {u"pos_jfye"_s, 0},
                                             {u"pos_zftype"_s, u""_s}});
    for (const Line& l : lines)
        insertRow(QStringLiteral("jxc_posxssp"),
                  {{u"gl_djh"_s, doc}, {u"g_sn"_s, l.goods}, {u"pos_sl"_s, l.qty}, {u"pos_zje"_s, l.amount}});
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
    insertRow(QStringLiteral("jxc_admin"),
              {{u"a_name"_s, kOp}, {u"a_sn"_s, u"100002"_s}, {u"r_sn"_s, u"100001"_s}, {u"a_zreoje"_s, 0}});
    insertRow(QStringLiteral("jxc_ckxx"),
              {{u"ck_sn"_s, u"01"_s}, {u"ck_name"_s, QStringLiteral("门店")}, {u"ck_pos"_s, 1}});
    insertRow(QStringLiteral("jxc_khxx"),
              {{u"kh_sn"_s, u"100001"_s}, {u"kh_default"_s, 1}, {u"kh_forbid"_s, 0}, {u"kh_lwje"_s, 0}});
    insertRow(QStringLiteral("jxc_user"), {{u"u_sn"_s, u"100002"_s},
                                           {u"u_name"_s, QStringLiteral("营业员")},
                                           {u"u_xs"_s, 1},
                                           {u"u_jy"_s, 0},
                                           {u"u_xspl"_s, 0}});
    insertRow(QStringLiteral("jxc_ghsxx"), {{u"ghs_sn"_s, u"100001"_s}, {u"ghs_default"_s, 1}, {u"ghs_forbid"_s, 0}});
    insertRow(QStringLiteral("jxc_tkc"),
              {{u"g_sn"_s, u"N"_s}, {u"ck_sn"_s, u"01"_s}, {u"t_ph"_s, u""_s}, {u"t_sl"_s, 100}});
    insertRow(QStringLiteral("jxc_kcsp"),
              {{u"g_sn"_s, u"N"_s}, {u"ck_sn"_s, u"01"_s}, {u"kc_sl"_s, 100}, {u"kc_cbj"_s, 5}});
    // A monthly bonus of 30 is due: the card may pay up to 130.
    insertRow(QStringLiteral("jxc_hyxf"), {{u"gl_djh"_s, u"XF1"_s},
                                           {u"hy_sn"_s, kMember},
                                           {u"hs_zsfs"_s, 2},
                                           {u"hs_zsje"_s, 90},
                                           {u"hs_myje"_s, 30},
                                           {u"xf_zsrq"_s, u"2024-04-01"_s}});
    const QString doc = QStringLiteral("XS24051000001");
    auto basket = [&](double qty) {
        insertRow(QStringLiteral("jxc_lsxssp"), {{u"gl_djh"_s, doc},
                                                 {u"a_name"_s, kOp},
                                                 {u"ls_till"_s, tillId()},
                                                 {u"g_sn"_s, u"N"_s},
                                                 {u"dw_name"_s, u"盒"_s},
                                                 {u"g_zhxs"_s, 1.0},
                                                 {u"ls_sl"_s, qty},
                                                 {u"ls_dj"_s, 10.0},
                                                 {u"ls_dzl"_s, 1.0},
                                                 {u"ls_zje"_s, qty * 10},
                                                 {u"ls_cbj"_s, 5.0},
                                                 {u"t_ph"_s, u""_s},
                                                 {u"t_zp"_s, u""_s}});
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
    stored(QStringLiteral("XS1"), 95.5, 0, {{u"N"_s, 1, 95.5}});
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
    stored(QStringLiteral("XS1"), 95.5, 40, {{u"N"_s, 1, 95.5}});
    post(QStringLiteral("XS1"));
    QCOMPARE(account(), QStringLiteral("6/6/95.5/1/60/5/L1"));

    // Paid by card alone, no remainder: a visit and the spending, no points.
    params().jf_yelj = QStringLiteral("0");
    stored(QStringLiteral("XS2"), 30, 30, {{u"N"_s, 1, 30}});
    post(QStringLiteral("XS2"));
    QCOMPARE(account(), QStringLiteral("6/6/125.5/2/30/5/L1"));
    QCOMPARE(head(QStringLiteral("XS2")), QStringLiteral("0/0/0/"));

    // More on the card than the account holds is refused and changes nothing.
    stored(QStringLiteral("XS3"), 50, 30.01, {{u"N"_s, 1, 50}});
    QVERIFY_THROWS_EXCEPTION(TillError, post(QStringLiteral("XS3")));
}

void TstMemberPosting::specialPriceGoodsEarnNothing()
{
    TestDb db;
    shop();
    params().cs_tjcyjf = QStringLiteral("0");
    // Only special-price goods, no remainder, no card: nothing at all is written, not even the visit.
    stored(QStringLiteral("XS1"), 80, 0, {{u"T"_s, 2, 80}});
    post(QStringLiteral("XS1"));
    QCOMPARE(account(), QStringLiteral("0/0/0/0/100/0/L1"));
    // With ordinary goods the base is what they come to.
    stored(QStringLiteral("XS2"), 110, 0, {{u"T"_s, 2, 80}, {u"N"_s, 1, 30}});
    post(QStringLiteral("XS2"));
    QCOMPARE(account(), QStringLiteral("3/3/110/1/100/0/L1"));
}

void TstMemberPosting::specialPointsAndReturn()
{
    TestDb db;
    shop();
    // Two units of P (5 points each, 20) and 50 of ordinary goods: 10 fixed + 5 amount points.
    stored(QStringLiteral("XS1"), 70, 0, {{u"P"_s, 2, 20}, {u"N"_s, 1, 50}});
    post(QStringLiteral("XS1"));
    QCOMPARE(account(), QStringLiteral("15/15/70/1/100/0/L1"));
    QCOMPARE(head(QStringLiteral("XS1")), QStringLiteral("15/15/0/"));
    // The return of the same goods takes them back and lowers the visits.
    stored(QStringLiteral("XT1"), -70, 0, {{u"P"_s, -2, -20}, {u"N"_s, -1, -50}});
    post(QStringLiteral("XT1"), QStringLiteral("XT"));
    QCOMPARE(account(), QStringLiteral("0/0/0/0/100/0/L1"));
    QCOMPARE(head(QStringLiteral("XT1")), QStringLiteral("-15/0/0/"));

    // Returning the special-points goods alone: their amount earns no points, yet their fixed
    // points go back, with the spending and the visit as for ordinary goods.
    stored(QStringLiteral("XS2"), 70, 0, {{u"P"_s, 2, 20}, {u"N"_s, 1, 50}});
    post(QStringLiteral("XS2"));
    stored(QStringLiteral("XT2"), -20, 0, {{u"P"_s, -2, -20}});
    post(QStringLiteral("XT2"), QStringLiteral("XT"));
    QCOMPARE(account(), QStringLiteral("5/5/50/0/100/0/L1"));
    QCOMPARE(head(QStringLiteral("XT2")), QStringLiteral("-10/5/0/"));
    // And a sale of them alone earns them.
    stored(QStringLiteral("XS3"), 20, 0, {{u"P"_s, 2, 20}});
    post(QStringLiteral("XS3"));
    QCOMPARE(account(), QStringLiteral("15/15/70/1/100/0/L1"));
    QCOMPARE(head(QStringLiteral("XS3")), QStringLiteral("10/15/0/"));
}

void TstMemberPosting::birthdayAndPeriod_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("period"); // "first,last" of a double-points period, or empty
    QTest::addColumn<QString>("saleDay");
    QTest::addColumn<int>("points"); // of a 100 sale: 10 plain
    QTest::newRow("window, two days before") << u"1"_s << u"3"_s << u""_s << u"2024-05-10"_s << 30;
    QTest::newRow("window, four days after") << u"1"_s << u"3"_s << u""_s << u"2024-05-16"_s << 10;
    QTest::newRow("the day itself") << u"0"_s << u"0"_s << u""_s << u"2024-05-12"_s << 30;
    QTest::newRow("the day before, kind 0") << u"0"_s << u"0"_s << u""_s << u"2024-05-11"_s << 10;
    QTest::newRow("period, last day") << u"0"_s << u"0"_s << u"2024-06-01,2024-06-03"_s << u"2024-06-03"_s << 20;
    QTest::newRow("period after it") << u"0"_s << u"0"_s << u"2024-06-01,2024-06-03"_s << u"2024-06-04"_s << 10;
    QTest::newRow("birthday in the period") << u"0"_s << u"0"_s << u"2024-05-01,2024-05-31"_s << u"2024-05-12"_s << 30;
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
    stored(QStringLiteral("XS1"), 100, 0, {{u"N"_s, 1, 100}}, saleDay + QStringLiteral(" 15:00:00"));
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
    stored(QStringLiteral("XS1"), 250, 0, {{u"N"_s, 1, 250}});
    post(QStringLiteral("XS1"));
    QCOMPARE(account(), QStringLiteral("105/105/250/1/110/0/L2"));
    QCOMPARE(head(QStringLiteral("XS1")), QStringLiteral("25/105/10/"));
    QCOMPARE(levelAfterPoints(kMember, 900), QString()); // 1005 is in no range
    QCOMPARE(levelAfterPoints(kMember, -50), QStringLiteral("L1"));

    // Without automatic level change the level stays, whatever the points.
    execSql(QStringLiteral("update jxc_hyxx set hy_sj=0,hl_sn='L1' where hy_sn=?"), {kMember});
    QCOMPARE(levelAfterPoints(kMember, 10), QStringLiteral("L1"));
    stored(QStringLiteral("XS2"), 100, 0, {{u"N"_s, 1, 100}});
    post(QStringLiteral("XS2"));
    QCOMPARE(account().section(QLatin1Char('/'), 6), QStringLiteral("L1"));
    // A return takes the reward back from the card.
    stored(QStringLiteral("XT1"), -250, 0, {{u"N"_s, -1, -250}});
    post(QStringLiteral("XT1"), QStringLiteral("XT"));
    QCOMPARE(head(QStringLiteral("XT1")), QStringLiteral("-25/90/-10/"));
    QCOMPARE(account(), QStringLiteral("90/90/100/1/105/0/L1"));
}

void TstMemberPosting::purchaseBonusRelease()
{
    TestDb db;
    shop();
    auto plan = [](const QString& doc, int kind, double left, double step, const QString& last) {
        insertRow(QStringLiteral("jxc_hyxf"), {{u"gl_djh"_s, doc},
                                               {u"hy_sn"_s, kMember},
                                               {u"hs_zsfs"_s, kind},
                                               {u"hs_zsje"_s, left},
                                               {u"hs_myje"_s, step},
                                               {u"xf_zsrq"_s, last}});
    };
    plan(u"XF1"_s, 2, 150, 25, u"2024-04-30"_s); // monthly, due
    plan(u"XF2"_s, 2, 60, 10, u"2024-04-02"_s);  // monthly, due
    plan(u"XF3"_s, 4, 20, 2, u"2024-05-10"_s);   // daily, released today already
    plan(u"XF4"_s, 2, 20, 25, u"2024-01-01"_s);  // not enough left for an instalment
    stored(QStringLiteral("XS24051000001"), 100, 0, {{u"N"_s, 1, 100}});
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
    stored(QStringLiteral("XS24051000002"), 10, 0, {{u"N"_s, 1, 10}});
    post(QStringLiteral("XS24051000002"));
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_hyxf where hs_zsfs<0")), QStringLiteral("2"));
    QCOMPARE(head(QStringLiteral("XS24051000002")), QStringLiteral("1/11/0/"));
    at(QStringLiteral("2024-05-11 09:00:00"));
    stored(QStringLiteral("XS24051100001"), 10, 0, {{u"N"_s, 1, 10}}, QStringLiteral("2024-05-11 09:00:00"));
    post(QStringLiteral("XS24051100001"));
    QCOMPARE(val(QStringLiteral("select xf_je||'|'||xf_zt from jxc_hyxf where hs_zsfs=-4")).section(u'|', 1),
             QStringLiteral("XS24051100001今天消费到账"));
    QCOMPARE(account().section(QLatin1Char('/'), 4, 4), QStringLiteral("137"));
    // A return releases nothing.
    at(QStringLiteral("2024-06-11 09:00:00"));
    stored(QStringLiteral("XT24061100001"), -10, 0, {{u"N"_s, -1, -10}}, QStringLiteral("2024-06-11 09:00:00"));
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
