// The month stock row kept by sales, returns and redemptions equals a full recomputation after each one.
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

#include <cmath>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "ledgers/stockengine.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "returns/returnentry.h"
#include "returns/returnposting.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

const QString kWarehouse = QStringLiteral("100001");
const QString kCashier = QString::fromUtf8("收银员");
const QString kMonth = QStringLiteral("2026-12");

double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

// Rings up the scans and pays the sale in cash; answers its number (empty when nothing could be rung up).
QString sell(const QStringList& scans)
{
    QString doc = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
    int lines = 0;
    for (const QString& code : scans) {
        const LookupResult r = setFilterGoods(code, kWarehouse);
        if (!r.autoPick())
            continue;
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = kCashier;
        in.price.goods = r.rows.first();
        in.price.warehouseSn = kWarehouse;
        const RingUpResult added = selectGoods(in);
        if (!added.added()) // a batch that asks first (expired): the cashier scans the next
            continue;
        doc = added.line.docNumber;
        ++lines;
    }
    if (lines == 0)
        return QString();
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = kCashier;
    sale.salespersonSn = QStringLiteral("100001");
    sale.warehouseSn = kWarehouse;
    sale.tenders[Tender::Cash] = basketAmountDue(doc, kCashier);
    return savePaidSale(sale).docNumber;
}

struct MonthRow {
    double qty = 0, value = 0;
    bool found = false;
};

MonthRow monthRow(const QString& warehouse)
{
    MonthRow r;
    QSqlQuery q =
        openSelect(QStringLiteral("select js_sl,js_zje from jxc_kcjs where js_rq=? and ck_sn=?"), {kMonth, warehouse});
    if (q.next()) {
        r.found = true;
        r.qty = toNum(valueText(q.value(0)));
        r.value = toNum(valueText(q.value(1)));
    }
    return r;
}

// The kept row equals the full recomputation exactly, and both are the plain sums of the stock rows.
void checkKeptRow(const QString& step)
{
    const MonthRow kept = monthRow(kWarehouse);
    QVERIFY2(kept.found, qPrintable(step));
    const StockTotals full = stockTotalsOf(kWarehouse);
    QVERIFY2(kept.qty == totalsQtyValue(full.qty), qPrintable(QStringLiteral("%1: quantity kept %2, recomputed %3")
                                                                  .arg(step)
                                                                  .arg(kept.qty, 0, 'g', 17)
                                                                  .arg(totalsQtyValue(full.qty), 0, 'g', 17)));
    QVERIFY2(kept.value == totalsQtyValue(full.value), qPrintable(QStringLiteral("%1: value kept %2, recomputed %3")
                                                                      .arg(step)
                                                                      .arg(kept.value, 0, 'g', 17)
                                                                      .arg(totalsQtyValue(full.value), 0, 'g', 17)));
    const double rows = num(QStringLiteral("select count(*) from jxc_kcsp where ck_sn=?"), {kWarehouse});
    QVERIFY2(std::fabs(kept.qty - num(QStringLiteral("select sum(kc_sl) from jxc_kcsp where ck_sn=?"), {kWarehouse})) <
                 1e-6 * rows,
             qPrintable(step));
    QVERIFY2(std::fabs(kept.value - num(QStringLiteral("select sum(kc_sl*kc_cbj) from jxc_kcsp where ck_sn=?"),
                                        {kWarehouse})) < 1e-6 * rows,
             qPrintable(step));
}

} // namespace

