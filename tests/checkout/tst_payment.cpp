// Taking payment: the checks before the dialog, the tender rules and validation, and the save of a paid sale as one
// transaction (heads, lines, rounding-off, posting, failure in the middle, a number held by another till).
#include <QSqlRecord>
#include <QtTest>

#include <atomic>
#include <thread>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"
#include "fixture.h"
#include "ledgers/memberposting.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// The operator every basket line defaults to; shop() gives this name the admin row with a
// rounding-off limit of 1.00, so any other name counts as another cashier.
const QString kOp = QStringLiteral("收银员");
const QString kWh = QStringLiteral("01");
const QString kSeller = QStringLiteral("100002");
const QString kDoc = QStringLiteral("XS25031010001");

// Query helpers: val returns the first value as text, num converts it with toNum, and count counts
// the rows of one document in a table.
QString val(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p);
}
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}
int count(const QString& table, const QString& doc)
{
    // The table name goes in with arg() because a bound placeholder can carry only a value, never
    // a table name; the document number stays bound.
    return val(QStringLiteral("select count(*) from %1 where gl_djh=?").arg(table), {doc}).toInt();
}

using Batch = test::BatchRow;
// One batch per goods; basketLine copies its ph, yxq, scrq and mjph into the line, so the sale
// points at the batch that checkBatchStock and the posting look at.
const Batch kB1{QStringLiteral("B1"), QStringLiteral("2026-12"), QStringLiteral("2024-12-01"), QStringLiteral("MJB1"),
                QString()};
const Batch kC1{QStringLiteral("C1"), QStringLiteral("2026-06"), QStringLiteral("2024-06-01"), QStringLiteral("MJC1"),
                QString()};
const Batch kM1{QStringLiteral("M1"), QStringLiteral("2027-01"), QStringLiteral("2025-01-01"), QStringLiteral("MJM1"),
                QString()};

// Inserts a goods row with barcode "69"+sn, the same barcode basketLine writes, and gives it one
// batch row and one warehouse stock row holding the same quantity, so g_kc, the batch stock in
// jxc_tkc and the warehouse stock start equal.
void goods(const QString& sn, const QString& name, double price, double avgCost, const Batch& b, double stock)
{
    insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, sn},
                                            {u"g_name"_s, name},
                                            {u"g_sptm"_s, QStringLiteral("69") + sn},
                                            {u"g_sj"_s, price},
                                            {u"g_lsj"_s, price},
                                            {u"g_pjjj"_s, avgCost},
                                            {u"g_jj"_s, avgCost},
                                            {u"g_kc"_s, stock},
                                            {u"g_xspl"_s, 0},
                                            {u"dw_name"_s, QStringLiteral("盒")},
                                            {u"g_jy"_s, 0},
                                            {u"g_jm"_s, QString()},
                                            {u"gg_name"_s, QStringLiteral("10粒")}});
    test::batchRow(sn, kWh, b, stock);
    test::warehouseStock(sn, kWh, stock, avgCost);
}

