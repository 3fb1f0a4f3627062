// The power goes off at random moments while the till books sales, returns, recharges, redemptions, cash
// movements and handovers, or while a backup is being written: of the writes the disk had not been told to
// keep (since each file's last sync), an arbitrary subset of pages is lost. Every time the shop file opens
// again it passes the full integrity check, every document is whole or absent, every document the till had
// reported saved is there, and every finished backup passes its check.
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <thread>

#include "core/clock.h"
#include "core/error.h"
#include "database/backup.h"
#include "database/db.h"
#include "database/shopfile.h"
#include "moneyops.h"
#include "powercut.h"
#include "testdb.h"

using namespace Qt::StringLiterals;
using namespace till;
using namespace till::test;

namespace {

constexpr int kBackupKind = 100; // besides the money operations: a backup while sales go on

QString kindName(int kind)
{
    return kind == kBackupKind ? u"backup"_s : moneyOpName(MoneyOp(kind));
}

void say(const QString& line)
{
    const QByteArray b = line.toUtf8() + '\n';
    (void)!::write(1, b.constData(), size_t(b.size())); // unbuffered: the process may stop at any moment
}

// One operation of `kind`, from planning to the till's "saved".
void bookOne(MoneyOp kind, int serial, bool announce)
{
    PlannedOp plan = planMoneyOp(kind, serial);
    if (plan.key.isEmpty()) {
        // A return needs a sale to take back first.
        bookOne(kind == MoneyOp::MemberReturn ? MoneyOp::MemberSale : MoneyOp::Sale, serial + 1000, false);
        plan = planMoneyOp(kind, serial);
    }
    plan = prepareMoneyOp(plan);
    if (announce)
        say(u"booking "_s + moneyOpText(plan));
    doMoneyOp(plan);
    say(u"saved "_s + moneyOpText(plan));
}

// The child: a till on the power-cut disk. Calibrating, it books each kind once and says how many writes and
// syncs it took; otherwise it books a few operations, then the one of `kind` with the power cut somewhere
// within its writes, and goes on booking until the power is gone.
int runTill(const QString& target, int kind, quint32 seed, qint64 expectedOps)
{
    installPowerCutVfs();
    Db::open(DbTarget::parse(target));
    logInCrashCashier();
    QRandomGenerator rnd(seed);
    const QList<MoneyOp> ops = allMoneyOps();
    if (kind < 0) {
        for (MoneyOp op : ops) {
            bookOne(op, 1, false); // a first one prepares what the kind needs
            const qint64 before = powerCutOps();
            bookOne(op, 2, false);
            say(u"ops %1 %2"_s.arg(int(op)).arg(powerCutOps() - before));
        }
        const qint64 before = powerCutOps();
        const BackupRun run = runBackup(Db::target().path, tillPath(u"data/backup"_s), {}, Clock::now());
        say(u"ops %1 %2"_s.arg(kBackupKind).arg(powerCutOps() - before));
        return run.ok() ? 0 : 1;
    }
    // Half the tills checkpoint their log every few pages instead of every thousand, so that cuts also land
    // while pages move from the log into the file.
    if (rnd.bounded(2) == 0)
        execSql(u"pragma wal_autocheckpoint=%1"_s.arg(4 + rnd.bounded(60)));
    int serial = int(rnd.bounded(1000000));
    for (int i = int(rnd.bounded(3)); i > 0; --i)
        bookOne(ops.at(int(rnd.bounded(int(ops.size())))), ++serial, false);
    // Anywhere in the operation, or just after it was reported saved.
    const qint64 cutAfter = 1 + rnd.bounded(expectedOps + 2);
    if (kind == kBackupKind) {
        std::thread backup([] {
            runBackup(Db::target().path, tillPath(u"data/backup"_s), {}, Clock::now());
            say(u"backup done"_s);
        });
        backup.detach();
        armPowerCut(cutAfter, seed);
        say(u"booking backup"_s);
        for (;;)
            bookOne(MoneyOp::Sale, ++serial, false);
    }
    PlannedOp plan = planMoneyOp(MoneyOp(kind), ++serial);
    if (plan.key.isEmpty()) {
        bookOne(kind == int(MoneyOp::MemberReturn) ? MoneyOp::MemberSale : MoneyOp::Sale, ++serial, false);
        plan = planMoneyOp(MoneyOp(kind), serial);
    }
    plan = prepareMoneyOp(plan);
    say(u"booking "_s + moneyOpText(plan));
    armPowerCut(cutAfter, seed);
    doMoneyOp(plan);
    say(u"saved "_s + moneyOpText(plan));
    for (int i = 0; i < 50; ++i)
        bookOne(ops.at(int(rnd.bounded(int(ops.size())))), ++serial, false);
    cutPowerNow(seed);
}

struct Child {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QStringList lines;
    QByteArray errors;
};

Child runChild(const TestDb& db, int kind, quint32 seed, qint64 expected)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TILL_CUT_CHILD"_s, db.target());
    env.insert(u"TILL_CUT_KIND"_s, QString::number(kind));
    env.insert(u"TILL_CUT_SEED"_s, QString::number(seed));
    env.insert(u"TILL_CUT_OPS"_s, QString::number(expected));
    env.insert(u"TILL_HOME"_s, db.home());
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {});
    Child c;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    c.exitCode = p.exitCode();
    c.status = p.exitStatus();
    c.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    c.errors = p.readAllStandardError();
    return c;
}

} // namespace

