// Pricing of a new line: expiry rule, units and notes, the price and discount cascade, last sale prices and cost.
#include <QtTest>

#include "core/error.h"
#include "core/numbers.h"
#include "fixture.h"
#include "ledgers/stockengine.h"
#include "pos/pricing.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
namespace fx = till::test;

namespace {

// G1 sells at 20 (levels 21..25, special 15, member price 16) in unit 盒 and in 箱 of 10 at 180;
// member M1 is of level L1 (0.9), member M2 of level L2 (0.8); the retail customer is of type 1002.
void shop()
{
    fx::resetParams();
    fx::warehouse(u"001"_s, u"门店"_s);
    // The goods columns set here are the figures later tests expect back. Customer type 1002 reads
    // g_sj2 22 once levels are on. g_hyj 16 is the member price, g_jj 8 the fixed cost and g_pjjj
    // 9.5 the moving-average cost.
    fx::goods(u"G1"_s, u"血压计"_s, u"6901"_s, 20,
              {{u"g_lsj"_s, 25},
               {u"g_sj1"_s, 21},
               {u"g_sj2"_s, 22},
               {u"g_sj3"_s, 23},
               {u"g_tj"_s, 15},
               {u"g_hyj"_s, 16},
               {u"g_jj"_s, 8},
               {u"g_pjjj"_s, 9.5}});
    fx::batch(u"G1"_s, u"001"_s, u"B1"_s, u"2030-01"_s, 10);
    fx::unit(u"G1"_s, u"箱"_s, u"6901BOX"_s, 10, 180, 230);
    // The box row gets its own g_sj2 of 170, which a box line reads instead of the box price 180
    // once cs_cs013 is on.
    execSql(u"update jxc_goodsdw set g_sj2=170 where g_sn='G1'"_s);
    // Barcode 6901X carries a note; the tests expect it back with a leading space.
    fx::extraBarcode(u"G1"_s, u"6901X"_s, u"附袖带"_s);
    fx::memberLevel(u"L1"_s, u"银卡"_s, 0.9);
    fx::memberLevel(u"L2"_s, u"金卡"_s, 0.8);
    fx::member(u"100001"_s, u"M1"_s, u"L1"_s);
    fx::member(u"100002"_s, u"M2"_s, u"L2"_s);
    // Customer 100001 of type 1002 is the row that the quote, last-sale and level lookups below
    // read, and pastSale books every sale to it.
    insertRow(u"jxc_khxx"_s,
              {{u"kh_sn"_s, u"100001"_s}, {u"kh_name"_s, u"零售客户"_s}, {u"kt_sn"_s, u"1002"_s}, {u"kh_forbid"_s, 0}});
}

// g_sj, g_dzll and g_hyrdz are read from the database at call time, so updates made before the
// call reach the candidate. g_lsj stays fixed at 25 and the batch at B1, 2030-01.
GoodsCandidate candidate(const QString& unit = u"盒"_s, const QString& barcode = u"6901"_s)
{
    GoodsCandidate c;
    c.g_sn = getFirstValue(u"select g_sn from jxc_goods where g_sn='G1'"_s);
    c.g_name = u"血压计"_s;
    // dwname is the unit being sold and may be the box; dw_name stays the base unit 盒.
    c.dwname = unit;
    c.dw_name = u"盒"_s;
    c.sptm = barcode;
    c.g_sj = toNum(getFirstValue(u"select g_sj from jxc_goods where g_sn='G1'"_s));
    c.g_lsj = 25;
    c.g_dzll = toNum(getFirstValue(u"select g_dzll from jxc_goods where g_sn='G1'"_s));
    c.g_hyrdz = getFirstValue(u"select g_hyrdz from jxc_goods where g_sn='G1'"_s) == u"1"_s;
    c.t_ph = u"B1"_s;
    c.t_yxq = u"2030-01"_s;
    return c;
}

// memberDiscount is the shown rate, kept as text. With an empty memberNo an empty rate is
// accepted, but with a member it is not.
PriceInput input(const QString& memberNo = QString(), const QString& discount = QString())
{
    PriceInput in;
    in.goods = candidate();
    in.warehouseSn = u"001"_s;
    in.memberNo = memberNo;
    in.memberDiscount = discount;
    return in;
}

// A posted sale to the retail customer at `price`, `daysAgo` days ago.
void pastSale(const QString& doc, double price, int daysAgo, const QString& unit = u"盒"_s, const QString& gift = u""_s,
              int status = 1)
{
    // The header carries the status and date that the last-sale lookup filters on. Status 1 counts
    // as posted and 0 does not. The date is taken from the test clock, so it is relative to any
    // fixed now.
    insertRow(u"jxc_lsxsd"_s, {{u"gl_djh"_s, doc},
                               {u"kh_sn"_s, u"100001"_s},
                               {u"ls_status"_s, status},
                               {u"ls_xsrq"_s, fmtDateTime(Clock::now().addDays(-daysAgo))}});
    // The line carries the unit and the gift marker; as the cascade's sales rows show, lines in
    // another unit or marked as gifts are passed over.
    insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, doc},
                                {u"a_name"_s, u"cashier"_s},
                                {u"g_sn"_s, u"G1"_s},
                                {u"dw_name"_s, unit},
                                {u"ls_dj"_s, price},
                                {u"t_zp"_s, gift}});
}

} // namespace