// A shop with one warehouse, one salesperson, the retail customer, an operator allowed 1.00 of
// rounding-off, and three goods with one batch each.
void shop()
{
    // params() is shared by all tests, so it is reset to defaults before the few settings are set;
    // otherwise a value set by an earlier test, such as cs_posfkws or cs_kc, would carry into the
    // next one.
    params() = SystemParams{};
    params().cs_jews = QStringLiteral("2");
    params().cs_zdzk = QStringLiteral("0");
    params().cs_posfkws = QStringLiteral("2");
    // A fixed clock makes the sale dates predictable: paidSale expects exactly 2025-03-10 09:30:00
    // in the heads.
    Clock::setFixed(
        QDateTime::fromString(QStringLiteral("2025-03-10 09:30:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    session().curUserName = kOp;
    // a_zreoje 1.0 is the rounding-off limit that roundingLimitOf(kOp) returns in amountDue; the
    // checks in cutAndRoundingOff and failureLeavesNothing (0.3 and 0.5) stay below it.
    insertRow(QStringLiteral("jxc_admin"), {{u"a_name"_s, kOp},
                                            {u"a_sn"_s, u"100002"_s},
                                            {u"r_sn"_s, u"100001"_s},
                                            {u"a_zreoje"_s, 1.0},
                                            {u"a_pos"_s, 1}});
    test::salesperson(kSeller, QStringLiteral("营业员甲"));
    test::warehouse(kWh, QStringLiteral("门店"), 1);
    test::retailCustomer({{QStringLiteral("kh_lwje"), 0}});
    insertRow(QStringLiteral("jxc_ghsxx"), {{u"ghs_sn"_s, u"100001"_s}, {u"ghs_default"_s, 1}, {u"ghs_forbid"_s, 0}});
    // Stocks 10, 5 and 8 are what the posting checks count down from: after basket35 G1 goes 10 →
    // 7 and G2 5 → 4, while G3 stays at 8.
    goods(QStringLiteral("G1"), QStringLiteral("阿莫西林胶囊"), 10, 6, kB1, 10);
    goods(QStringLiteral("G2"), QStringLiteral("维生素C片"), 5, 3, kC1, 5);
    goods(QStringLiteral("G3"), QStringLiteral("医用口罩"), 3, 1, kM1, 8);
}

// Fields follow the brace order the tests use: goods, quantity, price, cost, batch, operator, gift
// flag, unit factor. A line without an operator belongs to kOp and a gift line is priced at zero.
struct Line {
    QString goods;
    double qty = 1;
    double price = 0;
    double cost = 0;
    Batch batch;
    QString op = kOp;
    bool gift = false;
    double factor = 1;
};

// A basket row as the lookup writes it, then re-quantified in the line-edit panel: quantity,
// issued quantity and amounts follow the new quantity, the base quantity keeps its entry value.
qint64 basketLine(const QString& doc, const Line& l)
{
    // A gift line's amount and prices are zero, but ls_lsj and the costs are still written, so a
    // gift keeps its cost and the below-cost check in prechecks has something to skip.
    const double amount = l.gift ? 0 : l.qty * l.price;
    // ls_zsl gets the unit factor, not factor × quantity; savePaidSale must bring it in line with
    // ls_sl, which paidSale checks, and prechecks shows the stock check must not read it. ls_till
    // is this till's id, which ties the row to this till's basket.
    return insertRow(QStringLiteral("jxc_lsxssp"), {{u"gl_djh"_s, doc},
                                                    {u"a_name"_s, l.op},
                                                    {u"ls_till"_s, tillId()},
                                                    {u"g_sn"_s, l.goods},
                                                    {u"dw_name"_s, QStringLiteral("盒")},
                                                    {u"g_sptm"_s, QStringLiteral("69") + l.goods},
                                                    {u"g_zhxs"_s, l.factor},
                                                    {u"ls_zsl"_s, l.factor},
                                                    {u"ls_sl"_s, l.qty},
                                                    {u"ls_cksl"_s, l.qty},
                                                    {u"ls_dj"_s, l.gift ? 0 : l.price},
                                                    {u"ls_dzl"_s, 1.0},
                                                    {u"ls_dhdj"_s, l.gift ? 0 : l.price},
                                                    {u"ls_je"_s, amount},
                                                    {u"ls_zje"_s, amount},
                                                    {u"ls_zhje"_s, amount},
                                                    {u"ls_taxdj"_s, l.gift ? 0 : l.price},
                                                    {u"ls_tax"_s, 0},
                                                    {u"ls_taxje"_s, 0},
                                                    {u"ls_lsj"_s, l.price},
                                                    {u"ls_cbj2"_s, l.cost},
                                                    {u"ls_cbj"_s, l.cost * l.factor},
                                                    {u"ls_zcb"_s, l.cost * l.factor * l.qty},
                                                    {u"t_ph"_s, l.batch.ph},
                                                    {u"t_yxq"_s, l.batch.yxq},
                                                    {u"t_scrq"_s, l.batch.scrq},
                                                    {u"t_mjph"_s, l.batch.mjph},
                                                    {u"t_udi"_s, QString()},
                                                    {u"t_zp"_s, l.gift ? QStringLiteral("(赠品)") : QString()},
                                                    {u"g_tmbz"_s, QString()}});
}

// G1 ×2, G2 ×1, G1 ×1 again: 35.00.
void basket35(const QString& doc = kDoc, const QString& op = kOp)
{
    // Worked total: 2 × 10 + 1 × 5 + 1 × 10 = 35. The two G1 rows are kept apart so that grouping
    // of POS lines by goods and unit can be seen.
    basketLine(doc, {QStringLiteral("G1"), 2, 10, 6, kB1, op});
    basketLine(doc, {QStringLiteral("G2"), 1, 5, 3, kC1, op});
    basketLine(doc, {QStringLiteral("G1"), 1, 10, 6, kB1, op});
}

// Only the cash tender is filled; the number defaults to kDoc so a sale pays the basket that
// basket35 filled.
PaidSale cashSale(double cash, const QString& doc = kDoc)
{
    PaidSale s;
    s.docNumber = doc;
    s.operatorName = kOp;
    s.salespersonSn = kSeller;
    s.warehouseSn = kWh;
    s.tenders[Tender::Cash] = cash;
    return s;
}

// Every row of every table, as text: "the database is exactly as it was".
QStringList snapshot()
{
    // Tables come from the catalogue and rows are ordered by id, so two snapshots of an unchanged
    // database compare equal line by line; any added, removed or changed row in any table makes
    // them differ.
    QStringList rows;
    for (const TableDef& t : catalogueTables()) {
        QSqlQuery q = openSelect(QStringLiteral("select * from %1 order by id").arg(QLatin1String(t.name)));
        while (q.next()) {
            QStringList cells;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                cells << r.fieldName(i) + QLatin1Char('=') + valueText(q.value(i));
            rows << QLatin1String(t.name) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return rows;
}

void injectLedgerFailure(bool on)
{
    // Postgres needs a trigger function before the trigger; SQLite raises inside the trigger body.
    // In both the insert into jxc_goodslist aborts with a message that failureLeavesNothing looks
    // for in the TillError.
    if (Db::isPostgres()) {
        if (on) {
            // create or replace lets the function be created again on a later run, since switching
            // off drops only the trigger and the function stays.
            execSql(QStringLiteral("create or replace function fail_ledger() returns trigger language plpgsql as "
                                   "$$ begin raise exception 'injected ledger failure'; end $$"));
            execSql(QStringLiteral("create trigger fail_ledger before insert on jxc_goodslist for each statement "
                                   "execute function fail_ledger()"));
        } else {
            execSql(QStringLiteral("drop trigger fail_ledger on jxc_goodslist"));
        }
    } else if (on) {
        // The SQLite trigger has no FOR EACH clause, so it runs per row; the first ledger row
        // already aborts the insert.
        execSql(QStringLiteral("create trigger fail_ledger before insert on jxc_goodslist begin "
                               "select raise(abort, 'injected ledger failure'); end"));
    } else {
        execSql(QStringLiteral("drop trigger fail_ledger"));
    }
}

} // namespace

// Each _data slot builds the rows its test of the same name runs once per row; the other slots set
// up their own database and shop.
class TstPayment : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void validation_data();
    void validation();
    void formRules();
    void amountDue_data();
    void amountDue();
    void prechecks();
    void paidSale_data();
    void paidSale();
    void cutAndRoundingOff_data();
    void cutAndRoundingOff();
    void failureLeavesNothing();
    void paidTwiceRefused();
    void numberHeldByAnotherTill();
    void lastUnitSoldOnce();
    void memberAndRefusals();
};

// ---------------------------------------------------------------- tender rules without a database

void TstPayment::validation_data()
{
    // due is the amount due; the columns after it are the form inputs, then refusal is the
    // expected message (empty when accepted), asks whether a question is expected, and change the
    // expected change text.
    QTest::addColumn<double>("due");
    QTest::addColumn<QList<double>>("tenders"); // cash, stored value, bank, insurance, WeChat, Alipay
    QTest::addColumn<double>("rounding");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("cardPays"); // stored value enabled, member attached, balance 20
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("change");

    // An empty refusal means the payment is accepted.
    const QString ok;
    const QString neg = QString::fromUtf8(kMsgNegativeTender);
    const QString shortPay = QString::fromUtf8(kMsgShortPayment);
    using L = QList<double>;
    // Change is the sum of the tenders plus rounding-off minus the amount due, shown with two
    // decimals: 100 − 50 gives "50.00".
    QTest::newRow("cash exact") << 50.0 << L{50, 0, 0, 0, 0, 0} << 0.0 << 1.0 << false << ok << false << u"0.00"_s;
    QTest::newRow("cash with change") << 50.0 << L{100, 0, 0, 0, 0, 0} << 0.0 << 1.0 << false << ok << false
                                      << u"50.00"_s;
    // Worked case: 20 by bank against 50 due leaves the change at 20 − 50 = −30.00, and the
    // payment is refused as short.
    QTest::newRow("single tender short") << 50.0 << L{0, 0, 20, 0, 0, 0} << 0.0 << 1.0 << false << shortPay << false
                                         << u"-30.00"_s;
    QTest::newRow("combined 30 cash 20 bank")
        << 50.0 << L{30, 0, 20, 0, 0, 0} << 0.0 << 1.0 << false << ok << false << u"0.00"_s;
    QTest::newRow("all six tenders") << 60.0 << L{10, 10, 10, 10, 10, 10} << 0.0 << 1.0 << false << ok << false
                                     << u"0.00"_s;
    QTest::newRow("negative Alipay") << 50.0 << L{51, 0, 0, 0, 0, -1} << 0.0 << 1.0 << false << neg << false
                                     << u"0.00"_s;
    // −5 in cash is both negative and short (change −55.00); the negative-tender refusal wins, so
    // that check runs before the shortfall check.
    QTest::newRow("negative cash before short")
        << 50.0 << L{-5, 0, 0, 0, 0, 0} << 0.0 << 1.0 << false << neg << false << u"-55.00"_s;
    QTest::newRow("negative rounding-off") << 50.0 << L{51, 0, 0, 0, 0, 0} << -1.0 << 1.0 << false
                                           << QString::fromUtf8(kMsgNegativeRounding) << false << u"0.00"_s;
    // 49.5 cash and 0.5 rounding-off add up to exactly 50, within the 1.0 limit, so change is
    // 0.00.
    QTest::newRow("rounding-off within limit")
        << 50.0 << L{49.5, 0, 0, 0, 0, 0} << 0.5 << 1.0 << false << ok << false << u"0.00"_s;
    QTest::newRow("rounding-off above limit")
        << 50.0 << L{48.5, 0, 0, 0, 0, 0} << 1.5 << 1.0 << false
        << QStringLiteral("您的最大抹零金额为：1元，不能超过这一数值！") << false << u"0.00"_s;
    // The limit appears in the message as a plain number: 1.0 shows as "1" and 0.5 as "0.5", with
    // no fixed two decimals.
    QTest::newRow("limit shown as plain number")
        << 50.0 << L{49, 0, 0, 0, 0, 0} << 1.0 << 0.5 << false
        << QStringLiteral("您的最大抹零金额为：0.5元，不能超过这一数值！") << false << u"0.00"_s;
    // Rounding-off of 6 on 5 due is refused even with a limit of 100, and the change shows the
    // 1.00 too much; rounding off exactly the whole 5 is accepted.
    QTest::newRow("rounding-off above the amount due") << 5.0 << L{0, 0, 0, 0, 0, 0} << 6.0 << 100.0 << false
                                                       << QString::fromUtf8(kMsgRoundingAboveDue) << false << u"1.00"_s;
    QTest::newRow("rounding-off of the whole amount")
        << 5.0 << L{0, 0, 0, 0, 0, 0} << 5.0 << 100.0 << false << ok << false << u"0.00"_s;
    // 100000 in cash is refused as too high while 99999 is accepted, so the ceiling lies between
    // those two amounts.
    QTest::newRow("cash 100000 too high") << 50.0 << L{100000, 0, 0, 0, 0, 0} << 0.0 << 1.0 << false
                                          << QString::fromUtf8(kMsgTooHigh) << false << u"99950.00"_s;
    QTest::newRow("cash 99999 accepted") << 50.0 << L{99999, 0, 0, 0, 0, 0} << 0.0 << 1.0 << false << ok << false
                                         << u"99949.00"_s;
    // 0.1 + 0.2 as doubles is not exactly 0.3, yet this must not count as short; comparison has to
    // allow for float noise.
    QTest::newRow("float noise is no shortfall")
        << 0.3 << L{0.1, 0, 0.2, 0, 0, 0} << 0.0 << 1.0 << false << ok << false << u"0.00"_s;
    // Three decimals still count: 10.004 against 10.005 is refused as short, though the change
    // text with two decimals reads 0.00.
    QTest::newRow("three decimals short by 0.001")
        << 10.005 << L{10.004, 0, 0, 0, 0, 0} << 0.0 << 1.0 << false << shortPay << false << u"0.00"_s;
    // With stored value enabled and a balance of 20, a due of 50 brings the balance-short question
    // even though cash covers the rest; a due of 15 that the balance covers brings none.
    QTest::newRow("card balance below due asks")
        << 50.0 << L{30, 20, 0, 0, 0, 0} << 0.0 << 1.0 << true << ok << true << u"0.00"_s;
    QTest::newRow("card balance covers") << 15.0 << L{0, 15, 0, 0, 0, 0} << 0.0 << 1.0 << true << ok << false
                                         << u"0.00"_s;
}

void TstPayment::validation()
{
    QFETCH(double, due);
    QFETCH(QList<double>, tenders);
    QFETCH(double, rounding);
    QFETCH(double, limit);
    QFETCH(bool, cardPays);
    QFETCH(QString, refusal);
    QFETCH(bool, asks);
    QFETCH(QString, change);

    // The form is filled field by field rather than through PaymentForm::open, so each row fixes
    // exactly the inputs it lists.
    PaymentForm f;
    f.amountDue = due;
    // The list order follows the tender index, from 0 to kTenderCount − 1, as the column comment
    // lists it.
    for (int i = 0; i < kTenderCount; ++i)
        f.tenders.amount[static_cast<size_t>(i)] = tenders.at(i);
    f.rounding = rounding;
    f.roundingLimit = limit;
    // Stored value counts only when enabled and with a member attached; all the card rows use a
    // balance of 20.
    if (cardPays) {
        f.storedValueEnabled = true;
        f.memberNumber = QStringLiteral("8001");
        f.balanceText = QStringLiteral("20");
        f.balance = 20;
    }
    // The refusal and the question are separate results: a payment can pass with a question (card
    // balance below due) or fail with none.
    const PaymentCheck c = validatePayment(f);
    QCOMPARE(c.refusal, refusal);
    QCOMPARE(!c.question.isEmpty(), asks);
    if (asks)
        QCOMPARE(c.question, QString::fromUtf8(kMsgBalanceShort));
    QCOMPARE(f.changeText(), change);
}

void TstPayment::formRules()
{
    // Opening: all in cash; the card first when it may pay; "0" or no card acceptance disables it.
    PaymentForm f = PaymentForm::open(50, 2, QStringLiteral("0"), 1, QString(), true);
    // Worked cases: a balance of "0" leaves the whole 50 in cash; "80" with member 8001 puts the
    // whole 50 on the card; "20.5" puts 20.5 on the card and the other 29.5 in cash; with the last
    // argument false the card stays off and cash takes all 50.
    QCOMPARE(f.tenders[Tender::Cash], 50.0);
    QVERIFY(!f.storedValueEnabled);
    f = PaymentForm::open(50, 2, QStringLiteral("80"), 1, QStringLiteral("8001"), true);
    QVERIFY(f.storedValueEnabled);
    QCOMPARE(f.tenders[Tender::Cash], 0.0);
    QCOMPARE(f.tenders[Tender::StoredValue], 50.0);
    f = PaymentForm::open(50, 2, QStringLiteral("20.5"), 1, QStringLiteral("8001"), true);
    QCOMPARE(f.tenders[Tender::StoredValue], 20.5);
    QCOMPARE(f.tenders[Tender::Cash], 29.5);
    f = PaymentForm::open(50, 2, QStringLiteral("80"), 1, QStringLiteral("8001"), false);
    QVERIFY(!f.storedValueEnabled);
    QCOMPARE(f.tenders[Tender::Cash], 50.0);
    QCOMPARE(f.tenders[Tender::StoredValue], 0.0);
    QCOMPARE(f.amountDueText(), QStringLiteral("50.00"));

    // Single tender: entering the bank card moves the whole amount there.
    f = PaymentForm::open(50, 2, QStringLiteral("0"), 1, QString(), false);
    // In single-tender mode entering a tender moves the whole amount to it and clears the others.
    f.enterTender(Tender::Bank);
    QCOMPARE(f.tenders[Tender::Cash], 0.0);
    QCOMPARE(f.tenders[Tender::Bank], 50.0);
    // Typing 0 into cash leaves the bank card; typing 20 empties it: change -30.
    f.tenders[Tender::Cash] = 0;
    // Typing into cash clears the bank card only when the typed amount is not zero: 0 leaves bank
    // at 50, 20 empties it and the change is 20 − 50 = −30.00.
    f.tenderKeyUp(Tender::Cash);
    QCOMPARE(f.tenders[Tender::Bank], 50.0);
    f.tenders[Tender::Cash] = 20;
    f.tenderKeyUp(Tender::Cash);
    QCOMPARE(f.tenders[Tender::Bank], 0.0);
    QCOMPARE(f.changeText(), QStringLiteral("-30.00"));

    // Combined: entering changes nothing, amounts stand side by side.
    f = PaymentForm::open(50, 2, QStringLiteral("0"), 1, QString(), false);
    // In combined mode no tender is cleared: 30 cash and 20 bank stand together and cover the 50
    // exactly.
    f.combined = true;
    f.tenders[Tender::Cash] = 30;
    f.tenderKeyUp(Tender::Cash);
    f.enterTender(Tender::Bank);
    QCOMPARE(f.tenders[Tender::Bank], 0.0);
    f.tenders[Tender::Bank] = 20;
    f.tenderKeyUp(Tender::Bank);
    QCOMPARE(f.tenders[Tender::Cash], 30.0);
    QCOMPARE(f.changeText(), QStringLiteral("0.00"));

    // More stored value than the balance is held to the balance, in both modes.
    f = PaymentForm::open(50, 2, QStringLiteral("20"), 1, QStringLiteral("8001"), true);
    // enterTender fills in the whole 50 without regard to the balance; only tenderKeyUp cuts the
    // stored value down to the balance of 20.
    f.enterTender(Tender::StoredValue); // the whole amount, even above the balance
    QCOMPARE(f.tenders[Tender::StoredValue], 50.0);
    f.tenderKeyUp(Tender::StoredValue);
    QCOMPARE(f.tenders[Tender::StoredValue], 20.0);

    // Rounding-off is held to the limit and the first tender in use takes the rest.
    f = PaymentForm::open(50.8, 2, QStringLiteral("0"), 1, QString(), false);
    f.combined = true;
    f.tenders[Tender::Cash] = 0;
    f.tenders[Tender::Bank] = 40;
    f.tenders[Tender::Alipay] = 10;
    f.rounding = 3;
    // Worked case: rounding-off 3 is cut to the limit of 1; cash is 0 and so not in use, which
    // makes bank the first tender in use, and it takes 50.8 − 1 − 10 = 39.8, leaving the change at
    // 0.00.
    f.roundingKeyUp();
    QCOMPARE(f.rounding, 1.0);
    QCOMPARE(f.tenders[Tender::Bank], 39.8);
    QCOMPARE(f.changeText(), QStringLiteral("0.00"));
}

// ---------------------------------------------------------------- checks on the basket

void TstPayment::amountDue_data()
{
    QTest::addColumn<QString>("decimals");
    QTest::addColumn<double>("due");
    QTest::newRow("0 decimals: integer part") << u"0"_s << 12.0;
    QTest::newRow("1 decimal cut") << u"1"_s << 12.8;
    QTest::newRow("2 decimals cut, never rounded up") << u"2"_s << 12.80;
    QTest::newRow("3 decimals whole") << u"3"_s << 12.805;
    QTest::newRow("empty setting: 2 decimals") << u""_s << 12.80;
}

void TstPayment::amountDue()
{
    QFETCH(QString, decimals);
    QFETCH(double, due);
    TestDb db;
    shop();
    // Set after shop(), which resets the parameters to defaults and would otherwise undo it.
    params().cs_posfkws = decimals;
    basketLine(kDoc, {QStringLiteral("G1"), 1, 10.005, 6, kB1});
    basketLine(kDoc, {QStringLiteral("G2"), 1, 2.8, 3, kC1});
    // The 99.00 line belongs to another operator under the same number and must not enter kOp's
    // amount due.
    basketLine(kDoc, {QStringLiteral("G3"), 1, 99, 1, kM1, QStringLiteral("收银员乙")}); // another operator's
    QCOMPARE(basketAmountDue(kDoc, kOp), due);
    // The limit comes from the operator's admin row; a name without a row gets 0.
    QCOMPARE(roundingLimitOf(kOp), 1.0);
    QCOMPARE(roundingLimitOf(QStringLiteral("nobody")), 0.0);
}

void TstPayment::prechecks()
{
    TestDb db;
    shop();
    // 12 of G1 where batch B1 holds 10: the base quantity of the row still says 1 (its entry
    // value), the need is quantity × unit factor.
    basketLine(kDoc, {QStringLiteral("G1"), 12, 10, 6, kB1});
    const QString refuse =
        QStringLiteral("该单据对应的批号、有效期、生产日期中至少一种商品库存不足，\r\n\r\n“G1”：不能销售！");
    const QString ask = QStringLiteral(
        "该单据对应的批号、有效期、生产日期中至少一种商品库存不足，\r\n\r\n“G1”：销售将会出现负库存，是否继续？");
    // Without negative stock allowed the shortage is a refusal, and checkBeforePayment then asks
    // no questions.
    QCOMPARE(checkBatchStock(kDoc, kWh), refuse);
    QCOMPARE(checkBatchStock(kDoc, QStringLiteral("99")), QString()); // no batch row in that warehouse
    PaymentPrecheck pre = checkBeforePayment(kDoc, kWh);
    QCOMPARE(pre.refusal, refuse);
    QVERIFY(pre.questions.isEmpty());

    // With negative stock allowed it is a question, followed by the below-cost question. A gift
    // line below cost is not tested; a batch without stock is not reported.
    params().cs_kc = QStringLiteral("1");
    execSql(QStringLiteral("update jxc_tkc set t_sl=0 where g_sn='G2'"));
    basketLine(kDoc, {QStringLiteral("G2"), 1, 5, 3, kC1});
    // A gift G1 at cost 12 with price 0 is not reported as below cost; G3 at price 3 against cost
    // 5 is, and its question comes after the stock question.
    basketLine(kDoc, {QStringLiteral("G1"), 1, 10, 12, kB1, kOp, true});
    basketLine(kDoc, {QStringLiteral("G3"), 1, 3, 5, kM1});
    pre = checkBeforePayment(kDoc, kWh);
    QVERIFY(pre.refusal.isEmpty());
    QCOMPARE(pre.questions,
             QStringList({ask, QStringLiteral("至少有一种商品： G3,医用口罩 销售价格低于其成本价格，是否继续销售？")}));

    // Enough stock and no loss: nothing to ask.
    execSql(QStringLiteral("delete from jxc_lsxssp"));
    // Exactly the 10 units B1 holds: no shortage, and price 10 above cost 6, so nothing to ask.
    basketLine(kDoc, {QStringLiteral("G1"), 10, 10, 6, kB1});
    pre = checkBeforePayment(kDoc, kWh);
    QVERIFY(pre.refusal.isEmpty());
    QVERIFY(pre.questions.isEmpty());
}

// ---------------------------------------------------------------- the save

void TstPayment::paidSale_data()
{
    QTest::addColumn<QString>("possk");
    QTest::addColumn<QString>("cs014");
    QTest::addColumn<int>("posLines");
    // cs_possk picks one POS line per basket row or lines grouped by goods and unit; cs_cs014
    // picks whether the retail date carries the time (checked at the retail head).
    QTest::newRow("a POS line per basket row, sale date only") << u"0"_s << u""_s << 3;
    QTest::newRow("POS lines grouped by goods and unit, sale time") << u"1"_s << u"1"_s << 2;
}

void TstPayment::paidSale()
{
    QFETCH(QString, possk);
    QFETCH(QString, cs014);
    QFETCH(int, posLines);
    TestDb db;
    shop();
    params().cs_possk = possk;
    params().cs_cs014 = cs014;
    basket35();
    // A quantity-0 line is dropped by the save, so the basket still totals 35 and three rows
    // remain.
    basketLine(kDoc, {QStringLiteral("G3"), 0, 3, 1, kM1}); // a line set to quantity 0 is dropped

    PaidSale sale = cashSale(50);
    sale.note = QStringLiteral("  常客  ");
    // Worked numbers: due 35, cash 50, change 50 − 35 = 15, nothing written off.
    const SavedSale r = savePaidSale(sale);
    QCOMPARE(r.docNumber, kDoc);
    QCOMPARE(r.amountDue, 35.0);
    QCOMPARE(r.change, 15.0);
    QCOMPARE(r.writtenOff, 0.0);

    // The POS head.
    QSqlQuery h = openSelect(QStringLiteral("select pos_yfje,pos_sfje,pos_mlje,pos_yhje,pos_yhzkje,a_name,u_sn,kh_sn,"
                                            "ck_sn,hy_sn,pos_xsrq,pos_note,pos_zffs,pos_xj,pos_yhk,pos_zlje,pos_bcjf "
                                            "from jxc_posxsd where gl_djh=?"),
                             {kDoc});
    QVERIFY(h.next());
    QCOMPARE(h.value(0).toDouble(), 35.0);
    QCOMPARE(h.value(1).toDouble(), 35.0);
    QCOMPARE(h.value(2).toDouble(), 0.0);
    QCOMPARE(h.value(3).toDouble(), 0.0);
    QCOMPARE(h.value(4).toDouble(), 0.0);
    QCOMPARE(h.value(5).toString(), kOp);
    QCOMPARE(h.value(6).toString(), kSeller);
    QCOMPARE(h.value(7).toString(), QStringLiteral("100001"));
    QCOMPARE(h.value(8).toString(), kWh);
    QCOMPARE(valueText(h.value(9)), QString());
    // Without member the key is empty text, as every member filter expects, never NULL; so are
    // the other texts the sale leaves blank.
    QCOMPARE(num(QStringLiteral("select count(*) from jxc_posxsd where hy_sn='' and pos_rjid='' and gl_djh=?"), {kDoc}),
             1.0);
    QCOMPARE(num(QStringLiteral("select count(*) from jxc_lsxsd where hy_sn='' and pos_rjid='' and ls_fpno='' "
                                "and gl_djh=?"),
                 {kDoc}),
             1.0);
    QCOMPARE(h.value(10).toString(), QStringLiteral("2025-03-10 09:30:00"));
    // The stored note has its trailing spaces removed and keeps one leading space of the two it
    // had.
    QCOMPARE(h.value(11).toString(), QStringLiteral(" 常客"));
    QCOMPARE(h.value(12).toInt(), 5);
    // The head stores the 50 tendered in cash and the 15 change, not the 35 received.
    QCOMPARE(h.value(13).toDouble(), 50.0);
    QCOMPARE(h.value(14).toDouble(), 0.0);
    QCOMPARE(h.value(15).toDouble(), 15.0);
    QCOMPARE(h.value(16).toDouble(), 0.0);
    QVERIFY(!h.next());

    // The POS lines keep the basket amounts.
    QCOMPARE(count(QStringLiteral("jxc_posxssp"), kDoc), posLines);
    QCOMPARE(num(QStringLiteral("select sum(pos_zje) from jxc_posxssp where gl_djh=?"), {kDoc}), 35.0);
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_posxssp where t_zp is null")), QStringLiteral("0"));
    if (posLines == 2) {
        // Grouped, the two G1 rows (2 and 1, at 10) become one line of quantity 3, amount 30, base
        // quantity 3, which leaves 2 POS lines.
        QCOMPARE(num(QStringLiteral("select pos_sl from jxc_posxssp where gl_djh=? and g_sn='G1'"), {kDoc}), 3.0);
        QCOMPARE(num(QStringLiteral("select pos_zje from jxc_posxssp where gl_djh=? and g_sn='G1'"), {kDoc}), 30.0);
        QCOMPARE(num(QStringLiteral("select pos_zsl from jxc_posxssp where gl_djh=? and g_sn='G1'"), {kDoc}), 3.0);
    }

    // The retail head.
    QSqlQuery l =
        openSelect(QStringLiteral("select ls_xsrq,ls_yfje,ls_sfje,ls_yhje,ls_lr,ls_kmmc,ls_status,ls_checker,"
                                  "ls_chkrq,ls_dhbz,pos_xj,u_sn,ls_note,ls_jsfs from jxc_lsxsd where gl_djh=?"),
                   {kDoc});
    QVERIFY(l.next());
    // The POS head always carries the time; the retail date carries it only when cs_cs014 is set.
    QCOMPARE(l.value(0).toString(),
             cs014.isEmpty() ? QStringLiteral("2025-03-10") : QStringLiteral("2025-03-10 09:30:00"));
    QCOMPARE(l.value(1).toDouble(), 35.0);
    QCOMPARE(l.value(2).toDouble(), 35.0);
    QCOMPARE(l.value(3).toDouble(), 0.0);
    // Cost is G1 3 × 6 plus G2 1 × 3 = 21; 35 − 21 = 14. The dropped G3 line adds no cost.
    QCOMPARE(l.value(4).toDouble(), 14.0); // 35 - (3 × 6 + 3)
    QCOMPARE(l.value(5).toString(), QStringLiteral("现金"));
    QCOMPARE(l.value(6).toInt(), 1);
    QCOMPARE(l.value(7).toString(), kOp);
    QCOMPARE(l.value(8).toString(), QStringLiteral("2025-03-10"));
    QCOMPARE(l.value(9).toInt(), 1);
    QCOMPARE(l.value(10).toDouble(), 50.0);
    QCOMPARE(l.value(11).toString(), kSeller);
    QCOMPARE(l.value(12).toString(), QStringLiteral(" 常客"));
    QCOMPARE(l.value(13).toString(), QStringLiteral("0"));

    // The basket rows were completed (base quantity follows the edited quantity) and the empty one dropped.
    QCOMPARE(count(QStringLiteral("jxc_lsxssp"), kDoc), 3);
    // Any row whose base quantity, issued quantity, amounts, tax price or total cost disagrees
    // with its quantity is counted; zero shows the save completed every row.
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_lsxssp where gl_djh=? and (ls_zsl<>ls_sl or ls_cksl<>ls_sl "
                                "or ls_je<>ls_zje or ls_taxdj<>ls_dj or ls_zcb<>ls_cbj*ls_sl)"),
                 {kDoc}),
             QStringLiteral("0"));

    // The posting ran: ledger, stock, cash journal, receivables, counter.
    QCOMPARE(count(QStringLiteral("jxc_goodslist"), kDoc), 3);
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_goodslist where gl_djh=? and gl_fdmc='99'"), {kDoc}),
             QStringLiteral("3"));
    // G1 loses 3 units (10 → 7) in the batch, the warehouse and the goods row; G2 loses 1 (5 → 4);
    // G3, whose line was dropped, stays at 8.
    QCOMPARE(num(QStringLiteral("select t_sl from jxc_tkc where g_sn='G1'")), 7.0);
    QCOMPARE(num(QStringLiteral("select t_sl from jxc_tkc where g_sn='G2'")), 4.0);
    QCOMPARE(num(QStringLiteral("select t_sl from jxc_tkc where g_sn='G3'")), 8.0);
    QCOMPARE(num(QStringLiteral("select kc_sl from jxc_kcsp where g_sn='G1'")), 7.0);
    QCOMPARE(num(QStringLiteral("select g_kc from jxc_goods where g_sn='G1'")), 7.0);
    QCOMPARE(num(QStringLiteral("select xj_je from jxc_xjyh where gl_djh=?"), {kDoc}), 35.0);
    QCOMPARE(count(QStringLiteral("jxc_ysyfk"), kDoc), 1);
    QCOMPARE(num(QStringLiteral("select u_xspl from jxc_user where u_sn=?"), {kSeller}), 2.0);
}

