// Stock and cost engine: moving averages, batch stock, FIFO lots, last purchase cost, month rows, work rows.
#include <QSqlQuery>
#include <QtTest>

#include "checkout/stockengine.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "testdb.h"

using namespace till;

namespace {

// Every test calls this right after opening its database, so each case starts from the default
// parameter set with these three fields fixed, not from whatever an earlier case changed.
void resetParams()
{
    params() = SystemParams{};
    params().cs_jews = QStringLiteral("2");
    params().cs_xsws = 2;
    params().cs_cbjs = 2;
}

// Reads the first column of the first result row and converts it with toNum; used for single-value
// queries such as counts and sums.
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

// Inserts one goods-ledger row and returns its id, which recalcMovingAverage and stateOf take. The
// document number is the upper-cased kind plus the date, so ("xs", "2024-05-01") gives
// "XS2024-05-01". The running columns are left unset for the recalculation to fill.
qint64 ledgerRow(const QString& kind, const QString& date, double qty, double amount, double price,
                 const QString& goods = "G1", const QString& ck = "001")
{
    return insertRow("jxc_goodslist", {{"gl_flag", kind},
                                       {"gl_djh", kind.toUpper() + date},
                                       {"gl_kdrq", date},
                                       {"g_sn", goods},
                                       {"ck_sn", ck},
                                       {"gl_sl", qty},
                                       {"gl_je", amount},
                                       {"gl_dj", price}});
}

// The running fields of one ledger row as the moving-average tests read them back: opening
// quantity and value, quantity after the row, average, and value after the row.
struct LedgerState {
    double sqsl, sqje, kc, pjjj, kczje;
};

// If no row has this id, it returns a value-initialised state, so every field is 0.
LedgerState stateOf(qint64 id)
{
    QSqlQuery q = openSelect("select gl_sqsl,gl_sqje,gl_kc,gl_pjjj,gl_kczje from jxc_goodslist where id=?", {id});
    if (!q.next())
        return {};
    return {q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(),
            q.value(4).toDouble()};
}

// Inserts one batch-stock row. The receipt date is always 2024-01-01, so a row the engine creates
// itself shows up by carrying the fixed clock's date instead.
void batchRow(const QString& goods, const QString& ck, const QString& ph, const QString& yxq, const QString& scrq,
              const QString& mjph, const QString& udi, double qty)
{
    insertRow("jxc_tkc", {{"g_sn", goods},
                          {"ck_sn", ck},
                          {"t_ph", ph},
                          {"t_yxq", yxq},
                          {"t_scrq", scrq},
                          {"t_mjph", mjph},
                          {"t_udi", udi},
                          {"t_sl", qty},
                          {"t_jhrq", "2024-01-01"}});
}

// Inserts one purchase lot of kind "cj" whose issued and remaining quantities are both set to
// `remaining`, so the lot starts full. `id2` is the value the FIFO rows later carry as rkid.
void lot(const QString& djh, const QString& date, const QString& goods, const QString& ck, double unitCost,
         double remaining, int id2)
{
    insertRow("jxc_rklist", {{"gl_flag", "cj"},
                             {"gl_djh", djh},
                             {"gl_kdrq", date},
                             {"g_sn", goods},
                             {"ck_sn", ck},
                             {"gl_dj", unitCost},
                             {"gl_sl", remaining},
                             {"gl_sysl", remaining},
                             {"id2", id2}});
}

} // namespace

