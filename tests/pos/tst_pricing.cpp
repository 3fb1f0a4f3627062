// Pricing of a new line: expiry rule, units and notes, the price and discount cascade, last sale prices and cost.
#include <QtTest>

#include "core/error.h"
#include "core/numbers.h"
#include "pos/pricing.h"
#include "ringup_fixture.h"
#include "testdb.h"

using namespace till;
namespace fx = till::fixture;

namespace {

// G1 sells at 20 (levels 21..25, special 15, member price 16) in unit 盒 and in 箱 of 10 at 180;
// member M1 is of level L1 (0.9), member M2 of level L2 (0.8); the retail customer is of type 1002.
void shop()
{
    fx::resetParams();
    fx::warehouse("001", "门店");
    fx::goods("G1", "血压计", "6901", 20,
              {{"g_lsj", 25},
               {"g_sj1", 21},
               {"g_sj2", 22},
               {"g_sj3", 23},
               {"g_tj", 15},
               {"g_hyj", 16},
               {"g_jj", 8},
               {"g_pjjj", 9.5}});
    fx::batch("G1", "001", "B1", "2030-01", 10);
    fx::unit("G1", "箱", "6901BOX", 10, 180, 230);
    execSql("update jxc_goodsdw set g_sj2=170 where g_sn='G1'");
    fx::extraBarcode("G1", "6901X", "附袖带");
    fx::memberLevel("L1", "银卡", 0.9);
    fx::memberLevel("L2", "金卡", 0.8);
    fx::member("100001", "M1", "L1");
    fx::member("100002", "M2", "L2");
    insertRow("jxc_khxx", {{"kh_sn", "100001"}, {"kh_name", "零售客户"}, {"kt_sn", "1002"}, {"kh_forbid", 0}});
}

GoodsCandidate candidate(const QString& unit = "盒", const QString& barcode = "6901")
{
    GoodsCandidate c;
    c.g_sn = getFirstValue("select g_sn from jxc_goods where g_sn='G1'");
    c.g_name = "血压计";
    c.dwname = unit;
    c.dw_name = "盒";
    c.sptm = barcode;
    c.g_sj = toNum(getFirstValue("select g_sj from jxc_goods where g_sn='G1'"));
    c.g_lsj = 25;
    c.g_dzll = toNum(getFirstValue("select g_dzll from jxc_goods where g_sn='G1'"));
    c.g_hyrdz = getFirstValue("select g_hyrdz from jxc_goods where g_sn='G1'") == "1";
    c.t_ph = "B1";
    c.t_yxq = "2030-01";
    return c;
}

PriceInput input(const QString& memberNo = QString(), const QString& discount = QString())
{
    PriceInput in;
    in.goods = candidate();
    in.warehouseSn = "001";
    in.memberNo = memberNo;
    in.memberDiscount = discount;
    return in;
}

// A posted sale to the retail customer at `price`, `daysAgo` days ago.
void pastSale(const QString& doc, double price, int daysAgo, const QString& unit = "盒", const QString& gift = "",
              int status = 1)
{
    insertRow("jxc_lsxsd", {{"gl_djh", doc},
                            {"kh_sn", "100001"},
                            {"ls_status", status},
                            {"ls_xsrq", fmtDateTime(Clock::now().addDays(-daysAgo))}});
    insertRow(
        "jxc_lsxssp",
        {{"gl_djh", doc}, {"a_name", "cashier"}, {"g_sn", "G1"}, {"dw_name", unit}, {"ls_dj", price}, {"t_zp", gift}});
}

} // namespace

