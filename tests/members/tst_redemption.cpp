// Redemption takes gifts out of their batches as a sale does, and batch stock stays equal to warehouse stock through
// any mix of sales, returns and redemptions.
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "database/tillid.h"
#include "members/redemption.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "returns/returnentry.h"
#include "returns/returnposting.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Warehouse that every sale, return and redemption here draws stock from.
const QString kWarehouse = QStringLiteral("100001");
const QString kCashier = QStringLiteral("收银员");
const QString kMember = QStringLiteral("100001"); // 8800001 (password 123456), with points to spare

// Takes the first value of a query as a number and rounds it to 6 places, so stock sums compare
// exactly.
double num(const QString& sql, const QVariantList& p = {})
{
    return roundTo(toNum(getFirstValue(sql, p)), 6);
}

// Fixes the clock at 10:00 on 2026-12-11 and logs in the cashier. It loads the parameters before
// overriding one. It gives the member 1,000,000 points so that no redemption is refused for lack
// of points.
void start()
{
    Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 0)));
    TestDb::loginAs(kCashier);
    loadSystemParams();
    params().jf_icktype = QStringLiteral("0"); // any number of redemptions a day
    execSql(u"update jxc_hyxx set hy_jf=1000000 where hy_sn=?"_s, {kMember});
}

// addGift is called once per unit, so a quantity of 3 adds the gift three times under one
// redemption number. It is then confirmed for the member on today's date, with the password given
// in kMember's comment.
RedemptionResult redeem(const QString& gift, int quantity)
{
    const RedemptionOwner me{newRedemptionNumber(), kCashier, tillId()};
    for (int i = 0; i < quantity; ++i)
        addGift(me, gift, kWarehouse, false);
    return confirmRedemption({me, kMember, false, false, kWarehouse, Clock::today(), u"123456"_s});
}

// Per goods of the warehouse: warehouse stock less the sum of its batches.
QMap<QString, double> batchGap()
{
    QMap<QString, double> gap;
    QSqlQuery k = openSelect(u"select g_sn,kc_sl from jxc_kcsp where ck_sn=? and g_sn<>'00000000'"_s, {kWarehouse});
    while (k.next())
        gap[valueText(k.value(0))] += numOf(k.value(1));
    QSqlQuery b = openSelect(u"select g_sn,sum(t_sl) from jxc_tkc where ck_sn=? group by g_sn"_s, {kWarehouse});
    while (b.next())
        gap[valueText(b.value(0))] -= numOf(b.value(1));
    for (auto it = gap.begin(); it != gap.end(); ++it)
        it.value() = roundTo(it.value(), 6);
    return gap;
}

} // namespace