void TstPayment::cutAndRoundingOff_data()
{
    QTest::addColumn<QString>("xsjgts");
    QTest::newRow("rounding line") << u"1"_s;
    QTest::newRow("spread over the lines") << u"0"_s;
}

// The amount due is cut to one decimal (18.05 → 18.0) and 0.30 is rounded off: 0.35 is written off
// in all, and heads, lines, ledger and cash journal agree on 17.70 received.
void TstPayment::cutAndRoundingOff()
{
    QFETCH(QString, xsjgts);
    TestDb db;
    shop();
    params().cs_posfkws = QStringLiteral("1");
    params().cs_xsjgts = xsjgts;
    basketLine(kDoc, {QStringLiteral("G1"), 1, 10, 6, kB1});
    basketLine(kDoc, {QStringLiteral("G2"), 1, 5.05, 3, kC1});
    basketLine(kDoc, {QStringLiteral("G3"), 1, 3, 1, kM1});
    // Worked cut: 10 + 5.05 + 3 = 18.05, cut to one decimal gives 18.0.
    QCOMPARE(basketAmountDue(kDoc, kOp), 18.0);

    // 17.7 in cash plus 0.3 rounding-off pays the 18.0; written off is the 0.05 cut plus 0.3 =
    // 0.35, and 18.05 − 0.35 = 17.7 received.
    PaidSale sale = cashSale(17.7);
    sale.rounding = 0.3;
    const SavedSale r = savePaidSale(sale);
    QCOMPARE(r.writtenOff, 0.35);
    QCOMPARE(r.change, 0.0);

    QCOMPARE(num(QStringLiteral("select pos_yfje from jxc_posxsd where gl_djh=?"), {kDoc}), 17.7);
    QCOMPARE(num(QStringLiteral("select pos_sfje from jxc_posxsd where gl_djh=?"), {kDoc}), 17.7);
    QCOMPARE(num(QStringLiteral("select pos_mlje from jxc_posxsd where gl_djh=?"), {kDoc}), 0.35);
    QCOMPARE(num(QStringLiteral("select pos_yhje from jxc_posxsd where gl_djh=?"), {kDoc}), 0.35);
    // POS lines keep the basket total of 18.05, while retail lines and ledger sum to 17.7; those
    // sums are rounded to 6 places because adding doubles leaves noise.
    QCOMPARE(num(QStringLiteral("select sum(pos_zje) from jxc_posxssp where gl_djh=?"), {kDoc}), 18.05);
    QCOMPARE(num(QStringLiteral("select ls_sfje from jxc_lsxsd where gl_djh=?"), {kDoc}), 17.7);
    QCOMPARE(num(QStringLiteral("select ls_yhje from jxc_lsxsd where gl_djh=?"), {kDoc}), 0.35);
    QCOMPARE(roundTo(num(QStringLiteral("select sum(ls_zje) from jxc_lsxssp where gl_djh=?"), {kDoc}), 6), 17.7);
    QCOMPARE(roundTo(num(QStringLiteral("select sum(gl_zje) from jxc_goodslist where gl_djh=?"), {kDoc}), 6), 17.7);
    QCOMPARE(num(QStringLiteral("select xj_je from jxc_xjyh where gl_djh=?"), {kDoc}), 17.7);
    // With a rounding line the write-off is its own line of −0.35 under goods 00000000 and ls_yfje
    // stays 18.05; spread over the lines there are still three rows and ls_yfje is 17.7.
    if (xsjgts == QLatin1String("1")) {
        QCOMPARE(num(QStringLiteral("select ls_zje from jxc_lsxssp where gl_djh=? and g_sn='00000000'"), {kDoc}),
                 -0.35);
        QCOMPARE(num(QStringLiteral("select ls_yfje from jxc_lsxsd where gl_djh=?"), {kDoc}), 18.05);
    } else {
        QCOMPARE(count(QStringLiteral("jxc_lsxssp"), kDoc), 3);
        QCOMPARE(num(QStringLiteral("select ls_yfje from jxc_lsxsd where gl_djh=?"), {kDoc}), 17.7);
    }
}

