// Sale posting: rounding-off spread, the posting chain row by row, rollback on failure, several tills at once.
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "fixture.h"
#include "ledgers/posting.h"
#include "ledgers/stockengine.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Exercises the till's sale posting. It spreads a rounding amount over a sale's lines or puts it
// on a separate rounding line, posts a stored POS sale into the cash, receivable, invoice, goods
// ledger, stock and month tables, rolls everything back when a check or write fails, and keeps
// tills that post at once in order. Helpers in the anonymous namespace build a small shop, write a
// paid sale the way the payment save leaves it, and take table snapshots so that a failed posting
// can be compared with its starting state. Each test opens its own TestDb, resets the parameters
// and fixes the clock where dates matter.
const QString kOp = QStringLiteral("收银甲");
// Shared start of the short-stock error text. Tests append the goods code and the closing
// "：不能销售！", so the expected message for G1 is kShort + "G1”：不能销售！".
const QString kShort = QStringLiteral("该单据对应的批号、有效期、生产日期中至少一种商品库存不足，\r\n\r\n“");

// Puts the global parameters back to a default-constructed SystemParams and then sets the few
// values every test assumes. cs_xsjgts "0" selects the mode that spreads rounding over the lines,
// as spreadRounding_data shows. It also makes kOp the session user, whose name the postings write
// into a_name and log rows.
void resetParams()
{
    params() = SystemParams{};
    params().cs_jews = QStringLiteral("2");
    params().cs_xsws = 2;
    params().cs_cbjs = 2;
    params().cs_xsjgts = QStringLiteral("0");
    session().curUserName = kOp;
}

// Runs a query and converts its first column of the first row with toNum. Tests use it for counts
// and sums as well as single values, so a count comes back as a double such as 3.0.
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}
// Returns the first column of the first row as text. runningBalancesFromAnEarlierDate expects an
// empty QString when that value is NULL.
QString text(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p);
}

// A small shop: one warehouse, one salesperson, the retail customer, two goods with a batch each
// and an opening ledger row each (G2 is sold in boxes of 10 pieces).
void shop(double g1Stock = 50, double g2Stock = 100)
{
    // Master rows come first. The posting looks up the warehouse, salesperson, customer and goods,
    // and failureLeavesNothing deletes each of these to force a refusal. u_xspl and g_xspl start
    // at 0 so the per-sale and per-line counters can be checked as absolute values.
    insertRow(u"jxc_ckxx"_s, {{u"ck_sn"_s, u"001"_s}, {u"ck_name"_s, u"主仓"_s}});
    insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"100001"_s}, {u"u_name"_s, u"张三"_s}, {u"u_xspl"_s, 0}});
    insertRow(u"jxc_khxx"_s, {{u"kh_sn"_s, u"100001"_s}, {u"kh_name"_s, u"零售客户"_s}, {u"kh_lwje"_s, 0}});
    insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"G1"_s},
                               {u"g_name"_s, u"阿莫西林"_s},
                               {u"g_jm"_s, u"AMXL"_s},
                               {u"dw_name"_s, u"盒"_s},
                               {u"gg_name"_s, u"10粒"_s},
                               {u"color_name"_s, u"国药准字1"_s},
                               {u"g_pjjj"_s, 4},
                               {u"g_kc"_s, g1Stock},
                               {u"g_xspl"_s, 0}});
    insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"G2"_s},
                               {u"g_name"_s, u"棉签"_s},
                               {u"g_jm"_s, u"MQ"_s},
                               {u"dw_name"_s, u"支"_s},
                               {u"g_pjjj"_s, 2},
                               {u"g_kc"_s, g2Stock},
                               {u"g_xspl"_s, 0}});
    // Batch rows keyed by batch number (B1, B2) plus expiry, production date and the other batch
    // fields. storeSale copies exactly these values onto its lines, so the posting finds a
    // matching batch to draw from.
    test::batchRow(u"G1"_s, u"001"_s, {u"B1"_s, u"2026-12"_s, u"2024-01-01"_s, u"M1"_s, u"U1"_s}, g1Stock);
    test::batchRow(u"G2"_s, u"001"_s, {u"B2"_s, u"2027-01"_s, u"2024-02-01"_s, u"M2"_s, u"U2"_s}, g2Stock);
    test::warehouseStock(u"G1"_s, u"001"_s, g1Stock, 4);
    test::warehouseStock(u"G2"_s, u"001"_s, g2Stock, 2);
    // One opening ("qc") goods-ledger row per goods, worth qty × price. recalcMovingAverage then
    // fills its running quantity and average. For G2 the defaults give 100 at 2, and that is the
    // gl_sqsl 100 and gl_sqje 200 the posting's G2 row starts from.
    for (const auto& [g, qty, price] : {std::tuple{u"G1"_s, g1Stock, 4.0}, std::tuple{u"G2"_s, g2Stock, 2.0}}) {
        const qint64 id = insertRow(u"jxc_goodslist"_s, {{u"gl_flag"_s, u"qc"_s},
                                                         {u"gl_djh"_s, u"QC1"_s},
                                                         {u"gl_kdrq"_s, u"2024-01-01"_s},
                                                         {u"g_sn"_s, g},
                                                         {u"ck_sn"_s, u"001"_s},
                                                         {u"gl_sl"_s, qty},
                                                         {u"gl_je"_s, qty * price},
                                                         {u"gl_dj"_s, price}});
        recalcMovingAverage(id);
    }
}

// One sale line as the tests describe it. qty and price are in the sales unit, and factor converts
// to base units. storeSale derives ls_zsl = qty × factor and ls_cbj2 = cost / factor from these
// fields. A non-empty gift marks a gift line, and note goes to g_tmbz, which the posting appends
// to the goods name in the ledger.
struct Line {
    QString goods;
    double qty;
    double price;
    double amount;
    double cost; // per sales unit
    double factor = 1;
    QString gift;
    QString note; // g_tmbz
};

// One box of G1 per unit, at cost 4, which equals G1's opening average. With factor 1, sales and
// base units coincide.
Line g1(double qty, double price = 10)
{
    return {u"G1"_s, qty, price, qty * price, 4, 1, u""_s, u""_s};
}
// G2 sold by the box of 10 pieces: 50 per box and cost 20 per box, which is 10 × the piece average
// of 2. The note " 大包" is why the ledger row of such a line is named "棉签 大包".
Line g2Box(double qty)
{
    return {u"G2"_s, qty, 50, qty * 50, 20, 10, u""_s, u" 大包"_s};
}

