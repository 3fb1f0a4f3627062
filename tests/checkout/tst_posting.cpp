// Sale posting: rounding-off spread, the posting chain row by row, rollback on failure, several tills at once.
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "checkout/posting.h"
#include "checkout/stockengine.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "testdb.h"

using namespace till;

namespace {

// Operator name put into the session and into each stored basket, POS and head row; the posting
// copies it into checker, log and journal rows, and the tests compare those against it.
const QString kOp = QStringLiteral("收银甲");
// Leading part of the refusal raised for short batch stock; tests append the goods code and the
// closing words to build the full expected message.
const QString kShort = QStringLiteral("该单据对应的批号、有效期、生产日期中至少一种商品库存不足，\r\n\r\n“");

// Puts the global parameters back to a fresh set so no setting leaks from one test into the next;
// cs_xsjgts "0" selects spreading the rounding over the lines, and the session user becomes kOp.
void resetParams()
{
    params() = SystemParams{};
    params().cs_jews = QStringLiteral("2");
    params().cs_xsws = 2;
    params().cs_cbjs = 2;
    params().cs_xsjgts = QStringLiteral("0");
    session().curUserName = kOp;
}

// Reads the first column of the first row as a number, for checks that need a single value.
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}
// Same as num but keeps the text; a NULL comes back as an empty QString, which the cash-balance
// test relies on.
QString text(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p);
}

// A small shop: one warehouse, one salesperson, the retail customer, two goods with a batch each
// and an opening ledger row each (G2 is sold in boxes of 10 pieces).
void shop(double g1Stock = 50, double g2Stock = 100)
{
    insertRow("jxc_ckxx", {{"ck_sn", "001"}, {"ck_name", "主仓"}});
    insertRow("jxc_user", {{"u_sn", "100001"}, {"u_name", "张三"}, {"u_xspl", 0}});
    insertRow("jxc_khxx", {{"kh_sn", "100001"}, {"kh_name", "零售客户"}, {"kh_lwje", 0}});
    insertRow("jxc_goods", {{"g_sn", "G1"},
                            {"g_name", "阿莫西林"},
                            {"g_jm", "AMXL"},
                            {"dw_name", "盒"},
                            {"gg_name", "10粒"},
                            {"color_name", "国药准字1"},
                            {"g_pjjj", 4},
                            {"g_kc", g1Stock},
                            {"g_xspl", 0}});
    insertRow("jxc_goods", {{"g_sn", "G2"},
                            {"g_name", "棉签"},
                            {"g_jm", "MQ"},
                            {"dw_name", "支"},
                            {"g_pjjj", 2},
                            {"g_kc", g2Stock},
                            {"g_xspl", 0}});
    // Batch rows carry the same quantity as the goods stock, so batch, warehouse and goods levels
    // start equal and can be compared after posting.
    insertRow("jxc_tkc", {{"g_sn", "G1"},
                          {"ck_sn", "001"},
                          {"t_ph", "B1"},
                          {"t_yxq", "2026-12"},
                          {"t_scrq", "2024-01-01"},
                          {"t_mjph", "M1"},
                          {"t_udi", "U1"},
                          {"t_sl", g1Stock}});
    insertRow("jxc_tkc", {{"g_sn", "G2"},
                          {"ck_sn", "001"},
                          {"t_ph", "B2"},
                          {"t_yxq", "2027-01"},
                          {"t_scrq", "2024-02-01"},
                          {"t_mjph", "M2"},
                          {"t_udi", "U2"},
                          {"t_sl", g2Stock}});
    // Warehouse stock rows start with nothing sold (kc_xssl 0), so after a posting kc_xssl is
    // exactly what that posting sold.
    insertRow(
        "jxc_kcsp",
        {{"g_sn", "G1"}, {"ck_sn", "001"}, {"kc_sl", g1Stock}, {"kc_zsl", g1Stock}, {"kc_xssl", 0}, {"kc_cbj", 4}});
    insertRow(
        "jxc_kcsp",
        {{"g_sn", "G2"}, {"ck_sn", "001"}, {"kc_sl", g2Stock}, {"kc_zsl", g2Stock}, {"kc_xssl", 0}, {"kc_cbj", 2}});
    // Opening ledger rows at 4 and 2 per base unit give the moving averages their starting values;
    // for G2 that is quantity 100 and value 200, the before-sale figures the posting test reads
    // back.
    for (const auto& [g, qty, price] : {std::tuple{"G1", g1Stock, 4.0}, std::tuple{"G2", g2Stock, 2.0}}) {
        const qint64 id = insertRow("jxc_goodslist", {{"gl_flag", "qc"},
                                                      {"gl_djh", "QC1"},
                                                      {"gl_kdrq", "2024-01-01"},
                                                      {"g_sn", g},
                                                      {"ck_sn", "001"},
                                                      {"gl_sl", qty},
                                                      {"gl_je", qty * price},
                                                      {"gl_dj", price}});
        recalcMovingAverage(id);
    }
}

// One basket line as the till stores it, in sales units.
struct Line {
    QString goods;
    double qty;
    double price;
    double amount;
    double cost; // per sales unit
    // Base units per sales unit; storeSale writes qty * factor as the base quantity, so one G2 box
    // is 10 pieces.
    double factor = 1;
    // Gift label; a non-empty value marks a gift line, and the posting appends it to the goods
    // name in the ledger.
    QString gift;
    // The posting appends this note to the goods name in the ledger, e.g. the G2 name followed by
    // " 大包".
    QString note; // g_tmbz
};

// G1 sold in its own unit at a stored cost of 4; the amount is always qty * price.
Line g1(double qty, double price = 10)
{
    return {"G1", qty, price, qty * price, 4, 1, "", ""};
}
// G2 sold by the box: 50 per box, stored cost 20 per box, which is 10 pieces at 2.
Line g2Box(double qty)
{
    return {"G2", qty, 50, qty * 50, 20, 10, "", " 大包"};
}