void TstPayment::failureLeavesNothing()
{
    TestDb db;
    shop();
    // With the rounding line on, the 0.5 rounding-off gives the ledger a fourth row, which the
    // retry checks.
    params().cs_xsjgts = QStringLiteral("1");
    basket35();
    // Taken before the trigger exists, so the comparison after dropping it covers every table.
    const QStringList before = snapshot();

    // The ledger insert fails after the heads, lines, completed basket, cash journal and
    // receivables were written: all of it goes.
    injectLedgerFailure(true);
    // 34.5 + 0.5 = 35, a payment that would pass; only the injected trigger makes it fail.
    PaidSale sale = cashSale(34.5);
    sale.rounding = 0.5;
    try {
        savePaidSale(sale);
        QFAIL("the save must fail");
    } catch (const TillError& e) {
        QVERIFY2(e.message().contains(QLatin1String("injected ledger failure")), qPrintable(e.message()));
    }
    // The trigger is dropped before the snapshot so both snapshots see the same schema-free table
    // contents and the retry can post.
    injectLedgerFailure(false);
    QCOMPARE(snapshot(), before);

    // The same basket is then paid once.
    const SavedSale r = savePaidSale(sale);
    QCOMPARE(r.docNumber, kDoc);
    QCOMPARE(count(QStringLiteral("jxc_posxsd"), kDoc), 1);
    QCOMPARE(count(QStringLiteral("jxc_lsxsd"), kDoc), 1);
    QCOMPARE(count(QStringLiteral("jxc_posxssp"), kDoc), 3);
    QCOMPARE(count(QStringLiteral("jxc_xjyh"), kDoc), 1);
    QCOMPARE(count(QStringLiteral("jxc_goodslist"), kDoc), 4); // three lines and the rounding line
    QCOMPARE(num(QStringLiteral("select t_sl from jxc_tkc where g_sn='G1'")), 7.0);
    QCOMPARE(num(QStringLiteral("select u_xspl from jxc_user where u_sn=?"), {kSeller}), 2.0);
}