class TstPowerCut : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void powerCuts()
    {
        TestDb db(TestDb::Demo);
        if (db.postgres())
            QSKIP("the power-cut disk is SQLite's; a PostgreSQL server keeps its own log");
        prepareCrashShop();
        // The till commits with a full sync of its write-ahead log: "saved" means on the disk.
        QCOMPARE(getFirstValue(u"pragma journal_mode"_s), u"wal"_s);
        QCOMPARE(getFirstValue(u"pragma synchronous"_s), u"2"_s);
        const QString path = Db::target().path;
        Db::close();

        // How many writes and syncs each kind takes, so that the cuts land inside them.
        QMap<int, qint64> expected;
        {
            const Child c = runChild(db, -1, 1, 0);
            QVERIFY2(c.status == QProcess::NormalExit && c.exitCode == 0, c.errors.constData());
            for (const QString& l : c.lines)
                if (l.startsWith(u"ops "_s))
                    expected[l.section(u' ', 1, 1).toInt()] = l.section(u' ', 2, 2).toLongLong();
        }
        QList<int> kinds;
        for (MoneyOp op : allMoneyOps())
            kinds << int(op);
        kinds << kBackupKind;
        for (int k : kinds)
            QVERIFY2(expected.value(k) > 0, qPrintable(kindName(k)));

        const int rounds = 19;
        QRandomGenerator rnd(20261213);
        int cuts = 0, halfPosted = 0, lostAfterSaved = 0, savedChecked = 0, pagesKept = 0, pagesLost = 0;
        int backupsChecked = 0;
        QMap<QString, int> cutIn;
        for (int round = 0; round < rounds; ++round)
            for (int kind : kinds) {
                const quint32 seed = rnd.generate();
                const Child c = runChild(db, kind, seed, expected.value(kind));
                QVERIFY2(c.status == QProcess::NormalExit && c.exitCode == kPowerCutExit,
                         qPrintable(
                             u"%1: exit %2 %3"_s.arg(kindName(kind)).arg(c.exitCode).arg(QString::fromUtf8(c.errors))));
                ++cuts;
                QList<PlannedOp> saved;
                QString inProgress;
                bool backupRunning = false;
                for (const QString& l : c.lines) {
                    if (l.startsWith(u"saved "_s)) {
                        saved << moneyOpFromText(l.mid(6));
                        inProgress.clear();
                    } else if (l == u"booking backup"_s) {
                        backupRunning = true;
                    } else if (l == u"backup done"_s) {
                        backupRunning = false;
                    } else if (l.startsWith(u"booking "_s)) {
                        inProgress = moneyOpName(moneyOpFromText(l.mid(8)).op);
                    } else if (l.startsWith(u"cut "_s)) {
                        pagesKept += l.section(u' ', 1, 1).toInt();
                        pagesLost += l.section(u' ', 2, 2).toInt();
                    }
                }
                cutIn[backupRunning ? u"backup"_s : inProgress.isEmpty() ? u"after the operation"_s : inProgress] += 1;

                // The file as the next start finds it: the full check first, read-only, then the books.
                const QStringList damage = integrityProblems(path, true);
                QVERIFY2(damage.isEmpty(), qPrintable(kindName(kind) + u": "_s + damage.join(u"; "_s)));
                Db::open(DbTarget::parse(path));
                logInCrashCashier();
                const QStringList whole = wholeDocumentProblems() + ledgerProblems();
                halfPosted += int(whole.size());
                QVERIFY2(whole.isEmpty(), qPrintable(kindName(kind) + u": "_s + whole.join(u"; "_s)));
                for (const PlannedOp& p : saved) {
                    ++savedChecked;
                    if (!moneyOpBooked(p)) {
                        ++lostAfterSaved;
                        QFAIL(qPrintable(
                            u"%1 %2 was reported saved and is gone"_s.arg(moneyOpName(p.op), moneyOpText(p))));
                    }
                }
                // A backup under its final name is whole; a half-written one never has that name.
                for (const QString& f : QDir(db.home() + u"/data/backup"_s).entryList({u"jxc-*.db"_s}, QDir::Files)) {
                    const QStringList problems = backupProblems(db.home() + u"/data/backup/"_s + f);
                    ++backupsChecked;
                    QVERIFY2(problems.isEmpty(), qPrintable(f + u": "_s + problems.join(u"; "_s)));
                }
                Db::close();
            }
        QString where;
        for (auto it = cutIn.cbegin(); it != cutIn.cend(); ++it)
            where += u" %1: %2,"_s.arg(it.key()).arg(it.value());
        where.chop(1);
        qInfo("power cuts: %d (in%s); half-posted documents: %d; lost after \"saved\": %d of %d checked; "
              "unsynced pages kept %d, lost %d; finished backups checked: %d",
              cuts, qPrintable(where), halfPosted, lostAfterSaved, savedChecked, pagesKept, pagesLost, backupsChecked);
        QVERIFY(cuts >= 200);
        for (int k : kinds)
            QVERIFY2(cutIn.value(kindName(k)) > 0, qPrintable(u"no cut inside "_s + kindName(k)));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString child = qEnvironmentVariable("TILL_CUT_CHILD");
    if (!child.isEmpty()) {
        try {
            return runTill(child, qEnvironmentVariableIntValue("TILL_CUT_KIND"),
                           quint32(qEnvironmentVariable("TILL_CUT_SEED").toUInt()),
                           qEnvironmentVariable("TILL_CUT_OPS").toLongLong());
        } catch (const TillError& e) {
            QTextStream(stderr) << e.message() << Qt::endl;
            return 1;
        }
    }
    TstPowerCut t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_power_cut.moc"
