// Running balances of the cash journal, receivables and invoice register: the walk a posting does from its new
// row gives what a walk over the whole book gives, for rows at the end and rows back-dated between others.
#include <QtTest>

#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "ledgers/posting.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

struct Book {
    const char* table;
    const char* party; // column of the party or account
    const char* date;
    const char* balance;
    const char* change; // what a row adds
    const char* rows;   // the rows that carry a balance
};
const Book kCash{"jxc_xjyh", "xj_kmmc", "xj_rq", "xj_ljje", "coalesce(xj_je,0)", "xj_chk='1'"};
const Book kReceivables{
    "jxc_ysyfk",  "k_ghskh", "k_rq", "k_ljje", "coalesce(k_qcje,0)+coalesce(k_yfje,0)-coalesce(k_sfje,0)",
    "k_type='kh'"};
const Book kInvoices{"jxc_fpdjb",
                     "fp_ghskh",
                     "fp_rq",
                     "fp_ljje",
                     "coalesce(fp_qcje,0)+coalesce(fp_yfje,0)-coalesce(fp_kpje,0)",
                     "fp_check<>0 and fp_type='kh'"};

// Every stored balance of the table by row id, counted rows and others alike.
QMap<qint64, QString> balances(const Book& b)
{
    QMap<qint64, QString> m;
    QSqlQuery q = openSelect(
        QStringLiteral("select id,%1 from %2 order by id").arg(QLatin1String(b.balance), QLatin1String(b.table)));
    while (q.next())
        m.insert(q.value(0).toLongLong(), numText(roundTo(q.value(1).toDouble(), 4)));
    return m;
}

// Each party's balances are the running sums of its rows in (date, id) order.
void checkRunningSums(const Book& b)
{
    QMap<QString, double> sum;
    QSqlQuery q = openSelect(QStringLiteral("select %1,%2,%3 from %4 where %5 order by %6,id")
                                 .arg(QLatin1String(b.party), QLatin1String(b.change), QLatin1String(b.balance),
                                      QLatin1String(b.table), QLatin1String(b.rows), QLatin1String(b.date)));
    int n = 0;
    while (q.next()) {
        double& s = sum[q.value(0).toString().toLower()];
        s += q.value(1).toDouble();
        QCOMPARE(roundTo(q.value(2).toDouble(), 4), roundTo(s, 4));
        ++n;
    }
    QVERIFY(n > 0);
}

void cash(const QString& date, double amount, const QString& account = QStringLiteral("现金"),
          const QString& approved = QStringLiteral("1"))
{
    insertRow(QStringLiteral("jxc_xjyh"), {{u"xj_rq"_s, date},
                                           {u"xj_je"_s, amount},
                                           {u"xj_kmmc"_s, account},
                                           {u"xj_chk"_s, approved},
                                           {u"xj_ljje"_s, 0}});
}
void receivable(const QString& party, const QString& date, double opening, double payable, double paid)
{
    insertRow(QStringLiteral("jxc_ysyfk"), {{u"k_ghskh"_s, party},
                                            {u"k_type"_s, QStringLiteral("kh")},
                                            {u"k_rq"_s, date},
                                            {u"k_qcje"_s, opening},
                                            {u"k_yfje"_s, payable},
                                            {u"k_sfje"_s, paid},
                                            {u"k_ljje"_s, 0}});
}
void invoice(const QString& party, const QString& date, double payable, double invoiced, int check = 1)
{
    insertRow(QStringLiteral("jxc_fpdjb"), {{u"fp_ghskh"_s, party},
                                            {u"fp_type"_s, QStringLiteral("kh")},
                                            {u"fp_rq"_s, date},
                                            {u"fp_check"_s, check},
                                            {u"fp_qcje"_s, 0},
                                            {u"fp_yfje"_s, payable},
                                            {u"fp_kpje"_s, invoiced},
                                            {u"fp_ljje"_s, 0}});
}

// Books of two customers and two accounts over three days, rows written out of date order, with
// rows that carry no balance (unapproved journal rows, unchecked invoices) in between.
void fixture()
{
    insertRow(QStringLiteral("jxc_khxx"), {{u"kh_sn"_s, u"K1"_s}, {u"kh_name"_s, u"甲"_s}, {u"kh_lwje"_s, 0}});
    insertRow(QStringLiteral("jxc_khxx"), {{u"kh_sn"_s, u"K2"_s}, {u"kh_name"_s, u"乙"_s}, {u"kh_lwje"_s, 0}});
    cash(u"2024-05-02"_s, 10);
    cash(u"2024-05-04"_s, 5);
    cash(u"2024-05-02"_s, 7);
    cash(u"2024-05-02"_s, 99, QStringLiteral("银行"));
    cash(u"2024-05-03"_s, 50, QStringLiteral("现金"), QStringLiteral("0"));
    cash(u"2024-05-03"_s, 2.5);
    cash(u"2024-05-04"_s, -1.25);
    receivable(u"K1"_s, u"2024-05-02"_s, 20, 10, 4);
    receivable(u"K1"_s, u"2024-05-04"_s, 0, 6, 1);
    receivable(u"K2"_s, u"2024-05-03"_s, 0, 100, 100);
    receivable(u"K1"_s, u"2024-05-03"_s, 0, 3, 0);
    receivable(u"K1"_s, u"2024-05-02"_s, 0, 8, 8.5);
    invoice(u"K1"_s, u"2024-05-02"_s, 10, 3);
    invoice(u"K1"_s, u"2024-05-04"_s, 4, 0);
    invoice(u"K1"_s, u"2024-05-03"_s, 100, 0, 0);
    invoice(u"K1"_s, u"2024-05-03"_s, 9, 9.5);
    invoice(u"K2"_s, u"2024-05-02"_s, 7, 7);
    // consistent books to start from
    recalcCashBalance(QStringLiteral("现金"), QStringLiteral("2000-01-01"));
    recalcCashBalance(QStringLiteral("银行"), QStringLiteral("2000-01-01"));
    for (const char* k : {"K1", "K2"}) {
        recalcBalance(QString::fromLatin1(k), QStringLiteral("kh"), QStringLiteral("2000-01-01"));
        recalcInvoiceBalance(QString::fromLatin1(k), QStringLiteral("kh"), QStringLiteral("2000-01-01"));
    }
}

} // namespace

