// Backups of the SQLite shop file: the checked copy, rotation, restore and the running till's schedule.
#include "database/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/tilllog.h"

namespace till {

namespace {

constexpr int kPagesPerStep = 256; // 1 MB of 4 KB pages between two looks at `cancel`
constexpr int kStepsPerSync = 4;   // the copy is put on the disk every 4 MB: the till's own syncs never
                                   // queue behind more than a few megabytes of the copy's writes

QByteArray fileName(const QString& path)
{
    return QFile::encodeName(path);
}

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

BackupProblem problemOfErrno(int e)
{
    switch (e) {
    case ENOSPC:
    case EDQUOT:
        return BackupProblem::DiskFull;
    case ENOENT:
    case ENOTDIR:
        return BackupProblem::FolderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
        return BackupProblem::FolderNotWritable;
    default:
        return BackupProblem::Failed;
    }
}

// A failure of the engine on the copy's side: the operating system's reason first (a full disk shows as an
// I/O error of the engine), then the engine's code.
BackupProblem problemOfSqlite(sqlite3* db, int rc)
{
    if ((rc & 0xff) == SQLITE_FULL)
        return BackupProblem::DiskFull;
    if (db) {
        const BackupProblem p = problemOfErrno(sqlite3_system_errno(db));
        if (p != BackupProblem::Failed)
            return p;
    }
    switch (rc & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return BackupProblem::FolderNotWritable;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return BackupProblem::SourceUnreadable;
    default:
        return BackupProblem::Failed;
    }
}

QString sqliteText(sqlite3* db, int rc)
{
    QString s = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    s += QStringLiteral(" (code %1").arg(rc);
    if (db && sqlite3_system_errno(db) != 0)
        s += QStringLiteral(", %1").arg(errnoText(sqlite3_system_errno(db)));
    return s + QLatin1Char(')');
}

// One connection of the raw engine, closed with its owner.
struct Handle {
    sqlite3* db = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    void close()
    {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
    int open(const QString& path, int flags)
    {
        close();
        const int rc = sqlite3_open_v2(fileName(path).constData(), &db, flags, nullptr);
        if (db)
            sqlite3_extended_result_codes(db, 1);
        return rc;
    }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// Runs pragma integrity_check on an open connection; answers what it found besides "ok".
QStringList integrityOf(sqlite3* db, int* rcOut = nullptr)
{
    QStringList problems;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "pragma integrity_check", -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (line != QLatin1String("ok"))
            problems << line;
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE && rc != SQLITE_OK)
        problems << sqliteText(db, rc);
    sqlite3_finalize(st);
    if (rcOut)
        *rcOut = rc == SQLITE_DONE ? SQLITE_OK : rc;
    return problems;
}

bool syncPath(const QString& path, bool directory)
{
    const int fd = ::open(fileName(path).constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void removeFile(const QString& path)
{
    ::unlink(fileName(path).constData());
}

// A database file with the shop's tables.
bool holdsShopTables(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    bool shop = false;
    if (sqlite3_prepare_v2(db,
                           "select count(*) from sqlite_master where type='table' and name like 'jxc\\_%' escape '\\'",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        shop = sqlite3_column_int(st, 0) > 0;
    sqlite3_finalize(st);
    return shop;
}

// Syncs a connection's main file through the engine's own file, as its commits are synced.
int syncFile(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    const int rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK)
        return rc;
    return file && file->pMethods ? file->pMethods->xSync(file, SQLITE_SYNC_FULL) : SQLITE_IOERR_FSYNC;
}

BackupResult failed(BackupResult r, BackupProblem p, const QString& detail)
{
    r.problem = p;
    r.detail = detail;
    return r;
}

} // namespace

BackupSettings loadBackupSettings()
{
    BackupSettings s;
    QSqlQuery q = openSelect(QStringLiteral("select * from jxc_poscs order by id limit 1"));
    if (!q.next())
        return s;
    const QSqlRecord r = q.record();
    const auto positive = [&r](const char* column, int fallback) {
        const int v = toIntOr(valueText(r.value(QLatin1String(column))).trimmed(), 0);
        return v > 0 ? v : fallback;
    };
    s.intervalHours = positive("pos_bfjg", s.intervalHours);
    s.keepDays = positive("pos_bfts", s.keepDays);
    s.keepWeeks = positive("pos_bfzs", s.keepWeeks);
    s.secondFolder = valueText(r.value(QStringLiteral("pos_bfml"))).trimmed();
    return s;
}

BackupResult writeBackupCopy(const QString& source, const QString& dest, const std::atomic_bool* cancel)
{
    BackupResult r;
    r.file = dest;
    const QString folder = QFileInfo(dest).absolutePath();
    if (!QFileInfo(folder).isDir())
        return failed(r, BackupProblem::FolderMissing, QStringLiteral("backup folder %1 does not exist").arg(folder));
    const QString part = dest + QStringLiteral(".part");
    for (const char* left : {"", "-journal", "-wal", "-shm"})
        removeFile(part + QLatin1String(left));
    // The copy is the owner's alone from its first byte: the engine keeps the mode of a file that exists.
    {
        const int fd = ::open(fileName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int e = errno;
            return failed(r, problemOfErrno(e), QStringLiteral("cannot create %1: %2").arg(part, errnoText(e)));
        }
        ::close(fd);
    }
    const auto fail = [&](BackupProblem p, const QString& detail) {
        for (const char* left : {"", "-journal", "-wal", "-shm"})
            removeFile(part + QLatin1String(left));
        return failed(r, p, detail);
    };

    Handle src;
    // Read-write, so that a write-ahead log left by a till that died is recovered; nothing else is written.
    int rc = src.open(source, SQLITE_OPEN_READWRITE);
    if (rc != SQLITE_OK)
        rc = src.open(source, SQLITE_OPEN_READONLY);
    if (rc != SQLITE_OK)
        return fail(BackupProblem::SourceUnreadable,
                    QStringLiteral("cannot open %1: %2").arg(source, sqliteText(src.db, rc)));
    sqlite3_busy_timeout(src.db, 10000);
    // One read snapshot for the whole copy: the till's commits go on into its log meanwhile and the copy
    // never starts over.
    rc = src.exec("begin; select count(*) from sqlite_master;");
    if (rc != SQLITE_OK)
        return fail(BackupProblem::SourceUnreadable,
                    QStringLiteral("cannot read %1: %2").arg(source, sqliteText(src.db, rc)));

    Handle dst;
    rc = dst.open(part, SQLITE_OPEN_READWRITE);
    if (rc == SQLITE_OK)
        rc = dst.exec("pragma journal_mode=off; pragma synchronous=off;");
    if (rc != SQLITE_OK)
        return fail(problemOfSqlite(dst.db, rc),
                    QStringLiteral("cannot write %1: %2").arg(part, sqliteText(dst.db, rc)));
    sqlite3_backup* b = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (!b)
        return fail(
            problemOfSqlite(dst.db, sqlite3_errcode(dst.db)),
            QStringLiteral("cannot start the copy of %1: %2").arg(source, sqliteText(dst.db, sqlite3_errcode(dst.db))));
    int busy = 0;
    for (int steps = 1;; ++steps) {
        rc = sqlite3_backup_step(b, kPagesPerStep);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_OK && steps % kStepsPerSync == 0)
            rc = syncFile(dst.db);
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            if (++busy > 500)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        if (cancel && cancel->load()) {
            sqlite3_backup_finish(b);
            return fail(BackupProblem::Cancelled, QStringLiteral("copy of %1 cancelled").arg(source));
        }
    }
    const int stepRc = rc;
    const int finishRc = sqlite3_backup_finish(b);
    if (stepRc != SQLITE_DONE || finishRc != SQLITE_OK) {
        const int code = stepRc != SQLITE_DONE ? stepRc : finishRc;
        // An unreadable page of the shop file shows on the source; everything else is the copy's side.
        const bool sourceSide =
            (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB || sqlite3_errcode(src.db) != SQLITE_OK;
        return fail(sourceSide ? BackupProblem::SourceUnreadable : problemOfSqlite(dst.db, code),
                    QStringLiteral("copy of %1 into %2 failed: %3")
                        .arg(source, part, sqliteText(sourceSide ? src.db : dst.db, code)));
    }
    src.exec("commit");
    src.close();

    // A plain file, as sqlite3 and till-db open it: the copied header still says write-ahead log.
    rc = dst.exec("pragma journal_mode=delete;");
    if (rc != SQLITE_OK)
        return fail(problemOfSqlite(dst.db, rc),
                    QStringLiteral("cannot finish %1: %2").arg(part, sqliteText(dst.db, rc)));
    const QStringList problems = integrityOf(dst.db, &rc);
    if (!problems.isEmpty()) {
        const BackupProblem p =
            rc != SQLITE_OK && (rc & 0xff) != SQLITE_CORRUPT ? problemOfSqlite(dst.db, rc) : BackupProblem::CheckFailed;
        return fail(p, QStringLiteral("the copy %1 of %2 failed its check: %3")
                           .arg(part, source, problems.mid(0, 20).join(QStringLiteral("; "))));
    }
    // On the disk before the name says it is whole.
    rc = syncFile(dst.db);
    if (rc != SQLITE_OK) {
        const int e = errno;
        return fail(problemOfErrno(e), QStringLiteral("cannot sync %1: %2").arg(part, errnoText(e)));
    }
    dst.close();
    if (::rename(fileName(part).constData(), fileName(dest).constData()) != 0) {
        const int e = errno;
        return fail(problemOfErrno(e), QStringLiteral("cannot rename %1 to %2: %3").arg(part, dest, errnoText(e)));
    }
    syncPath(folder, true);
    r.bytes = QFileInfo(dest).size();
    return r;
}

QStringList backupProblems(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return {QStringLiteral("%1 does not exist").arg(file)};
    Handle h;
    const int rc = h.open(file, SQLITE_OPEN_READONLY);
    if (rc != SQLITE_OK)
        return {sqliteText(h.db, rc)};
    return integrityOf(h.db);
}

QString backupFolder()
{
    return tillPath(QStringLiteral("data/backup"));
}

QString backupFileName(const QDateTime& t)
{
    return QStringLiteral("jxc-") + t.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".db");
}

QDateTime backupTimeOf(const QString& fileName)
{
    // jxc-yyyyMMdd-HHmmss.db, or with "-n" after the time when two backups share a second.
    static const QRegularExpression re(QStringLiteral("^jxc-(\\d{8}-\\d{6})(-\\d+)?\\.db$"));
    const QRegularExpressionMatch m = re.match(fileName);
    if (!m.hasMatch())
        return {};
    return QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
}

QStringList backupsToRemove(const QStringList& names, const QDateTime& now, int keepDays, int keepWeeks)
{
    struct Backup {
        QString name;
        QDateTime t;
    };
    QList<Backup> past;
    for (const QString& n : names) {
        const QDateTime t = backupTimeOf(n);
        if (t.isValid() && t <= now)
            past.append({n, t});
    }
    // Newest first; the same second by name, so that "-2" is newer than its first.
    std::sort(past.begin(), past.end(), [](const Backup& a, const Backup& b) {
        return a.t != b.t                       ? a.t > b.t
               : a.name.size() != b.name.size() ? a.name.size() > b.name.size()
                                                : a.name > b.name;
    });
    // Days and weeks count those that hold backups: a till closed over a holiday, or a clock that once ran
    // ahead, never costs the backups before.
    QSet<QString> keep;
    QSet<QDate> days;
    QSet<QDate> weeks;
    for (const Backup& b : past) {
        const QDate day = b.t.date();
        const QDate week = day.addDays(1 - day.dayOfWeek());
        if (!days.contains(day) && days.size() < keepDays) {
            days.insert(day);
            keep.insert(b.name);
        }
        if (!weeks.contains(week) && weeks.size() < keepWeeks) {
            weeks.insert(week);
            keep.insert(b.name);
        }
    }
    QStringList remove;
    for (const Backup& b : past)
        if (!keep.contains(b.name))
            remove << b.name;
    std::sort(remove.begin(), remove.end());
    return remove;
}

QStringList rotateBackups(const QString& folder, const QDateTime& now, int keepDays, int keepWeeks, qint64 partAgeSecs)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("jxc-*.db")}, QDir::Files);
    QStringList removed = backupsToRemove(names, now, keepDays, keepWeeks);
    for (const QString& n : removed)
        removeFile(dir.filePath(n));
    // What a copy that died half-way (a power cut, a kill) left behind.
    const QDateTime wall = QDateTime::currentDateTime();
    for (const QString& n : dir.entryList({QStringLiteral("jxc-*.db.part*")}, QDir::Files)) {
        const QFileInfo fi(dir.filePath(n));
        if (partAgeSecs <= 0 || fi.lastModified().secsTo(wall) > partAgeSecs) {
            removeFile(fi.filePath());
            removed << n;
        }
    }
    return removed;
}

namespace {

// Creates the backup folder (mode 0700) when it is missing; its parent, the data folder, must be there.
BackupResult ensureFolder(const QString& folder)
{
    BackupResult r;
    r.file = folder;
    const QByteArray path = fileName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        const int e = errno;
        return failed(r, problemOfErrno(e),
                      QStringLiteral("cannot create backup folder %1: %2").arg(folder, errnoText(e)));
    }
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return failed(r, BackupProblem::FolderMissing, QStringLiteral("backup folder %1 is not a folder").arg(folder));
    if ((st.st_mode & 0777) != 0700)
        ::chmod(path.constData(), 0700);
    if (::access(path.constData(), W_OK | X_OK) != 0) {
        const int e = errno;
        return failed(r, BackupProblem::FolderNotWritable,
                      QStringLiteral("cannot write into backup folder %1: %2").arg(folder, errnoText(e)));
    }
    return r;
}

QString freeName(const QString& folder, const QDateTime& now)
{
    const QString base = backupFileName(now);
    QString name = base;
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(name)); ++n)
        name = base.left(base.size() - 3) + QStringLiteral("-%1.db").arg(n);
    return name;
}

