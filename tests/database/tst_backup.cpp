// Backups of the SQLite shop file: the copy taken while the till writes, its check, its rotation, the
// failures the cashier hears of once a day, the close backup, and restoring a backup with till-db.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/backup.h"
#include "database/db.h"
#include "database/schema.h"
#include "shell/startup.h"
#include "testdb.h"

using namespace Qt::StringLiterals;
using namespace till;

namespace {

double num(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    double v = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_double(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return v;
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QStringList backupsIn(const QString& folder)
{
    return QDir(folder).entryList({u"jxc-*"_s}, QDir::Files, QDir::Name);
}

QString tillDb()
{
    return QString::fromLocal8Bit(qgetenv("TILL_BUILD_DIR")) + u"/till-db"_s;
}

// A folder on a file system of its own with `kb` of room; empty when none can be mounted here.
struct SmallDisk {
    QTemporaryDir dir;
    bool mounted = false;
    explicit SmallDisk(int kb)
    {
        if (::geteuid() == 0)
            mounted = QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=%1k"_s.arg(kb), u"tmpfs"_s,
                                                     dir.path()}) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute(u"umount"_s, {dir.path()});
    }
};

// A sale's worth of rows written on the till's connection.
void writeSomething()
{
    execSql(u"insert into jxc_log (log_time,a_name,log_note) values (?,?,?)"_s, {nowText(), u"收银员"_s, u"x"_s});
}

} // namespace

