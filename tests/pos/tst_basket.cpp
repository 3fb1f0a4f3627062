// The basket: new rows and renumbering, line edits at their limits, whole-order discount, permanent price, gifts,
// deletes, totals, display formats and the line-edit panel.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "core/error.h"
#include "messagelog.h"
#include "pos/basket.h"
#include "pos/displayformat.h"
#include "pos/ui/lineeditpanel.h"
#include "ringup_fixture.h"
#include "testdb.h"

using namespace till;
namespace fx = till::fixture;

namespace {

const QString kDoc = "XS24051510001";

// G1 at 19.99 (box of 10 at 180), G2 at 10; cost 6.5 per base unit from the stock row.
void shop()
{
    fx::resetParams();
    fx::at("2024-05-15 12:00:00");
    fx::login("alice");
    fx::warehouse("001", "门店");
    fx::goods("G1", "血压计", "6901", 19.99, {{"g_lsj", 25}});
    fx::goods("G2", "口罩", "6902", 10);
    fx::batch("G1", "001", "B1", "2030-01", 10, "UDI-1");
    fx::batch("G2", "001", "M1", "2030-02", 10);
    fx::unit("G1", "箱", "6901BOX", 10, 180, 230);
    fx::extraBarcode("G1", "6901X", "附袖带");
    insertRow("jxc_kcsp", {{"ck_sn", "001"}, {"g_sn", "G1"}, {"kc_cbj", 6.5}, {"kc_sl", 10}});
    insertRow("jxc_kcsp", {{"ck_sn", "001"}, {"g_sn", "G2"}, {"kc_cbj", 4}, {"kc_sl", 10}});
    fx::memberLevel("L1", "银卡", 0.85);
    fx::member("100001", "M1", "L1");
}

// Scans `key` like the window: lookup, first row, price, row.
AddLineResult scan(const QString& key, const QString& doc = kDoc, const QString& op = "alice",
                   const QString& member = QString(), const QString& discount = QString())
{
    const LookupResult r = setFilterGoods(key, "001");
    if (r.rows.isEmpty())
        throw TillError("nothing found for " + key);
    RingUpInput in;
    in.docNumber = doc;
    in.operatorName = op;
    in.price.goods = r.rows.first();
    in.price.warehouseSn = "001";
    in.price.memberNo = member;
    in.price.memberDiscount = discount;
    return selectGoods(in).line;
}

QVariantMap row(qint64 id)
{
    QSqlQuery q = openSelect("select * from jxc_lsxssp where id=?", {id});
    QVariantMap m;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            m.insert(q.record().fieldName(i), q.value(i));
    return m;
}

double num(const QVariantMap& m, const char* col)
{
    return m.value(col).toDouble();
}
QString text(const QVariantMap& m, const char* col)
{
    return valueText(m.value(col));
}

} // namespace