class TstRunningBalance : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // A posting writes one row into each book and walks on from it. Whatever the row's date, the
    // balances it leaves are the ones a walk over the whole book leaves.
    void postedRowWalksLikeTheWholeBook_data()
    {
        QTest::addColumn<QString>("date");
        QTest::newRow("after every row") << u"2024-05-06"_s;
        QTest::newRow("on the last date") << u"2024-05-04"_s;
        QTest::newRow("between dates") << u"2024-05-03"_s;
        QTest::newRow("on the first date") << u"2024-05-02"_s;
        QTest::newRow("before every row") << u"2024-04-30"_s;
    }
    void postedRowWalksLikeTheWholeBook()
    {
        QFETCH(QString, date);
        TestDb db;
        params() = SystemParams{};
        session().curUserName = QStringLiteral("收银员");
        fixture();
        PostingHead h;
        h.djh = QStringLiteral("XS1");
        h.date = date;
        h.docDate = date + QStringLiteral(" 10:00:00");
        h.customerSn = QStringLiteral("K1");
        h.account = QStringLiteral("现金");
        h.received = 30;
        h.invoiced = 12;
        // payable above what was received: the sale moves the receivables and invoice balances too
        writeCashJournal(h, QStringLiteral("商品销售"));
        writeReceivable(h, QStringLiteral("XS"), QStringLiteral("商品销售单"), 50, 0);
        writeInvoiceRow(h, QStringLiteral("XS"), QStringLiteral("商品销售单"), 50, 0);

        const Book books[] = {kCash, kReceivables, kInvoices};
        QList<QMap<qint64, QString>> posted;
        for (const Book& b : books) {
            checkRunningSums(b);
            posted << balances(b);
        }
        const double customerBalance = toNum(getFirstValue(u"select kh_lwje from jxc_khxx where kh_sn='K1'"_s));
        QCOMPARE(customerBalance, 20 + 10 - 4 + 6 - 1 + 3 + 8 - 8.5 + 50 - 30);
        QCOMPARE(lastBalance(u"K1"_s, u"kh"_s, u"2024-12-31"_s), customerBalance);

        recalcCashBalance(QStringLiteral("现金"), QStringLiteral("2000-01-01"));
        recalcBalance(QStringLiteral("K1"), QStringLiteral("kh"), QStringLiteral("2000-01-01"));
        recalcInvoiceBalance(QStringLiteral("K1"), QStringLiteral("kh"), QStringLiteral("2000-01-01"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(balances(books[i]), posted[i]);
        QCOMPARE(toNum(getFirstValue(u"select kh_lwje from jxc_khxx where kh_sn='K1'"_s)), customerBalance);
        // the other customer's and account's rows were never touched
        QCOMPARE(toNum(getFirstValue(u"select xj_ljje from jxc_xjyh where xj_kmmc='银行'"_s)), 99.0);
        QCOMPARE(toNum(getFirstValue(u"select kh_lwje from jxc_khxx where kh_sn='K2'"_s)), 0.0);
    }

    // The first row of an account, dated before the account's other rows: it opens at 0 and
    // every later row moves by its amount.
    void firstRowOfAnAccountBeforeItsOtherRows()
    {
        TestDb db;
        params() = SystemParams{};
        fixture();
        PostingHead h;
        h.djh = QStringLiteral("XS2");
        h.date = QStringLiteral("2024-05-01");
        h.customerSn = QStringLiteral("K2");
        h.account = QStringLiteral("银行");
        h.received = 1;
        writeCashJournal(h, QStringLiteral("商品销售"));
        QCOMPARE(toNum(getFirstValue(u"select xj_ljje from jxc_xjyh where gl_djh='XS2'"_s)), 1.0);
        QCOMPARE(toNum(getFirstValue(u"select xj_ljje from jxc_xjyh where xj_kmmc='银行' and gl_djh is null"_s)),
                 100.0);
        checkRunningSums(kCash);
    }
};

QTEST_GUILESS_MAIN(TstRunningBalance)
#include "tst_running_balance.moc"
