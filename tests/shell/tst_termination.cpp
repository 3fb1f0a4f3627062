// The ending signals (SIGTERM of a system shutdown, SIGINT, SIGHUP) reach the event loop instead of killing the
// till, once; without the watcher the process's own handlers are back.
#include <QSignalSpy>
#include <QtTest>
#include <csignal>

#include "shell/termination.h"

using namespace till;

class TstTermination : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void signalsBecomeOneEvent()
    {
        {
            TerminationSignals ending;
            QSignalSpy spy(&ending, &TerminationSignals::requested);
            QVERIFY(!ending.received());
            ::raise(SIGTERM); // would end the test process without the handler
            QVERIFY(spy.wait(5000));
            QCOMPARE(spy.takeFirst().at(0).toInt(), SIGTERM);
            QVERIFY(ending.received());
            QCOMPARE(ending.signalNumber(), SIGTERM);
            // A second signal while the till is closing does not start a second close.
            ::raise(SIGINT);
            QTest::qWait(200);
            QCOMPARE(spy.size(), 0);
        }
        struct sigaction now {};
        ::sigaction(SIGTERM, nullptr, &now);
        QVERIFY(now.sa_handler == SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(TstTermination)
#include "tst_termination.moc"