// Writes a paid sale as the payment save leaves it: completed basket rows, POS head and lines,
// retail head. The amount due is the lines' total; `rounding` is written off.
void storeSale(const QString& djh, const QList<Line>& lines, double rounding = 0,
               const QString& when = u"2024-05-03 10:00:00"_s, const QString& salesperson = u"100001"_s)
{
    // profit uses the goods' opening base-unit averages (4 for G1, 2 for G2) times base quantity
    // rather than l.cost. For g2Box(1) that is 50 − 1 × 10 × 2 = 30, and for a zero-amount G1 gift
    // it is 0 − 4.
    double total = 0, profit = 0;
    for (const Line& l : lines) {
        const bool g1 = l.goods == u"G1"_s;
        // Basket rows are written first because the POS lines below are copied from them, and
        // because spreadRounding and the posting read and rewrite these rows. dw_name is "盒" on
        // every basket row, but the ledger row still gets the goods' own base unit.
        insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, djh},
                                    {u"a_name"_s, kOp},
                                    {u"g_sn"_s, l.goods},
                                    {u"dw_name"_s, u"盒"_s},
                                    {u"g_sptm"_s, u""_s},
                                    {u"g_zhxs"_s, l.factor},
                                    {u"ls_sl"_s, l.qty},
                                    {u"ls_zsl"_s, l.qty * l.factor},
                                    {u"ls_cksl"_s, l.qty},
                                    {u"ls_dj"_s, l.price},
                                    {u"ls_dzl"_s, 1},
                                    {u"ls_dhdj"_s, l.price},
                                    {u"ls_je"_s, l.amount},
                                    {u"ls_zje"_s, l.amount},
                                    {u"ls_zhje"_s, l.amount},
                                    {u"ls_taxdj"_s, l.price},
                                    {u"ls_tax"_s, 0},
                                    {u"ls_taxje"_s, 0},
                                    {u"ls_lsj"_s, l.price},
                                    {u"ls_cbj"_s, l.cost},
                                    {u"ls_cbj2"_s, l.cost / l.factor},
                                    {u"ls_zcb"_s, l.cost * l.qty},
                                    {u"t_ph"_s, g1 ? u"B1"_s : u"B2"_s},
                                    {u"t_yxq"_s, g1 ? u"2026-12"_s : u"2027-01"_s},
                                    {u"t_scrq"_s, g1 ? u"2024-01-01"_s : u"2024-02-01"_s},
                                    {u"t_mjph"_s, g1 ? u"M1"_s : u"M2"_s},
                                    {u"t_udi"_s, g1 ? u"U1"_s : u"U2"_s},
                                    {u"t_zp"_s, l.gift},
                                    {u"g_tmbz"_s, l.note},
                                    {u"ls_bz"_s, u""_s},
                                    {u"ls_bz2"_s, u""_s}});
        total += l.amount;
        profit += l.amount - l.qty * l.factor * (g1 ? 4 : 2);
    }
    // The customer pays the lines' total minus the rounding. For total 18 and rounding 0.30 the
    // POS and retail heads record 17.7 paid, and the rounding is stored as pos_mlje/pos_yhje and
    // ls_yhje.
    const double paid = total - rounding;
    insertRow(u"jxc_posxsd"_s,
              {{u"gl_djh"_s, djh},        {u"hy_sn"_s, u""_s},   {u"pos_xsrq"_s, when},    {u"kh_sn"_s, u"100001"_s},
               {u"ck_sn"_s, u"001"_s},    {u"pos_yfje"_s, paid}, {u"pos_sfje"_s, paid},    {u"pos_mlje"_s, rounding},
               {u"pos_yhje"_s, rounding}, {u"a_name"_s, kOp},    {u"u_sn"_s, salesperson}, {u"pos_note"_s, u" "_s},
               {u"pos_zffs"_s, 5},        {u"pos_xj"_s, paid},   {u"pos_czk"_s, 0},        {u"pos_yhk"_s, 0},
               {u"pos_djq"_s, 0},         {u"pos_wxje"_s, 0},    {u"pos_zfbje"_s, 0},      {u"pos_zlje"_s, 0},
               {u"pos_rjid"_s, u""_s},    {u"pos_bcjf"_s, 0},    {u"pos_jfye"_s, 0},       {u"pos_zjf"_s, 0}});
    // POS lines are a column-by-column copy of the basket rows in id order, with ls_ names mapped
    // to pos_ names. The postPosSale test checks that posting leaves these rows and the POS head
    // unchanged.
    execSql(
        u"insert into jxc_posxssp (gl_djh,g_sn,pos_dj,pos_sl,pos_zje,pos_dzl,pos_zhje,a_name,t_yxq,t_ph,t_mjph,"_s
        u"t_scrq,pos_cbj,pos_zcb,pos_lsj,pos_zsl,dw_name,g_sptm,g_zhxs,t_zp,g_tmbz,t_udi) select gl_djh,g_sn,ls_dj,"_s
        u"ls_sl,ls_zje,ls_dzl,ls_zhje,a_name,t_yxq,t_ph,t_mjph,t_scrq,ls_cbj,ls_zcb,ls_lsj,ls_zsl,dw_name,g_sptm,"_s
        u"g_zhxs,t_zp,g_tmbz,t_udi from jxc_lsxssp where gl_djh=? order by id"_s,
        {djh});
    // Retail head as a finished, checked sale: ls_yfje is the full total, ls_sfje is what was
    // paid, and ls_lr is the provisional profit from above. Dates are cut to the first 10
    // characters, "2024-05-03", and the posting dates its cash, receivable and ledger rows with
    // that value.
    insertRow(u"jxc_lsxsd"_s, {{u"gl_djh"_s, djh},
                               {u"kh_sn"_s, u"100001"_s},
                               {u"ck_sn"_s, u"001"_s},
                               {u"ls_xsrq"_s, when.left(10)},
                               {u"ls_yfje"_s, total},
                               {u"ls_sfje"_s, paid},
                               {u"u_sn"_s, salesperson},
                               {u"ls_note"_s, u" 备注"_s},
                               {u"a_name"_s, kOp},
                               {u"ls_yhje"_s, rounding},
                               {u"ls_th"_s, 0},
                               {u"ls_qk"_s, 0},
                               {u"ls_lr"_s, profit},
                               {u"hy_sn"_s, u""_s},
                               {u"pos_zffs"_s, 5},
                               {u"pos_xj"_s, paid},
                               {u"pos_czk"_s, 0},
                               {u"pos_yhk"_s, 0},
                               {u"pos_djq"_s, 0},
                               {u"pos_rjid"_s, u""_s},
                               {u"ls_jsfs"_s, u"0"_s},
                               {u"ls_kmmc"_s, u"现金"_s},
                               {u"ls_status"_s, 1},
                               {u"ls_checker"_s, kOp},
                               {u"ls_chkrq"_s, when.left(10)},
                               {u"ls_dhbz"_s, 1},
                               {u"ls_hkje"_s, 0},
                               {u"ls_fpno"_s, u""_s},
                               {u"ls_fpje"_s, 0},
                               {u"ls_yf"_s, 0},
                               {u"ls_bzf"_s, 0},
                               {u"gl_djh2"_s, u""_s}});
}

// Row counts and sums of every table a posting touches: equal snapshots mean nothing changed.
QStringList snapshot(bool withLog = true)
{
    // Each probe gives one line such as "jxc_kcsp: 3,120,...". section(" from ", 1) keeps the
    // table name as the label, and fmtNum at 6 decimals keeps tiny float noise from hiding a real
    // change or faking one. A table with no rows still yields a line, with count 0.
    QStringList s;
    const QStringList probes{
        u"select count(*),sum(kc_sl),sum(kc_zsl),sum(kc_xssl) from jxc_kcsp"_s,
        u"select count(*),sum(t_sl) from jxc_tkc"_s,
        u"select count(*),sum(g_kc),sum(g_xspl) from jxc_goods"_s,
        u"select count(*),sum(u_xspl) from jxc_user"_s,
        u"select count(*),sum(kh_lwje) from jxc_khxx"_s,
        u"select count(*),sum(ls_cbj),sum(ls_zcb),sum(coalesce(id2,0)),sum(ls_zje) from jxc_lsxssp"_s,
        u"select count(*),sum(ls_lr),sum(ls_yfje),sum(ls_sfje) from jxc_lsxsd"_s,
        u"select count(*),sum(pos_sfje) from jxc_posxsd"_s,
        u"select count(*),sum(pos_zje) from jxc_posxssp"_s,
        u"select count(*),sum(gl_kc),sum(gl_pjjj),sum(gl_sqsl) from jxc_goodslist"_s,
        u"select count(*),sum(xj_je),sum(xj_ljje) from jxc_xjyh"_s,
        u"select count(*),sum(k_ljje) from jxc_ysyfk"_s,
        u"select count(*),sum(fp_ljje) from jxc_fpdjb"_s,
        u"select count(*),sum(gl_zcb) from jxc_cklist"_s,
        u"select count(*),sum(gl_sysl) from jxc_rklist"_s,
        u"select count(*),sum(js_sl),sum(js_zje) from jxc_kcjs"_s,
    };
    for (const QString& p : probes) {
        QSqlQuery q = openSelect(p);
        q.next();
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << fmtNum(q.value(i).toDouble(), 6);
        s << p.section(u" from "_s, 1) + u": "_s + row.join(u',');
    }
    // withLog is false only when the test has dropped jxc_log, since counting from a missing table
    // would fail.
    if (withLog)
        s << u"log: "_s + text(u"select count(*) from jxc_log"_s);
    return s;
}

// Amounts of the real lines in insertion order, without the '00000000' rounding line. Rounding to
// 6 decimals lets the results of spreading compare exactly with literals such as 9.9.
QList<double> lineAmounts(const QString& djh)
{
    QList<double> out;
    QSqlQuery q = openSelect(u"select ls_zje from jxc_lsxssp where gl_djh=? and g_sn<>'00000000' order by id"_s, {djh});
    while (q.next())
        out << roundTo(q.value(0).toDouble(), 6);
    return out;
}

// One purchase lot with its whole quantity still unsold (gl_sysl = gl_sl). With FIFO costing on,
// postPosSale draws from these lots oldest date first and lowers gl_sysl; with it off they stay as
// written.
void lot(const QString& djh, const QString& date, const QString& goods, double unitCost, double qty)
{
    insertRow(u"jxc_rklist"_s, {{u"gl_flag"_s, u"cj"_s},
                                {u"gl_djh"_s, djh},
                                {u"gl_kdrq"_s, date},
                                {u"g_sn"_s, goods},
                                {u"ck_sn"_s, u"001"_s},
                                {u"gl_dj"_s, unitCost},
                                {u"gl_sl"_s, qty},
                                {u"gl_sysl"_s, qty},
                                {u"id2"_s, 1}});
}

} // namespace