// Writes a paid sale as the payment save leaves it: completed basket rows, POS head and lines,
// retail head. The amount due is the lines' total; `rounding` is written off.
void storeSale(const QString& djh, const QList<Line>& lines, double rounding = 0,
               const QString& when = "2024-05-03 10:00:00", const QString& salesperson = "100001")
{
    // total becomes the amount due; profit uses base quantity times base cost, e.g. one box gives
    // 50 - 10 * 2 = 30.
    double total = 0, profit = 0;
    for (const Line& l : lines) {
        // Only G1 and G2 exist in the shop, so this flag picks the matching batch fields and the
        // posting finds the batch rows that shop() created.
        const bool g1 = l.goods == "G1";
        insertRow("jxc_lsxssp", {{"gl_djh", djh},
                                 {"a_name", kOp},
                                 {"g_sn", l.goods},
                                 {"dw_name", "盒"},
                                 {"g_sptm", ""},
                                 {"g_zhxs", l.factor},
                                 {"ls_sl", l.qty},
                                 {"ls_zsl", l.qty * l.factor},
                                 {"ls_cksl", l.qty},
                                 {"ls_dj", l.price},
                                 {"ls_dzl", 1},
                                 {"ls_dhdj", l.price},
                                 {"ls_je", l.amount},
                                 {"ls_zje", l.amount},
                                 {"ls_zhje", l.amount},
                                 {"ls_taxdj", l.price},
                                 {"ls_tax", 0},
                                 {"ls_taxje", 0},
                                 {"ls_lsj", l.price},
                                 {"ls_cbj", l.cost},
                                 {"ls_cbj2", l.cost / l.factor},
                                 {"ls_zcb", l.cost * l.qty},
                                 {"t_ph", g1 ? "B1" : "B2"},
                                 {"t_yxq", g1 ? "2026-12" : "2027-01"},
                                 {"t_scrq", g1 ? "2024-01-01" : "2024-02-01"},
                                 {"t_mjph", g1 ? "M1" : "M2"},
                                 {"t_udi", g1 ? "U1" : "U2"},
                                 {"t_zp", l.gift},
                                 {"g_tmbz", l.note},
                                 {"ls_bz", ""},
                                 {"ls_bz2", ""}});
        total += l.amount;
        profit += l.amount - l.qty * l.factor * (g1 ? 4 : 2);
    }
    // The paid amount is the due minus the write-off, e.g. 18 - 0.30 = 17.7; it goes to the POS
    // head and to the retail head's received amount, while the retail head's due keeps the full
    // total.
    const double paid = total - rounding;
    insertRow("jxc_posxsd", {{"gl_djh", djh},        {"hy_sn", ""},      {"pos_xsrq", when},    {"kh_sn", "100001"},
                             {"ck_sn", "001"},       {"pos_yfje", paid}, {"pos_sfje", paid},    {"pos_mlje", rounding},
                             {"pos_yhje", rounding}, {"a_name", kOp},    {"u_sn", salesperson}, {"pos_note", " "},
                             {"pos_zffs", 5},        {"pos_xj", paid},   {"pos_czk", 0},        {"pos_yhk", 0},
                             {"pos_djq", 0},         {"pos_wxje", 0},    {"pos_zfbje", 0},      {"pos_zlje", 0},
                             {"pos_rjid", ""},       {"pos_bcjf", 0},    {"pos_jfye", 0},       {"pos_zjf", 0}});
    // POS lines are copied from the basket rows in id order so both tables describe the same sale;
    // the posting test later checks that posting leaves these rows as they were.
    execSql("insert into jxc_posxssp (gl_djh,g_sn,pos_dj,pos_sl,pos_zje,pos_dzl,pos_zhje,a_name,t_yxq,t_ph,t_mjph,"
            "t_scrq,pos_cbj,pos_zcb,pos_lsj,pos_zsl,dw_name,g_sptm,g_zhxs,t_zp,g_tmbz,t_udi) select gl_djh,g_sn,ls_dj,"
            "ls_sl,ls_zje,ls_dzl,ls_zhje,a_name,t_yxq,t_ph,t_mjph,t_scrq,ls_cbj,ls_zcb,ls_lsj,ls_zsl,dw_name,g_sptm,"
            "g_zhxs,t_zp,g_tmbz,t_udi from jxc_lsxssp where gl_djh=? order by id",
            {djh});
    // The retail head stores only the date part of the sale time; its note with a leading space
    // reappears in the cash journal and ledger rows, which the tests expect as " 备注".
    insertRow("jxc_lsxsd", {{"gl_djh", djh},
                            {"kh_sn", "100001"},
                            {"ck_sn", "001"},
                            {"ls_xsrq", when.left(10)},
                            {"ls_yfje", total},
                            {"ls_sfje", paid},
                            {"u_sn", salesperson},
                            {"ls_note", " 备注"},
                            {"a_name", kOp},
                            {"ls_yhje", rounding},
                            {"ls_th", 0},
                            {"ls_qk", 0},
                            {"ls_lr", profit},
                            {"hy_sn", ""},
                            {"pos_zffs", 5},
                            {"pos_xj", paid},
                            {"pos_czk", 0},
                            {"pos_yhk", 0},
                            {"pos_djq", 0},
                            {"pos_rjid", ""},
                            {"ls_jsfs", "0"},
                            {"ls_kmmc", "现金"},
                            {"ls_status", 1},
                            {"ls_checker", kOp},
                            {"ls_chkrq", when.left(10)},
                            {"ls_dhbz", 1},
                            {"ls_hkje", 0},
                            {"ls_fpno", ""},
                            {"ls_fpje", 0},
                            {"ls_yf", 0},
                            {"ls_bzf", 0},
                            {"gl_djh2", ""}});
}

// Row counts and sums of every table a posting touches: equal snapshots mean nothing changed.
QStringList snapshot(bool withLog = true)
{
    // Covers the stock, goods, user, customer, basket, head, POS, ledger, journal, receivable,
    // invoice, lot and month tables, so any write by a posting shows up as a changed count or sum.
    QStringList s;
    const QStringList probes{
        "select count(*),sum(kc_sl),sum(kc_zsl),sum(kc_xssl) from jxc_kcsp",
        "select count(*),sum(t_sl) from jxc_tkc",
        "select count(*),sum(g_kc),sum(g_xspl) from jxc_goods",
        "select count(*),sum(u_xspl) from jxc_user",
        "select count(*),sum(kh_lwje) from jxc_khxx",
        "select count(*),sum(ls_cbj),sum(ls_zcb),sum(coalesce(id2,0)),sum(ls_zje) from jxc_lsxssp",
        "select count(*),sum(ls_lr),sum(ls_yfje),sum(ls_sfje) from jxc_lsxsd",
        "select count(*),sum(pos_sfje) from jxc_posxsd",
        "select count(*),sum(pos_zje) from jxc_posxssp",
        "select count(*),sum(gl_kc),sum(gl_pjjj),sum(gl_sqsl) from jxc_goodslist",
        "select count(*),sum(xj_je),sum(xj_ljje) from jxc_xjyh",
        "select count(*),sum(k_ljje) from jxc_ysyfk",
        "select count(*),sum(fp_ljje) from jxc_fpdjb",
        "select count(*),sum(gl_zcb) from jxc_cklist",
        "select count(*),sum(gl_sysl) from jxc_rklist",
        "select count(*),sum(js_sl),sum(js_zje) from jxc_kcjs",
    };
    // Each probe is an aggregate that returns exactly one row, so a single next() is enough; sums
    // over empty tables are NULL and format as 0.
    for (const QString& p : probes) {
        QSqlQuery q = openSelect(p);
        q.next();
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << fmtNum(q.value(i).toDouble(), 6);
        // The label is the text after " from ", so each entry names its table and its figures, and
        // a mismatch in QCOMPARE points at the table that changed.
        s << p.section(" from ", 1) + ": " + row.join(',');
    }
    // The log count is separate so it can be left out when a test has dropped the log table, where
    // this probe would fail.
    if (withLog)
        s << "log: " + text("select count(*) from jxc_log");
    return s;
}

// Leaves out the rounding line (goods '00000000') and rounds to 6 places so results compare
// exactly with decimal literals such as 9.94.
QList<double> lineAmounts(const QString& djh)
{
    QList<double> out;
    QSqlQuery q = openSelect("select ls_zje from jxc_lsxssp where gl_djh=? and g_sn<>'00000000' order by id", {djh});
    while (q.next())
        out << roundTo(q.value(0).toDouble(), 6);
    return out;
}

// A receipt lot whose gl_sysl starts at the full quantity; with FIFO costing on, the posting draws
// gl_sysl down from the oldest lot first, as the CJ1/CJ2 checks in postPosSale show.
void lot(const QString& djh, const QString& date, const QString& goods, double unitCost, double qty)
{
    insertRow("jxc_rklist", {{"gl_flag", "cj"},
                             {"gl_djh", djh},
                             {"gl_kdrq", date},
                             {"g_sn", goods},
                             {"ck_sn", "001"},
                             {"gl_dj", unitCost},
                             {"gl_sl", qty},
                             {"gl_sysl", qty},
                             {"id2", 1}});
}

} // namespace

