// One whole paid sale on the demo shop, followed through every table the save and the posting write.
#include <QSqlQuery>
#include <QtTest>

#include <cmath>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

const QString kWarehouse = QStringLiteral("100001");
const QString kCashier = QStringLiteral("收银员");

double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

struct Line {
    QString code; // scanned barcode
    QString goods;
    QString batch;
    double factor; // base units per sold unit
    double price;  // expected selling price of the unit
};

// Stock of one batch and of its goods, before and after.
struct StockRow {
    double batch, warehouse, warehouseSold, goods, goodsSales;
};
StockRow stockOf(const Line& l)
{
    return {num(u"select t_sl from jxc_tkc where ck_sn=? and g_sn=? and t_ph=?"_s, {kWarehouse, l.goods, l.batch}),
            num(u"select kc_sl from jxc_kcsp where ck_sn=? and g_sn=?"_s, {kWarehouse, l.goods}),
            num(u"select kc_xssl from jxc_kcsp where ck_sn=? and g_sn=?"_s, {kWarehouse, l.goods}),
            num(u"select g_kc from jxc_goods where g_sn=?"_s, {l.goods}),
            num(u"select g_xspl from jxc_goods where g_sn=?"_s, {l.goods})};
}

} // namespace

class TstDemoSale : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void wholeSaleThroughEveryTable()
    {
        TestDb db(TestDb::Demo);
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 30, 0)));
        TestDb::loginAs(kCashier);
        loadSystemParams();
        const QString today = QStringLiteral("2026-12-11");

        // A syringe by the piece, a box of 100 syringes (own barcode and price), and the blood
        // pressure meter on special price for the period.
        QList<Line> lines = {{u"6920356101005"_s, u"10000001"_s, u""_s, 1, 0.5},
                             {u"6920356201002"_s, u"10000001"_s, u""_s, 100, 45},
                             {u"6923608101235"_s, u"10000024"_s, u""_s, 1, 258}};
        QString doc = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
        QCOMPARE(doc, QString(u"XS26121110001"_s));
        QList<StockRow> before;
        for (Line& l : lines) {
            const LookupResult r = setFilterGoods(l.code, kWarehouse);
            QVERIFY2(!r.rows.isEmpty(), qPrintable(l.code));
            RingUpInput in;
            in.docNumber = doc;
            in.operatorName = kCashier;
            in.price.goods = r.rows.first(); // earliest expiry first
            in.price.warehouseSn = kWarehouse;
            l.batch = in.price.goods.t_ph;
            const RingUpResult added = selectGoods(in);
            QVERIFY(added.added());
            doc = added.line.docNumber;
        }
        for (const Line& l : lines)
            before << stockOf(l);
        const double cashBefore =
            num(u"select xj_ljje from jxc_xjyh where xj_kmmc='现金' order by xj_rq desc,id desc limit 1"_s);
        const double sellerBefore = num(u"select u_xspl from jxc_user where u_sn=?"_s, {QStringLiteral("100001")});
        const double receivableBefore = num(u"select kh_lwje from jxc_khxx where kh_sn='100001'"_s);

        // Basket rows as the lookup priced them.
        QSqlQuery b = openSelect(
            u"select g_sn,ls_dj,ls_sl,g_zhxs,ls_zje,t_ph from jxc_lsxssp where gl_djh=? order by id"_s, {doc});
        for (const Line& l : lines) {
            QVERIFY(b.next());
            QCOMPARE(b.value(0).toString(), l.goods);
            QCOMPARE(b.value(1).toDouble(), l.price);
            QCOMPARE(b.value(3).toDouble(), l.factor);
            QCOMPARE(b.value(5).toString(), l.batch);
        }
        QCOMPARE(basketAmountDue(doc, kCashier), 303.5);

        PaidSale sale;
        sale.docNumber = doc;
        sale.operatorName = kCashier;
        sale.salespersonSn = u"100001"_s;
        sale.warehouseSn = kWarehouse;
        sale.tenders[Tender::Cash] = 300;
        sale.tenders[Tender::WeChat] = 3.0;
        sale.rounding = 0.5;
        const SavedSale saved = savePaidSale(sale);
        QCOMPARE(saved.docNumber, doc);
        QCOMPARE(saved.change, 0.0);

        // Heads: the POS sale and the retail sale.
        QSqlQuery h = openSelect(
            u"select pos_yfje,pos_xj,pos_wxje,pos_mlje,pos_yhje,pos_zlje,pos_zffs,a_name,ck_sn,u_sn,kh_sn,pos_xsrq "_s
            u"from jxc_posxsd where gl_djh=?"_s,
            {doc});
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toDouble(), 303.0); // amount due less the rounding-off
        QCOMPARE(h.value(1).toDouble(), 300.0);
        QCOMPARE(h.value(2).toDouble(), 3.0);
        QCOMPARE(h.value(3).toDouble(), 0.5);
        QCOMPARE(h.value(4).toDouble(), 0.5);
        QCOMPARE(h.value(5).toDouble(), 0.0);
        QCOMPARE(h.value(6).toInt(), 5);
        QCOMPARE(h.value(7).toString(), kCashier);
        QCOMPARE(h.value(8).toString(), kWarehouse);
        QCOMPARE(h.value(9).toString(), QString(u"100001"_s));
        QCOMPARE(h.value(10).toString(), QString(u"100001"_s));
        QCOMPARE(h.value(11).toString(), QString(u"2026-12-11 10:30:00"_s));
        QCOMPARE(num(u"select count(*) from jxc_posxssp where gl_djh=?"_s, {doc}), 3.0);
        // The POS lines keep the amounts before the rounding-off was spread.
        QCOMPARE(num(u"select sum(pos_zje) from jxc_posxssp where gl_djh=?"_s, {doc}), 303.5);

        // The rounding-off (demo: spread over the lines) leaves lines and retail head at what was taken.
        QCOMPARE(roundTo(num(u"select sum(ls_zje) from jxc_lsxssp where gl_djh=?"_s, {doc}), 2), 303.0);
        QSqlQuery r = openSelect(
            u"select ls_yfje,ls_sfje,ls_status,ls_lr,ck_sn,kh_sn,u_sn from jxc_lsxsd where gl_djh=?"_s, {doc});
        QVERIFY(r.next());
        QCOMPARE(r.value(0).toDouble(), 303.0);
        QCOMPARE(r.value(1).toDouble(), 303.0);
        QCOMPARE(r.value(2).toInt(), 1);
        const double profit = r.value(3).toDouble();
        QVERIFY(profit > 0); // taken before the FIFO costs; the ledger rows carry those (below)

        // Completed basket rows: base quantities and costs per sales unit and per base unit.
        QSqlQuery c = openSelect(u"select ls_sl,ls_zsl,ls_cksl,ls_cbj,ls_cbj2,ls_zcb,g_zhxs,id2,id from jxc_lsxssp "_s
                                 u"where gl_djh=? order by id"_s,
                                 {doc});
        while (c.next()) {
            QCOMPARE(c.value(1).toDouble(), c.value(0).toDouble() * c.value(6).toDouble());
            QCOMPARE(c.value(2).toDouble(), c.value(0).toDouble());
            QCOMPARE(roundTo(c.value(4).toDouble() * c.value(6).toDouble(), 4), roundTo(c.value(3).toDouble(), 4));
            QVERIFY(c.value(3).toDouble() > 0);
            QCOMPARE(c.value(7).toLongLong(), c.value(8).toLongLong());
        }

        // Goods ledger: one "xs" row a line, in base units, marked as the till's.
        QSqlQuery g =
            openSelect(u"select "_s
                       u"a.g_sn,a.gl_sl,a.gl_dj,a.gl_cbj,a.gl_zje,a.gl_fdmc,a.ck_sn,a.ghs_sn,a.gl_sysl,b.ls_"_s
                       u"sl,b.ls_dj,b.g_zhxs,b.ls_cbj,b.ls_zje "_s
                       u"from jxc_goodslist a, jxc_lsxssp b where a.gl_djh=b.gl_djh and a.id2=b.id2 and "_s
                       u"a.gl_djh=? and a.gl_flag='xs' order by a.id"_s,
                       {doc});
        int ledgerRows = 0;
        while (g.next()) {
            ++ledgerRows;
            const double factor = g.value(11).toDouble();
            QCOMPARE(g.value(1).toDouble(), g.value(9).toDouble() * factor);
            QCOMPARE(roundTo(g.value(2).toDouble(), 6), roundTo(g.value(10).toDouble() / factor, 6));
            QCOMPARE(roundTo(g.value(3).toDouble(), 6), roundTo(g.value(12).toDouble() / factor, 6));
            QCOMPARE(g.value(4).toDouble(), g.value(13).toDouble());
            QCOMPARE(g.value(5).toString(), QString(u"99"_s));
            QCOMPARE(g.value(6).toString(), kWarehouse);
            QCOMPARE(g.value(7).toString(), QString(u"100001"_s));
            QCOMPARE(g.value(8).toDouble(), g.value(9).toDouble());
        }
        QCOMPARE(ledgerRows, 3);
        QCOMPARE(roundTo(num(u"select sum(gl_lr) from jxc_goodslist where gl_djh=?"_s, {doc}), 6),
                 roundTo(num(u"select sum(ls_je-ls_zcb) from jxc_lsxssp where gl_djh=?"_s, {doc}), 6));

        // Stock: batch, warehouse and goods lowered by the base units; the sales counter raised per line.
        QMap<QString, double> soldBase, soldLines;
        for (const Line& l : lines) {
            soldBase[l.goods + u"|"_s + l.batch] += l.factor;
            soldLines[l.goods] += 1;
        }
        for (int i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            const StockRow now = stockOf(l);
            QCOMPARE(now.batch, before[i].batch - soldBase[l.goods + u"|"_s + l.batch]);
            double goodsBase = 0;
            for (const Line& m : lines)
                if (m.goods == l.goods)
                    goodsBase += m.factor;
            QCOMPARE(now.warehouse, before[i].warehouse - goodsBase);
            QCOMPARE(now.warehouseSold, before[i].warehouseSold + goodsBase);
            QCOMPARE(now.goods, before[i].goods - goodsBase);
            QCOMPARE(now.goodsSales, before[i].goodsSales + soldLines[l.goods]);
        }
        // Moving average carried on the ledger rows and the FIFO lots taken (the demo keeps FIFO on).
        QVERIFY(num(u"select count(*) from jxc_goodslist where gl_djh=? and gl_pjjj>0"_s, {doc}) == 3);
        QCOMPARE(num(u"select count(*) from jxc_cklist where gl_djh=?"_s, {doc}) > 0, true);
        // The demo's purchase lots cover the sale: 101 syringes and one meter are matched against them.
        QCOMPARE(std::fabs(roundTo(num(u"select sum(gl_sl) from jxc_cklist where gl_djh=?"_s, {doc}), 4)), 102.0);

        // Cash journal and receivables.
        QSqlQuery j = openSelect(
            u"select xj_je,xj_ljje,xj_dlx,xj_kmmc,xj_rq,ghs_sn,a_name,xj_chk from jxc_xjyh where gl_djh=?"_s, {doc});
        QVERIFY(j.next());
        QCOMPARE(j.value(0).toDouble(), 303.0);
        QCOMPARE(roundTo(j.value(1).toDouble(), 2), roundTo(cashBefore + 303.0, 2));
        QCOMPARE(j.value(2).toString(), QString(u"商品销售"_s));
        QCOMPARE(j.value(3).toString(), QString(u"现金"_s));
        QCOMPARE(j.value(4).toString(), today);
        QCOMPARE(j.value(5).toString(), QString(u"100001"_s));
        QCOMPARE(j.value(6).toString(), kCashier);
        QCOMPARE(j.value(7).toString(), QString(u"1"_s));
        QSqlQuery k = openSelect(
            u"select k_yfje,k_sfje,k_ljje,k_type,k_djlx,k_djtxt,k_flag,k_ghskh from jxc_ysyfk where gl_djh=?"_s, {doc});
        QVERIFY(k.next());
        QCOMPARE(k.value(0).toDouble(), 303.0);
        QCOMPARE(k.value(1).toDouble(), 303.0);
        QCOMPARE(k.value(2).toDouble(), receivableBefore);
        QCOMPARE(k.value(3).toString(), QString(u"kh"_s));
        QCOMPARE(k.value(4).toString(), QString(u"XS"_s));
        QCOMPARE(k.value(5).toString(), QString(u"商品销售单"_s));
        QCOMPARE(k.value(6).toInt(), 1);
        QCOMPARE(num(u"select kh_lwje from jxc_khxx where kh_sn='100001'"_s), receivableBefore);
        QCOMPARE(num(u"select count(*) from jxc_fpdjb where gl_djh=?"_s, {doc}), 0.0); // cs_kp off in the demo

        // Month rows: December's row exists and holds the warehouse's stock value.
        QSqlQuery m =
            openSelect(u"select js_sl,js_zje from jxc_kcjs where ck_sn=? and js_rq='2026-12'"_s, {kWarehouse});
        QVERIFY(m.next());
        QCOMPARE(roundTo(m.value(0).toDouble(), 4),
                 roundTo(num(u"select sum(kc_sl) from jxc_kcsp where ck_sn=?"_s, {kWarehouse}), 4));
        QCOMPARE(roundTo(m.value(1).toDouble(), 2),
                 roundTo(num(u"select sum(kc_sl*kc_cbj) from jxc_kcsp where ck_sn=?"_s, {kWarehouse}), 2));

        // The log line and the salesperson counted twice (the save and the posting).
        QCOMPARE(getFirstValue(u"select log_note from jxc_log where log_note like ? order by id desc limit 1"_s,
                               {u"审核销售单%"_s}),
                 QString(u"审核销售单%1，共3种商品"_s).arg(doc));
        QCOMPARE(num(u"select u_xspl from jxc_user where u_sn='100001'"_s), sellerBefore + 2);

        // The next sale gets the next number; the same basket cannot be paid twice.
        QCOMPARE(newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s), QString(u"XS26121110002"_s));
        QVERIFY_THROWS_EXCEPTION(TillError, savePaidSale(sale));
        QCOMPARE(num(u"select count(*) from jxc_xjyh where gl_djh=?"_s, {doc}), 1.0);
    }
};

QTEST_GUILESS_MAIN(TstDemoSale)
#include "tst_demo_sale.moc"