class TstPricing : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Rows use both expiry forms, a full date and a bare month. The whole expiry month is still
    // sellable, while the first day of the next month is not.
    void expiry_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("ph");
        QTest::addColumn<QString>("yxq");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("verdict");
        const int ok = int(ExpiryVerdict::Ok), ask = int(ExpiryVerdict::Ask), no = int(ExpiryVerdict::Refuse);
        QTest::newRow("last day of the expiry month") << u"2024-05-31"_s << u"B1"_s << u"2024-05-31"_s << false << ok;
        QTest::newRow("first day of the expiry month") << u"2024-05-01"_s << u"B1"_s << u"2024-05"_s << true << ok;
        QTest::newRow("month after, asked") << u"2024-06-01"_s << u"B1"_s << u"2024-05-31"_s << false << ask;
        // A past expiry gives Ask or Refuse depending only on the refuse column, which expiry maps
        // onto cs_cs017.
        QTest::newRow("month after, refused") << u"2024-06-01"_s << u"B1"_s << u"2024-05"_s << true << no;
        QTest::newRow("year after") << u"2025-01-15"_s << u"B1"_s << u"2024-12"_s << true << no;
        // An empty batch number, 0000-00 or an empty expiry skips the check, even years later and
        // with refusal on.
        QTest::newRow("no batch number") << u"2025-01-15"_s << u""_s << u"2020-01"_s << true << ok;
        QTest::newRow("no expiry") << u"2025-01-15"_s << u"B1"_s << u"0000-00"_s << true << ok;
        QTest::newRow("empty expiry") << u"2025-01-15"_s << u"B1"_s << u""_s << true << ok;
    }
    void expiry()
    {
        QFETCH(QString, today);
        QFETCH(QString, ph);
        QFETCH(QString, yxq);
        QFETCH(bool, refuse);
        QFETCH(int, verdict);
        fx::resetParams();
        fx::at(today + u" 10:00:00"_s);
        params().cs_cs017 = refuse ? u"1"_s : u"0"_s;
        const ExpiryCheck c = checkExpiry(ph, yxq);
        QCOMPARE(int(c.verdict), verdict);
        // Each verdict has a fixed message: refusal and question differ, and Ok carries none.
        if (c.verdict == ExpiryVerdict::Refuse)
            QCOMPARE(c.message, QString(u"该批次商品已经过期，不能销售！"_s));
        else if (c.verdict == ExpiryVerdict::Ask)
            QCOMPARE(c.message, QString(u"该批次商品已经过期，确定继续销售吗?"_s));
        else
            QVERIFY(c.message.isEmpty());
        // Unfixes the clock so later tests do not run at this row's date.
        Clock::clearFixed();
    }

    void unitsAndNotes()
    {
        TestDb db;
        shop();
        // unitFactor is the count of base units in the named unit: 10 for the box and 1 for the
        // base unit.
        QCOMPARE(unitFactor(u"G1"_s, u"箱"_s), 10.0);
        QCOMPARE(unitFactor(u"G1"_s, u"盒"_s), 1.0);
        QCOMPARE(barcodeNote(u"G1"_s, u"6901X"_s), QString(u" 附袖带"_s));
        // A barcode without a note gives a null string, not a space.
        QCOMPARE(barcodeNote(u"G1"_s, u"6901"_s), QString());

        // Without multiple units every line is in the base unit and carries no note.
        PriceInput in = input();
        in.goods = candidate(u"盒"_s, u"6901X"_s);
        // The barcode 6901X has a note, yet with cs_fzdw off the line carries none.
        QCOMPARE(priceLine(in).barcodeNote, QString());
        params().cs_fzdw = u"1"_s;
        QCOMPARE(priceLine(in).barcodeNote, QString(u" 附袖带"_s));
        QCOMPARE(priceLine(in).unitFactor, 1.0);

        // A box line: its factor, its own price and retail price; no note for a unit of 10.
        in.goods = candidate(u"箱"_s, u"6901BOX"_s);
        const PricedLine box = priceLine(in);
        QCOMPARE(box.unitFactor, 10.0);
        QCOMPARE(box.price, 180.0);
        QCOMPARE(box.retailPrice, 230.0);
        QCOMPARE(box.discount, 1.0);
        QCOMPARE(box.barcodeNote, QString());
        // with customer levels on, the box reads its own level column
        params().cs_cs013 = u"1"_s;
        // With cs_cs013 on, the box price is the box row's g_sj2 of 170, not its 180.
        QCOMPARE(priceLine(in).price, 170.0);

        // A special or member price is per piece: the box of 10 costs ten of them.
        fx::at(u"2024-05-15 12:00:00"_s);
        // g_tjqx=0 lets the special price apply with no period, and the three decimals of g_tj
        // show how the product is scaled.
        execSql(u"update jxc_goods set g_tjsp=1,g_tjqx=0,g_tj=15.333,g_hyj=16 where g_sn='G1'"_s);
        // Worked: 15.333 per piece times 10 is 153.33, and the discount stays at 1.
        QCOMPARE(priceLine(in).price, 153.33);
        QCOMPARE(priceLine(in).discount, 1.0);
        in.memberNo = u"M1"_s;
        in.memberDiscount = u"0.9"_s;
        // A member gets the member price instead of the special: 16 times 10 is 160.
        QCOMPARE(priceLine(in).price, 160.0);
        in.goods = candidate(u"盒"_s, u"6901"_s);
        // On the base unit the same member gets 16, unscaled.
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
        // special covers May 2024 and includes the fixed now of 2024-05-15 12:00. future starts a
        // day later and past ends one second before now, so both miss it.
        const QVariantMap special{{u"g_tjsp"_s, 1},
                                  {u"g_tjqx"_s, 1},
                                  {u"g_ks"_s, u"2024-05-01 00:00:00"_s},
                                  {u"g_js"_s, u"2024-05-31 23:59:59"_s}};
        QVariantMap future = special;
        future[u"g_ks"_s] = u"2024-05-16 00:00:00"_s;
        QVariantMap past = special;
        past[u"g_js"_s] = u"2024-05-15 11:59:59"_s;
        QVariantMap noMemberPrice = special;
        noMemberPrice[u"g_hyj"_s] = 0;

        QTest::newRow("sale price") << QVariantMap{} << QVariantMap{} << u""_s << u""_s << 20.0 << 1.0;
        // cascade inserts quotes of 30 and 17.5 for this customer and 11 for customer 100002. Only
        // 17.5 is expected, so 30 and the other customer's quote are not used.
        QTest::newRow("customer quote") << QVariantMap{} << QVariantMap{{u"cs_xsdj"_s, u"1"_s}, {u"quote"_s, 17.5}}
                                        << u""_s << u""_s << 17.5 << 1.0;
        // Among the seeded sales, 19.5 from five days ago is the newest that counts. The gift, box
        // and unposted sales are newer but excluded, and 18 is older.
        QTest::newRow("last sale to the customer")
            << QVariantMap{} << QVariantMap{{u"cs_xsdj"_s, u"1"_s}, {u"sales"_s, 1}} << u""_s << u""_s << 19.5 << 1.0;
        // With no sales on file and cs_cs013 on, the price falls to the level column for type
        // 1002, which is 22.
        QTest::newRow("customer level without sales")
            << QVariantMap{} << QVariantMap{{u"cs_xsdj"_s, u"1"_s}, {u"cs_cs013"_s, u"1"_s}} << u""_s << u""_s << 22.0
            << 1.0;
        // cs_xsdj on, with no quote, no sales and levels off, leaves the sale price of 20.
        QTest::newRow("levels off") << QVariantMap{} << QVariantMap{{u"cs_xsdj"_s, u"1"_s}} << u""_s << u""_s << 20.0
                                    << 1.0;
        QTest::newRow("special price in period") << special << QVariantMap{} << u""_s << u""_s << 15.0 << 1.0;
        QTest::newRow("special price not yet") << future << QVariantMap{} << u""_s << u""_s << 20.0 << 1.0;
        QTest::newRow("special price over") << past << QVariantMap{} << u""_s << u""_s << 20.0 << 1.0;
        QTest::newRow("special price without period")
            << QVariantMap{{u"g_tjsp"_s, 1}, {u"g_tjqx"_s, 0}} << QVariantMap{} << u""_s << u""_s << 15.0 << 1.0;
        // For a member, the member price 16 replaces the special 15 and the rate stays 1.
        QTest::newRow("member price on special") << special << QVariantMap{} << u"M1"_s << u"0.9"_s << 16.0 << 1.0;
        // With g_hyj 0 there is no member price, so the line drops the special, returns to 20 and
        // takes the shown 0.9.
        QTest::newRow("member on special without member price")
            << noMemberPrice << QVariantMap{} << u"M1"_s << u"0.9"_s << 20.0 << 0.9;
        QTest::newRow("member level discount") << QVariantMap{} << QVariantMap{} << u"M2"_s << u"0.8"_s << 20.0 << 0.8;
        // g_dzll applies to a member only when the shown rate is 1. A level rate other than 1 wins
        // even when it is higher, as the next row shows.
        QTest::newRow("goods discount for a member at 1")
            << QVariantMap{{u"g_dzll"_s, 0.85}} << QVariantMap{} << u"M1"_s << u"1"_s << 20.0 << 0.85;
        QTest::newRow("goods discount yields to the level")
            << QVariantMap{{u"g_dzll"_s, 0.85}} << QVariantMap{} << u"M1"_s << u"0.9"_s << 20.0 << 0.9;
        // With g_hyrdz set and no member day, g_dzll is kept off a member's line.
        QTest::newRow("goods discount not with member-day flag")
            << QVariantMap{{u"g_dzll"_s, 0.85}, {u"g_hyrdz"_s, 1}} << QVariantMap{} << u"M1"_s << u"1"_s << 20.0 << 1.0;
        // A jxc_dxdz row for the member's level overrides both the special price and the level
        // rate, giving 20 at 0.75.
        QTest::newRow("per-level discount")
            << special << QVariantMap{{u"dxdz"_s, u"L1"_s}} << u"M1"_s << u"0.9"_s << 20.0 << 0.75;
        // A row for another level is ignored, and the member keeps the shown 0.9.
        QTest::newRow("other level's discount")
            << QVariantMap{} << QVariantMap{{u"dxdz"_s, u"L2"_s}} << u"M1"_s << u"0.9"_s << 20.0 << 0.9;
        // A jxc_dxdz row with an empty level applies to non-members and also replaces the special
        // price.
        QTest::newRow("non-member discount")
            << special << QVariantMap{{u"dxdz"_s, u""_s}} << u""_s << u""_s << 20.0 << 0.75;
        QTest::newRow("non-member goods discount")
            << QVariantMap{{u"g_dzll"_s, 0.95}} << QVariantMap{} << u""_s << u""_s << 20.0 << 0.95;
        // On member day, the day's rate 0.88 replaces both the special price and the level rate.
        QTest::newRow("member day") << special << QVariantMap{{u"memberDay"_s, u"0.88"_s}} << u"M1"_s << u"0.9"_s
                                    << 20.0 << 0.88;
        // On member day, goods with g_hyrdz set use their own g_dzll of 0.7 instead of the day's
        // rate.
        QTest::newRow("member day, goods' own rate")
            << QVariantMap{{u"g_hyrdz"_s, 1}, {u"g_dzll"_s, 0.7}} << QVariantMap{{u"memberDay"_s, u"0.88"_s}} << u"M1"_s
            << u"0.9"_s << 20.0 << 0.7;
        // Member day keeps both the empty-level jxc_dxdz row and the special price off a
        // non-member's line, leaving 20 at 1.
        QTest::newRow("member day, non-member")
            << special << QVariantMap{{u"memberDay"_s, u"0.88"_s}, {u"dxdz"_s, u""_s}} << u""_s << u""_s << 20.0 << 1.0;
        // A shown rate of zero or below is treated as no discount, so the rate is 1.
        QTest::newRow("zero rate") << QVariantMap{} << QVariantMap{} << u"M1"_s << u"0"_s << 20.0 << 1.0;
        QTest::newRow("negative rate") << QVariantMap{} << QVariantMap{} << u"M1"_s << u"-0.5"_s << 20.0 << 1.0;
        QTest::newRow("unset goods discount")
            << QVariantMap{{u"g_dzll"_s, 0}} << QVariantMap{} << u""_s << u""_s << 20.0 << 1.0;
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
        fx::at(u"2024-05-15 12:00:00"_s);
        shop();
        // Overrides go in after shop and before input(), because candidate reads g_sj, g_dzll and
        // g_hyrdz when input() builds it.
        for (auto it = goods.cbegin(); it != goods.cend(); ++it)
            execSql(QString(u"update jxc_goods set %1=? where g_sn='G1'"_s).arg(it.key()), {it.value()});
        // A missing key yields an empty string, so a row that leaves these out runs with both
        // parameters empty.
        params().cs_xsdj = settings.value(u"cs_xsdj"_s).toString();
        params().cs_cs013 = settings.value(u"cs_cs013"_s).toString();
        if (settings.contains(u"memberDay"_s)) {
            params().memberDay = u"1"_s;
            params().jf_hyrzk = settings.value(u"memberDay"_s).toString();
        }
        if (settings.contains(u"quote"_s)) {
            insertRow(u"jxc_khbj"_s, {{u"kh_sn"_s, u"100001"_s}, {u"g_sn"_s, u"G1"_s}, {u"kb_bj"_s, 30}});
            insertRow(u"jxc_khbj"_s,
                      {{u"kh_sn"_s, u"100001"_s}, {u"g_sn"_s, u"G1"_s}, {u"kb_bj"_s, settings.value(u"quote"_s)}});
            insertRow(u"jxc_khbj"_s, {{u"kh_sn"_s, u"100002"_s}, {u"g_sn"_s, u"G1"_s}, {u"kb_bj"_s, 11}});
        }
        if (settings.contains(u"sales"_s)) {
            // Sales are dated 10, 5, 4, 3 and 2 days before the fixed now.
            pastSale(u"XS24050110001"_s, 18, 10);
            pastSale(u"XS24050510001"_s, 19.5, 5);
            pastSale(u"XS24050610001"_s, 0, 4, u"盒"_s, u"(赠品)"_s); // gifts do not count
            pastSale(u"XS24050710001"_s, 12, 3, u"箱"_s);             // other units do not count
            pastSale(u"XS24050810001"_s, 11, 2, u"盒"_s, u""_s, 0);   // not posted
        }
        if (settings.contains(u"dxdz"_s))
            insertRow(u"jxc_dxdz"_s,
                      {{u"g_sn"_s, u"G1"_s}, {u"hl_sn"_s, settings.value(u"dxdz"_s)}, {u"hl_dxzk"_s, 0.75}});
        const PricedLine line = priceLine(input(member, discount));
        QCOMPARE(line.price, price);
        QCOMPARE(line.discount, rate);
        // Every row prices the base unit, so the factor is 1 and the retail price is G1's 25.
        QCOMPARE(line.unitFactor, 1.0);
        QCOMPARE(line.retailPrice, 25.0);
        Clock::clearFixed();
    }

    void memberLevelGivenDirectly()
    {
        TestDb db;
        shop();
        insertRow(u"jxc_dxdz"_s, {{u"g_sn"_s, u"G1"_s}, {u"hl_sn"_s, u"L2"_s}, {u"hl_dxzk"_s, 0.6}});
        PriceInput in = input(u"M2"_s, u"0.8"_s);
        QCOMPARE(priceLine(in).discount, 0.6); // found through the member number
        // An explicit memberLevel is used for the per-level lookup in place of the level found
        // through the member number.
        in.memberLevel = u"L2"_s;
        QCOMPARE(priceLine(in).discount, 0.6);
        in.memberLevel = u"L1"_s;
        // Naming L1 for an L2 member drops the L2 row; with no L1 row, the line takes the shown
        // 0.8.
        QCOMPARE(priceLine(in).discount, 0.8);
    }

    void memberDiscountThatIsNotANumber()
    {
        TestDb db;
        shop();
        // A member with a rate that is not a number makes priceLine throw rather than price at 1.
        QVERIFY_THROWS_EXCEPTION(TillError, priceLine(input(u"M1"_s, u""_s)));
        params().memberDay = u"1"_s;
        params().jf_hyrzk = u""_s;
        // With member day on, an empty day's rate throws even though the member's own rate is
        // valid.
        QVERIFY_THROWS_EXCEPTION(TillError, priceLine(input(u"M1"_s, u"0.9"_s)));
        QCOMPARE(priceLine(input()).discount, 1.0); // no member: the day's rate is not read
    }

    void lastSalePriceRules()
    {
        TestDb db;
        shop();
        // cs_xsdj "0": only a customer type other than 1000 is looked up, then the sale price.
        params().cs_xsdj = u"0"_s;
        QCOMPARE(lastSalePrice(u"100001"_s, u"G1"_s), QString(u"20"_s));
        params().cs_cs013 = u"1"_s;
        // With levels on, type 1002 reads 22, the g_sj2 of G1.
        QCOMPARE(lastSalePrice(u"100001"_s, u"G1"_s), QString(u"22"_s));
        execSql(u"update jxc_khxx set kt_sn='1000'"_s);
        QCOMPARE(lastSalePrice(u"100001"_s, u"G1"_s), QString(u"20"_s));
        execSql(u"update jxc_khxx set kt_sn='1009'"_s); // no such level column: the sale price
        QCOMPARE(lastSalePrice(u"100001"_s, u"G1"_s), QString(u"20"_s));
        // rounded half away from zero to the price decimals
        insertRow(u"jxc_khbj"_s, {{u"kh_sn"_s, u"100001"_s}, {u"g_sn"_s, u"G1"_s}, {u"kb_bj"_s, 19.995}});
        // 19.995 rounds to 20 at the default decimals. At three decimals it comes back unchanged,
        // which shows the quote is read even with cs_xsdj at 0.
        QCOMPARE(lastSalePrice(u"100001"_s, u"G1"_s), QString(u"20"_s));
        params().cs_xsws = 3;
        QCOMPARE(lastSalePrice(u"100001"_s, u"G1"_s), QString(u"19.995"_s));
        params().cs_xsws = 0;
        execSql(u"update jxc_khbj set kb_bj=2.5"_s);
        // 2.5 at zero decimals gives 3, that is half away from zero rather than half to even.
        QCOMPARE(lastSalePrice(u"100001"_s, u"G1"_s), QString(u"3"_s));
        // unknown goods: "0"
        QCOMPARE(lastSalePrice(u"100001"_s, u"NOPE"_s), QString(u"0"_s));

        // The unit's last price, else its level column.
        params().cs_xsws = 2;
        params().cs_cs013 = u""_s;
        params().cs_xsdj = u"1"_s;
        // With no box sales, the box's own price is 180; cs_cs013 is empty, so the 170 column is
        // not read.
        QCOMPARE(lastSalePriceForUnit(u"100001"_s, u"G1"_s, u"箱"_s), QString(u"180"_s));
        pastSale(u"XS24050110001"_s, 175.555, 1, u"箱"_s);
        // 175.555 at two decimals rounds to 175.56.
        QCOMPARE(lastSalePriceForUnit(u"100001"_s, u"G1"_s, u"箱"_s), QString(u"175.56"_s));
        params().cs_xsdj = u"0"_s;
        // With cs_xsdj 0 the box sale is ignored and the price goes back to 180.
        QCOMPARE(lastSalePriceForUnit(u"100001"_s, u"G1"_s, u"箱"_s), QString(u"180"_s));
        QCOMPARE(lastSalePriceForUnit(u"100001"_s, u"G1"_s, u"袋"_s), QString(u"0"_s));
    }

    void cost_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<double>("cost");
        // Warehouse 001 has ledger rows for 05-01 (7.0), 05-10 (7.25) and 05-20 (99), and 002 has
        // one for 05-12 (55). With today at 05-15, the newest 001 row on or before today, 7.25, is
        // used.
        QTest::newRow("ledger up to today") << u"ledger"_s << 7.25;
        // cs_cs009 skips the ledger and falls back to the stock row's kc_cbj of 6.5.
        QTest::newRow("ledger skipped") << u"ledger,cs009"_s << 6.5;
        QTest::newRow("stock row") << u"kcsp"_s << 6.5;
        // With neither ledger nor stock row, g_pjjj 9.5 is used.
        QTest::newRow("moving average") << u""_s << 9.5;
        // g_gdcbj set takes g_jj 8 over the ledger.
        QTest::newRow("fixed cost") << u"ledger,fixed"_s << 8.0;
        // odd changes the 05-10 figure to 7.125, which comes back as 7.13, and adds no stock row.
        QTest::newRow("rounded") << u"odd"_s << 7.13;
    }
    void cost()
    {
        QFETCH(QString, setup);
        QFETCH(double, cost);
        TestDb db;
        fx::at(u"2024-05-15 12:00:00"_s);
        shop();
        const QStringList s = setup.split(u',');
        if (s.contains(u"ledger"_s) || s.contains(u"odd"_s)) {
            insertRow(
                u"jxc_goodslist"_s,
                {{u"ck_sn"_s, u"001"_s}, {u"g_sn"_s, u"G1"_s}, {u"gl_kdrq"_s, u"2024-05-01"_s}, {u"gl_pjjj"_s, 7.0}});
            insertRow(u"jxc_goodslist"_s, {{u"ck_sn"_s, u"001"_s},
                                           {u"g_sn"_s, u"G1"_s},
                                           {u"gl_kdrq"_s, u"2024-05-10"_s},
                                           {u"gl_pjjj"_s, s.contains(u"odd"_s) ? 7.125 : 7.25}});
            insertRow(
                u"jxc_goodslist"_s,
                {{u"ck_sn"_s, u"001"_s}, {u"g_sn"_s, u"G1"_s}, {u"gl_kdrq"_s, u"2024-05-20"_s}, {u"gl_pjjj"_s, 99.0}});
            insertRow(
                u"jxc_goodslist"_s,
                {{u"ck_sn"_s, u"002"_s}, {u"g_sn"_s, u"G1"_s}, {u"gl_kdrq"_s, u"2024-05-12"_s}, {u"gl_pjjj"_s, 55.0}});
        }
        // The ledger setup also gets the stock row, so its 7.25 shows the ledger is read before
        // kc_cbj.
        if (s.contains(u"ledger"_s) || s.contains(u"kcsp"_s))
            insertRow(u"jxc_kcsp"_s,
                      {{u"ck_sn"_s, u"001"_s}, {u"g_sn"_s, u"G1"_s}, {u"kc_cbj"_s, 6.5}, {u"kc_sl"_s, 1}});
        if (s.contains(u"cs009"_s))
            params().cs_cs009 = u"1"_s;
        if (s.contains(u"fixed"_s))
            execSql(u"update jxc_goods set g_gdcbj=1"_s);
        QCOMPARE(costPrice(u"G1"_s, u"001"_s, todayText()), cost);
        // A priced line carries the same cost that costPrice gives for today.
        QCOMPARE(priceLine(input()).cost, cost);
        Clock::clearFixed();
    }
};

QTEST_MAIN(TstPricing)
#include "tst_pricing.moc"