QString reasonText(const BackupResult& r, bool second)
{
    const QString where = second ? QStringLiteral("第二备份位置") : QStringLiteral("备份文件夹");
    switch (r.problem) {
    case BackupProblem::None:
    case BackupProblem::Cancelled:
        return {};
    case BackupProblem::FolderMissing:
        return second ? QStringLiteral("第二备份位置不存在或没有接上（U盘、网络共享）：%1")
                            .arg(QFileInfo(r.file).absolutePath())
                      : QStringLiteral("备份文件夹不存在：%1").arg(QFileInfo(r.file).absolutePath());
    case BackupProblem::FolderNotWritable:
        return QStringLiteral("%1不能写入：%2").arg(where, QFileInfo(r.file).absolutePath());
    case BackupProblem::DiskFull:
        return QStringLiteral("%1所在的磁盘已满：%2").arg(where, QFileInfo(r.file).absolutePath());
    case BackupProblem::CheckFailed:
        return QStringLiteral("备份副本没有通过完整性检查，已经删除（数据库文件可能已损坏）。");
    case BackupProblem::SourceUnreadable:
        return QStringLiteral("数据库文件读取失败，没能备份（数据库文件可能已损坏）。");
    case BackupProblem::Failed:
        return QStringLiteral("%1写入失败：%2").arg(where, QFileInfo(r.file).absolutePath());
    }
    return {};
}

} // namespace

