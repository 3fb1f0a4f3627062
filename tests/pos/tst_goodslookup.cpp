// Goods lookup: the entry-box rules, the four lookup paths in their order, stock and expiry order, and the candidate
// panel.
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "core/error.h"
#include "fixture.h"
#include "pos/goodslookup.h"
#include "pos/pricing.h"
#include "pos/ui/candidatepanel.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
namespace fx = till::test;

namespace {

// Two goods share a main barcode, one has a box unit, one an extra barcode; a disabled goods and
// the pseudo goods carry the same name text; a name holds % and _.
void shop()
{
    // Parameters are reset first. The tests below need multiple units (cs_fzdw) and selling on
    // empty stock (cs_kc) to start off: the first unit-barcode lookup finds nothing, and the
    // zero-stock batch B0 stays out until either switch is set to "1".
    fx::resetParams();
    fx::warehouse(u"001"_s, u"门店"_s);
    fx::warehouse(u"002"_s, u"仓库二"_s);
    // G100 and G200 share the main barcode 6901, so an exact scan of it returns rows of both
    // goods. Their initials AMXLJN and AMXLKL first differ at the fifth letter, which is why the
    // "amxlk" search finds only G200.
    fx::goods(u"G100"_s, u"阿莫西林胶囊"_s, u"6901"_s, 12.5, {{u"g_jm"_s, u"AMXLJN"_s}});
    fx::goods(u"G200"_s, u"阿莫西林颗粒"_s, u"6901"_s, 9.8, {{u"g_jm"_s, u"AMXLKL"_s}});
    // G300, with g_jy set to 1, is the disabled goods. Its name and its barcode 6903 still match
    // text searches, so only the disabled flag keeps it out of the results.
    fx::goods(u"G300"_s, u"阿莫西林片"_s, u"6903"_s, 5, {{u"g_jy"_s, 1}});
    // The pseudo goods shares the name fragment of the others and has a batch with stock 1. Its
    // absence from the results therefore depends neither on stock nor on name.
    fx::goods(u"00000000"_s, u"阿莫西林抹零"_s, u"6904"_s, 0);
    // G400's name holds % and _, and G401's name has an a in their place. A search that let these
    // characters act as LIKE wildcards would return both goods, where only G400 is expected.
    fx::goods(u"G400"_s, u"酒精50%_装"_s, u"7001"_s, 3);
    fx::goods(u"G401"_s, u"酒精50a装"_s, u"7002"_s, 3);
    // Batches are inserted out of expiry order (B2 before B1), so the B1-then-B2 order of the
    // results must come from sorting. B0 has zero stock. W2 expires earliest of all but lies in
    // warehouse 002, so it must never reach a 001 lookup.
    fx::batch(u"G100"_s, u"001"_s, u"B2"_s, u"2026-12"_s, 5);
    fx::batch(u"G100"_s, u"001"_s, u"B1"_s, u"2026-03"_s, 3);
    fx::batch(u"G100"_s, u"001"_s, u"B0"_s, u"2025-01"_s, 0);
    fx::batch(u"G100"_s, u"002"_s, u"W2"_s, u"2024-01"_s, 9); // another warehouse
    fx::batch(u"G200"_s, u"001"_s, u"K1"_s, u"2025-06"_s, 2);
    fx::batch(u"G300"_s, u"001"_s, u"D1"_s, u"2026-01"_s, 4);
    fx::batch(u"00000000"_s, u"001"_s, u""_s, u""_s, 1);
    fx::batch(u"G400"_s, u"001"_s, u"J1"_s, u"2027-01"_s, 1);
    fx::batch(u"G401"_s, u"001"_s, u"J2"_s, u"2027-01"_s, 1);
    // The box unit carries its own barcode 6901BOX, which is treated as a unit barcode only while
    // cs_fzdw is "1".
    fx::unit(u"G100"_s, u"箱"_s, u"6901BOX"_s, 10, 120, 150);
    // EXTRA1 belongs to G200 only. A lookup of it returns the base unit, with that barcode as
    // sptm.
    fx::extraBarcode(u"G200"_s, u"EXTRA1"_s, u"赠送装"_s);
}

// Flattens a result into "code/batch" strings in row order, so a single comparison checks both
// which batches came back and their order.
QStringList codesAndBatches(const LookupResult& r)
{
    QStringList out;
    for (const GoodsCandidate& c : r.rows)
        out << c.g_sn + QLatin1Char('/') + c.t_ph;
    return out;
}

} // namespace

