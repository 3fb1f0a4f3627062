// A till killed at random moments while it rings up, pays and posts sales: after every kill the
// database holds whole sales only, stock and the cash balance agree with the ledgers, and the
// basket that was being paid is paid exactly once when the till comes back.
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "pos/basket.h"
#include "pos/basketrows.h"
#include "pos/goodslookup.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

const QString kWarehouse = QStringLiteral("100001");
const QString kCashier = QStringLiteral("收银员");
const QString kTill = QStringLiteral("till-under-test");
const QStringList kScans = {QStringLiteral("6920356101036"), QStringLiteral("6920356101012"),
                            QStringLiteral("6921873101127")};

double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

void logIn()
{
    TestDb::loginAs(kCashier);
    session().tillId = kTill;
    loadSystemParams();
}

SavedSale pay(const QString& doc)
{
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = kCashier;
    sale.salespersonSn = QStringLiteral("100001");
    sale.warehouseSn = kWarehouse;
    sale.tenders[Tender::Cash] = basketAmountDue(doc, kCashier) + 1;
    return savePaidSale(sale);
}

// The child: a till that sells until it is killed, telling each basket's number before paying it.
int runTill(const QString& target)
{
    Db::open(DbTarget::parse(target));
    logIn();
    QTextStream out(stdout);
    for (;;) {
        QString doc = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
        for (const QString& code : kScans) {
            const LookupResult r = setFilterGoods(code, kWarehouse);
            RingUpInput in;
            in.docNumber = doc;
            in.operatorName = kCashier;
            in.price.goods = r.rows.first();
            in.price.warehouseSn = kWarehouse;
            doc = selectGoods(in).line.docNumber;
        }
        out << u"basket "_s << doc << Qt::endl;
        const SavedSale s = pay(doc);
        out << u"paid "_s << s.docNumber << Qt::endl;
    }
}

struct Batch {
    QString goods, batch;
    double start = 0;
};

} // namespace