QString BackupRun::notice() const
{
    QStringList reasons;
    const QString a = reasonText(main, false);
    if (!a.isEmpty())
        reasons << a;
    const QString b = hasSecond ? reasonText(second, true) : QString();
    if (!b.isEmpty() && b != a)
        reasons << b;
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("数据自动备份没有成功！\r\n\r\n") + reasons.join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\n\r\n销售不受影响。详细原因已记入 data/till.log，请通知管理员处理。");
}

QString BackupRun::logText() const
{
    const auto one = [](const BackupResult& r) {
        return r.ok() ? QStringLiteral("%1 written (%2 bytes)").arg(r.file).arg(r.bytes) : r.detail;
    };
    QString s = QStringLiteral("backup: ") + one(main);
    if (hasSecond)
        s += QStringLiteral("; second folder: ") + one(second);
    return s;
}

BackupRun runBackup(const QString& source, const QString& folder, const BackupSettings& settings, const QDateTime& now,
                    const std::atomic_bool* cancel)
{
    BackupRun run;
    QString name = backupFileName(now);
    run.main = ensureFolder(folder);
    if (run.main.ok()) {
        name = freeName(folder, now);
        run.main = writeBackupCopy(source, QDir(folder).filePath(name), cancel);
        if (run.main.ok())
            rotateBackups(folder, now, settings.keepDays, settings.keepWeeks);
    }
    if (run.cancelled() || settings.secondFolder.isEmpty())
        return run;
    run.hasSecond = true;
    const QString second = QDir(settings.secondFolder).filePath(name);
    if (!QFileInfo(settings.secondFolder).isDir()) {
        run.second.file = second;
        run.second.problem = BackupProblem::FolderMissing;
        run.second.detail = QStringLiteral("second backup folder %1 does not exist").arg(settings.secondFolder);
        return run;
    }
    // The same file as the one just checked; without it (the till's own disk is full) straight from the shop.
    run.second = writeBackupCopy(run.main.ok() ? run.main.file : source, second, cancel);
    // Another till's copies may be under way in a shared folder: only day-old leftovers are cleared there.
    if (run.second.ok())
        rotateBackups(settings.secondFolder, now, settings.keepDays, settings.keepWeeks, 24 * 3600);
    return run;
}

