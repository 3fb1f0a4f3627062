// The basket: new rows and renumbering, line edits at their limits, whole-order discount, permanent price, gifts,
// deletes, totals, display formats and the line-edit panel.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "core/error.h"
#include "core/numbers.h"
#include "fixture.h"
#include "messagelog.h"
#include "pos/basket.h"
#include "pos/ui/lineeditpanel.h"
#include "testdb.h"
#include "widgets/displayformat.h"

using namespace Qt::StringLiterals;

using namespace till;
namespace fx = till::test;

namespace {

// Sale number every scan uses unless a test passes another; when the number is taken, the basket
// moves to XS24051510002, as takenNumberMovesTheWholeBasket checks.
const QString kDoc = u"XS24051510001"_s;

// G1 at 19.99 (box of 10 at 180), G2 at 10; cost 6.5 per base unit from the stock row.
void shop()
{
    // Parameters are reset before the data goes in, so a value a previous slot set through
    // params() does not carry into this one.
    fx::resetParams();
    fx::at(u"2024-05-15 12:00:00"_s);
    // alice is the operator that scan() and every LineEdit below use by default; bob only appears
    // in rows inserted directly.
    fx::login(u"alice"_s);
    fx::warehouse(u"001"_s, u"门店"_s);
    // G1's list price 19.99 is what a plain scan of 6901 puts in ls_dj and ls_dhdj; the extra
    // g_lsj value is not checked by these tests.
    fx::goods(u"G1"_s, u"血压计"_s, u"6901"_s, 19.99, {{u"g_lsj"_s, 25}});
    fx::goods(u"G2"_s, u"口罩"_s, u"6902"_s, 10);
    // The row test expects this batch's number B1, its expiry month and UDI-1 on a line scanned
    // from G1.
    fx::batch(u"G1"_s, u"001"_s, u"B1"_s, u"2030-01"_s, 10, u"UDI-1"_s);
    fx::batch(u"G2"_s, u"001"_s, u"M1"_s, u"2030-02"_s, 10);
    // Box unit of G1: factor 10, then the box price 180 and 230, which newRowCarriesEveryColumn
    // finds in ls_dj and ls_lsj of a box line.
    fx::unit(u"G1"_s, u"箱"_s, u"6901BOX"_s, 10, 180, 230);
    // Scanning 6901X rings up G1 and carries the note into g_tmbz, so the basket shows it after
    // the goods name.
    fx::extraBarcode(u"G1"_s, u"6901X"_s, u"附袖带"_s);
    // Stock rows give the cost per base unit: 6.5 for G1 and 4 for G2; line costs are multiples of
    // these.
    insertRow(u"jxc_kcsp"_s, {{u"ck_sn"_s, u"001"_s}, {u"g_sn"_s, u"G1"_s}, {u"kc_cbj"_s, 6.5}, {u"kc_sl"_s, 10}});
    insertRow(u"jxc_kcsp"_s, {{u"ck_sn"_s, u"001"_s}, {u"g_sn"_s, u"G2"_s}, {u"kc_cbj"_s, 4}, {u"kc_sl"_s, 10}});
    // Member level with rate 0.85; scans that pass member M1 and discount 0.85 get lines at that
    // rate, e.g. 19.99 × 0.85 = 16.9915.
    fx::memberLevel(u"L1"_s, u"银卡"_s, 0.85);
    fx::member(u"100001"_s, u"M1"_s, u"L1"_s);
}

// Scans `key` like the window: lookup, first row, price, row.
AddLineResult scan(const QString& key, const QString& doc = kDoc, const QString& op = u"alice"_s,
                   const QString& member = QString(), const QString& discount = QString())
{
    // Looks the key up in warehouse 001 only; an empty result throws, so a wrong key fails the
    // test instead of reading past an empty list.
    const LookupResult r = setFilterGoods(key, u"001"_s);
    if (r.rows.isEmpty())
        throw TillError(u"nothing found for "_s + key);
    RingUpInput in;
    in.docNumber = doc;
    in.operatorName = op;
    // Takes the first matching row, as the window does; with the keys used here each lookup is
    // expected to match G1 or G2.
    in.price.goods = r.rows.first();
    in.price.warehouseSn = u"001"_s;
    in.price.memberNo = member;
    in.price.memberDiscount = discount;
    // Keeps only the added line from the RingUpResult; the expiry verdict is dropped, so tests
    // that need it call selectGoods directly.
    return selectGoods(in).line;
}

QVariantMap row(qint64 id)
{
    // Reads every column of one basket row into a map keyed by column name; comparing two maps
    // taken before and after an edit shows any column that changed.
    QSqlQuery q = openSelect(u"select * from jxc_lsxssp where id=?"_s, {id});
    QVariantMap m;
    // An id with no row gives an empty map.
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            m.insert(q.record().fieldName(i), q.value(i));
    return m;
}

double num(const QVariantMap& m, const char* col)
{
    // A missing column gives an invalid QVariant, which reads as 0.
    return m.value(QLatin1String(col)).toDouble();
}
QString text(const QVariantMap& m, const char* col)
{
    // Text goes through valueText, the same conversion the tests use on log and query values.
    return valueText(m.value(QLatin1String(col)));
}

} // namespace