class TstBackup : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void cleanup() { Clock::clearFixed(); }

    // Rotation keeps the newest of each of the last days and of each of the last weeks; everything else
    // named as a backup goes, nothing else is touched.
    void rotation_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("weeks");
        QTest::addColumn<QStringList>("removed");
        // Now is Wednesday 2026-12-16 12:00.
        QStringList daily;
        for (int d = 0; d < 12; ++d) {
            const QDate day = QDate(2026, 12, 16).addDays(-d);
            daily << backupFileName(QDateTime(day, QTime(8, 0))) << backupFileName(QDateTime(day, QTime(11, 0)));
        }
        // 10 to 16 December keep their 11:00 backup; of the weeks before, the week of 7 December has its
        // newest (Sunday the 13th) among the days already, the week of 30 November keeps Sunday the 6th.
        QStringList dailyRemoved;
        for (int d = 0; d < 12; ++d) {
            const QDate day = QDate(2026, 12, 16).addDays(-d);
            dailyRemoved << backupFileName(QDateTime(day, QTime(8, 0)));
            if (d >= 7 && day != QDate(2026, 12, 6))
                dailyRemoved << backupFileName(QDateTime(day, QTime(11, 0)));
        }
        dailyRemoved.sort();
        QTest::newRow("twice a day for 12 days") << daily << 7 << 8 << dailyRemoved;

        QStringList weekly;
        for (int w = 0; w < 12; ++w)
            weekly << backupFileName(QDateTime(QDate(2026, 12, 14).addDays(-7 * w), QTime(10, 0)));
        QStringList weeklyRemoved = weekly.mid(8);
        weeklyRemoved.sort();
        QTest::newRow("one a week for 12 weeks keeps 8") << weekly << 7 << 8 << weeklyRemoved;

        // Two in the same second, the later one named "-2": the later one is the day's newest.
        QTest::newRow("same second") << QStringList{u"jxc-20261216-100000.db"_s, u"jxc-20261216-100000-2.db"_s} << 7
                                     << 8 << QStringList{u"jxc-20261216-100000.db"_s};
        // Other files and backups named after now (the clock was set back) are left alone.
        QTest::newRow("foreign and future") << QStringList{u"jxc.db"_s, u"notes.txt"_s, u"jxc-20301231-235959.db"_s,
                                                           u"jxc-20261216-110000.db"_s, u"jxc-20261216-100000.db"_s}
                                            << 7 << 8 << QStringList{u"jxc-20261216-100000.db"_s};
        // Days and weeks are those with backups: a till back after a year (or a clock run a year ahead) keeps
        // the days before, where calendar days would leave only today's.
        QStringList year{u"jxc-20261216-110000.db"_s};
        for (int d = 3; d <= 10; ++d)
            year << backupFileName(QDateTime(QDate(2025, 12, d), QTime(18, 0)));
        QTest::newRow("a year between") << year << 7 << 8
                                        << QStringList{u"jxc-20251203-180000.db"_s, u"jxc-20251204-180000.db"_s};
        QTest::newRow("one day, one week kept") << daily << 1 << 1 << [&] {
            QStringList all = daily;
            all.removeAll(backupFileName(QDateTime(QDate(2026, 12, 16), QTime(11, 0))));
            all.sort();
            return all;
        }();
    }

    void rotation()
    {
        QFETCH(QStringList, names);
        QFETCH(int, days);
        QFETCH(int, weeks);
        QFETCH(QStringList, removed);
        const QDateTime now(QDate(2026, 12, 16), QTime(12, 0));
        QCOMPARE(backupsToRemove(names, now, days, weeks), removed);

        // The same on a folder, where leftovers of copies that never finished go too.
        QTemporaryDir dir;
        for (const QString& n : names + QStringList{u"jxc-20261216-080000.db.part"_s}) {
            QFile f(dir.filePath(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QStringList gone = rotateBackups(dir.path(), now, days, weeks);
        QCOMPARE(gone.takeLast(), u"jxc-20261216-080000.db.part"_s);
        QCOMPARE(gone, removed);
        for (const QString& n : names)
            QCOMPARE(QFile::exists(dir.filePath(n)), !removed.contains(n));
    }

    // The copy is taken while the till goes on writing: it holds the file as it was when the copy began,
    // opens as a plain file (no write-ahead log), passes the full check, and only its owner may read it.
    void copyWhileTheTillWrites()
    {
        TestDb db(TestDb::Demo);
        if (db.postgres())
            QSKIP("a PostgreSQL shop is backed up by its server");
        writeSomething();
        const double logsBefore = toNum(getFirstValue(u"select count(*) from jxc_log"_s));
        QTemporaryDir folder;
        const QString dest = folder.filePath(u"copy.db"_s);
        // The till's connection commits while the copy holds its snapshot: it is never made to wait.
        std::atomic_bool started{false};
        std::atomic_int commits{0};
        BackupResult r;
        std::thread copier([&] {
            started = true;
            r = writeBackupCopy(Db::target().path, dest);
        });
        while (!started)
            std::this_thread::yield();
        for (int i = 0; i < 20; ++i, ++commits) {
            Transaction tx;
            writeSomething();
            tx.commit();
        }
        copier.join();
        QVERIFY2(r.ok(), qPrintable(r.detail));
        QCOMPARE(commits.load(), 20);
        QCOMPARE(r.file, dest);
        QCOMPARE(r.bytes, QFileInfo(dest).size());
        QVERIFY(backupProblems(dest).isEmpty());
        QCOMPARE(modeOf(dest), 0600);
        QCOMPARE(backupsIn(folder.path()), QStringList{});
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"copy.db"_s});
        // Bytes 18 and 19 of the header say "rollback journal": sqlite3 opens it without a log beside it.
        QFile f(dest);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(20);
        QCOMPARE(int(head.at(18)), 1);
        QCOMPARE(int(head.at(19)), 1);
        const double logsInCopy = num(dest, u"select count(*) from jxc_log"_s);
        QVERIFY(logsInCopy >= logsBefore && logsInCopy <= logsBefore + 20);
        QCOMPARE(num(dest, u"select count(*) from jxc_goods"_s),
                 toNum(getFirstValue(u"select count(*) from jxc_goods"_s)));
        // till-db checks it as it checks a shop file.
        QProcess check;
        check.start(tillDb(), {u"check"_s, dest});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.readAllStandardOutput().trimmed(), QByteArray("ok"));
    }

    // A damaged shop file gives a copy that fails its check: the copy is removed and counts for nothing.
    void damagedCopyIsRemoved()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(u"src.db"_s);
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(src).constData(), &db), SQLITE_OK);
            sqlite3_exec(db,
                         "create table t(a text); create index ta on t(a);"
                         "with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
                         "insert into t select printf('row %d of the table', i) from n;",
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        // Garbage over the middle of the file: pages of the table and its index disagree.
        {
            QFile f(src);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2 / 4096 * 4096 + 100);
            f.write(QByteArray(3000, '\x5a'));
        }
        QVERIFY(!backupProblems(src).isEmpty());
        const BackupResult r = writeBackupCopy(src, dir.filePath(u"jxc-20261216-120000.db"_s));
        QVERIFY(!r.ok());
        QVERIFY2(r.problem == BackupProblem::CheckFailed || r.problem == BackupProblem::SourceUnreadable,
                 qPrintable(r.detail));
        QCOMPARE(backupsIn(dir.path()), QStringList{});
        const BackupRun run{r, {}, false};
        QVERIFY(run.notice().contains(u"数据库文件可能已损坏"_s));
    }

    // The till's run: data/backup made 0700, the backup named by the clock, the second folder given the same
    // file; a second folder that is missing (the stick is not plugged in) is a failure of its own, the
    // backup in data/backup is made all the same.
    void runIntoBothFolders()
    {
        TestDb db(TestDb::Demo);
        if (db.postgres())
            QSKIP("a PostgreSQL shop is backed up by its server");
        const QString folder = db.home() + u"/data/backup"_s;
        QTemporaryDir stick;
        BackupSettings s;
        s.secondFolder = stick.path();
        const QDateTime now(QDate(2026, 12, 16), QTime(18, 30, 5));
        BackupRun run = runBackup(Db::target().path, folder, s, now);
        QVERIFY2(run.ok(), qPrintable(run.logText()));
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(backupsIn(folder), QStringList{u"jxc-20261216-183005.db"_s});
        QCOMPARE(backupsIn(stick.path()), QStringList{u"jxc-20261216-183005.db"_s});
        QCOMPARE(modeOf(stick.filePath(u"jxc-20261216-183005.db"_s)), 0600);
        QVERIFY(backupProblems(stick.filePath(u"jxc-20261216-183005.db"_s)).isEmpty());
        QVERIFY(run.notice().isEmpty());
        // The same second again: a name of its own, and the day keeps only its newest.
        QVERIFY(runBackup(Db::target().path, folder, s, now).ok());
        QCOMPARE(backupsIn(folder), QStringList{u"jxc-20261216-183005-2.db"_s});

        s.secondFolder = stick.path() + u"/unplugged"_s;
        run = runBackup(Db::target().path, folder, s, now.addDays(1));
        QVERIFY(run.main.ok());
        QVERIFY(!run.ok());
        QCOMPARE(run.second.problem, BackupProblem::FolderMissing);
        QVERIFY2(run.notice().contains(u"第二备份位置不存在或没有接上"_s), qPrintable(run.notice()));
        QVERIFY(run.logText().contains(u"unplugged"_s));
        QVERIFY(!QFileInfo::exists(s.secondFolder)); // never made on the disk under a missing stick
        QCOMPARE(backupsIn(folder), (QStringList{u"jxc-20261216-183005-2.db"_s, u"jxc-20261217-183005.db"_s}));
    }

    // A full disk: the copy fails with its reason, leaves nothing behind, and the second folder still gets
    // its backup straight from the shop file.
    void fullDisk()
    {
        TestDb db(TestDb::Demo);
        if (db.postgres())
            QSKIP("a PostgreSQL shop is backed up by its server");
        SmallDisk full(64);
        if (!full.mounted)
            QSKIP("cannot mount a small file system here");
        QTemporaryDir stick;
        BackupSettings s;
        s.secondFolder = stick.path();
        const BackupRun run = runBackup(Db::target().path, full.dir.path() + u"/backup"_s, s, Clock::now());
        QCOMPARE(run.main.problem, BackupProblem::DiskFull);
        QVERIFY(QDir(full.dir.path() + u"/backup"_s).entryList(QDir::Files).isEmpty());
        QVERIFY2(run.second.ok(), qPrintable(run.second.detail));
        QCOMPARE(backupsIn(stick.path()).size(), 1);
        QVERIFY2(run.notice().contains(u"备份文件夹所在的磁盘已满"_s), qPrintable(run.notice()));
    }

    // The running till: a handover asks for a backup on a thread of its own; a failure becomes one notice
    // a day (the day kept across restarts), the close writes a backup only when something was written since
    // the last good one, and a periodic backup comes when its hours are up.
    void schedule()
    {
        TestDb db(TestDb::Demo);
        if (db.postgres())
            QSKIP("a PostgreSQL shop is backed up by its server");
        const QString folder = db.home() + u"/data/backup"_s;
        Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        execSql(u"update jxc_poscs set pos_bfjg=2, pos_bfml=?"_s, {db.home() + u"/unplugged"_s});
        {
            BackupScheduler backups(Db::target().path, folder);
            QCOMPARE(BackupScheduler::instance(), &backups);
            backups.start(20);
            QCOMPARE(backups.settings().intervalHours, 2);
            QSignalSpy finished(&backups, &BackupScheduler::finished);
            QSignalSpy due(&backups, &BackupScheduler::noticeDue);
            // None yet in the folder: the first look finds one due.
            QVERIFY(finished.wait(20000));
            QCOMPARE(finished.takeFirst().at(0).toBool(), false); // the stick is missing
            QCOMPARE(backupsIn(folder), QStringList{u"jxc-20261216-090000.db"_s});
            QCOMPARE(due.size(), 1);
            const QString notice = backups.takeNotice();
            QVERIFY2(notice.contains(u"第二备份位置不存在或没有接上"_s), qPrintable(notice));
            QVERIFY(backups.takeNotice().isEmpty());

            // Not due again before two hours.
            QTest::qWait(200);
            QCOMPARE(finished.size(), 0);
            // The same day, another failure (a handover): told no more.
            Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
            writeSomething();
            backups.request(BackupScheduler::Trigger::Handover);
            QVERIFY(finished.wait(20000));
            QVERIFY(backups.noticePending());
            QVERIFY(backups.takeNotice().isEmpty());
            // Next day: told again.
            Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
            QVERIFY(finished.wait(20000)); // the periodic one: two hours are up
            QVERIFY(!backups.takeNotice().isEmpty());
            // Each day keeps its newest backup; a failure of the second folder still leaves the first's.
            QCOMPARE(backupsIn(folder), (QStringList{u"jxc-20261216-100000.db"_s, u"jxc-20261217-080000.db"_s}));

            // With the stick back, a good backup; the close then has nothing new to write.
            execSql(u"update jxc_poscs set pos_bfml=''"_s);
            backups.start(3600 * 1000);
            Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
            backups.request(BackupScheduler::Trigger::Handover);
            QVERIFY(finished.wait(20000));
            QCOMPARE(finished.last().at(0).toBool(), true);
            QVERIFY(!backups.noticePending());
            Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 5)));
            backups.runForClose();
            QCOMPARE(backupsIn(folder), (QStringList{u"jxc-20261216-100000.db"_s, u"jxc-20261217-090000.db"_s}));
            // A write after it: the close backs it up.
            writeSomething();
            backups.runForClose();
            QCOMPARE(backupsIn(folder), (QStringList{u"jxc-20261216-100000.db"_s, u"jxc-20261217-090500.db"_s}));
        }
        QCOMPARE(BackupScheduler::instance(), nullptr);
        // The log holds every run, failures with their full text.
        QFile log(db.home() + u"/data/till.log"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(u"second backup folder "_s + db.home() + u"/unplugged does not exist"_s),
                 qPrintable(text));
        QVERIFY(text.contains(u"jxc-20261217-090500.db written"_s));
    }

    // A close while a periodic backup is still copying an older state: that copy gives way and the close
    // backup holds the last write.
    void closeDuringBackup()
    {
        TestDb db(TestDb::Demo);
        if (db.postgres())
            QSKIP("a PostgreSQL shop is backed up by its server");
        const QString folder = db.home() + u"/data/backup"_s;
        Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        BackupScheduler backups(Db::target().path, folder);
        backups.start(3600 * 1000);
        backups.request(BackupScheduler::Trigger::Periodic);
        QVERIFY(backups.busy());
        writeSomething();
        const double logs = toNum(getFirstValue(u"select count(*) from jxc_log"_s));
        Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 1)));
        backups.runForClose();
        QVERIFY(!backups.busy());
        const QStringList files = backupsIn(folder);
        QVERIFY(files.contains(u"jxc-20261216-090100.db"_s));
        QCOMPARE(num(folder + u"/jxc-20261216-090100.db"_s, u"select count(*) from jxc_log"_s), logs);
        QVERIFY(!QDir(folder).entryList({u"*.part*"_s}, QDir::Files).size());
    }

    // A close backup that fails is told to the cashier after the next start.
    void failedCloseToldAtNextStart()
    {
        TestDb db(TestDb::Demo);
        if (db.postgres())
            QSKIP("a PostgreSQL shop is backed up by its server");
        execSql(u"update jxc_poscs set pos_bfml=?"_s, {db.home() + u"/unplugged"_s});
        const QString folder = db.home() + u"/data/backup"_s;
        const DbTarget shop = Db::target();
        Db::close();
        Db::open(shop); // a till started afresh: nothing written yet
        {
            BackupScheduler closing(Db::target().path, folder);
            closing.start(3600 * 1000);
            closing.runForClose(); // nothing written in this run: nothing to back up
            QVERIFY(!closing.noticePending());
            QVERIFY(!QFileInfo::exists(folder));
            writeSomething();
            closing.runForClose();
            QVERIFY(closing.noticePending());
        }
        BackupScheduler next(Db::target().path, folder);
        next.start(3600 * 1000);
        QVERIFY(next.noticePending());
        QVERIFY(next.takeNotice().contains(u"第二备份位置不存在或没有接上"_s));
        BackupScheduler third(Db::target().path, folder);
        third.start(3600 * 1000);
        QVERIFY(!third.noticePending());
    }

    // till-db backup and restore: a restore checks the backup first, refuses while a till runs on the folder,
    // and keeps the replaced file (with its write-ahead log) beside it.
    void backupAndRestoreWithTillDb()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(u"data"_s));
        const QString shop = home.filePath(u"data/jxc.db"_s);
        auto run = [](const QStringList& args, QByteArray* out = nullptr) {
            QProcess p;
            p.start(tillDb(), args);
            p.waitForFinished(120000);
            if (out)
                *out = p.readAllStandardOutput() + p.readAllStandardError();
            return p.exitCode();
        };
        QCOMPARE(run({u"demo"_s, shop}), 0);
        const QString copy = home.filePath(u"copy.db"_s);
        QByteArray out;
        QCOMPARE(run({u"backup"_s, shop, copy}, &out), 0);
        QVERIFY2(out.contains("checked"), out.constData());
        QCOMPARE(modeOf(copy), 0600);
        QCOMPARE(run({u"backup"_s, shop, copy}, &out), 1); // never over an existing file
        const double members = num(copy, u"select count(*) from jxc_hyxx"_s);
        QVERIFY(members > 0);

        // What was sold after the backup: lost by the restore, kept in the replaced file.
        {
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(shop).constData(), &db);
            sqlite3_exec(db, "pragma journal_mode=wal; delete from jxc_hyxx where hy_bh='8800005';", nullptr, nullptr,
                         nullptr);
            // Left open as a till that died leaves it: the change is still in the log beside the file.
            QVERIFY(QFileInfo(shop + u"-wal"_s).size() > 0);
            QFile::copy(shop, home.filePath(u"bare.db"_s));
            QFile::copy(shop + u"-wal"_s, home.filePath(u"bare.db-wal"_s));
            sqlite3_close(db);
        }
        QFile::remove(shop);
        QFile::remove(shop + u"-wal"_s);
        QFile::rename(home.filePath(u"bare.db"_s), shop);
        QFile::rename(home.filePath(u"bare.db-wal"_s), shop + u"-wal"_s);
        QCOMPARE(num(shop, u"select count(*) from jxc_hyxx"_s), members - 1);

        {
            SingleInstance till(home.filePath(u"data"_s));
            QVERIFY(till.acquired());
            QCOMPARE(run({u"restore"_s, copy, shop}, &out), 1);
            QVERIFY2(out.contains("a till is running"), out.constData());
        }
        // A damaged backup is refused before anything is touched.
        const QString bad = home.filePath(u"bad.db"_s);
        QFile::copy(copy, bad);
        {
            QFile f(bad);
            f.open(QIODevice::ReadWrite);
            f.seek(f.size() / 2);
            f.write(QByteArray(8192, '\x33'));
        }
        QCOMPARE(run({u"restore"_s, bad, shop}, &out), 1);
        QVERIFY2(out.contains("fails its check"), out.constData());
        QCOMPARE(num(shop, u"select count(*) from jxc_hyxx"_s), members - 1);

        QCOMPARE(run({u"restore"_s, copy, shop}, &out), 0);
        QVERIFY2(out.contains("before-restore"), out.constData());
        QCOMPARE(num(shop, u"select count(*) from jxc_hyxx"_s), members);
        QVERIFY(!QFileInfo::exists(shop + u"-wal"_s));
        const QStringList kept = QDir(home.filePath(u"data"_s)).entryList({u"jxc.db.before-restore-*"_s});
        QVERIFY2(kept.size() >= 2, qPrintable(kept.join(u' ')));
        QVERIFY(kept.contains(kept.first() + u"-wal"_s)); // the file and its log
        const QString old = home.filePath(u"data/"_s) + kept.first();
        QCOMPARE(num(old, u"select count(*) from jxc_hyxx"_s), members - 1);
        QProcess check;
        check.start(tillDb(), {u"check"_s, shop});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.readAllStandardOutput().trimmed(), QByteArray("ok"));
    }
};

QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