class TstPricing : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void expiry_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("ph");
        QTest::addColumn<QString>("yxq");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("verdict");
        const int ok = int(ExpiryVerdict::Ok), ask = int(ExpiryVerdict::Ask), no = int(ExpiryVerdict::Refuse);
        QTest::newRow("last day of the expiry month") << "2024-05-31"
                                                      << "B1"
                                                      << "2024-05-31" << false << ok;
        QTest::newRow("first day of the expiry month") << "2024-05-01"
                                                       << "B1"
                                                       << "2024-05" << true << ok;
        QTest::newRow("month after, asked") << "2024-06-01"
                                            << "B1"
                                            << "2024-05-31" << false << ask;
        QTest::newRow("month after, refused") << "2024-06-01"
                                              << "B1"
                                              << "2024-05" << true << no;
        QTest::newRow("year after") << "2025-01-15"
                                    << "B1"
                                    << "2024-12" << true << no;
        QTest::newRow("no batch number") << "2025-01-15"
                                         << ""
                                         << "2020-01" << true << ok;
        QTest::newRow("no expiry") << "2025-01-15"
                                   << "B1"
                                   << "0000-00" << true << ok;
        QTest::newRow("empty expiry") << "2025-01-15"
                                      << "B1"
                                      << "" << true << ok;
    }
    void expiry()
    {
        QFETCH(QString, today);
        QFETCH(QString, ph);
        QFETCH(QString, yxq);
        QFETCH(bool, refuse);
        QFETCH(int, verdict);
        fx::resetParams();
        fx::at(today + " 10:00:00");
        params().cs_cs017 = refuse ? "1" : "0";
        const ExpiryCheck c = checkExpiry(ph, yxq);
        QCOMPARE(int(c.verdict), verdict);
        if (c.verdict == ExpiryVerdict::Refuse)
            QCOMPARE(c.message, QString("该批次商品已经过期，不能销售！"));
        else if (c.verdict == ExpiryVerdict::Ask)
            QCOMPARE(c.message, QString("该批次商品已经过期，确定继续销售吗?"));
        else
            QVERIFY(c.message.isEmpty());
        Clock::clearFixed();
    }

    void unitsAndNotes()
    {
        TestDb db;
        shop();
        QCOMPARE(unitFactor("G1", "箱"), 10.0);
        QCOMPARE(unitFactor("G1", "盒"), 1.0);
        QCOMPARE(barcodeNote("G1", "6901X"), QString(" 附袖带"));
        QCOMPARE(barcodeNote("G1", "6901"), QString());

        // Without multiple units every line is in the base unit and carries no note.
        PriceInput in = input();
        in.goods = candidate("盒", "6901X");
        QCOMPARE(priceLine(in).barcodeNote, QString());
        params().cs_fzdw = "1";
        QCOMPARE(priceLine(in).barcodeNote, QString(" 附袖带"));
        QCOMPARE(priceLine(in).unitFactor, 1.0);

        // A box line: its factor, its own price and retail price; no note for a unit of 10.
        in.goods = candidate("箱", "6901BOX");
        const PricedLine box = priceLine(in);
        QCOMPARE(box.unitFactor, 10.0);
        QCOMPARE(box.price, 180.0);
        QCOMPARE(box.retailPrice, 230.0);
        QCOMPARE(box.discount, 1.0);
        QCOMPARE(box.barcodeNote, QString());
        // with customer levels on, the box reads its own level column
        params().cs_cs013 = "1";
        QCOMPARE(priceLine(in).price, 170.0);

        // A special or member price is per piece: the box of 10 costs ten of them.
        fx::at("2024-05-15 12:00:00");
        execSql("update jxc_goods set g_tjsp=1,g_tjqx=0,g_tj=15.333,g_hyj=16 where g_sn='G1'");
        QCOMPARE(priceLine(in).price, 153.33);
        QCOMPARE(priceLine(in).discount, 1.0);
        in.memberNo = "M1";
        in.memberDiscount = "0.9";
        QCOMPARE(priceLine(in).price, 160.0);
        in.goods = candidate("盒", "6901");
        QCOMPARE(priceLine(in).price, 16.0);
        Clock::clearFixed();
    }

    // The cascade as a table: each row sets parameters and goods columns, then prices a line.
    void cascade_data()
    {
        QTest::addColumn<QVariantMap>("goods");    // column overrides of G1
        QTest::addColumn<QVariantMap>("settings"); // parameters and extras
        QTest::addColumn<QString>("member");       // hy_bh
        QTest::addColumn<QString>("discount");     // hl_zk shown
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("rate");
        const QVariantMap special{
            {"g_tjsp", 1}, {"g_tjqx", 1}, {"g_ks", "2024-05-01 00:00:00"}, {"g_js", "2024-05-31 23:59:59"}};
        QVariantMap future = special;
        future["g_ks"] = "2024-05-16 00:00:00";
        QVariantMap past = special;
        past["g_js"] = "2024-05-15 11:59:59";
        QVariantMap noMemberPrice = special;
        noMemberPrice["g_hyj"] = 0;

        QTest::newRow("sale price") << QVariantMap{} << QVariantMap{} << ""
                                    << "" << 20.0 << 1.0;
        QTest::newRow("customer quote") << QVariantMap{} << QVariantMap{{"cs_xsdj", "1"}, {"quote", 17.5}} << ""
                                        << "" << 17.5 << 1.0;
        QTest::newRow("last sale to the customer") << QVariantMap{} << QVariantMap{{"cs_xsdj", "1"}, {"sales", 1}} << ""
                                                   << "" << 19.5 << 1.0;
        QTest::newRow("customer level without sales")
            << QVariantMap{} << QVariantMap{{"cs_xsdj", "1"}, {"cs_cs013", "1"}} << ""
            << "" << 22.0 << 1.0;
        QTest::newRow("levels off") << QVariantMap{} << QVariantMap{{"cs_xsdj", "1"}} << ""
                                    << "" << 20.0 << 1.0;
        QTest::newRow("special price in period") << special << QVariantMap{} << ""
                                                 << "" << 15.0 << 1.0;
        QTest::newRow("special price not yet") << future << QVariantMap{} << ""
                                               << "" << 20.0 << 1.0;
        QTest::newRow("special price over") << past << QVariantMap{} << ""
                                            << "" << 20.0 << 1.0;
        QTest::newRow("special price without period")
            << QVariantMap{{"g_tjsp", 1}, {"g_tjqx", 0}} << QVariantMap{} << ""
            << "" << 15.0 << 1.0;
        QTest::newRow("member price on special") << special << QVariantMap{} << "M1"
                                                 << "0.9" << 16.0 << 1.0;
        QTest::newRow("member on special without member price") << noMemberPrice << QVariantMap{} << "M1"
                                                                << "0.9" << 20.0 << 0.9;
        QTest::newRow("member level discount") << QVariantMap{} << QVariantMap{} << "M2"
                                               << "0.8" << 20.0 << 0.8;
        QTest::newRow("goods discount for a member at 1") << QVariantMap{{"g_dzll", 0.85}} << QVariantMap{} << "M1"
                                                          << "1" << 20.0 << 0.85;
        QTest::newRow("goods discount yields to the level") << QVariantMap{{"g_dzll", 0.85}} << QVariantMap{} << "M1"
                                                            << "0.9" << 20.0 << 0.9;
        QTest::newRow("goods discount not with member-day flag")
            << QVariantMap{{"g_dzll", 0.85}, {"g_hyrdz", 1}} << QVariantMap{} << "M1"
            << "1" << 20.0 << 1.0;
        QTest::newRow("per-level discount") << special << QVariantMap{{"dxdz", "L1"}} << "M1"
                                            << "0.9" << 20.0 << 0.75;
        QTest::newRow("other level's discount") << QVariantMap{} << QVariantMap{{"dxdz", "L2"}} << "M1"
                                                << "0.9" << 20.0 << 0.9;
        QTest::newRow("non-member discount") << special << QVariantMap{{"dxdz", ""}} << ""
                                             << "" << 20.0 << 0.75;
        QTest::newRow("non-member goods discount") << QVariantMap{{"g_dzll", 0.95}} << QVariantMap{} << ""
                                                   << "" << 20.0 << 0.95;
        QTest::newRow("member day") << special << QVariantMap{{"memberDay", "0.88"}} << "M1"
                                    << "0.9" << 20.0 << 0.88;
        QTest::newRow("member day, goods' own rate")
            << QVariantMap{{"g_hyrdz", 1}, {"g_dzll", 0.7}} << QVariantMap{{"memberDay", "0.88"}} << "M1"
            << "0.9" << 20.0 << 0.7;
        QTest::newRow("member day, non-member") << special << QVariantMap{{"memberDay", "0.88"}, {"dxdz", ""}} << ""
                                                << "" << 20.0 << 1.0;
        QTest::newRow("zero rate") << QVariantMap{} << QVariantMap{} << "M1"
                                   << "0" << 20.0 << 1.0;
        QTest::newRow("negative rate") << QVariantMap{} << QVariantMap{} << "M1"
                                       << "-0.5" << 20.0 << 1.0;
        QTest::newRow("unset goods discount") << QVariantMap{{"g_dzll", 0}} << QVariantMap{} << ""
                                              << "" << 20.0 << 1.0;
    }
    void cascade()
    {
        QFETCH(QVariantMap, goods);
        QFETCH(QVariantMap, settings);
        QFETCH(QString, member);
        QFETCH(QString, discount);
        QFETCH(double, price);
        QFETCH(double, rate);
        TestDb db;
        fx::at("2024-05-15 12:00:00");
        shop();
        for (auto it = goods.cbegin(); it != goods.cend(); ++it)
            execSql(QString("update jxc_goods set %1=? where g_sn='G1'").arg(it.key()), {it.value()});
        params().cs_xsdj = settings.value("cs_xsdj").toString();
        params().cs_cs013 = settings.value("cs_cs013").toString();
        if (settings.contains("memberDay")) {
            params().memberDay = "1";
            params().jf_hyrzk = settings.value("memberDay").toString();
        }
        if (settings.contains("quote")) {
            insertRow("jxc_khbj", {{"kh_sn", "100001"}, {"g_sn", "G1"}, {"kb_bj", 30}});
            insertRow("jxc_khbj", {{"kh_sn", "100001"}, {"g_sn", "G1"}, {"kb_bj", settings.value("quote")}});
            insertRow("jxc_khbj", {{"kh_sn", "100002"}, {"g_sn", "G1"}, {"kb_bj", 11}});
        }
        if (settings.contains("sales")) {
            pastSale("XS24050110001", 18, 10);
            pastSale("XS24050510001", 19.5, 5);
            pastSale("XS24050610001", 0, 4, "盒", "(赠品)"); // gifts do not count
            pastSale("XS24050710001", 12, 3, "箱");          // other units do not count
            pastSale("XS24050810001", 11, 2, "盒", "", 0);   // not posted
        }
        if (settings.contains("dxdz"))
            insertRow("jxc_dxdz", {{"g_sn", "G1"}, {"hl_sn", settings.value("dxdz")}, {"hl_dxzk", 0.75}});
        const PricedLine line = priceLine(input(member, discount));
        QCOMPARE(line.price, price);
        QCOMPARE(line.discount, rate);
        QCOMPARE(line.unitFactor, 1.0);
        QCOMPARE(line.retailPrice, 25.0);
        Clock::clearFixed();
    }

    void memberLevelGivenDirectly()
    {
        TestDb db;
        shop();
        insertRow("jxc_dxdz", {{"g_sn", "G1"}, {"hl_sn", "L2"}, {"hl_dxzk", 0.6}});
        PriceInput in = input("M2", "0.8");
        QCOMPARE(priceLine(in).discount, 0.6); // found through the member number
        in.memberLevel = "L2";
        QCOMPARE(priceLine(in).discount, 0.6);
        in.memberLevel = "L1";
        QCOMPARE(priceLine(in).discount, 0.8);
    }

    void memberDiscountThatIsNotANumber()
    {
        TestDb db;
        shop();
        QVERIFY_THROWS_EXCEPTION(TillError, priceLine(input("M1", "")));
        params().memberDay = "1";
        params().jf_hyrzk = "";
        QVERIFY_THROWS_EXCEPTION(TillError, priceLine(input("M1", "0.9")));
        QCOMPARE(priceLine(input()).discount, 1.0); // no member: the day's rate is not read
    }

    void lastSalePriceRules()
    {
        TestDb db;
        shop();
        // cs_xsdj "0": only a customer type other than 1000 is looked up, then the sale price.
        params().cs_xsdj = "0";
        QCOMPARE(lastSalePrice("100001", "G1"), QString("20"));
        params().cs_cs013 = "1";
        QCOMPARE(lastSalePrice("100001", "G1"), QString("22"));
        execSql("update jxc_khxx set kt_sn='1000'");
        QCOMPARE(lastSalePrice("100001", "G1"), QString("20"));
        execSql("update jxc_khxx set kt_sn='1009'"); // no such level column: the sale price
        QCOMPARE(lastSalePrice("100001", "G1"), QString("20"));
        // rounded half away from zero to the price decimals
        insertRow("jxc_khbj", {{"kh_sn", "100001"}, {"g_sn", "G1"}, {"kb_bj", 19.995}});
        QCOMPARE(lastSalePrice("100001", "G1"), QString("20"));
        params().cs_xsws = 3;
        QCOMPARE(lastSalePrice("100001", "G1"), QString("19.995"));
        params().cs_xsws = 0;
        execSql("update jxc_khbj set kb_bj=2.5");
        QCOMPARE(lastSalePrice("100001", "G1"), QString("3"));
        // unknown goods: "0"
        QCOMPARE(lastSalePrice("100001", "NOPE"), QString("0"));

        // The unit's last price, else its level column.
        params().cs_xsws = 2;
        params().cs_cs013 = "";
        params().cs_xsdj = "1";
        QCOMPARE(lastSalePriceForUnit("100001", "G1", "箱"), QString("180"));
        pastSale("XS24050110001", 175.555, 1, "箱");
        QCOMPARE(lastSalePriceForUnit("100001", "G1", "箱"), QString("175.56"));
        params().cs_xsdj = "0";
        QCOMPARE(lastSalePriceForUnit("100001", "G1", "箱"), QString("180"));
        QCOMPARE(lastSalePriceForUnit("100001", "G1", "袋"), QString("0"));
    }

    void cost_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<double>("cost");
        QTest::newRow("ledger up to today") << "ledger" << 7.25;
        QTest::newRow("ledger skipped") << "ledger,cs009" << 6.5;
        QTest::newRow("stock row") << "kcsp" << 6.5;
        QTest::newRow("moving average") << "" << 9.5;
        QTest::newRow("fixed cost") << "ledger,fixed" << 8.0;
        QTest::newRow("rounded") << "odd" << 7.13;
    }
    void cost()
    {
        QFETCH(QString, setup);
        QFETCH(double, cost);
        TestDb db;
        fx::at("2024-05-15 12:00:00");
        shop();
        const QStringList s = setup.split(',');
        if (s.contains("ledger") || s.contains("odd")) {
            insertRow("jxc_goodslist", {{"ck_sn", "001"}, {"g_sn", "G1"}, {"gl_kdrq", "2024-05-01"}, {"gl_pjjj", 7.0}});
            insertRow("jxc_goodslist", {{"ck_sn", "001"},
                                        {"g_sn", "G1"},
                                        {"gl_kdrq", "2024-05-10"},
                                        {"gl_pjjj", s.contains("odd") ? 7.125 : 7.25}});
            insertRow("jxc_goodslist",
                      {{"ck_sn", "001"}, {"g_sn", "G1"}, {"gl_kdrq", "2024-05-20"}, {"gl_pjjj", 99.0}});
            insertRow("jxc_goodslist",
                      {{"ck_sn", "002"}, {"g_sn", "G1"}, {"gl_kdrq", "2024-05-12"}, {"gl_pjjj", 55.0}});
        }
        if (s.contains("ledger") || s.contains("kcsp"))
            insertRow("jxc_kcsp", {{"ck_sn", "001"}, {"g_sn", "G1"}, {"kc_cbj", 6.5}, {"kc_sl", 1}});
        if (s.contains("cs009"))
            params().cs_cs009 = "1";
        if (s.contains("fixed"))
            execSql("update jxc_goods set g_gdcbj=1");
        QCOMPARE(costPrice("G1", "001", todayText()), cost);
        QCOMPARE(priceLine(input()).cost, cost);
        Clock::clearFixed();
    }
};

QTEST_MAIN(TstPricing)
#include "tst_pricing.moc"