class TstPosting : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs before each test function, so every test starts from the same parameters and session
    // user.
    void init()
    {
        resetParams();
        session().curUserName = kOp;
    }

    // Line amounts; a leading "g" marks a gift line.
    void spreadRounding_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<double>("rounding");
        QTest::addColumn<QList<double>>("expected");
        QTest::addColumn<double>("headDue");
        QTest::addColumn<double>("headPaid");
        QTest::addColumn<double>("pseudo"); // amount of the rounding line, NAN: none
        // A sale of 18 in total; each row below gives the rounding, the expected line amounts and
        // the head figures after the spread.
        const QStringList sale{"10", "5", "3"};
        // 0.30 / 3 = 0.10 off each line, and head due and paid both become 17.7.
        QTest::newRow("spread 0.30 in one even step")
            << "0" << sale << 0.30 << QList<double>{9.9, 4.9, 2.9} << 17.7 << 17.7 << double(NAN);
        // The lines lose 0.06, 0.07 and 0.07: three steps of 0.07 would take 0.21, and the extra
        // 0.01 stays on the first line.
        QTest::newRow("spread 0.20: the rounded-up step's overshoot is given back")
            << "0" << sale << 0.20 << QList<double>{9.94, 4.93, 2.93} << 17.8 << 17.8 << double(NAN);
        // 0.01 / 3 rounds to no step at all, so the whole 0.01 comes off the first line.
        QTest::newRow("spread 0.01 over three lines ends (step rounds to 0)")
            << "0" << sale << 0.01 << QList<double>{9.99, 5.0, 3.0} << 17.99 << 17.99 << double(NAN);
        // 10.7 must become 7.7; the small lines stop at 0.01 and 0.00, and the large line takes
        // the rest: 2.31 + 0.49 + 0.20 = 3.0.
        QTest::newRow("rounding bigger than the small lines")
            << "0" << QStringList{"10", "0.5", "0.2"} << 3.0 << QList<double>{7.69, 0.01, 0.0} << 7.7 << 7.7
            << double(NAN);
        // The 0.40 is split 0.20 and 0.20 between the two sold lines; the gift line keeps its 0.
        QTest::newRow("gift line with 0 amount is left alone")
            << "0" << QStringList{"10", "5", "g0"} << 0.40 << QList<double>{9.8, 4.8, 0.0} << 14.6 << 14.6
            << double(NAN);
        // The zero line takes nothing, so the whole 0.20 comes off the 10 line.
        QTest::newRow("a zero sold line never goes negative")
            << "0" << QStringList{"10", "0"} << 0.20 << QList<double>{9.8, 0.0} << 9.8 << 9.8 << double(NAN);
        // A rounding equal to the whole due of 15 leaves every line at 0.
        QTest::newRow("target 0 clears every line")
            << "0" << QStringList{"10", "5"} << 15.0 << QList<double>{0.0, 0.0} << 0.0 << 0.0 << double(NAN);
        // Mode 1 keeps the lines and the head due at 18 and adds a rounding line of -0.30, so the
        // lines plus that line make the 17.7 paid.
        QTest::newRow("rounding line") << "1" << sale << 0.30 << QList<double>{10, 5, 3} << 18.0 << 17.7 << -0.30;
        QTest::newRow("any other mode does nothing")
            << "2" << sale << 0.30 << QList<double>{10, 5, 3} << 18.0 << 17.7 << double(NAN);
    }
    // Each case stores a sale with the given rounding, calls the spread with due and due minus
    // rounding, then reads back the lines, the head and any rounding line.
    void spreadRounding()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, amounts);
        QFETCH(double, rounding);
        QFETCH(QList<double>, expected);
        QFETCH(double, pseudo);
        TestDb db;
        resetParams();
        params().cs_xsjgts = mode;
        QList<Line> lines;
        double due = 0;
        for (const QString& a : amounts) {
            // Each amount becomes one G1 piece at that price; a leading "g" is stripped before
            // parsing and marks the line as a gift.
            Line l = g1(1, a.mid(a.startsWith('g') ? 1 : 0).toDouble());
            if (a.startsWith('g'))
                l.gift = "(赠品)";
            lines << l;
            due += l.amount;
        }
        storeSale("XS1", lines, rounding);
        ::till::spreadRounding("XS1", due, due - rounding);
        QCOMPARE(lineAmounts("XS1"), expected);
        // In mode 0 the head due follows the spread amounts; in modes 1 and 2 it stays at the full
        // total.
        QTEST(num("select ls_yfje from jxc_lsxsd"), "headDue");
        QTEST(num("select ls_sfje from jxc_lsxsd"), "headPaid");
        if (std::isnan(pseudo)) {
            QCOMPARE(num("select count(*) from jxc_lsxssp where g_sn='00000000'"), 0.0);
        } else {
            QCOMPARE(num("select ls_zje from jxc_lsxssp where g_sn='00000000'"), pseudo);
            QCOMPARE(num("select ls_je from jxc_lsxssp where g_sn='00000000'"), pseudo);
            QCOMPARE(num("select g_zhxs from jxc_lsxssp where g_sn='00000000'"), 1.0);
            QCOMPARE(text("select a_name from jxc_lsxssp where g_sn='00000000'"), kOp);
            // a second call moves the same line instead of adding one
            ::till::spreadRounding("XS1", due, due - 0.5);
            QCOMPARE(num("select count(*) from jxc_lsxssp where g_sn='00000000'"), 1.0);
            QCOMPARE(num("select ls_zje from jxc_lsxssp where g_sn='00000000'"), -0.5);
        }
        // a difference below 0.000001 is no rounding at all
        ::till::spreadRounding("XS1", 5, 5.0000001);
        // lineAmounts skips the rounding line, so the -0.5 it was moved to in mode 1 does not
        // change this comparison.
        QCOMPARE(lineAmounts("XS1"), expected);
    }

    // Spreading must also rewrite the unit prices and the tax split of each line from its new
    // amount.
    void spreadPricesFollowAmounts()
    {
        TestDb db;
        resetParams();
        Line taxed = g1(1, 5);
        storeSale("XS1", {g1(2, 10), taxed}, 0.30);
        // Only the 5 line gets a tax rate of 10, so the two lines show the untaxed and the taxed
        // case.
        execSql("update jxc_lsxssp set ls_tax=10 where ls_zje=5");
        ::till::spreadRounding("XS1", 25, 24.70);
        QSqlQuery q = openSelect("select ls_zje,ls_taxdj,ls_dj,ls_je,ls_taxje from jxc_lsxssp order by id");
        QVERIFY(q.next());
        QCOMPARE(roundTo(q.value(0).toDouble(), 6), 19.85);
        QCOMPARE(roundTo(q.value(1).toDouble(), 6), 9.93); // 9.925 rounds up
        QCOMPARE(roundTo(q.value(2).toDouble(), 6), 9.93);
        // The price of 9.93 times the quantity of 2 gives 19.86, and the tax amount is what is
        // left of 19.85: 19.85 - 19.86 = -0.01.
        QCOMPARE(roundTo(q.value(3).toDouble(), 6), 19.86);
        QCOMPARE(roundTo(q.value(4).toDouble(), 6), -0.01);
        QVERIFY(q.next());
        QCOMPARE(roundTo(q.value(0).toDouble(), 6), 4.85);
        QCOMPARE(roundTo(q.value(1).toDouble(), 6), 4.85);
        QCOMPARE(roundTo(q.value(2).toDouble(), 6), 4.41); // 4.85 / 1.1
        QCOMPARE(roundTo(q.value(3).toDouble(), 6), 4.41);
        // The 10 tax is taken out of 4.85: 4.85 - 4.41 = 0.44.
        QCOMPARE(roundTo(q.value(4).toDouble(), 6), 0.44);
    }

    void postPosSale_data()
    {
        // cs_kp turns on the invoice register rows; cs_cs032 turns on FIFO lot costing.
        QTest::addColumn<bool>("invoices");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("plain") << false << false;
        QTest::newRow("invoices and FIFO lots") << true << true;
    }
    void postPosSale()
    {
        QFETCH(bool, invoices);
        QFETCH(bool, fifo);
        TestDb db;
        resetParams();
        params().cs_kp = invoices ? "1" : "0";
        params().cs_cs032 = fifo ? "1" : "";
        // A fixed clock makes the posting date 2024-05-03 and the month row '2024-05', which the
        // checks below expect.
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        // earlier books: a cash row and a customer balance of 30
        insertRow("jxc_xjyh", {{"xj_rq", "2024-05-01"},
                               {"gl_djh", "X0"},
                               {"xj_je", 100},
                               {"xj_kmmc", "现金"},
                               {"xj_chk", "1"},
                               {"xj_ljje", 100}});
        insertRow("jxc_ysyfk", {{"k_ghskh", "100001"},
                                {"k_type", "kh"},
                                {"k_rq", "2024-05-01"},
                                {"k_yfje", 30},
                                {"k_sfje", 0},
                                {"k_qcje", 0},
                                {"k_ljje", 30},
                                {"gl_djh", "X0"}});
        // G1 lots: 1 at 3 (older) and 5 at 5; G2 lot: 20 pieces at 1.5; their gl_sysl sums to 26.
        lot("CJ1", "2024-01-01", "G1", 3, 1);
        lot("CJ2", "2024-02-01", "G1", 5, 5);
        lot("CJ3", "2024-02-01", "G2", 1.5, 20);
        // A gift is one G1 piece with amount 0 but a stored cost of 4.
        Line gift = g1(1);
        gift.amount = 0;
        gift.gift = "(赠品)";
        const QString djh = "XS2405030001";
        // Due is 20 + 50 + 0 = 70, with no rounding, so paid is also 70.
        storeSale(djh, {g1(2), g2Box(1), gift});
        // POS rows are taken before posting; the last check shows the posting leaves them as the
        // payment wrote them.
        const QStringList posRows = snapshot().filter("jxc_pos");

        ::till::postPosSale(djh);

        // cash journal with its running balance
        QSqlQuery x = openSelect("select xj_rq,xj_dlx,xj_je,u_name,ghs_name,ghs_sn,ck_name,xj_kmmc,xj_note,a_name,"
                                 "xj_chk,xj_ljje from jxc_xjyh where gl_djh=?",
                                 {djh});
        QVERIFY(x.next());
        QCOMPARE(x.value(0).toString(), QString("2024-05-03"));
        QCOMPARE(x.value(1).toString(), QString("商品销售"));
        QCOMPARE(x.value(2).toDouble(), 70.0);
        QCOMPARE(x.value(3).toString(), QString("张三"));
        QCOMPARE(x.value(4).toString(), QString("零售客户"));
        QCOMPARE(x.value(5).toString(), QString("100001"));
        QCOMPARE(x.value(6).toString(), QString("主仓"));
        QCOMPARE(x.value(7).toString(), QString("现金"));
        QCOMPARE(x.value(8).toString(), QString(" 备注"));
        QCOMPARE(x.value(9).toString(), kOp);
        QCOMPARE(x.value(10).toString(), QString("1"));
        // The running cash balance continues from the earlier 100: 100 + 70 = 170.
        QCOMPARE(x.value(11).toDouble(), 170.0);
        QVERIFY(!x.next());

        // receivables: payable = paid, the balance stays 30 and reaches the customer
        QSqlQuery k = openSelect("select k_ghskh,a_name,u_sn,k_fkfs,k_sfje,k_yhje,k_qcje,k_ljje,k_yfje,k_type,k_djlx,"
                                 "k_djtxt,k_note,k_flag,k_rq from jxc_ysyfk where gl_djh=?",
                                 {djh});
        QVERIFY(k.next());
        QCOMPARE(k.value(0).toString(), QString("100001"));
        QCOMPARE(k.value(1).toString(), kOp);
        QCOMPARE(k.value(2).toString(), QString("100001"));
        QCOMPARE(k.value(3).toString(), QString("现金"));
        QCOMPARE(k.value(4).toDouble(), 70.0);
        QCOMPARE(k.value(5).toDouble(), 0.0);
        QCOMPARE(k.value(6).toDouble(), 0.0);
        // Balance 30 + 70 due - 70 received = 30, and that balance is copied into the customer's
        // kh_lwje.
        QCOMPARE(k.value(7).toDouble(), 30.0);
        QCOMPARE(k.value(8).toDouble(), 70.0);
        QCOMPARE(k.value(9).toString(), QString("kh"));
        QCOMPARE(k.value(10).toString(), QString("XS"));
        QCOMPARE(k.value(11).toString(), QString("商品销售单"));
        QCOMPARE(k.value(12).toString(), QString(" 备注"));
        QCOMPARE(k.value(13).toInt(), 1);
        QCOMPARE(k.value(14).toString(), QString("2024-05-03"));
        QCOMPARE(num("select kh_lwje from jxc_khxx"), 30.0);

        // invoice register only with cs_kp
        if (invoices) {
            QSqlQuery f = openSelect("select fp_sfje,fp_yfje,fp_kpje,fp_ljje,fp_type,fp_djlx,fp_djtxt,fp_check,"
                                     "fp_checker,fp_chkrq,fp_rq,fp_flag from jxc_fpdjb where gl_djh=?",
                                     {djh});
            QVERIFY(f.next());
            QCOMPARE(f.value(0).toDouble(), 70.0);
            QCOMPARE(f.value(1).toDouble(), 70.0);
            QCOMPARE(f.value(2).toDouble(), 0.0);
            QCOMPARE(f.value(3).toDouble(), 70.0); // opened at 0, then 0 + 70 due - 0 invoiced
            QCOMPARE(f.value(4).toString(), QString("kh"));
            QCOMPARE(f.value(5).toString(), QString("XS"));
            QCOMPARE(f.value(6).toString(), QString("商品销售单"));
            QCOMPARE(f.value(7).toInt(), 1);
            QCOMPARE(f.value(8).toString(), kOp);
            QCOMPARE(f.value(9).toString(), QString("2024-05-03"));
            QCOMPARE(f.value(10).toString(), QString("2024-05-03"));
            QCOMPARE(f.value(11).toInt(), 1);
        } else {
            QCOMPARE(num("select count(*) from jxc_fpdjb"), 0.0);
        }

        // profit of the lines before FIFO costing; link keys
        QCOMPARE(num("select ls_lr from jxc_lsxsd"), (20 - 8) + (50 - 20) + (0 - 4.0));
        // Every posted basket line gets id2 equal to its own id and ls_qxsl set to 0.
        QCOMPARE(num("select count(*) from jxc_lsxssp where id2=id and ls_qxsl=0"), 3.0);

        // FIFO lots: 1 at 3 + 1 at 5 for the pair, 10 at 1.5 for the box, 1 at 5 for the gift
        if (fifo) {
            // Four issue rows: CJ1 1 and CJ2 1 for the pair, CJ3 10 for the box, CJ2 1 for the
            // gift; 1 + 1 + 10 + 1 = 13 units.
            QCOMPARE(num("select count(*) from jxc_cklist where gl_djh=?", {djh}), 4.0);
            QCOMPARE(num("select sum(gl_sl) from jxc_cklist where gl_djh=?", {djh}), 13.0);
            // The pair costs 3 + 5 = 8, which happens to equal the stored 2 * 4.
            QCOMPARE(num("select ls_zcb from jxc_lsxssp where gl_djh=? and g_sn='G1' and ls_zje>0", {djh}), 8.0);
            // The box costs 10 * 1.5 = 15 per box instead of the stored 20.
            QCOMPARE(num("select ls_cbj from jxc_lsxssp where gl_djh=? and g_sn='G2'", {djh}), 15.0);
            // CJ2 keeps 5 - 1 - 1 = 3 and CJ3 keeps 20 - 10 = 10.
            QCOMPARE(num("select gl_sysl from jxc_rklist where gl_djh='CJ2'"), 3.0);
            QCOMPARE(num("select gl_sysl from jxc_rklist where gl_djh='CJ3'"), 10.0);
        } else {
            QCOMPARE(num("select count(*) from jxc_cklist"), 0.0);
            // Without FIFO no lot is touched: 1 + 5 + 20 = 26 stays.
            QCOMPARE(num("select sum(gl_sysl) from jxc_rklist"), 26.0);
        }
        // The box line's cost in the ledger is the FIFO cost when FIFO is on, else the stored
        // per-box cost.
        const double boxCost = fifo ? 15 : 20;

        // goods ledger: one row per line, the box line in base units
        QCOMPARE(num("select count(*) from jxc_goodslist where gl_djh=? and gl_flag='xs'", {djh}), 3.0);
        QSqlQuery g = openSelect(
            "select gl_kdrq,g_name,g_jm,dw_name,gl_dj,gl_sl,gl_zje,gl_lr,gl_dzl,u_name,a_name,ck_sn,ck_name,ghs_sn,"
            "ghs_name,gg_name,color_name,gl_sysl,gl_fdmc,gl_dqkc,t_yxq,t_ph,t_mjph,gl_kc,gl_pjjj,gl_kczje,gl_checker,"
            "gl_chkrq,gl_sqsl,gl_sqje,gl_note,t_scrq,gl_taxdj,gl_je,gl_lsj,gl_cbj,gl_zcb,t_udi,id2 "
            "from jxc_goodslist where gl_djh=? and g_sn='G2'",
            {djh});
        QVERIFY(g.next());
        QCOMPARE(g.value(0).toString(), QString("2024-05-03"));
        // The ledger name is the goods name followed by the line's g_tmbz note.
        QCOMPARE(g.value(1).toString(), QString("棉签 大包"));
        QCOMPARE(g.value(2).toString(), QString("MQ"));
        QCOMPARE(g.value(3).toString(), QString("支")); // the goods' base unit
        // The ledger works in base units: 50 per box over 10 pieces gives 5 per piece, with a
        // quantity of 10.
        QCOMPARE(g.value(4).toDouble(), 5.0);           // 50 per box of 10
        QCOMPARE(g.value(5).toDouble(), 10.0);
        QCOMPARE(g.value(6).toDouble(), 50.0);
        // Ledger profit is 50 - 20 = 30 without FIFO, 50 - 15 = 35 with it.
        QCOMPARE(g.value(7).toDouble(), 50 - boxCost);
        QCOMPARE(g.value(8).toDouble(), 1.0);
        QCOMPARE(g.value(9).toString(), QString("张三"));
        QCOMPARE(g.value(10).toString(), kOp);
        QCOMPARE(g.value(11).toString(), QString("001"));
        QCOMPARE(g.value(12).toString(), QString("主仓"));
        QCOMPARE(g.value(13).toString(), QString("100001"));
        QCOMPARE(g.value(14).toString(), QString("零售客户"));
        QCOMPARE(g.value(17).toDouble(), 1.0); // quantity in its own unit
        QCOMPARE(g.value(18).toString(), QString("99"));
        QCOMPARE(g.value(19).toDouble(), 0.0);
        QCOMPARE(g.value(20).toString(), QString("2027-01"));
        QCOMPARE(g.value(21).toString(), QString("B2"));
        QCOMPARE(g.value(22).toString(), QString("M2"));
        // Running quantity 100 - 10 = 90; the average stays 2, so the running value is 180.
        QCOMPARE(g.value(23).toDouble(), 90.0); // moving average recomputed
        QCOMPARE(g.value(24).toDouble(), 2.0);
        QCOMPARE(g.value(25).toDouble(), 180.0);
        QCOMPARE(g.value(26).toString(), kOp);
        QCOMPARE(g.value(27).toString(), QString("2024-05-03"));
        // The before-sale figures: quantity 100 and value 200 from the opening row.
        QCOMPARE(g.value(28).toDouble(), 100.0);
        QCOMPARE(g.value(29).toDouble(), 200.0);
        QCOMPARE(g.value(30).toString(), QString(" 备注"));
        QCOMPARE(g.value(31).toString(), QString("2024-02-01"));
        QCOMPARE(g.value(32).toDouble(), 5.0);
        QCOMPARE(g.value(33).toDouble(), 50.0);
        QCOMPARE(g.value(34).toDouble(), 5.0);
        QCOMPARE(g.value(35).toDouble(), boxCost / 10); // per base unit, from the per-box cost
        QCOMPARE(g.value(36).toDouble(), boxCost);
        QCOMPARE(g.value(37).toString(), QString("U2"));
        // id2 links the ledger row to the basket row it was posted from.
        QCOMPARE(g.value(38).toLongLong(),
                 text("select id from jxc_lsxssp where gl_djh=? and g_sn='G2'", {djh}).toLongLong());
        // The gift's ledger name carries the gift label.
        QCOMPARE(text("select g_name from jxc_goodslist where gl_djh=? and g_sn='G1' and gl_zje=0", {djh}),
                 QString("阿莫西林(赠品)"));
        // the pair then the gift walk G1's average forward: 50 -> 48 -> 47
        QSqlQuery a = openSelect("select gl_sqsl,gl_kc,gl_pjjj,gl_kczje from jxc_goodslist where gl_djh=? and "
                                 "g_sn='G1' order by id",
                                 {djh});
        QVERIFY(a.next());
        // The pair takes G1 from 50 to 48, then the gift from 48 to 47; at an average of 4 the
        // value is 47 * 4 = 188.
        QCOMPARE(a.value(0).toDouble(), 50.0);
        QCOMPARE(a.value(1).toDouble(), 48.0);
        QVERIFY(a.next());
        QCOMPARE(a.value(0).toDouble(), 48.0);
        QCOMPARE(a.value(1).toDouble(), 47.0);
        QCOMPARE(a.value(2).toDouble(), 4.0);
        QCOMPARE(a.value(3).toDouble(), 188.0);

        // warehouse, goods and batch stock
        QSqlQuery s = openSelect("select kc_sl,kc_zsl,kc_xssl from jxc_kcsp where g_sn=? and ck_sn='001'", {"G1"});
        QVERIFY(s.next());
        QCOMPARE(s.value(0).toDouble(), 47.0);
        QCOMPARE(s.value(1).toDouble(), 47.0);
        // kc_xssl counts sold quantity, 2 + 1 for the pair and the gift.
        QCOMPARE(s.value(2).toDouble(), 3.0);
        s = openSelect("select kc_sl,kc_zsl,kc_xssl from jxc_kcsp where g_sn=? and ck_sn='001'", {"G2"});
        QVERIFY(s.next());
        QCOMPARE(s.value(0).toDouble(), 90.0);
        QCOMPARE(s.value(1).toDouble(), 90.0);
        // The box is counted as 10 pieces at every stock level.
        QCOMPARE(s.value(2).toDouble(), 10.0);
        QCOMPARE(num("select g_kc from jxc_goods where g_sn='G1'"), 47.0);
        // g_xspl grows by the number of lines of that goods: 2 for G1 (pair and gift), 1 for G2.
        QCOMPARE(num("select g_xspl from jxc_goods where g_sn='G1'"), 2.0);
        QCOMPARE(num("select g_kc from jxc_goods where g_sn='G2'"), 90.0);
        QCOMPARE(num("select g_xspl from jxc_goods where g_sn='G2'"), 1.0);
        QCOMPARE(num("select t_sl from jxc_tkc where t_ph='B1'"), 47.0);
        QCOMPARE(num("select t_sl from jxc_tkc where t_ph='B2'"), 90.0);
        QCOMPARE(num("select count(*) from jxc_tkc"), 2.0);

        // salesperson counter, log, month rows; the POS rows are the payment's and stay as they were
        QCOMPARE(num("select u_xspl from jxc_user"), 1.0);
        // The log note names the sale and counts its three lines, the two G1 lines included.
        QCOMPARE(text("select log_note from jxc_log order by id desc limit 1"), "审核销售单" + djh + "，共3种商品");
        QCOMPARE(text("select a_name from jxc_log order by id desc limit 1"), kOp);
        // The posting leaves exactly one warehouse stock row for the rounding goods '00000000'.
        QCOMPARE(num("select count(*) from jxc_kcsp where g_sn='00000000' and ck_sn='001'"), 1.0);
        // The month row for 2024-05 holds the stock after the sale: 47 + 90 = 137, valued 47 * 4 +
        // 90 * 2 = 368.
        QCOMPARE(num("select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"), 137.0);
        QCOMPARE(num("select js_zje from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"), 47 * 4 + 90 * 2.0);
        QCOMPARE(snapshot().filter("jxc_pos"), posRows);
    }

    // In mode 1 the rounding line goes through the posting as its own ledger row but not through
    // stock, batches or lots.
    void roundingLineSale()
    {
        TestDb db;
        resetParams();
        params().cs_xsjgts = "1";
        params().cs_cs032 = "1"; // the rounding line must not reach FIFO costing
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        // Ten G1 units at 3, so FIFO could cover both lines.
        lot("CJ1", "2024-01-01", "G1", 3, 10);
        // Due 10 + 8 = 18 with 0.30 written off.
        storeSale("XS1", {g1(1), g1(1, 8)}, 0.30);
        ::till::spreadRounding("XS1", 18, 17.70);
        ::till::postPosSale("XS1");
        QSqlQuery r = openSelect("select gl_je,gl_lr,gl_zje,gl_sl,g_name from jxc_goodslist where gl_djh='XS1' and "
                                 "g_sn='00000000'");
        QVERIFY(r.next());
        // The rounding row carries -0.30 as amount, profit and total, with no quantity and no
        // name.
        QCOMPARE(r.value(0).toDouble(), -0.30);
        QCOMPARE(r.value(1).toDouble(), -0.30);
        QCOMPARE(r.value(2).toDouble(), -0.30);
        QCOMPARE(r.value(3).toDouble(), 0.0);
        QCOMPARE(r.value(4).toString(), QString(""));
        QCOMPARE(num("select xj_je from jxc_xjyh where gl_djh='XS1'"), 17.7);
        // In mode 1 the head due stays at 18; the write-off shows only as the line and in the cash
        // row of 17.7.
        QCOMPARE(num("select ls_yfje from jxc_lsxsd"), 18.0);
        // 18 - 8 - 0.30 = 9.7: the profit takes the stored cost of 4 per line, not the lot cost of
        // 3, and the rounding line's -0.30.
        QCOMPARE(num("select ls_lr from jxc_lsxsd"), 18 - 8 - 0.30);
        // Only the two G1 lines get issue rows; none for the rounding line.
        QCOMPARE(num("select count(*) from jxc_cklist"), 2.0);
        // The stock row for the rounding goods exists but stays at 0.
        QCOMPARE(num("select kc_sl from jxc_kcsp where g_sn='00000000'"), 0.0);
        // No batch row is added for the rounding goods.
        QCOMPARE(num("select count(*) from jxc_tkc"), 2.0);
        // The log counts two lines; the rounding line is not counted.
        QCOMPARE(text("select log_note from jxc_log order by id desc limit 1"), QString("审核销售单XS1，共2种商品"));
    }

    void costRepricingPerSalesUnit()
    {
        TestDb db;
        resetParams();
        // With cs_cs027 set, the posting replaces each line's stored cost by the goods' moving
        // average, scaled to the line's sales unit.
        params().cs_cs027 = "1";
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        // G2's average is 2.5 per piece on the sale date
        const qint64 id = insertRow("jxc_goodslist", {{"gl_flag", "cj"},
                                                      {"gl_djh", "CJ1"},
                                                      {"gl_kdrq", "2024-03-01"},
                                                      {"g_sn", "G2"},
                                                      {"ck_sn", "001"},
                                                      {"gl_sl", 100},
                                                      {"gl_je", 300},
                                                      {"gl_dj", 3}});
        recalcMovingAverage(id);
        QCOMPARE(num("select gl_pjjj from jxc_goodslist where id=?", {id}), 2.5);
        // Two boxes stored at 20 per box, the cost the posting must replace.
        storeSale("XS1", {g2Box(2), g1(1)});
        ::till::postPosSale("XS1");
        QSqlQuery q = openSelect("select ls_cbj,ls_cbj2,ls_zcb from jxc_lsxssp where g_sn='G2'");
        QVERIFY(q.next());
        // 2.5 per piece * 10 pieces = 25 per box, and 25 * 2 boxes = 50 in total.
        QCOMPARE(q.value(0).toDouble(), 25.0); // per box
        QCOMPARE(q.value(1).toDouble(), 2.5);  // per piece
        QCOMPARE(q.value(2).toDouble(), 50.0);
        QCOMPARE(num("select gl_cbj from jxc_goodslist where gl_djh='XS1' and g_sn='G2'"), 2.5);
        QCOMPARE(num("select gl_zcb from jxc_goodslist where gl_djh='XS1' and g_sn='G2'"), 50.0);
        // (100 - 50) + (10 - 4) = 56, so the head profit uses the repriced box cost.
        QCOMPARE(num("select ls_lr from jxc_lsxsd"), (100 - 50) + (10 - 4.0));
    }

    void failureLeavesNothing_data()
    {
        QTest::addColumn<QString>("breakWhat");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing customer") << "customer"
                                          << "单据“XS1”的客户“100001”不存在，不能审核！";
        QTest::newRow("missing salesperson") << "salesperson"
                                             << "单据“XS1”的营业员“100001”不存在，不能审核！";
        QTest::newRow("missing warehouse") << "warehouse"
                                           << "单据“XS1”的仓库“001”不存在，不能审核！";
        QTest::newRow("missing goods") << "goods"
                                       << "单据“XS1”的商品“G2”不存在，不能审核！";
        QTest::newRow("missing head") << "head"
                                      << "找不到单据“XS1”，不能审核！";
        // The box needs 10 pieces of G2 but the batch is cut to 5, and negative stock is off.
        QTest::newRow("short batch, no negative stock") << "stock" << kShort + "G2”：不能销售！";
        // No message is compared here; only the rollback is checked.
        QTest::newRow("failure after stock moved (log table gone)") << "log"
                                                                    << "";
    }
    void failureLeavesNothing()
    {
        QFETCH(QString, breakWhat);
        QFETCH(QString, message);
        TestDb db;
        resetParams();
        // Invoices and FIFO on, negative stock off, so a posting that got through would write to
        // every table the snapshot probes.
        params().cs_kp = "1";
        params().cs_cs032 = "1";
        params().cs_kc = "0";
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        lot("CJ1", "2024-01-01", "G1", 3, 10);
        storeSale("XS1", {g1(2), g2Box(1)});
        // Each case removes or shrinks one thing the posting needs after the sale is stored, so
        // the posting fails at a different step.
        if (breakWhat == "customer")
            execSql("delete from jxc_khxx");
        else if (breakWhat == "salesperson")
            execSql("delete from jxc_user");
        else if (breakWhat == "warehouse")
            execSql("delete from jxc_ckxx");
        else if (breakWhat == "goods")
            execSql("delete from jxc_goods where g_sn='G2'");
        else if (breakWhat == "head")
            execSql("delete from jxc_lsxsd");
        else if (breakWhat == "stock")
            execSql("update jxc_tkc set t_sl=5 where g_sn='G2'");
        else if (breakWhat == "log")
            execSql("drop table jxc_log");
        // With jxc_log dropped the log probe would fail, so both snapshots leave it out.
        const bool withLog = breakWhat != "log";
        const QStringList before = snapshot(withLog);
        try {
            ::till::postPosSale("XS1");
            QFAIL("the posting should have failed");
        } catch (const TillError& e) {
            if (!message.isEmpty())
                QCOMPARE(e.message(), message);
        }
        // The failed posting leaves every count and sum as it was, including the stock moves made
        // before the failure.
        QCOMPARE(snapshot(withLog), before);

        // inside the payment's own transaction the stored sale goes too
        if (breakWhat == "customer") {
            // Taken after the customer was deleted, so it is the state before XS2 was stored.
            const QStringList clean = snapshot();
            try {
                // As the payment save does: one transaction and the posting lock around storing
                // and posting; commit is never reached.
                Transaction tx;
                lockForPosting(kPostingLock);
                storeSale("XS2", {g1(1)});
                ::till::postPosSale("XS2");
                tx.commit();
                QFAIL("the posting should have failed");
            } catch (const TillError&) {
            }
            // The rows stored for XS2 are gone as well, not only the posting's rows.
            QCOMPARE(snapshot(), clean);
        }
    }

    void batchRecheck_data()
    {
        QTest::addColumn<QString>("negativeAllowed");
        QTest::addColumn<double>("onHand");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<double>("after");
        QTest::newRow("enough") << "0" << 3.0 << false << 0.0;
        // Two lines of 1 and 2 from one batch need 3 against 2 on hand.
        QTest::newRow("two lines of one batch exceed it") << "0" << 2.0 << true << 2.0;
        QTest::newRow("nothing left (sold by another till)") << "0" << 0.0 << true << 0.0;
        // With negative stock allowed, 2 - 3 leaves the batch at -1.
        QTest::newRow("negative stock allowed") << "1" << 2.0 << false << -1.0;
    }
    void batchRecheck()
    {
        QFETCH(QString, negativeAllowed);
        QFETCH(double, onHand);
        QFETCH(bool, refused);
        TestDb db;
        resetParams();
        params().cs_kc = negativeAllowed;
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop(onHand);
        storeSale("XS1", {g1(1), g1(2)});
        const QStringList before = snapshot();
        bool threw = false;
        try {
            // The recheck runs before the posting; either call may refuse, and both give the same
            // message.
            verifyBatchStockForSale("XS1");
            ::till::postPosSale("XS1");
        } catch (const TillError& e) {
            threw = true;
            QCOMPARE(e.message(), kShort + "G1”：不能销售！");
        }
        QCOMPARE(threw, refused);
        // A refusal leaves every table as it was.
        if (refused)
            QCOMPARE(snapshot(), before);
        QTEST(num("select t_sl from jxc_tkc where g_sn='G1'"), "after");
    }

    void runningBalancesFromAnEarlierDate()
    {
        TestDb db;
        resetParams();
        // rows posted out of date order are re-walked from the date of the change
        insertRow("jxc_xjyh", {{"xj_rq", "2024-05-01"}, {"xj_je", 10}, {"xj_kmmc", "现金"}, {"xj_chk", "1"}});
        insertRow("jxc_xjyh", {{"xj_rq", "2024-05-03"}, {"xj_je", 5}, {"xj_kmmc", "现金"}, {"xj_chk", "1"}});
        insertRow("jxc_xjyh", {{"xj_rq", "2024-05-02"}, {"xj_je", 7}, {"xj_kmmc", "现金"}, {"xj_chk", "1"}});
        insertRow("jxc_xjyh", {{"xj_rq", "2024-05-02"}, {"xj_je", 99}, {"xj_kmmc", "银行"}, {"xj_chk", "1"}});
        insertRow("jxc_xjyh", {{"xj_rq", "2024-05-02"}, {"xj_je", 50}, {"xj_kmmc", "现金"}, {"xj_chk", "0"}});
        // Walks the cash account's running balance from that date in date order over checked rows
        // only.
        recalcCashBalance("现金", "2024-01-01");
        // 10 + 7 + 5 = 22: the unchecked 50 and the other account's 99 are left out.
        QCOMPARE(num("select xj_ljje from jxc_xjyh where xj_rq='2024-05-03'"), 22.0);
        QCOMPARE(num("select xj_ljje from jxc_xjyh where xj_rq='2024-05-02' and xj_je=7"), 17.0);
        // The other account's row is not touched, so its balance stays NULL.
        QCOMPARE(getFirstValue("select xj_ljje from jxc_xjyh where xj_kmmc='银行'"), QString());

        // Customer rows: opening 20, due 10, received 4 on 05-01; due 6, received 1 on 05-02;
        // stored balances all 0.
        insertRow("jxc_ysyfk", {{"k_ghskh", "K1"},
                                {"k_type", "kh"},
                                {"k_rq", "2024-05-01"},
                                {"k_qcje", 20},
                                {"k_yfje", 10},
                                {"k_sfje", 4},
                                {"k_ljje", 0}});
        insertRow(
            "jxc_ysyfk",
            {{"k_ghskh", "K1"}, {"k_type", "kh"}, {"k_rq", "2024-05-02"}, {"k_yfje", 6}, {"k_sfje", 1}, {"k_ljje", 0}});
        insertRow("jxc_khxx", {{"kh_sn", "K1"}, {"kh_name", "甲"}});
        // Before the recalculation the stored balance is still 0.
        QCOMPARE(lastBalance("K1", "kh", "2024-05-02"), 0.0);
        recalcBalance("K1", "kh", "2024-05-01");
        // 20 + 10 - 4 = 26 on 05-01.
        QCOMPARE(lastBalance("K1", "kh", "2024-05-01"), 26.0);
        // 26 + 6 - 1 = 31 for any later date.
        QCOMPARE(lastBalance("K1", "kh", "2024-05-09"), 31.0);
        // Before the first row there is no balance, so 0.
        QCOMPARE(lastBalance("K1", "kh", "2024-04-30"), 0.0);
        // The recalculation also writes the last balance into the customer row.
        QCOMPARE(num("select kh_lwje from jxc_khxx"), 31.0);

        insertRow("jxc_fpdjb", {{"fp_ghskh", "K1"},
                                {"fp_type", "kh"},
                                {"fp_rq", "2024-05-01"},
                                {"fp_check", 1},
                                {"fp_yfje", 10},
                                {"fp_kpje", 3},
                                {"fp_qcje", 0}});
        // This 100 row is not checked, so the invoice balance must skip it.
        insertRow("jxc_fpdjb", {{"fp_ghskh", "K1"},
                                {"fp_type", "kh"},
                                {"fp_rq", "2024-05-02"},
                                {"fp_check", 0},
                                {"fp_yfje", 100},
                                {"fp_kpje", 0},
                                {"fp_qcje", 0}});
        recalcInvoiceBalance("K1", "kh", "2024-05-01");
        // 10 due - 3 invoiced = 7; the unchecked 100 adds nothing.
        QCOMPARE(lastInvoiceBalance("K1", "kh", "2024-05-09"), 7.0);
    }

    // The return posting reads its head through the same routine.
    void returnHeadAndJournalRows()
    {
        TestDb db;
        resetParams();
        shop();
        insertRow("jxc_xsthd", {{"gl_djh", "XT1"},
                                {"kh_sn", "100001"},
                                {"u_sn", "100001"},
                                {"ck_sn", "001"},
                                {"th_xsrq", "2024-05-04 09:00:00"},
                                {"th_sfje", -30},
                                {"th_yfje", -30},
                                {"th_fpje", -30},
                                {"th_fpno", ""},
                                {"th_kmmc", "现金"},
                                {"th_note", "退"}});
        // With "xt" the head is read from the return table; the date is the first 10 characters of
        // the return time, and the names are looked up from the codes.
        const PostingHead h = readPostingHead("XT1", "xt");
        QCOMPARE(h.date, QString("2024-05-04"));
        QCOMPARE(h.received, -30.0);
        QCOMPARE(h.payable, -30.0);
        QCOMPARE(h.invoiced, -30.0);
        QCOMPARE(h.salespersonName, QString("张三"));
        QCOMPARE(h.customerName, QString("零售客户"));
        QCOMPARE(h.warehouseName, QString("主仓"));
        writeCashJournal(h, "顾客退货");
        // The last argument is received minus payable, 0 here.
        writeReceivable(h, "XT", "顾客退货单", h.payable, h.received - h.payable);
        // The last argument is payable minus invoiced, also 0 here.
        writeInvoiceRow(h, "XT", "顾客退货单", h.payable, h.payable - h.invoiced);
        QCOMPARE(num("select xj_je from jxc_xjyh where gl_djh='XT1' and xj_dlx='顾客退货'"), -30.0);
        // No earlier cash rows, so the running balance is just -30.
        QCOMPARE(num("select xj_ljje from jxc_xjyh where gl_djh='XT1'"), -30.0);
        // 0 + (-30) due - (-30) received = 0.
        QCOMPARE(num("select k_ljje from jxc_ysyfk where gl_djh='XT1' and k_djlx='XT'"), 0.0);
        QCOMPARE(num("select fp_ljje from jxc_fpdjb where gl_djh='XT1' and fp_djtxt='顾客退货单'"), 0.0);
        // An unknown document raises TillError.
        QVERIFY_THROWS_EXCEPTION(TillError, readPostingHead("XT9", "xt"));
    }

    // A till posts while another till's posting is still open: it must wait for it, not walk
    // the running balances without the other's rows.
    void secondTillWaitsForOpenPosting()
    {
        TestDb db;
        resetParams();
        // Negative stock allowed and a salesperson per till, so the tills share no salesperson row
        // and no stock refusal can occur.
        params().cs_kc = "1";
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        insertRow("jxc_user", {{"u_sn", "200001"}, {"u_name", "甲"}, {"u_xspl", 0}});
        insertRow("jxc_user", {{"u_sn", "200002"}, {"u_name", "乙"}, {"u_xspl", 0}});
        std::atomic<bool> firstPosted{false};
        QStringList errors;
        std::mutex m;
        // Each till stores and posts one sale inside its own transaction on its own connection.
        auto till = [&](int n) {
            const QString name = QStringLiteral("till%1").arg(n);
            {
                // Each thread opens its own named connection, since a Qt SQL connection may only
                // be used from the thread that created it.
                Db::openExtra(name);
            }
            Db::useForThisThread(name);
            try {
                // Till 1 starts only after till 0 has posted but before till 0 commits.
                if (n == 1)
                    while (!firstPosted)
                        QThread::msleep(5);
                Transaction tx;
                storeSale(QStringLiteral("XS%1").arg(n), {g1(1), g2Box(1)}, 0, "2024-05-03 10:00:00",
                          QString::number(200001 + n));
                ::till::postPosSale(QStringLiteral("XS%1").arg(n));
                if (n == 0) {
                    firstPosted = true;
                    // Till 0 keeps its transaction open so that till 1 runs into the open posting.
                    QThread::msleep(700); // the first till keeps its posting open a while
                }
                tx.commit();
            } catch (const TillError& e) {
                std::lock_guard<std::mutex> lock(m);
                errors << e.message();
            }
            Db::useForThisThread(QString());
            {
                // The scope ends the QSqlDatabase handle before removeDatabase, which Qt expects
                // so the connection is no longer in use.
                QSqlDatabase::database(name, false).close();
            }
            QSqlDatabase::removeDatabase(name);
        };
        std::unique_ptr<QThread> a(QThread::create(till, 0));
        std::unique_ptr<QThread> b(QThread::create(till, 1));
        a->start();
        b->start();
        QVERIFY(a->wait(60000));
        QVERIFY(b->wait(60000));
        QCOMPARE(errors, QStringList());
        // XS0's cash row: 10 + 50 = 60.
        QCOMPARE(num("select xj_ljje from jxc_xjyh where gl_djh='XS0'"), 60.0);
        // 60 + 60 = 120: XS1's balance includes XS0's row, so till 1 posted after till 0
        // committed.
        QCOMPARE(num("select xj_ljje from jxc_xjyh where gl_djh='XS1'"), 120.0);
        // XS1 starts from 49, after XS0's unit, and leaves 48.
        QCOMPARE(num("select gl_sqsl from jxc_goodslist where gl_djh='XS1' and g_sn='G1'"), 49.0);
        QCOMPARE(num("select gl_kc from jxc_goodslist where gl_djh='XS1' and g_sn='G1'"), 48.0);
        QCOMPARE(num("select t_sl from jxc_tkc where g_sn='G1'"), 48.0);
    }

    // Several tills post sales of the same goods and batches at once, each on its own connection.
    void concurrentTills_data()
    {
        QTest::addColumn<double>("g1Stock");
        QTest::addColumn<int>("salesPerTill");
        QTest::addColumn<bool>("callerLocks");
        QTest::addColumn<bool>("ownSalesperson"); // and negative stock allowed: no shared row serialises the tills
        // 4 tills * 5 sales = 20 sales against 50 units of G1.
        QTest::newRow("enough stock for every sale") << 50.0 << 5 << false << false;
        // 8 attempts against 5 units of G1: three must be refused.
        QTest::newRow("the last units go only once") << 5.0 << 2 << false << false;
        // The caller takes the posting lock before storing, as the payment save does.
        QTest::newRow("the payment save locks first") << 5.0 << 2 << true << false;
        QTest::newRow("a salesperson per till") << 50.0 << 5 << false << true;
    }
    void concurrentTills()
    {
        // Each row picks the G1 stock, the sales per till, whether the caller locks, and whether
        // each till has its own salesperson.
        QFETCH(double, g1Stock);
        QFETCH(int, salesPerTill);
        QFETCH(bool, callerLocks);
        QFETCH(bool, ownSalesperson);
        TestDb db;
        resetParams();
        // Negative stock is allowed only with a salesperson per till, so that case has no shared
        // row between the tills.
        params().cs_kc = ownSalesperson ? "1" : "0";
        params().cs_kp = "1";
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        // 1000 pieces of G2 cover up to 100 boxes, so G2 is never short here.
        shop(g1Stock, 1000);
        const int tills = 4;
        for (int t = 0; t < tills; ++t)
            insertRow("jxc_user", {{"u_sn", QString::number(200001 + t)}, {"u_name", "导购"}, {"u_xspl", 0}});
        std::atomic<int> posted{0};
        std::mutex m;
        QStringList failures;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < tills; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                const QString name = QStringLiteral("till%1").arg(t);
                {
                    Db::openExtra(name);
                }
                Db::useForThisThread(name);
                for (int i = 0; i < salesPerTill; ++i) {
                    // For example, till 2's sale 3 is numbered "XS2405020003".
                    const QString djh = QStringLiteral("XS24050%1%2").arg(t).arg(i, 4, 10, QLatin1Char('0'));
                    try {
                        Transaction tx;
                        if (callerLocks) // as the payment save does, before its first write
                            lockForPosting(kPostingLock);
                        storeSale(djh, {g1(1), g2Box(1)}, 0, "2024-05-03 10:00:00",
                                  ownSalesperson ? QString::number(200001 + t) : QStringLiteral("100001"));
                        ::till::postPosSale(djh);
                        tx.commit();
                        // Counted only after commit, so a refused sale is never counted.
                        ++posted;
                    } catch (const TillError& e) {
                        std::lock_guard<std::mutex> lock(m);
                        failures << e.message();
                    }
                }
                Db::useForThisThread(QString());
                {
                    QSqlDatabase::database(name, false).close();
                }
                QSqlDatabase::removeDatabase(name);
            }));
            threads.back()->start();
        }
        for (auto& th : threads)
            QVERIFY(th->wait(300000));

        const int attempts = tills * salesPerTill;
        // Short case: min(8, 5) = 5 sold; the other cases sell all 20.
        const int sold = std::min<int>(attempts, int(g1Stock));
        QCOMPARE(posted.load(), sold);
        QCOMPARE(failures.size(), attempts - sold);
        for (const QString& f : failures)
            QCOMPARE(f, kShort + "G1”：不能销售！");
        // stock = opening - sold, on every level
        QCOMPARE(num("select t_sl from jxc_tkc where g_sn='G1'"), g1Stock - sold);
        QCOMPARE(num("select t_sl from jxc_tkc where g_sn='G2'"), 1000.0 - 10 * sold);
        QCOMPARE(num("select kc_sl from jxc_kcsp where g_sn='G1'"), g1Stock - sold);
        // Each sale takes one box of 10 pieces.
        QCOMPARE(num("select kc_xssl from jxc_kcsp where g_sn='G2'"), 10.0 * sold);
        QCOMPARE(num("select g_kc from jxc_goods where g_sn='G1'"), g1Stock - sold);
        QCOMPARE(num("select g_xspl from jxc_goods where g_sn='G2'"), double(sold));
        // Each sale adds 1 to one salesperson's counter.
        QCOMPARE(num("select sum(u_xspl) from jxc_user"), double(sold));
        // the ledger's running quantity ends where the stock is
        QCOMPARE(num("select gl_kc from jxc_goodslist where g_sn='G1' order by gl_kdrq desc,id desc limit 1"),
                 g1Stock - sold);
        QCOMPARE(num("select gl_kc from jxc_goodslist where g_sn='G2' order by gl_kdrq desc,id desc limit 1"),
                 1000.0 - 10 * sold);
        // no half postings: every stored sale has all its rows, failed ones none
        QCOMPARE(num("select count(*) from jxc_lsxsd"), double(sold));
        // Two ledger lines per posted sale, none for a refused one.
        QCOMPARE(num("select count(*) from jxc_goodslist where gl_flag='xs'"), 2.0 * sold);
        QCOMPARE(num("select count(*) from jxc_ysyfk"), double(sold));
        QCOMPARE(num("select count(*) from jxc_fpdjb"), double(sold));
        QCOMPARE(num("select count(*) from jxc_log"), double(sold));
        // All sales fall into one month and one warehouse, so there is a single month row.
        QCOMPARE(num("select count(*) from jxc_kcjs"), 1.0);
        QCOMPARE(num("select count(*) from jxc_kcsp where g_sn='00000000'"), 1.0);
        // running balances equal the sums of their rows, row by row
        double cash = 0;
        // In date then id order, each running cash balance must equal the sum of all amounts up to
        // that row.
        QSqlQuery q = openSelect("select xj_je,xj_ljje from jxc_xjyh order by xj_rq,id");
        int rows = 0;
        while (q.next()) {
            cash += q.value(0).toDouble();
            QCOMPARE(roundTo(q.value(1).toDouble(), 4), roundTo(cash, 4));
            ++rows;
        }
        QCOMPARE(rows, sold);
        // Each sale pays 10 + 50 = 60 in cash.
        QCOMPARE(cash, 60.0 * sold);
        double invoiced = 0;
        q = openSelect("select fp_yfje,fp_kpje,fp_ljje from jxc_fpdjb order by fp_rq,id");
        while (q.next()) {
            // Each invoice row adds its due minus its invoiced amount to the running balance.
            invoiced += q.value(0).toDouble() - q.value(1).toDouble();
            QCOMPARE(roundTo(q.value(2).toDouble(), 4), roundTo(invoiced, 4));
        }
        double qty = g1Stock;
        // The G1 sale rows step the quantity down by one each from the opening stock, with no gaps
        // or repeats.
        q = openSelect("select gl_sqsl,gl_kc from jxc_goodslist where g_sn='G1' and gl_flag='xs' order by gl_kdrq,id");
        while (q.next()) {
            QCOMPARE(q.value(0).toDouble(), qty);
            qty -= 1;
            QCOMPARE(q.value(1).toDouble(), qty);
        }
    }
};

QTEST_GUILESS_MAIN(TstPosting)
#include "tst_posting.moc"