class TstMonthRows : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void cleanup() { Clock::clearFixed(); }

    // Random sales of one to five scans and returns of random lines of earlier sales.
    void keptRowEqualsRecomputation()
    {
        TestDb db(TestDb::Demo);
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 30, 0)));
        TestDb::loginAs(kCashier);
        loadSystemParams();
        QVERIFY(!monthRow(kWarehouse).found); // the first sale of December makes the row

        // Enough stock for every sale, so none is refused.
        execSql(QStringLiteral("update jxc_tkc set t_sl=t_sl+1000 where ck_sn=?"), {kWarehouse});
        QStringList codes;
        {
            QSqlQuery q =
                openSelect(QStringLiteral("select distinct a.g_sptm from jxc_goods a,jxc_tkc c where a.g_sn=c.g_sn "
                                          "and c.ck_sn=? and c.t_sl>0 and a.g_jy=0 and a.g_sn<>'00000000' and "
                                          "coalesce(a.g_sptm,'')<>'' order by a.g_sptm"),
                           {kWarehouse});
            while (q.next())
                codes << valueText(q.value(0));
        }
        QVERIFY(codes.size() >= 5);

        QRandomGenerator rng(20261211);
        QStringList sales;
        int returns = 0;
        for (int step = 0; step < 300; ++step) {
            if (sales.size() > 3 && rng.bounded(4) == 0) {
                const QString sale = sales.at(int(rng.bounded(quint32(sales.size()))));
                const SaleLoad load = loadSale(startReturn(kCashier), sale, kCashier);
                if (!load.refusal.isEmpty()) { // fully returned already
                    sales.removeAll(sale);
                    continue;
                }
                QList<ReturnLine> lines = returnLines(load.returnNumber, kCashier);
                // Keep at least one line, drop the others at random.
                for (int i = 1; i < lines.size(); ++i)
                    if (rng.bounded(2) == 0)
                        deleteReturnLine(load.returnNumber, kCashier, lines[i].id);
                ReturnConfirmation c;
                c.returnNumber = load.returnNumber;
                c.operatorName = kCashier;
                c.sale = load.sale;
                c.tenders[Tender::Cash] = planRefund(load.returnNumber, kCashier).refund;
                c.supervisor = QStringLiteral("店长");
                confirmReturn(c);
                ++returns;
                checkKeptRow(QStringLiteral("return %1 of %2").arg(returns).arg(sale));
            } else {
                QStringList scans;
                const int n = 1 + int(rng.bounded(5));
                for (int i = 0; i < n; ++i)
                    scans << codes.at(int(rng.bounded(quint32(codes.size()))));
                const QString sale = sell(scans);
                if (sale.isEmpty())
                    continue;
                sales << sale;
                checkKeptRow(QStringLiteral("sale %1").arg(sale));
            }
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(returns > 30);
        QVERIFY(refreshMonthStock(kMonth).isEmpty());
    }

    // A warehouse worth hundreds of billions: on the server each sale keeps the month row to the digit
    // (a double holds about sixteen, so a row read and written back drifted sale by sale until the
    // recomputation no longer agreed); in a shop file, whose column is a double, within its rounding.
    void largeValueKeptToTheDigit()
    {
        TestDb db(TestDb::Demo);
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 30, 0)));
        TestDb::loginAs(kCashier);
        loadSystemParams();
        execSql(QStringLiteral("update jxc_tkc set t_sl=t_sl+1000 where ck_sn=?"), {kWarehouse});
        const QString big = getFirstValue(QStringLiteral("select g_sn from jxc_kcsp where ck_sn=? and "
                                                         "g_sn<>'00000000' order by id limit 1"),
                                          {kWarehouse});
        execSql(QStringLiteral("update jxc_kcsp set kc_sl=1000000,kc_cbj=450368.18860439 where ck_sn=? and g_sn=?"),
                {kWarehouse, big});
        ensureMonthStock(kMonth);
        QVERIFY(monthRow(kWarehouse).value > 4.5e11);
        QStringList codes;
        {
            QSqlQuery q = openSelect(QStringLiteral("select distinct a.g_sptm from jxc_goods a,jxc_tkc c where "
                                                    "a.g_sn=c.g_sn and c.ck_sn=? and c.t_sl>0 and a.g_jy=0 and "
                                                    "a.g_sn not in ('00000000',?) and coalesce(a.g_sptm,'')<>'' "
                                                    "order by a.g_sptm"),
                                     {kWarehouse, big});
            while (q.next())
                codes << valueText(q.value(0));
        }
        QVERIFY(!codes.isEmpty());
        int sold = 0;
        for (int i = 0; i < codes.size() * 5 && sold < 40; ++i) {
            if (sell({codes.at(i % codes.size())}).isEmpty()) // an expired batch asks first
                continue;
            ++sold;
            const StockTotals full = stockTotalsOf(kWarehouse);
            if (Db::isPostgres()) {
                QCOMPARE(getFirstValue(
                             QStringLiteral("select case when js_sl=cast(? as numeric) and "
                                            "js_zje=cast(? as numeric) then 'exact' else cast(js_zje as varchar) end "
                                            "from jxc_kcjs where js_rq=? and ck_sn=?"),
                             {totalsText(full.qty), totalsText(full.value), kMonth, kWarehouse}),
                         QString(u"exact"_s));
            } else {
                const MonthRow kept = monthRow(kWarehouse);
                QCOMPARE(kept.qty, totalsQtyValue(full.qty));
                QVERIFY(std::fabs(kept.value - totalsQtyValue(full.value)) < 1e-12 * kept.value);
            }
        }
        QCOMPARE(sold, 40);
        if (Db::isPostgres())
            QVERIFY(refreshMonthStock(kMonth).isEmpty());
    }

    // A month row a program changed behind the till's back is corrected by the full recomputation.
    void recomputationCorrectsChangedRows()
    {
        TestDb db(TestDb::Demo);
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 30, 0)));
        TestDb::loginAs(kCashier);
        loadSystemParams();
        ensureMonthStock(kMonth);
        checkKeptRow(QStringLiteral("first session of the month"));
        QVERIFY(refreshMonthStock(kMonth).isEmpty());
        execSql(QStringLiteral("update jxc_kcsp set kc_sl=kc_sl+7 where ck_sn=? and g_sn<>'00000000' and id=(select "
                               "min(id) from jxc_kcsp where ck_sn=? and g_sn<>'00000000')"),
                {kWarehouse, kWarehouse});
        QCOMPARE(refreshMonthStock(kMonth), QStringList{kWarehouse});
        checkKeptRow(QStringLiteral("after the recomputation"));
        QVERIFY(refreshMonthStock(kMonth).isEmpty());

        // A warehouse worth more than a double holds to the millionth (a chain's): the row just
        // written is found equal, not corrected again.
        execSql(QStringLiteral("update jxc_kcsp set kc_sl=?,kc_cbj=? where ck_sn=? and g_sn<>'00000000' and id=(select "
                               "min(id) from jxc_kcsp where ck_sn=? and g_sn<>'00000000')"),
                {1000000, 450368.18860439, kWarehouse, kWarehouse});
        QCOMPARE(refreshMonthStock(kMonth), QStringList{kWarehouse});
        QVERIFY(refreshMonthStock(kMonth).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstMonthRows)
#include "tst_month_rows.moc"