QString restoreBackup(const QString& backup, const QString& database)
{
    // What a program wrote into the backup after it was made and left in its log would not be copied.
    if (QFileInfo(backup + QStringLiteral("-wal")).size() > 0)
        throw TillError(QStringLiteral("%1 has a write-ahead log beside it: open it with sqlite3 and close it "
                                       "again, then restore; nothing was restored")
                            .arg(backup));
    const QStringList problems = backupProblems(backup);
    if (!problems.isEmpty())
        throw TillError(QStringLiteral("%1 fails its check, nothing was restored: %2")
                            .arg(backup, problems.mid(0, 10).join(QStringLiteral("; "))));
    {
        Handle h;
        if (h.open(backup, SQLITE_OPEN_READONLY) != SQLITE_OK || !holdsShopTables(h.db))
            throw TillError(QStringLiteral("%1 is no shop database, nothing was restored").arg(backup));
    }
    const QFileInfo target(database);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw TillError(QStringLiteral("folder %1 does not exist").arg(folder));
    // The till's instance lock: while a till holds it the file is in use; holding it here keeps one from
    // starting until the restored file is in place.
    const QString lockPath = QDir(folder).filePath(QStringLiteral("till.lock"));
    const int lock = ::open(fileName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        throw TillError(QStringLiteral("cannot open %1: %2").arg(lockPath, errnoText(errno)));
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0)
        throw TillError(
            errno == EWOULDBLOCK
                ? QStringLiteral("a till is running on %1: close it first, nothing was restored").arg(folder)
                : QStringLiteral("cannot lock %1: %2").arg(lockPath, errnoText(errno)));

    const QString path = target.absoluteFilePath();
    const QString part = path + QStringLiteral(".restoring");
    removeFile(part);
    {
        mode_t mode = 0600;
        struct stat st {};
        if (::stat(fileName(path).constData(), &st) == 0)
            mode = st.st_mode & 0777;
        const int fd = ::open(fileName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0)
            throw TillError(QStringLiteral("cannot create %1: %2").arg(part, errnoText(errno)));
        QFile out;
        QFile in(backup);
        bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) && in.open(QIODevice::ReadOnly);
        while (ok && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        }
        ok = ok && out.flush() && ::fsync(out.handle()) == 0;
        const int e = errno;
        out.close();
        if (!ok) {
            removeFile(part);
            throw TillError(QStringLiteral("cannot write %1: %2").arg(part, errnoText(e)));
        }
    }
    const QStringList copied = backupProblems(part);
    // A backup once opened in write-ahead-log mode leaves the check an empty log and index beside the copy.
    for (const char* side : {"-wal", "-shm"})
        removeFile(part + QLatin1String(side));
    if (!copied.isEmpty()) {
        removeFile(part);
        throw TillError(QStringLiteral("the copy %1 fails its check, nothing was restored: %2")
                            .arg(part, copied.mid(0, 10).join(QStringLiteral("; "))));
    }
    // The replaced file keeps its write-ahead log or journal beside it under the new name: it opens as it was.
    QString kept;
    if (QFileInfo::exists(path)) {
        kept = path + QStringLiteral(".before-restore-") + Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = kept.section(QLatin1Char('~'), 0, 0) + QStringLiteral("~%1").arg(n);
        for (const char* side : {"", "-wal", "-shm", "-journal"}) {
            const QString from = path + QLatin1String(side);
            if (QFileInfo::exists(from) &&
                ::rename(fileName(from).constData(), fileName(kept + QLatin1String(side)).constData()) != 0)
                throw TillError(QStringLiteral("cannot move %1 aside: %2").arg(from, errnoText(errno)));
        }
    }
    if (::rename(fileName(part).constData(), fileName(path).constData()) != 0)
        throw TillError(QStringLiteral("cannot put %1 in place: %2").arg(path, errnoText(errno)));
    syncPath(folder, true);
    return kept;
}