class TstGoodsLookup : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Letters are upper-cased and the listed punctuation is dropped entirely. Hyphen, underscore,
    // dot, hash, star, plus and slash are kept, and Chinese characters pass through unchanged.
    void entryFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("lower case") << u"amxl6901"_s << u"AMXL6901"_s;
        // The escaped quote and backslash are typed characters too. Every character between A and
        // B is expected to vanish.
        QTest::newRow("swallowed") << u"A!\"%&',=?@[\\]^B"_s << u"AB"_s;
        QTest::newRow("kept punctuation") << u"a-b_c.d#e*f+g/h"_s << u"A-B_C.D#E*F+G/H"_s;
        QTest::newRow("chinese passes") << u"阿莫x"_s << u"阿莫X"_s;
    }
    void entryFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(filterEntryText(typed), kept);
    }

    // entryKey trims surrounding spaces and keeps only what comes before the first full-width
    // comma. For example, "  6901，批号B1，2026 " gives "6901", and a leading comma leaves an empty
    // key.
    void entryKeyCutsAtFullWidthComma()
    {
        QCOMPARE(entryKey(u"  6901，批号B1，2026 "_s), QString(u"6901"_s));
        QCOMPARE(entryKey(u" 6901 "_s), QString(u"6901"_s));
        QCOMPARE(entryKey(u"，6901"_s), QString());
        QCOMPARE(entryKey(u"69,01"_s), QString(u"69,01"_s)); // only the full-width comma cuts
    }

    void lookupPathsInOrder()
    {
        TestDb db;
        shop();
        fx::at(u"2026-01-10 09:00:00"_s); // every batch of the shop still sellable

        // A unit's barcode is only a unit barcode with multiple units on.
        LookupResult r = setFilterGoods(u"6901BOX"_s, u"001"_s);
        // With cs_fzdw still off, 6901BOX matches nothing, since no code, name, initials or
        // barcode contains it.
        QCOMPARE(r.rows.size(), 0);
        params().cs_fzdw = u"1"_s;
        r = setFilterGoods(u"6901BOX"_s, u"001"_s);
        QCOMPARE(r.path, LookupPath::UnitBarcode);
        // A unit barcode returns a single row. B0 is left out for zero stock with cs_kc off, and
        // B1 (2026-03) expires before B2 (2026-12).
        QCOMPARE(codesAndBatches(r), QStringList{u"G100/B1"_s}); // earliest expiry with stock
        // dwname and sptm carry the scanned unit and its barcode, while dw_name stays the goods'
        // base unit.
        QCOMPARE(r.rows[0].dwname, QString(u"箱"_s));
        QCOMPARE(r.rows[0].sptm, QString(u"6901BOX"_s));
        QCOMPARE(r.rows[0].dw_name, QString(u"盒"_s));
        QVERIFY(r.exactBarcode && r.autoPick());

        // An extra barcode: the base unit, that barcode.
        r = setFilterGoods(u"extra1"_s, u"001"_s);
        // The key was typed in lower case and still finds EXTRA1.
        QCOMPARE(r.path, LookupPath::ExtraBarcode);
        QCOMPARE(codesAndBatches(r), QStringList{u"G200/K1"_s});
        QCOMPARE(r.rows[0].dwname, QString(u"盒"_s));
        QCOMPARE(r.rows[0].sptm, QString(u"EXTRA1"_s));
        QVERIFY(r.exactBarcode);

        // A main barcode shared by two goods: every batch, lowest code then earliest expiry, taken at once.
        r = setFilterGoods(u"6901"_s, u"001"_s);
        QCOMPARE(r.path, LookupPath::MainBarcode);
        // B0 (no stock) and W2 (warehouse 002) are absent. Rows sort by goods code first, so
        // G200's K1 (2025-06) comes after both G100 batches even though it expires earlier.
        QCOMPARE(codesAndBatches(r), (QStringList{u"G100/B1"_s, u"G100/B2"_s, u"G200/K1"_s}));
        // An exact main-barcode match is taken at once, even with three candidate rows.
        QVERIFY(r.exactBarcode && r.autoPick());
        const GoodsCandidate& c = r.rows[0];
        QCOMPARE(c.g_name, QString(u"阿莫西林胶囊"_s));
        QCOMPARE(c.g_sj, 12.5);
        QCOMPARE(c.t_sl, 3.0);
        QCOMPARE(c.t_yxq, QString(u"2026-03"_s));
        // The production date, sterilisation batch, specification and maker are not set in shop().
        // These values come from the fixture's defaults for goods and batches.
        QCOMPARE(c.t_scrq, QString(u"2023-01-01"_s));
        QCOMPARE(c.t_mjph, QString(u"MJB1"_s));
        QCOMPARE(c.gg_name, QString(u"10粒"_s));
        QCOMPARE(c.g_sccs, QString(u"华北制药"_s));

        // Partial text in code, name, initials or barcode: candidates to choose from.
        r = setFilterGoods(u"阿莫西林"_s, u"001"_s);
        QCOMPARE(r.path, LookupPath::Contains);
        QCOMPARE(codesAndBatches(r), (QStringList{u"G100/B1"_s, u"G100/B2"_s, u"G200/K1"_s}));
        // A text match is not an exact barcode and, with several rows, is not taken automatically.
        QVERIFY(!r.exactBarcode && !r.autoPick());
        QCOMPARE(codesAndBatches(setFilterGoods(u"amxlk"_s, u"001"_s)),
                 QStringList{u"G200/K1"_s});                                                     // initials, any case
        QCOMPARE(codesAndBatches(setFilterGoods(u"G2"_s, u"001"_s)), QStringList{u"G200/K1"_s}); // code
        // 690 is only the start of the barcodes, so it goes down the text path. G300 and the
        // pseudo goods stay out even though their barcodes also start with 690.
        QCOMPARE(codesAndBatches(setFilterGoods(u"690"_s, u"001"_s)),
                 (QStringList{u"G100/B1"_s, u"G100/B2"_s, u"G200/K1"_s}));
        QVERIFY(!setFilterGoods(u"690"_s, u"001"_s).exactBarcode);
    }

    // A scan binds the earliest batch that is not expired; an expired one only when the goods has
    // nothing else. Batches are "number:expiry:stock"; today is 2026-05-20.
    void scanBindsSellableBatch_data()
    {
        // The rows fix the ranking. A valid batch with stock comes first, then, with cs_kc on, a
        // valid batch without stock, and an expired batch only when nothing else is left. A batch
        // expiring in the current month, 2026-05, still counts as valid.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("batches");
        QTest::addColumn<bool>("emptyStockSold"); // cs_kc
        QTest::addColumn<QString>("bound");
        QTest::addColumn<bool>("expired");
        // M25 (2025-06) is expired on 2026-05-20 and M28 (2028-09) is valid, so each barcode path
        // must pass over the first row to bind M28.
        const QStringList demo{u"M25:2025-06:10"_s, u"M28:2028-09:90"_s};
        QTest::newRow("main barcode skips expired") << u"6921873101158"_s << demo << false << u"M28"_s << false;
        QTest::newRow("unit barcode skips expired") << u"BOX1158"_s << demo << false << u"M28"_s << false;
        QTest::newRow("extra barcode skips expired") << u"EX1158"_s << demo << false << u"M28"_s << false;
        QTest::newRow("only expired left")
            << u"6921873101158"_s << QStringList{u"M24:2024-01:5"_s, u"M25:2025-06:10"_s} << false << u"M24"_s << true;
        QTest::newRow("expiry month still sells")
            << u"6921873101158"_s << QStringList{u"M26:2026-05:1"_s, u"M28:2028-09:9"_s} << false << u"M26"_s << false;
        QTest::newRow("no batch number never expired")
            << u"6921873101158"_s << QStringList{u":2020-01:3"_s, u"M28:2028-09:9"_s} << false << u""_s << false;
        // M25 is expired with stock 10, M27 is valid with 0 and M28 is valid with 5. The scan
        // binds M28: among valid batches, stock beats no stock, and a valid batch beats an expired
        // one.
        QTest::newRow("empty stock valid before expired with stock")
            << u"6921873101158"_s << QStringList{u"M25:2025-06:10"_s, u"M27:2027-01:0"_s, u"M28:2028-09:5"_s} << true
            << u"M28"_s << false;
        QTest::newRow("only a valid batch without stock")
            << u"6921873101158"_s << QStringList{u"M25:2025-06:10"_s, u"M27:2027-01:0"_s} << true << u"M27"_s << false;
    }
    void scanBindsSellableBatch()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, batches);
        QFETCH(bool, emptyStockSold);
        QFETCH(QString, bound);
        QFETCH(bool, expired);
        TestDb db;
        fx::resetParams();
        fx::at(u"2026-05-20 10:00:00"_s);
        fx::warehouse(u"001"_s, u"门店"_s);
        // One goods with a box unit of factor 1 and an extra barcode, so the main, unit and extra
        // barcodes used in the rows all land on G900.
        fx::goods(u"G900"_s, u"医用棉签"_s, u"6921873101158"_s, 3.5);
        fx::unit(u"G900"_s, u"箱"_s, u"BOX1158"_s, 1, 3.5, 3.5);
        fx::extraBarcode(u"G900"_s, u"EX1158"_s, QString());
        for (const QString& b : batches) {
            // A leading colon, as in ":2020-01:3", splits into an empty first field, which gives a
            // batch without a number.
            const QStringList f = b.split(u':');
            fx::batch(u"G900"_s, u"001"_s, f[0], f[1], f[2].toDouble());
        }
        // Multiple units are on, so BOX1158 takes the unit-barcode path.
        params().cs_fzdw = u"1"_s;
        params().cs_kc = emptyStockSold ? u"1"_s : u"0"_s;
        const LookupResult r = setFilterGoods(key, u"001"_s);
        QVERIFY(r.autoPick());
        // pickRow must point inside rows before it is used to read the bound batch.
        QVERIFY(r.pickRow >= 0 && r.pickRow < r.rows.size());
        const GoodsCandidate& c = r.rows.at(r.pickRow);
        QCOMPARE(c.t_ph, bound);
        QCOMPARE(batchExpired(c.t_ph, c.t_yxq), expired);
        // Only when nothing else is left does the expiry rule speak: refusal or the question.
        params().cs_cs017 = u"1"_s;
        QCOMPARE(checkExpiry(c.t_ph, c.t_yxq).verdict, expired ? ExpiryVerdict::Refuse : ExpiryVerdict::Ok);
        params().cs_cs017 = u"0"_s;
        QCOMPARE(checkExpiry(c.t_ph, c.t_yxq).verdict, expired ? ExpiryVerdict::Ask : ExpiryVerdict::Ok);
    }

    void disabledAndPseudoGoodsNeverOffered()
    {
        TestDb db;
        shop();
        // Selling on empty stock is on, so no key below can come back empty for lack of stock. The
        // keys are the disabled goods' barcode and name, and the pseudo goods' barcode, code and
        // name fragment.
        params().cs_kc = u"1"_s;
        // The keys are narrow UTF-8 literals, hence fromUtf8.
        for (const char* key : {"6903", "6904", "00000000", "阿莫西林片", "抹零"})
            QVERIFY2(setFilterGoods(QString::fromUtf8(key), u"001"_s).rows.isEmpty(), key);
    }

    void scannedBarcodeWithoutBatchNeverTakesOtherGoods()
    {
        TestDb db;
        shop();
        // 6903 is the disabled goods' barcode, 6902 a goods without stock; longer barcodes hold them.
        fx::goods(u"G500"_s, u"碘伏"_s, u"6902"_s, 4);
        // G500's only batch has zero stock, so with cs_kc off it has no sellable row.
        fx::batch(u"G500"_s, u"001"_s, u"E1"_s, u"2027-01"_s, 0);
        // G600's barcode 69020 contains 6902 and G700's 69030 contains 6903, so a text search on
        // either scanned barcode finds other goods to offer.
        fx::goods(u"G600"_s, u"碘伏棉签"_s, u"69020"_s, 6);
        fx::batch(u"G600"_s, u"001"_s, u"F1"_s, u"2027-01"_s, 5);
        fx::goods(u"G700"_s, u"棉签"_s, u"69030"_s, 2);
        fx::batch(u"G700"_s, u"001"_s, u"H1"_s, u"2027-01"_s, 5);
        fx::batch(u"G700"_s, u"001"_s, u"H2"_s, u"2027-02"_s, 5);
        for (const char* key : {"6902", "6903"}) {
            const LookupResult r = setFilterGoods(QString::fromLatin1(key), u"001"_s);
            // An exact barcode whose own goods has no sellable row falls back to the text path.
            // exactBarcode stays true, but the other goods' rows are only offered, not taken.
            QCOMPARE(r.path, LookupPath::Contains);
            QVERIFY(r.exactBarcode);
            QVERIFY2(!r.rows.isEmpty() && !r.autoPick(), key); // offered to choose, not rung up
        }
        // with stock allowed the scanned goods itself is found and taken
        params().cs_kc = u"1"_s;
        // G500's zero-stock batch now qualifies, so the scan returns G500 alone, without G600, and
        // takes it.
        const LookupResult r = setFilterGoods(u"6902"_s, u"001"_s);
        QCOMPARE(codesAndBatches(r), QStringList{u"G500/E1"_s});
        QVERIFY(r.autoPick());
    }

    void likeWildcardsMatchThemselves()
    {
        TestDb db;
        shop();
        // "_" matches only the name that holds an underscore, and "50%" only the name with a
        // literal percent sign, while plain "50" finds both goods.
        QCOMPARE(codesAndBatches(setFilterGoods(u"_"_s, u"001"_s)), QStringList{u"G400/J1"_s});
        QCOMPARE(codesAndBatches(setFilterGoods(u"50%"_s, u"001"_s)), QStringList{u"G400/J1"_s});
        QCOMPARE(codesAndBatches(setFilterGoods(u"50"_s, u"001"_s)), (QStringList{u"G400/J1"_s, u"G401/J2"_s}));
        // a quote is only text
        QVERIFY(setFilterGoods(u"x' or '1'='1"_s, u"001"_s).rows.isEmpty());
    }

    void stockFilter()
    {
        TestDb db;
        shop();
        // Without selling on empty stock the zero batch stays back; with it, it comes first.
        QCOMPARE(codesAndBatches(setFilterGoods(u"AMXLJN"_s, u"001"_s)), (QStringList{u"G100/B1"_s, u"G100/B2"_s}));
        // With cs_kc on, B0 leads the list because it expires first (2025-01).
        params().cs_kc = u"1"_s;
        QCOMPARE(codesAndBatches(setFilterGoods(u"AMXLJN"_s, u"001"_s)),
                 (QStringList{u"G100/B0"_s, u"G100/B1"_s, u"G100/B2"_s}));
        // A negative stock of -2 is also kept out with cs_kc off, which leaves B1 and B2.
        execSql(u"update jxc_tkc set t_sl=-2 where t_ph='B0'"_s);
        params().cs_kc = u"0"_s;
        QCOMPARE(setFilterGoods(u"AMXLJN"_s, u"001"_s).rows.size(), 2);
        // other warehouses' batches are never offered
        QCOMPARE(codesAndBatches(setFilterGoods(u"AMXLJN"_s, u"002"_s)), QStringList{u"G100/W2"_s});
        // A single candidate is taken at once even on the text path, unlike the three rows of the
        // 阿莫西林 search.
        QVERIFY(setFilterGoods(u"AMXLJN"_s, u"002"_s).autoPick()); // one row
    }

    void noWarehouseAndNothingFound()
    {
        TestDb db;
        shop();
        // An empty warehouse code is refused with a TillError, so no result comes back.
        try {
            setFilterGoods(u"6901"_s, u""_s);
            QFAIL("no warehouse must refuse");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), QString(u"请添加仓库信息！"_s));
        }
        const LookupResult r = setFilterGoods(u"NOPE"_s, u"001"_s);
        QVERIFY(r.rows.isEmpty());
        // A key that nothing matches yields no rows and the path None, and kNothingFoundText holds
        // the message for that case.
        QCOMPARE(r.path, LookupPath::None);
        QCOMPARE(QString::fromUtf8(kNothingFoundText), QString(u"仓库里没有所查询的商品信息，请重新输入！"_s));
    }

    // A search longer than any name, barcode or code finds nothing and is said to be too long,
    // in Chinese, before the database sees it (SQLite's LIKE stops at 50,000 bytes in English).
    void tooLongSearchSaysSo()
    {
        TestDb db;
        shop();
        const QString limit = u"查询内容太长，最多只能输入128个字，请重新输入！"_s;
        // The limit counts characters: 129 Chinese characters are refused and 128 accepted,
        // although those 128 take three bytes each in UTF-8.
        QCOMPARE(goodsKeyLength(), 128);
        // Each key is too long in its own way: 100000 plain letters, 30000 percent signs, and 129
        // Chinese characters, one over the limit.
        for (const QString& key : {QString(100000, u'a'), QString(30000, u'%'), QString(129, u'药')}) {
            try {
                setFilterGoods(key, u"001"_s);
                QFAIL("a too long search must be refused");
            } catch (const TillError& e) {
                QCOMPARE(e.message(), limit);
            }
        }
        // The longest a name can be is still searched.
        execSql(u"update jxc_goods set g_name=? where g_sn='G401'"_s, {QString(128, u'药')});
        // G401's name was set to exactly 128 characters through a bound parameter, so the longest
        // allowed key still finds it.
        QCOMPARE(codesAndBatches(setFilterGoods(QString(128, u'药'), u"001"_s)), QStringList{u"G401/J2"_s});
    }

    void candidatePanelPicksByEnterAndDoubleClick()
    {
        TestDb db;
        shop();
        CandidatePanel panel;
        panel.resize(900, 300);
        panel.show();
        // Key clicks and visualRect need the panel to be shown and exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const LookupResult r = setFilterGoods(u"阿莫西林"_s, u"001"_s);
        panel.setCandidates(r.rows);
        QTableView* v = panel.view();
        // Thirteen columns with the captions below, and one row for each candidate of the
        // three-row search.
        QCOMPARE(v->model()->columnCount(), 13);
        QCOMPARE(v->model()->rowCount(), 3);
        QStringList captions;
        for (int i = 0; i < 13; ++i)
            captions << v->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(captions, (QStringList{u"商品编号"_s, u"商品名称"_s, u"单位"_s, u"商品规格"_s, u"注册证号"_s,
                                        u"生产厂商"_s, u"售价"_s, u"当前库存"_s, u"生产批号"_s, u"生产日期"_s,
                                        u"有效期至"_s, u"UDI编号"_s, u"灭菌批号"_s}));
        // Stock (column 7) and price (column 6) show two decimals: 3 becomes "3.00" and 12.5
        // becomes "12.50".
        QCOMPARE(v->model()->index(0, 7).data().toString(), QString(u"3.00"_s));
        QCOMPARE(v->model()->index(0, 6).data().toString(), QString(u"12.50"_s));
        // setCandidates leaves the first row current.
        QCOMPARE(panel.currentRow(), 0);

        QSignalSpy picked(&panel, &CandidatePanel::goodsPicked);
        // Focus must be in the grid before the arrow and Enter keys reach it. Down moves from row
        // 0 to row 1, so Enter emits 1.
        panel.focusGrid();
        QTest::keyClick(v, Qt::Key_Down);
        QTest::keyClick(v, Qt::Key_Return);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.takeFirst().at(0).toInt(), 1);

        const QRect cell = v->visualRect(v->model()->index(2, 1));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        // A double click emits the row without opening an editor, since the view has no edit
        // triggers.
        QCOMPARE(picked.count(), 0); // a single click only focuses
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.takeFirst().at(0).toInt(), 2);
        QVERIFY(v->editTriggers() == QAbstractItemView::NoEditTriggers);
    }
};

QTEST_MAIN(TstGoodsLookup)
#include "tst_goodslookup.moc"
