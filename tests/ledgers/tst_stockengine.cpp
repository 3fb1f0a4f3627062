// Stock and cost engine: moving averages, batch stock, FIFO lots, last purchase cost, month rows, work rows.
#include <QSqlQuery>
#include <QtTest>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "ledgers/stockengine.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Starts from default system parameters and sets three of them to 2. The rounding in the
// movingAverage cases (3.33, 6.66, -0.12) is written for these settings. Tests call it again after
// opening their TestDb, besides the call in init.
void resetParams()
{
    params() = SystemParams{};
    params().cs_jews = QStringLiteral("2");
    params().cs_xsws = 2;
    params().cs_cbjs = 2;
}

// Runs the query with the bound values p and turns its first value into a number with toNum, so
// count(*) results and stored amounts compare as doubles.
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

// Inserts one ledger row, for G1 in warehouse 001 unless told otherwise, and returns its id. The
// document number is the upper-cased kind plus the date, so "xs" on 2024-05-01 gets "XS2024-05-01"
// and two rows of one kind and day share it. The computed state columns are not written here;
// recalcMovingAverage fills them.
qint64 ledgerRow(const QString& kind, const QString& date, double qty, double amount, double price,
                 const QString& goods = u"G1"_s, const QString& ck = u"001"_s)
{
    return insertRow(u"jxc_goodslist"_s, {{u"gl_flag"_s, kind},
                                          {u"gl_djh"_s, kind.toUpper() + date},
                                          {u"gl_kdrq"_s, date},
                                          {u"g_sn"_s, goods},
                                          {u"ck_sn"_s, ck},
                                          {u"gl_sl"_s, qty},
                                          {u"gl_je"_s, amount},
                                          {u"gl_dj"_s, price}});
}

// The five computed columns of a ledger row, in the order stateOf reads them; movingAverage checks
// them as openQty, openValue, qty, average and value.
struct LedgerState {
    double sqsl, sqje, kc, pjjj, kczje;
};

// An id with no row gives an all-zero state instead of failing, so a missing row shows up as a
// QCOMPARE mismatch.
LedgerState stateOf(qint64 id)
{
    QSqlQuery q = openSelect(u"select gl_sqsl,gl_sqje,gl_kc,gl_pjjj,gl_kczje from jxc_goodslist where id=?"_s, {id});
    if (!q.next())
        return {};
    return {q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(),
            q.value(4).toDouble()};
}

// Seeds one batch stock row. Every seeded row gets the receipt date 2024-01-01, which lets
// batchStock tell a row created by the deduction (dated by the fixed clock) from these.
void batchRow(const QString& goods, const QString& ck, const QString& ph, const QString& yxq, const QString& scrq,
              const QString& mjph, const QString& udi, double qty)
{
    insertRow(u"jxc_tkc"_s, {{u"g_sn"_s, goods},
                             {u"ck_sn"_s, ck},
                             {u"t_ph"_s, ph},
                             {u"t_yxq"_s, yxq},
                             {u"t_scrq"_s, scrq},
                             {u"t_mjph"_s, mjph},
                             {u"t_udi"_s, udi},
                             {u"t_sl"_s, qty},
                             {u"t_jhrq"_s, u"2024-01-01"_s}});
}

// Seeds a purchase lot with its whole quantity still unused, since gl_sl and gl_sysl are equal.
// id2 is the value fifoCost copies into rkid of the outflow rows, as the check of 11 for CJ1
// shows.
void lot(const QString& djh, const QString& date, const QString& goods, const QString& ck, double unitCost,
         double remaining, int id2)
{
    insertRow(u"jxc_rklist"_s, {{u"gl_flag"_s, u"cj"_s},
                                {u"gl_djh"_s, djh},
                                {u"gl_kdrq"_s, date},
                                {u"g_sn"_s, goods},
                                {u"ck_sn"_s, ck},
                                {u"gl_dj"_s, unitCost},
                                {u"gl_sl"_s, remaining},
                                {u"gl_sysl"_s, remaining},
                                {u"id2"_s, id2}});
}

} // namespace