// ------------------------------------------------------------------ the running till's schedule

namespace {
BackupScheduler*& currentScheduler()
{
    static BackupScheduler* s = nullptr;
    return s;
}

QString noticeDayFile()
{
    return tillPath(QStringLiteral("data/backup.notice"));
}

// A notice not yet told survives the till's end (a close backup that failed is told at the next start).
QString pendingFile()
{
    return tillPath(QStringLiteral("data/backup.pending"));
}

void writeOwnerFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(fileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        writeTillLog(QStringLiteral("cannot write %1: %2").arg(path, errnoText(errno)));
}
} // namespace

void giveWayToTheCounter()
{
    // The lowest processor share and, where the disk's scheduler keeps priorities, the idle class for the
    // disk: the copy takes what the counter leaves.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 19);
    constexpr int kIoprioWhoProcess = 1, kIoprioClassIdle = 3, kIoprioClassShift = 13;
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, int(tid), kIoprioClassIdle << kIoprioClassShift);
}

qint64 tillWrites()
{
    if (Db::isPostgres() || !Db::isOpen())
        return 0;
    const QVariant h = Db::connection().driver()->handle();
    sqlite3* db = h.isValid() ? *static_cast<sqlite3* const*>(h.data()) : nullptr;
    return db ? sqlite3_total_changes64(db) : 0;
}