void TstPayment::paidTwiceRefused()
{
    TestDb db;
    shop();
    basket35();
    // The first save empties the basket; the second, under the same number, must be refused as
    // already paid and write nothing at all.
    savePaidSale(cashSale(35));
    const QStringList after = snapshot();
    try {
        savePaidSale(cashSale(35));
        QFAIL("a paid basket must not be stored again");
    } catch (const TillError& e) {
        QCOMPARE(e.message(), QString::fromUtf8(kMsgAlreadyPaid));
    }
    QCOMPARE(snapshot(), after);
}

void TstPayment::numberHeldByAnotherTill()
{
    TestDb db;
    shop();
    // Another cashier's basket started under the same number.
    const qint64 theirs = basketLine(kDoc, {QStringLiteral("G3"), 2, 3, 1, kM1, QStringLiteral("收银员乙")});
    basket35();
    const SavedSale r = savePaidSale(cashSale(40));
    QVERIFY(r.docNumber != kDoc);
    // The fresh number keeps the prefix of kDoc, and nothing is written under kDoc itself.
    QVERIFY(r.docNumber.startsWith(QLatin1String("XS250310")));
    QCOMPARE(count(QStringLiteral("jxc_posxsd"), kDoc), 0);
    QCOMPARE(count(QStringLiteral("jxc_lsxssp"), r.docNumber), 3);
    QCOMPARE(num(QStringLiteral("select sum(pos_zje) from jxc_posxssp where gl_djh=?"), {r.docNumber}), 35.0);
    QCOMPARE(num(QStringLiteral("select ls_sfje from jxc_lsxsd where gl_djh=?"), {r.docNumber}), 35.0);
    // Their line is where it was, untouched.
    QCOMPARE(val(QStringLiteral("select gl_djh from jxc_lsxssp where id=?"), {theirs}), kDoc);
    // Their row was not completed: its base quantity is still the entry value 1 rather than its
    // quantity 2, and G3 stock is still 8.
    QCOMPARE(num(QStringLiteral("select ls_zsl from jxc_lsxssp where id=?"), {theirs}), 1.0);
    QCOMPARE(num(QStringLiteral("select t_sl from jxc_tkc where g_sn='G3'")), 8.0);
}