class TstKillPosting : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void killedWhilePosting()
    {
        TestDb db(TestDb::Demo);
        logIn();
        params().cs_kc = QStringLiteral("1"); // stock may run out over many sales
        execSql(u"update jxc_xtcs set cs_kc='1'"_s);
        const int kills = db.postgres() ? 12 : 50;

        QList<Batch> batches;
        {
            QSqlQuery q =
                openSelect(u"select g_sn,t_ph,t_sl from jxc_tkc where ck_sn=? order by g_sn,t_ph"_s, {kWarehouse});
            while (q.next())
                batches.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toDouble()});
        }
        const double cashStart = num(u"select sum(xj_je) from jxc_xjyh"_s);
        const double salesStart = num(u"select count(*) from jxc_lsxsd"_s);
        const double linesStart = num(u"select count(*) from jxc_lsxssp"_s);
        // The demo shop's own sales are not the test's: only sales made here are checked whole.
        execSql(u"update jxc_lsxsd set ls_note='before the test'"_s);

        int baskets = 0;
        QRandomGenerator rnd(20261212);
        for (int k = 0; k < kills; ++k) {
            QProcess till;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TILL_KILL_CHILD"), db.target());
            env.insert(QStringLiteral("TILL_HOME"), db.home());
            till.setProcessEnvironment(env);
            till.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(till.waitForStarted());
            // Let it sell a sale or two, then kill it while it pays the next one.
            const int wantBaskets = 1 + int(rnd.bounded(2));
            QString last;
            int seen = 0;
            QByteArray buffered;
            while (seen < wantBaskets && till.state() == QProcess::Running) {
                till.waitForReadyRead(5000);
                buffered += till.readAllStandardOutput();
                while (buffered.contains('\n')) {
                    const int nl = buffered.indexOf('\n');
                    const QString line = QString::fromUtf8(buffered.left(nl));
                    buffered.remove(0, nl + 1);
                    if (line.startsWith(QLatin1String("basket "))) {
                        last = line.mid(7);
                        ++seen;
                        ++baskets;
                    }
                }
            }
            QVERIFY2(till.state() == QProcess::Running, till.readAllStandardError().constData());
            QThread::usleep(rnd.bounded(60000)); // somewhere inside the payment and posting
            till.kill();
            till.waitForFinished();
            // Baskets the child started after `last` was read are counted from what it printed.
            buffered += till.readAllStandardOutput();
            for (const QByteArray& l : buffered.split('\n'))
                if (l.startsWith("basket ")) {
                    last = QString::fromUtf8(l.mid(7));
                    ++baskets;
                }

            // The restarted till shows what its basket holds (the sale being paid when it died, or
            // the lines of the one being rung up) and the cashier pays it: once.
            QStringList open;
            {
                QSqlQuery q = openSelect(u"select distinct gl_djh from jxc_lsxssp where a_name=? and ls_till=?"_s,
                                         {kCashier, kTill});
                while (q.next())
                    open << q.value(0).toString();
            }
            QVERIFY(open.size() <= 1);
            for (const QString& doc : open)
                pay(doc);
            checkWholeSales();
        }

        // Every basket was paid, nothing is left in a basket, and at least the baskets seen were sold.
        QVERIFY(num(u"select count(*) from jxc_lsxsd"_s) - salesStart >= baskets);
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where coalesce(ls_till,'')<>''"_s), 0.0);
        QVERIFY(num(u"select count(*) from jxc_lsxssp"_s) - linesStart >= baskets * kScans.size());
        // Stock moved by exactly what the goods ledger says was sold.
        for (const Batch& b : batches) {
            const double sold = num(u"select coalesce(sum(gl_sl),0) from jxc_goodslist where gl_flag='xs' and g_sn=? "_s
                                    u"and coalesce(t_ph,'')=? and ck_sn=?"_s,
                                    {b.goods, b.batch, kWarehouse});
            QCOMPARE(roundTo(num(u"select t_sl from jxc_tkc where ck_sn=? and g_sn=? and coalesce(t_ph,'')=?"_s,
                                 {kWarehouse, b.goods, b.batch}),
                             6),
                     roundTo(b.start - sold, 6));
        }
        // The cash account's running balance is the sum of its rows.
        const double cash = num(u"select sum(xj_je) from jxc_xjyh"_s) - cashStart;
        QCOMPARE(
            roundTo(cash, 6),
            roundTo(num(u"select sum(ls_sfje) from jxc_lsxsd where coalesce(ls_note,'')<>'before the test'"_s), 6));
        QCOMPARE(
            roundTo(num(u"select xj_ljje from jxc_xjyh where xj_kmmc='现金' order by xj_rq desc,id desc limit 1"_s), 6),
            roundTo(num(u"select sum(xj_je) from jxc_xjyh where xj_kmmc='现金' and xj_chk='1'"_s), 6));
    }

  private:
    // Each stored sale is whole: POS head and lines, retail head and lines, one goods-ledger row per
    // line, one cash-journal and one receivables row; nothing exists for a sale that is not stored.
    static void checkWholeSales()
    {
        QSqlQuery q = openSelect(u"select gl_djh from jxc_lsxsd where coalesce(ls_note,'')<>'before the test'"_s);
        int sales = 0;
        while (q.next()) {
            ++sales;
            const QString d = q.value(0).toString();
            // The lines of the goods (a rounding line may come on top), each posted once.
            const double lines = num(u"select count(*) from jxc_lsxssp where gl_djh=? and g_sn<>'00000000'"_s, {d});
            QVERIFY2(lines >= 1, qPrintable(d));
            QCOMPARE(num(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {d}), 1.0);
            QCOMPARE(num(u"select count(*) from jxc_posxssp where gl_djh=?"_s, {d}), lines);
            QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_djh=?"_s, {d}),
                     num(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {d}));
            QCOMPARE(num(u"select count(*) from jxc_xjyh where gl_djh=?"_s, {d}), 1.0);
            QCOMPARE(num(u"select count(*) from jxc_ysyfk where gl_djh=?"_s, {d}), 1.0);
        }
        QCOMPARE(num(u"select count(*) from jxc_posxsd a where not exists (select 1 from jxc_lsxsd b where "_s
                     u"b.gl_djh=a.gl_djh and coalesce(b.ls_note,'')='before the test')"_s),
                 double(sales));
        QCOMPARE(
            num(u"select count(distinct a.gl_djh) from jxc_goodslist a where a.gl_flag='xs' and not exists "_s
                u"(select 1 from jxc_lsxsd b where b.gl_djh=a.gl_djh and coalesce(b.ls_note,'')='before the test')"_s),
            double(sales));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString child = qEnvironmentVariable("TILL_KILL_CHILD");
    if (!child.isEmpty()) {
        try {
            return runTill(child);
        } catch (const TillError& e) {
            QTextStream(stderr) << e.message() << Qt::endl;
            return 1;
        }
    }
    TstKillPosting t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_kill_posting.moc"
