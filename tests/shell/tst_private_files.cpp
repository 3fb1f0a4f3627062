// The till's files are its user's alone: umask at start, the one-time tightening, database.url's warning, both
// programs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "database/db.h"
#include "database/privatefiles.h"
#include "database/tillid.h"
#include "database/tilllog.h"
#include "members/memberphoto.h"
#include "shell/startup.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Uses lstat so a symbolic link reports its own mode, never its target's. Keeps the permission
// bits with setuid, setgid and sticky (07777). A failed lstat also gives 07777, which no check
// below expects, so a missing file fails its comparison.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Creates parent folders, writes the bytes, then sets the exact mode with chmod so the process
// umask plays no part. A failed check here returns from this helper only; Qt Test still records
// the failure against the calling test.
void makeFile(const QString& path, mode_t mode, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A log that does not exist yet reads as an empty string, so the polling loops below simply keep
// waiting.
QString logText(const QString& home)
{
    QFile f(home + u"/data/till.log"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Both programs are looked up in TILL_BUILD_DIR; the exists check at the start of the last test
// reports when they are not there.
QString binary(const char* name)
{
    return QString::fromLocal8Bit(qgetenv("TILL_BUILD_DIR")) + u"/"_s + QLatin1String(name);
}

// Sets TILL_HOME for as long as it lives.
class HomeFor {
  public:
    // The previous value is saved before TILL_HOME is overwritten, so the destructor can put it
    // back.
    explicit HomeFor(const QString& home) : old_(qgetenv("TILL_HOME"))
    {
        qputenv("TILL_HOME", QFile::encodeName(home));
    }
    // Restores the saved value when the guard leaves scope, so a later test does not run against a
    // removed temporary home.
    ~HomeFor() { qputenv("TILL_HOME", old_); }

  private:
    QByteArray old_;
};

} // namespace

// Each test makes its own temporary home and points TILL_HOME at it through HomeFor, so no test
// sees another's files.
class TstPrivateFiles : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // What an earlier version, an unpacked copy or a shell left readable is tightened once.
    void earlierFilesAreTightenedOnce()
    {
        QTemporaryDir home;
        const HomeFor env(home.path());
        const QString h = home.path();
        // data starts at 0755 and backup at 0775; both must end at 0700.
        QDir().mkpath(h + u"/data/backup"_s);
        QCOMPARE(::chmod(QFile::encodeName(h + u"/data"_s).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(h + u"/data/backup"_s).constData(), 0775), 0);
        for (const char* f : {"jxc.db", "jxc.db-wal", "jxc.db-shm", "till.log", "till.id", "backup/jxc-1211.db"})
            makeFile(h + u"/data/"_s + QLatin1String(f), 0644);
        // The URL carries a password, which the log must never repeat (checked below).
        makeFile(h + u"/data/database.url"_s, 0644, "postgresql://till:secret@db/shop\n");
        makeFile(h + u"/data/ports.conf"_s, 0600); // already private: not named
        makeFile(h + u"/picture/HY100001.jpg"_s, 0644);
        makeFile(h + u"/picture/jxc.jpg"_s, 0666);
        makeFile(h + u"/picture/10000001.jpg"_s, 0644); // a goods picture: the shop's catalogue
        // The link points outside the home; tightening must not follow it, which the check on
        // /etc/hostname's mode proves.
        QVERIFY(QFile::link(u"/etc/hostname"_s, h + u"/data/elsewhere"_s));
        const mode_t linkTarget = modeOf(u"/etc/hostname"_s);

        // Sorted because the order of the returned paths is not part of the contract.
        QStringList changed = tightenTillFiles();
        changed.sort();
        // Eleven paths relative to the home: only entries whose mode actually changed. ports.conf
        // (already 0600), the goods picture 10000001.jpg and the link are absent.
        QCOMPARE(changed,
                 QStringList({u"data"_s, u"data/backup"_s, u"data/backup/jxc-1211.db"_s, u"data/database.url"_s,
                              u"data/jxc.db"_s, u"data/jxc.db-shm"_s, u"data/jxc.db-wal"_s, u"data/till.id"_s,
                              u"data/till.log"_s, u"picture/HY100001.jpg"_s, u"picture/jxc.jpg"_s}));
        QCOMPARE(modeOf(h + u"/data"_s), mode_t(0700));
        QCOMPARE(modeOf(h + u"/data/backup"_s), mode_t(0700));
        for (const char* f : {"jxc.db", "jxc.db-wal", "jxc.db-shm", "till.log", "till.id", "database.url", "ports.conf",
                              "backup/jxc-1211.db"})
            QCOMPARE(modeOf(h + u"/data/"_s + QLatin1String(f)), mode_t(0600));
        QCOMPARE(modeOf(h + u"/picture/HY100001.jpg"_s), mode_t(0600));
        QCOMPARE(modeOf(h + u"/picture/jxc.jpg"_s), mode_t(0600));
        // Goods pictures are left readable; only member photos (HY…) and jxc.jpg are tightened.
        QCOMPARE(modeOf(h + u"/picture/10000001.jpg"_s), mode_t(0644));
        QCOMPARE(modeOf(u"/etc/hostname"_s), linkTarget);

        // The log: the warning about the server's password, then one line naming what was tightened.
        const QStringList lines = logText(h).split(u'\n', Qt::SkipEmptyParts);
        // Exactly two lines, so tightening writes nothing else to the log.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(u"warning: data/database.url (mode 0644) could be read by other users"_s),
                 qPrintable(lines[0]));
        QVERIFY(lines[0].contains(u"change the database password"_s));
        QVERIFY(!lines[0].contains(u"secret"_s));
        QVERIFY2(lines[1].contains(u"made readable by this user only (were): "_s), qPrintable(lines[1]));
        // Each path is logged with its former mode, e.g. "data 0755", so the earlier state can
        // still be seen.
        QVERIFY(lines[1].contains(u"data 0755"_s) && lines[1].contains(u"data/jxc.db 0644"_s) &&
                lines[1].contains(u"picture/jxc.jpg 0666"_s));

        // Once private, nothing is named again.
        QVERIFY(tightenTillFiles().isEmpty());
        // The second run logged nothing: the newline count is still 2.
        QCOMPARE(logText(h).count(u'\n'), 2);
    }

    // What the till makes itself is private whatever the umask it was started with.
    void newFilesAreTheUsersAlone()
    {
        QTemporaryDir home;
        const HomeFor env(home.path());
        // With umask 022 a plain new file would be 0644, so each 0600 below comes from the till's
        // own code. The old umask is put back at the end.
        const mode_t old = ::umask(022);
        QDir().mkpath(home.path() + u"/data"_s);
        writeTillLog(u"first line"_s);
        QCOMPARE(modeOf(tillLogPath()), mode_t(0600));
        {
            // Scoped so the lock is released before the rest of the test.
            SingleInstance lock(home.path() + u"/data"_s);
            QVERIFY(lock.acquired());
            QCOMPARE(modeOf(lock.lockPath()), mode_t(0600));
        }
        // Called only for its side effect of creating till.id.
        tillId();
        QCOMPARE(modeOf(home.path() + u"/data/till.id"_s), mode_t(0600));
        // A photo copied from a picture anybody may read.
        QTemporaryDir outside;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Both sources are saved with the loose umask, so they are 0644. The copies at 0600 show
        // that savePic does not carry the source mode, whether the source is a jpg or a png.
        QVERIFY(image.save(outside.filePath(u"face.jpg"_s)));
        QVERIFY(image.save(outside.filePath(u"face.png"_s)));
        QCOMPARE(modeOf(outside.filePath(u"face.jpg"_s)), mode_t(0644));
        QVERIFY(savePic(outside.filePath(u"face.jpg"_s), u"HY100001.jpg"_s));
        QVERIFY(savePic(outside.filePath(u"face.png"_s), u"HY100002.jpg"_s));
        QCOMPARE(modeOf(home.path() + u"/picture/HY100001.jpg"_s), mode_t(0600));
        QCOMPARE(modeOf(home.path() + u"/picture/HY100002.jpg"_s), mode_t(0600));
        QCOMPARE(modeOf(saveCapture(image, u"jxc"_s)), mode_t(0600));

        // From here on even plain Qt calls create private entries: a folder at 0700 and a file at
        // 0600.
        restrictNewFiles();
        QDir().mkpath(home.path() + u"/data/backup"_s);
        QCOMPARE(modeOf(home.path() + u"/data/backup"_s), mode_t(0700));
        QFile any(home.path() + u"/data/backup/any.db"_s);
        QVERIFY(any.open(QIODevice::WriteOnly));
        any.close();
        QCOMPARE(modeOf(any.fileName()), mode_t(0600));
        ::umask(old);
    }

    // The programs themselves, started from a shell whose umask lets everybody read.
    void bothProgramsKeepTheirFilesPrivate()
    {
        QVERIFY2(QFile::exists(binary("till-db")) && QFile::exists(binary("till")),
                 "build till and till-db and set TILL_BUILD_DIR");
        // Imitates a shell whose umask lets everybody read.
        const mode_t old = ::umask(022);
        QTemporaryDir shop;
        // new/data does not exist yet; till-db create must make the folders as well as the file.
        const QString file = shop.path() + u"/new/data/jxc.db"_s;
        QProcess tool;
        tool.start(binary("till-db"), {u"create"_s, file});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(modeOf(file), mode_t(0600));
        QCOMPARE(modeOf(shop.path() + u"/new/data"_s), mode_t(0700));
        // The -wal and -shm files are checked only when present, since they may be gone after the
        // tool exits.
        for (const char* suffix : {"-wal", "-shm"})
            if (QFile::exists(file + QLatin1String(suffix)))
                QCOMPARE(modeOf(file + QLatin1String(suffix)), mode_t(0600));

        // The till on that folder, left open by an earlier version.
        const QString h = shop.path() + u"/new"_s;
        // Loosened again to stand for a folder left open by an earlier version.
        QCOMPARE(::chmod(QFile::encodeName(h + u"/data"_s).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(h + u"/data/jxc.db"_s).constData(), 0644), 0);
        QProcess till;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TILL_HOME"_s, h);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        till.setProcessEnvironment(env);
        till.start(binary("till"), {});
        QVERIFY(till.waitForStarted(10000));
        // Polls at most 300 × 50 ms = 15 s for the tightening line.
        for (int i = 0; i < 300 && !logText(h).contains(u"made readable by this user only"_s); ++i)
            QTest::qWait(50);
        QVERIFY2(logText(h).contains(u"data 0755"_s), qPrintable(logText(h)));
        QCOMPARE(modeOf(h + u"/data"_s), mode_t(0700));
        QCOMPARE(modeOf(h + u"/data/jxc.db"_s), mode_t(0600));
        QCOMPARE(modeOf(h + u"/data/till.lock"_s), mode_t(0600));
        // Files the running till makes: its -wal and -shm, its identity.
        for (int i = 0; i < 200 && !QFile::exists(h + u"/data/jxc.db-wal"_s); ++i)
            QTest::qWait(50);
        for (const char* f : {"jxc.db-wal", "jxc.db-shm", "till.log"})
            if (QFile::exists(h + u"/data/"_s + QLatin1String(f)))
                QCOMPARE(modeOf(h + u"/data/"_s + QLatin1String(f)), mode_t(0600));
        // The till does not end by itself, so it is killed.
        till.kill();
        till.waitForFinished(5000);
        ::umask(old);
    }
};

QTEST_MAIN(TstPrivateFiles)
#include "tst_private_files.moc"
