// Imports of goods, members, opening stock and deliveries: a table of files (every refusal kind, encodings, xlsx with
// shared strings and dates as numbers), second runs, and the books after a posted import and a sale right after it.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "importfiles.h"
#include "imports/importer.h"
#include "imports/importvalues.h"
#include "imports/tablefile.h"
#include "ledgers/stockengine.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "testdb.h"

using namespace Qt::StringLiterals;
using namespace till;
using namespace till::test;

namespace {

const QString kStore = u"100001"_s; // 门店仓, the till's warehouse of the demo shop
const QString kMain = u"100002"_s;  // 总仓
// Operator name used for ringing up and paying; postedBooksAndSaleAfter also logs in as it before
// the sale.
const QString kCashier = u"收银员"_s;

// Runs the query and passes its first value through toNum, so checks can compare it with double
// literals in QCOMPARE.
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

// Returns the query's first value as text, for comparing codes, dates and names exactly.
QString text(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p);
}

// Wraps a braced list of cells as a FileRow, so one row can mix text cells with doubles, which the
// xlsx cases need for number cells.
FileRow row(std::initializer_list<QVariant> cells)
{
    return FileRow(cells);
}

// One expected refusal: "row|column|reason".
QStringList refusalsOf(const ImportReport& r)
{
    // The order follows r.refusals, and QCOMPARE on QStringList is order-sensitive, so each
    // expected list must give its refusals in the order the importer reports them.
    QStringList out;
    for (const ImportRefusal& f : r.refusals)
        out << QStringLiteral("%1|%2|%3").arg(f.row).arg(f.column, f.reason);
    return out;
}

// The demo shop's first goods, with a batch in the till's warehouse and a sale unit.
struct DemoGoods {
    // Filled by demoGoods from the database rather than written as literals, so the expected
    // refusal texts and checks follow whatever the demo shop holds.
    QString sn, barcode, unit;
    QString batch, expiry, made;
    QString unitName, unitBarcode;
    // Stays 1 when the goods has no row in jxc_goodsdw, so multiplying a quantity or dividing a
    // price by it leaves the value as it is.
    double factor = 1;
};

// Reads goods 10000001 in three steps: its barcode and unit from jxc_goods, its lowest-id batch in
// kStore from jxc_tkc, and its lowest-id sale unit from jxc_goodsdw.
DemoGoods demoGoods()
{
    DemoGoods g;
    g.sn = u"10000001"_s;
    QSqlQuery q = openSelect(u"select g_sptm,dw_name from jxc_goods where g_sn=?"_s, {g.sn});
    q.next();
    g.barcode = valueText(q.value(0));
    g.unit = valueText(q.value(1));
    // Lowest id only: the batch number and expiry found here are the ones the stock refusal case
    // reuses to build a conflicting row.
    QSqlQuery b = openSelect(u"select t_ph,t_yxq,t_scrq from jxc_tkc where g_sn=? and ck_sn=? order by id limit 1"_s,
                             {g.sn, kStore});
    b.next();
    g.batch = valueText(b.value(0));
    g.expiry = valueText(b.value(1));
    g.made = valueText(b.value(2));
    QSqlQuery u =
        openSelect(u"select dw_name,g_sptm,g_zhxs from jxc_goodsdw where g_sn=? order by id limit 1"_s, {g.sn});
    // The unit fields are set only when a sale unit row exists; otherwise unitName and unitBarcode
    // stay empty.
    if (u.next()) {
        g.unitName = valueText(u.value(0));
        g.unitBarcode = valueText(u.value(1));
        g.factor = numOf(u.value(2));
    }
    return g;
}

// Rings up the scans and pays in cash; answers the sale's number.
QString sell(const QStringList& scans)
{
    // Reserves a starting number with the XS prefix; the basket may keep the sale under another
    // number, which the loop picks up after each ring-up.
    QString doc = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
    for (const QString& code : scans) {
        // Looks the code up for kStore. An empty result makes sell return an empty string, which
        // callers catch with QVERIFY(!sale.isEmpty()).
        const LookupResult r = setFilterGoods(code, kStore);
        if (r.rows.isEmpty())
            return QString();
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = kCashier;
        // pickRow picks which lookup row gets rung up; postedBooksAndSaleAfter shows which batch
        // it selects by checking the t_ph of the sale line.
        in.price.goods = r.rows.at(r.pickRow);
        in.price.warehouseSn = kStore;
        const RingUpResult added = selectGoods(in);
        if (!added.added())
            return QString();
        // The next scan and the payment must use the number of the document the line went into,
        // not the number reserved at the start.
        doc = added.line.docNumber;
    }
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = kCashier;
    sale.salespersonSn = u"100001"_s;
    sale.warehouseSn = kStore;
    // Pays exactly the basket's amount due in cash, so the payment neither falls short nor leaves
    // change.
    sale.tenders[Tender::Cash] = basketAmountDue(doc, kCashier);
    // Answers the number under which savePaidSale stored the sale; the callers query jxc_lsxssp
    // and jxc_cklist by it.
    return savePaidSale(sale).docNumber;
}

