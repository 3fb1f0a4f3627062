// Running balances of the cash journal, receivables and invoice register: the walk a posting does from its new
// row gives what a walk over the whole book gives, for rows at the end and rows back-dated between others.
#include <QtTest>

#include "checkout/posting.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "testdb.h"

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
    QSqlQuery q = openSelect(QStringLiteral("select id,%1 from %2 order by id").arg(b.balance, b.table));
    while (q.next())
        m.insert(q.value(0).toLongLong(), numText(roundTo(q.value(1).toDouble(), 4)));
    return m;
}

// Each party's balances are the running sums of its rows in (date, id) order.
void checkRunningSums(const Book& b)
{
    QMap<QString, double> sum;
    QSqlQuery q = openSelect(QStringLiteral("select %1,%2,%3 from %4 where %5 order by %6,id")
                                 .arg(b.party, b.change, b.balance, b.table, b.rows, b.date));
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
    insertRow(QStringLiteral("jxc_xjyh"),
              {{"xj_rq", date}, {"xj_je", amount}, {"xj_kmmc", account}, {"xj_chk", approved}, {"xj_ljje", 0}});
}
void receivable(const QString& party, const QString& date, double opening, double payable, double paid)
{
    insertRow(QStringLiteral("jxc_ysyfk"), {{"k_ghskh", party},
                                            {"k_type", QStringLiteral("kh")},
                                            {"k_rq", date},
                                            {"k_qcje", opening},
                                            {"k_yfje", payable},
                                            {"k_sfje", paid},
                                            {"k_ljje", 0}});
}
void invoice(const QString& party, const QString& date, double payable, double invoiced, int check = 1)
{
    insertRow(QStringLiteral("jxc_fpdjb"), {{"fp_ghskh", party},
                                            {"fp_type", QStringLiteral("kh")},
                                            {"fp_rq", date},
                                            {"fp_check", check},
                                            {"fp_qcje", 0},
                                            {"fp_yfje", payable},
                                            {"fp_kpje", invoiced},
                                            {"fp_ljje", 0}});
}

// Books of two customers and two accounts over three days, rows written out of date order, with
// rows that carry no balance (unapproved journal rows, unchecked invoices) in between.
void fixture()
{
    insertRow(QStringLiteral("jxc_khxx"), {{"kh_sn", "K1"}, {"kh_name", "甲"}, {"kh_lwje", 0}});
    insertRow(QStringLiteral("jxc_khxx"), {{"kh_sn", "K2"}, {"kh_name", "乙"}, {"kh_lwje", 0}});
    cash("2024-05-02", 10);
    cash("2024-05-04", 5);
    cash("2024-05-02", 7);
    cash("2024-05-02", 99, QStringLiteral("银行"));
    cash("2024-05-03", 50, QStringLiteral("现金"), QStringLiteral("0"));
    cash("2024-05-03", 2.5);
    cash("2024-05-04", -1.25);
    receivable("K1", "2024-05-02", 20, 10, 4);
    receivable("K1", "2024-05-04", 0, 6, 1);
    receivable("K2", "2024-05-03", 0, 100, 100);
    receivable("K1", "2024-05-03", 0, 3, 0);
    receivable("K1", "2024-05-02", 0, 8, 8.5);
    invoice("K1", "2024-05-02", 10, 3);
    invoice("K1", "2024-05-04", 4, 0);
    invoice("K1", "2024-05-03", 100, 0, 0);
    invoice("K1", "2024-05-03", 9, 9.5);
    invoice("K2", "2024-05-02", 7, 7);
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
        QTest::newRow("after every row") << "2024-05-06";
        QTest::newRow("on the last date") << "2024-05-04";
        QTest::newRow("between dates") << "2024-05-03";
        QTest::newRow("on the first date") << "2024-05-02";
        QTest::newRow("before every row") << "2024-04-30";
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
        const double customerBalance = toNum(getFirstValue("select kh_lwje from jxc_khxx where kh_sn='K1'"));
        QCOMPARE(customerBalance, 20 + 10 - 4 + 6 - 1 + 3 + 8 - 8.5 + 50 - 30);
        QCOMPARE(lastBalance("K1", "kh", "2024-12-31"), customerBalance);

        recalcCashBalance(QStringLiteral("现金"), QStringLiteral("2000-01-01"));
        recalcBalance(QStringLiteral("K1"), QStringLiteral("kh"), QStringLiteral("2000-01-01"));
        recalcInvoiceBalance(QStringLiteral("K1"), QStringLiteral("kh"), QStringLiteral("2000-01-01"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(balances(books[i]), posted[i]);
        QCOMPARE(toNum(getFirstValue("select kh_lwje from jxc_khxx where kh_sn='K1'")), customerBalance);
        // the other customer's and account's rows were never touched
        QCOMPARE(toNum(getFirstValue("select xj_ljje from jxc_xjyh where xj_kmmc='银行'")), 99.0);
        QCOMPARE(toNum(getFirstValue("select kh_lwje from jxc_khxx where kh_sn='K2'")), 0.0);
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
        QCOMPARE(toNum(getFirstValue("select xj_ljje from jxc_xjyh where gl_djh='XS2'")), 1.0);
        QCOMPARE(toNum(getFirstValue("select xj_ljje from jxc_xjyh where xj_kmmc='银行' and gl_djh is null")), 100.0);
        checkRunningSums(kCash);
    }
};

QTEST_GUILESS_MAIN(TstRunningBalance)
#include "tst_running_balance.moc"