BackupScheduler::BackupScheduler(const QString& source, const QString& folder, QObject* parent)
    : QObject(parent), source_(source), folder_(folder)
{
    currentScheduler() = this;
}

BackupScheduler::~BackupScheduler()
{
    if (currentScheduler() == this)
        currentScheduler() = nullptr;
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

BackupScheduler* BackupScheduler::instance()
{
    return currentScheduler();
}

void BackupScheduler::start(int checkMs)
{
    QFile pending(pendingFile());
    if (pendingNotice_.isEmpty() && pending.open(QIODevice::ReadOnly))
        pendingNotice_ = QString::fromUtf8(pending.readAll());
    try {
        settings_ = loadBackupSettings();
    } catch (const TillError& e) {
        writeTillLog(QStringLiteral("backup settings not read, defaults used: ") + e.message());
    }
    // The first periodic backup is due one interval after the newest there is.
    const QDateTime now = Clock::now();
    for (const QString& n : QDir(folder_).entryList({QStringLiteral("jxc-*.db")}, QDir::Files)) {
        const QDateTime t = backupTimeOf(n);
        if (t.isValid() && t <= now && (!lastAttempt_.isValid() || t > lastAttempt_))
            lastAttempt_ = t;
    }
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &BackupScheduler::checkDue);
    }
    timer_->start(checkMs);
}

