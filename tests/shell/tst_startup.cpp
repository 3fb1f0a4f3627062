// Start-up: one copy per program folder, the splash, the application-wide error handler, the operation log.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "core/clock.h"
#include "core/error.h"
#include "core/session.h"
#include "core/ui/tillapplication.h"
#include "database/db.h"
#include "fixture.h"
#include "ledgers/oplog.h"
#include "shell/startup.h"
#include "shell/ui/loading.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using namespace till::test;

namespace {
QString tillBinary()
{
    return QString::fromLocal8Bit(qgetenv("TILL_BUILD_DIR")) + u"/till"_s;
}

// Starts the program on a program folder, as a cashier would.
std::unique_ptr<QProcess> startTill(const QString& home)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TILL_HOME"_s, home);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(tillBinary(), {});
    return p;
}

void stop(QProcess& p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// Waits until the copy on `home` holds its instance lock.
bool holdsLock(const QString& home)
{
    const QString lock = home + u"/data/till.lock"_s;
    for (int i = 0; i < 200 && !QFile::exists(lock); ++i)
        QTest::qWait(50);
    return QFile::exists(lock);
}

// The program folder of a second till on the same database.
void copyHome(const QString& from, const QString& to)
{
    QDir(to).mkpath(u"data"_s);
    for (const QString& f : QDir(from + u"/data"_s).entryList(QDir::Files))
        if (!f.endsWith(u".lock"_s))
            QFile::copy(from + u"/data/"_s + f, to + u"/data/"_s + f);
}
} // namespace

