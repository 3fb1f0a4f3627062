// A till killed at random moments while it books the money operations besides a cash sale: returns (whole
// and partial, with and without a member), member sales, recharges, redemptions, cash in and out and
// handovers. After every kill the books hold whole documents only, stock and the cash account agree with
// their ledgers, and the interrupted operation, done again as the cashier would after the restart, is
// booked exactly once.
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include "core/error.h"
#include "database/db.h"
#include "moneyops.h"
#include "testdb.h"

using namespace Qt::StringLiterals;
using namespace till;
using namespace till::test;

namespace {

// The child: a till that books one kind of operation until it is killed, saying what it does before it
// does it.
int runTill(const QString& target, MoneyOp op)
{
    Db::open(DbTarget::parse(target));
    logInCrashCashier();
    QTextStream out(stdout);
    for (int serial = 1;; ++serial) {
        PlannedOp plan = planMoneyOp(op, serial);
        if (plan.key.isEmpty()) {
            // A return needs a sale to take back.
            const MoneyOp kind = op == MoneyOp::MemberReturn ? MoneyOp::MemberSale : MoneyOp::Sale;
            doMoneyOp(prepareMoneyOp(planMoneyOp(kind, serial)));
            continue;
        }
        out << u"plan "_s << moneyOpText(plan) << Qt::endl;
        plan = prepareMoneyOp(plan);
        out << u"prepared "_s << moneyOpText(plan) << Qt::endl;
        doMoneyOp(plan);
        out << u"done "_s << moneyOpText(plan) << Qt::endl;
    }
}

} // namespace

class TstKillMoney : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void killedWhileBooking_data()
    {
        QTest::addColumn<int>("op");
        for (MoneyOp op : allMoneyOps())
            if (op != MoneyOp::Sale) // tst_kill_posting kills cash sales
                QTest::newRow(qPrintable(moneyOpName(op))) << int(op);
    }

    void killedWhileBooking()
    {
        QFETCH(int, op);
        TestDb db(TestDb::Demo);
        prepareCrashShop();
        const int kills = db.postgres() ? 6 : 20;
        QRandomGenerator rnd(20261213 + quint32(op));
        int redone = 0;
        QList<PlannedOp> finished;
        for (int k = 0; k < kills; ++k) {
            QProcess till;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"TILL_KILL_CHILD"_s, db.target());
            env.insert(u"TILL_KILL_OP"_s, QString::number(op));
            env.insert(u"TILL_HOME"_s, db.home());
            till.setProcessEnvironment(env);
            till.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(till.waitForStarted());
            // Let it book one or two, then kill it somewhere inside the next.
            const int want = 1 + int(rnd.bounded(2));
            int planned = 0;
            QByteArray buffered;
            while (planned < want && till.state() == QProcess::Running) {
                till.waitForReadyRead(5000);
                buffered += till.readAllStandardOutput();
                planned = int(buffered.count("\nplan ")) + (buffered.startsWith("plan ") ? 1 : 0);
            }
            QVERIFY2(till.state() == QProcess::Running, till.readAllStandardError().constData());
            QThread::usleep(rnd.bounded(40000));
            till.kill();
            till.waitForFinished();
            buffered += till.readAllStandardOutput();

            // What the child said: the operations it finished, and the one it was in when it died.
            PlannedOp current;
            bool inOne = false;
            for (const QByteArray& l : buffered.split('\n')) {
                const QString line = QString::fromUtf8(l);
                const QString word = line.section(u' ', 0, 0);
                const PlannedOp p = moneyOpFromText(line.section(u' ', 1));
                if (word == u"plan"_s || word == u"prepared"_s) {
                    current = p;
                    inOne = true;
                } else if (word == u"done"_s) {
                    finished << p;
                    inOne = false;
                }
            }
            // The books right after the kill, before anybody touched them.
            const QStringList whole = wholeDocumentProblems();
            QVERIFY2(whole.isEmpty(), qPrintable(whole.join(u"; "_s)));
            const QStringList ledgers = ledgerProblems();
            QVERIFY2(ledgers.isEmpty(), qPrintable(ledgers.join(u"; "_s)));
            // The restarted till: the cashier does the interrupted operation again when it is not booked.
            // (Killed between two, or in a sale a return needed first, there is nothing to do again.)
            logInCrashCashier();
            if (inOne) {
                if (redoMoneyOp(current))
                    ++redone;
                finished << current;
            }
            for (const PlannedOp& p : finished)
                QVERIFY2(moneyOpBookings(p) == 1,
                         qPrintable(moneyOpName(p.op) + u" "_s + moneyOpText(p) + u" booked "_s +
                                    QString::number(moneyOpBookings(p)) + u" times"_s));
            const QStringList after = wholeDocumentProblems() + ledgerProblems();
            QVERIFY2(after.isEmpty(), qPrintable(after.join(u"; "_s)));
        }
        qInfo("%s: %d kills, %d operations booked, %d done again after the restart",
              qPrintable(moneyOpName(MoneyOp(op))), kills, int(finished.size()), redone);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString child = qEnvironmentVariable("TILL_KILL_CHILD");
    if (!child.isEmpty()) {
        try {
            return runTill(child, MoneyOp(qEnvironmentVariableIntValue("TILL_KILL_OP")));
        } catch (const TillError& e) {
            QTextStream(stderr) << e.message() << Qt::endl;
            return 1;
        }
    }
    TstKillMoney t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_kill_money.moc"
