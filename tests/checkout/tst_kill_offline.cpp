// A till killed at random moments while it sells from its copy with the server gone and while it hands the waiting
// sales over once the server is back: afterwards every sale paid offline is on the server exactly once, under the
// number its receipt shows, every document is whole and stock agrees with the ledger.
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include "cashsale.h"
#include "checkout/offlinesale.h"
#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/offlinetill.h"
#include "database/schema.h"
#include "database/tillid.h"
#include "moneyops.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "testdb.h"
#include "tools/demo_shop.h"

using namespace Qt::StringLiterals;
using namespace till;
using namespace till::test;

namespace {

const QString kOffline = QString::fromLatin1(kOfflineConnection);
const QStringList kCodes = {u"6921873101127"_s, u"6920356101012"_s, u"6920356101036"_s};

// One to three of the codes, rung up and paid in cash.
QString sellInCash(QRandomGenerator& rnd)
{
    QStringList codes;
    const int lines = 1 + int(rnd.bounded(3));
    for (int i = 0; i < lines; ++i)
        codes << kCodes.at(int(rnd.bounded(kCodes.size())));
    return sellDemoGoods(codes);
}

// The child: a till whose server is gone sells a few sales from its copy, then the server is back and it hands
// them over; again and again until it is killed. It says what it finished.
int runTill(const QString& server, quint32 seed)
{
    Db::open(DbTarget::parse(server));
    logInCrashCashier();
    Db::openNamed(kOffline, DbTarget::parse(offlineCopyPath()));
    QRandomGenerator rnd(seed);
    QTextStream out(stdout);
    for (;;) {
        Db::useForThisThread(kOffline);
        // The basket the till was killed in is dropped, as the window would start afresh from the copy.
        execSql(u"delete from jxc_lsxssp where ls_till=? and ls_till<>''"_s, {tillId()});
        const int sales = 1 + int(rnd.bounded(3));
        for (int i = 0; i < sales; ++i)
            out << u"sold "_s << sellInCash(rnd) << Qt::endl;
        Db::useForThisThread(QString());
        for (;;) {
            const HandOverResult r = handOverNextOfflineSale();
            if (r.kind == HandOverResult::NothingWaiting)
                break;
            if (r.kind != HandOverResult::Posted && r.kind != HandOverResult::AlreadyPosted) {
                QTextStream(stderr) << r.docNumber << u": "_s << r.error << Qt::endl;
                return 1;
            }
            out << u"handed "_s << r.docNumber << Qt::endl;
        }
    }
}

int count(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p).toInt();
}

} // namespace

class TstKillOffline : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void killedOfflineAndHandingOver()
    {
        TestDb db(TestDb::Demo);
        prepareCrashShop();
        // The till's copy of the shop, prepared like the server, and numbers kept for it.
        QFile(offlineCopyPath()).open(QIODevice::WriteOnly); // an empty file, made a shop below
        Db::openNamed(kOffline, DbTarget::parse(offlineCopyPath()));
        Db::useForThisThread(kOffline);
        createCatalogue();
        buildDemoShop();
        prepareCrashShop();
        Db::useForThisThread(QString());
        QList<NumberBlock> blocks;
        for (int i = 0; i < 3; ++i)
            blocks << claimNumberBlock(tillId(), Clock::today(), 1000);
        Db::useForThisThread(kOffline);
        for (const NumberBlock& b : blocks)
            keepNumberBlock(b);
        Db::useForThisThread(QString());
        Db::closeNamed(kOffline);

        const int kills = db.postgres() ? 100 : 30;
        QRandomGenerator rnd(20261213);
        QStringList sold;
        for (int k = 0; k < kills; ++k) {
            QProcess till;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"TILL_KILL_CHILD"_s, db.target());
            env.insert(u"TILL_KILL_SEED"_s, QString::number(rnd.generate()));
            env.insert(u"TILL_HOME"_s, db.home());
            till.setProcessEnvironment(env);
            till.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(till.waitForStarted());
            // Let it get going, then kill it anywhere: in a sale, in a hand-over, between them.
            QByteArray said;
            const int want = 1 + int(rnd.bounded(4));
            while (int(said.count('\n')) < want && till.state() == QProcess::Running) {
                till.waitForReadyRead(5000);
                said += till.readAllStandardOutput();
            }
            QVERIFY2(till.state() == QProcess::Running, till.readAllStandardError().constData());
            QThread::usleep(rnd.bounded(30000));
            till.kill();
            till.waitForFinished();
            said += till.readAllStandardOutput();
            for (const QByteArray& l : said.split('\n'))
                if (l.startsWith("sold "))
                    sold << QString::fromUtf8(l.mid(5));
            const QStringList whole = wholeDocumentProblems();
            QVERIFY2(whole.isEmpty(), qPrintable(whole.join(u"; "_s)));
        }

        // The server is back for good: everything still waiting goes over.
        logInCrashCashier();
        Db::openNamed(kOffline, DbTarget::parse(offlineCopyPath()));
        for (;;) {
            const HandOverResult r = handOverNextOfflineSale();
            if (r.kind == HandOverResult::NothingWaiting)
                break;
            QVERIFY2(r.kind == HandOverResult::Posted || r.kind == HandOverResult::AlreadyPosted, qPrintable(r.error));
        }
        Db::useForThisThread(kOffline);
        const int paidOffline = count(u"select count(*) from jxc_posxsd"_s);
        const int queued = count(u"select count(*) from pos_offline_queue"_s);
        const int waiting = count(u"select count(*) from pos_offline_queue where os_sent=0"_s);
        QStringList copyNumbers;
        {
            QSqlQuery q = openSelect(u"select gl_djh from pos_offline_queue order by id"_s);
            while (q.next())
                copyNumbers << q.value(0).toString();
        }
        Db::useForThisThread(QString());
        // Every sale the copy holds is queued, every sale the child finished is in the copy, none waits.
        QCOMPARE(queued, paidOffline);
        QCOMPARE(waiting, 0);
        for (const QString& doc : sold)
            QVERIFY2(copyNumbers.contains(doc), qPrintable(doc));
        // On the server each exactly once, under its own number.
        QCOMPARE(count(u"select count(*) from pos_offline_sale"_s), queued);
        for (const QString& doc : copyNumbers) {
            QVERIFY2(count(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {doc}) == 1, qPrintable(doc));
            QVERIFY2(count(u"select count(*) from jxc_lsxsd where gl_djh=?"_s, {doc}) == 1, qPrintable(doc));
        }
        QCOMPARE(count(u"select count(*) from jxc_lsxssp where ls_till<>''"_s), 0);
        const QStringList after = wholeDocumentProblems() + ledgerProblems();
        QVERIFY2(after.isEmpty(), qPrintable(after.join(u"; "_s)));
        qInfo("%d kills, %d sales paid offline, each on the server once", kills, int(queued));
        Db::closeNamed(kOffline);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString child = qEnvironmentVariable("TILL_KILL_CHILD");
    if (!child.isEmpty()) {
        try {
            return runTill(child, quint32(qEnvironmentVariableIntValue("TILL_KILL_SEED")));
        } catch (const TillError& e) {
            QTextStream(stderr) << e.message() << Qt::endl;
            return 1;
        }
    }
    TstKillOffline t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_kill_offline.moc"