// The posting invariants of every goods and warehouse with stock rows: batch stock adds up to the
// warehouse stock, warehouse stock to the goods' total, the ledger's running quantities step by
// their rows, and the kept month row equals its full recomputation.
void checkBooks(const QString& step)
{
    {
        // For each jxc_kcsp row except the '00000000' goods, compares kc_sl with the sum of t_sl
        // over the batches of the same g_sn and ck_sn. The tolerance of 1e-6 allows for
        // floating-point error in the stored sums.
        QSqlQuery q = openSelect(u"select k.g_sn,k.ck_sn,k.kc_sl,(select sum(t.t_sl) from jxc_tkc t where "
                                 u"t.g_sn=k.g_sn and t.ck_sn=k.ck_sn) "
                                 "from jxc_kcsp k where k.g_sn<>'00000000'"_s);
        while (q.next())
            QVERIFY2(
                std::fabs(numOf(q.value(2)) - numOf(q.value(3))) < 1e-6,
                qPrintable(u"%1: batches of %2 in %3 hold %4, warehouse stock %5"_s.arg(
                    step, valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(3)), valueText(q.value(2)))));
    }
    {
        // Only goods with at least one jxc_kcsp row are compared, so goods that were imported
        // without stock are not checked here.
        QSqlQuery q = openSelect(u"select g.g_sn,g.g_kc,(select sum(k.kc_sl) from jxc_kcsp k where k.g_sn=g.g_sn) from "
                                 "jxc_goods g where exists (select 1 from jxc_kcsp k where k.g_sn=g.g_sn)"_s);
        while (q.next())
            QVERIFY2(std::fabs(numOf(q.value(1)) - numOf(q.value(2))) < 1e-6,
                     qPrintable(u"%1: goods %2 holds %3, its warehouses %4"_s.arg(
                         step, valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)))));
    }
    {
        // Running quantities: each row opens where the row before it closed and moves by its quantity.
        QSqlQuery q = openSelect(u"select g_sn,ck_sn,gl_flag,gl_sl,gl_sqsl,gl_kc,id from jxc_goodslist where "
                                 "g_sn<>'00000000' order by g_sn,ck_sn,gl_kdrq,id"_s);
        // goods, warehouse and closing hold the previous row. The opening check runs only when the
        // pair is unchanged, so the first row of each pair is checked only for its own step.
        QString goods, warehouse;
        double closing = 0;
        while (q.next()) {
            const QString g = valueText(q.value(0)), w = valueText(q.value(1));
            const QString kind = valueText(q.value(2));
            // Example: a cj row that opens at 10 with gl_sl 10 must close at 20, and an xs row
            // that opens at 20 with gl_sl 1 must close at 19.
            const double sl = numOf(q.value(3)), opening = numOf(q.value(4)), after = numOf(q.value(5));
            if (g == goods && w == warehouse)
                QVERIFY2(std::fabs(opening - closing) < 1e-6,
                         qPrintable(u"%1: ledger row %2 opens at %3 after %4"_s.arg(step, valueText(q.value(6)))
                                        .arg(opening)
                                        .arg(closing)));
            // The engine's outflow kinds take their quantity off (a return's negative quantity adds).
            static const QStringList outflow = {u"xt"_s, u"lt"_s, u"xs"_s, u"ly"_s, u"dh"_s, u"jh"_s};
            // Every kind not in the list counts as an inflow, including qc from opening stock and
            // cj from deliveries.
            const double sign = outflow.contains(kind) ? -1 : 1;
            QVERIFY2(std::fabs(after - (opening + sign * sl)) < 1e-6,
                     qPrintable(
                         u"%1: ledger row %2 (%3) closes at %4 from %5 and %6"_s.arg(step, valueText(q.value(6)), kind)
                             .arg(after)
                             .arg(opening)
                             .arg(sl)));
            goods = g;
            warehouse = w;
            closing = after;
        }
    }
    // Depends on Clock::today, so under a fixed clock of 2026-12-11 the month checked is 2026-12.
    const QString month = Clock::today().toString(u"yyyy-MM"_s);
    // refreshMonthStock answers an empty result when the kept month row matches the recomputation;
    // anything else fails the step with its name.
    QVERIFY2(refreshMonthStock(month).isEmpty(), qPrintable(step + u": the kept month row is not the recomputation"_s));
}

// Builds options for one run with the admin operator. dryRun, again and mapFile keep their
// defaults unless a test sets them afterwards.
ImportOptions options(ImportKind kind, const QString& file)
{
    ImportOptions o;
    o.kind = kind;
    o.file = file;
    o.operatorName = u"admin"_s;
    return o;
}

// A table of files and what importing each gives.
struct FileCase {
    // Also serves as the data row tag in files_data, so each name must be unique.
    const char* name;
    // The members are filled by position in fileCases, so their order must not change.
    ImportKind kind;
    FileFormat format;
    // Builds the file's rows from the demo goods, so cases can refer to the demo's real sn,
    // barcode, batch and unit.
    std::function<QList<FileRow>(const DemoGoods&)> rows;
    // Expected report counts. added, changed and unchanged apply to goods and members; received
    // applies to stock and delivery lines.
    int added = 0, changed = 0, unchanged = 0, received = 0;
    std::function<QStringList(const DemoGoods&)> refusals; // empty: none
    // May be empty; files() calls it only when it is set.
    std::function<void(const DemoGoods&)> after;           // checks of what was written
};

// A header row and three new goods. The third has no barcode and a comma inside its name, which
// goodsWritten reads back whole, so the comma must survive the csv round trip.
const QList<FileRow> kGoodsFile = {
    row({u"商品编号"_s, u"条码"_s, u"商品名称"_s, u"规格"_s, u"单位"_s, u"生产厂家"_s, u"批准文号"_s, u"零售价"_s,
         u"会员价"_s, u"进价"_s}),
    row({u"20000001"_s, u"6901234500011"_s, u"医用护理垫"_s, u"60×90cm"_s, u"包"_s, u"安健卫材"_s,
         u"浙械注准20202140001"_s, u"29.5"_s, u"27"_s, u"13"_s}),
    row({u"20000002"_s, u"6901234500028"_s, u"一次性使用口罩"_s, u"10只"_s, u"包"_s, u"安健卫材"_s, u""_s, u"5"_s,
         u""_s, u"2.2"_s}),
    row({u"20000003"_s, u""_s, u"腋下拐杖, 铝合金"_s, u"可调"_s, u"副"_s, u"苏瑞康复"_s, u""_s, u"128"_s, u""_s,
         u"60"_s}),
};

// Shared by the four encodings of kGoodsFile. Each must write the same values, whatever form the
// file stored them in.
void goodsWritten(const DemoGoods&)
{
    QCOMPARE(text(u"select g_name from jxc_goods where g_sn='20000001'"_s), u"医用护理垫"_s);
    // The file has no column for g_jm, so this value comes from the importer, derived from the
    // name.
    QCOMPARE(text(u"select g_jm from jxc_goods where g_sn='20000001'"_s), u"YYHLD"_s);
    QCOMPARE(num(u"select g_lsj from jxc_goods where g_sn='20000001'"_s), 29.5);
    // g_sj gets the retail price from the file, because the file gives no separate sale price.
    QCOMPARE(num(u"select g_sj from jxc_goods where g_sn='20000001'"_s), 29.5); // the price the lookup proposes
    QCOMPARE(num(u"select g_jj from jxc_goods where g_sn='20000001'"_s), 13.0);
    QCOMPARE(text(u"select g_sptm from jxc_goods where g_sn='20000001'"_s), u"6901234500011"_s);
    QCOMPARE(text(u"select g_name from jxc_goods where g_sn='20000003'"_s), u"腋下拐杖, 铝合金"_s);
    // Importing goods posts no stock, so a new goods starts with a g_kc of 0.
    QCOMPARE(num(u"select g_kc from jxc_goods where g_sn='20000003'"_s), 0.0);
}