// Two tills sell the last unit of a batch at the same moment with negative stock off: both saw
// the unit when their dialogs opened, exactly one sale goes through.
void TstPayment::lastUnitSoldOnce()
{
    TestDb db;
    shop();
    // Only one unit of G3 is left in its batch, so each basket alone passes the stock check.
    execSql(QStringLiteral("update jxc_tkc set t_sl=1 where g_sn='G3'"));
    const QString docA = QStringLiteral("XS25031010001");
    const QString docB = QStringLiteral("XS25031010002");
    basketLine(docA, {QStringLiteral("G3"), 1, 3, 1, kM1});
    basketLine(docB, {QStringLiteral("G3"), 1, 3, 1, kM1});
    QVERIFY(checkBatchStock(docA, kWh).isEmpty());
    QVERIFY(checkBatchStock(docB, kWh).isEmpty());

    // Each thread counts successes atomically and appends failures under the mutex, since both
    // finish at about the same time.
    std::atomic<int> paid{0};
    QStringList errors;
    QMutex lock;
    auto till = [&](const QString& name, const QString& doc) {
        // Each thread opens and uses its own named connection, so the two saves run as separate
        // transactions.
        Db::openExtra(name);
        Db::useForThisThread(name);
        try {
            savePaidSale(cashSale(3, doc));
            ++paid;
        } catch (const TillError& e) {
            QMutexLocker l(&lock);
            errors << e.message();
        }
        // The connection is closed and the thread's choice cleared before the thread ends;
        // removeDatabase follows only after both joins, when no thread still uses it.
        Db::connection().close();
        Db::useForThisThread(QString());
    };
    std::thread a(till, QStringLiteral("tillA"), docA);
    std::thread b(till, QStringLiteral("tillB"), docB);
    a.join();
    b.join();
    QSqlDatabase::removeDatabase(QStringLiteral("tillA"));
    QSqlDatabase::removeDatabase(QStringLiteral("tillB"));

    QCOMPARE(paid.load(), 1);
    QCOMPARE(errors.size(), 1);
    // The losing till is refused with the G3 stock message, the same one checkBatchStock gives, so
    // the stock is checked again inside the save.
    QVERIFY2(errors.first().endsWith(QStringLiteral("“G3”：不能销售！")), qPrintable(errors.first()));
    // The batch ends at 0, never −1, with one head of each kind and one ledger row.
    QCOMPARE(num(QStringLiteral("select t_sl from jxc_tkc where g_sn='G3'")), 0.0);
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_posxsd")), QStringLiteral("1"));
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_lsxsd")), QStringLiteral("1"));
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_goodslist")), QStringLiteral("1"));
}