// Each test function opens its own TestDb, so no rows carry over from one test to the next.
class TstStockEngine : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs before every test function. The fixed time 2024-05-03 10:00 is the date the engine's
    // own rows are expected to carry.
    void init()
    {
        resetParams();
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
    }

    // Rows are "kind:qty:amount:price:date"; each is recomputed as a posting would after writing it.
    void movingAverage_data()
    {
        QTest::addColumn<double>("goodsAverage");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<double>("openQty");
        QTest::addColumn<double>("openValue");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("value");
        // No earlier row exists, so the opening is 0 at 0. Selling 2 leaves -2, and the value is
        // -2 × 3.5 = -7 at the goods average.
        QTest::newRow("first sale keeps the goods average, stock negative")
            << 3.5 << QStringList{"xs:2:20:10:2024-05-01"} << 0.0 << 0.0 << -2.0 << 3.5 << -7.0;
        // 10 worth 40, plus 10 bought for 50, gives 20 worth 90, so the average is 90 / 20 = 4.5.
        QTest::newRow("purchase on stock averages the bases")
            << 0.0 << QStringList{"qc:10:40:4:2024-01-01", "cj:10:50:5:2024-05-01"} << 10.0 << 40.0 << 20.0 << 4.5
            << 90.0;
        // After the sale, the opening is -5 worth -20 (5 at the goods average of 4). The purchase
        // averages (20 + 60) / (5 + 10) = 5.333, which rounds to 5.33, and the value is 5 × 5.33 =
        // 26.65.
        QTest::newRow("purchase while negative uses absolute bases")
            << 4.0 << QStringList{"xs:5:50:10:2024-04-01", "cj:10:60:6:2024-05-01"} << -5.0 << -20.0 << 5.0 << 5.33
            << 26.65;
        // -10 + 10 leaves nothing, so there is no base to divide by; the average becomes the
        // purchase price of 5 and the value is 0.
        QTest::newRow("purchase to exactly zero takes its own price")
            << 4.0 << QStringList{"xs:10:100:10:2024-04-01", "cj:10:50:5:2024-05-01"} << -10.0 << -40.0 << 0.0 << 5.0
            << 0.0;
        // A sale kind with -2 raises the stock from 10 to 12 at the unchanged average of 4, giving
        // 48.
        QTest::newRow("return (negative outflow) raises stock at the average")
            << 0.0 << QStringList{"qc:10:40:4:2024-01-01", "xt:-2:-20:10:2024-05-01"} << 10.0 << 40.0 << 12.0 << 4.0
            << 48.0;
        // Unlike xt, a negative bh lowers the stock (10 to 8), and the value follows at the old
        // average: 8 × 4 = 32.
        QTest::newRow("negative bh does not set an average")
            << 0.0 << QStringList{"qc:10:40:4:2024-01-01", "bh:-2:-10:5:2024-05-01"} << 10.0 << 40.0 << 8.0 << 4.0
            << 32.0;
        QTest::newRow("inflow kind that does not average (bs) keeps it")
            << 0.0 << QStringList{"qc:10:40:4:2024-01-01", "bs:10:100:10:2024-05-01"} << 10.0 << 40.0 << 20.0 << 4.0
            << 80.0;
        // The opening row averages 10 / 3 = 3.333, which rounds to 3.33, so the sale row opens at
        // 3 × 3.33 = 9.99 and closes at 2 × 3.33 = 6.66.
        QTest::newRow("average rounds to price decimals, value to totals")
            << 0.0 << QStringList{"qc:3:10:3.333:2024-01-01", "xs:1:5:5:2024-05-01"} << 3.0 << 9.99 << 2.0 << 3.33
            << 6.66;
        // -0.125 rounds to -0.12 rather than -0.13, and the value is -0.12 × 2 = -0.24 at the
        // goods average.
        QTest::newRow("negative stock rounds by the same rule (a half goes toward zero)")
            << 2.0 << QStringList{"xs:0.125:1:8:2024-05-01"} << 0.0 << 0.0 << -0.12 << 2.0 << -0.24;
    }
    // Each row is written and recalculated in list order, exactly as postings would arrive, and
    // only the last row's state is compared with the expected columns.
    void movingAverage()
    {
        QFETCH(double, goodsAverage);
        QFETCH(QStringList, rows);
        TestDb db;
        resetParams();
        insertRow("jxc_goods", {{"g_sn", "G1"}, {"g_name", "甲"}, {"g_pjjj", goodsAverage}});
        qint64 last = 0;
        for (const QString& r : rows) {
            const QStringList f = r.split(':');
            // The string's fields run kind, qty, amount, price, date, while ledgerRow takes the
            // date second, hence the index order here.
            last = ledgerRow(f[0], f[4], f[1].toDouble(), f[2].toDouble(), f[3].toDouble());
            recalcMovingAverage(last);
        }
        const LedgerState s = stateOf(last);
        QTEST(s.sqsl, "openQty");
        QTEST(s.sqje, "openValue");
        QTEST(s.kc, "qty");
        QTEST(s.pjjj, "average");
        QTEST(s.kczje, "value");
    }

    // Checks that recalculating an inserted row also reworks every later row of the same goods and
    // warehouse in date order, and leaves other warehouses untouched.
    void earlierRowCorrectsLaterRows()
    {
        TestDb db;
        resetParams();
        insertRow("jxc_goods", {{"g_sn", "G1"}, {"g_pjjj", 0}});
        recalcMovingAverage(ledgerRow("qc", "2024-01-01", 10, 40, 4));
        const qint64 sale = ledgerRow("xs", "2024-01-10", 2, 20, 10);
        recalcMovingAverage(sale);
        QCOMPARE(stateOf(sale).kc, 8.0);
        // another warehouse and another goods are not touched
        const qint64 other = ledgerRow("qc", "2024-01-01", 7, 7, 1, "G1", "002");
        recalcMovingAverage(other);
        // a purchase dated before the sale, entered later
        recalcMovingAverage(ledgerRow("cj", "2024-01-05", 10, 60, 6));
        // Trace: 10 worth 40 on 01-01, plus 10 worth 60 on 01-05, opens the sale at 20 worth 100
        // (average 5). Selling 2 leaves 18, worth 18 × 5 = 90.
        const LedgerState s = stateOf(sale);
        QCOMPARE(s.sqsl, 20.0);
        QCOMPARE(s.sqje, 100.0);
        QCOMPARE(s.kc, 18.0);
        QCOMPARE(s.pjjj, 5.0);
        QCOMPARE(s.kczje, 90.0);
        QCOMPARE(stateOf(other).kc, 7.0);
        // an unknown row id changes nothing
        recalcMovingAverage(999999);
        QCOMPARE(stateOf(sale).kc, 18.0);
    }

    // The three starting rows, in id order, are two B1 batches that differ in every attribute and
    // one batch-less row. Each expected list shows all of warehouse 001's rows after the
    // deduction.
    void batchStock_data()
    {
        // A sale line's batch attributes: batch, expiry, production, sterile, udi
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QStringList>("expected"); // "batch|expiry|production|sterile|udi|qty" after, by id
        const QStringList start{"B1|2026-12|2024-01-01|M1|U1|10", "B1|2027-06|2024-06-01|M2|U2|5", "|||||3"};
        QTest::newRow("exact batch row") << 2.0 << "B1"
                                         << "2026-12"
                                         << QStringList{"B1|2026-12|2024-01-01|M1|U1|8", start[1], start[2]};
        QTest::newRow("zero writes nothing") << 0.0 << "B1"
                                             << "2026-12" << start;
        // A negative quantity adds: the second B1 row, matched by its 2027-06 expiry, goes from 5
        // to 9.
        QTest::newRow("negative raises") << -4.0 << "B1"
                                         << "2027-06"
                                         << QStringList{start[0], "B1|2027-06|2024-06-01|M2|U2|9", start[2]};
        // An empty batch number lowers the batch-less row from 3 to 2, even though an expiry of
        // 2026-12 is passed and that row has none.
        QTest::newRow("empty batch number hits the batch-less row")
            << 1.0 << ""
            << "2026-12" << QStringList{start[0], start[1], "|||||2"};
        // No B1 row has expiry 2030-01, so the first B1 row by id is lowered from 10 to 9 and its
        // expiry is overwritten. The other passed attributes equal its own.
        QTest::newRow("same number, other attributes: first row takes them")
            << 1.0 << "B1"
            << "2030-01" << QStringList{"B1|2030-01|2024-01-01|M1|U1|9", start[1], start[2]};
        // Selling an unknown batch adds a row at -2 carrying the passed attributes. The test body
        // also checks that this row's receipt date is the fixed clock's date.
        QTest::newRow("never received: new negative row")
            << 2.0 << "B9"
            << "2026-12" << QStringList{start[0], start[1], start[2], "B9|2026-12|2024-01-01|M1|U1|-2"};
    }
    // Warehouse 002 holds an identical B1 row with 50 units; it must still hold 50 afterwards, so
    // matching has to include the warehouse.
    void batchStock()
    {
        QFETCH(double, qty);
        QFETCH(QString, batch);
        QFETCH(QString, expiry);
        QFETCH(QStringList, expected);
        TestDb db;
        resetParams();
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        batchRow("G1", "001", "B1", "2026-12", "2024-01-01", "M1", "U1", 10);
        batchRow("G1", "001", "B1", "2027-06", "2024-06-01", "M2", "U2", 5);
        batchRow("G1", "001", "", "", "", "", "", 3);
        batchRow("G1", "002", "B1", "2026-12", "2024-01-01", "M1", "U1", 50); // other warehouse
        // The attributes passed follow the expiry: 2027-06 gets the second row's production date,
        // sterile code and udi, and any other expiry gets the first row's.
        const QString production = expiry == "2027-06" ? "2024-06-01" : "2024-01-01";
        const QString sterile = expiry == "2027-06" ? "M2" : "M1";
        const QString udi = expiry == "2027-06" ? "U2" : "U1";
        // The argument order is goods, warehouse, qty, expiry, batch, sterile, production, udi,
        // with the expiry coming before the batch number.
        deductBatchStock("G1", "001", qty, expiry, batch, sterile, production, udi);
        QStringList rows;
        QSqlQuery q =
            openSelect("select t_ph,t_yxq,t_scrq,t_mjph,t_udi,t_sl from jxc_tkc where ck_sn='001' order by id");
        while (q.next())
            rows << QStringList{valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)),
                                valueText(q.value(3)), valueText(q.value(4)), valueText(q.value(5))}
                        .join('|');
        QCOMPARE(rows, expected);
        QCOMPARE(num("select t_sl from jxc_tkc where ck_sn='002'"), 50.0);
        if (batch == "B9")
            QCOMPARE(getFirstValue("select t_jhrq from jxc_tkc where t_ph='B9'"), QString("2024-05-03"));
    }

    // Sells 12 from warehouse 001 by earliest lot date. CJ1 gives 5 at 2 (10) and CJ2 gives 7 at 3
    // (21), for 31. CJ3 is dated between them but belongs to warehouse 002, so it is passed over
    // while 001 still has stock.
    void fifoExampleAndFallbacks()
    {
        TestDb db;
        resetParams();
        insertRow("jxc_goods", {{"g_sn", "G1"}});
        lot("CJ1", "2024-01-01", "G1", "001", 2, 5, 11);
        lot("CJ2", "2024-02-01", "G1", "001", 3, 10, 12);
        lot("CJ3", "2024-01-15", "G1", "002", 9, 10, 13); // other warehouse, used only when needed
        const qint64 line =
            insertRow("jxc_lsxssp",
                      {{"gl_djh", "XS1"}, {"g_sn", "G1"}, {"ls_sl", 12}, {"ls_zsl", 12}, {"g_zhxs", 1}, {"ls_cbj", 1}});
        // Sets the line's id2 to its own id before costing, so the ckid checked below equals the
        // line id either way.
        execSql("update jxc_lsxssp set id2=id");
        fifoCost("XS1", "G1", "001", 12, line, "2024-05-03 10:00:00");
        QSqlQuery q =
            openSelect("select gl_flag,gl_kdrq,gl_sl,gl_cbj,gl_zcb,gl_djh2,rkid,ckid from jxc_cklist order by id");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("xs"));
        // Only the date part of the posting timestamp lands in the cost row.
        QCOMPARE(q.value(1).toString(), QString("2024-05-03"));
        QCOMPARE(q.value(2).toDouble(), 5.0);
        QCOMPARE(q.value(3).toDouble(), 2.0);
        QCOMPARE(q.value(4).toDouble(), 10.0);
        QCOMPARE(q.value(5).toString(), QString("CJ1"));
        QCOMPARE(q.value(6).toInt(), 11);
        QCOMPARE(q.value(7).toLongLong(), line);
        QVERIFY(q.next());
        QCOMPARE(q.value(2).toDouble(), 7.0);
        QCOMPARE(q.value(3).toDouble(), 3.0);
        QCOMPARE(q.value(4).toDouble(), 31.0);
        QVERIFY(!q.next());
        QCOMPARE(num("select ls_zcb from jxc_lsxssp where id=?", {line}), 31.0);
        // The line's unit cost becomes the total cost over the quantity sold: 31 / 12.
        QVERIFY(qAbs(num("select ls_cbj from jxc_lsxssp where id=?", {line}) - 31.0 / 12) < 1e-6);
        QCOMPARE(num("select gl_sysl from jxc_rklist where gl_djh='CJ1'"), 0.0);
        QCOMPARE(num("select gl_sysl from jxc_rklist where gl_djh='CJ2'"), 3.0);

        // 10 more: 3 left at 3 here, then the other warehouse's lot (7 at 9)
        const qint64 line2 =
            insertRow("jxc_lsxssp",
                      {{"gl_djh", "XS2"}, {"g_sn", "G1"}, {"ls_sl", 10}, {"ls_zsl", 10}, {"g_zhxs", 1}, {"ls_cbj", 1}});
        execSql("update jxc_lsxssp set id2=id");
        fifoCost("XS2", "G1", "001", 10, line2, "2024-05-03");
        // CJ2's last 3 at 3 give 9. 001 then has no lots left, so 7 come from warehouse 002's CJ3
        // at 9 (63), leaving CJ3 with 3.
        QCOMPARE(num("select ls_zcb from jxc_lsxssp where id=?", {line2}), 9.0 + 63.0);
        QCOMPARE(num("select gl_sysl from jxc_rklist where gl_djh='CJ3'"), 3.0);

        // beyond every lot: the rest at the line's own cost per base unit (a box of 10 costing 20)
        const qint64 line3 = insertRow(
            "jxc_lsxssp",
            {{"gl_djh", "XS3"}, {"g_sn", "G1"}, {"ls_sl", 1}, {"ls_zsl", 10}, {"g_zhxs", 10}, {"ls_cbj", 20}});
        execSql("update jxc_lsxssp set id2=id");
        fifoCost("XS3", "G1", "001", 10, line3, "2024-05-03");
        // 3 at 9 from the last lot, 7 at 2 per base unit
        QCOMPARE(num("select ls_zcb from jxc_lsxssp where id=?", {line3}), 27.0 + 14.0);
        // 41 spread over 10 base units is 4.1 each. ls_cbj below is the same cost per box of 10,
        // so 4.1 × 10 = 41.
        QCOMPARE(num("select ls_cbj2 from jxc_lsxssp where id=?", {line3}), 4.1);
        QCOMPARE(num("select ls_cbj from jxc_lsxssp where id=?", {line3}), 41.0); // per box, not per piece
        QCOMPARE(num("select count(*) from jxc_rklist where gl_sysl>0"), 0.0);
    }

    // A base quantity that carries binary noise (1.1 boxes of 3 is 3.3000000000000003) takes the
    // lot of 3.3 whole and nothing of the next lot.
    void fifoIgnoresQuantityNoise()
    {
        TestDb db;
        resetParams();
        insertRow("jxc_goods", {{"g_sn", "G1"}});
        lot("CJ1", "2024-01-01", "G1", "001", 2, 3.3, 11);
        lot("CJ2", "2024-02-01", "G1", "001", 3, 10, 12);
        const qint64 line =
            insertRow("jxc_lsxssp", {{"gl_djh", "XS1"}, {"g_sn", "G1"}, {"ls_sl", 1.1}, {"g_zhxs", 3}, {"ls_cbj", 6}});
        // The base quantity is computed in SQL so that the floating-point product comes from the
        // database, as it does when a sale is posted.
        execSql("update jxc_lsxssp set id2=id,ls_zsl=ls_sl*g_zhxs");
        QSqlQuery q = openSelect("select ls_zsl from jxc_lsxssp where id=?", {line}); // read as posting reads it
        QVERIFY(q.next());
        fifoCost("XS1", "G1", "001", q.value(0).toDouble(), line, "2024-05-03");
        QCOMPARE(num("select count(*) from jxc_cklist"), 1.0);
        QCOMPARE(num("select gl_sysl from jxc_rklist where gl_djh='CJ1'"), 0.0);
        QCOMPARE(num("select gl_sysl from jxc_rklist where gl_djh='CJ2'"), 10.0);
        // Only CJ1 is used: 3.3 at 2 = 6.6, in a single cost row.
        QCOMPARE(num("select ls_zcb from jxc_lsxssp where id=?", {line}), 6.6);
    }

    void lastPurchaseCost_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<double>("price");
        // J2, dated on the sale day itself, beats the older J1 (6.5). The unapproved J0 at 99 is
        // newer than J1 but ignored.
        QTest::newRow("latest approved purchase on or before the date") << "before,after,stock,goods" << 7.0;
        // With nothing on or before the date, the earliest later approved purchase, J3 at 8, is
        // used rather than J4 at 9.
        QTest::newRow("else the first approved purchase after it") << "after,stock,goods" << 8.0;
        QTest::newRow("else the warehouse stock cost") << "stock,goods" << 6.0;
        QTest::newRow("else the goods average") << "goods" << 5.0;
        QTest::newRow("else 0") << "" << 0.0;
    }
    // The setup string chooses which sources exist. Each expected price comes from the
    // highest-ranked source present, and with none present the price is 0.
    void lastPurchaseCost()
    {
        QFETCH(QString, setup);
        QFETCH(double, price);
        TestDb db;
        resetParams();
        const QStringList s = setup.split(',', Qt::SkipEmptyParts);
        // Without "goods", the average column is inserted as null.
        insertRow("jxc_goods", {{"g_sn", "G1"}, {"g_pjjj", s.contains("goods") ? 5.0 : QVariant()}});
        if (s.contains("stock"))
            insertRow("jxc_kcsp", {{"g_sn", "G1"}, {"ck_sn", "001"}, {"kc_cbj", 6}});
        // an unapproved purchase never counts
        insertRow("jxc_jhd", {{"j_sn", "J0"}, {"j_jhrq", "2024-05-02"}, {"j_status", 0}});
        insertRow("jxc_jhsp", {{"j_sn", "J0"}, {"g_sn", "G1"}, {"jh_dj", 99}});
        if (s.contains("before")) {
            insertRow("jxc_jhd", {{"j_sn", "J1"}, {"j_jhrq", "2024-04-01"}, {"j_status", 1}});
            insertRow("jxc_jhsp", {{"j_sn", "J1"}, {"g_sn", "G1"}, {"jh_dj", 6.5}});
            insertRow("jxc_jhd", {{"j_sn", "J2"}, {"j_jhrq", "2024-05-03"}, {"j_status", 1}});
            insertRow("jxc_jhsp", {{"j_sn", "J2"}, {"g_sn", "G1"}, {"jh_dj", 7}});
        }
        if (s.contains("after")) {
            insertRow("jxc_jhd", {{"j_sn", "J3"}, {"j_jhrq", "2024-06-01"}, {"j_status", 1}});
            insertRow("jxc_jhsp", {{"j_sn", "J3"}, {"g_sn", "G1"}, {"jh_dj", 8}});
            insertRow("jxc_jhd", {{"j_sn", "J4"}, {"j_jhrq", "2024-07-01"}, {"j_status", 1}});
            insertRow("jxc_jhsp", {{"j_sn", "J4"}, {"g_sn", "G1"}, {"jh_dj", 9}});
        }
        // a piece line and a box-of-10 line of the same goods, and another document
        insertRow("jxc_xsthsp", {{"gl_djh", "XT1"}, {"g_sn", "G1"}, {"th_sl", 2}, {"th_zsl", 2}, {"g_zhxs", 1}});
        insertRow("jxc_xsthsp", {{"gl_djh", "XT1"}, {"g_sn", "G1"}, {"th_sl", 1}, {"th_zsl", 10}, {"g_zhxs", 10}});
        insertRow("jxc_xsthsp", {{"gl_djh", "XT2"}, {"g_sn", "G1"}, {"th_sl", 1}, {"th_zsl", 1}, {"th_cbj", 1}});
        ::till::lastPurchaseCost("XT1", "G1", "001", "2024-05-03 12:00:00");
        QSqlQuery q = openSelect("select th_cbj,th_zcb from jxc_xsthsp where gl_djh='XT1' order by id");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), price);
        QCOMPARE(q.value(1).toDouble(), 2 * price);
        QVERIFY(q.next());
        // The box-of-10 line is costed per box, 10 × price, and its total covers its single box.
        QCOMPARE(q.value(0).toDouble(), 10 * price);
        QCOMPARE(q.value(1).toDouble(), 10 * price);
        // Lines of another document keep their cost of 1.
        QCOMPARE(num("select th_cbj from jxc_xsthsp where gl_djh='XT2'"), 1.0);
    }

    // Checks when monthly warehouse totals are created, refreshed or left alone, and that a
    // warehouse without stock rows still gets a zero row.
    void monthRows()
    {
        TestDb db;
        resetParams();
        insertRow("jxc_ckxx", {{"ck_sn", "001"}, {"ck_name", "主仓"}});
        insertRow("jxc_ckxx", {{"ck_sn", "002"}, {"ck_name", "分仓"}});
        insertRow("jxc_kcsp", {{"g_sn", "G1"}, {"ck_sn", "001"}, {"kc_sl", 10}, {"kc_cbj", 2}});
        insertRow("jxc_kcsp", {{"g_sn", "G2"}, {"ck_sn", "001"}, {"kc_sl", 5}, {"kc_cbj", 3}});
        insertRow("jxc_kcsp", {{"g_sn", "G1"}, {"ck_sn", "002"}, {"kc_sl", 1}, {"kc_cbj", 4}});
        // 002 already has its May row with stale totals
        insertRow("jxc_kcjs", {{"js_rq", "2024-05"}, {"ck_sn", "002"}, {"js_sl", 99}, {"js_zje", 99}});
        // 001 has no May row yet. The count below shows a goods-"00000000" stock row in each of
        // the two warehouses afterwards.
        ensureMonthStock("2024-05");
        QCOMPARE(num("select count(*) from jxc_kcsp where g_sn='00000000'"), 2.0);
        QCOMPARE(num("select count(*) from jxc_kcjs where js_rq='2024-05'"), 2.0);
        // 001 sums quantity 10 + 5 = 15 and value 10 × 2 + 5 × 3 = 35.
        QCOMPARE(num("select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"), 15.0);
        QCOMPARE(num("select js_zje from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"), 35.0);
        QCOMPARE(num("select js_xssl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"), 0.0);
        // a missing row refreshes every warehouse's totals
        QCOMPARE(num("select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='002'"), 1.0);

        // every warehouse has the month: totals stay as they are
        execSql("update jxc_kcsp set kc_sl=20 where g_sn='G1' and ck_sn='001'");
        // The May rows already exist for every warehouse, so 001 still shows 15 even though G1 now
        // holds 20, and no extra "00000000" rows appear.
        ensureMonthStock("2024-05");
        QCOMPARE(num("select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"), 15.0);
        QCOMPARE(num("select count(*) from jxc_kcsp where g_sn='00000000'"), 2.0);
        // An explicit update does refresh one warehouse: 20 + 5 = 25 and 20 × 2 + 5 × 3 = 55,
        // while 002 keeps its total of 1.
        updateMonthStock("001", "2024-05");
        QCOMPARE(num("select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"), 25.0);
        QCOMPARE(num("select js_zje from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"), 55.0);
        QCOMPARE(num("select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='002'"), 1.0);
        // a warehouse without stock rows sums to 0
        insertRow("jxc_ckxx", {{"ck_sn", "003"}, {"ck_name", "空仓"}});
        ensureMonthStock("2024-06");
        updateMonthStock("003", "2024-06");
        QCOMPARE(num("select count(*) from jxc_kcjs where js_rq='2024-06'"), 3.0);
        // Read as text, the empty warehouse's quantity compares as "0".
        QCOMPARE(getFirstValue("select js_sl from jxc_kcjs where js_rq='2024-06' and ck_sn='003'"), QString("0"));
    }

    // Checks what one ledger move writes to warehouse stock, the goods record, batch stock and the
    // ledger row, and which of these follow the issued quantity rather than the full quantity.
    void ledgerStockCreatesAndLowersRows()
    {
        TestDb db;
        resetParams();
        insertRow("jxc_goods", {{"g_sn", "G1"}, {"g_kc", 10}, {"g_xspl", 0}, {"g_pjjj", 2}});
        const qint64 row = ledgerRow("xs", "2024-05-03", 3, 30, 10);
        LedgerStockMove m;
        m.ledgerId = row;
        m.goods = "G1";
        m.warehouse = "001";
        m.quantity = 3;
        m.issued = 3;
        m.cost = 2;
        m.batch = "B1";
        m.expiry = "2026-12";
        // Sells 3 of batch B1 with 3 issued, at a cost of 2.
        applyLedgerStock(m);
        // no stock row yet: created negative with the row's cost
        QSqlQuery q = openSelect("select kc_sl,kc_zsl,kc_xssl,kc_cbj from jxc_kcsp where g_sn='G1' and ck_sn='001'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), -3.0);
        QCOMPARE(q.value(1).toDouble(), -3.0);
        QCOMPARE(q.value(2).toDouble(), 3.0);
        QCOMPARE(q.value(3).toDouble(), 2.0);
        // g_kc drops from 10 by the 3 issued, while g_xspl rises by 1 per line, not per unit.
        QCOMPARE(num("select g_kc from jxc_goods"), 7.0);
        QCOMPARE(num("select g_xspl from jxc_goods"), 1.0);
        // There was no B1 batch row either, so one is created at -3.
        QCOMPARE(num("select t_sl from jxc_tkc where t_ph='B1'"), -3.0);
        QCOMPARE(stateOf(row).kc, -3.0);
        // a line issued with 0 (O = 0) lowers base stock but not kc_sl, g_kc or the batch
        const qint64 row2 = ledgerRow("xs", "2024-05-03", 2, 20, 10);
        // The move is reused, so the goods, warehouse, cost, batch and expiry carry over from the
        // first call.
        m.ledgerId = row2;
        m.quantity = 2;
        m.issued = 0;
        m.changeBatch = false;
        applyLedgerStock(m);
        // With issued 0, kc_sl and g_kc stay put, while kc_zsl (-3 - 2 = -5) and kc_xssl (3 + 2 =
        // 5) follow the full quantity. With changeBatch off, the batch also keeps -3.
        QCOMPARE(num("select kc_sl from jxc_kcsp"), -3.0);
        QCOMPARE(num("select kc_zsl from jxc_kcsp"), -5.0);
        QCOMPARE(num("select kc_xssl from jxc_kcsp"), 5.0);
        QCOMPARE(num("select g_kc from jxc_goods"), 7.0);
        QCOMPARE(num("select g_xspl from jxc_goods"), 2.0);
        QCOMPARE(num("select t_sl from jxc_tkc where t_ph='B1'"), -3.0);
    }

    // clearTempRows must delete only the rows whose a_name is the session's current user, in both
    // temporary tables, and leave another operator's rows in place.
    void clearTempRowsOnlyOwn()
    {
        TestDb db;
        session().curUserName = "收银甲";
        insertRow("jxc_tempspxf", {{"a_name", "收银甲"}, {"ghs_sn", "1"}});
        insertRow("jxc_tempspxf", {{"a_name", "收银乙"}, {"ghs_sn", "2"}});
        insertRow("jxc_tempspxf2", {{"a_name", "收银甲"}});
        insertRow("jxc_tempspxf2", {{"a_name", "收银乙"}});
        clearTempRows();
        QCOMPARE(getFirstValue("select a_name from jxc_tempspxf"), QString("收银乙"));
        QCOMPARE(getFirstValue("select a_name from jxc_tempspxf2"), QString("收银乙"));
        QCOMPARE(num("select count(*) from jxc_tempspxf"), 1.0);
    }
};

// A main without a GUI. The moc include that follows is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TstStockEngine)
#include "tst_stockengine.moc"