// Most slots open their own TestDb and call shop(), so rows and parameters start the same in each;
// fieldCoupling, displayFormats and moneyColumnsShowPriceDecimals touch no database.
class TstBasket : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void newRowCarriesEveryColumn()
    {
        TestDb db;
        shop();
        // Set before scanning the box barcode; permanentPriceOfBaseAndExtraUnit sets it the same
        // way before its box scans.
        params().cs_fzdw = u"1"_s;
        // One box at member rate 0.85: list price 180, discounted 180 × 0.85 = 153 in the four
        // amount columns checked below.
        const AddLineResult box = scan(u"6901BOX"_s, kDoc, u"alice"_s, u"M1"_s, u"0.85"_s);
        QVERIFY(box.id > 0);
        QCOMPARE(box.docNumber, kDoc);
        QVERIFY(!box.renumbered);
        const QVariantMap m = row(box.id);
        QCOMPARE(text(m, "gl_djh"), kDoc);
        QCOMPARE(text(m, "a_name"), QString(u"alice"_s));
        QCOMPARE(text(m, "g_sn"), QString(u"G1"_s));
        QCOMPARE(text(m, "dw_name"), QString(u"箱"_s));
        QCOMPARE(text(m, "g_sptm"), QString(u"6901BOX"_s));
        // g_zhxs and ls_zsl hold the box factor 10 (1 box × 10 base units), while ls_sl and
        // ls_cksl count boxes.
        QCOMPARE(num(m, "g_zhxs"), 10.0);
        QCOMPARE(num(m, "ls_zsl"), 10.0);
        QCOMPARE(num(m, "ls_sl"), 1.0);
        QCOMPARE(num(m, "ls_cksl"), 1.0);
        QCOMPARE(num(m, "ls_dj"), 180.0);
        QCOMPARE(num(m, "ls_dzl"), 0.85);
        for (const char* c : {"ls_dhdj", "ls_je", "ls_zje", "ls_zhje"})
            QCOMPARE(num(m, c), 153.0);
        // With no tax the tax price equals the list price 180 and both tax amounts are 0.
        QCOMPARE(num(m, "ls_taxdj"), 180.0);
        QCOMPARE(num(m, "ls_tax"), 0.0);
        QCOMPARE(num(m, "ls_taxje"), 0.0);
        QCOMPARE(num(m, "ls_lsj"), 230.0);
        // Cost per base unit 6.5 comes from jxc_kcsp; per box it is 6.5 × 10 = 65, and for one box
        // the total cost is also 65.
        QCOMPARE(num(m, "ls_cbj2"), 6.5);
        QCOMPARE(num(m, "ls_cbj"), 65.0);
        QCOMPARE(num(m, "ls_zcb"), 65.0);
        QCOMPARE(text(m, "t_ph"), QString(u"B1"_s));
        QCOMPARE(text(m, "t_yxq"), QString(u"2030-01"_s));
        QCOMPARE(text(m, "t_scrq"), QString(u"2023-01-01"_s));
        QCOMPARE(text(m, "t_mjph"), QString(u"MJB1"_s));
        QCOMPARE(text(m, "t_udi"), QString(u"UDI-1"_s));
        QCOMPARE(text(m, "t_zp"), QString(u""_s));
        // text() alone cannot tell an empty string from NULL, so the gift column is also checked
        // to be stored as '' and not NULL.
        QVERIFY(!m.value(u"t_zp"_s).isNull());
        // A scan of the goods' own barcode leaves the note column empty.
        QCOMPARE(text(m, "g_tmbz"), QString());

        // An extra barcode with a note: the note follows the name; the same batch twice is two lines.
        const AddLineResult a = scan(u"6901X"_s);
        // Scanning the same barcode and batch again adds a second line instead of raising the
        // first line's quantity.
        const AddLineResult b = scan(u"6901X"_s);
        QVERIFY(a.id != b.id);
        // The note is stored with a leading space so it can be appended straight to the name, as
        // lines[1].g_name shows.
        QCOMPARE(text(row(a.id), "g_tmbz"), QString(u" 附袖带"_s));
        // The extra barcode is sold at G1's list price 19.99, with no member rate.
        QCOMPARE(num(row(a.id), "ls_dhdj"), 19.99);
        // Lines come back in the order they were added: the box first, then the two 6901X lines.
        const QList<BasketLine> lines = loadBasket(kDoc, u"alice"_s);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1].g_name, QString(u"血压计 附袖带"_s));
        QCOMPARE(lines[0].g_name, QString(u"血压计"_s));
        QCOMPARE(lines[0].dw_name, QString(u"箱"_s));
        // The basket is per operator: bob sees none of alice's lines under the same number.
        QVERIFY(loadBasket(kDoc, u"bob"_s).isEmpty());
    }

    void takenNumberMovesTheWholeBasket()
    {
        TestDb db;
        shop();
        const qint64 first = scan(u"6901"_s).id;
        const qint64 second = scan(u"6902"_s).id;
        // Another till's cashier wrote a line under the same number meanwhile.
        insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, kDoc},
                                    {u"a_name"_s, u"bob"_s},
                                    {u"g_sn"_s, u"G2"_s},
                                    {u"ls_zje"_s, 10},
                                    {u"t_zp"_s, u""_s}});
        // The third scan finds the number taken and moves alice's basket to the next number before
        // adding.
        const AddLineResult third = scan(u"6901"_s);
        QVERIFY(third.renumbered);
        QCOMPARE(third.docNumber, QString(u"XS24051510002"_s));
        // All of alice's lines, including those added before the move, end up under the new
        // number.
        for (qint64 id : {first, second, third.id})
            QCOMPARE(text(row(id), "gl_djh"), third.docNumber);
        // bob's line is not moved; it stays the only row under the old number.
        QCOMPARE(getFirstValue(u"select count(*) from jxc_lsxssp where gl_djh=? and a_name='bob'"_s, {kDoc}),
                 QString(u"1"_s));
        // 19.99 + 10 + 19.99 = 49.98 under the new number; the old number holds no alice line, so
        // its total is empty rather than 0.
        QCOMPARE(updateBottomHjje(third.docNumber, u"alice"_s).hjje, QString(u"49.98"_s));
        QCOMPARE(updateBottomHjje(kDoc, u"alice"_s).hjje, QString());

        // A number held by a held or paid sale is taken as well.
        insertRow(u"jxc_posxssp"_s,
                  {{u"gl_djh"_s, u"XS24051510007"_s}, {u"a_name"_s, u"alice"_s}, {u"g_sn"_s, u"G1"_s}});
        const AddLineResult held = scan(u"6902"_s, u"XS24051510007"_s);
        QVERIFY(held.renumbered);
        QVERIFY(held.docNumber != u"XS24051510007"_s);
        // The moved basket holds only the line just scanned.
        QCOMPARE(loadBasket(held.docNumber, u"alice"_s).size(), 1);

        // The operator's own number is not taken.
        const AddLineResult mine = scan(u"6902"_s, held.docNumber);
        QVERIFY(!mine.renumbered);
        QCOMPARE(mine.docNumber, held.docNumber);

        // A sale posted under the number while this basket has lines under it takes the number too:
        // the next scan moves the whole basket on.
        insertRow(u"jxc_lsxsd"_s, {{u"gl_djh"_s, mine.docNumber}});
        const AddLineResult posted = scan(u"6901"_s, mine.docNumber);
        QVERIFY(posted.renumbered);
        // The next scan moves all three lines: the held one, mine and the new one.
        QCOMPARE(loadBasket(posted.docNumber, u"alice"_s).size(), 3);
        QVERIFY(updateBottomHjje(posted.docNumber, u"alice"_s).selling);
    }

    void expiredBatchAddsNothingUnlessConfirmed()
    {
        TestDb db;
        shop();
        // A G2 batch in warehouse 002 whose expiry month lies before the clock set below.
        fx::batch(u"G2"_s, u"002"_s, u"OLD"_s, u"2024-04"_s, 5);
        fx::warehouse(u"002"_s, u"仓库二"_s);
        fx::at(u"2024-05-01 08:00:00"_s);
        RingUpInput in;
        in.docNumber = kDoc;
        in.operatorName = u"alice"_s;
        // Looked up in warehouse 002, so the line would come from that batch.
        in.price.goods = setFilterGoods(u"6902"_s, u"002"_s).rows.first();
        in.price.warehouseSn = u"002"_s;
        // With cs_cs017 set to 1 the verdict is Refuse; with 0 below it is Ask.
        params().cs_cs017 = u"1"_s;
        RingUpResult r = selectGoods(in);
        QCOMPARE(r.expiry.verdict, ExpiryVerdict::Refuse);
        QVERIFY(!r.added());
        in.expiredConfirmed = true; // a refusal is not a question
        QVERIFY(!selectGoods(in).added());
        params().cs_cs017 = u"0"_s;
        in.expiredConfirmed = false;
        r = selectGoods(in);
        QCOMPARE(r.expiry.verdict, ExpiryVerdict::Ask);
        QVERIFY(!r.added());
        // An Ask verdict without confirmation writes no row.
        QCOMPARE(getFirstValue(u"select count(*) from jxc_lsxssp"_s), QString(u"0"_s));
        in.expiredConfirmed = true;
        // Only after confirming does the Ask case add the line.
        QVERIFY(selectGoods(in).added());
        QCOMPARE(getFirstValue(u"select count(*) from jxc_lsxssp"_s), QString(u"1"_s));
    }

    void fieldCoupling()
    {
        // Field coupling is checked on LineEditFields alone, with no database.
        LineEditFields f;
        f.spyj = 19.99;
        f.dzl = 0.85;
        // The typed rate sets the price: 19.99 × 0.85 = 16.9915, stored as 16.99.
        f.discountTyped();
        QCOMPARE(f.spdj, 16.99); // 16.9915 at two decimals
        f.spyj = 1.25;
        f.dzl = 0.5;
        f.discountTyped();
        QCOMPARE(f.spdj, 0.63); // half away from zero
        fx::resetParams();
        params().cs_xsws = 4; // always two decimals, whatever the price decimals
        f.spyj = 19.99;
        f.dzl = 0.85;
        f.discountTyped();
        QCOMPARE(f.spdj, 16.99);
        f.spdj = 12.5;
        // A typed price resets the rate to 1 and makes it the list price too.
        f.priceTyped();
        QCOMPARE(f.dzl, 1.0);
        QCOMPARE(f.spyj, 12.5);
        f.xsl = -3;
        // A negative quantity is replaced by 1, while 0 stays 0; saveLineEdit then refuses 0, as
        // in editLimits.
        f.quantityChanged();
        QCOMPARE(f.xsl, 1.0);
        f.xsl = 0;
        f.quantityChanged();
        QCOMPARE(f.xsl, 0.0);
    }

    void editLimits_data()
    {
        QTest::addColumn<double>("spdj");
        QTest::addColumn<double>("xsl");
        QTest::addColumn<double>("dzl");
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("message");
        const QString price = u"单价不能为负数，请重新输入！"_s;
        const QString qty = u"数量必须大于0，请重新输入！"_s;
        // A price of exactly 0 is accepted; -0.01 is refused with the price message.
        QTest::newRow("price zero") << 0.0 << 1.0 << 1.0 << u""_s << u""_s;
        QTest::newRow("price below zero") << -0.01 << 1.0 << 1.0 << u""_s << price;
        // Price, quantity and rate are all out of bounds here; only the price message is expected,
        // so the price is checked first.
        QTest::newRow("price first") << -1.0 << 0.0 << 0.1 << u"0.8"_s << price;
        // Quantity 0 is refused, while any positive quantity such as 0.001 passes.
        QTest::newRow("quantity zero") << 5.0 << 0.0 << 1.0 << u""_s << qty;
        QTest::newRow("quantity small") << 5.0 << 0.001 << 1.0 << u""_s << u""_s;
        // A rate equal to the lowest discount passes; 0.79 below it is refused.
        QTest::newRow("at lowest discount") << 15.99 << 1.0 << 0.8 << u"0.8"_s << u""_s;
        QTest::newRow("below lowest discount")
            << 5.0 << 1.0 << 0.79 << u"0.8"_s << u"商品的最低折扣为：“0.8”，\r\n\r\n打折率不能低于最低折扣！"_s;
        // The message quotes cs_zdzk exactly as set, here .80, not a reformatted number.
        QTest::newRow("lowest as typed") << 5.0 << 1.0 << 0.5 << u".80"_s
                                         << u"商品的最低折扣为：“.80”，\r\n\r\n打折率不能低于最低折扣！"_s;
        // Rate 0 with no lowest discount set passes.
        QTest::newRow("no lowest") << 5.0 << 1.0 << 0.0 << u""_s << u""_s;
        // A typed price drops the rate to 1: the lowest discount is measured against the goods' own
        // price (19.99), not against the price just typed.
        const QString lowest = u"商品的最低折扣为：“0.8”，\r\n\r\n打折率不能低于最低折扣！"_s;
        // 15.99 passes though 15.99 / 19.99 ≈ 0.7999; 19.99 × 0.8 = 15.992 rounds to 15.99 at two
        // decimals, whereas 15.98 is refused.
        QTest::newRow("typed price at lowest") << 15.99 << 1.0 << 1.0 << u"0.8"_s << u""_s;
        QTest::newRow("typed price below lowest") << 15.98 << 1.0 << 1.0 << u"0.8"_s << lowest;
        // Even a one-cent price at rate 1 is refused under a 0.8 lowest discount.
        QTest::newRow("typed price of a cent") << 0.01 << 1.0 << 1.0 << u"0.8"_s << lowest;
    }
    void editLimits()
    {
        QFETCH(double, spdj);
        QFETCH(double, xsl);
        QFETCH(double, dzl);
        QFETCH(QString, lowest);
        QFETCH(QString, message);
        TestDb db;
        shop();
        // The lowest discount goes straight into cs_zdzk; an empty string means none is set.
        params().cs_zdzk = lowest;
        const qint64 id = scan(u"6901"_s).id;
        const QVariantMap before = row(id);
        LineEdit e;
        e.id = id;
        e.docNumber = kDoc;
        e.operatorName = u"alice"_s;
        // Fields are list price, price, rate and quantity; the list price stays at G1's 19.99 in
        // every row.
        e.fields = {19.99, spdj, dzl, xsl};
        // A supervisor is supplied so the authorization gate never refuses first and only the
        // limit checks decide.
        e.authorizedBy = u"店长"_s;
        if (message.isEmpty()) {
            saveLineEdit(e);
            QCOMPARE(num(row(id), "ls_sl"), xsl);
        } else {
            try {
                saveLineEdit(e);
                QFAIL("the edit must be refused");
            } catch (const TillError& err) {
                QCOMPARE(err.message(), message);
            }
            // A refused edit leaves every column of the line as it was.
            QCOMPARE(row(id), before);
        }
    }

    void editStoresTheLine()
    {
        TestDb db;
        shop();
        const qint64 id = scan(u"6901"_s).id;
        LineEdit e;
        e.id = id;
        e.docNumber = kDoc;
        e.operatorName = u"alice"_s;
        // 16.99 × 3 = 50.97 in the three amount columns; cost 6.5 × 3 = 19.5, per unit still 6.5.
        e.fields = {19.99, 16.99, 0.85, 3};
        e.authorizedBy = u"店长"_s;
        saveLineEdit(e);
        QVariantMap m = row(id);
        QCOMPARE(num(m, "ls_dhdj"), 16.99);
        QCOMPARE(num(m, "ls_sl"), 3.0);
        QCOMPARE(num(m, "ls_cksl"), 3.0);
        QCOMPARE(num(m, "ls_dj"), 19.99);
        QCOMPARE(num(m, "ls_dzl"), 0.85);
        QCOMPARE(num(m, "ls_taxdj"), 19.99);
        for (const char* c : {"ls_zje", "ls_je", "ls_zhje"})
            QCOMPARE(num(m, c), 50.97);
        QCOMPARE(num(m, "ls_zcb"), 19.5);
        QCOMPARE(num(m, "ls_cbj"), 6.5);
        // A line without a list price, or with rate 0, takes the typed price as its list price.
        e.fields = {0, 12, 1, 1};
        saveLineEdit(e);
        QCOMPARE(num(row(id), "ls_dj"), 12.0);
        // With rate 0 the typed 7 becomes ls_dj and the amount is 7 × 2 = 14.
        e.fields = {19.99, 7, 0, 2};
        saveLineEdit(e);
        m = row(id);
        QCOMPARE(num(m, "ls_dj"), 7.0);
        QCOMPARE(num(m, "ls_dzl"), 0.0);
        QCOMPARE(num(m, "ls_zje"), 14.0);
        // Without the permanent-price flag the goods' own price stays 19.99.
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='G1'"_s), QString(u"19.99"_s));
    }

    void wholeOrderDiscountTouchesOnlyThisOperator()
    {
        TestDb db;
        shop();
        const qint64 l1 = scan(u"6901"_s).id;
        const qint64 l2 = scan(u"6902"_s).id;
        // Third line made a gift by a supervisor; its amounts are 0 and stay 0 through the
        // whole-order discount.
        const qint64 gift = scan(u"6902"_s).id;
        setZp(gift, u"店长"_s);
        // l2 gets quantity 2 so the rate shows in its amount: 10 × 0.9 = 9, × 2 = 18.
        execSql(u"update jxc_lsxssp set ls_sl=2 where id=?"_s, {l2});
        // bob's line under the same number must not take alice's whole-order rate.
        const qint64 bobs = insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, kDoc},
                                                        {u"a_name"_s, u"bob"_s},
                                                        {u"g_sn"_s, u"G2"_s},
                                                        {u"ls_dj"_s, 10},
                                                        {u"ls_taxdj"_s, 10},
                                                        {u"ls_sl"_s, 1},
                                                        {u"ls_dhdj"_s, 10},
                                                        {u"ls_zje"_s, 10},
                                                        {u"ls_je"_s, 10},
                                                        {u"ls_dzl"_s, 1},
                                                        {u"t_zp"_s, u""_s}});
        LineEdit e;
        e.id = l1;
        e.docNumber = kDoc;
        e.operatorName = u"alice"_s;
        e.fields = {19.99, 17.99, 0.9, 1};
        e.wholeOrder = true;
        e.permanentPrice = true; // the whole-order box wins
        e.authorizedBy = u"店长"_s;
        // With a supervisor named, nothing is left to authorize before saving.
        QCOMPARE(missingAuthorizations(e), QList<PriceAction>());
        saveLineEdit(e);
        QVariantMap m = row(l2);
        QCOMPARE(num(m, "ls_dhdj"), 9.0);
        QCOMPARE(num(m, "ls_je"), 18.0);
        QCOMPARE(num(m, "ls_zje"), 18.0);
        QCOMPARE(num(m, "ls_dzl"), 0.9);
        QCOMPARE(num(row(gift), "ls_zje"), 0.0);
        QCOMPARE(num(row(gift), "ls_dhdj"), 0.0);
        // The edited line keeps its typed 17.99 rather than 19.99 × 0.9.
        QCOMPARE(num(row(l1), "ls_zje"), 17.99);
        m = row(bobs);
        QCOMPARE(num(m, "ls_zje"), 10.0);
        QCOMPARE(num(m, "ls_dzl"), 1.0);
        // Permanent price was requested too, but the goods price stays 19.99.
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='G1'"_s), QString(u"19.99"_s));
        // 17.99 + 18 + 0 for the gift = 35.99.
        QCOMPARE(updateBottomHjje(kDoc, u"alice"_s).hjje, QString(u"35.99"_s));
    }

    void permanentPriceOfBaseAndExtraUnit()
    {
        TestDb db;
        shop();
        params().cs_fzdw = u"1"_s;
        const qint64 base = scan(u"6901"_s).id;
        LineEdit e;
        e.id = base;
        e.docNumber = kDoc;
        e.operatorName = u"alice"_s;
        // A higher price needs only the permanent-price supervisor, not the price one.
        e.fields = {21, 21, 1, 1};
        e.permanentPrice = true;
        e.permanentAuthorizedBy = u"店长"_s;
        saveLineEdit(e);
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='G1'"_s), QString(u"21"_s));
        // The lookup and the next scan both see the new goods price 21.
        QCOMPARE(setFilterGoods(u"6901"_s, u"001"_s).rows.first().g_sj, 21.0);
        QCOMPARE(text(row(scan(u"6901"_s).id), "ls_dj"), QString(u"21"_s));

        // A box line changes the box's price; the base price stays.
        const qint64 box = scan(u"6901BOX"_s).id;
        QCOMPARE(num(row(box), "ls_dj"), 180.0);
        e.id = box;
        // permanentAuthorizedBy is still set from the base edit above.
        e.fields = {180, 175, 1, 1};
        e.authorizedBy = u"店长"_s; // a lower price than the box's
        saveLineEdit(e);
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='G1'"_s), QString(u"21"_s));
        // The box price lands in jxc_goodsdw; jxc_goods keeps 21.
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goodsdw where g_sn='G1' and dw_name='箱'"_s), QString(u"175"_s));
        QCOMPARE(num(row(scan(u"6901BOX"_s).id), "ls_dj"), 175.0);
        QCOMPARE(num(row(scan(u"6901"_s).id), "ls_dj"), 21.0);
    }

    void giftKeepsQuantityAndCost()
    {
        TestDb db;
        shop();
        const qint64 id = scan(u"6901"_s).id;
        // Quantity 2 and total cost 13 = 6.5 × 2 are set directly to show setZp keeps them.
        execSql(u"update jxc_lsxssp set ls_sl=2,ls_zcb=13 where id=?"_s, {id});
        setZp(id, u"店长"_s);
        const QVariantMap m = row(id);
        QCOMPARE(text(m, "t_zp"), QString(u"(赠品)"_s));
        // Every money column is zeroed, while quantity, total cost and unit cost stay.
        for (const char* c : {"ls_dj", "ls_taxdj", "ls_zje", "ls_zhje", "ls_je", "ls_dhdj"})
            QCOMPARE(num(m, c), 0.0);
        QCOMPARE(num(m, "ls_sl"), 2.0);
        QCOMPARE(num(m, "ls_zcb"), 13.0);
        QCOMPARE(num(m, "ls_cbj"), 6.5);
        // The gift mark in t_zp is appended to the goods name in the basket.
        QCOMPARE(loadBasket(kDoc, u"alice"_s).first().g_name, QString(u"血压计(赠品)"_s));
        const BasketTotal t = updateBottomHjje(kDoc, u"alice"_s);
        // A basket holding only a gift totals "0", not empty, and still counts as selling.
        QCOMPARE(t.hjje, QString(u"0"_s));
        QVERIFY(t.selling);
    }

    void priceGate_data()
    {
        QTest::addColumn<bool>("discountsFree"); // cs_posdj
        QTest::addColumn<bool>("gift");          // the edited line is a gift (quantity 2)
        QTest::addColumn<double>("spdj");
        QTest::addColumn<double>("dzl");
        QTest::addColumn<double>("xsl");
        QTest::addColumn<bool>("wholeOrder");
        QTest::addColumn<bool>("permanent");
        QTest::addColumn<QStringList>("asked"); // the captions of the authorizations asked, in order
        const QString price = u"修改售价-柜长授权"_s, giftQty = u"赠品数量-柜长授权"_s, perm = u"永久改价-柜长授权"_s;
        // Each case runs twice, with cs_posdj off and on.
        for (const bool free : {false, true}) {
            const QString on = free ? u" (cs_posdj on)"_s : u""_s;
            // The lambda appends the cs_posdj note to the row name and fills the first column, so
            // each row lists only the remaining columns.
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QString::fromUtf8(name) + on)) << free;
            };
            row("lower price") << false << 15.0 << 1.0 << 1.0 << false << false
                               << (free ? QStringList() : QStringList{price});
            row("lower rate") << false << 16.99 << 0.85 << 1.0 << false << false
                              << (free ? QStringList() : QStringList{price});
            row("higher price") << false << 25.0 << 1.0 << 1.0 << false << false << QStringList();
            row("more of a line") << false << 19.99 << 1.0 << 3.0 << false << false << QStringList();
            // Rate 0.9 at the unchanged 19.99 lowers the other line, so it asks like a lower
            // price.
            row("whole order lowers the other line")
                << false << 19.99 << 0.9 << 1.0 << true << false << (free ? QStringList() : QStringList{price});
            // The gift line has quantity 2, so 3 asks the gift-quantity supervisor and 1 does not.
            row("more of a gift") << true << 0.0 << 1.0 << 3.0 << false << false
                                  << (free ? QStringList() : QStringList{giftQty});
            row("less of a gift") << true << 0.0 << 1.0 << 1.0 << false << false << QStringList();
            // A permanent price asks its own supervisor whatever cs_posdj holds.
            row("permanent higher price") << false << 25.0 << 1.0 << 1.0 << false << true << QStringList{perm};
            // A lower permanent price asks both, the price caption first.
            row("permanent lower price") << false << 18.0 << 1.0 << 1.0 << false << true
                                         << (free ? QStringList{perm} : QStringList{price, perm});
        }
    }
    void priceGate()
    {
        QFETCH(bool, discountsFree);
        QFETCH(bool, gift);
        QFETCH(double, spdj);
        QFETCH(double, dzl);
        QFETCH(double, xsl);
        QFETCH(bool, wholeOrder);
        QFETCH(bool, permanent);
        QFETCH(QStringList, asked);
        TestDb db;
        shop();
        params().cs_posdj = discountsFree ? u"1"_s : u"0"_s;
        const qint64 id = scan(u"6901"_s).id;
        const qint64 other = scan(u"6902"_s).id;
        // The gift is set by a supervisor, which writes a log note; the log comparison below
        // starts after that note.
        if (gift) {
            execSql(u"update jxc_lsxssp set ls_sl=2 where id=?"_s, {id});
            setZp(id, u"店长"_s);
        }
        const QVariantMap before = row(id), otherBefore = row(other);
        const QString logsBefore = getFirstValue(u"select count(*) from jxc_log"_s);
        LineEdit e;
        e.id = id;
        e.docNumber = kDoc;
        e.operatorName = u"alice"_s;
        // A gift line's list price is 0, so its edit starts from 0.
        e.fields = {gift ? 0.0 : 19.99, spdj, dzl, xsl};
        e.wholeOrder = wholeOrder;
        e.permanentPrice = permanent;
        QStringList captions;
        // missingAuthorizations is pure: it lists the supervisors still needed, in order, without
        // saving anything.
        for (const PriceAction a : missingAuthorizations(e))
            captions << authorizationCaption(a);
        QCOMPARE(captions, asked);

        if (!asked.isEmpty()) {
            // Without the supervisors nothing is stored and nothing logged.
            QVERIFY_THROWS_EXCEPTION(TillError, saveLineEdit(e));
            QCOMPARE(row(id), before);
            QCOMPARE(row(other), otherBefore);
            QCOMPARE(getFirstValue(u"select count(*) from jxc_log"_s), logsBefore);
        }
        if (asked.contains(u"永久改价-柜长授权"_s))
            e.permanentAuthorizedBy = u"店长"_s;
        // The price supervisor is filled in only when more captions were asked than the permanent
        // one: "permanent lower price" with cs_posdj off asks 2 > 1.
        if (asked.size() > (e.permanentAuthorizedBy.isEmpty() ? 0 : 1))
            e.authorizedBy = u"柜长乙"_s;
        QVERIFY(missingAuthorizations(e).isEmpty());
        saveLineEdit(e);
        // Once all supervisors are named the edit stores quantity and price as typed.
        QCOMPARE(num(row(id), "ls_sl"), xsl);
        QCOMPARE(num(row(id), "ls_dhdj"), spdj);

        // Every authorization is on record beside the operator; the permanent price in any case.
        QStringList notes;
        // Only log rows after the last gift note are compared, so the gift setup's own entry is
        // left out.
        QSqlQuery q =
            openSelect(u"select a_name,log_note from jxc_log where id>? order by id"_s,
                       {getFirstValue(u"select max(id) from jxc_log where log_note like '设为赠品%'"_s).toLongLong()});
        while (q.next()) {
            // Every note is logged under alice, the operator, with the supervisor named inside the
            // note.
            QCOMPARE(valueText(q.value(0)), u"alice"_s);
            notes << valueText(q.value(1));
        }
        QStringList expected;
        // Each price or gift-quantity approval logs old and new price and quantity; a whole-order
        // edit adds its rate.
        if (!e.authorizedBy.isEmpty())
            expected << (gift ? u"修改赠品数量：单号%1，商品G1，单价0→%2，数量2→%3，授权柜长：柜长乙"_s.arg(
                                    kDoc, numText(spdj), numText(xsl))
                              : u"修改售价：单号%1，商品G1，单价19.99→%2，数量1→%3%4，授权柜长：柜长乙"_s.arg(
                                    kDoc, numText(spdj), numText(xsl),
                                    wholeOrder ? u"，整单折扣"_s + numText(dzl) : QString()));
        // A permanent price logs its own note, with or without cs_posdj.
        if (permanent)
            expected << u"永久改变商品价格：商品G1，售价19.99→%1，单号%2，授权柜长：店长"_s.arg(numText(spdj), kDoc);
        QCOMPARE(notes, expected);
        // Only a permanent edit changes jxc_goods, e.g. to 25 or 18.
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='G1'"_s),
                 permanent ? numText(spdj) : u"19.99"_s);
    }

    void giftNeedsTheGate()
    {
        TestDb db;
        shop();
        params().cs_posdj = u"0"_s;
        const qint64 id = scan(u"6901"_s).id;
        // Quantity 2 at 19.99 gives 39.98, the amount the gift note reports as going to 0.
        execSql(u"update jxc_lsxssp set ls_sl=2,ls_zje=39.98 where id=?"_s, {id});
        const QVariantMap before = row(id);
        try {
            // With cs_posdj off, setZp without a supervisor throws.
            setZp(id);
            QFAIL("a gift without a supervisor must be refused");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), u"该操作需要柜长授权！"_s);
        }
        // The refusal changes neither the line nor the log.
        QCOMPARE(row(id), before);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log"_s), u"0"_s);
        setZp(id, u"店长"_s);
        QCOMPARE(num(row(id), "ls_zje"), 0.0);
        QSqlQuery q = openSelect(u"select a_name,log_note from jxc_log"_s);
        QVERIFY(q.next());
        QCOMPARE(valueText(q.value(0)), u"alice"_s);
        QCOMPARE(valueText(q.value(1)), u"设为赠品：单号%1，商品G1，数量2，金额39.98→0，授权柜长：店长"_s.arg(kDoc));
        QVERIFY(!q.next());
        // With the discount right on the till a gift is the cashier's to give.
        params().cs_posdj = u"1"_s;
        const qint64 free = scan(u"6902"_s).id;
        setZp(free);
        QCOMPARE(text(row(free), "t_zp"), u"(赠品)"_s);
        // With cs_posdj on, the gift is stored and the log still holds only the earlier entry.
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log"_s), u"1"_s);
    }

    void deletingAndState()
    {
        TestDb db;
        shop();
        const qint64 a = scan(u"6901"_s).id;
        scan(u"6902"_s);
        scan(u"6902"_s);
        insertRow(u"jxc_lsxssp"_s,
                  {{u"gl_djh"_s, kDoc}, {u"a_name"_s, u"bob"_s}, {u"g_sn"_s, u"G2"_s}, {u"ls_zje"_s, 10}});
        BasketTotal t = updateBottomHjje(kDoc, u"alice"_s);
        QCOMPARE(t.state, QString(u"销售状态"_s));
        QVERIFY(t.selling);
        // 19.99 + 10 + 10 = 39.99.
        QCOMPARE(t.hjje, QString(u"39.99"_s));
        delCurrRec(a);
        QCOMPARE(loadBasket(kDoc, u"alice"_s).size(), 2);
        // After deleting the G1 line: 10 + 10 = 20.
        QCOMPARE(updateBottomHjje(kDoc, u"alice"_s).hjje, QString(u"20"_s));
        delCurrRec(a); // gone already: nothing deleted, nothing logged
        delAllRec(kDoc, u"alice"_s);
        // The second delete-all finds nothing and, as the notes below show, logs nothing.
        delAllRec(kDoc, u"alice"_s);
        t = updateBottomHjje(kDoc, u"alice"_s);
        QCOMPARE(t.state, QString(u"待销售状态"_s));
        QVERIFY(!t.selling);
        // An empty basket reports an empty total, not 0.
        QCOMPARE(t.hjje, QString());
        QCOMPARE(getFirstValue(u"select count(*) from jxc_lsxssp where a_name='bob'"_s), QString(u"1"_s));
        QCOMPARE(QString::fromUtf8(kAskDeleteAllText), QString(u"您确定要删除所有信息吗！"_s));
        // Each deletion is on record with the sale's number, the goods and the amounts.
        QStringList notes;
        QSqlQuery q = openSelect(u"select a_name,log_note from jxc_log order by id"_s);
        while (q.next())
            notes << valueText(q.value(0)) + u":"_s + valueText(q.value(1));
        // One note per actual deletion: the single line with quantity and amount, then the
        // delete-all with line count and sum.
        QCOMPARE(notes, QStringList({u"alice:删除商品：单号%1，商品G1，数量1，金额19.99"_s.arg(kDoc),
                                     u"alice:删除全部商品：单号%1，共2行，金额20"_s.arg(kDoc)}));
    }

    void totals()
    {
        TestDb db;
        shop();
        // 16.9915 + 10: the sum at two decimals
        const qint64 a = scan(u"6901"_s, kDoc, u"alice"_s, u"M1"_s, u"0.85"_s).id;
        scan(u"6902"_s);
        QCOMPARE(updateBottomHjje(kDoc, u"alice"_s).hjje, QString(u"26.99"_s));
        // ls_zje keeps the unrounded 16.9915; only the displayed total rounds to 26.99.
        QCOMPARE(num(row(a), "ls_zje"), 16.9915);
        // the panel's sum: this operator, no pseudo goods, no rounding, "0" when empty
        insertRow(u"jxc_lsxssp"_s,
                  {{u"gl_djh"_s, kDoc}, {u"a_name"_s, u"alice"_s}, {u"g_sn"_s, u"00000000"_s}, {u"ls_zje"_s, -0.99}});
        insertRow(u"jxc_lsxssp"_s,
                  {{u"gl_djh"_s, kDoc}, {u"a_name"_s, u"bob"_s}, {u"g_sn"_s, u"G2"_s}, {u"ls_zje"_s, 10}});
        // updateBottomJe sums unrounded: 16.9915 + 10 = 26.9915.
        QCOMPARE(updateBottomJe(kDoc, u"alice"_s), QString(u"26.9915"_s));
        // A number with no lines gives "0" here, unlike updateBottomHjje.
        QCOMPARE(updateBottomJe(u"XS24051519999"_s, u"alice"_s), QString(u"0"_s));

        // Own total decimals: the lines are rounded first, then summed. (Bob's line holds the
        // number, so the new basket moves to the next one.)
        delAllRec(kDoc, u"alice"_s);
        // bob's line keeps kDoc taken, so the new basket starts under the next number.
        const AddLineResult first = scan(u"6902"_s);
        const QString doc = first.docNumber;
        QVERIFY(first.renumbered);
        const qint64 x = first.id;
        const qint64 y = scan(u"6902"_s, doc).id;
        insertRow(u"jxc_lsxssp"_s,
                  {{u"gl_djh"_s, doc}, {u"a_name"_s, u"bob"_s}, {u"g_sn"_s, u"G2"_s}, {u"ls_zje"_s, 1.4}});
        // Both of alice's lines are set to 1.4 in amount and 0.6 in cost.
        execSql(u"update jxc_lsxssp set ls_zje=1.4,ls_je=1.4,ls_zcb=0.6 where a_name='alice'"_s);
        params().cs_zjews = u"1"_s;
        params().cs_jews = u"0"_s;
        // With own total decimals at 0 each line rounds first: 1.4 → 1, so 1 + 1 = 2 rather than
        // 2.8 → 3.
        QCOMPARE(updateBottomHjje(doc, u"alice"_s).hjje, QString(u"2"_s));
        QCOMPARE(num(row(x), "ls_zje"), 1.0);
        QCOMPARE(num(row(y), "ls_je"), 1.0);
        // The rounding is written back: the cost 0.6 becomes 1 as well.
        QCOMPARE(num(row(y), "ls_zcb"), 1.0);
        // bob's line keeps 1.4; only alice's lines are rounded.
        QCOMPARE(getFirstValue(u"select ls_zje from jxc_lsxssp where a_name='bob' and gl_djh=?"_s, {doc}),
                 QString(u"1.4"_s));
        // without own total decimals the lines stay and the total follows the price decimals
        execSql(u"update jxc_lsxssp set ls_zje=1.2555 where a_name='alice'"_s);
        params().cs_zjews = u"0"_s;
        params().cs_jews = u"2"_s;
        // 1.2555 × 2 = 2.511 shown at two decimals as 2.51, and the lines keep 1.2555.
        QCOMPARE(updateBottomHjje(doc, u"alice"_s).hjje, QString(u"2.51"_s));
        QCOMPARE(num(row(x), "ls_zje"), 1.2555);
        params().cs_xsws = 3;
        params().cs_jews = u"3"_s; // what the load leaves without own total decimals
        QCOMPARE(updateBottomHjje(doc, u"alice"_s).hjje, QString(u"2.511"_s));
    }

    // A scan brings the basket's new total along (on PostgreSQL in the statement that writes its row):
    // the lines as the total's rounding leaves them, the total as reading it afterwards gives it.
    void scanBringsItsTotal_data()
    {
        QTest::addColumn<QString>("ownDecimals"); // cs_zjews
        QTest::addColumn<QString>("decimals");    // cs_jews
        QTest::addColumn<QString>("expected");
        // 1.2555 (an edited line) + 8.5 + 16.9915 + 8.5, each line rounded first or not
        QTest::newRow("lines rounded to 1") << u"1"_s << u"1"_s << u"35.3"_s;
        // Rounded to 0 half away from zero: 1 + 9 + 17 + 9 = 36.
        QTest::newRow("lines rounded to 0") << u"1"_s << u"0"_s << u"36"_s;
        // Kept: 1.2555 + 8.5 + 16.9915 + 8.5 = 35.247, shown as 35.25.
        QTest::newRow("lines kept") << u"0"_s << u"2"_s << u"35.25"_s;
    }

    void scanBringsItsTotal()
    {
        QFETCH(QString, ownDecimals);
        QFETCH(QString, decimals);
        QFETCH(QString, expected);
        TestDb db;
        shop();
        params().cs_zjews = ownDecimals;
        params().cs_jews = decimals;
        const QString member = u"M1"_s, discount = u"0.85"_s;
        const AddLineResult first = scan(u"6901"_s, kDoc, u"alice"_s, member, discount);
        // The total a scan returns must match reading it fresh afterwards.
        QCOMPARE(first.total.hjje, updateBottomHjje(kDoc, u"alice"_s).hjje);
        // A line edit left the first line unrounded.
        execSql(u"update jxc_lsxssp set ls_zje=1.2555,ls_je=1.2555,ls_zcb=0.6666 where id=?"_s, {first.id});
        // When lines are kept, the check counts lines off two decimals instead of cs_jews.
        const QString d = ownDecimals == u"1"_s ? decimals : u"2"_s;
        // Counts rows, not columns, so one line off in amount and cost counts once.
        const QString unrounded = u"select count(*) from jxc_lsxssp where a_name='alice' and (ls_zje<>round(ls_zje,%1) "
                                  u"or ls_je<>round(ls_je,%1) or ls_zcb<>round(ls_zcb,%1))"_s.arg(d);
        AddLineResult last;
        for (const QString& key : {u"6902"_s, u"6901"_s, u"6902"_s}) {
            last = scan(key, kDoc, u"alice"_s, member, discount);
            QCOMPARE(last.docNumber, kDoc);
            QVERIFY(!last.renumbered);
            QVERIFY(last.total.selling);
            QCOMPARE(last.total.state, QString::fromUtf8(kStateSelling));
            // With own decimals each scan rounds every line, including the edited one.
            if (ownDecimals == u"1"_s)
                QCOMPARE(getFirstValue(unrounded), u"0"_s);
            QCOMPARE(last.total.hjje, updateBottomHjje(kDoc, u"alice"_s).hjje);
        }
        QCOMPARE(last.total.hjje, expected);
        QCOMPARE(loadBasket(kDoc, u"alice"_s).size(), 4);
        // Without own decimals the two G1 lines, 1.2555 and 16.9915, stay unrounded.
        QCOMPARE(getFirstValue(unrounded), ownDecimals == u"1"_s ? u"0"_s : u"2"_s);
    }

    void displayFormats_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("money with sign") << u"moneyEdit"_s << 2 << u"¥"_s << u"¥,0.00;-¥,0.00"_s << 1234.5
                                         << u"¥1,234.50"_s;
        QTest::newRow("money negative") << u"moneyEdit"_s << 2 << u"¥"_s << u"¥,0.00;-¥,0.00"_s << -0.5 << u"-¥0.50"_s;
        QTest::newRow("money without sign")
            << u"moneyEdit"_s << 2 << u""_s << u"#,0.00;-#,0.00"_s << 1234567.891 << u"1,234,567.89"_s;
        // Zero decimals round half away from zero: 2.5 shows as $3.
        QTest::newRow("money whole") << u"moneyEdit"_s << 0 << u"$"_s << u"$,0;-$,0"_s << 2.5 << u"$3"_s;
        // Decimal counts outside the accepted range give an invalid format; -1 for the footer
        // likewise.
        QTest::newRow("money out of range") << u"moneyEdit"_s << 9 << u""_s << u""_s << 1.0 << u""_s;
        QTest::newRow("footer 0") << u"amountFooter"_s << 0 << u""_s << u"#,0;-#,0"_s << 1234.4 << u"1,234"_s;
        // -1.0005 shows as -1.001, rounding away from zero.
        QTest::newRow("footer 3") << u"amountFooter"_s << 3 << u""_s << u"#,0.000;-#,0.000"_s << -1.0005 << u"-1.001"_s;
        QTest::newRow("footer 8") << u"amountFooter"_s << 8 << u""_s << u"#,0.00000000;-#,0.00000000"_s << 0.5
                                  << u"0.50000000"_s;
        QTest::newRow("footer out of range") << u"amountFooter"_s << -1 << u""_s << u""_s << 1.0 << u""_s;
        QTest::newRow("qty edit 0") << u"qtyEdit"_s << 0 << u""_s << u"#;-#"_s << 3.0 << u"3"_s;
        // The quantity edit shows 0 as empty text, while the quantity column at 0 decimals shows
        // "0".
        QTest::newRow("qty edit 0 of zero") << u"qtyEdit"_s << 0 << u""_s << u"#;-#"_s << 0.0 << u""_s;
        QTest::newRow("qty edit 2") << u"qtyEdit"_s << 2 << u""_s << u"#0.00;-#.00"_s << 0.5 << u"0.50"_s;
        // The negative pattern has no leading zero, so -0.5 shows as -.50.
        QTest::newRow("qty edit negative half") << u"qtyEdit"_s << 2 << u""_s << u"#0.00;-#.00"_s << -0.5 << u"-.50"_s;
        QTest::newRow("qty edit 1") << u"qtyEdit"_s << 1 << u""_s << u"#0.0;-#.0"_s << 12.34 << u"12.3"_s;
        QTest::newRow("qty column 0") << u"qtyColumn"_s << 0 << u""_s << u"#0;-#0"_s << 0.0 << u"0"_s;
        QTest::newRow("qty column 3") << u"qtyColumn"_s << 3 << u""_s << u"#0.000;-#.000"_s << -2.5 << u"-2.500"_s;
        QTest::newRow("qty footer 4") << u"qtyFooter"_s << 4 << u""_s << u"#0.0000;-#.0000"_s << 1.0 << u"1.0000"_s;
    }
    void displayFormats()
    {
        QFETCH(QString, kind);
        QFETCH(int, decimals);
        QFETCH(QString, sign);
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, shown);
        NumberFormat f;
        if (kind == u"moneyEdit"_s)
            f = setMoneyEditFormat(decimals, sign);
        else if (kind == u"amountFooter"_s)
            f = setAmountFooterFormat(decimals);
        else if (kind == u"qtyEdit"_s)
            f = setQtyEditFormat(decimals);
        else if (kind == u"qtyColumn"_s)
            f = setQtyColumnFormat(decimals);
        else
            f = setQtyFooterFormat(decimals);
        // A row with an empty pattern expects an invalid format; nothing else is checked for it.
        QCOMPARE(f.valid, !pattern.isEmpty());
        if (!f.valid)
            return;
        QCOMPARE(f.display, pattern);
        QCOMPARE(f.decimals, decimals);
        if (kind == u"moneyEdit"_s || kind == u"qtyEdit"_s)
            QCOMPARE(f.maxLength, decimals + 13);
        QCOMPARE(f.text(value), shown);
    }

    void moneyColumnsShowPriceDecimals()
    {
        // The pattern takes its 3 decimals from the first argument, while the decimals field holds
        // the second, 0.
        const NumberFormat c = setMoneyColumnFormat(3, 0, u""_s);
        QVERIFY(c.valid);
        QCOMPARE(c.display, QString(u"#,0.000;-#,0.000"_s));
        QCOMPARE(c.decimals, 0);
        QVERIFY(!setMoneyColumnFormat(2, 9, u""_s).valid);
        // An empty sign becomes #, the digit mark the sign-less patterns start with.
        QCOMPARE(currencySign(u""_s), QString(u"#"_s));
        QCOMPARE(currencySign(u"￥"_s), QString(u"￥"_s));
    }

    void lineEditPanelKeys()
    {
        TestDb db;
        shop();
        const qint64 id = scan(u"6901"_s).id;
        const qint64 other = scan(u"6902"_s).id;
        // Collects the message texts the panel shows, such as the lowest-discount notice.
        test::MessageLog messages;
        QStringList asked;
        bool allow = false;
        // The panel floats over the selling window, which stays the active window.
        QWidget host;
        host.resize(800, 600);
        LineEditPanel panel(&host);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // Stands in for the supervisor prompt: records each caption and approves only while allow
        // is true.
        panel.setAuthorizer([&](const QString& caption) {
            asked << caption;
            return allow ? u"店长"_s : QString();
        });

        // openLine returns whether the panel opened; a refused authorization leaves it closed.
        auto open = [&](qint64 line, LineEditPanel::Mode mode) { return panel.openLine(line, kDoc, u"alice"_s, mode); };

        // Quantity mode: only the quantity is open; Enter in it stores.
        QVERIFY(open(id, LineEditPanel::Mode::Quantity));
        QVERIFY(panel.isVisible());
        // Quantity mode disables the price and rate edits and both boxes.
        QVERIFY(!panel.spdjEdit()->isEnabled() && !panel.dzlEdit()->isEnabled());
        QVERIFY(!panel.chkDj()->isEnabled() && !panel.chkZdzk()->isEnabled());
        QVERIFY(panel.xslEdit()->hasFocus());
        QTest::keyClick(panel.xslEdit(), Qt::Key_F7); // disabled box: no toggle
        QVERIFY(!panel.chkDj()->isChecked());
        panel.xslEdit()->selectAll();
        QTest::keyClicks(panel.xslEdit(), u"-2"_s);
        QCOMPARE(panel.xslEdit()->text(), QString(u"1.00"_s)); // a negative quantity becomes 1
        panel.xslEdit()->selectAll();
        QTest::keyClicks(panel.xslEdit(), u"3"_s);
        // Return in the quantity edit stores and closes; the price stays 19.99.
        QTest::keyClick(panel.xslEdit(), Qt::Key_Return);
        QVERIFY(!panel.isVisible());
        QCOMPARE(num(row(id), "ls_sl"), 3.0);
        QCOMPARE(num(row(id), "ls_dhdj"), 19.99);

        // Price mode without the till discount right: a supervisor first.
        QVERIFY(!open(id, LineEditPanel::Mode::Price));
        QVERIFY(!panel.isVisible());
        QCOMPARE(asked, QStringList{u"修改售价-柜长授权"_s});
        allow = true;
        QVERIFY(open(id, LineEditPanel::Mode::Price));
        QVERIFY(panel.dzlEdit()->hasFocus());
        // Opening again asks a second time; an earlier approval is not remembered.
        QCOMPARE(asked.size(), 2);
        QVERIFY(panel.dzlEdit()->isEnabled());
        panel.dzlEdit()->selectAll();
        QTest::keyClicks(panel.dzlEdit(), u"0.85"_s);
        // Typing the rate recomputes the price, 19.99 × 0.85 → 16.99.
        QCOMPARE(panel.spdjEdit()->text(), QString(u"16.99"_s));
        // F8 checks the whole-order box and F7 the permanent-price box, both from inside the rate
        // edit.
        QTest::keyClick(panel.dzlEdit(), Qt::Key_F8);
        QVERIFY(panel.chkZdzk()->isChecked());
        QTest::keyClick(panel.dzlEdit(), Qt::Key_F7);
        QVERIFY(panel.chkDj()->isChecked());
        // below the lowest discount: the notice, the panel stays open, nothing stored
        params().cs_zdzk = u"0.9"_s;
        // F5 stores; below the lowest discount it shows the notice, stays open and changes
        // nothing.
        QTest::keyClick(panel.dzlEdit(), Qt::Key_F5);
        QVERIFY(panel.isVisible());
        QCOMPARE(messages.texts, QStringList{u"商品的最低折扣为：“0.9”，\r\n\r\n打折率不能低于最低折扣！"_s});
        QCOMPARE(num(row(id), "ls_dzl"), 1.0);
        params().cs_zdzk = u"0"_s;
        QTest::keyClick(panel.dzlEdit(), Qt::Key_F5);
        QVERIFY(!panel.isVisible());
        QCOMPARE(num(row(id), "ls_dzl"), 0.85);
        // Quantity 3 from before: 16.99 × 3 = 50.97; no permanent price is asked, since asked
        // still holds two captions when the panel next opens.
        QCOMPARE(num(row(id), "ls_zje"), 50.97);
        QCOMPARE(num(row(other), "ls_dzl"), 0.85); // the whole order
        // The whole-order rate reaches the G2 line: 10 × 0.85 = 8.5.
        QCOMPARE(num(row(other), "ls_zje"), 8.5);

        // With the right on the till no supervisor is asked; typing a price drops the discount; Esc leaves.
        params().cs_posdj = u"1"_s;
        QVERIFY(open(other, LineEditPanel::Mode::Price));
        QCOMPARE(asked.size(), 2);
        // Return in the rate edit moves focus to the whole-order box, then to the quantity edit.
        QTest::keyClick(panel.dzlEdit(), Qt::Key_Return); // Enter moves on
        QVERIFY(panel.chkZdzk()->hasFocus());
        QTest::keyClick(panel.chkZdzk(), Qt::Key_Return);
        QVERIFY(panel.xslEdit()->hasFocus());
        panel.spdjEdit()->setFocus();
        panel.spdjEdit()->selectAll();
        QTest::keyClicks(panel.spdjEdit(), u"9.5"_s);
        // Typing a price resets the rate to 1.00 and copies the price into the list-price edit.
        QCOMPARE(panel.dzlEdit()->text(), QString(u"1.00"_s));
        QCOMPARE(panel.spyjEdit()->text(), QString(u"9.50"_s));
        // Esc closes without storing, so the line keeps 8.5.
        QTest::keyClick(panel.spdjEdit(), Qt::Key_Escape);
        QVERIFY(!panel.isVisible());
        QCOMPARE(num(row(other), "ls_dhdj"), 8.5);

        // The edits take no more decimals than the price and quantity decimals.
        params().cs_cbjs = 0;
        params().cs_xsws = 1;
        QVERIFY(open(other, LineEditPanel::Mode::Price));
        panel.spdjEdit()->setFocus();
        panel.spdjEdit()->selectAll();
        QTest::keyClicks(panel.spdjEdit(), u"9.55"_s);
        QCOMPARE(panel.spdjEdit()->text(), QString(u"9.5"_s));
        panel.xslEdit()->setFocus();
        panel.xslEdit()->selectAll();
        QTest::keyClicks(panel.xslEdit(), u"2.5"_s);
        QTest::keyClick(panel.xslEdit(), Qt::Key_Return);
        QVERIFY(!panel.isVisible());
        QCOMPARE(num(row(other), "ls_sl"), 2.0);
        QCOMPARE(num(row(other), "ls_dhdj"), 9.5);

        // The permanent price asks a supervisor when it is stored, also with the discount right on
        // the till; a refusal keeps the panel open and stores nothing.
        params().cs_cbjs = 2;
        params().cs_xsws = 2;
        asked.clear();
        allow = false;
        // With cs_posdj on, opening asks nothing; the permanent price is asked only on F5.
        QVERIFY(open(other, LineEditPanel::Mode::Price));
        QVERIFY(asked.isEmpty());
        panel.spdjEdit()->setFocus();
        panel.spdjEdit()->selectAll();
        QTest::keyClicks(panel.spdjEdit(), u"12"_s);
        QTest::keyClick(panel.spdjEdit(), Qt::Key_F7);
        QVERIFY(panel.chkDj()->isChecked());
        QTest::keyClick(panel.spdjEdit(), Qt::Key_F5);
        QCOMPARE(asked, QStringList{u"永久改价-柜长授权"_s});
        QVERIFY(panel.isVisible());
        // The refused permanent price leaves both the goods price and the line as they were.
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='G2'"_s), u"10"_s);
        QCOMPARE(num(row(other), "ls_dhdj"), 9.5);
        allow = true;
        QTest::keyClick(panel.spdjEdit(), Qt::Key_F5);
        QVERIFY(!panel.isVisible());
        // On approval both the goods price and the line become 12.
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='G2'"_s), u"12"_s);
        QCOMPARE(num(row(other), "ls_dhdj"), 12.0);

        // More of a gift without the discount right: asked when stored, not when F4 opens the panel.
        params().cs_posdj = u"0"_s;
        // The G2 line, at quantity 2, becomes a gift under a supervisor.
        setZp(other, u"店长"_s);
        asked.clear();
        allow = false;
        QVERIFY(open(other, LineEditPanel::Mode::Quantity));
        QVERIFY(asked.isEmpty());
        panel.xslEdit()->selectAll();
        QTest::keyClicks(panel.xslEdit(), u"5"_s);
        // 5 is more than the gift's 2, so storing asks the gift-quantity supervisor; the refusal
        // keeps the panel open.
        QTest::keyClick(panel.xslEdit(), Qt::Key_Return);
        QCOMPARE(asked, QStringList{u"赠品数量-柜长授权"_s});
        QVERIFY(panel.isVisible());
        QCOMPARE(num(row(other), "ls_sl"), 2.0);
        allow = true;
        QTest::keyClick(panel.xslEdit(), Qt::Key_Return);
        QVERIFY(!panel.isVisible());
        QCOMPARE(num(row(other), "ls_sl"), 5.0);
        // The gift keeps amount 0 at the new quantity.
        QCOMPARE(num(row(other), "ls_zje"), 0.0);
        // Fewer of it needs nobody.
        QVERIFY(open(other, LineEditPanel::Mode::Quantity));
        panel.xslEdit()->selectAll();
        QTest::keyClicks(panel.xslEdit(), u"1"_s);
        QTest::keyClick(panel.xslEdit(), Qt::Key_Return);
        QVERIFY(!panel.isVisible());
        // Lowering the gift to 1 asks nobody; asked stays at the two earlier captions.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(num(row(other), "ls_sl"), 1.0);

        QCOMPARE(LineEditPanel::placeFor(QPoint(640, 40), 24), QPoint(640, 124));
        QCOMPARE(LineEditPanel::placeFor(QPoint(640, 560), 24), QPoint(640, 600));
    }
};

// QTEST_MAIN builds the QApplication the panel slot needs for its widgets and focus checks.
QTEST_MAIN(TstBasket)
#include "tst_basket.moc"
