// Goods lookup: the entry-box rules, the four lookup paths in their order, stock and expiry order, and the candidate
// panel.
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "core/error.h"
#include "pos/goodslookup.h"
#include "pos/pricing.h"
#include "pos/ui/candidatepanel.h"
#include "ringup_fixture.h"
#include "testdb.h"

using namespace till;
namespace fx = till::fixture;

namespace {

// Two goods share a main barcode, one has a box unit, one an extra barcode; a disabled goods and
// the pseudo goods carry the same name text; a name holds % and _.
void shop()
{
    fx::resetParams();
    fx::warehouse("001", "门店");
    fx::warehouse("002", "仓库二");
    fx::goods("G100", "阿莫西林胶囊", "6901", 12.5, {{"g_jm", "AMXLJN"}});
    fx::goods("G200", "阿莫西林颗粒", "6901", 9.8, {{"g_jm", "AMXLKL"}});
    fx::goods("G300", "阿莫西林片", "6903", 5, {{"g_jy", 1}});
    fx::goods("00000000", "阿莫西林抹零", "6904", 0);
    fx::goods("G400", "酒精50%_装", "7001", 3);
    fx::goods("G401", "酒精50a装", "7002", 3);
    fx::batch("G100", "001", "B2", "2026-12", 5);
    fx::batch("G100", "001", "B1", "2026-03", 3);
    fx::batch("G100", "001", "B0", "2025-01", 0);
    fx::batch("G100", "002", "W2", "2024-01", 9); // another warehouse
    fx::batch("G200", "001", "K1", "2025-06", 2);
    fx::batch("G300", "001", "D1", "2026-01", 4);
    fx::batch("00000000", "001", "", "", 1);
    fx::batch("G400", "001", "J1", "2027-01", 1);
    fx::batch("G401", "001", "J2", "2027-01", 1);
    fx::unit("G100", "箱", "6901BOX", 10, 120, 150);
    fx::extraBarcode("G200", "EXTRA1", "赠送装");
}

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
    void entryFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("lower case") << "amxl6901"
                                    << "AMXL6901";
        QTest::newRow("swallowed") << "A!\"%&',=?@[\\]^B"
                                   << "AB";
        QTest::newRow("kept punctuation") << "a-b_c.d#e*f+g/h"
                                          << "A-B_C.D#E*F+G/H";
        QTest::newRow("chinese passes") << "阿莫x"
                                        << "阿莫X";
    }
    void entryFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(filterEntryText(typed), kept);
    }

    void entryKeyCutsAtFullWidthComma()
    {
        QCOMPARE(entryKey("  6901，批号B1，2026 "), QString("6901"));
        QCOMPARE(entryKey(" 6901 "), QString("6901"));
        QCOMPARE(entryKey("，6901"), QString());
        QCOMPARE(entryKey("69,01"), QString("69,01")); // only the full-width comma cuts
    }

    void lookupPathsInOrder()
    {
        TestDb db;
        shop();
        fx::at("2026-01-10 09:00:00"); // every batch of the shop still sellable

        // A unit's barcode is only a unit barcode with multiple units on.
        LookupResult r = setFilterGoods("6901BOX", "001");
        QCOMPARE(r.rows.size(), 0);
        params().cs_fzdw = "1";
        r = setFilterGoods("6901BOX", "001");
        QCOMPARE(r.path, LookupPath::UnitBarcode);
        QCOMPARE(codesAndBatches(r), QStringList{"G100/B1"}); // earliest expiry with stock
        QCOMPARE(r.rows[0].dwname, QString("箱"));
        QCOMPARE(r.rows[0].sptm, QString("6901BOX"));
        QCOMPARE(r.rows[0].dw_name, QString("盒"));
        QVERIFY(r.exactBarcode && r.autoPick());

        // An extra barcode: the base unit, that barcode.
        r = setFilterGoods("extra1", "001");
        QCOMPARE(r.path, LookupPath::ExtraBarcode);
        QCOMPARE(codesAndBatches(r), QStringList{"G200/K1"});
        QCOMPARE(r.rows[0].dwname, QString("盒"));
        QCOMPARE(r.rows[0].sptm, QString("EXTRA1"));
        QVERIFY(r.exactBarcode);

        // A main barcode shared by two goods: every batch, lowest code then earliest expiry, taken at once.
        r = setFilterGoods("6901", "001");
        QCOMPARE(r.path, LookupPath::MainBarcode);
        QCOMPARE(codesAndBatches(r), (QStringList{"G100/B1", "G100/B2", "G200/K1"}));
        QVERIFY(r.exactBarcode && r.autoPick());
        const GoodsCandidate& c = r.rows[0];
        QCOMPARE(c.g_name, QString("阿莫西林胶囊"));
        QCOMPARE(c.g_sj, 12.5);
        QCOMPARE(c.t_sl, 3.0);
        QCOMPARE(c.t_yxq, QString("2026-03"));
        QCOMPARE(c.t_scrq, QString("2023-01-01"));
        QCOMPARE(c.t_mjph, QString("MJB1"));
        QCOMPARE(c.gg_name, QString("10粒"));
        QCOMPARE(c.g_sccs, QString("华北制药"));

        // Partial text in code, name, initials or barcode: candidates to choose from.
        r = setFilterGoods("阿莫西林", "001");
        QCOMPARE(r.path, LookupPath::Contains);
        QCOMPARE(codesAndBatches(r), (QStringList{"G100/B1", "G100/B2", "G200/K1"}));
        QVERIFY(!r.exactBarcode && !r.autoPick());
        QCOMPARE(codesAndBatches(setFilterGoods("amxlk", "001")), QStringList{"G200/K1"}); // initials, any case
        QCOMPARE(codesAndBatches(setFilterGoods("G2", "001")), QStringList{"G200/K1"});    // code
        QCOMPARE(codesAndBatches(setFilterGoods("690", "001")), (QStringList{"G100/B1", "G100/B2", "G200/K1"}));
        QVERIFY(!setFilterGoods("690", "001").exactBarcode);
    }

    // A scan binds the earliest batch that is not expired; an expired one only when the goods has
    // nothing else. Batches are "number:expiry:stock"; today is 2026-05-20.
    void scanBindsSellableBatch_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("batches");
        QTest::addColumn<bool>("emptyStockSold"); // cs_kc
        QTest::addColumn<QString>("bound");
        QTest::addColumn<bool>("expired");
        const QStringList demo{"M25:2025-06:10", "M28:2028-09:90"};
        QTest::newRow("main barcode skips expired") << "6921873101158" << demo << false << "M28" << false;
        QTest::newRow("unit barcode skips expired") << "BOX1158" << demo << false << "M28" << false;
        QTest::newRow("extra barcode skips expired") << "EX1158" << demo << false << "M28" << false;
        QTest::newRow("only expired left")
            << "6921873101158" << QStringList{"M24:2024-01:5", "M25:2025-06:10"} << false << "M24" << true;
        QTest::newRow("expiry month still sells")
            << "6921873101158" << QStringList{"M26:2026-05:1", "M28:2028-09:9"} << false << "M26" << false;
        QTest::newRow("no batch number never expired")
            << "6921873101158" << QStringList{":2020-01:3", "M28:2028-09:9"} << false << "" << false;
        QTest::newRow("empty stock valid before expired with stock")
            << "6921873101158" << QStringList{"M25:2025-06:10", "M27:2027-01:0", "M28:2028-09:5"} << true << "M28"
            << false;
        QTest::newRow("only a valid batch without stock")
            << "6921873101158" << QStringList{"M25:2025-06:10", "M27:2027-01:0"} << true << "M27" << false;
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
        fx::at("2026-05-20 10:00:00");
        fx::warehouse("001", "门店");
        fx::goods("G900", "医用棉签", "6921873101158", 3.5);
        fx::unit("G900", "箱", "BOX1158", 1, 3.5, 3.5);
        fx::extraBarcode("G900", "EX1158", QString());
        for (const QString& b : batches) {
            const QStringList f = b.split(':');
            fx::batch("G900", "001", f[0], f[1], f[2].toDouble());
        }
        params().cs_fzdw = "1";
        params().cs_kc = emptyStockSold ? "1" : "0";
        const LookupResult r = setFilterGoods(key, "001");
        QVERIFY(r.autoPick());
        QVERIFY(r.pickRow >= 0 && r.pickRow < r.rows.size());
        const GoodsCandidate& c = r.rows.at(r.pickRow);
        QCOMPARE(c.t_ph, bound);
        QCOMPARE(batchExpired(c.t_ph, c.t_yxq), expired);
        // Only when nothing else is left does the expiry rule speak: refusal or the question.
        params().cs_cs017 = "1";
        QCOMPARE(checkExpiry(c.t_ph, c.t_yxq).verdict, expired ? ExpiryVerdict::Refuse : ExpiryVerdict::Ok);
        params().cs_cs017 = "0";
        QCOMPARE(checkExpiry(c.t_ph, c.t_yxq).verdict, expired ? ExpiryVerdict::Ask : ExpiryVerdict::Ok);
    }

    void disabledAndPseudoGoodsNeverOffered()
    {
        TestDb db;
        shop();
        params().cs_kc = "1";
        for (const char* key : {"6903", "6904", "00000000", "阿莫西林片", "抹零"})
            QVERIFY2(setFilterGoods(QString::fromUtf8(key), "001").rows.isEmpty(), key);
    }

    void scannedBarcodeWithoutBatchNeverTakesOtherGoods()
    {
        TestDb db;
        shop();
        // 6903 is the disabled goods' barcode, 6902 a goods without stock; longer barcodes hold them.
        fx::goods("G500", "碘伏", "6902", 4);
        fx::batch("G500", "001", "E1", "2027-01", 0);
        fx::goods("G600", "碘伏棉签", "69020", 6);
        fx::batch("G600", "001", "F1", "2027-01", 5);
        fx::goods("G700", "棉签", "69030", 2);
        fx::batch("G700", "001", "H1", "2027-01", 5);
        fx::batch("G700", "001", "H2", "2027-02", 5);
        for (const char* key : {"6902", "6903"}) {
            const LookupResult r = setFilterGoods(QString::fromLatin1(key), "001");
            QCOMPARE(r.path, LookupPath::Contains);
            QVERIFY(r.exactBarcode);
            QVERIFY2(!r.rows.isEmpty() && !r.autoPick(), key); // offered to choose, not rung up
        }
        // with stock allowed the scanned goods itself is found and taken
        params().cs_kc = "1";
        const LookupResult r = setFilterGoods("6902", "001");
        QCOMPARE(codesAndBatches(r), QStringList{"G500/E1"});
        QVERIFY(r.autoPick());
    }

    void likeWildcardsMatchThemselves()
    {
        TestDb db;
        shop();
        QCOMPARE(codesAndBatches(setFilterGoods("_", "001")), QStringList{"G400/J1"});
        QCOMPARE(codesAndBatches(setFilterGoods("50%", "001")), QStringList{"G400/J1"});
        QCOMPARE(codesAndBatches(setFilterGoods("50", "001")), (QStringList{"G400/J1", "G401/J2"}));
        // a quote is only text
        QVERIFY(setFilterGoods("x' or '1'='1", "001").rows.isEmpty());
    }

    void stockFilter()
    {
        TestDb db;
        shop();
        // Without selling on empty stock the zero batch stays back; with it, it comes first.
        QCOMPARE(codesAndBatches(setFilterGoods("AMXLJN", "001")), (QStringList{"G100/B1", "G100/B2"}));
        params().cs_kc = "1";
        QCOMPARE(codesAndBatches(setFilterGoods("AMXLJN", "001")), (QStringList{"G100/B0", "G100/B1", "G100/B2"}));
        execSql("update jxc_tkc set t_sl=-2 where t_ph='B0'");
        params().cs_kc = "0";
        QCOMPARE(setFilterGoods("AMXLJN", "001").rows.size(), 2);
        // other warehouses' batches are never offered
        QCOMPARE(codesAndBatches(setFilterGoods("AMXLJN", "002")), QStringList{"G100/W2"});
        QVERIFY(setFilterGoods("AMXLJN", "002").autoPick()); // one row
    }

    void noWarehouseAndNothingFound()
    {
        TestDb db;
        shop();
        try {
            setFilterGoods("6901", "");
            QFAIL("no warehouse must refuse");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), QString("请添加仓库信息！"));
        }
        const LookupResult r = setFilterGoods("NOPE", "001");
        QVERIFY(r.rows.isEmpty());
        QCOMPARE(r.path, LookupPath::None);
        QCOMPARE(QString::fromUtf8(kNothingFoundText), QString("仓库里没有所查询的商品信息，请重新输入！"));
    }

    void candidatePanelPicksByEnterAndDoubleClick()
    {
        TestDb db;
        shop();
        CandidatePanel panel;
        panel.resize(900, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const LookupResult r = setFilterGoods("阿莫西林", "001");
        panel.setCandidates(r.rows);
        QTableView* v = panel.view();
        QCOMPARE(v->model()->columnCount(), 13);
        QCOMPARE(v->model()->rowCount(), 3);
        QStringList captions;
        for (int i = 0; i < 13; ++i)
            captions << v->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(captions, (QStringList{"商品编号", "商品名称", "单位", "商品规格", "注册证号", "生产厂商", "售价",
                                        "当前库存", "生产批号", "生产日期", "有效期至", "UDI编号", "灭菌批号"}));
        QCOMPARE(v->model()->index(0, 7).data().toString(), QString("3.00"));
        QCOMPARE(v->model()->index(0, 6).data().toString(), QString("12.50"));
        QCOMPARE(panel.currentRow(), 0);

        QSignalSpy picked(&panel, &CandidatePanel::goodsPicked);
        panel.focusGrid();
        QTest::keyClick(v, Qt::Key_Down);
        QTest::keyClick(v, Qt::Key_Return);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.takeFirst().at(0).toInt(), 1);

        const QRect cell = v->visualRect(v->model()->index(2, 1));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(picked.count(), 0); // a single click only focuses
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.takeFirst().at(0).toInt(), 2);
        QVERIFY(v->editTriggers() == QAbstractItemView::NoEditTriggers);
    }
};

QTEST_MAIN(TstGoodsLookup)
#include "tst_goodslookup.moc"