class TstRedemption : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void cleanup() { Clock::clearFixed(); }

    // Three batches of the ice pack: one expired (the earliest), two good ones. The good ones go
    // first, earliest expiry first, each as far as it holds; the expired one only after them. Each
    // batch taken from has its ledger row with the batch, and batch stock falls with warehouse stock.
    void giftsComeOutOfTheirBatches()
    {
        // The batches of the ice pack are replaced by three known ones. Warehouse stock is set to
        // 16 = 10 + 5 + 1, so that it matches the batches.
        TestDb db(TestDb::Demo);
        start();
        const QString gift = getFirstValue(u"select g_sn from jxc_goods where g_name=?"_s, {u"医用冰袋"_s});
        QVERIFY(!gift.isEmpty());
        execSql(u"delete from jxc_tkc where g_sn=? and ck_sn=?"_s, {gift, kWarehouse});
        const struct {
            const char* batch;
            const char* expiry;
            double qty;
        } batches[] = {{"B28", "2028-01", 10}, {"OLD", "2025-01", 5}, {"A27", "2027-06", 1}};
        for (const auto& b : batches)
            insertRow(u"jxc_tkc"_s, {{u"g_sn"_s, gift},
                                     {u"ck_sn"_s, kWarehouse},
                                     {u"t_ph"_s, QLatin1String(b.batch)},
                                     {u"t_yxq"_s, QLatin1String(b.expiry)},
                                     {u"t_scrq"_s, u"2024-01-01"_s},
                                     {u"t_mjph"_s, u"M"_s + QLatin1String(b.batch)},
                                     {u"t_udi"_s, u"UDI"_s + QLatin1String(b.batch)},
                                     {u"t_sl"_s, b.qty}});
        execSql(u"update jxc_kcsp set kc_sl=16,kc_zsl=16 where g_sn=? and ck_sn=?"_s, {gift, kWarehouse});
        // Goods-level stock is kept to check that it also falls by the 3 redeemed.
        const double goodsStock = num(u"select g_kc from jxc_goods where g_sn=?"_s, {gift});

        auto batchStock = [&](const char* batch) {
            return num(u"select t_sl from jxc_tkc where g_sn=? and ck_sn=? and t_ph=?"_s,
                       {gift, kWarehouse, QLatin1String(batch)});
        };
        // The redemption's ledger rows (gl_flag 'dh'), in the order written, with seven columns
        // joined by '|'.
        auto ledger = [&](const QString& doc) {
            QStringList rows;
            QSqlQuery q = openSelect(u"select t_ph,t_yxq,t_scrq,t_mjph,t_udi,gl_sl,gl_sysl from jxc_goodslist where "_s
                                     u"gl_flag='dh' and gl_djh=? order by id"_s,
                                     {doc});
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < 7; ++i)
                    cells << valueText(q.value(i));
                rows << cells.join(QLatin1Char('|'));
            }
            return rows;
        };

        // A27 expires first among the good batches: it gives its 1, then B28 gives 2. OLD expires
        // earliest but is left alone, so two ledger rows are written and warehouse stock goes from
        // 16 to 13.
        RedemptionResult r = redeem(gift, 3);
        QCOMPARE(r.ledgerRows, 2);
        QCOMPARE(ledger(r.docNumber), (QStringList{u"A27|2027-06|2024-01-01|MA27|UDIA27|1|1"_s,
                                                   u"B28|2028-01|2024-01-01|MB28|UDIB28|2|2"_s}));
        QCOMPARE(batchStock("A27"), 0.0);
        QCOMPARE(batchStock("B28"), 8.0);
        QCOMPARE(batchStock("OLD"), 5.0);
        QCOMPARE(num(u"select kc_sl from jxc_kcsp where g_sn=? and ck_sn=?"_s, {gift, kWarehouse}), 13.0);
        QCOMPARE(num(u"select g_kc from jxc_goods where g_sn=?"_s, {gift}), goodsStock - 3);

        // The good batches run out: the expired one gives the rest.
        r = redeem(gift, 12);
        QCOMPARE(ledger(r.docNumber), (QStringList{u"B28|2028-01|2024-01-01|MB28|UDIB28|8|8"_s,
                                                   u"OLD|2025-01|2024-01-01|MOLD|UDIOLD|4|4"_s}));
        QCOMPARE(batchStock("B28"), 0.0);
        QCOMPARE(batchStock("OLD"), 1.0);
        QCOMPARE(num(u"select kc_sl from jxc_kcsp where g_sn=? and ck_sn=?"_s, {gift, kWarehouse}), 1.0);
        // The moving average runs over the new rows like any other.
        QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_djh=? and gl_pjjj is null"_s, {r.docNumber}), 0.0);
    }

    // Random sales, returns of random lines and redemptions of random gifts: after every one the
    // warehouse stock of each goods moved exactly as far as the sum of its batches.
    void batchStockFollowsWarehouseStock()
    {
        TestDb db(TestDb::Demo);
        start();
        // Every batch gets 1000 more, and warehouse stock gets 1000 per batch, so that no step
        // runs short. The gap is unchanged by this.
        execSql(u"update jxc_tkc set t_sl=t_sl+1000 where ck_sn=?"_s, {kWarehouse});
        execSql(u"update jxc_kcsp set kc_sl=kc_sl+1000*(select count(*) from jxc_tkc b where b.g_sn=jxc_kcsp.g_sn "_s
                u"and b.ck_sn=jxc_kcsp.ck_sn) where ck_sn=?"_s,
                {kWarehouse});
        const QMap<QString, double> gapAtStart = batchGap();
        QStringList codes, gifts;
        {
            // Sales draw from barcodes of goods that have batches in the warehouse, with g_jy 0
            // and a non-empty barcode. Redemptions draw from goods with g_iszp and g_sy both
            // non-zero.
            QSqlQuery q = openSelect(u"select distinct a.g_sptm from jxc_goods a,jxc_tkc c where a.g_sn=c.g_sn and "_s
                                     u"c.ck_sn=? and a.g_jy=0 and a.g_sn<>'00000000' and coalesce(a.g_sptm,'')<>'' "_s
                                     u"order by a.g_sptm"_s,
                                     {kWarehouse});
            while (q.next())
                codes << valueText(q.value(0));
            QSqlQuery g = openSelect(u"select a.g_sn from jxc_goods a,jxc_kcsp b where a.g_sn=b.g_sn and "_s
                                     u"a.g_iszp<>0 and a.g_sy<>0 and b.ck_sn=? order by a.g_sn"_s,
                                     {kWarehouse});
            while (g.next())
                gifts << valueText(g.value(0));
        }
        QVERIFY(codes.size() >= 5);
        QVERIFY(gifts.size() >= 2);

        // A fixed seed makes every run take the same steps.
        QRandomGenerator rng(20261213);
        QStringList sales;
        int counts[3] = {0, 0, 0};
        // Each step picks 0 for a sale, 1 for a return or 2 for a redemption. A return drawn while
        // no sale exists is skipped and not counted.
        for (int step = 0; step < 90; ++step) {
            const int what = int(rng.bounded(3));
            QString done;
            if (what == 0) {
                QString doc = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
                int lines = 0;
                for (int i = 1 + int(rng.bounded(4)); i > 0; --i) {
                    const LookupResult r =
                        setFilterGoods(codes.at(int(rng.bounded(quint32(codes.size())))), kWarehouse);
                    // Lookups that cannot pick a row on their own, and goods the basket does not
                    // take, are skipped. A sale with no line at all is dropped.
                    if (!r.autoPick())
                        continue;
                    RingUpInput in;
                    in.docNumber = doc;
                    in.operatorName = kCashier;
                    in.price.goods = r.rows.at(r.pickRow);
                    in.price.warehouseSn = kWarehouse;
                    const RingUpResult added = selectGoods(in);
                    if (!added.added())
                        continue;
                    // Later lines go on the document number that the basket's line carries.
                    doc = added.line.docNumber;
                    ++lines;
                }
                if (lines == 0)
                    continue;
                PaidSale sale;
                sale.docNumber = doc;
                sale.operatorName = kCashier;
                sale.salespersonSn = u"100001"_s;
                sale.warehouseSn = kWarehouse;
                sale.tenders[Tender::Cash] = basketAmountDue(doc, kCashier);
                done = savePaidSale(sale).docNumber;
                sales << done;
            } else if (what == 1 && !sales.isEmpty()) {
                const QString sale = sales.at(int(rng.bounded(quint32(sales.size()))));
                const SaleLoad load = loadSale(startReturn(kCashier), sale, kCashier);
                // A sale whose return is refused is taken out of the list so that it is not drawn
                // again.
                if (!load.refusal.isEmpty()) {
                    sales.removeAll(sale);
                    continue;
                }
                const QList<ReturnLine> lines = returnLines(load.returnNumber, kCashier);
                // The first line always stays, so each return has at least one line; every later
                // line is deleted with even odds.
                for (int i = 1; i < lines.size(); ++i)
                    if (rng.bounded(2) == 0)
                        deleteReturnLine(load.returnNumber, kCashier, lines[i].id);
                ReturnConfirmation c;
                c.returnNumber = load.returnNumber;
                c.operatorName = kCashier;
                c.supervisor = u"店长"_s;
                c.sale = load.sale;
                c.tenders[Tender::Cash] = planRefund(load.returnNumber, kCashier).refund;
                done = confirmReturn(c).returnNumber;
            } else if (what == 2) {
                done = redeem(gifts.at(int(rng.bounded(quint32(gifts.size())))), 1 + int(rng.bounded(3))).docNumber;
            } else {
                continue;
            }
            // Only steps that booked a document are counted and checked; the document number names
            // the step that broke the balance.
            ++counts[what];
            QVERIFY2(batchGap() == gapAtStart, qPrintable(done));
        }
        // Each of the three kinds of step must have run more than 10 times in the 90 steps.
        QVERIFY(counts[0] > 10 && counts[1] > 10 && counts[2] > 10);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstRedemption)
#include "tst_redemption.moc"