class TstBasket : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void newRowCarriesEveryColumn()
    {
        TestDb db;
        shop();
        params().cs_fzdw = "1";
        const AddLineResult box = scan("6901BOX", kDoc, "alice", "M1", "0.85");
        QVERIFY(box.id > 0);
        QCOMPARE(box.docNumber, kDoc);
        QVERIFY(!box.renumbered);
        const QVariantMap m = row(box.id);
        QCOMPARE(text(m, "gl_djh"), kDoc);
        QCOMPARE(text(m, "a_name"), QString("alice"));
        QCOMPARE(text(m, "g_sn"), QString("G1"));
        QCOMPARE(text(m, "dw_name"), QString("箱"));
        QCOMPARE(text(m, "g_sptm"), QString("6901BOX"));
        QCOMPARE(num(m, "g_zhxs"), 10.0);
        QCOMPARE(num(m, "ls_zsl"), 10.0);
        QCOMPARE(num(m, "ls_sl"), 1.0);
        QCOMPARE(num(m, "ls_cksl"), 1.0);
        QCOMPARE(num(m, "ls_dj"), 180.0);
        QCOMPARE(num(m, "ls_dzl"), 0.85);
        for (const char* c : {"ls_dhdj", "ls_je", "ls_zje", "ls_zhje"})
            QCOMPARE(num(m, c), 153.0);
        QCOMPARE(num(m, "ls_taxdj"), 180.0);
        QCOMPARE(num(m, "ls_tax"), 0.0);
        QCOMPARE(num(m, "ls_taxje"), 0.0);
        QCOMPARE(num(m, "ls_lsj"), 230.0);
        QCOMPARE(num(m, "ls_cbj2"), 6.5);
        QCOMPARE(num(m, "ls_cbj"), 65.0);
        QCOMPARE(num(m, "ls_zcb"), 65.0);
        QCOMPARE(text(m, "t_ph"), QString("B1"));
        QCOMPARE(text(m, "t_yxq"), QString("2030-01"));
        QCOMPARE(text(m, "t_scrq"), QString("2023-01-01"));
        QCOMPARE(text(m, "t_mjph"), QString("MJB1"));
        QCOMPARE(text(m, "t_udi"), QString("UDI-1"));
        QCOMPARE(text(m, "t_zp"), QString(""));
        QVERIFY(!m.value("t_zp").isNull());
        QCOMPARE(text(m, "g_tmbz"), QString());

        // An extra barcode with a note: the note follows the name; the same batch twice is two lines.
        const AddLineResult a = scan("6901X");
        const AddLineResult b = scan("6901X");
        QVERIFY(a.id != b.id);
        QCOMPARE(text(row(a.id), "g_tmbz"), QString(" 附袖带"));
        QCOMPARE(num(row(a.id), "ls_dhdj"), 19.99);
        const QList<BasketLine> lines = loadBasket(kDoc, "alice");
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1].g_name, QString("血压计 附袖带"));
        QCOMPARE(lines[0].g_name, QString("血压计"));
        QCOMPARE(lines[0].dw_name, QString("箱"));
        QVERIFY(loadBasket(kDoc, "bob").isEmpty());
    }

    void takenNumberMovesTheWholeBasket()
    {
        TestDb db;
        shop();
        const qint64 first = scan("6901").id;
        const qint64 second = scan("6902").id;
        // Another till's cashier wrote a line under the same number meanwhile.
        insertRow("jxc_lsxssp", {{"gl_djh", kDoc}, {"a_name", "bob"}, {"g_sn", "G2"}, {"ls_zje", 10}, {"t_zp", ""}});
        const AddLineResult third = scan("6901");
        QVERIFY(third.renumbered);
        QCOMPARE(third.docNumber, QString("XS24051510002"));
        for (qint64 id : {first, second, third.id})
            QCOMPARE(text(row(id), "gl_djh"), third.docNumber);
        QCOMPARE(getFirstValue("select count(*) from jxc_lsxssp where gl_djh=? and a_name='bob'", {kDoc}),
                 QString("1"));
        QCOMPARE(updateBottomHjje(third.docNumber, "alice").hjje, QString("49.98"));
        QCOMPARE(updateBottomHjje(kDoc, "alice").hjje, QString());

        // A number held by a held or paid sale is taken as well.
        insertRow("jxc_posxssp", {{"gl_djh", "XS24051510007"}, {"a_name", "alice"}, {"g_sn", "G1"}});
        const AddLineResult held = scan("6902", "XS24051510007");
        QVERIFY(held.renumbered);
        QVERIFY(held.docNumber != "XS24051510007");
        QCOMPARE(loadBasket(held.docNumber, "alice").size(), 1);

        // The operator's own number is not taken.
        const AddLineResult mine = scan("6902", held.docNumber);
        QVERIFY(!mine.renumbered);
        QCOMPARE(mine.docNumber, held.docNumber);
    }

    void expiredBatchAddsNothingUnlessConfirmed()
    {
        TestDb db;
        shop();
        fx::batch("G2", "002", "OLD", "2024-04", 5);
        fx::warehouse("002", "仓库二");
        fx::at("2024-05-01 08:00:00");
        RingUpInput in;
        in.docNumber = kDoc;
        in.operatorName = "alice";
        in.price.goods = setFilterGoods("6902", "002").rows.first();
        in.price.warehouseSn = "002";
        params().cs_cs017 = "1";
        RingUpResult r = selectGoods(in);
        QCOMPARE(r.expiry.verdict, ExpiryVerdict::Refuse);
        QVERIFY(!r.added());
        in.expiredConfirmed = true; // a refusal is not a question
        QVERIFY(!selectGoods(in).added());
        params().cs_cs017 = "0";
        in.expiredConfirmed = false;
        r = selectGoods(in);
        QCOMPARE(r.expiry.verdict, ExpiryVerdict::Ask);
        QVERIFY(!r.added());
        QCOMPARE(getFirstValue("select count(*) from jxc_lsxssp"), QString("0"));
        in.expiredConfirmed = true;
        QVERIFY(selectGoods(in).added());
        QCOMPARE(getFirstValue("select count(*) from jxc_lsxssp"), QString("1"));
    }

    void fieldCoupling()
    {
        LineEditFields f;
        f.spyj = 19.99;
        f.dzl = 0.85;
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
        f.priceTyped();
        QCOMPARE(f.dzl, 1.0);
        QCOMPARE(f.spyj, 12.5);
        f.xsl = -3;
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
        const QString price = "单价不能为负数，请重新输入！";
        const QString qty = "数量必须大于0，请重新输入！";
        QTest::newRow("price zero") << 0.0 << 1.0 << 1.0 << ""
                                    << "";
        QTest::newRow("price below zero") << -0.01 << 1.0 << 1.0 << "" << price;
        QTest::newRow("price first") << -1.0 << 0.0 << 0.1 << "0.8" << price;
        QTest::newRow("quantity zero") << 5.0 << 0.0 << 1.0 << "" << qty;
        QTest::newRow("quantity small") << 5.0 << 0.001 << 1.0 << ""
                                        << "";
        QTest::newRow("at lowest discount") << 5.0 << 1.0 << 0.8 << "0.8"
                                            << "";
        QTest::newRow("below lowest discount") << 5.0 << 1.0 << 0.79 << "0.8"
                                               << "商品的最低折扣为：“0.8”，\r\n\r\n打折率不能低于最低折扣！";
        QTest::newRow("lowest as typed") << 5.0 << 1.0 << 0.5 << ".80"
                                         << "商品的最低折扣为：“.80”，\r\n\r\n打折率不能低于最低折扣！";
        QTest::newRow("no lowest") << 5.0 << 1.0 << 0.0 << ""
                                   << "";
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
        params().cs_zdzk = lowest;
        const qint64 id = scan("6901").id;
        const QVariantMap before = row(id);
        LineEdit e;
        e.id = id;
        e.docNumber = kDoc;
        e.operatorName = "alice";
        e.fields = {19.99, spdj, dzl, xsl};
        QCOMPARE(lineEditError(e.fields), message);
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
            QCOMPARE(row(id), before);
        }
    }

    void editStoresTheLine()
    {
        TestDb db;
        shop();
        const qint64 id = scan("6901").id;
        LineEdit e;
        e.id = id;
        e.docNumber = kDoc;
        e.operatorName = "alice";
        e.fields = {19.99, 16.99, 0.85, 3};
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
        e.fields = {19.99, 7, 0, 2};
        saveLineEdit(e);
        m = row(id);
        QCOMPARE(num(m, "ls_dj"), 7.0);
        QCOMPARE(num(m, "ls_dzl"), 0.0);
        QCOMPARE(num(m, "ls_zje"), 14.0);
        QCOMPARE(getFirstValue("select g_sj from jxc_goods where g_sn='G1'"), QString("19.99"));
    }

    void wholeOrderDiscountTouchesOnlyThisOperator()
    {
        TestDb db;
        shop();
        const qint64 l1 = scan("6901").id;
        const qint64 l2 = scan("6902").id;
        const qint64 gift = scan("6902").id;
        setZp(gift);
        execSql("update jxc_lsxssp set ls_sl=2 where id=?", {l2});
        const qint64 bobs = insertRow("jxc_lsxssp", {{"gl_djh", kDoc},
                                                     {"a_name", "bob"},
                                                     {"g_sn", "G2"},
                                                     {"ls_dj", 10},
                                                     {"ls_taxdj", 10},
                                                     {"ls_sl", 1},
                                                     {"ls_dhdj", 10},
                                                     {"ls_zje", 10},
                                                     {"ls_je", 10},
                                                     {"ls_dzl", 1},
                                                     {"t_zp", ""}});
        LineEdit e;
        e.id = l1;
        e.docNumber = kDoc;
        e.operatorName = "alice";
        e.fields = {19.99, 17.99, 0.9, 1};
        e.wholeOrder = true;
        e.permanentPrice = true; // the whole-order box wins
        saveLineEdit(e);
        QVariantMap m = row(l2);
        QCOMPARE(num(m, "ls_dhdj"), 9.0);
        QCOMPARE(num(m, "ls_je"), 18.0);
        QCOMPARE(num(m, "ls_zje"), 18.0);
        QCOMPARE(num(m, "ls_dzl"), 0.9);
        QCOMPARE(num(row(gift), "ls_zje"), 0.0);
        QCOMPARE(num(row(gift), "ls_dhdj"), 0.0);
        QCOMPARE(num(row(l1), "ls_zje"), 17.99);
        m = row(bobs);
        QCOMPARE(num(m, "ls_zje"), 10.0);
        QCOMPARE(num(m, "ls_dzl"), 1.0);
        QCOMPARE(getFirstValue("select g_sj from jxc_goods where g_sn='G1'"), QString("19.99"));
        QCOMPARE(updateBottomHjje(kDoc, "alice").hjje, QString("35.99"));
    }

    void permanentPriceOfBaseAndExtraUnit()
    {
        TestDb db;
        shop();
        params().cs_fzdw = "1";
        const qint64 base = scan("6901").id;
        LineEdit e;
        e.id = base;
        e.docNumber = kDoc;
        e.operatorName = "alice";
        e.fields = {21, 21, 1, 1};
        e.permanentPrice = true;
        saveLineEdit(e);
        QCOMPARE(getFirstValue("select g_sj from jxc_goods where g_sn='G1'"), QString("21"));
        QCOMPARE(setFilterGoods("6901", "001").rows.first().g_sj, 21.0);
        QCOMPARE(text(row(scan("6901").id), "ls_dj"), QString("21"));

        // A box line changes the box's price; the base price stays.
        const qint64 box = scan("6901BOX").id;
        QCOMPARE(num(row(box), "ls_dj"), 180.0);
        e.id = box;
        e.fields = {180, 175, 1, 1};
        saveLineEdit(e);
        QCOMPARE(getFirstValue("select g_sj from jxc_goods where g_sn='G1'"), QString("21"));
        QCOMPARE(getFirstValue("select g_sj from jxc_goodsdw where g_sn='G1' and dw_name='箱'"), QString("175"));
        QCOMPARE(num(row(scan("6901BOX").id), "ls_dj"), 175.0);
        QCOMPARE(num(row(scan("6901").id), "ls_dj"), 21.0);
    }

    void giftKeepsQuantityAndCost()
    {
        TestDb db;
        shop();
        const qint64 id = scan("6901").id;
        execSql("update jxc_lsxssp set ls_sl=2,ls_zcb=13 where id=?", {id});
        setZp(id);
        const QVariantMap m = row(id);
        QCOMPARE(text(m, "t_zp"), QString("(赠品)"));
        for (const char* c : {"ls_dj", "ls_taxdj", "ls_zje", "ls_zhje", "ls_je", "ls_dhdj"})
            QCOMPARE(num(m, c), 0.0);
        QCOMPARE(num(m, "ls_sl"), 2.0);
        QCOMPARE(num(m, "ls_zcb"), 13.0);
        QCOMPARE(num(m, "ls_cbj"), 6.5);
        QCOMPARE(loadBasket(kDoc, "alice").first().g_name, QString("血压计(赠品)"));
        const BasketTotal t = updateBottomHjje(kDoc, "alice");
        QCOMPARE(t.hjje, QString("0"));
        QVERIFY(t.selling);
    }

    void deletingAndState()
    {
        TestDb db;
        shop();
        const qint64 a = scan("6901").id;
        scan("6902");
        scan("6902");
        insertRow("jxc_lsxssp", {{"gl_djh", kDoc}, {"a_name", "bob"}, {"g_sn", "G2"}, {"ls_zje", 10}});
        BasketTotal t = updateBottomHjje(kDoc, "alice");
        QCOMPARE(t.state, QString("销售状态"));
        QVERIFY(t.selling);
        QCOMPARE(t.hjje, QString("39.99"));
        delCurrRec(a);
        QCOMPARE(loadBasket(kDoc, "alice").size(), 2);
        QCOMPARE(updateBottomHjje(kDoc, "alice").hjje, QString("20"));
        delAllRec(kDoc, "alice");
        t = updateBottomHjje(kDoc, "alice");
        QCOMPARE(t.state, QString("待销售状态"));
        QVERIFY(!t.selling);
        QCOMPARE(t.hjje, QString());
        QCOMPARE(getFirstValue("select count(*) from jxc_lsxssp where a_name='bob'"), QString("1"));
        QCOMPARE(QString::fromUtf8(kAskDeleteAllText), QString("您确定要删除所有信息吗！"));
    }

    void totals()
    {
        TestDb db;
        shop();
        // 16.9915 + 10: the sum at two decimals
        const qint64 a = scan("6901", kDoc, "alice", "M1", "0.85").id;
        scan("6902");
        QCOMPARE(updateBottomHjje(kDoc, "alice").hjje, QString("26.99"));
        QCOMPARE(num(row(a), "ls_zje"), 16.9915);
        // the panel's sum: this operator, no pseudo goods, no rounding, "0" when empty
        insertRow("jxc_lsxssp", {{"gl_djh", kDoc}, {"a_name", "alice"}, {"g_sn", "00000000"}, {"ls_zje", -0.99}});
        insertRow("jxc_lsxssp", {{"gl_djh", kDoc}, {"a_name", "bob"}, {"g_sn", "G2"}, {"ls_zje", 10}});
        QCOMPARE(updateBottomJe(kDoc, "alice"), QString("26.9915"));
        QCOMPARE(updateBottomJe("XS24051519999", "alice"), QString("0"));

        // Own total decimals: the lines are rounded first, then summed. (Bob's line holds the
        // number, so the new basket moves to the next one.)
        delAllRec(kDoc, "alice");
        const AddLineResult first = scan("6902");
        const QString doc = first.docNumber;
        QVERIFY(first.renumbered);
        const qint64 x = first.id;
        const qint64 y = scan("6902", doc).id;
        insertRow("jxc_lsxssp", {{"gl_djh", doc}, {"a_name", "bob"}, {"g_sn", "G2"}, {"ls_zje", 1.4}});
        execSql("update jxc_lsxssp set ls_zje=1.4,ls_je=1.4,ls_zcb=0.6 where a_name='alice'");
        params().cs_zjews = "1";
        params().cs_jews = "0";
        QCOMPARE(updateBottomHjje(doc, "alice").hjje, QString("2"));
        QCOMPARE(num(row(x), "ls_zje"), 1.0);
        QCOMPARE(num(row(y), "ls_je"), 1.0);
        QCOMPARE(num(row(y), "ls_zcb"), 1.0);
        QCOMPARE(getFirstValue("select ls_zje from jxc_lsxssp where a_name='bob' and gl_djh=?", {doc}), QString("1.4"));
        // without own total decimals the lines stay and the total follows the price decimals
        execSql("update jxc_lsxssp set ls_zje=1.2555 where a_name='alice'");
        params().cs_zjews = "0";
        params().cs_jews = "2";
        QCOMPARE(updateBottomHjje(doc, "alice").hjje, QString("2.51"));
        QCOMPARE(num(row(x), "ls_zje"), 1.2555);
        params().cs_xsws = 3;
        params().cs_jews = "3"; // what the load leaves without own total decimals
        QCOMPARE(updateBottomHjje(doc, "alice").hjje, QString("2.511"));
    }

    void displayFormats_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("money with sign") << "moneyEdit" << 2 << "¥"
                                         << "¥,0.00;-¥,0.00" << 1234.5 << "¥1,234.50";
        QTest::newRow("money negative") << "moneyEdit" << 2 << "¥"
                                        << "¥,0.00;-¥,0.00" << -0.5 << "-¥0.50";
        QTest::newRow("money without sign") << "moneyEdit" << 2 << ""
                                            << "#,0.00;-#,0.00" << 1234567.891 << "1,234,567.89";
        QTest::newRow("money whole") << "moneyEdit" << 0 << "$"
                                     << "$,0;-$,0" << 2.5 << "$3";
        QTest::newRow("money out of range") << "moneyEdit" << 9 << ""
                                            << "" << 1.0 << "";
        QTest::newRow("footer 0") << "amountFooter" << 0 << ""
                                  << "#,0;-#,0" << 1234.4 << "1,234";
        QTest::newRow("footer 3") << "amountFooter" << 3 << ""
                                  << "#,0.000;-#,0.000" << -1.0005 << "-1.001";
        QTest::newRow("footer 8") << "amountFooter" << 8 << ""
                                  << "#,0.00000000;-#,0.00000000" << 0.5 << "0.50000000";
        QTest::newRow("footer out of range") << "amountFooter" << -1 << ""
                                             << "" << 1.0 << "";
        QTest::newRow("qty edit 0") << "qtyEdit" << 0 << ""
                                    << "#;-#" << 3.0 << "3";
        QTest::newRow("qty edit 0 of zero") << "qtyEdit" << 0 << ""
                                            << "#;-#" << 0.0 << "";
        QTest::newRow("qty edit 2") << "qtyEdit" << 2 << ""
                                    << "#0.00;-#.00" << 0.5 << "0.50";
        QTest::newRow("qty edit negative half") << "qtyEdit" << 2 << ""
                                                << "#0.00;-#.00" << -0.5 << "-.50";
        QTest::newRow("qty edit 1") << "qtyEdit" << 1 << ""
                                    << "#0.0;-#.0" << 12.34 << "12.3";
        QTest::newRow("qty column 0") << "qtyColumn" << 0 << ""
                                      << "#0;-#0" << 0.0 << "0";
        QTest::newRow("qty column 3") << "qtyColumn" << 3 << ""
                                      << "#0.000;-#.000" << -2.5 << "-2.500";
        QTest::newRow("qty footer 4") << "qtyFooter" << 4 << ""
                                      << "#0.0000;-#.0000" << 1.0 << "1.0000";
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
        if (kind == "moneyEdit")
            f = setMoneyEditFormat(decimals, sign);
        else if (kind == "amountFooter")
            f = setAmountFooterFormat(decimals);
        else if (kind == "qtyEdit")
            f = setQtyEditFormat(decimals);
        else if (kind == "qtyColumn")
            f = setQtyColumnFormat(decimals);
        else
            f = setQtyFooterFormat(decimals);
        QCOMPARE(f.valid, !pattern.isEmpty());
        if (!f.valid)
            return;
        QCOMPARE(f.display, pattern);
        QCOMPARE(f.decimals, decimals);
        if (kind == "moneyEdit" || kind == "qtyEdit")
            QCOMPARE(f.maxLength, decimals + 13);
        QCOMPARE(f.text(value), shown);
    }

    void moneyColumnsShowPriceDecimals()
    {
        const NumberFormat c = setMoneyColumnFormat(3, 0, "");
        QVERIFY(c.valid);
        QCOMPARE(c.display, QString("#,0.000;-#,0.000"));
        QCOMPARE(c.decimals, 0);
        QVERIFY(!setMoneyColumnFormat(2, 9, "").valid);
        QCOMPARE(currencySign(""), QString("#"));
        QCOMPARE(currencySign("￥"), QString("￥"));
    }

    void lineEditPanelKeys()
    {
        TestDb db;
        shop();
        const qint64 id = scan("6901").id;
        const qint64 other = scan("6902").id;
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
        panel.setAuthorizer([&](const QString& caption) {
            asked << caption;
            return allow;
        });

        auto open = [&](qint64 line, LineEditPanel::Mode mode) { return panel.openLine(line, kDoc, "alice", mode); };

        // Quantity mode: only the quantity is open; Enter in it stores.
        QVERIFY(open(id, LineEditPanel::Mode::Quantity));
        QVERIFY(panel.isVisible());
        QVERIFY(!panel.spdjEdit()->isEnabled() && !panel.dzlEdit()->isEnabled());
        QVERIFY(!panel.chkDj()->isEnabled() && !panel.chkZdzk()->isEnabled());
        QVERIFY(panel.xslEdit()->hasFocus());
        QTest::keyClick(panel.xslEdit(), Qt::Key_F7); // disabled box: no toggle
        QVERIFY(!panel.chkDj()->isChecked());
        panel.xslEdit()->selectAll();
        QTest::keyClicks(panel.xslEdit(), "-2");
        QCOMPARE(panel.xslEdit()->text(), QString("1.00")); // a negative quantity becomes 1
        panel.xslEdit()->selectAll();
        QTest::keyClicks(panel.xslEdit(), "3");
        QTest::keyClick(panel.xslEdit(), Qt::Key_Return);
        QVERIFY(!panel.isVisible());
        QCOMPARE(num(row(id), "ls_sl"), 3.0);
        QCOMPARE(num(row(id), "ls_dhdj"), 19.99);

        // Price mode without the till discount right: a supervisor first.
        QVERIFY(!open(id, LineEditPanel::Mode::Price));
        QVERIFY(!panel.isVisible());
        QCOMPARE(asked, QStringList{"修改售价-柜长授权"});
        allow = true;
        QVERIFY(open(id, LineEditPanel::Mode::Price));
        QVERIFY(panel.dzlEdit()->hasFocus());
        QCOMPARE(asked.size(), 2);
        QVERIFY(panel.dzlEdit()->isEnabled());
        panel.dzlEdit()->selectAll();
        QTest::keyClicks(panel.dzlEdit(), "0.85");
        QCOMPARE(panel.spdjEdit()->text(), QString("16.99"));
        QTest::keyClick(panel.dzlEdit(), Qt::Key_F8);
        QVERIFY(panel.chkZdzk()->isChecked());
        QTest::keyClick(panel.dzlEdit(), Qt::Key_F7);
        QVERIFY(panel.chkDj()->isChecked());
        // below the lowest discount: the notice, the panel stays open, nothing stored
        params().cs_zdzk = "0.9";
        QTest::keyClick(panel.dzlEdit(), Qt::Key_F5);
        QVERIFY(panel.isVisible());
        QCOMPARE(messages.texts, QStringList{"商品的最低折扣为：“0.9”，\r\n\r\n打折率不能低于最低折扣！"});
        QCOMPARE(num(row(id), "ls_dzl"), 1.0);
        params().cs_zdzk = "0";
        QTest::keyClick(panel.dzlEdit(), Qt::Key_F5);
        QVERIFY(!panel.isVisible());
        QCOMPARE(num(row(id), "ls_dzl"), 0.85);
        QCOMPARE(num(row(id), "ls_zje"), 50.97);
        QCOMPARE(num(row(other), "ls_dzl"), 0.85); // the whole order
        QCOMPARE(num(row(other), "ls_zje"), 8.5);

        // With the right on the till no supervisor is asked; typing a price drops the discount; Esc leaves.
        params().cs_posdj = "1";
        QVERIFY(open(other, LineEditPanel::Mode::Price));
        QCOMPARE(asked.size(), 2);
        QTest::keyClick(panel.dzlEdit(), Qt::Key_Return); // Enter moves on
        QVERIFY(panel.chkZdzk()->hasFocus());
        QTest::keyClick(panel.chkZdzk(), Qt::Key_Return);
        QVERIFY(panel.xslEdit()->hasFocus());
        panel.spdjEdit()->setFocus();
        panel.spdjEdit()->selectAll();
        QTest::keyClicks(panel.spdjEdit(), "9.5");
        QCOMPARE(panel.dzlEdit()->text(), QString("1.00"));
        QCOMPARE(panel.spyjEdit()->text(), QString("9.50"));
        QTest::keyClick(panel.spdjEdit(), Qt::Key_Escape);
        QVERIFY(!panel.isVisible());
        QCOMPARE(num(row(other), "ls_dhdj"), 8.5);

        // The edits take no more decimals than the price and quantity decimals.
        params().cs_cbjs = 0;
        params().cs_xsws = 1;
        QVERIFY(open(other, LineEditPanel::Mode::Price));
        panel.spdjEdit()->setFocus();
        panel.spdjEdit()->selectAll();
        QTest::keyClicks(panel.spdjEdit(), "9.55");
        QCOMPARE(panel.spdjEdit()->text(), QString("9.5"));
        panel.xslEdit()->setFocus();
        panel.xslEdit()->selectAll();
        QTest::keyClicks(panel.xslEdit(), "2.5");
        QTest::keyClick(panel.xslEdit(), Qt::Key_Return);
        QVERIFY(!panel.isVisible());
        QCOMPARE(num(row(other), "ls_sl"), 2.0);
        QCOMPARE(num(row(other), "ls_dhdj"), 9.5);

        QCOMPARE(LineEditPanel::placeFor(QPoint(640, 40), 24), QPoint(640, 124));
        QCOMPARE(LineEditPanel::placeFor(QPoint(640, 560), 24), QPoint(640, 600));
    }
};

QTEST_MAIN(TstBasket)
#include "tst_basket.moc"