class TstPosting : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Qt Test calls this before every test function, so each test starts from the default
    // parameters and the kOp session user even when an earlier test changed them.
    void init()
    {
        resetParams();
        session().curUserName = kOp;
    }

    // Line amounts; a leading "g" marks a gift line.
    void spreadRounding_data()
    {
        // mode is cs_xsjgts. The amounts are G1 lines of quantity 1, where a leading "g" makes a
        // gift line, and rounding is taken off their total. expected holds the line amounts after
        // spreading, and headDue/headPaid hold ls_yfje/ls_sfje of the retail head.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<double>("rounding");
        QTest::addColumn<QList<double>>("expected");
        QTest::addColumn<double>("headDue");
        QTest::addColumn<double>("headPaid");
        QTest::addColumn<double>("pseudo"); // amount of the rounding line, NAN: none
        const QStringList sale{u"10"_s, u"5"_s, u"3"_s};
        // 0.30 over three lines is exactly 0.10 each: 9.9 + 4.9 + 2.9 = 17.7. In mode 0 the head's
        // due becomes that target, which is why headDue equals headPaid in every mode-0 row.
        QTest::newRow("spread 0.30 in one even step")
            << u"0"_s << sale << 0.30 << QList<double>{9.9, 4.9, 2.9} << 17.7 << 17.7 << double(NAN);
        // 0.20 / 3 ≈ 0.0667 rounds up to 0.07 per line, giving 9.93 + 4.93 + 2.93 = 17.79. That is
        // 0.01 below the 17.8 target, and the expected values show the first line getting the 0.01
        // back, 9.94.
        QTest::newRow("spread 0.20: the rounded-up step's overshoot is given back")
            << u"0"_s << sale << 0.20 << QList<double>{9.94, 4.93, 2.93} << 17.8 << 17.8 << double(NAN);
        QTest::newRow("spread 0.01 over three lines ends (step rounds to 0)")
            << u"0"_s << sale << 0.01 << QList<double>{9.99, 5.0, 3.0} << 17.99 << 17.99 << double(NAN);
        // The target is 7.7. Taking 1.0 off each line would push 0.5 and 0.2 below zero, so the
        // expected amounts still sum to 7.7 (7.69 + 0.01 + 0) with no line below zero.
        QTest::newRow("rounding bigger than the small lines")
            << u"0"_s << QStringList{u"10"_s, u"0.5"_s, u"0.2"_s} << 3.0 << QList<double>{7.69, 0.01, 0.0} << 7.7 << 7.7
            << double(NAN);
        // The 0-amount gift takes no share: the 0.40 is split over the two sold lines, 0.20 each.
        QTest::newRow("gift line with 0 amount is left alone")
            << u"0"_s << QStringList{u"10"_s, u"5"_s, u"g0"_s} << 0.40 << QList<double>{9.8, 4.8, 0.0} << 14.6 << 14.6
            << double(NAN);
        QTest::newRow("a zero sold line never goes negative")
            << u"0"_s << QStringList{u"10"_s, u"0"_s} << 0.20 << QList<double>{9.8, 0.0} << 9.8 << 9.8 << double(NAN);
        QTest::newRow("target 0 clears every line")
            << u"0"_s << QStringList{u"10"_s, u"5"_s} << 15.0 << QList<double>{0.0, 0.0} << 0.0 << 0.0 << double(NAN);
        // Mode 1 leaves the lines at 10, 5 and 3 and the head due at 18, and adds one '00000000'
        // line of −0.30 that carries the whole rounding.
        QTest::newRow("rounding line") << u"1"_s << sale << 0.30 << QList<double>{10, 5, 3} << 18.0 << 17.7 << -0.30;
        // Mode 2 changes neither the lines nor the due. headPaid is still 17.7 because storeSale
        // wrote it.
        QTest::newRow("any other mode does nothing")
            << u"2"_s << sale << 0.30 << QList<double>{10, 5, 3} << 18.0 << 17.7 << double(NAN);
    }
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
            // Every line is one unit of G1; mid(1) drops the gift marker before the number is
            // parsed.
            Line l = g1(1, a.mid(a.startsWith(u'g') ? 1 : 0).toDouble());
            if (a.startsWith(u'g'))
                l.gift = u"(赠品)"_s;
            lines << l;
            due += l.amount;
        }
        storeSale(u"XS1"_s, lines, rounding);
        ::till::spreadRounding(u"XS1"_s, due, due - rounding);
        QCOMPARE(lineAmounts(u"XS1"_s), expected);
        QTEST(num(u"select ls_yfje from jxc_lsxsd"_s), "headDue");
        QTEST(num(u"select ls_sfje from jxc_lsxsd"_s), "headPaid");
        // NAN in the pseudo column means no rounding line may exist. Otherwise its amount, ls_je,
        // factor 1 and operator name are checked.
        if (std::isnan(pseudo)) {
            QCOMPARE(num(u"select count(*) from jxc_lsxssp where g_sn='00000000'"_s), 0.0);
        } else {
            QCOMPARE(num(u"select ls_zje from jxc_lsxssp where g_sn='00000000'"_s), pseudo);
            QCOMPARE(num(u"select ls_je from jxc_lsxssp where g_sn='00000000'"_s), pseudo);
            QCOMPARE(num(u"select g_zhxs from jxc_lsxssp where g_sn='00000000'"_s), 1.0);
            QCOMPARE(text(u"select a_name from jxc_lsxssp where g_sn='00000000'"_s), kOp);
            // a second call moves the same line instead of adding one
            ::till::spreadRounding(u"XS1"_s, due, due - 0.5);
            QCOMPARE(num(u"select count(*) from jxc_lsxssp where g_sn='00000000'"_s), 1.0);
            QCOMPARE(num(u"select ls_zje from jxc_lsxssp where g_sn='00000000'"_s), -0.5);
        }
        // a difference below 0.000001 is no rounding at all
        ::till::spreadRounding(u"XS1"_s, 5, 5.0000001);
        QCOMPARE(lineAmounts(u"XS1"_s), expected);
    }

    void spreadPricesFollowAmounts()
    {
        TestDb db;
        resetParams();
        // Two lines, 2 × 10 and 1 × 5. The update below gives the 5.00 line a 10% tax so that the
        // pre-tax fields can be traced.
        Line taxed = g1(1, 5);
        storeSale(u"XS1"_s, {g1(2, 10), taxed}, 0.30);
        execSql(u"update jxc_lsxssp set ls_tax=10 where ls_zje=5"_s);
        ::till::spreadRounding(u"XS1"_s, 25, 24.70);
        QSqlQuery q = openSelect(u"select ls_zje,ls_taxdj,ls_dj,ls_je,ls_taxje from jxc_lsxssp order by id"_s);
        QVERIFY(q.next());
        // Untaxed line: taxed unit price = 19.85 / 2 = 9.925, rounded to 9.93, and with no tax the
        // pre-tax price is the same. ls_je = 9.93 × 2 = 19.86, so the tax-amount field takes the
        // difference, 19.85 − 19.86 = −0.01.
        QCOMPARE(roundTo(q.value(0).toDouble(), 6), 19.85);
        QCOMPARE(roundTo(q.value(1).toDouble(), 6), 9.93); // 9.925 rounds up
        QCOMPARE(roundTo(q.value(2).toDouble(), 6), 9.93);
        QCOMPARE(roundTo(q.value(3).toDouble(), 6), 19.86);
        QCOMPARE(roundTo(q.value(4).toDouble(), 6), -0.01);
        QVERIFY(q.next());
        // Taxed line: 4.85 / 1 = 4.85 including tax, and 4.85 / 1.1 ≈ 4.409 rounds to 4.41 before
        // tax. The tax amount is 4.85 − 4.41 = 0.44.
        QCOMPARE(roundTo(q.value(0).toDouble(), 6), 4.85);
        QCOMPARE(roundTo(q.value(1).toDouble(), 6), 4.85);
        QCOMPARE(roundTo(q.value(2).toDouble(), 6), 4.41); // 4.85 / 1.1
        QCOMPARE(roundTo(q.value(3).toDouble(), 6), 4.41);
        QCOMPARE(roundTo(q.value(4).toDouble(), 6), 0.44);
    }

    void postPosSale_data()
    {
        // invoices sets cs_kp, which makes the posting write an invoice-register row. fifo sets
        // cs_cs032, which turns on lot-based (FIFO) costing from jxc_rklist.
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
        params().cs_kp = invoices ? u"1"_s : u"0"_s;
        params().cs_cs032 = fifo ? u"1"_s : u""_s;
        // A fixed clock gives the checked dates in the journals and in the month row "2024-05" a
        // known value.
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        // earlier books: a cash row and a customer balance of 30
        insertRow(u"jxc_xjyh"_s, {{u"xj_rq"_s, u"2024-05-01"_s},
                                  {u"gl_djh"_s, u"X0"_s},
                                  {u"xj_je"_s, 100},
                                  {u"xj_kmmc"_s, u"现金"_s},
                                  {u"xj_chk"_s, u"1"_s},
                                  {u"xj_ljje"_s, 100}});
        insertRow(u"jxc_ysyfk"_s, {{u"k_ghskh"_s, u"100001"_s},
                                   {u"k_type"_s, u"kh"_s},
                                   {u"k_rq"_s, u"2024-05-01"_s},
                                   {u"k_yfje"_s, 30},
                                   {u"k_sfje"_s, 0},
                                   {u"k_qcje"_s, 0},
                                   {u"k_ljje"_s, 30},
                                   {u"gl_djh"_s, u"X0"_s}});
        // G1 lots of 1 at 3 and 5 at 5 and a G2 lot of 20 at 1.5. The sale needs 2 + 1 G1 and 10
        // G2 pieces, so FIFO uses all of CJ1, part of CJ2 and part of CJ3.
        lot(u"CJ1"_s, u"2024-01-01"_s, u"G1"_s, 3, 1);
        lot(u"CJ2"_s, u"2024-02-01"_s, u"G1"_s, 5, 5);
        lot(u"CJ3"_s, u"2024-02-01"_s, u"G2"_s, 1.5, 20);
        // A gift line: one G1 at amount 0. It still moves stock and costs 4, so it shows up in the
        // profit, the stock counts and the FIFO rows.
        Line gift = g1(1);
        gift.amount = 0;
        gift.gift = u"(赠品)"_s;
        const QString djh = u"XS2405030001"_s;
        storeSale(djh, {g1(2), g2Box(1), gift});
        // Only the POS head and line probes are kept; they are compared after posting to prove the
        // posting leaves them as the payment wrote them.
        const QStringList posRows = snapshot().filter(u"jxc_pos"_s);

        ::till::postPosSale(djh);

        // cash journal with its running balance
        QSqlQuery x = openSelect(u"select xj_rq,xj_dlx,xj_je,u_name,ghs_name,ghs_sn,ck_name,xj_kmmc,xj_note,a_name,"_s
                                 u"xj_chk,xj_ljje from jxc_xjyh where gl_djh=?"_s,
                                 {djh});
        QVERIFY(x.next());
        QCOMPARE(x.value(0).toString(), QString(u"2024-05-03"_s));
        QCOMPARE(x.value(1).toString(), QString(u"商品销售"_s));
        // Cash received is the paid 70 (pair 20 + box 50 + gift 0). Its running balance continues
        // from the earlier 100, giving 170.
        QCOMPARE(x.value(2).toDouble(), 70.0);
        QCOMPARE(x.value(3).toString(), QString(u"张三"_s));
        QCOMPARE(x.value(4).toString(), QString(u"零售客户"_s));
        QCOMPARE(x.value(5).toString(), QString(u"100001"_s));
        QCOMPARE(x.value(6).toString(), QString(u"主仓"_s));
        QCOMPARE(x.value(7).toString(), QString(u"现金"_s));
        QCOMPARE(x.value(8).toString(), QString(u" 备注"_s));
        QCOMPARE(x.value(9).toString(), kOp);
        QCOMPARE(x.value(10).toString(), QString(u"1"_s));
        QCOMPARE(x.value(11).toDouble(), 170.0);
        QVERIFY(!x.next());

        // receivables: payable = paid, the balance stays 30 and reaches the customer
        QSqlQuery k =
            openSelect(u"select k_ghskh,a_name,u_sn,k_fkfs,k_sfje,k_yhje,k_qcje,k_ljje,k_yfje,k_type,k_djlx,"_s
                       u"k_djtxt,k_note,k_flag,k_rq from jxc_ysyfk where gl_djh=?"_s,
                       {djh});
        QVERIFY(k.next());
        QCOMPARE(k.value(0).toString(), QString(u"100001"_s));
        QCOMPARE(k.value(1).toString(), kOp);
        QCOMPARE(k.value(2).toString(), QString(u"100001"_s));
        QCOMPARE(k.value(3).toString(), QString(u"现金"_s));
        // Payable and received are both 70 with no discount, so the customer's running balance
        // stays at the earlier 30. The posting also copies that balance into kh_lwje.
        QCOMPARE(k.value(4).toDouble(), 70.0);
        QCOMPARE(k.value(5).toDouble(), 0.0);
        QCOMPARE(k.value(6).toDouble(), 0.0);
        QCOMPARE(k.value(7).toDouble(), 30.0);
        QCOMPARE(k.value(8).toDouble(), 70.0);
        QCOMPARE(k.value(9).toString(), QString(u"kh"_s));
        QCOMPARE(k.value(10).toString(), QString(u"XS"_s));
        QCOMPARE(k.value(11).toString(), QString(u"商品销售单"_s));
        QCOMPARE(k.value(12).toString(), QString(u" 备注"_s));
        QCOMPARE(k.value(13).toInt(), 1);
        QCOMPARE(k.value(14).toString(), QString(u"2024-05-03"_s));
        QCOMPARE(num(u"select kh_lwje from jxc_khxx"_s), 30.0);

        // invoice register only with cs_kp
        if (invoices) {
            QSqlQuery f = openSelect(u"select fp_sfje,fp_yfje,fp_kpje,fp_ljje,fp_type,fp_djlx,fp_djtxt,fp_check,"_s
                                     u"fp_checker,fp_chkrq,fp_rq,fp_flag from jxc_fpdjb where gl_djh=?"_s,
                                     {djh});
            QVERIFY(f.next());
            QCOMPARE(f.value(0).toDouble(), 70.0);
            QCOMPARE(f.value(1).toDouble(), 70.0);
            QCOMPARE(f.value(2).toDouble(), 0.0);
            // No earlier invoice rows exist, so the running balance starts at 0 and adds this
            // row's 70 due minus 0 invoiced.
            QCOMPARE(f.value(3).toDouble(), 70.0); // opened at 0, then 0 + 70 due - 0 invoiced
            QCOMPARE(f.value(4).toString(), QString(u"kh"_s));
            QCOMPARE(f.value(5).toString(), QString(u"XS"_s));
            QCOMPARE(f.value(6).toString(), QString(u"商品销售单"_s));
            QCOMPARE(f.value(7).toInt(), 1);
            QCOMPARE(f.value(8).toString(), kOp);
            QCOMPARE(f.value(9).toString(), QString(u"2024-05-03"_s));
            QCOMPARE(f.value(10).toString(), QString(u"2024-05-03"_s));
            QCOMPARE(f.value(11).toInt(), 1);
        } else {
            QCOMPARE(num(u"select count(*) from jxc_fpdjb"_s), 0.0);
        }

        // profit of the lines before FIFO costing; link keys
        QCOMPARE(num(u"select ls_lr from jxc_lsxsd"_s), (20 - 8) + (50 - 20) + (0 - 4.0));
        // Every one of the three lines has id2 set to its own id and ls_qxsl at 0. The goods
        // ledger's id2 is then checked against the basket row's id.
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where id2=id and ls_qxsl=0"_s), 3.0);

        // FIFO lots: 1 at 3 + 1 at 5 for the pair, 10 at 1.5 for the box, 1 at 5 for the gift
        if (fifo) {
            // Four issue rows: CJ1 1 at 3 and CJ2 1 at 5 for the pair (cost 8), CJ3 10 at 1.5 for
            // the box (cost 15), and CJ2 1 at 5 for the gift, 13 pieces in all. CJ2 keeps 5 − 2 =
            // 3 and CJ3 keeps 20 − 10 = 10.
            QCOMPARE(num(u"select count(*) from jxc_cklist where gl_djh=?"_s, {djh}), 4.0);
            QCOMPARE(num(u"select sum(gl_sl) from jxc_cklist where gl_djh=?"_s, {djh}), 13.0);
            QCOMPARE(num(u"select ls_zcb from jxc_lsxssp where gl_djh=? and g_sn='G1' and ls_zje>0"_s, {djh}), 8.0);
            QCOMPARE(num(u"select ls_cbj from jxc_lsxssp where gl_djh=? and g_sn='G2'"_s, {djh}), 15.0);
            QCOMPARE(num(u"select gl_sysl from jxc_rklist where gl_djh='CJ2'"_s), 3.0);
            QCOMPARE(num(u"select gl_sysl from jxc_rklist where gl_djh='CJ3'"_s), 10.0);
        } else {
            QCOMPARE(num(u"select count(*) from jxc_cklist"_s), 0.0);
            // Without FIFO nothing is drawn and the lots keep 1 + 5 + 20 = 26.
            QCOMPARE(num(u"select sum(gl_sysl) from jxc_rklist"_s), 26.0);
        }
        // Per-box cost of the G2 line: 15 from the FIFO lot, or the stored 20 (10 × 2) otherwise.
        // The ledger profit and unit cost are derived from it.
        const double boxCost = fifo ? 15 : 20;

        // goods ledger: one row per line, the box line in base units
        QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_djh=? and gl_flag='xs'"_s, {djh}), 3.0);
        QSqlQuery g = openSelect(
            u"select gl_kdrq,g_name,g_jm,dw_name,gl_dj,gl_sl,gl_zje,gl_lr,gl_dzl,u_name,a_name,ck_sn,ck_name,ghs_sn,"_s
            u"ghs_name,gg_name,color_name,gl_sysl,gl_fdmc,gl_dqkc,t_yxq,t_ph,t_mjph,gl_kc,gl_pjjj,gl_kczje,gl_checker,"_s
            u"gl_chkrq,gl_sqsl,gl_sqje,gl_note,t_scrq,gl_taxdj,gl_je,gl_lsj,gl_cbj,gl_zcb,t_udi,id2 "_s
            u"from jxc_goodslist where gl_djh=? and g_sn='G2'"_s,
            {djh});
        QVERIFY(g.next());
        QCOMPARE(g.value(0).toString(), QString(u"2024-05-03"_s));
        QCOMPARE(g.value(1).toString(), QString(u"棉签 大包"_s));
        QCOMPARE(g.value(2).toString(), QString(u"MQ"_s));
        QCOMPARE(g.value(3).toString(), QString(u"支"_s)); // the goods' base unit
        // The box line is written in base units: 1 box becomes 10 pieces at 50 / 10 = 5 each,
        // total still 50. Field 17 keeps the quantity in the sold unit, 1.
        QCOMPARE(g.value(4).toDouble(), 5.0);              // 50 per box of 10
        QCOMPARE(g.value(5).toDouble(), 10.0);
        QCOMPARE(g.value(6).toDouble(), 50.0);
        QCOMPARE(g.value(7).toDouble(), 50 - boxCost);
        QCOMPARE(g.value(8).toDouble(), 1.0);
        QCOMPARE(g.value(9).toString(), QString(u"张三"_s));
        QCOMPARE(g.value(10).toString(), kOp);
        QCOMPARE(g.value(11).toString(), QString(u"001"_s));
        QCOMPARE(g.value(12).toString(), QString(u"主仓"_s));
        QCOMPARE(g.value(13).toString(), QString(u"100001"_s));
        QCOMPARE(g.value(14).toString(), QString(u"零售客户"_s));
        QCOMPARE(g.value(17).toDouble(), 1.0); // quantity in its own unit
        QCOMPARE(g.value(18).toString(), QString(u"99"_s));
        QCOMPARE(g.value(19).toDouble(), 0.0);
        QCOMPARE(g.value(20).toString(), QString(u"2027-01"_s));
        QCOMPARE(g.value(21).toString(), QString(u"B2"_s));
        QCOMPARE(g.value(22).toString(), QString(u"M2"_s));
        // Running figures after the line: 100 − 10 = 90 pieces, the average stays 2, and the stock
        // value is 90 × 2 = 180. The figures before the line are the opening 100 and 200.
        QCOMPARE(g.value(23).toDouble(), 90.0); // moving average recomputed
        QCOMPARE(g.value(24).toDouble(), 2.0);
        QCOMPARE(g.value(25).toDouble(), 180.0);
        QCOMPARE(g.value(26).toString(), kOp);
        QCOMPARE(g.value(27).toString(), QString(u"2024-05-03"_s));
        QCOMPARE(g.value(28).toDouble(), 100.0);
        QCOMPARE(g.value(29).toDouble(), 200.0);
        QCOMPARE(g.value(30).toString(), QString(u" 备注"_s));
        QCOMPARE(g.value(31).toString(), QString(u"2024-02-01"_s));
        QCOMPARE(g.value(32).toDouble(), 5.0);
        QCOMPARE(g.value(33).toDouble(), 50.0);
        QCOMPARE(g.value(34).toDouble(), 5.0);
        // Unit cost per piece is the per-box cost divided by the factor, e.g. 15 / 10 = 1.5 with
        // FIFO. The line's total cost stays per box × boxes.
        QCOMPARE(g.value(35).toDouble(), boxCost / 10); // per base unit, from the per-box cost
        QCOMPARE(g.value(36).toDouble(), boxCost);
        QCOMPARE(g.value(37).toString(), QString(u"U2"_s));
        QCOMPARE(g.value(38).toLongLong(),
                 text(u"select id from jxc_lsxssp where gl_djh=? and g_sn='G2'"_s, {djh}).toLongLong());
        // The gift's ledger row is named with the gift marker appended to the goods name.
        QCOMPARE(text(u"select g_name from jxc_goodslist where gl_djh=? and g_sn='G1' and gl_zje=0"_s, {djh}),
                 QString(u"阿莫西林(赠品)"_s));
        // the pair then the gift walk G1's average forward: 50 -> 48 -> 47
        QSqlQuery a = openSelect(u"select gl_sqsl,gl_kc,gl_pjjj,gl_kczje from jxc_goodslist where gl_djh=? and "_s
                                 u"g_sn='G1' order by id"_s,
                                 {djh});
        QVERIFY(a.next());
        QCOMPARE(a.value(0).toDouble(), 50.0);
        QCOMPARE(a.value(1).toDouble(), 48.0);
        QVERIFY(a.next());
        QCOMPARE(a.value(0).toDouble(), 48.0);
        QCOMPARE(a.value(1).toDouble(), 47.0);
        QCOMPARE(a.value(2).toDouble(), 4.0);
        QCOMPARE(a.value(3).toDouble(), 188.0);

        // warehouse, goods and batch stock
        QSqlQuery s =
            openSelect(u"select kc_sl,kc_zsl,kc_xssl from jxc_kcsp where g_sn=? and ck_sn='001'"_s, {u"G1"_s});
        QVERIFY(s.next());
        QCOMPARE(s.value(0).toDouble(), 47.0);
        QCOMPARE(s.value(1).toDouble(), 47.0);
        // kc_xssl adds up the pieces sold: 2 + 1 for G1 and 10 for G2. kc_zsl equals kc_sl here.
        QCOMPARE(s.value(2).toDouble(), 3.0);
        s = openSelect(u"select kc_sl,kc_zsl,kc_xssl from jxc_kcsp where g_sn=? and ck_sn='001'"_s, {u"G2"_s});
        QVERIFY(s.next());
        QCOMPARE(s.value(0).toDouble(), 90.0);
        QCOMPARE(s.value(1).toDouble(), 90.0);
        QCOMPARE(s.value(2).toDouble(), 10.0);
        QCOMPARE(num(u"select g_kc from jxc_goods where g_sn='G1'"_s), 47.0);
        // g_xspl goes up by one per line, not per piece: G1 has two lines (pair and gift), so 2,
        // and G2 has one, so 1.
        QCOMPARE(num(u"select g_xspl from jxc_goods where g_sn='G1'"_s), 2.0);
        QCOMPARE(num(u"select g_kc from jxc_goods where g_sn='G2'"_s), 90.0);
        QCOMPARE(num(u"select g_xspl from jxc_goods where g_sn='G2'"_s), 1.0);
        // The batch rows go down by the base quantities and no new batch row is made; the count
        // stays at the two opening batches.
        QCOMPARE(num(u"select t_sl from jxc_tkc where t_ph='B1'"_s), 47.0);
        QCOMPARE(num(u"select t_sl from jxc_tkc where t_ph='B2'"_s), 90.0);
        QCOMPARE(num(u"select count(*) from jxc_tkc"_s), 2.0);

        // salesperson counter, log, month rows; the POS rows are the payment's and stay as they were
        QCOMPARE(num(u"select u_xspl from jxc_user"_s), 1.0);
        QCOMPARE(text(u"select log_note from jxc_log order by id desc limit 1"_s),
                 u"审核销售单"_s + djh + u"，共3种商品"_s);
        QCOMPARE(text(u"select a_name from jxc_log order by id desc limit 1"_s), kOp);
        // The posting leaves a stock row for the '00000000' rounding goods in the sale's
        // warehouse, even though this sale has no rounding line.
        QCOMPARE(num(u"select count(*) from jxc_kcsp where g_sn='00000000' and ck_sn='001'"_s), 1.0);
        // The month row sums the warehouse stock after the sale, 47 + 90 = 137 pieces, valued at
        // 47 × 4 + 90 × 2 = 368.
        QCOMPARE(num(u"select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"_s), 137.0);
        QCOMPARE(num(u"select js_zje from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"_s), 47 * 4 + 90 * 2.0);
        QCOMPARE(snapshot().filter(u"jxc_pos"_s), posRows);
    }

    void roundingLineSale()
    {
        TestDb db;
        resetParams();
        // Mode 1 puts the rounding on a '00000000' line, and FIFO is on to show that this line
        // draws no lot.
        params().cs_xsjgts = u"1"_s;
        params().cs_cs032 = u"1"_s; // the rounding line must not reach FIFO costing
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        lot(u"CJ1"_s, u"2024-01-01"_s, u"G1"_s, 3, 10);
        // Lines of 10 and 8 make a total of 18. Spreading with target 17.70 adds a −0.30 rounding
        // line that the posting must carry through.
        storeSale(u"XS1"_s, {g1(1), g1(1, 8)}, 0.30);
        ::till::spreadRounding(u"XS1"_s, 18, 17.70);
        ::till::postPosSale(u"XS1"_s);
        QSqlQuery r = openSelect(u"select gl_je,gl_lr,gl_zje,gl_sl,g_name from jxc_goodslist where gl_djh='XS1' and "_s
                                 u"g_sn='00000000'"_s);
        QVERIFY(r.next());
        // The rounding line gets a ledger row with −0.30 as amount and profit, no quantity and an
        // empty name.
        QCOMPARE(r.value(0).toDouble(), -0.30);
        QCOMPARE(r.value(1).toDouble(), -0.30);
        QCOMPARE(r.value(2).toDouble(), -0.30);
        QCOMPARE(r.value(3).toDouble(), 0.0);
        QCOMPARE(r.value(4).toString(), QString(u""_s));
        QCOMPARE(num(u"select xj_je from jxc_xjyh where gl_djh='XS1'"_s), 17.7);
        // In mode 1 the head's due stays 18 and only the cash received is 17.7. The profit takes
        // the rounding off: 18 − 2 × 4 − 0.30.
        QCOMPARE(num(u"select ls_yfje from jxc_lsxsd"_s), 18.0);
        QCOMPARE(num(u"select ls_lr from jxc_lsxsd"_s), 18 - 8 - 0.30);
        // Only the two G1 lines produce issue rows. The rounding goods' stock stays at 0 and gets
        // no batch row, and the log counts 2 lines.
        QCOMPARE(num(u"select count(*) from jxc_cklist"_s), 2.0);
        QCOMPARE(num(u"select kc_sl from jxc_kcsp where g_sn='00000000'"_s), 0.0);
        QCOMPARE(num(u"select count(*) from jxc_tkc"_s), 2.0);
        QCOMPARE(text(u"select log_note from jxc_log order by id desc limit 1"_s),
                 QString(u"审核销售单XS1，共2种商品"_s));
    }

    void costRepricingPerSalesUnit()
    {
        TestDb db;
        resetParams();
        // cs_cs027 makes the posting re-cost lines from the moving average on the sale date rather
        // than the cost stored by the payment save.
        params().cs_cs027 = u"1"_s;
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        // G2's average is 2.5 per piece on the sale date
        const qint64 id = insertRow(u"jxc_goodslist"_s, {{u"gl_flag"_s, u"cj"_s},
                                                         {u"gl_djh"_s, u"CJ1"_s},
                                                         {u"gl_kdrq"_s, u"2024-03-01"_s},
                                                         {u"g_sn"_s, u"G2"_s},
                                                         {u"ck_sn"_s, u"001"_s},
                                                         {u"gl_sl"_s, 100},
                                                         {u"gl_je"_s, 300},
                                                         {u"gl_dj"_s, 3}});
        recalcMovingAverage(id);
        QCOMPARE(num(u"select gl_pjjj from jxc_goodslist where id=?"_s, {id}), 2.5);
        // The box line was stored at cost 20 per box. After re-costing it must be 2.5 × 10 = 25
        // per box, and 2.5 × 2 boxes × 10 = 50 in total.
        storeSale(u"XS1"_s, {g2Box(2), g1(1)});
        ::till::postPosSale(u"XS1"_s);
        QSqlQuery q = openSelect(u"select ls_cbj,ls_cbj2,ls_zcb from jxc_lsxssp where g_sn='G2'"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 25.0); // per box
        QCOMPARE(q.value(1).toDouble(), 2.5);  // per piece
        QCOMPARE(q.value(2).toDouble(), 50.0);
        QCOMPARE(num(u"select gl_cbj from jxc_goodslist where gl_djh='XS1' and g_sn='G2'"_s), 2.5);
        QCOMPARE(num(u"select gl_zcb from jxc_goodslist where gl_djh='XS1' and g_sn='G2'"_s), 50.0);
        // The head profit is recomputed from the new costs: (2 × 50 − 50) for the boxes plus (10 −
        // 4) for the G1 line, 56.
        QCOMPARE(num(u"select ls_lr from jxc_lsxsd"_s), (100 - 50) + (10 - 4.0));
    }

    void failureLeavesNothing_data()
    {
        // breakWhat names the one thing each row breaks before posting. message is the exact
        // TillError text, and an empty message means only that the call throws.
        QTest::addColumn<QString>("breakWhat");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing customer") << u"customer"_s << u"单据“XS1”的客户“100001”不存在，不能审核！"_s;
        QTest::newRow("missing salesperson") << u"salesperson"_s << u"单据“XS1”的营业员“100001”不存在，不能审核！"_s;
        QTest::newRow("missing warehouse") << u"warehouse"_s << u"单据“XS1”的仓库“001”不存在，不能审核！"_s;
        QTest::newRow("missing goods") << u"goods"_s << u"单据“XS1”的商品“G2”不存在，不能审核！"_s;
        QTest::newRow("missing head") << u"head"_s << u"找不到单据“XS1”，不能审核！"_s;
        // With cs_kc "0" (no negative stock), the G2 batch is cut to 5 pieces while the box line
        // needs 10, so the batch check refuses the sale.
        QTest::newRow("short batch, no negative stock") << u"stock"_s << kShort + u"G2”：不能销售！"_s;
        // Dropping jxc_log lets every check pass and the stock move, and then the write to the log
        // fails. The snapshot proves the stock changes were rolled back as well.
        QTest::newRow("failure after stock moved (log table gone)") << u"log"_s << u""_s;
    }
    void failureLeavesNothing()
    {
        QFETCH(QString, breakWhat);
        QFETCH(QString, message);
        TestDb db;
        resetParams();
        params().cs_kp = u"1"_s;
        params().cs_cs032 = u"1"_s;
        params().cs_kc = u"0"_s;
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        lot(u"CJ1"_s, u"2024-01-01"_s, u"G1"_s, 3, 10);
        storeSale(u"XS1"_s, {g1(2), g2Box(1)});
        if (breakWhat == u"customer"_s)
            execSql(u"delete from jxc_khxx"_s);
        else if (breakWhat == u"salesperson"_s)
            execSql(u"delete from jxc_user"_s);
        else if (breakWhat == u"warehouse"_s)
            execSql(u"delete from jxc_ckxx"_s);
        else if (breakWhat == u"goods"_s)
            execSql(u"delete from jxc_goods where g_sn='G2'"_s);
        else if (breakWhat == u"head"_s)
            execSql(u"delete from jxc_lsxsd"_s);
        else if (breakWhat == u"stock"_s)
            execSql(u"update jxc_tkc set t_sl=5 where g_sn='G2'"_s);
        else if (breakWhat == u"log"_s)
            execSql(u"drop table jxc_log"_s);
        // The log probe is left out of both snapshots for the dropped-table case, since that table
        // can no longer be queried.
        const bool withLog = breakWhat != u"log"_s;
        const QStringList before = snapshot(withLog);
        // The call has to throw. Whatever it wrote before the failure must be gone, which the
        // snapshot comparison after the catch checks.
        try {
            ::till::postPosSale(u"XS1"_s);
            QFAIL("the posting should have failed");
        } catch (const TillError& e) {
            if (!message.isEmpty())
                QCOMPARE(e.message(), message);
        }
        QCOMPARE(snapshot(withLog), before);

        // inside the payment's own transaction the stored sale goes too
        if (breakWhat == u"customer"_s) {
            const QStringList clean = snapshot();
            try {
                Transaction tx;
                // The caller takes the posting lock before its first write, as in concurrentTills
                // with callerLocks. The posting then runs inside that lock.
                lockForPosting(QString::fromLatin1(kPostingLock));
                storeSale(u"XS2"_s, {g1(1)});
                ::till::postPosSale(u"XS2"_s);
                tx.commit();
                QFAIL("the posting should have failed");
            } catch (const TillError&) {
            }
            QCOMPARE(snapshot(), clean);
        }
    }

    void batchRecheck_data()
    {
        // negativeAllowed is cs_kc. onHand is G1's stock in its only batch, B1. after is the batch
        // quantity expected once the calls finish.
        QTest::addColumn<QString>("negativeAllowed");
        QTest::addColumn<double>("onHand");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<double>("after");
        QTest::newRow("enough") << u"0"_s << 3.0 << false << 0.0;
        // Each line (1 and 2) fits into a stock of 2 on its own, but together they need 3 from B1.
        // The check must add up the lines of one batch before comparing.
        QTest::newRow("two lines of one batch exceed it") << u"0"_s << 2.0 << true << 2.0;
        QTest::newRow("nothing left (sold by another till)") << u"0"_s << 0.0 << true << 0.0;
        // With negative stock allowed, 3 is taken from 2 and the batch ends at −1.
        QTest::newRow("negative stock allowed") << u"1"_s << 2.0 << false << -1.0;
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
        // Both lines draw on batch B1, so the sale needs 3 of it.
        storeSale(u"XS1"_s, {g1(1), g1(2)});
        const QStringList before = snapshot();
        bool threw = false;
        try {
            // A refusal may come from the explicit re-check or from the posting. Either way the
            // message must be the G1 short-stock text and nothing may have changed.
            verifyBatchStockForSale(u"XS1"_s);
            ::till::postPosSale(u"XS1"_s);
        } catch (const TillError& e) {
            threw = true;
            QCOMPARE(e.message(), kShort + u"G1”：不能销售！"_s);
        }
        QCOMPARE(threw, refused);
        if (refused)
            QCOMPARE(snapshot(), before);
        QTEST(num(u"select t_sl from jxc_tkc where g_sn='G1'"_s), "after");
    }

    void runningBalancesFromAnEarlierDate()
    {
        TestDb db;
        resetParams();
        // rows posted out of date order are re-walked from the date of the change
        insertRow(u"jxc_xjyh"_s,
                  {{u"xj_rq"_s, u"2024-05-01"_s}, {u"xj_je"_s, 10}, {u"xj_kmmc"_s, u"现金"_s}, {u"xj_chk"_s, u"1"_s}});
        insertRow(u"jxc_xjyh"_s,
                  {{u"xj_rq"_s, u"2024-05-03"_s}, {u"xj_je"_s, 5}, {u"xj_kmmc"_s, u"现金"_s}, {u"xj_chk"_s, u"1"_s}});
        insertRow(u"jxc_xjyh"_s,
                  {{u"xj_rq"_s, u"2024-05-02"_s}, {u"xj_je"_s, 7}, {u"xj_kmmc"_s, u"现金"_s}, {u"xj_chk"_s, u"1"_s}});
        insertRow(u"jxc_xjyh"_s,
                  {{u"xj_rq"_s, u"2024-05-02"_s}, {u"xj_je"_s, 99}, {u"xj_kmmc"_s, u"银行"_s}, {u"xj_chk"_s, u"1"_s}});
        insertRow(u"jxc_xjyh"_s,
                  {{u"xj_rq"_s, u"2024-05-02"_s}, {u"xj_je"_s, 50}, {u"xj_kmmc"_s, u"现金"_s}, {u"xj_chk"_s, u"0"_s}});
        recalcCashBalance(u"现金"_s, u"2024-01-01"_s);
        QCOMPARE(num(u"select xj_ljje from jxc_xjyh where xj_rq='2024-05-03'"_s), 22.0);
        QCOMPARE(num(u"select xj_ljje from jxc_xjyh where xj_rq='2024-05-02' and xj_je=7"_s), 17.0);
        // The bank account is not re-walked, so its xj_ljje stays NULL and text() returns an empty
        // string.
        QCOMPARE(getFirstValue(u"select xj_ljje from jxc_xjyh where xj_kmmc='银行'"_s), QString());

        // Customer rows whose running balance is stored as 0. Recomputed, it is earlier balance +
        // opening + due − received: 0 + 20 + 10 − 4 = 26 on 05-01, then 26 + 6 − 1 = 31 on 05-02.
        insertRow(u"jxc_ysyfk"_s, {{u"k_ghskh"_s, u"K1"_s},
                                   {u"k_type"_s, u"kh"_s},
                                   {u"k_rq"_s, u"2024-05-01"_s},
                                   {u"k_qcje"_s, 20},
                                   {u"k_yfje"_s, 10},
                                   {u"k_sfje"_s, 4},
                                   {u"k_ljje"_s, 0}});
        insertRow(u"jxc_ysyfk"_s, {{u"k_ghskh"_s, u"K1"_s},
                                   {u"k_type"_s, u"kh"_s},
                                   {u"k_rq"_s, u"2024-05-02"_s},
                                   {u"k_yfje"_s, 6},
                                   {u"k_sfje"_s, 1},
                                   {u"k_ljje"_s, 0}});
        insertRow(u"jxc_khxx"_s, {{u"kh_sn"_s, u"K1"_s}, {u"kh_name"_s, u"甲"_s}});
        // Before the re-walk, the last balance up to 05-02 is still the stored 0.
        QCOMPARE(lastBalance(u"K1"_s, u"kh"_s, u"2024-05-02"_s), 0.0);
        recalcBalance(u"K1"_s, u"kh"_s, u"2024-05-01"_s);
        // lastBalance takes the last row on or before the given date: 05-01 includes that day's
        // row (26), a later date gets 31, and a date before every row gives 0. The re-walk also
        // writes the final 31 into kh_lwje.
        QCOMPARE(lastBalance(u"K1"_s, u"kh"_s, u"2024-05-01"_s), 26.0);
        QCOMPARE(lastBalance(u"K1"_s, u"kh"_s, u"2024-05-09"_s), 31.0);
        QCOMPARE(lastBalance(u"K1"_s, u"kh"_s, u"2024-04-30"_s), 0.0);
        QCOMPARE(num(u"select kh_lwje from jxc_khxx"_s), 31.0);

        // Invoice rows: only checked ones count, so the result is 10 due − 3 invoiced = 7, and the
        // unchecked 100 row is left out.
        insertRow(u"jxc_fpdjb"_s, {{u"fp_ghskh"_s, u"K1"_s},
                                   {u"fp_type"_s, u"kh"_s},
                                   {u"fp_rq"_s, u"2024-05-01"_s},
                                   {u"fp_check"_s, 1},
                                   {u"fp_yfje"_s, 10},
                                   {u"fp_kpje"_s, 3},
                                   {u"fp_qcje"_s, 0}});
        insertRow(u"jxc_fpdjb"_s, {{u"fp_ghskh"_s, u"K1"_s},
                                   {u"fp_type"_s, u"kh"_s},
                                   {u"fp_rq"_s, u"2024-05-02"_s},
                                   {u"fp_check"_s, 0},
                                   {u"fp_yfje"_s, 100},
                                   {u"fp_kpje"_s, 0},
                                   {u"fp_qcje"_s, 0}});
        recalcInvoiceBalance(u"K1"_s, u"kh"_s, u"2024-05-01"_s);
        QCOMPARE(lastInvoiceBalance(u"K1"_s, u"kh"_s, u"2024-05-09"_s), 7.0);
    }

    // The return posting reads its head through the same routine.
    void returnHeadAndJournalRows()
    {
        TestDb db;
        resetParams();
        shop();
        // A return head with every amount negative. readPostingHead has to map the th_ columns for
        // kind "xt" and cut the date from "2024-05-04 09:00:00".
        insertRow(u"jxc_xsthd"_s, {{u"gl_djh"_s, u"XT1"_s},
                                   {u"kh_sn"_s, u"100001"_s},
                                   {u"u_sn"_s, u"100001"_s},
                                   {u"ck_sn"_s, u"001"_s},
                                   {u"th_xsrq"_s, u"2024-05-04 09:00:00"_s},
                                   {u"th_sfje"_s, -30},
                                   {u"th_yfje"_s, -30},
                                   {u"th_fpje"_s, -30},
                                   {u"th_fpno"_s, u""_s},
                                   {u"th_kmmc"_s, u"现金"_s},
                                   {u"th_note"_s, u"退"_s}});
        const PostingHead h = readPostingHead(u"XT1"_s, u"xt"_s);
        QCOMPARE(h.date, QString(u"2024-05-04"_s));
        QCOMPARE(h.received, -30.0);
        QCOMPARE(h.payable, -30.0);
        QCOMPARE(h.invoiced, -30.0);
        QCOMPARE(h.salespersonName, QString(u"张三"_s));
        QCOMPARE(h.customerName, QString(u"零售客户"_s));
        QCOMPARE(h.warehouseName, QString(u"主仓"_s));
        writeCashJournal(h, u"顾客退货"_s);
        // The two amounts are the payable and the change to the balance: received − payable = −30
        // − (−30) = 0, so the customer's balance stays 0. The invoice row is built the same way
        // from payable − invoiced.
        writeReceivable(h, u"XT"_s, u"顾客退货单"_s, h.payable, h.received - h.payable);
        writeInvoiceRow(h, u"XT"_s, u"顾客退货单"_s, h.payable, h.payable - h.invoiced);
        QCOMPARE(num(u"select xj_je from jxc_xjyh where gl_djh='XT1' and xj_dlx='顾客退货'"_s), -30.0);
        // No earlier cash rows exist, so the journal's running balance is just this row's −30.
        QCOMPARE(num(u"select xj_ljje from jxc_xjyh where gl_djh='XT1'"_s), -30.0);
        QCOMPARE(num(u"select k_ljje from jxc_ysyfk where gl_djh='XT1' and k_djlx='XT'"_s), 0.0);
        QCOMPARE(num(u"select fp_ljje from jxc_fpdjb where gl_djh='XT1' and fp_djtxt='顾客退货单'"_s), 0.0);
        // A head that does not exist makes readPostingHead throw rather than return an empty head.
        QVERIFY_THROWS_EXCEPTION(TillError, readPostingHead(u"XT9"_s, u"xt"_s));
    }

    // A till posts while another till's posting is still open: it must wait for it, not walk
    // the running balances without the other's rows.
    void secondTillWaitsForOpenPosting()
    {
        TestDb db;
        resetParams();
        // Negative stock is allowed and each till has its own salesperson (200001 + n), so no
        // shared row forces the tills to wait. Only the posting's own locking can keep the second
        // till behind the first.
        params().cs_kc = u"1"_s;
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        shop();
        insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"200001"_s}, {u"u_name"_s, u"甲"_s}, {u"u_xspl"_s, 0}});
        insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"200002"_s}, {u"u_name"_s, u"乙"_s}, {u"u_xspl"_s, 0}});
        std::atomic<bool> firstPosted{false};
        QStringList errors;
        std::mutex m;
        // Each thread opens and uses its own named connection, because a Qt SQL connection may
        // only be used from the thread that created it.
        auto till = [&](int n) {
            const QString name = QStringLiteral("till%1").arg(n);
            {
                Db::openExtra(name);
            }
            Db::useForThisThread(name);
            try {
                // Till 1 waits until till 0 has posted inside its still-open transaction, so its
                // own posting starts while till 0 holds the rows.
                if (n == 1)
                    while (!firstPosted)
                        QThread::msleep(5);
                // The transaction covers the stored sale, the posting and, for till 0, the 700 ms
                // pause. Till 0's rows are committed only after that pause.
                Transaction tx;
                storeSale(QStringLiteral("XS%1").arg(n), {g1(1), g2Box(1)}, 0, u"2024-05-03 10:00:00"_s,
                          QString::number(200001 + n));
                ::till::postPosSale(QStringLiteral("XS%1").arg(n));
                if (n == 0) {
                    firstPosted = true;
                    QThread::msleep(700); // the first till keeps its posting open a while
                }
                tx.commit();
            } catch (const TillError& e) {
                std::lock_guard<std::mutex> lock(m);
                errors << e.message();
            }
            // Dropping the connection for this thread and closing it from an inner scope come
            // before removeDatabase, for the same reason as the open scope above.
            Db::useForThisThread(QString());
            {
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
        // Neither till may fail. With negative stock allowed no sale is refused, so any error
        // means the two postings got in each other's way.
        QCOMPARE(errors, QStringList());
        // XS0 runs first: 10 for G1 + 50 for the box = 60 cash. XS1 continues the balance to 120,
        // which shows it waited for XS0's committed row.
        QCOMPARE(num(u"select xj_ljje from jxc_xjyh where gl_djh='XS0'"_s), 60.0);
        QCOMPARE(num(u"select xj_ljje from jxc_xjyh where gl_djh='XS1'"_s), 120.0);
        // XS1's G1 ledger row starts from 49, the quantity left after XS0, and ends at 48. Batch
        // B1 agrees, so no decrement was lost.
        QCOMPARE(num(u"select gl_sqsl from jxc_goodslist where gl_djh='XS1' and g_sn='G1'"_s), 49.0);
        QCOMPARE(num(u"select gl_kc from jxc_goodslist where gl_djh='XS1' and g_sn='G1'"_s), 48.0);
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn='G1'"_s), 48.0);
    }

    // Several tills post sales of the same goods and batches at once, each on its own connection.
    void concurrentTills_data()
    {
        QTest::addColumn<double>("g1Stock");
        QTest::addColumn<int>("salesPerTill");
        QTest::addColumn<bool>("callerLocks");
        // callerLocks takes the posting lock in the caller's transaction before the sale is
        // stored, as the payment save does.
        QTest::addColumn<bool>("ownSalesperson"); // and negative stock allowed: no shared row serialises the tills
        // 50 G1 pieces cover all 4 × 5 = 20 sales. In the next rows only 5 pieces exist for 8
        // attempts, so exactly 3 sales must be refused.
        QTest::newRow("enough stock for every sale") << 50.0 << 5 << false << false;
        QTest::newRow("the last units go only once") << 5.0 << 2 << false << false;
        QTest::newRow("the payment save locks first") << 5.0 << 2 << true << false;
        QTest::newRow("a salesperson per till") << 50.0 << 5 << false << true;
    }
    void concurrentTills()
    {
        QFETCH(double, g1Stock);
        QFETCH(int, salesPerTill);
        QFETCH(bool, callerLocks);
        QFETCH(bool, ownSalesperson);
        TestDb db;
        resetParams();
        // Negative stock is allowed only with one salesperson per till. Otherwise stock is
        // checked, so the last G1 units can run out.
        params().cs_kc = ownSalesperson ? u"1"_s : u"0"_s;
        params().cs_kp = u"1"_s;
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        // G2 gets 1000 pieces so that its 10 pieces per sale never run short and only G1 limits
        // the sales.
        shop(g1Stock, 1000);
        const int tills = 4;
        for (int t = 0; t < tills; ++t)
            insertRow(u"jxc_user"_s,
                      {{u"u_sn"_s, QString::number(200001 + t)}, {u"u_name"_s, u"导购"_s}, {u"u_xspl"_s, 0}});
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
                    // Sale numbers carry the till and a zero-padded sequence, e.g. till 2, sale 3
                    // gives "XS2405020003", so no two tills store the same number.
                    const QString djh = QStringLiteral("XS24050%1%2").arg(t).arg(i, 4, 10, QLatin1Char('0'));
                    try {
                        Transaction tx;
                        // The lock is taken before storeSale writes its first row. Without
                        // callerLocks the posting has to serialise the tills on its own.
                        if (callerLocks) // as the payment save does, before its first write
                            lockForPosting(QString::fromLatin1(kPostingLock));
                        storeSale(djh, {g1(1), g2Box(1)}, 0, u"2024-05-03 10:00:00"_s,
                                  ownSalesperson ? QString::number(200001 + t) : QStringLiteral("100001"));
                        ::till::postPosSale(djh);
                        tx.commit();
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
        // Each sale takes one G1, so at most g1Stock sales can succeed: min(8, 5) = 5 in the
        // short-stock rows, 20 otherwise.
        const int sold = std::min<int>(attempts, int(g1Stock));
        QCOMPARE(posted.load(), sold);
        QCOMPARE(failures.size(), attempts - sold);
        // Every refusal must be G1's short-stock error. Any other message means the tills clashed
        // in some other way.
        for (const QString& f : failures)
            QCOMPARE(f, kShort + u"G1”：不能销售！"_s);
        // stock = opening - sold, on every level
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn='G1'"_s), g1Stock - sold);
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn='G2'"_s), 1000.0 - 10 * sold);
        QCOMPARE(num(u"select kc_sl from jxc_kcsp where g_sn='G1'"_s), g1Stock - sold);
        QCOMPARE(num(u"select kc_xssl from jxc_kcsp where g_sn='G2'"_s), 10.0 * sold);
        QCOMPARE(num(u"select g_kc from jxc_goods where g_sn='G1'"_s), g1Stock - sold);
        QCOMPARE(num(u"select g_xspl from jxc_goods where g_sn='G2'"_s), double(sold));
        QCOMPARE(num(u"select sum(u_xspl) from jxc_user"_s), double(sold));
        // the ledger's running quantity ends where the stock is
        QCOMPARE(num(u"select gl_kc from jxc_goodslist where g_sn='G1' order by gl_kdrq desc,id desc limit 1"_s),
                 g1Stock - sold);
        QCOMPARE(num(u"select gl_kc from jxc_goodslist where g_sn='G2' order by gl_kdrq desc,id desc limit 1"_s),
                 1000.0 - 10 * sold);
        // no half postings: every stored sale has all its rows, failed ones none
        QCOMPARE(num(u"select count(*) from jxc_lsxsd"_s), double(sold));
        QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_flag='xs'"_s), 2.0 * sold);
        QCOMPARE(num(u"select count(*) from jxc_ysyfk"_s), double(sold));
        QCOMPARE(num(u"select count(*) from jxc_fpdjb"_s), double(sold));
        QCOMPARE(num(u"select count(*) from jxc_log"_s), double(sold));
        QCOMPARE(num(u"select count(*) from jxc_kcjs"_s), 1.0);
        QCOMPARE(num(u"select count(*) from jxc_kcsp where g_sn='00000000'"_s), 1.0);
        // running balances equal the sums of their rows, row by row
        double cash = 0;
        QSqlQuery q = openSelect(u"select xj_je,xj_ljje from jxc_xjyh order by xj_rq,id"_s);
        int rows = 0;
        while (q.next()) {
            cash += q.value(0).toDouble();
            QCOMPARE(roundTo(q.value(1).toDouble(), 4), roundTo(cash, 4));
            ++rows;
        }
        QCOMPARE(rows, sold);
        QCOMPARE(cash, 60.0 * sold);
        double invoiced = 0;
        // The invoice running balance adds due − invoiced for each row, walked in the same date
        // and id order.
        q = openSelect(u"select fp_yfje,fp_kpje,fp_ljje from jxc_fpdjb order by fp_rq,id"_s);
        while (q.next()) {
            invoiced += q.value(0).toDouble() - q.value(1).toDouble();
            QCOMPARE(roundTo(q.value(2).toDouble(), 4), roundTo(invoiced, 4));
        }
        // In date and id order each G1 sale row must start exactly where the one before it ended
        // and take one piece, so no two tills read the same starting quantity.
        double qty = g1Stock;
        q = openSelect(
            u"select gl_sqsl,gl_kc from jxc_goodslist where g_sn='G1' and gl_flag='xs' order by gl_kdrq,id"_s);
        while (q.next()) {
            QCOMPARE(q.value(0).toDouble(), qty);
            qty -= 1;
            QCOMPARE(q.value(1).toDouble(), qty);
        }
    }
};

// A console main without a GUI application object; it runs every private slot of TstPosting as a
// test.
QTEST_GUILESS_MAIN(TstPosting)
#include "tst_posting.moc"
