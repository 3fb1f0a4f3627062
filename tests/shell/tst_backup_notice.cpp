// The cashier hears of a failed backup once a day and never in the middle of a sale: the notice waits while
// the basket has lines and comes once the counter is idle again.
#include <QLineEdit>
#include <QtTest>

#include "core/clock.h"
#include "counter/ui/posmainform.h"
#include "counter/ui/tillmain.h"
#include "database/backup.h"
#include "database/db.h"
#include "messagelog.h"
#include "shell/ui/backupnotice.h"
#include "testdb.h"

using namespace Qt::StringLiterals;
using namespace till;
using namespace till::test;

class TstBackupNotice : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cleanup() { Clock::clearFixed(); }

    void toldAfterTheSaleOnceADay()
    {
        TestDb db(TestDb::Demo);
        if (db.postgres())
            QSKIP("a PostgreSQL shop is backed up by its server");
        Clock::setFixed(QDateTime(QDate::currentDate(), QTime(10, 0)));
        TestDb::loginAs(u"收银员"_s);
        execSql(u"update jxc_poscs set pos_bfml=?"_s, {db.home() + u"/stick-not-plugged-in"_s});
        MessageLog log;
        TF_PosMainForm w;
        w.resize(1024, 700);
        w.show();
        QTRY_VERIFY(w.activated());
        BackupScheduler backups(Db::target().path, db.home() + u"/data/backup"_s);
        backups.start(3600 * 1000);
        BackupNotices notices(
            &backups, &w, [&w] { return counterIdle(&w); }, 20);
        QSignalSpy finished(&backups, &BackupScheduler::finished);

        // A line is rung up; the backup fails meanwhile.
        QTest::keyClicks(w.tbh, u"6920356101036"_s);
        QTest::keyClick(w.tbh, Qt::Key_Return);
        QTRY_VERIFY(!w.basketEmpty());
        log.clear();
        backups.request(BackupScheduler::Trigger::Handover);
        QVERIFY(finished.wait(20000));
        QVERIFY(backups.noticePending());
        QTest::qWait(300);
        QVERIFY2(log.texts.isEmpty(), qPrintable(log.texts.join(u" | "_s)));

        // The sale is over (here: the basket emptied): the notice comes, once.
        log.answers << Answer::Yes;
        w.deleteAllLines();
        QTRY_VERIFY(w.basketEmpty());
        QTRY_COMPARE(log.titles.count(u"系统提示"_s), 1);
        const QString notice = log.texts.last();
        QVERIFY2(notice.startsWith(u"数据自动备份没有成功！"_s), qPrintable(notice));
        QVERIFY(notice.contains(u"stick-not-plugged-in"_s));
        QVERIFY(!backups.noticePending());

        // Failing again the same day: only data/till.log hears of it.
        backups.request(BackupScheduler::Trigger::Handover);
        QVERIFY(finished.wait(20000));
        QTest::qWait(300);
        QCOMPARE(log.titles.count(u"系统提示"_s), 1);
        w.close();
    }
};

QTEST_MAIN(TstBackupNotice)
#include "tst_backup_notice.moc"
