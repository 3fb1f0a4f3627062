// Start-up inspection of the shop database and the messages for each cause.
#include "database/shopfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUuid>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

#include "database/db.h"
#include "database/tilllog.h"

namespace till {

// The what argument overrides the target's description as the place shown. Every message except
// Unreadable ends with the shared exit line. The server causes show host and port, with an empty
// host shown as localhost.
QString openFailureMessage(OpenFailure cause, const DbTarget& t, const QString& what)
{
    const QString place = what.isEmpty() ? t.describe() : what;
    const QString end = QStringLiteral("\r\n\r\n系统将退出！");
    switch (cause) {
    case OpenFailure::FileMissing:
        return QStringLiteral("找不到数据库文件！\r\n\r\n%1\r\n\r\n请把数据库文件放回原处，或用备份副本恢复后再启动。")
                   .arg(place) +
               end;
    case OpenFailure::FolderMissing:
        return QStringLiteral("找不到数据库所在的文件夹！\r\n\r\n%1\r\n\r\n"
                              "请检查程序文件夹是否完整（其中应有 data 文件夹），或用备份恢复后再启动。")
                   .arg(place) +
               end;
    case OpenFailure::NoPermission:
        return QStringLiteral("数据库文件或其文件夹不能读写！\r\n\r\n%1\r\n\r\n"
                              "请让管理员给该文件及其文件夹加上读写权限（所在磁盘也不能是只读的）。")
                   .arg(place) +
               end;
    case OpenFailure::NotShopDb:
        return QStringLiteral("这个文件不是收银系统的数据库！\r\n\r\n%1\r\n\r\n"
                              "请检查是否放错了文件，或用备份副本恢复数据库文件。")
                   .arg(place) +
               end;
    case OpenFailure::Unreadable:
        // Unreadable uses neither the place nor the exit line.
        return QString::fromUtf8(kDatabaseUnreadable);
    case OpenFailure::Damaged:
        return QStringLiteral("数据库文件已损坏！\r\n\r\n%1\r\n\r\n"
                              "为免损坏扩大，收银程序没有使用它。请用最近的备份副本替换该文件后再启动。")
                   .arg(place) +
               end;
    case OpenFailure::ServerUnreachable:
        return QStringLiteral("无法连接数据库服务器 %1:%2！\r\n\r\n"
                              "请检查服务器是否开机、数据库服务是否已启动、网络是否连通。")
                   .arg(t.host.isEmpty() ? QStringLiteral("localhost") : t.host)
                   .arg(t.port) +
               end;
    case OpenFailure::LoginRefused:
        return QStringLiteral("数据库服务器 %1:%2 拒绝登录（用户 %3）！\r\n\r\n"
                              "请检查 data/database.url 中的用户名和密码是否与服务器上的一致。")
                   .arg(t.host.isEmpty() ? QStringLiteral("localhost") : t.host)
                   .arg(t.port)
                   .arg(t.user) +
               end;
    case OpenFailure::ServerDbMissing:
        return QStringLiteral("数据库服务器 %1:%2 上没有数据库 %3！\r\n\r\n"
                              "请检查 data/database.url 中的数据库名，或在服务器上恢复该数据库。")
                   .arg(t.host.isEmpty() ? QStringLiteral("localhost") : t.host)
                   .arg(t.port)
                   .arg(t.database) +
               end;
    }
    // Reached only by a cause value outside the enumerators listed, such as one cast from an
    // integer.
    return QString::fromUtf8(kDatabaseUnreadable);
}

// Always throws, so code after a call runs only when the check before it passed.
void refuseOpen(OpenFailure cause, const DbTarget& target, const QString& what)
{
    throw OpenError(cause, openFailureMessage(cause, target, what));
}

namespace {

bool accessible(const QString& path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

int sqliteCode(const QSqlError& e)
{
    // The native code is an extended result code whose low byte is the primary code;
    // SQLITE_IOERR_READ (266) masks to SQLITE_IOERR (10). Text that is not a number gives 0.
    return e.nativeErrorCode().toInt() & 0xff;
}

// A read-only connection of its own, removed again when the inspection ends.
class ReadOnlyConnection {
  public:
    // A UUID in the connection name keeps each inspection's connection apart from the others.
    // Read-only opening never creates or changes the file. The busy timeout waits up to 10000 ms
    // for another process's lock.
    explicit ReadOnlyConnection(const QString& path)
        : name_(QStringLiteral("till_inspect_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        opened_ = db.open();
        if (!opened_)
            error_ = db.lastError();
    }
    // The handle is fetched without opening (false) and released before removeDatabase, as Qt
    // requires.
    ~ReadOnlyConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;
    bool opened() const { return opened_; }
    const QSqlError& openError() const { return error_; }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    // The QSQLITE driver's handle variant holds a sqlite3 pointer. Null comes back when it is
    // invalid, and runCheck then starts no watchdog.
    sqlite3* handle() const
    {
        const QVariant h = db().driver()->handle();
        return h.isValid() ? *static_cast<sqlite3* const*>(h.data()) : nullptr;
    }

  private:
    QString name_;
    bool opened_ = false;
    QSqlError error_;
};

// problems holds every result line other than "ok". cutShort means the watchdog interrupted the
// check; error holds any other failure.
struct CheckResult {
    QStringList problems;
    bool cutShort = false;
    QSqlError error; // the check itself failed
};

// Runs integrity_check or quick_check; a budget above 0 interrupts it after that many ms. The
// check is one step of the engine that calls no progress handler while it walks the file, so a
// watchdog thread interrupts the connection when the time is up.
CheckResult runCheck(const ReadOnlyConnection& c, bool full, int budgetMs)
{
    CheckResult r;
    sqlite3* h = c.handle();
    std::mutex m;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog;
    // The watchdog captures locals by reference, so it must be joined before runCheck returns. If
    // done is still false when the budget runs out, it interrupts the connection.
    if (h && budgetMs > 0)
        watchdog = std::thread([&] {
            std::unique_lock lock(m);
            if (!finished.wait_for(lock, std::chrono::milliseconds(budgetMs), [&] { return done; }))
                sqlite3_interrupt(h);
        });
    QSqlQuery q(c.db());
    // A clean file yields the single row "ok"; a damaged one yields one row per problem.
    if (q.exec(full ? QStringLiteral("pragma integrity_check") : QStringLiteral("pragma quick_check"))) {
        while (q.next()) {
            const QString line = q.value(0).toString();
            if (line != QLatin1String("ok"))
                r.problems << line;
        }
    }
    // An interrupted check keeps the problems read so far and records no error.
    if (q.lastError().isValid()) {
        if (sqliteCode(q.lastError()) == SQLITE_INTERRUPT)
            r.cutShort = true;
        else
            r.error = q.lastError();
    }
    // The statement is finished before done is set. The notify wakes the watchdog early, so it
    // exits without interrupting.
    q.finish();
    {
        const std::lock_guard lock(m);
        done = true;
    }
    finished.notify_all();
    if (watchdog.joinable())
        watchdog.join();
    return r;
}

// The engine cannot read the file, or reads it and finds it broken.
OpenFailure causeOf(const QSqlError& e)
{
    // Only the primary code counts. For example, a busy lock (SQLITE_BUSY) falls to Unreadable.
    switch (sqliteCode(e)) {
    case SQLITE_CORRUPT:
        return OpenFailure::Damaged;
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return OpenFailure::NoPermission;
    default:
        return OpenFailure::Unreadable;
    }
}

} // namespace

// A non-empty -wal file or any -journal file beside the database means the last writer did not end
// cleanly; an empty -wal file does not count.
bool leftoversOfUncleanEnd(const QString& path)
{
    const QFileInfo wal(path + QStringLiteral("-wal"));
    return (wal.exists() && wal.size() > 0) || QFileInfo::exists(path + QStringLiteral("-journal"));
}

// The steps run cheapest first: folder, file, permissions, size, header, read-only open, table
// list, then quick_check. Each failure throws through refuseOpen, so a later step assumes every
// earlier one passed.
void inspectShopFile(const QString& path, const ShopFileCheck& check, const std::function<void()>& shopFound)
{
    const DbTarget target = DbTarget::parse(path);
    const QFileInfo fi(target.path);
    const QString folder = fi.absolutePath();
    if (!QFileInfo(folder).isDir())
        refuseOpen(OpenFailure::FolderMissing, target, folder);
    if (!fi.exists())
        refuseOpen(OpenFailure::FileMissing, target, target.path);
    // The engine writes its log and lock files beside the database: the folder must take new files.
    if (!accessible(folder, W_OK | X_OK))
        refuseOpen(OpenFailure::NoPermission, target, folder);
    if (!accessible(target.path, R_OK))
        refuseOpen(OpenFailure::NoPermission, target, target.path);
    // Opening an empty file would make it a database; it is refused untouched.
    if (fi.size() == 0)
        refuseOpen(OpenFailure::NotShopDb, target, target.path);
    {
        QFile f(target.path);
        if (!f.open(QIODevice::ReadOnly))
            refuseOpen(OpenFailure::NoPermission, target, target.path);
        // Every SQLite 3 file starts with these 16 bytes, the last one a zero. A file shorter than
        // 16 bytes reads fewer and fails as well.
        if (f.read(16) != QByteArray("SQLite format 3\0", 16))
            refuseOpen(OpenFailure::Unreadable, target);
    }
    ReadOnlyConnection c(target.path);
    if (!c.opened())
        refuseOpen(causeOf(c.openError()), target, target.path);
    QSqlQuery q(c.db());
    if (!q.exec(QStringLiteral("select name from sqlite_master where type='table'")))
        refuseOpen(causeOf(q.lastError()), target, target.path);
    bool shop = false;
    // One table whose name starts with jxc_, in any letter case, is enough.
    while (q.next())
        shop = shop || q.value(0).toString().startsWith(QLatin1String("jxc_"), Qt::CaseInsensitive);
    q.finish();
    if (!shop)
        refuseOpen(OpenFailure::NotShopDb, target, target.path);
    // The callback runs once the file is known to be a shop database, before the possibly long
    // check.
    if (shopFound)
        shopFound();
    // Running out of budget is only logged; the open goes on with whatever the check read.
    // Problems already found are still refused below.
    const CheckResult r = runCheck(c, false, check.budgetMs());
    if (r.cutShort)
        writeTillLog(
            QStringLiteral("start-up check of %1 cut short after %2 ms (%3)")
                .arg(target.path)
                .arg(check.budgetMs())
                .arg(check.uncleanEnd ? QStringLiteral("after an unclean end") : QStringLiteral("after a clean end")));
    if (r.error.isValid()) {
        writeTillLog(QStringLiteral("start-up check of %1 failed: %2").arg(target.path, r.error.text()));
        // The file opened and listed its tables, so a check error that would map to Unreadable is
        // reported as Damaged.
        refuseOpen(causeOf(r.error) == OpenFailure::Unreadable ? OpenFailure::Damaged : causeOf(r.error), target,
                   target.path);
    }
    if (!r.problems.isEmpty()) {
        // Only the first 20 problem lines are logged.
        writeTillLog(QStringLiteral("start-up check of %1 found damage: %2")
                         .arg(target.path, r.problems.mid(0, 20).join(QStringLiteral("; "))));
        refuseOpen(OpenFailure::Damaged, target, target.path);
    }
}

// With a budget of 0 no watchdog runs, so the check runs to the end. A failed open returns its
// text as the only problem, and an empty list means no problem was found.
QStringList integrityProblems(const QString& path, bool full)
{
    ReadOnlyConnection c(path);
    if (!c.opened())
        return {c.openError().text()};
    const CheckResult r = runCheck(c, full, 0);
    QStringList problems = r.problems;
    if (r.error.isValid())
        problems << r.error.text();
    return problems;
}

namespace {

bool serverAnswers(const DbTarget& t)
{
    const int waitMs = 5000;
    // An empty host or one starting with "/" names a Unix socket folder. Port 5432 with an empty
    // host gives /var/run/postgresql/.s.PGSQL.5432; any other host is tried over TCP. Each way
    // waits up to 5000 ms.
    if (t.host.isEmpty() || t.host.startsWith(QLatin1Char('/'))) {
        const QString dir = t.host.isEmpty() ? QStringLiteral("/var/run/postgresql") : t.host;
        QLocalSocket s;
        s.connectToServer(QStringLiteral("%1/.s.PGSQL.%2").arg(dir).arg(t.port));
        const bool up = s.waitForConnected(waitMs);
        s.abort();
        return up;
    }
    QTcpSocket s;
    s.connectToHost(t.host, quint16(t.port));
    const bool up = s.waitForConnected(waitMs);
    s.abort();
    return up;
}

// Whether the same login is accepted on another database of the server.
bool loginAccepted(const DbTarget& t, const QString& database)
{
    // The unique name and the 5-second connect_timeout keep a probe from clashing with other
    // connections or hanging.
    const QString name = QStringLiteral("till_probe_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(t.host);
        db.setPort(t.port);
        db.setUserName(t.user);
        db.setPassword(t.password);
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        ok = db.open();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// A server that does not answer is unreachable. If the same login opens "postgres" or "template1"
// (skipping the target's own name), the credentials work and the target database is missing.
// Otherwise the login is taken as refused.
OpenFailure diagnoseServer(const DbTarget& t)
{
    if (!serverAnswers(t))
        return OpenFailure::ServerUnreachable;
    for (const QString& other : {QStringLiteral("postgres"), QStringLiteral("template1")})
        if (other != t.database && loginAccepted(t, other))
            return OpenFailure::ServerDbMissing;
    return OpenFailure::LoginRefused;
}

} // namespace till