QList<FileCase> fileCases()
{
    // Rebuilt on every call. files_data takes only names and indices, and files() picks a case by
    // index from a fresh list, so the order must be the same on every call.
    QList<FileCase> c;
    c.append({"goods, UTF-8 csv with BOM",
              ImportKind::Goods,
              FileFormat::CsvBom,
              [](const DemoGoods&) { return kGoodsFile; },
              3,
              0,
              0,
              0,
              {},
              goodsWritten});
    c.append({"goods, UTF-8 csv without BOM",
              ImportKind::Goods,
              FileFormat::Csv,
              [](const DemoGoods&) { return kGoodsFile; },
              3,
              0,
              0,
              0,
              {},
              goodsWritten});
    c.append({"goods, GB18030 csv",
              ImportKind::Goods,
              FileFormat::Gb18030,
              [](const DemoGoods&) { return kGoodsFile; },
              3,
              0,
              0,
              0,
              {},
              goodsWritten});
    c.append({"goods, xlsx with shared strings and number cells",
              ImportKind::Goods,
              FileFormat::Xlsx,
              [](const DemoGoods&) {
                  QList<FileRow> rows = kGoodsFile;
                  // Barcodes and prices as a spreadsheet keeps them: numbers.
                  rows[1][1] = 6901234500011.0;
                  rows[1][7] = 29.5;
                  rows[1][9] = 13.0;
                  rows[2][1] = 6901234500028.0;
                  return rows;
              },
              3,
              0,
              0,
              0,
              {},
              goodsWritten});
    c.append({"goods: other headers, no code (numbered from the series), price update of a known goods",
              ImportKind::Goods,
              FileFormat::Csv,
              [](const DemoGoods& g) {
                  // The headers differ from kGoodsFile and there is no code column. The first row
                  // is a new goods numbered from the series; the second matches the demo goods by
                  // barcode alone.
                  return QList<FileRow>{row({u"条形码"_s, u"品名"_s, u"零售价(元)"_s}),
                                        row({u"6901234500035"_s, u"医用冰袋"_s, u"10"_s}),
                                        row({g.barcode, u""_s, u"0.55"_s})};
              },
              1,
              1,
              0,
              0,
              {},
              [](const DemoGoods& g) {
                  const QString next = text(u"select g_sn from jxc_goods where g_sptm='6901234500035'"_s);
                  QVERIFY(!next.isEmpty());
                  QCOMPARE(next.toLongLong(), g.sn.toLongLong() + 61); // the demo's 61 goods end at 10000061
                  QCOMPARE(num(u"select g_lsj from jxc_goods where g_sn=?"_s, {g.sn}), 0.55);
                  // g_sj follows the new retail price, just as it does for new goods.
                  QCOMPARE(num(u"select g_sj from jxc_goods where g_sn=?"_s, {g.sn}), 0.55);
              }});
    c.append(
        {"goods: every refusal, nothing written", ImportKind::Goods, FileFormat::Csv,
         [](const DemoGoods& g) {
             // Rows are numbered with the header as row 1. Row 2 is valid. The others, in order:
             // negative price, row 2's barcode again, row 2's code again, no code or barcode, a
             // new code with no name, the demo goods' barcode, a price that is not a number, and
             // the reserved code.
             return QList<FileRow>{
                 row({u"商品编号"_s, u"条码"_s, u"商品名称"_s, u"零售价"_s}),
                 row({u"20000001"_s, u"6901234500011"_s, u"医用护理垫"_s, u"29.5"_s}),
                 row({u"20000002"_s, u"6901234500028"_s, u"口罩"_s, u"-5"_s}),
                 row({u"20000003"_s, u"6901234500011"_s, u"拐杖"_s, u"128"_s}),
                 row({u"20000001"_s, u""_s, u"医用护理垫"_s, u"29.5"_s}),
                 row({u""_s, u""_s, u"无编号"_s, u"1"_s}),
                 row({u"20000004"_s, u"6901234500042"_s, u""_s, u"1"_s}),
                 row({u"20000005"_s, g.barcode, u"冒用条码"_s, u"1"_s}),
                 row({u"20000006"_s, u"6901234500059"_s, u"单价有误"_s, u"十二"_s}),
                 row({u"00000000"_s, u""_s, u"保留"_s, u"1"_s}),
             };
         },
         1, 0, 0, 0, // row 2 passes the check; the file is refused all the same
         [](const DemoGoods& g) {
             // Each duplicate refusal names the earlier row it clashes with, and only the later
             // row is refused; row 2 itself stays clean.
             return QStringList{u"3|零售价|不能为负数"_s,
                                u"4|条码|条码已用于第2行的商品"_s,
                                u"5|商品编号|与第2行是同一商品"_s,
                                u"6|商品编号|商品编号和条码不能都为空"_s,
                                u"7|商品名称|新商品必须有商品名称"_s,
                                u"8|条码|条码已属于商品“%1”"_s.arg(g.sn),
                                u"9|零售价|不是数字"_s,
                                u"10|商品编号|“00000000”是系统保留的编号"_s};
         },
         [](const DemoGoods&) { QCOMPARE(num(u"select count(*) from jxc_goods where g_sn like '2000000%'"_s), 0.0); }});

    c.append(
        {"members: new ones with level, birthday and an opening stored value",
         ImportKind::Members,
         FileFormat::Csv,
         [](const DemoGoods&) {
             // Row 2 gives a level, a slashed birthday, points and a stored value. Row 3 leaves
             // the level, points and stored value empty and gives the birthday as eight digits.
             return QList<FileRow>{
                 row({u"卡号"_s, u"姓名"_s, u"手机"_s, u"等级"_s, u"生日"_s, u"积分"_s, u"储值余额"_s}),
                 row({u"9900001"_s, u"周晓燕"_s, u"13900000001"_s, u"银卡会员"_s, u"1990/5/6"_s, u"1200"_s, u"100"_s}),
                 row({u"9900002"_s, u"吴建国"_s, u""_s, u""_s, u"19850312"_s, u""_s, u""_s})};
         },
         2,
         0,
         0,
         0,
         {},
         [](const DemoGoods&) {
             const QString sn = text(u"select hy_sn from jxc_hyxx where hy_bh='9900001'"_s);
             // The level name in the file becomes hl_sn 100002; an empty level gets 100001 (see
             // the second member).
             QCOMPARE(text(u"select hl_sn from jxc_hyxx where hy_sn=?"_s, {sn}), u"100002"_s);
             // The birthday 1990/5/6 is stored zero-padded with dashes.
             QCOMPARE(text(u"select hy_sr from jxc_hyxx where hy_sn=?"_s, {sn}), u"1990-05-06"_s);
             QCOMPARE(text(u"select hy_jm from jxc_hyxx where hy_sn=?"_s, {sn}), u"ZXY"_s);
             QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn=?"_s, {sn}), 1200.0);
             QCOMPARE(num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {sn}), 100.0);
             // The stored value came in through an opening row of the member ledger and the cash journal.
             QCOMPARE(text(u"select xf_zt from jxc_hyxf where hy_sn=?"_s, {sn}), u"期初储值"_s);
             QCOMPARE(num(u"select xf_je from jxc_hyxf where hy_sn=?"_s, {sn}), 100.0);
             // xf_xj is 0 even though xf_je is 100; the opening balance enters through the journal
             // rows below.
             QCOMPARE(num(u"select xf_xj from jxc_hyxf where hy_sn=?"_s, {sn}), 0.0);
             // todayText follows the clock; this case runs with the date fixed by files().
             QCOMPARE(text(u"select xf_rq from jxc_hyxf where hy_sn=?"_s, {sn}), todayText());
             const QString doc = text(u"select gl_djh from jxc_hyxf where hy_sn=?"_s, {sn});
             QVERIFY(doc.startsWith(u"XF"_s));
             QCOMPARE(text(u"select xj_dlx from jxc_xjyh where gl_djh=?"_s, {doc}), u"会员期初储值"_s);
             QCOMPARE(text(u"select xj_kmmc from jxc_xjyh where gl_djh=?"_s, {doc}), u"期初余额"_s);
             QCOMPARE(num(u"select xj_je from jxc_xjyh where gl_djh=?"_s, {doc}), 100.0);
             QCOMPARE(num(u"select xj_ljje from jxc_xjyh where gl_djh=?"_s, {doc}), 100.0);
             // The member without a stored value has no ledger row; its level is the lowest.
             const QString other = text(u"select hy_sn from jxc_hyxx where hy_bh='9900002'"_s);
             QCOMPARE(num(u"select count(*) from jxc_hyxf where hy_sn=?"_s, {other}), 0.0);
             QCOMPARE(text(u"select hl_sn from jxc_hyxx where hy_sn=?"_s, {other}), u"100001"_s);
             QCOMPARE(text(u"select hy_sr from jxc_hyxx where hy_sn=?"_s, {other}), u"1985-03-12"_s);
             // The members are numbered one after the other, in the order of the file.
             QCOMPARE(other.toLongLong(), sn.toLongLong() + 1);
         }});
    c.append({"members: every refusal", ImportKind::Members, FileFormat::Csv,
              [](const DemoGoods&) {
                  // Other header names again: the importer must map these to the same fields as in
                  // the case before.
                  return QList<FileRow>{row({u"会员卡号"_s, u"会员姓名"_s, u"会员等级"_s, u"出生日期"_s, u"积分"_s}),
                                        row({u"9900001"_s, u"周晓燕"_s, u"钻石会员"_s, u""_s, u""_s}),
                                        row({u"9900002"_s, u"吴建国"_s, u""_s, u"1990-13-01"_s, u""_s}),
                                        row({u""_s, u"无卡号"_s, u""_s, u""_s, u""_s}),
                                        row({u"9900003"_s, u"甲"_s, u""_s, u""_s, u""_s}),
                                        row({u"9900003"_s, u"乙"_s, u""_s, u""_s, u""_s}),
                                        row({u"9900004"_s, u""_s, u""_s, u""_s, u""_s}),
                                        row({u"9900005"_s, u"丙"_s, u""_s, u"1990-05"_s, u"-3"_s})};
              },
              1, 0, 0, 0,
              [](const DemoGoods&) {
                  // Rows 5 and 6 share card 9900003, so only row 6 is refused and row 5 makes the
                  // one addition. Row 8 has two faults; both are reported, in column order.
                  return QStringList{u"2|会员等级|会员等级不存在"_s,
                                     u"3|出生日期|日期不正确"_s,
                                     u"4|会员卡号|会员编号必须填写！"_s,
                                     u"6|会员卡号|卡号与第5行重复"_s,
                                     u"7|会员姓名|会员名称必须填写！"_s,
                                     u"8|出生日期|日期要写到日"_s,
                                     u"8|积分|不能为负数"_s};
              },
              [](const DemoGoods&) { QCOMPARE(num(u"select count(*) from jxc_hyxx where hy_bh like '99%'"_s), 0.0); }});
    c.append({"members: a known card is updated, its balances are left to the till",
              ImportKind::Members,
              FileFormat::Csv,
              [](const DemoGoods&) {
                  // 8800001 is a card the demo already holds, so the row counts as a change.
                  return QList<FileRow>{row({u"卡号"_s, u"姓名"_s, u"手机"_s, u"储值余额"_s}),
                                        row({u"8800001"_s, u"陈晓梅"_s, u"13700000000"_s, u"999"_s})};
              },
              0,
              1,
              0,
              0,
              {},
              [](const DemoGoods&) {
                  QCOMPARE(text(u"select hy_mobile from jxc_hyxx where hy_bh='8800001'"_s), u"13700000000"_s);
                  // The 999 in the file is ignored. The balance stays at the demo's 500, because
                  // an import leaves a known member's stored value alone.
                  QCOMPARE(num(u"select hy_zhje from jxc_hyxx where hy_bh='8800001'"_s), 500.0);
              }});

    c.append(
        {"opening stock: batches, a sale unit and dates in every form",
         ImportKind::Stock,
         FileFormat::Csv,
         [](const DemoGoods& g) {
             // The goods is found by sn on rows 2 and 4 and by barcode on row 3. Row 4 counts its
             // quantity in the demo's sale unit. The dates come in three forms: slashes, eight
             // digits and Chinese year-month-day.
             return QList<FileRow>{
                 row({u"商品编号"_s, u"条码"_s, u"批号"_s, u"生产日期"_s, u"有效期"_s, u"灭菌批号"_s, u"UDI"_s,
                      u"数量"_s, u"进价"_s, u"单位"_s}),
                 row({g.sn, u""_s, u"Q1"_s, u"2026/3/1"_s, u"2028-02"_s, u"M1"_s, u"(01)1"_s, u"10"_s, u"4"_s, u""_s}),
                 row({u""_s, g.barcode, u"Q2"_s, u"20260401"_s, u"2028-03-31"_s, u""_s, u""_s, u"5"_s, u""_s, u""_s}),
                 row({g.sn, u""_s, u"Q3"_s, u"2026年4月2日"_s, u"202803"_s, u""_s, u""_s, u"2"_s, u"30"_s, g.unitName}),
             };
         },
         0,
         0,
         0,
         3,
         {},
         [](const DemoGoods& g) {
             auto batch = [&](const QString& ph, const char* column) {
                 return text(u"select %1 from jxc_tkc where g_sn=? and ck_sn=? and t_ph=?"_s.arg(QLatin1String(column)),
                             {g.sn, kStore, ph});
             };
             QCOMPARE(batch(u"Q1"_s, "t_scrq"), u"2026-03-01"_s);
             // A month-only expiry is kept as a month.
             QCOMPARE(batch(u"Q1"_s, "t_yxq"), u"2028-02"_s);
             QCOMPARE(batch(u"Q1"_s, "t_mjph"), u"M1"_s);
             QCOMPARE(batch(u"Q1"_s, "t_udi"), u"(01)1"_s);
             QCOMPARE(toNum(batch(u"Q1"_s, "t_sl")), 10.0);
             QCOMPARE(batch(u"Q2"_s, "t_scrq"), u"2026-04-01"_s);
             // A full-date expiry of 2028-03-31 is cut to its month when stored.
             QCOMPARE(batch(u"Q2"_s, "t_yxq"), u"2028-03"_s);
             QCOMPARE(batch(u"Q3"_s, "t_scrq"), u"2026-04-02"_s);
             // Two of the sale unit are that many base units, at its price per base unit.
             QCOMPARE(toNum(batch(u"Q3"_s, "t_sl")), 2 * g.factor);
             QCOMPARE(num(u"select gl_dj from jxc_goodslist where g_sn=? and t_ph='Q3'"_s, {g.sn}),
                      roundTo(30 / g.factor, 8));
             QCOMPARE(text(u"select gl_flag from jxc_goodslist where g_sn=? and t_ph='Q1'"_s, {g.sn}), u"qc"_s);
             const QString doc = text(u"select gl_djh from jxc_goodslist where g_sn=? and t_ph='Q1'"_s, {g.sn});
             // All three lines share one document with the QC prefix and a 13-character number.
             QVERIFY2(doc.startsWith(u"QC"_s) && doc.size() == 13, qPrintable(doc));
             QCOMPARE(text(u"select gl_flag from jxc_rkd where gl_djh=?"_s, {doc}), u"qc"_s);
             // rk_hs is 3, one for each line of the file.
             QCOMPARE(num(u"select rk_hs from jxc_rkd where gl_djh=?"_s, {doc}), 3.0);
             // Each line is a purchase lot for first-in-first-out cost.
             QCOMPARE(num(u"select count(*) from jxc_rklist where gl_djh=? and gl_sysl=gl_sl"_s, {doc}), 3.0);
             checkBooks(u"opening stock"_s);
         }});
    c.append({"opening stock: every refusal", ImportKind::Stock, FileFormat::Csv,
              [](const DemoGoods& g) {
                  // Row 7 reuses the demo's existing batch with a different expiry. Rows 11 and 12
                  // share batch A10 with different expiries, so only row 12 is refused. Row 11 is
                  // the one line counted as received.
                  return QList<FileRow>{
                      row({u"商品编号"_s, u"批号"_s, u"生产日期"_s, u"有效期"_s, u"数量"_s, u"单位"_s, u"仓库"_s}),
                      row({u"99999999"_s, u"A1"_s, u""_s, u""_s, u"1"_s, u""_s, u""_s}),
                      row({g.sn, u"A2"_s, u"2026-02-30"_s, u""_s, u"1"_s, u""_s, u""_s}),
                      row({g.sn, u"A3"_s, u""_s, u""_s, u"-2"_s, u""_s, u""_s}),
                      row({g.sn, u"A4"_s, u""_s, u""_s, u"0"_s, u""_s, u""_s}),
                      row({g.sn, u"A5"_s, u"2026-05-01"_s, u"2026-04"_s, u"1"_s, u""_s, u""_s}),
                      row({g.sn, g.batch, u""_s, u"2099-01"_s, u"1"_s, u""_s, u""_s}),
                      row({g.sn, u"A7"_s, u""_s, u""_s, u"1"_s, u"吨"_s, u""_s}),
                      row({g.sn, u"A8"_s, u""_s, u""_s, u"1"_s, u""_s, u"后仓"_s}),
                      row({g.sn, u""_s, u""_s, u"2027-01"_s, u"1"_s, u""_s, u""_s}),
                      row({g.sn, u"A10"_s, u""_s, u"2027-01"_s, u"1"_s, u""_s, u""_s}),
                      row({g.sn, u"A10"_s, u""_s, u"2027-02"_s, u"1"_s, u""_s, u""_s}),
                      row({g.sn, u"A12"_s, u""_s, u""_s, u""_s, u""_s, u""_s}),
                  };
              },
              0, 0, 0, 1,
              [](const DemoGoods& g) {
                  // The refusals for rows 6, 7, 8 and 12 quote the conflicting value, taken from
                  // the demo goods or from the row the line clashes with.
                  return QStringList{
                      u"2|商品编号|商品不存在"_s,
                      u"3|生产日期|日期不正确"_s,
                      u"4|数量|数量不能为负数"_s,
                      u"5|数量|数量必须大于0"_s,
                      u"6|有效期|有效期早于生产日期（2026-05-01）"_s,
                      u"7|有效期|该批号已有库存，但有效期为“%1”"_s.arg(g.expiry),
                      u"8|单位|不是该商品的单位（%1）"_s.arg(g.unit),
                      u"9|仓库|仓库不存在"_s,
                      u"10|批号|没有批号：生产日期、有效期、灭菌批号和UDI只能随批号记入"_s,
                      u"12|有效期|与第11行同批号，但有效期为“2027-01”"_s,
                      u"13|数量|数量不能为空"_s,
                  };
              },
              [](const DemoGoods&) {
                  // jxc_rkd holds no rows afterwards, so the refused file posted no document at
                  // all.
                  QCOMPARE(num(u"select count(*) from jxc_rkd"_s), 0.0);
                  QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_djh like 'QC261211%'"_s), 0.0);
              }});
    c.append({"opening stock, xlsx with dates as numbers",
              ImportKind::Stock,
              FileFormat::Xlsx,
              [](const DemoGoods& g) {
                  return QList<FileRow>{
                      row({u"商品编码"_s, u"生产批号"_s, u"生产日期"_s, u"有效期至"_s, u"库存数量"_s, u"成本价"_s}),
                      // 46082 is 2026-03-01 as a spreadsheet counts days; 20280229 and 202802 as typed numbers.
                      row({g.sn.toDouble(), u"N1"_s, 46082.0, 20280229.0, 12.0, 3.25}),
                      row({g.sn.toDouble(), 20260105.0, 46027.0, 202802.0, 1.0, 3.0}),
                  };
              },
              0,
              0,
              0,
              2,
              {},
              [](const DemoGoods& g) {
                  QCOMPARE(text(u"select t_scrq from jxc_tkc where g_sn=? and t_ph='N1'"_s, {g.sn}), u"2026-03-01"_s);
                  QCOMPARE(text(u"select t_yxq from jxc_tkc where g_sn=? and t_ph='N1'"_s, {g.sn}), u"2028-02"_s);
                  QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn=? and t_ph='N1'"_s, {g.sn}), 12.0);
                  // A batch number typed as a number reads as its digits.
                  QCOMPARE(text(u"select t_scrq from jxc_tkc where g_sn=? and t_ph='20260105'"_s, {g.sn}),
                           u"2026-01-05"_s);
                  checkBooks(u"xlsx stock"_s);
              }});
    c.append(
        {"delivery: a purchase receipt into the main warehouse",
         ImportKind::Delivery,
         FileFormat::CsvBom,
         [](const DemoGoods& g) {
             // The warehouse column gives a name, not a sn; both lines must go to kMain.
             return QList<FileRow>{row({u"条码"_s, u"批号"_s, u"有效期"_s, u"数量"_s, u"进价"_s, u"仓库"_s}),
                                   row({g.barcode, u"D1"_s, u"2029-01"_s, u"100"_s, u"0.3"_s, u"总仓"_s}),
                                   row({g.barcode, u"D2"_s, u"2029-02"_s, u"50"_s, u"0.32"_s, u"总仓"_s})};
         },
         0,
         0,
         0,
         2,
         {},
         [](const DemoGoods& g) {
             const QString doc = text(u"select gl_djh from jxc_goodslist where g_sn=? and t_ph='D1'"_s, {g.sn});
             QVERIFY2(doc.startsWith(u"JH"_s), qPrintable(doc));
             // Within one JH document, the ledger rows carry the cj kind, which checkBooks counts
             // as an inflow.
             QCOMPARE(text(u"select gl_flag from jxc_goodslist where gl_djh=? and t_ph='D1'"_s, {doc}), u"cj"_s);
             QCOMPARE(text(u"select ck_sn from jxc_goodslist where gl_djh=? and t_ph='D1'"_s, {doc}), kMain);
             QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn=? and ck_sn=? and t_ph='D2'"_s, {g.sn, kMain}), 50.0);
             // The purchase the last-purchase-price lookup of returns reads.
             QCOMPARE(num(u"select j_status from jxc_jhd where j_sn=?"_s, {doc}), 1.0);
             QCOMPARE(num(u"select count(*) from jxc_jhsp where j_sn=?"_s, {doc}), 2.0);
             // The month row counts the purchase.
             const QString month = Clock::today().toString(u"yyyy-MM"_s);
             // 150 = 100 + 50, the two delivered lines.
             QCOMPARE(num(u"select js_cgsl from jxc_kcjs where js_rq=? and ck_sn=?"_s, {month, kMain}), 150.0);
             // 46 = 100 × 0.3 + 50 × 0.32 = 30 + 16.
             QCOMPARE(num(u"select js_cgje from jxc_kcjs where js_rq=? and ck_sn=?"_s, {month, kMain}), 46.0);
             checkBooks(u"delivery"_s);
         }});
    return c;
}