void TstPayment::memberAndRefusals()
{
    TestDb db;
    shop();
    // Member M001 has number 8001; the sale is looked up by that number and stored with the M001
    // key.
    insertRow(QStringLiteral("jxc_hyxx"), {{u"hy_sn"_s, u"M001"_s},
                                           {u"hy_bh"_s, u"8001"_s},
                                           {u"hy_name"_s, QStringLiteral("张三")},
                                           {u"hy_zje"_s, 0},
                                           {u"hy_zhje"_s, 100},
                                           {u"hy_jf"_s, 0},
                                           {u"hy_cs"_s, 0}});
    basket35();
    const QStringList before = snapshot();

    // Refusals of the save itself leave everything as it was.
    PaidSale bad = cashSale(30);
    bad.memberNumber = QStringLiteral("8001");
    QVERIFY_THROWS_EXCEPTION(TillError, savePaidSale(bad));
    bad = cashSale(36);
    bad.rounding = -1;
    QVERIFY_THROWS_EXCEPTION(TillError, savePaidSale(bad));
    bad = cashSale(15);
    bad.tenders[Tender::StoredValue] = 20;
    try {
        savePaidSale(bad);
        QFAIL("the card needs a member");
    } catch (const TillError& e) {
        QCOMPARE(e.message(), QString::fromUtf8(kMsgCardWithoutMember));
    }
    QCOMPARE(snapshot(), before);

    // A member's sale is stored with the member's key and posted onto the account.
    PaidSale sale = cashSale(35);
    sale.memberNumber = QStringLiteral("8001");
    const SavedSale r = savePaidSale(sale);
    QCOMPARE(r.memberSn, QStringLiteral("M001"));
    QCOMPARE(val(QStringLiteral("select hy_sn from jxc_posxsd where gl_djh=?"), {kDoc}), QStringLiteral("M001"));
    QCOMPARE(val(QStringLiteral("select hy_sn from jxc_lsxsd where gl_djh=?"), {kDoc}), QStringLiteral("M001"));
    // The sale is cash, so hy_zhje stays 100; hy_zje goes from 0 to 35 and hy_cs from 0 to 1.
    QCOMPARE(num(QStringLiteral("select hy_zhje from jxc_hyxx where hy_sn='M001'")), 100.0);
    QCOMPARE(num(QStringLiteral("select hy_zje from jxc_hyxx where hy_sn='M001'")), 35.0);
    QCOMPARE(num(QStringLiteral("select hy_cs from jxc_hyxx where hy_sn='M001'")), 1.0);
}

QTEST_MAIN(TstPayment)
#include "tst_payment.moc"