// Every test slot opens its own TestDb, so no rows carry over between slots or between data rows.
class TstStockEngine : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // QtTest runs this before every test function and data row. It restores the parameters and
    // fixes the clock at 2024-05-03 10:00, the day a newly created batch row is expected to carry.
    void init()
    {
        resetParams();
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
    }

    // Rows are "kind:qty:amount:price:date"; each is recomputed as a posting would after writing it.
    void movingAverage_data()
    {
        // The goods' own average in jxc_goods; the first case shows it is the average a row takes
        // when no earlier row has set one.
        QTest::addColumn<double>("goodsAverage");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<double>("openQty");
        QTest::addColumn<double>("openValue");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("value");
        // A sale of 2 on empty stock at goods average 3.5 gives stock -2 and value -2 × 3.5 = -7.
        QTest::newRow("first sale keeps the goods average, stock negative")
            << 3.5 << QStringList{u"xs:2:20:10:2024-05-01"_s} << 0.0 << 0.0 << -2.0 << 3.5 << -7.0;
        // Opening 10 worth 40, then 10 bought for 50, gives stock 20, average (40 + 50) / 20 = 4.5
        // and value 90.
        QTest::newRow("purchase on stock averages the bases")
            << 0.0 << QStringList{u"qc:10:40:4:2024-01-01"_s, u"cj:10:50:5:2024-05-01"_s} << 10.0 << 40.0 << 20.0 << 4.5
            << 90.0;
        // The sale leaves -5 worth -20 at the goods average 4. Buying 10 for 60 gives (20 + 60) /
        // (5 + 10) = 5.333, rounded to 5.33, and value 5 × 5.33 = 26.65.
        QTest::newRow("purchase while negative uses absolute bases")
            << 4.0 << QStringList{u"xs:5:50:10:2024-04-01"_s, u"cj:10:60:6:2024-05-01"_s} << -5.0 << -20.0 << 5.0
            << 5.33 << 26.65;
        // Stock of -10 brought to 0 by 10 bought for 50 takes that purchase's 50 / 10 = 5 as its
        // average, with value 0.
        QTest::newRow("purchase to exactly zero takes its own price")
            << 4.0 << QStringList{u"xs:10:100:10:2024-04-01"_s, u"cj:10:50:5:2024-05-01"_s} << -10.0 << -40.0 << 0.0
            << 5.0 << 0.0;
        // 10 at 4, then an outflow of -2, gives stock 12 with the average unchanged at 4 and value
        // 48.
        QTest::newRow("return (negative outflow) raises stock at the average")
            << 0.0 << QStringList{u"qc:10:40:4:2024-01-01"_s, u"xt:-2:-20:10:2024-05-01"_s} << 10.0 << 40.0 << 12.0
            << 4.0 << 48.0;
        // The bh row of -2 lowers stock to 8 but leaves the average at 4 rather than its own price
        // 5; the value is 8 × 4 = 32.
        QTest::newRow("negative bh does not set an average")
            << 0.0 << QStringList{u"qc:10:40:4:2024-01-01"_s, u"bh:-2:-10:5:2024-05-01"_s} << 10.0 << 40.0 << 8.0 << 4.0
            << 32.0;
        // 10 more via bs at price 10 raise stock to 20 yet keep the average at 4, so the value is
        // 80, not 140.
        QTest::newRow("inflow kind that does not average (bs) keeps it")
            << 0.0 << QStringList{u"qc:10:40:4:2024-01-01"_s, u"bs:10:100:10:2024-05-01"_s} << 10.0 << 40.0 << 20.0
            << 4.0 << 80.0;
        // The opening row of 3 for 10 leaves 9.99 = 3 × 3.33 as the next row's opening value, not
        // its amount 10. After selling 1, the value is 2 × 3.33 = 6.66.
        QTest::newRow("average rounds to price decimals, value to totals")
            << 0.0 << QStringList{u"qc:3:10:3.333:2024-01-01"_s, u"xs:1:5:5:2024-05-01"_s} << 3.0 << 9.99 << 2.0 << 3.33
            << 6.66;
        // Selling 0.125 from nothing gives -0.125, stored as -0.12, and value -0.12 × 2 = -0.24.
        QTest::newRow("negative stock rounds by the same rule (a half goes toward zero)")
            << 2.0 << QStringList{u"xs:0.125:1:8:2024-05-01"_s} << 0.0 << 0.0 << -0.12 << 2.0 << -0.24;
    }
    // Each row is recalculated right after it is inserted, as a posting does. Only the last row's
    // state is checked, against the data columns of the same name.
    void movingAverage()
    {
        QFETCH(double, goodsAverage);
        QFETCH(QStringList, rows);
        TestDb db;
        resetParams();
        insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"G1"_s}, {u"g_name"_s, u"甲"_s}, {u"g_pjjj"_s, goodsAverage}});
        qint64 last = 0;
        for (const QString& r : rows) {
            const QStringList f = r.split(u':');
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

    // A purchase dated before an already recalculated sale must rework that sale. Its opening
    // becomes 10 + 10 = 20 worth 40 + 60 = 100, its average 100 / 20 = 5, and after selling 2 it
    // holds 18 worth 90.
    void earlierRowCorrectsLaterRows()
    {
        TestDb db;
        resetParams();
        insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"G1"_s}, {u"g_pjjj"_s, 0}});
        recalcMovingAverage(ledgerRow(u"qc"_s, u"2024-01-01"_s, 10, 40, 4));
        const qint64 sale = ledgerRow(u"xs"_s, u"2024-01-10"_s, 2, 20, 10);
        recalcMovingAverage(sale);
        // Before the back-dated purchase, the sale leaves 10 - 2 = 8.
        QCOMPARE(stateOf(sale).kc, 8.0);
        // another warehouse and another goods are not touched
        const qint64 other = ledgerRow(u"qc"_s, u"2024-01-01"_s, 7, 7, 1, u"G1"_s, u"002"_s);
        recalcMovingAverage(other);
        // a purchase dated before the sale, entered later
        recalcMovingAverage(ledgerRow(u"cj"_s, u"2024-01-05"_s, 10, 60, 6));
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

    // Each row walked as it is written, some dated back among earlier rows and many on one day,
    // ends where one walk of the whole ledger from its first row ends.
    void rowByRowEqualsFullWalk()
    {
        TestDb db;
        resetParams();
        insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"G1"_s}, {u"g_pjjj"_s, 3}});
        // A fixed seed gives the same 120 rows on every run, so a failure can be reproduced.
        QRandomGenerator rng(20261213);
        const QStringList kinds{u"qc"_s, u"cj"_s, u"xs"_s, u"xs"_s, u"xs"_s, u"xt"_s, u"bh"_s};
        for (int i = 0; i < 120; ++i) {
            // The kind is drawn from seven entries with xs listed three times, so sales are the
            // most frequent rows.
            const QString kind = kinds.at(int(rng.bounded(kinds.size())));
            // Mostly today, sometimes a day before: those walk on through the later rows.
            const QString date =
                QDate(2024, 5, 10).addDays(-int(rng.bounded(4) == 0 ? rng.bounded(3) : 0)).toString(Qt::ISODate);
            // Quantities run from 1 to 9 and prices from 2 to 8. xt rows are made negative, as the
            // return case of movingAverage uses them, and the amount is quantity × price.
            double qty = 1 + rng.bounded(9);
            if (kind == u"xt"_s)
                qty = -qty;
            const double price = 2 + rng.bounded(7);
            recalcMovingAverage(ledgerRow(kind, date, qty, qty * price, price));
        }
        // Reads every row's computed state in (date, id) order, the order of one full walk. The
        // ids stay as read and the rest become doubles, so the two lists compare value by value.
        const auto snapshot = [] {
            QList<QVariantList> rows;
            QSqlQuery q = openSelect(
                u"select id,gl_sqsl,gl_sqje,gl_kc,gl_pjjj,gl_kczje from jxc_goodslist order by gl_kdrq,id"_s, {});
            while (q.next())
                rows << QVariantList{q.value(0),
                                     q.value(1).toDouble(),
                                     q.value(2).toDouble(),
                                     q.value(3).toDouble(),
                                     q.value(4).toDouble(),
                                     q.value(5).toDouble()};
            return rows;
        };
        const QList<QVariantList> walked = snapshot();
        QCOMPARE(walked.size(), 120);
        // Zeroing every computed column first means the second walk cannot reuse anything the
        // row-by-row pass stored.
        execSql(u"update jxc_goodslist set gl_sqsl=0,gl_sqje=0,gl_kc=0,gl_pjjj=0,gl_kczje=0"_s, {});
        // This is the first row in (date, id) order. All 120 rows are G1 in warehouse 001, so one
        // recalculation from it must reach every other row.
        recalcMovingAverage(walked.first().first().toLongLong());
        QCOMPARE(snapshot(), walked);
    }

    void batchStock_data()
    {
        // A sale line's batch attributes: batch, expiry, production, sterile, udi
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QStringList>("expected"); // "batch|expiry|production|sterile|udi|qty" after, by id
        // Warehouse 001 before each case holds B1 twice, with different expiry, production,
        // sterile and udi values, plus one row with every attribute empty holding 3. Rows are
        // written "batch|expiry|production|sterile|udi|qty" in id order.
        const QStringList start{u"B1|2026-12|2024-01-01|M1|U1|10"_s, u"B1|2027-06|2024-06-01|M2|U2|5"_s, u"|||||3"_s};
        // Deducting 2 from the row matching B1 and 2026-12 turns 10 into 8.
        QTest::newRow("exact batch row") << 2.0 << u"B1"_s << u"2026-12"_s
                                         << QStringList{u"B1|2026-12|2024-01-01|M1|U1|8"_s, start[1], start[2]};
        QTest::newRow("zero writes nothing") << 0.0 << u"B1"_s << u"2026-12"_s << start;
        // A negative quantity adds: 5 - (-4) = 9 on the second B1 row.
        QTest::newRow("negative raises") << -4.0 << u"B1"_s << u"2027-06"_s
                                         << QStringList{start[0], u"B1|2027-06|2024-06-01|M2|U2|9"_s, start[2]};
        // With no batch number the batch-less row pays, 3 - 1 = 2, even though an expiry is given.
        QTest::newRow("empty batch number hits the batch-less row")
            << 1.0 << u""_s << u"2026-12"_s << QStringList{start[0], start[1], u"|||||2"_s};
        // No B1 row has expiry 2030-01, so the first B1 row by id is overwritten with the passed
        // attributes and lowered from 10 to 9.
        QTest::newRow("same number, other attributes: first row takes them")
            << 1.0 << u"B1"_s << u"2030-01"_s << QStringList{u"B1|2030-01|2024-01-01|M1|U1|9"_s, start[1], start[2]};
        // B9 exists nowhere, so a fourth row appears holding -2 with the passed attributes.
        QTest::newRow("never received: new negative row")
            << 2.0 << u"B9"_s << u"2026-12"_s
            << QStringList{start[0], start[1], start[2], u"B9|2026-12|2024-01-01|M1|U1|-2"_s};
    }
    void batchStock()
    {
        QFETCH(double, qty);
        QFETCH(QString, batch);
        QFETCH(QString, expiry);
        QFETCH(QStringList, expected);
        TestDb db;
        resetParams();
        // The clock is fixed here too, because the new B9 row's receipt date is checked against
        // 2024-05-03.
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
        batchRow(u"G1"_s, u"001"_s, u"B1"_s, u"2026-12"_s, u"2024-01-01"_s, u"M1"_s, u"U1"_s, 10);
        batchRow(u"G1"_s, u"001"_s, u"B1"_s, u"2027-06"_s, u"2024-06-01"_s, u"M2"_s, u"U2"_s, 5);
        batchRow(u"G1"_s, u"001"_s, u""_s, u""_s, u""_s, u""_s, u""_s, 3);
        // This row has the same attributes in warehouse 002 with 50, and it must stay at 50 in
        // every case.
        batchRow(u"G1"_s, u"002"_s, u"B1"_s, u"2026-12"_s, u"2024-01-01"_s, u"M1"_s, u"U1"_s, 50); // other warehouse
        // The remaining attributes follow the expiry: 2027-06 takes the second row's values and
        // any other expiry the first row's, so only the batch and expiry vary per case.
        const QString production = expiry == u"2027-06"_s ? u"2024-06-01"_s : u"2024-01-01"_s;
        const QString sterile = expiry == u"2027-06"_s ? u"M2"_s : u"M1"_s;
        const QString udi = expiry == u"2027-06"_s ? u"U2"_s : u"U1"_s;
        // Expiry comes before batch in the argument list.
        deductBatchStock(u"G1"_s, u"001"_s, qty, expiry, batch, sterile, production, udi);
        QStringList rows;
        QSqlQuery q =
            openSelect(u"select t_ph,t_yxq,t_scrq,t_mjph,t_udi,t_sl from jxc_tkc where ck_sn='001' order by id"_s);
        while (q.next())
            rows << QStringList{valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)),
                                valueText(q.value(3)), valueText(q.value(4)), valueText(q.value(5))}
                        .join(u'|');
        QCOMPARE(rows, expected);
        QCOMPARE(num(u"select t_sl from jxc_tkc where ck_sn='002'"_s), 50.0);
        // Only a created row is checked for its receipt date, which must be the fixed clock's day.
        if (batch == u"B9"_s)
            QCOMPARE(getFirstValue(u"select t_jhrq from jxc_tkc where t_ph='B9'"_s), QString(u"2024-05-03"_s));
    }

    // Lots in 001 are CJ1 with 5 at 2 (January) and CJ2 with 10 at 3 (February); CJ3 holds 10 at 9
    // in 002. A sale of 12 takes 5 × 2 = 10 from CJ1 and 7 × 3 = 21 from CJ2, 31 in all, or 31 /
    // 12 per unit.
    void fifoExampleAndFallbacks()
    {
        TestDb db;
        resetParams();
        insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"G1"_s}});
        lot(u"CJ1"_s, u"2024-01-01"_s, u"G1"_s, u"001"_s, 2, 5, 11);
        lot(u"CJ2"_s, u"2024-02-01"_s, u"G1"_s, u"001"_s, 3, 10, 12);
        lot(u"CJ3"_s, u"2024-01-15"_s, u"G1"_s, u"002"_s, 9, 10, 13); // other warehouse, used only when needed
        const qint64 line = insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, u"XS1"_s},
                                                        {u"g_sn"_s, u"G1"_s},
                                                        {u"ls_sl"_s, 12},
                                                        {u"ls_zsl"_s, 12},
                                                        {u"g_zhxs"_s, 1},
                                                        {u"ls_cbj"_s, 1}});
        // Sets id2 = id on every line, so the line id passed to fifoCost also matches its id2.
        execSql(u"update jxc_lsxssp set id2=id"_s);
        // The date carries a time, yet the outflow rows store only 2024-05-03.
        fifoCost(u"XS1"_s, u"G1"_s, u"001"_s, 12, line, u"2024-05-03 10:00:00"_s);
        QSqlQuery q =
            openSelect(u"select gl_flag,gl_kdrq,gl_sl,gl_cbj,gl_zcb,gl_djh2,rkid,ckid from jxc_cklist order by id"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString(u"xs"_s));
        QCOMPARE(q.value(1).toString(), QString(u"2024-05-03"_s));
        QCOMPARE(q.value(2).toDouble(), 5.0);
        QCOMPARE(q.value(3).toDouble(), 2.0);
        // The first outflow row costs 5 × 2 = 10.
        QCOMPARE(q.value(4).toDouble(), 10.0);
        QCOMPARE(q.value(5).toString(), QString(u"CJ1"_s));
        QCOMPARE(q.value(6).toInt(), 11);
        QCOMPARE(q.value(7).toLongLong(), line);
        QVERIFY(q.next());
        QCOMPARE(q.value(2).toDouble(), 7.0);
        QCOMPARE(q.value(3).toDouble(), 3.0);
        // The second row's gl_zcb is 31, not its own 7 × 3 = 21; it is the running total of the
        // line so far.
        QCOMPARE(q.value(4).toDouble(), 31.0);
        QVERIFY(!q.next());
        QCOMPARE(num(u"select ls_zcb from jxc_lsxssp where id=?"_s, {line}), 31.0);
        QVERIFY(qAbs(num(u"select ls_cbj from jxc_lsxssp where id=?"_s, {line}) - 31.0 / 12) < 1e-6);
        // CJ1 is used up and CJ2 keeps 10 - 7 = 3.
        QCOMPARE(num(u"select gl_sysl from jxc_rklist where gl_djh='CJ1'"_s), 0.0);
        QCOMPARE(num(u"select gl_sysl from jxc_rklist where gl_djh='CJ2'"_s), 3.0);

        // 10 more: 3 left at 3 here, then the other warehouse's lot (7 at 9)
        const qint64 line2 = insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, u"XS2"_s},
                                                         {u"g_sn"_s, u"G1"_s},
                                                         {u"ls_sl"_s, 10},
                                                         {u"ls_zsl"_s, 10},
                                                         {u"g_zhxs"_s, 1},
                                                         {u"ls_cbj"_s, 1}});
        execSql(u"update jxc_lsxssp set id2=id"_s);
        fifoCost(u"XS2"_s, u"G1"_s, u"001"_s, 10, line2, u"2024-05-03"_s);
        QCOMPARE(num(u"select ls_zcb from jxc_lsxssp where id=?"_s, {line2}), 9.0 + 63.0);
        QCOMPARE(num(u"select gl_sysl from jxc_rklist where gl_djh='CJ3'"_s), 3.0);

        // beyond every lot: the rest at the line's own cost per base unit (a box of 10 costing 20)
        const qint64 line3 = insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, u"XS3"_s},
                                                         {u"g_sn"_s, u"G1"_s},
                                                         {u"ls_sl"_s, 1},
                                                         {u"ls_zsl"_s, 10},
                                                         {u"g_zhxs"_s, 10},
                                                         {u"ls_cbj"_s, 20}});
        execSql(u"update jxc_lsxssp set id2=id"_s);
        fifoCost(u"XS3"_s, u"G1"_s, u"001"_s, 10, line3, u"2024-05-03"_s);
        // 3 at 9 from the last lot, 7 at 2 per base unit
        QCOMPARE(num(u"select ls_zcb from jxc_lsxssp where id=?"_s, {line3}), 27.0 + 14.0);
        // The line's total of 41 over its 10 base units is 4.1.
        QCOMPARE(num(u"select ls_cbj2 from jxc_lsxssp where id=?"_s, {line3}), 4.1);
        QCOMPARE(num(u"select ls_cbj from jxc_lsxssp where id=?"_s, {line3}), 41.0); // per box, not per piece
        // All three lots are now used up.
        QCOMPARE(num(u"select count(*) from jxc_rklist where gl_sysl>0"_s), 0.0);
    }

    // A base quantity that carries binary noise (1.1 boxes of 3 is 3.3000000000000003) takes the
    // lot of 3.3 whole and nothing of the next lot.
    void fifoIgnoresQuantityNoise()
    {
        TestDb db;
        resetParams();
        insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"G1"_s}});
        lot(u"CJ1"_s, u"2024-01-01"_s, u"G1"_s, u"001"_s, 2, 3.3, 11);
        lot(u"CJ2"_s, u"2024-02-01"_s, u"G1"_s, u"001"_s, 3, 10, 12);
        const qint64 line = insertRow(
            u"jxc_lsxssp"_s,
            {{u"gl_djh"_s, u"XS1"_s}, {u"g_sn"_s, u"G1"_s}, {u"ls_sl"_s, 1.1}, {u"g_zhxs"_s, 3}, {u"ls_cbj"_s, 6}});
        // ls_zsl is computed by the database as 1.1 × 3, so it carries the same noise a posting
        // would read, rather than a clean literal.
        execSql(u"update jxc_lsxssp set id2=id,ls_zsl=ls_sl*g_zhxs"_s);
        QSqlQuery q = openSelect(u"select ls_zsl from jxc_lsxssp where id=?"_s, {line}); // read as posting reads it
        QVERIFY(q.next());
        fifoCost(u"XS1"_s, u"G1"_s, u"001"_s, q.value(0).toDouble(), line, u"2024-05-03"_s);
        // There is only one outflow row, because CJ1's 3.3 covers the whole quantity.
        QCOMPARE(num(u"select count(*) from jxc_cklist"_s), 1.0);
        QCOMPARE(num(u"select gl_sysl from jxc_rklist where gl_djh='CJ1'"_s), 0.0);
        QCOMPARE(num(u"select gl_sysl from jxc_rklist where gl_djh='CJ2'"_s), 10.0);
        // The cost is 3.3 × 2 = 6.6.
        QCOMPARE(num(u"select ls_zcb from jxc_lsxssp where id=?"_s, {line}), 6.6);
    }

    void lastPurchaseCost_data()
    {
        // setup lists what exists. "before" adds approved purchases J1 (2024-04-01 at 6.5) and J2
        // (2024-05-03 at 7). "after" adds J3 (2024-06-01 at 8) and J4 (2024-07-01 at 9). "stock"
        // adds a warehouse cost of 6, and "goods" a goods average of 5.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<double>("price");
        // J2 wins over J1 and over the later purchases; its date equals the day of the call, whose
        // time of day is 12:00.
        QTest::newRow("latest approved purchase on or before the date") << u"before,after,stock,goods"_s << 7.0;
        // J3 is chosen rather than J4, as the nearest purchase after the date.
        QTest::newRow("else the first approved purchase after it") << u"after,stock,goods"_s << 8.0;
        QTest::newRow("else the warehouse stock cost") << u"stock,goods"_s << 6.0;
        QTest::newRow("else the goods average") << u"goods"_s << 5.0;
        QTest::newRow("else 0") << u""_s << 0.0;
    }
    void lastPurchaseCost()
    {
        QFETCH(QString, setup);
        QFETCH(double, price);
        TestDb db;
        resetParams();
        const QStringList s = setup.split(u',', Qt::SkipEmptyParts);
        // Without "goods", the average is left null rather than 0.
        insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"G1"_s}, {u"g_pjjj"_s, s.contains(u"goods"_s) ? 5.0 : QVariant()}});
        if (s.contains(u"stock"_s))
            insertRow(u"jxc_kcsp"_s, {{u"g_sn"_s, u"G1"_s}, {u"ck_sn"_s, u"001"_s}, {u"kc_cbj"_s, 6}});
        // an unapproved purchase never counts
        insertRow(u"jxc_jhd"_s, {{u"j_sn"_s, u"J0"_s}, {u"j_jhrq"_s, u"2024-05-02"_s}, {u"j_status"_s, 0}});
        insertRow(u"jxc_jhsp"_s, {{u"j_sn"_s, u"J0"_s}, {u"g_sn"_s, u"G1"_s}, {u"jh_dj"_s, 99}});
        if (s.contains(u"before"_s)) {
            insertRow(u"jxc_jhd"_s, {{u"j_sn"_s, u"J1"_s}, {u"j_jhrq"_s, u"2024-04-01"_s}, {u"j_status"_s, 1}});
            insertRow(u"jxc_jhsp"_s, {{u"j_sn"_s, u"J1"_s}, {u"g_sn"_s, u"G1"_s}, {u"jh_dj"_s, 6.5}});
            insertRow(u"jxc_jhd"_s, {{u"j_sn"_s, u"J2"_s}, {u"j_jhrq"_s, u"2024-05-03"_s}, {u"j_status"_s, 1}});
            insertRow(u"jxc_jhsp"_s, {{u"j_sn"_s, u"J2"_s}, {u"g_sn"_s, u"G1"_s}, {u"jh_dj"_s, 7}});
        }
        if (s.contains(u"after"_s)) {
            insertRow(u"jxc_jhd"_s, {{u"j_sn"_s, u"J3"_s}, {u"j_jhrq"_s, u"2024-06-01"_s}, {u"j_status"_s, 1}});
            insertRow(u"jxc_jhsp"_s, {{u"j_sn"_s, u"J3"_s}, {u"g_sn"_s, u"G1"_s}, {u"jh_dj"_s, 8}});
            insertRow(u"jxc_jhd"_s, {{u"j_sn"_s, u"J4"_s}, {u"j_jhrq"_s, u"2024-07-01"_s}, {u"j_status"_s, 1}});
            insertRow(u"jxc_jhsp"_s, {{u"j_sn"_s, u"J4"_s}, {u"g_sn"_s, u"G1"_s}, {u"jh_dj"_s, 9}});
        }
        // a piece line and a box-of-10 line of the same goods, and another document
        insertRow(u"jxc_xsthsp"_s,
                  {{u"gl_djh"_s, u"XT1"_s}, {u"g_sn"_s, u"G1"_s}, {u"th_sl"_s, 2}, {u"th_zsl"_s, 2}, {u"g_zhxs"_s, 1}});
        insertRow(
            u"jxc_xsthsp"_s,
            {{u"gl_djh"_s, u"XT1"_s}, {u"g_sn"_s, u"G1"_s}, {u"th_sl"_s, 1}, {u"th_zsl"_s, 10}, {u"g_zhxs"_s, 10}});
        insertRow(u"jxc_xsthsp"_s,
                  {{u"gl_djh"_s, u"XT2"_s}, {u"g_sn"_s, u"G1"_s}, {u"th_sl"_s, 1}, {u"th_zsl"_s, 1}, {u"th_cbj"_s, 1}});
        ::till::lastPurchaseCost(u"XT1"_s, u"G1"_s, u"001"_s, u"2024-05-03 12:00:00"_s);
        QSqlQuery q = openSelect(u"select th_cbj,th_zcb from jxc_xsthsp where gl_djh='XT1' order by id"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), price);
        // The piece line costs the price per piece, for a total of 2 × price.
        QCOMPARE(q.value(1).toDouble(), 2 * price);
        QVERIFY(q.next());
        // The box-of-10 line gets 10 × price per box and, for one box, the same total.
        QCOMPARE(q.value(0).toDouble(), 10 * price);
        QCOMPARE(q.value(1).toDouble(), 10 * price);
        // XT2 is another document and keeps its cost of 1.
        QCOMPARE(num(u"select th_cbj from jxc_xsthsp where gl_djh='XT2'"_s), 1.0);
    }

    // Warehouse 001 holds G1 10 at 2 and G2 5 at 3, so its month row must show 15 pieces worth 20
    // + 15 = 35; 002 holds 1 at 4.
    void monthRows()
    {
        TestDb db;
        resetParams();
        insertRow(u"jxc_ckxx"_s, {{u"ck_sn"_s, u"001"_s}, {u"ck_name"_s, u"主仓"_s}});
        insertRow(u"jxc_ckxx"_s, {{u"ck_sn"_s, u"002"_s}, {u"ck_name"_s, u"分仓"_s}});
        insertRow(u"jxc_kcsp"_s, {{u"g_sn"_s, u"G1"_s}, {u"ck_sn"_s, u"001"_s}, {u"kc_sl"_s, 10}, {u"kc_cbj"_s, 2}});
        insertRow(u"jxc_kcsp"_s, {{u"g_sn"_s, u"G2"_s}, {u"ck_sn"_s, u"001"_s}, {u"kc_sl"_s, 5}, {u"kc_cbj"_s, 3}});
        insertRow(u"jxc_kcsp"_s, {{u"g_sn"_s, u"G1"_s}, {u"ck_sn"_s, u"002"_s}, {u"kc_sl"_s, 1}, {u"kc_cbj"_s, 4}});
        // 002 already has its May row with stale totals
        insertRow(u"jxc_kcjs"_s,
                  {{u"js_rq"_s, u"2024-05"_s}, {u"ck_sn"_s, u"002"_s}, {u"js_sl"_s, 99}, {u"js_zje"_s, 99}});
        ensureMonthStock(u"2024-05"_s);
        // After the first call there is one row with this goods number per warehouse.
        QCOMPARE(num(u"select count(*) from jxc_kcsp where g_sn='00000000'"_s), 2.0);
        // May still has two rows, because 002's existing row is reused rather than duplicated.
        QCOMPARE(num(u"select count(*) from jxc_kcjs where js_rq='2024-05'"_s), 2.0);
        QCOMPARE(num(u"select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"_s), 15.0);
        QCOMPARE(num(u"select js_zje from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"_s), 35.0);
        QCOMPARE(num(u"select js_xssl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"_s), 0.0);
        // a missing row refreshes every warehouse's totals
        QCOMPARE(num(u"select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='002'"_s), 1.0);

        // every warehouse has the month: totals stay as they are
        execSql(u"update jxc_kcsp set kc_sl=20 where g_sn='G1' and ck_sn='001'"_s);
        ensureMonthStock(u"2024-05"_s);
        // 001 stays at 15 although G1 now holds 20.
        QCOMPARE(num(u"select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"_s), 15.0);
        // A second call adds no further rows.
        QCOMPARE(num(u"select count(*) from jxc_kcsp where g_sn='00000000'"_s), 2.0);
        // Refreshing 001 alone gives 20 + 5 = 25 pieces worth 20 × 2 + 5 × 3 = 55, and leaves 002
        // at 1.
        updateMonthStock(u"001"_s, u"2024-05"_s);
        QCOMPARE(num(u"select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"_s), 25.0);
        QCOMPARE(num(u"select js_zje from jxc_kcjs where js_rq='2024-05' and ck_sn='001'"_s), 55.0);
        QCOMPARE(num(u"select js_sl from jxc_kcjs where js_rq='2024-05' and ck_sn='002'"_s), 1.0);
        // a warehouse without stock rows sums to 0
        insertRow(u"jxc_ckxx"_s, {{u"ck_sn"_s, u"003"_s}, {u"ck_name"_s, u"空仓"_s}});
        ensureMonthStock(u"2024-06"_s);
        updateMonthStock(u"003"_s, u"2024-06"_s);
        // June gets a row for each of the three warehouses.
        QCOMPARE(num(u"select count(*) from jxc_kcjs where js_rq='2024-06'"_s), 3.0);
        // Read as text, the empty warehouse stores a zero rather than null.
        QCOMPARE(getFirstValue(u"select js_sl from jxc_kcjs where js_rq='2024-06' and ck_sn='003'"_s), QString(u"0"_s));
    }

    // The goods start with 10 in stock, g_xspl 0 and average 2. Two moves into warehouse 001 are
    // applied, the second reusing the first move's batch, expiry and cost.
    void ledgerStockCreatesAndLowersRows()
    {
        TestDb db;
        resetParams();
        insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"G1"_s}, {u"g_kc"_s, 10}, {u"g_xspl"_s, 0}, {u"g_pjjj"_s, 2}});
        const qint64 row = ledgerRow(u"xs"_s, u"2024-05-03"_s, 3, 30, 10);
        LedgerStockMove m;
        m.ledgerId = row;
        m.goods = u"G1"_s;
        m.warehouse = u"001"_s;
        m.quantity = 3;
        m.issued = 3;
        m.cost = 2;
        m.batch = u"B1"_s;
        m.expiry = u"2026-12"_s;
        applyLedgerStock(m);
        // no stock row yet: created negative with the row's cost
        QSqlQuery q = openSelect(u"select kc_sl,kc_zsl,kc_xssl,kc_cbj from jxc_kcsp where g_sn='G1' and ck_sn='001'"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), -3.0);
        QCOMPARE(q.value(1).toDouble(), -3.0);
        QCOMPARE(q.value(2).toDouble(), 3.0);
        QCOMPARE(q.value(3).toDouble(), 2.0);
        // g_kc falls by the 3 issued. g_xspl rises by 1 per move, not by quantity, as the second
        // move shows (1 to 2).
        QCOMPARE(num(u"select g_kc from jxc_goods"_s), 7.0);
        QCOMPARE(num(u"select g_xspl from jxc_goods"_s), 1.0);
        QCOMPARE(num(u"select t_sl from jxc_tkc where t_ph='B1'"_s), -3.0);
        // The ledger row's own stock also reads -3.
        QCOMPARE(stateOf(row).kc, -3.0);
        // a line issued with 0 (O = 0) lowers base stock but not kc_sl, g_kc or the batch
        const qint64 row2 = ledgerRow(u"xs"_s, u"2024-05-03"_s, 2, 20, 10);
        m.ledgerId = row2;
        m.quantity = 2;
        m.issued = 0;
        m.changeBatch = false;
        applyLedgerStock(m);
        QCOMPARE(num(u"select kc_sl from jxc_kcsp"_s), -3.0);
        // Base stock becomes -3 - 2 = -5, and the sales quantity 3 + 2 = 5.
        QCOMPARE(num(u"select kc_zsl from jxc_kcsp"_s), -5.0);
        QCOMPARE(num(u"select kc_xssl from jxc_kcsp"_s), 5.0);
        QCOMPARE(num(u"select g_kc from jxc_goods"_s), 7.0);
        QCOMPARE(num(u"select g_xspl from jxc_goods"_s), 2.0);
        QCOMPARE(num(u"select t_sl from jxc_tkc where t_ph='B1'"_s), -3.0);
    }

    // Only the current user's rows are removed from both temp tables; the other user's rows stay.
    void clearTempRowsOnlyOwn()
    {
        TestDb db;
        session().curUserName = u"收银甲"_s;
        insertRow(u"jxc_tempspxf"_s, {{u"a_name"_s, u"收银甲"_s}, {u"ghs_sn"_s, u"1"_s}});
        insertRow(u"jxc_tempspxf"_s, {{u"a_name"_s, u"收银乙"_s}, {u"ghs_sn"_s, u"2"_s}});
        insertRow(u"jxc_tempspxf2"_s, {{u"a_name"_s, u"收银甲"_s}});
        insertRow(u"jxc_tempspxf2"_s, {{u"a_name"_s, u"收银乙"_s}});
        clearTempRows();
        QCOMPARE(getFirstValue(u"select a_name from jxc_tempspxf"_s), QString(u"收银乙"_s));
        QCOMPARE(getFirstValue(u"select a_name from jxc_tempspxf2"_s), QString(u"收银乙"_s));
        QCOMPARE(num(u"select count(*) from jxc_tempspxf"_s), 1.0);
    }
};

// Builds a QCoreApplication with no GUI and runs every test slot of the class.
QTEST_GUILESS_MAIN(TstStockEngine)
#include "tst_stockengine.moc"