class TstStartup : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void instanceLockIsPerProgramFolder()
    {
        QTemporaryDir a, b;
        {
            SingleInstance first(a.path());
            QVERIFY(first.acquired());
            SingleInstance second(a.path());
            QVERIFY(!second.acquired());
            SingleInstance other(b.path());
            QVERIFY(other.acquired());
        }
        // Released with its holder: the next start runs.
        SingleInstance again(a.path());
        QVERIFY(again.acquired());
        // A folder where no lock file can be made does not stop the till.
        QFile blocker(b.path() + u"/plain-file"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SingleInstance unlockable(b.path() + u"/plain-file/data"_s);
        QVERIFY(unlockable.acquired());
    }

    void secondCopyOnTheSameFolderEndsSilently()
    {
        QVERIFY2(QFile::exists(tillBinary()), "build the till program and set TILL_BUILD_DIR");
        TestDb db;
        Db::close(); // the copies open the database themselves
        auto first = startTill(db.home());
        QVERIFY(first->waitForStarted(10000));
        QVERIFY(holdsLock(db.home()));

        auto second = startTill(db.home());
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        // A copy on another program folder is another till: it runs too.
        QTemporaryDir otherHome;
        copyHome(db.home(), otherHome.path());
        auto other = startTill(otherHome.path());
        QVERIFY(other->waitForStarted(10000));
        QVERIFY(holdsLock(otherHome.path()));
        QVERIFY(!other->waitForFinished(1500));
        QCOMPARE(first->state(), QProcess::Running);

        stop(*other);
        stop(*first);
        // A copy killed in its tracks leaves nothing in the way of the next start, which learns
        // that the last run did not end cleanly; a clean end is remembered as clean.
        {
            SingleInstance next(db.home() + u"/data"_s);
            QCOMPARE(next.state(), SingleInstance::State::Held);
            QVERIFY(next.previousRunUnclean());
        }
        SingleInstance after(db.home() + u"/data"_s);
        QCOMPARE(after.state(), SingleInstance::State::Held);
        QVERIFY(!after.previousRunUnclean());
    }

    // A lock that cannot be taken for another reason than a running copy (here a disk with no room
    // for the lock file) is not taken for one: the till has the reason to show and ends.
    void lockFailureIsNamed()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a full file system needs root");
        QTemporaryDir dir;
        if (QProcess::execute(u"mount"_s,
                              {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=64k,nr_inodes=3"_s, u"tmpfs"_s, dir.path()}) != 0)
            QSKIP("cannot mount a small file system here");
        QVERIFY(QDir(dir.path()).mkpath(u"data"_s));
        QFile filler(dir.path() + u"/filler"_s);
        filler.open(QIODevice::WriteOnly); // the last free file slot
        filler.close();
        SingleInstance instance(dir.path() + u"/data"_s);
        const SingleInstance::State state = instance.state();
        const QString message = instance.failureMessage();
        QProcess::execute(u"umount"_s, {dir.path()});
        QCOMPARE(state, SingleInstance::State::Failed);
        QVERIFY(!instance.acquired());
        QVERIFY2(message.startsWith(u"无法锁定收银程序的运行标记文件！"_s), qPrintable(message));
        QVERIFY2(message.contains(u"No space left on device"_s), qPrintable(message));
    }

    void splashShowsThreeStepsThenCloses()
    {
        TF_Loading::setTickInterval(40);
        TF_Loading splash;
        QCOMPARE(splash.size(), QSize(700, 323));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(splash.lMsg->font().pixelSize(), 19);
        QVERIFY(splash.lMsg->font().bold());
        QStringList shown;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (shown.isEmpty() || shown.last() != splash.lMsg->text())
                shown << splash.lMsg->text();
        });
        watch.start(2);
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(10, [&] { QTest::keyClick(&splash, Qt::Key_Escape); }); // does not cut it short
        splash.exec();
        QVERIFY(clock.elapsed() >= 3 * 40 - 10);
        QCOMPARE(shown, QStringList({u"正在装载系统......"_s, u"正在设置环境参数......"_s, u"系统即将启动......"_s}));
        QCOMPARE(splash.windowTitle(), productShortName() + u"医疗器械进销存管理系统"_s);
        TF_Loading::setTickInterval(1000);
    }

    void datesNeverFollowTheSystemLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        prepareProcessFormats();
        const QDateTime t(QDate(2024, 5, 3), QTime(7, 8, 9));
        QCOMPARE(QLocale().toString(t.date(), QLocale::ShortFormat),
                 QLocale::c().toString(t.date(), QLocale::ShortFormat));
        QCOMPARE(fmtDateTime(t), QString(u"2024-05-03 07:08:09"_s));
    }

    void operationLogCutsTheNote()
    {
        TestDb db;
        TestDb::loginAs(u"收银员"_s);
        Clock::setFixed(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
        QString note;
        for (int i = 0; i < 26; ++i)
            note += QString(u"审核销售单%1"_s).arg(i, 4, 10, QChar(u'0')); // 9 characters each, 234 in all
        addLog(note);
        addLog(u"退出POS系统"_s);
        QSqlQuery q = openSelect(u"select log_time,a_name,log_note from jxc_log order by id"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString(u"2024-12-31 23:59:58"_s));
        QCOMPARE(q.value(1).toString(), QString(u"收银员"_s));
        QCOMPARE(q.value(2).toString(), note.left(200));
        QCOMPARE(q.value(2).toString().size(), 200);
        QVERIFY(q.next());
        QCOMPARE(q.value(2).toString(), QString(u"退出POS系统"_s));
        // A character outside the basic plane at the cut is kept whole or not at all.
        const QString wide = QString(199, QChar(u'x')) + QString::fromUcs4(U"\U0001F600") + u"tail"_s;
        addLog(wide);
        const QString stored = getFirstValue(u"select log_note from jxc_log order by id desc limit 1"_s);
        QCOMPARE(stored, wide.left(201));
    }

    // Keep these last: the fatal case ends the event loop for good.
    void errorInAnEventIsShownAndTheProgramGoesOn()
    {
        auto* app = qobject_cast<TillApplication*>(qApp);
        QVERIFY(app);
        MessageLog messages;
        QPushButton button;
        connect(&button, &QPushButton::clicked, [] { throw TillError(u"Column NOPE Not Found"_s); });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(messages.texts, QStringList(2, u"column nope not found"_s));
        QCOMPARE(messages.titles, QStringList(2, u"系统提示"_s));
        QVERIFY(!app->fatalErrorSeen());
    }

    void unusableDatabaseEndsTheProgram()
    {
        auto* app = qobject_cast<TillApplication*>(qApp);
        MessageLog messages;
        QPushButton button;
        connect(&button, &QPushButton::clicked,
                [] { throw std::runtime_error("unable to open database file data/jxc.db"); });
        button.show();
        QTimer::singleShot(0, [&] { QTest::mouseClick(&button, Qt::LeftButton); });
        QTimer::singleShot(5000, [] { qApp->exit(99); }); // would mean the error did not end the loop
        QCOMPARE(app->exec(), 1);
        QVERIFY(app->fatalErrorSeen());
        QCOMPARE(messages.texts, QStringList({u"数据库格式不可识别！\r\n\r\n系统将退出！"_s}));
        QCOMPARE(messages.titles, QStringList({u"系统提示"_s}));
    }
};

int main(int argc, char** argv)
{
    TillApplication app(argc, argv);
    TstStartup t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_startup.moc"