QString suffixOf(FileFormat f)
{
    // Every format other than Xlsx, the GB18030 one included, is written with a .csv suffix.
    return f == FileFormat::Xlsx ? u".xlsx"_s : u".csv"_s;
}

} // namespace

class TstImports : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Runs after each data row and test function. Without it, a fixed clock from files() or
    // postedBooksAndSaleAfter would carry over into secondRun and stockFilePostedOnce, which never
    // set one.
    void cleanup() { Clock::clearFixed(); }

    void files_data()
    {
        // Only the index goes into the data table; files() rebuilds the case list and takes the
        // case at that index.
        QTest::addColumn<int>("index");
        const QList<FileCase> cases = fileCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).name) << i;
    }

    // Each file on a fresh demo shop: what is added, changed, refused; a refused file writes nothing.
    void files()
    {
        QFETCH(int, index);
        const FileCase c = fileCases().at(index);
        // Each row starts from a fresh demo database, so counts such as the next goods number
        // (10000062) and the empty jxc_rkd hold for every case.
        TestDb db(TestDb::Demo);
        // Fixed to 2026-12-11 10:30, so todayText and the month row are the same on every run.
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 30, 0)));
        TestDb::loginAs(u"admin"_s);
        loadSystemParams();
        const DemoGoods g = demoGoods();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"shop"_s + suffixOf(c.format));
        QVERIFY(writeTableFile(path, c.format, c.rows(g)));
        // Counted before the import, so a refused file can be shown to have left the ledger
        // untouched.
        const double ledgerRows = num(u"select count(*) from jxc_goodslist"_s);

        const ImportReport r = runImport(options(c.kind, path));
        const QStringList expected = c.refusals ? c.refusals(g) : QStringList();
        QCOMPARE(refusalsOf(r), expected);
        // written must be true exactly when no refusal is expected: any refusal stops the whole
        // file.
        QCOMPARE(r.written, expected.isEmpty());
        QCOMPARE(r.added, c.added);
        QCOMPARE(r.changed, c.changed);
        QCOMPARE(r.unchanged, c.unchanged);
        QCOMPARE(r.received, c.received);
        if (!expected.isEmpty()) {
            QCOMPARE(num(u"select count(*) from jxc_goodslist"_s), ledgerRows);
            // The refused rows carry their reasons; the others are not refused.
            for (const ImportRow& row : r.rows) {
                // The row number followed by '|' keeps row 1 from matching an expected '10|…' or
                // '12|…'.
                const bool refused = std::any_of(expected.cbegin(), expected.cend(), [&](const QString& e) {
                    return e.startsWith(QString::number(row.row) + QLatin1Char('|'));
                });
                // A row with two refusals, like members row 8, still counts once here.
                QCOMPARE(row.action == RowAction::Refuse, refused);
                QCOMPARE(!row.reason.isEmpty(), refused);
            }
        }
        if (c.after)
            c.after(g);
    }

    // A second run of the same goods and members files changes nothing and says so; a changed value
    // is one change. A dry run writes nothing.
    void secondRun()
    {
        TestDb db(TestDb::Demo);
        TestDb::loginAs(u"admin"_s);
        loadSystemParams();
        QTemporaryDir dir;
        const QString goods = dir.filePath(u"goods.xlsx"_s);
        // Written as xlsx with the text cells of kGoodsFile; the same file is imported several
        // times below.
        QVERIFY(writeTableFile(goods, FileFormat::Xlsx, kGoodsFile));

        ImportOptions o = options(ImportKind::Goods, goods);
        // A dry run still checks every row and reports 3 additions, but writes neither goods nor a
        // report marked as written.
        o.dryRun = true;
        ImportReport r = runImport(o);
        QCOMPARE(r.added, 3);
        QVERIFY(!r.written);
        QCOMPARE(num(u"select count(*) from jxc_goods where g_sn like '2000000%'"_s), 0.0);

        r = runImport(options(ImportKind::Goods, goods));
        QVERIFY(r.written);
        QCOMPARE(r.added, 3);
        // The jxc_log count is taken after the first real run, so the run that follows can be
        // shown to log nothing.
        const QString loggedAfterFirst = text(u"select count(*) from jxc_log"_s);
        r = runImport(options(ImportKind::Goods, goods));
        // With every row unchanged, the report says there is nothing to change and no log row is
        // added.
        QVERIFY(r.nothingToChange());
        QCOMPARE(r.unchanged, 3);
        QCOMPARE(text(u"select count(*) from jxc_log"_s), loggedAfterFirst);

        QList<FileRow> changed = kGoodsFile;
        // Row 3, column 8 of the file: the retail price of 20000002 goes from 5 to 5.5.
        changed[2][7] = u"5.5"_s;
        QVERIFY(writeTableFile(goods, FileFormat::Xlsx, changed));
        r = runImport(options(ImportKind::Goods, goods));
        QCOMPARE(r.changed, 1);
        QCOMPARE(r.unchanged, 2);
        // rows.at(1) is the second data row, 20000002. Its detail lists both fields that change,
        // because the sale price follows the retail price.
        QCOMPARE(r.rows.at(1).detail, u"零售价 5→5.5，销售价 5→5.5"_s);
        QCOMPARE(num(u"select g_sj from jxc_goods where g_sn='20000002'"_s), 5.5);

        const QString members = dir.filePath(u"members.csv"_s);
        QVERIFY(writeTableFile(members, FileFormat::Gb18030,
                               {row({u"卡号"_s, u"姓名"_s, u"储值余额"_s}), row({u"9900009"_s, u"郑一"_s, u"50"_s})}));
        QCOMPARE(runImport(options(ImportKind::Members, members)).added, 1);
        r = runImport(options(ImportKind::Members, members));
        QVERIFY(r.nothingToChange());
        // A second run of a member with an opening stored value adds no second jxc_hyxf row, so
        // the balance is not posted twice.
        QCOMPARE(num(u"select count(*) from jxc_hyxf a,jxc_hyxx b where a.hy_sn=b.hy_sn and b.hy_bh='9900009'"_s), 1.0);
    }

    // Posting the same stock file twice is refused unless asked for; a header-only map file names
    // other headers.
    void stockFilePostedOnce()
    {
        TestDb db(TestDb::Demo);
        TestDb::loginAs(u"admin"_s);
        loadSystemParams();
        const DemoGoods g = demoGoods();
        QTemporaryDir dir;
        const QString file = dir.filePath(u"delivery.csv"_s);
        // Neither header is one the importer recognises, so the file has no quantity column until
        // the map names one.
        QVERIFY(writeTableFile(file, FileFormat::Csv,
                               {row({u"货品编码"_s, u"批号"_s, u"实收"_s}), row({g.sn, u"R1"_s, u"3"_s})}));
        const QString map = dir.filePath(u"map.txt"_s);
        {
            QFile f(map);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The map file skips lines that start with '#', takes header=field pairs, and allows
            // spaces around '='.
            f.write(u"# 供应商的表头\n货品编码=商品编号\n实收 = 数量\n"_s.toUtf8());
        }
        ImportOptions o = options(ImportKind::Delivery, file);
        QVERIFY_THROWS_EXCEPTION(TillError, runImport(o)); // no quantity column without the map
        o.mapFile = map;
        ImportReport r = runImport(o);
        QVERIFY(r.written);
        QCOMPARE(r.documents.size(), 1);
        const QString first = r.documents.at(0).number;
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn=? and t_ph='R1'"_s, {g.sn}), 3.0);

        // The same file with the same options is refused as posted before. The report names the
        // first document and the stock stays at 3.
        r = runImport(o);
        QVERIFY(!r.written);
        QCOMPARE(r.postedBefore, first);
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn=? and t_ph='R1'"_s, {g.sn}), 3.0);
        // With again set, the file is posted a second time under a new, higher document number,
        // and the batch grows from 3 to 6.
        o.again = true;
        r = runImport(o);
        QVERIFY(r.written);
        QVERIFY(r.documents.at(0).number > first);
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn=? and t_ph='R1'"_s, {g.sn}), 6.0);
        checkBooks(u"twice"_s);
    }

    // Opening stock, then a delivery at another cost: the moving average of the ledger and the
    // warehouse's cost, the lots, and a sale right after that takes the batch of the earliest
    // expiry and costs it from the oldest lot.
    void postedBooksAndSaleAfter()
    {
        TestDb db(TestDb::Demo);
        // Fixes the date used for numbering and the month row. The time advances before the
        // delivery and the sale so that their ledger rows follow in time.
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 30, 0)));
        TestDb::loginAs(u"admin"_s);
        loadSystemParams();
        QTemporaryDir dir;
        const QString goodsFile = dir.filePath(u"goods.csv"_s);
        QVERIFY(writeTableFile(goodsFile, FileFormat::Csv, kGoodsFile));
        // The goods file runs first, so 20000001 and its barcode exist for the stock and delivery
        // files.
        QVERIFY(runImport(options(ImportKind::Goods, goodsFile)).written);

        // Opening stock: 10 at 4 expiring in 2028, then a delivery of 10 at 5 expiring earlier.
        const QString stock = dir.filePath(u"stock.csv"_s);
        QVERIFY(writeTableFile(stock, FileFormat::Csv,
                               {row({u"商品编号"_s, u"批号"_s, u"有效期"_s, u"数量"_s, u"进价"_s}),
                                row({u"20000001"_s, u"L2028"_s, u"2028-06"_s, u"10"_s, u"4"_s})}));
        QVERIFY(runImport(options(ImportKind::Stock, stock)).written);
        // Moves to 11:00, so the delivery's ledger rows come after the opening stock rows.
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(11, 0, 0)));
        const QString delivery = dir.filePath(u"delivery.csv"_s);
        QVERIFY(writeTableFile(delivery, FileFormat::Csv,
                               {row({u"条码"_s, u"批号"_s, u"有效期"_s, u"数量"_s, u"进价"_s}),
                                row({u"6901234500011"_s, u"L2027"_s, u"2027-09"_s, u"10"_s, u"5"_s})}));
        // The delivery file names no warehouse; the checks below find its stock in kStore.
        QVERIFY(runImport(options(ImportKind::Delivery, delivery)).written);

        QCOMPARE(num(u"select g_kc from jxc_goods where g_sn='20000001'"_s), 20.0);
        QCOMPARE(num(u"select kc_sl from jxc_kcsp where g_sn='20000001' and ck_sn=?"_s, {kStore}), 20.0);
        // (10 × 4 + 10 × 5) ÷ 20
        QCOMPARE(num(u"select kc_cbj from jxc_kcsp where g_sn='20000001' and ck_sn=?"_s, {kStore}), 4.5);
        // The cj row carries the moving average of 4.5 and, at 20 units, the total of 90.
        QCOMPARE(num(u"select gl_pjjj from jxc_goodslist where g_sn='20000001' and gl_flag='cj'"_s), 4.5);
        QCOMPARE(num(u"select gl_kczje from jxc_goodslist where g_sn='20000001' and gl_flag='cj'"_s), 90.0);
        // The cj row opens at 10, the quantity left by the opening stock.
        QCOMPARE(num(u"select gl_sqsl from jxc_goodslist where g_sn='20000001' and gl_flag='cj'"_s), 10.0);
        checkBooks(u"after the delivery"_s);

        // The sale takes the batch that expires first, and its cost from the oldest lot (the opening stock).
        TestDb::loginAs(kCashier);
        // Moves to 12:00, after the delivery, before the sale is rung up.
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(12, 0, 0)));
        const QString sale = sell({u"6901234500011"_s});
        QVERIFY(!sale.isEmpty());
        // L2027 expires in 2027-09, before L2028's 2028-06, so the sale takes its unit from L2027.
        QCOMPARE(text(u"select t_ph from jxc_lsxssp where gl_djh=?"_s, {sale}), u"L2027"_s);
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn='20000001' and t_ph='L2027'"_s), 9.0);
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn='20000001' and t_ph='L2028'"_s), 10.0);
        // gl_djh2 links the sale's outflow to the lot it was costed from: the QC opening stock
        // document, not the JH delivery.
        const QString lot = text(u"select gl_djh2 from jxc_cklist where gl_djh=?"_s, {sale});
        QVERIFY2(lot.startsWith(u"QC"_s), qPrintable(lot));
        // The cost is 4 from the oldest lot, not the average of 4.5, even though the unit itself
        // came from the delivered batch.
        QCOMPARE(num(u"select ls_zcb from jxc_lsxssp where gl_djh=?"_s, {sale}), 4.0);
        // 20 − 1 = 19 across both batches.
        QCOMPARE(num(u"select g_kc from jxc_goods where g_sn='20000001'"_s), 19.0);
        checkBooks(u"after the sale"_s);
    }

    // The cell readers on their own: every date form, and the encodings of csv bytes.
    void cellValues_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("date");
        QTest::newRow("dashes") << u"2026-03-01"_s << u"2026-03-01"_s;
        QTest::newRow("slashes, no zeros") << u"2026/3/1"_s << u"2026-03-01"_s;
        QTest::newRow("dots") << u"2026.3.1"_s << u"2026-03-01"_s;
        QTest::newRow("digits") << u"20260301"_s << u"2026-03-01"_s;
        QTest::newRow("month") << u"2026-03"_s << u"2026-03"_s;
        QTest::newRow("month, digits") << u"202603"_s << u"2026-03"_s;
        QTest::newRow("chinese") << u"2026年3月1日"_s << u"2026-03-01"_s;
        QTest::newRow("chinese month") << u"2026年3月"_s << u"2026-03"_s;
        QTest::newRow("with time") << u"2026/3/1 0:00:00"_s << u"2026-03-01"_s;
        QTest::newRow("iso with time") << u"2026-03-01T00:00:00"_s << u"2026-03-01"_s;
        // 46082 is read as a spreadsheet day serial, the same day the xlsx stock case relies on.
        QTest::newRow("serial day") << u"46082"_s << u"2026-03-01"_s;
        // The fraction of a day is dropped, leaving the date alone.
        QTest::newRow("serial day with time") << u"46082.5"_s << u"2026-03-01"_s;
        QTest::newRow("no 30 February") << u"2026-02-30"_s << QString();
        // A month of 13 fails the check even in the month-only form.
        QTest::newRow("no 13th month") << u"2026-13"_s << QString();
        // A bare small number is taken neither as a serial nor as a date form, and gives no date.
        QTest::newRow("a small number") << u"12"_s << QString();
        QTest::newRow("words") << u"明年"_s << QString();
    }
    void cellValues()
    {
        QFETCH(QString, cell);
        QFETCH(QString, date);
        // An empty text() marks a cell that is not a date, as in the last four data rows.
        QCOMPARE(parseCellDate(cell).text(), date);
    }

    // What spreadsheet programs put in a workbook beyond plain shared strings: rich text in runs,
    // strings inline (as streaming writers keep them), gaps between cells, several sheets.
    void workbookStructures()
    {
        QTemporaryDir dir;
        const QString rich = dir.filePath(u"rich.xlsx"_s);
        {
            const QByteArray file = rich.toLocal8Bit();
            // The workbook is written with libxlsxwriter, so the reader is tested against a file
            // from a real xlsx writer.
            lxw_workbook* book = workbook_new(file.constData());
            // The cover sheet comes first, so reading with no sheet name must pick it instead of
            // the goods sheet.
            lxw_worksheet* first = workbook_add_worksheet(book, "封面");
            worksheet_write_string(first, 0, 0, "不是这一页", nullptr);
            lxw_worksheet* ws = workbook_add_worksheet(book, "商品");
            lxw_format* bold = workbook_add_format(book);
            format_set_bold(bold);
            worksheet_write_string(ws, 0, 0, "商品编号", nullptr);
            worksheet_write_string(ws, 0, 3, "商品名称", nullptr); // columns B and C left empty
            // A bold run and a plain run; the reader must join them into one cell text.
            lxw_rich_string_tuple a = {bold, const_cast<char*>("医用")};
            lxw_rich_string_tuple b = {nullptr, const_cast<char*>("口罩")};
            lxw_rich_string_tuple* runs[] = {&a, &b, nullptr};
            // Zero-based row 2 with nothing in row 1, leaving a gap of one row.
            worksheet_write_number(ws, 2, 0, 7.0, nullptr); // row 2 left empty
            worksheet_write_rich_string(ws, 2, 3, runs, nullptr);
            QCOMPARE(workbook_close(book), LXW_NO_ERROR);
        }
        // Sheets are listed in workbook order.
        QCOMPARE(workbookSheets(rich), QStringList({u"封面"_s, u"商品"_s}));
        QList<QPair<int, QStringList>> rows;
        auto keep = [&](int row, const QStringList& cells) { rows.append({row, cells}); };
        // keep receives each non-empty row with its 1-based row number and cells. Zero-based row 2
        // arrives as row 3, and the empty row is never passed on.
        const TableInfo info = readTableFile(rich, u"商品"_s, keep);
        QCOMPARE(info.sheet, u"商品"_s);
        QCOMPARE(rows.size(), 2);
        // Empty columns before a written cell become empty strings, so column positions match the
        // spreadsheet.
        QCOMPARE(rows.at(0).second, QStringList({u"商品编号"_s, QString(), QString(), u"商品名称"_s}));
        QCOMPARE(rows.at(1).first, 3);
        // The number 7.0 reads as "7" with no decimals, and the rich runs come out as one string.
        QCOMPARE(rows.at(1).second, QStringList({u"7"_s, QString(), QString(), u"医用口罩"_s}));
        rows.clear();
        // An empty sheet name reads the first sheet.
        readTableFile(rich, QString(), keep);
        QCOMPARE(rows.value(0).second, QStringList({u"不是这一页"_s}));
        // A sheet name that is not in the workbook raises TillError.
        QVERIFY_THROWS_EXCEPTION(TillError, readTableFile(rich, u"库存"_s, keep));

        const QString inline_ = dir.filePath(u"inline.xlsx"_s);
        {
            // In libxlsxwriter's options, the first field turns on constant_memory, which stores
            // strings inline instead of as shared strings.
            lxw_workbook_options options = {LXW_TRUE, nullptr, LXW_FALSE};
            const QByteArray file = inline_.toLocal8Bit();
            lxw_workbook* book = workbook_new_opt(file.constData(), &options);
            lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
            worksheet_write_string(ws, 0, 0, "条码", nullptr);
            worksheet_write_string(ws, 0, 1, "零售价", nullptr);
            worksheet_write_string(ws, 1, 0, "6901234500011", nullptr);
            // 0.1 + 0.2 as a double is 0.30000000000000004, yet the reader gives "0.3".
            worksheet_write_number(ws, 1, 1, 0.1 + 0.2, nullptr);
            QCOMPARE(workbook_close(book), LXW_NO_ERROR);
        }
        rows.clear();
        readTableFile(inline_, QString(), keep);
        QCOMPARE(rows.value(1).second, QStringList({u"6901234500011"_s, u"0.3"_s}));

        const QString notAWorkbook = dir.filePath(u"old.xls"_s);
        // Csv content under an .xls name: the reader raises TillError instead of treating the file
        // as a workbook.
        QVERIFY(writeTableFile(notAWorkbook, FileFormat::Csv, {row({u"商品编号"_s})}));
        QVERIFY_THROWS_EXCEPTION(TillError, readTableFile(notAWorkbook, QString(), keep));
    }

    void csvEncodings()
    {
        const QString text =
            u"商品编号,名称\r\n1,灭菌橡胶手套（𠀋）\r\n"_s; // a character outside GBK needs GB18030's four bytes
        QString encoding;
        // The BOM is reported as UTF-8 and is not part of the decoded text.
        QCOMPARE(decodeCsvBytes(QByteArray("\xEF\xBB\xBF") + text.toUtf8(), &encoding), text);
        QCOMPARE(encoding, u"UTF-8"_s);
        // Without a BOM the same text encoded as GB18030 must be told apart from UTF-8, as the
        // byte check below shows, and decoded back to the same text.
        QStringEncoder gb("GB18030");
        const QByteArray bytes = gb(text);
        QVERIFY(bytes != text.toUtf8());
        QCOMPARE(decodeCsvBytes(bytes, &encoding), text);
        QCOMPARE(encoding, u"GB18030"_s);
        // Bytes that decode in neither encoding raise TillError.
        QVERIFY_THROWS_EXCEPTION(TillError, decodeCsvBytes(QByteArray("\x81\x30\xFF\xFF,1\r\n")));
    }
};

QTEST_GUILESS_MAIN(TstImports)
#include "tst_imports.moc"