void BackupScheduler::checkDue()
{
    if (busy())
        return;
    if (!lastAttempt_.isValid() || Clock::now() >= lastAttempt_.addSecs(qint64(settings_.intervalHours) * 3600))
        request(Trigger::Periodic);
}

void BackupScheduler::request(Trigger trigger)
{
    if (busy()) {
        // The running copy's snapshot is older than what asked now (a handover just committed).
        again_ = again_ || trigger != Trigger::Periodic;
        return;
    }
    launch(trigger);
}

void BackupScheduler::launch(Trigger)
{
    again_ = false;
    cancel_ = false;
    changesAtStart_ = tillWrites();
    const QDateTime now = Clock::now();
    lastAttempt_ = now;
    worker_ = std::thread([this, now, source = source_, folder = folder_, settings = settings_] {
        giveWayToTheCounter();
        result_ = runBackup(source, folder, settings, now, &cancel_); // read after the join only
        QMetaObject::invokeMethod(this, &BackupScheduler::collect, Qt::QueuedConnection);
    });
}

void BackupScheduler::collect()
{
    if (!worker_.joinable())
        return; // the close took this run's result already
    worker_.join();
    account(result_, changesAtStart_);
    if (again_)
        launch(Trigger::Handover);
}

void BackupScheduler::account(const BackupRun& run, qint64 changesAtStart)
{
    if (run.cancelled())
        return;
    writeTillLog(run.logText());
    if (run.main.ok() || (run.hasSecond && run.second.ok())) {
        lastGood_ = backupTimeOf(QFileInfo(run.main.ok() ? run.main.file : run.second.file).fileName());
        lastGoodChanges_ = changesAtStart;
    }
    if (run.ok()) {
        pendingNotice_.clear();
        removeFile(pendingFile());
    } else {
        pendingNotice_ = run.notice();
        writeOwnerFile(pendingFile(), pendingNotice_.toUtf8());
        Q_EMIT noticeDue();
    }
    Q_EMIT finished(run.ok());
}

void BackupScheduler::runForClose()
{
    if (timer_)
        timer_->stop();
    again_ = false;
    if (worker_.joinable()) {
        // A copy that began after the last write holds everything: it is finished, any other gives way.
        const bool current = changesAtStart_ == tillWrites();
        if (!current)
            cancel_ = true;
        worker_.join();
        account(result_, changesAtStart_);
    }
    // Nothing written since the last good backup, or in this whole run (a log-in given up): nothing to add.
    if (lastGoodChanges_ == tillWrites() || (lastGoodChanges_ < 0 && tillWrites() == 0))
        return;
    cancel_ = false;
    const qint64 changes = tillWrites();
    const BackupRun run = runBackup(source_, folder_, settings_, Clock::now(), &cancel_);
    account(run, changes);
}

QString BackupScheduler::takeNotice()
{
    if (pendingNotice_.isEmpty())
        return {};
    QString text;
    std::swap(text, pendingNotice_);
    removeFile(pendingFile());
    const QString today = todayText();
    QFile day(noticeDayFile());
    if (day.open(QIODevice::ReadOnly) && QString::fromUtf8(day.readAll()).trimmed() == today)
        return {}; // told today already; data/till.log holds this one
    day.close();
    writeOwnerFile(noticeDayFile(), today.toUtf8() + '\n');
    return text;
}

} // namespace till
