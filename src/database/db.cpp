// Connection handling, access routines and the transaction guard.
#include "database/db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "database/catalogue.h"
#include "database/dberror.h"
#include "database/dialect.h"
#include "database/shopfile.h"
#include "database/statementcount.h"
#include "database/tilllog.h"

namespace till {

namespace {

const QString kMainConnection = QStringLiteral("till");

DbTarget& currentTarget()
{
    static DbTarget t;
    return t;
}

// Connections opened on a target of their own (Db::openNamed): the till's offline copy beside the
// server, a copy being refreshed on another thread.
QHash<QString, DbTarget>& namedTargets()
{
    static QHash<QString, DbTarget> t;
    return t;
}
QMutex& namedTargetsMutex()
{
    static QMutex m;
    return m;
}

// Each thread talks to the database through its own connection (the UI thread through the
// main one); transaction depth belongs to that connection.
struct ThreadDb {
    QString connection = kMainConnection;
    // The database the connection reaches: the process's target unless it was opened on its own.
    DbTarget target;
    bool ownTarget = false;
    int depth = 0;
    bool failed = false;
    int savepoints = 0;
    // The server went away: the connection is opened again before the next statement.
    bool broken = false;
    // The running transaction met a failure of the engine or the server: it is gone (the engine
    // may have rolled it back already), so no further statement may run inside it.
    DbFailure lost = DbFailure::Statement;
    int quiet = 0; // expected failures (probes, taken numbers) are not logged
    // Advisory locks the running transaction holds (PostgreSQL keeps them to its end): asking again
    // would only cost a trip. A name maps to true when held exclusively.
    QHash<QString, bool> locks;
    // Statements of execSql and getFirstValue prepared once per connection: on PostgreSQL each fresh
    // statement costs two more trips to the server (prepare, deallocate).
    QHash<QString, QSqlQuery> prepared;
    // Prepared statements that failed inside a transaction. On PostgreSQL the transaction refuses
    // every command after a failure until it (or its savepoint) is rolled back, freeing the statement
    // too, so they are freed once that has happened.
    std::vector<QSqlQuery> failedInTransaction;
};
thread_local ThreadDb tdb;

// What this thread sent, whatever connection it used (statementcount.h).
thread_local quint64 sentStatements = 0;
thread_local QStringList* statementTrace = nullptr;

void countStatement(const QString& sql)
{
    ++sentStatements;
    if (statementTrace)
        statementTrace->append(sql);
}

void openOn(QSqlDatabase& db, const DbTarget& t);

const DbTarget& threadTarget()
{
    return tdb.ownTarget ? tdb.target : currentTarget();
}

// Whether a PostgreSQL connection still reaches its server after a failure without SQLSTATE.
bool connectionAlive(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select 1")))
        return true;
    const QString code = q.lastError().nativeErrorCode();
    return !code.isEmpty() && !code.startsWith(QLatin1String("08")) && !code.startsWith(QLatin1String("57P"));
}

// Opens the thread's connection again after the server went away.
void reconnect()
{
    tdb.prepared.clear();
    QSqlDatabase db = QSqlDatabase::database(tdb.connection, false);
    db.close();
    try {
        openOn(db, threadTarget());
    } catch (const TillError& e) {
        // The start-up message ends the program; here the till stays open and the next operation
        // tries again, so only its first line, the cause, is kept.
        const QString cause = e.message().section(QStringLiteral("\r\n"), 0, 0);
        writeTillLog(QStringLiteral("reconnecting to %1 failed: %2; the till stays open and connects again at the "
                                    "next operation")
                         .arg(threadTarget().describe(), cause));
        throw DbError(DbFailure::ConnectionLost, cause);
    }
    tdb.broken = false;
    writeTillLog(QStringLiteral("reconnected to %1").arg(threadTarget().describe()));
}

DbFailure classify(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    const bool pg = Db::isPostgres();
    const bool alive = !pg || !e.nativeErrorCode().trimmed().isEmpty() || connectionAlive(Db::connection());
    return classifyDbError(e.nativeErrorCode(), e.text(), pg, alive);
}

[[noreturn]] void raise(const QSqlQuery& q, const QString& sql, DbFailure cause)
{
    const QSqlError e = q.lastError();
    const QString text = (e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed();
    const QString detail = QStringLiteral("%1 (%2, code %3): %4 [%5]")
                               .arg(QLatin1String(dbFailureName(cause)), threadTarget().describe(), e.nativeErrorCode(),
                                    e.text().simplified(), sql.simplified().left(2000));
    if (cause == DbFailure::ConnectionLost)
        tdb.broken = true;
    if (cause != DbFailure::Statement && tdb.depth > 0)
        tdb.lost = cause;
    if (tdb.quiet == 0 || cause != DbFailure::Statement)
        writeTillLog(detail);
    if (cause != DbFailure::Statement)
        throw DbError(cause, detail);
    // The statement stays in the log; the cashier sees what the database said.
    throw TillError(text);
}

bool execOnce(QSqlQuery& q, const QString& sql, const QVariantList& params)
{
    if (params.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant& p : params)
        q.addBindValue(p);
    return q.exec();
}

// Reading or starting a transaction writes nothing, so after a lost connection such a statement
// may simply run again on a new one; anything else is left to the cashier to repeat.
bool safeToRepeat(const QString& sql)
{
    const QString s = sql.trimmed();
    return s.startsWith(QLatin1String("select"), Qt::CaseInsensitive) || s.compare(QLatin1String("begin")) == 0;
}

QSqlQuery run(const QString& sql, const QVariantList& params, bool forwardOnly = true);

// The rows of a select read whole from a statement kept prepared, so that the statement is free
// for its next run while the caller walks them.
class ReadRows final : public QSqlResult {
  public:
    ReadRows(const QSqlDriver* driver, QSqlQuery& from) : QSqlResult(driver), record_(from.record())
    {
        const int columns = record_.count();
        while (from.next()) {
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row.append(from.value(i));
            rows_.append(std::move(row));
        }
        setQuery(from.lastQuery());
        setSelect(true);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

  protected:
    QVariant data(int i) override { return rows_.at(at()).value(i); }
    bool isNull(int i) override { return data(i).isNull(); }
    bool reset(const QString&) override { return false; }
    bool fetch(int i) override
    {
        if (i < 0 || i >= rows_.size())
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(int(rows_.size()) - 1); }
    int size() override { return int(rows_.size()); }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return record_; }

  private:
    QSqlRecord record_;
    QList<QVariantList> rows_;
};

constexpr int kPreparedLimit = 400; // statements kept per connection; texts built with values stay few

// Runs a statement kept prepared on this thread's connection. The caller reads what it needs and
// finishes the query (an unfinished SQLite read would hold its snapshot open).
QSqlQuery& runPrepared(const QString& sql, const QVariantList& params)
{
    static QSqlQuery none;
    if (tdb.depth == 0)
        tdb.failedInTransaction.clear();
    if (tdb.depth > 0 && tdb.lost != DbFailure::Statement)
        throw DbError(tdb.lost, QStringLiteral("statement after the transaction was lost: ") + sql.simplified());
    if (tdb.broken) {
        if (tdb.depth > 0)
            throw DbError(DbFailure::ConnectionLost,
                          QStringLiteral("statement inside a transaction of a lost connection: ") + sql.simplified());
        reconnect();
    }
    auto it = tdb.prepared.find(sql);
    if (it == tdb.prepared.end()) {
        if (tdb.prepared.size() >= kPreparedLimit)
            tdb.prepared.clear();
        QSqlQuery q(Db::connection());
        q.setForwardOnly(true);
        // On PostgreSQL the statement is prepared on the server: a trip of its own, once per connection.
        if (Db::isPostgres())
            countStatement(QStringLiteral("prepare ") + sql);
        if (!q.prepare(sql)) {
            const DbFailure cause = classify(q);
            if (cause == DbFailure::ConnectionLost && tdb.depth == 0 && safeToRepeat(sql)) {
                tdb.prepared.clear();
                none = run(sql, params); // reconnects and runs it once more
                return none;
            }
            raise(q, sql, cause);
        }
        it = tdb.prepared.insert(sql, std::move(q));
    }
    QSqlQuery& q = *it;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    countStatement(sql);
    if (q.exec())
        return q;
    const DbFailure cause = classify(q);
    tdb.failedInTransaction.push_back(std::move(*it));
    tdb.prepared.erase(it);
    const QSqlQuery& failed = tdb.failedInTransaction.back();
    if (cause == DbFailure::ConnectionLost && tdb.depth == 0 && safeToRepeat(sql)) {
        tdb.prepared.clear();
        none = run(sql, params);
        return none;
    }
    raise(failed, sql, cause);
}

QSqlQuery run(const QString& sql, const QVariantList& params, bool forwardOnly)
{
    if (tdb.depth > 0 && tdb.lost != DbFailure::Statement)
        throw DbError(tdb.lost, QStringLiteral("statement after the transaction was lost: ") + sql.simplified());
    if (tdb.broken) {
        if (tdb.depth > 0)
            throw DbError(DbFailure::ConnectionLost,
                          QStringLiteral("statement inside a transaction of a lost connection: ") + sql.simplified());
        reconnect();
    }
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(Db::connection());
        // A forward-only result on PostgreSQL is streamed row by row and lost as soon as another
        // statement runs on the connection; rows a caller walks are fetched whole instead.
        q.setForwardOnly(forwardOnly);
        countStatement(sql);
        if (execOnce(q, sql, params))
            return q;
        const DbFailure cause = classify(q);
        if (cause == DbFailure::ConnectionLost && attempt == 0 && tdb.depth == 0 && safeToRepeat(sql)) {
            writeTillLog(
                QStringLiteral("connection lost (%1): %2 [%3]; reconnecting")
                    .arg(threadTarget().describe(), q.lastError().text().simplified(), sql.simplified().left(2000)));
            tdb.broken = true;
            q = QSqlQuery();
            reconnect();
            continue;
        }
        raise(q, sql, cause);
    }
}

void openOn(QSqlDatabase& db, const DbTarget& t)
{
    if (t.kind == DbTarget::Sqlite) {
        const QFileInfo fi(t.path);
        if (!QFileInfo(fi.absolutePath()).isDir())
            refuseOpen(OpenFailure::FolderMissing, t, fi.absolutePath());
        if (!fi.exists())
            refuseOpen(OpenFailure::FileMissing, t, t.path);
        QFile f(t.path);
        if (!fi.isWritable()) // a read-only shop file is made writable before connecting
            f.setPermissions(f.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        // One that stays read-only (another owner, a read-only disk) would open for reading only
        // and fail at the first sale.
        if (::access(QFile::encodeName(t.path).constData(), W_OK) != 0)
            refuseOpen(OpenFailure::NoPermission, t, t.path);
        // The engine makes its shared-memory and log files with the database file's mode, so the
        // read-only look at a read-only file leaves them read-only too; opened so, every write
        // would fail. They follow the file.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            const QString side = t.path + QLatin1String(suffix);
            const QByteArray name = QFile::encodeName(side);
            if (!QFileInfo::exists(side) || ::access(name.constData(), W_OK) == 0)
                continue;
            QFile::setPermissions(side, QFile::permissions(side) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
            if (::access(name.constData(), W_OK) != 0)
                refuseOpen(OpenFailure::NoPermission, t, side);
        }
        db.setDatabaseName(t.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        if (!db.open()) {
            writeTillLog(QStringLiteral("cannot open %1: %2").arg(t.path, db.lastError().text()));
            refuseOpen(OpenFailure::Unreadable, t);
        }
        QSqlQuery q(db);
        // A file that is not a database fails here, before anything else touches it.
        if (!q.exec(QStringLiteral("select count(*) from sqlite_master"))) {
            writeTillLog(QStringLiteral("unrecognised database format %1: %2").arg(t.path, q.lastError().text()));
            refuseOpen(OpenFailure::Unreadable, t);
        }
        q.exec(QStringLiteral("pragma journal_mode=wal"));
        q.exec(QStringLiteral("pragma synchronous=full"));
        registerSqliteFunctions(db);
    } else {
        db.setHostName(t.host);
        db.setPort(t.port);
        db.setUserName(t.user);
        db.setPassword(t.password);
        db.setDatabaseName(t.database);
        // A server that does not answer must not hold the till for minutes.
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!db.open()) {
            writeTillLog(QStringLiteral("cannot connect to %1: %2").arg(t.describe(), db.lastError().text()));
            refuseOpen(diagnoseServer(t), t);
        }
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        QSqlQuery q(db);
        q.exec(QStringLiteral("set client_min_messages to warning"));
    }
}

} // namespace

quint64 statementsSent()
{
    return sentStatements;
}

void traceStatements(QStringList* into)
{
    statementTrace = into;
}

QString tillHome()
{
    const QByteArray env = qgetenv("TILL_HOME");
    if (!env.isEmpty())
        return QDir(QString::fromLocal8Bit(env)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString tillPath(const QString& relative)
{
    return tillHome() + QLatin1Char('/') + relative;
}

DbTarget DbTarget::parse(const QString& text)
{
    DbTarget t;
    const QString s = text.trimmed();
    if (s.startsWith(QLatin1String("postgres://")) || s.startsWith(QLatin1String("postgresql://"))) {
        const QUrl url(s);
        t.kind = Postgres;
        t.host = url.host();
        t.port = url.port(5432);
        t.user = url.userName();
        t.password = url.password();
        t.database = url.path().mid(1);
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("host")))
            t.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        if (query.hasQueryItem(QStringLiteral("port")))
            t.port = query.queryItemValue(QStringLiteral("port")).toInt();
        if (t.database.isEmpty())
            t.database = QStringLiteral("postgres");
        return t;
    }
    t.path = QFileInfo(s).absoluteFilePath();
    return t;
}

DbTarget DbTarget::forTillHome()
{
    QFile url(tillPath(QStringLiteral("data/database.url")));
    if (url.open(QIODevice::ReadOnly)) {
        const QString line = QString::fromUtf8(url.readLine()).trimmed();
        if (!line.isEmpty())
            return parse(line);
    }
    return parse(tillPath(QStringLiteral("data/jxc.db")));
}

QString DbTarget::describe() const
{
    if (kind == Sqlite)
        return path;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

void Db::open(const DbTarget& target)
{
    close();
    currentTarget() = target;
    QSqlDatabase db = QSqlDatabase::addDatabase(
        target.kind == DbTarget::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), kMainConnection);
    openOn(db, target);
    tdb = ThreadDb{};
}

void Db::openShop(const DbTarget& target, const ShopFileCheck& check)
{
    // A file is looked at read-only first: whatever is refused is refused before anything is written.
    if (target.kind == DbTarget::Sqlite && !check.inspected)
        inspectShopFile(target.path, check);
    open(target);
    if (target.kind == DbTarget::Sqlite)
        return;
    const QStringList tables = connection().tables();
    const bool shop = std::any_of(tables.cbegin(), tables.cend(), [](const QString& t) {
        return t.section(QLatin1Char('.'), -1).startsWith(QLatin1String("jxc_"), Qt::CaseInsensitive);
    });
    if (!shop) {
        close();
        refuseOpen(OpenFailure::NotShopDb, target);
    }
}

void Db::adoptTarget(const DbTarget& target)
{
    close();
    currentTarget() = target;
    tdb = ThreadDb{};
}

void Db::close()
{
    tdb.prepared.clear();
    if (QSqlDatabase::contains(kMainConnection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(kMainConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(kMainConnection);
    }
}

bool Db::isOpen()
{
    return QSqlDatabase::contains(tdb.connection) && QSqlDatabase::database(tdb.connection, false).isOpen();
}

bool Db::isPostgres()
{
    return threadTarget().kind == DbTarget::Postgres;
}
const DbTarget& Db::target()
{
    return currentTarget();
}

QSqlDatabase Db::connection()
{
    return QSqlDatabase::database(tdb.connection, false);
}

QSqlDatabase Db::openExtra(const QString& name)
{
    return openNamed(name, currentTarget());
}

QSqlDatabase Db::openNamed(const QString& name, const DbTarget& target)
{
    {
        QMutexLocker lock(&namedTargetsMutex());
        namedTargets().insert(name, target);
    }
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(
        target.kind == DbTarget::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    openOn(db, target);
    return db;
}

void Db::closeNamed(const QString& name)
{
    {
        QMutexLocker lock(&namedTargetsMutex());
        namedTargets().remove(name);
    }
    if (tdb.connection == name)
        useForThisThread(QString());
    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

void Db::useForThisThread(const QString& name)
{
    tdb = ThreadDb{};
    tdb.connection = name.isEmpty() ? kMainConnection : name;
    QMutexLocker lock(&namedTargetsMutex());
    const auto it = namedTargets().constFind(tdb.connection);
    if (it != namedTargets().constEnd()) {
        tdb.target = *it;
        tdb.ownTarget = true;
    }
}

bool Db::connectionLost()
{
    return tdb.broken;
}

QString Db::connectionName()
{
    return tdb.connection == kMainConnection ? QString() : tdb.connection;
}

QString bindText(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString valueText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numText(v.toDouble());
    default:
        return v.toString();
    }
}

TextRows selectRows(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = openSelect(sql, params);
    TextRows rows;
    while (q.next()) {
        const QSqlRecord r = q.record();
        TextRow row;
        // A name the select answers twice keeps its first column, as a record lookup by name does.
        for (int i = 0; i < r.count(); ++i) {
            const QString name = r.fieldName(i).toLower();
            if (!row.contains(name))
                row.insert(name, valueText(r.value(i)));
        }
        rows.append(row);
    }
    return rows;
}

ValueRows selectValueRows(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = openSelect(sql, params);
    ValueRows r;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        r.names << rec.fieldName(i).toLower();
    while (q.next()) {
        QVector<QVariant> row(r.names.size());
        for (int i = 0; i < r.names.size(); ++i)
            row[i] = q.value(i);
        r.rows.append(row);
    }
    return r;
}

double numOf(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

QString getFirstValue(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty()) {
        QSqlQuery q = run(sql, params);
        return q.next() ? valueText(q.value(0)) : QString();
    }
    QSqlQuery& q = runPrepared(sql, params);
    const QString v = q.next() ? valueText(q.value(0)) : QString();
    q.finish();
    return v;
}

QString probeFirstValue(const QString& sql, const QVariantList& params)
{
    // A failed statement inside a PostgreSQL transaction spoils it; fence the probe.
    const bool fenced = Transaction::active() && Db::isPostgres();
    const QString sp = QStringLiteral("probe%1").arg(++tdb.savepoints);
    if (fenced)
        run(QStringLiteral("savepoint ") + sp, {});
    ++tdb.quiet;
    try {
        QString v = getFirstValue(sql, params);
        --tdb.quiet;
        if (fenced)
            run(QStringLiteral("release savepoint ") + sp, {});
        return v;
    } catch (const DbError&) {
        --tdb.quiet;
        throw; // a lost server or a full disk is no answer to the probe's question
    } catch (const TillError&) {
        --tdb.quiet;
        if (fenced) {
            run(QStringLiteral("rollback to savepoint ") + sp, {});
            tdb.locks.clear(); // locks taken after the savepoint went with it
        }
        return QString();
    }
}

int execSql(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty())
        return run(sql, params).numRowsAffected();
    QSqlQuery& q = runPrepared(sql, params);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

QSqlQuery openSelect(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty())
        return run(sql, params, false);
    // Selects with values run through a statement kept prepared (on PostgreSQL a fresh one costs a
    // prepare and a deallocate on the server besides its run); the caller walks a copy of the rows.
    QSqlQuery& q = runPrepared(sql, params);
    auto* rows = new ReadRows(Db::connection().driver(), q);
    q.finish();
    return QSqlQuery(rows);
}

qint64 insertRow(const QString& table, const QVariantMap& values)
{
    QStringList cols;
    QStringList marks;
    QVariantList params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const bool hasId = tableHasId(table);
    if (Db::isPostgres() && hasId)
        sql += QStringLiteral(" returning id");
    // The same columns give the same text: the statement is kept prepared like execSql's.
    QSqlQuery& q = runPrepared(sql, params);
    qint64 id = 0;
    if (hasId)
        id = Db::isPostgres() ? (q.next() ? q.value(0).toLongLong() : 0) : q.lastInsertId().toLongLong();
    q.finish();
    return id;
}

bool tryInsertRow(const QString& table, const QVariantMap& values, qint64* id)
{
    const bool fenced = Db::isPostgres() && Transaction::active();
    const QString sp = QStringLiteral("ins%1").arg(++tdb.savepoints);
    if (fenced)
        run(QStringLiteral("savepoint ") + sp, {});
    ++tdb.quiet;
    try {
        const qint64 newId = insertRow(table, values);
        --tdb.quiet;
        if (fenced)
            run(QStringLiteral("release savepoint ") + sp, {});
        if (id)
            *id = newId;
        return true;
    } catch (const DbError&) {
        --tdb.quiet;
        throw;
    } catch (const TillError& e) {
        --tdb.quiet;
        if (fenced) {
            run(QStringLiteral("rollback to savepoint ") + sp, {});
            tdb.failedInTransaction.clear();
            tdb.locks.clear(); // locks taken after the savepoint went with it
        }
        if (isDuplicateKey(e))
            return false;
        writeTillLog(QStringLiteral("insert into %1 refused: %2").arg(table, e.message()));
        throw;
    }
}

bool isDuplicateKey(const TillError& e)
{
    const QString m = e.message().toLower();
    return m.contains(QLatin1String("unique constraint")) || m.contains(QLatin1String("duplicate key"));
}

const char* const kLikeEscape = " escape '\\'";

namespace {
QString escapeLike(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    s.replace(QLatin1String("%"), QLatin1String("\\%"));
    s.replace(QLatin1String("_"), QLatin1String("\\_"));
    return s;
}
} // namespace

QString likeContains(const QString& text)
{
    return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}
QString likePrefix(const QString& text)
{
    return escapeLike(text) + QLatin1Char('%');
}

Transaction::Transaction()
{
    if (tdb.depth == 0) {
        outer_ = true;
        tdb.failed = false;
        tdb.lost = DbFailure::Statement;
        tdb.locks.clear();
        run(Db::isPostgres() ? QStringLiteral("begin") : QStringLiteral("begin immediate"), {});
    }
    ++tdb.depth;
}

Transaction::~Transaction()
{
    if (!done_)
        tdb.failed = true;
    --tdb.depth;
    if (outer_ && !done_ && !tdb.broken) {
        QSqlQuery q(Db::connection());
        countStatement(QStringLiteral("rollback"));
        q.exec(QStringLiteral("rollback"));
    }
    if (outer_) {
        tdb.lost = DbFailure::Statement;
        tdb.locks.clear();
    }
}

void Transaction::commit()
{
    if (done_)
        return;
    if (outer_) {
        if (tdb.failed) {
            // An inner step gave up; its work must not be committed half-done.
            done_ = true;
            QSqlQuery q(Db::connection());
            countStatement(QStringLiteral("rollback"));
            q.exec(QStringLiteral("rollback"));
            throw TillError(QStringLiteral("操作没有完成，所有修改已经撤销！"));
        }
        run(QStringLiteral("commit"), {});
    }
    done_ = true;
}

bool Transaction::active()
{
    return tdb.depth > 0;
}

void lockForPosting(const QString& what)
{
    if (!Db::isPostgres())
        return;
    const bool inTransaction = tdb.depth > 0;
    if (inTransaction && tdb.locks.value(what, false))
        return;
    runPrepared(QStringLiteral("select pg_advisory_xact_lock(hashtext(?))"), {what}).finish();
    if (inTransaction)
        tdb.locks.insert(what, true);
}

void lockForPostingShared(const QString& what)
{
    if (!Db::isPostgres())
        return;
    const bool inTransaction = tdb.depth > 0;
    // The exclusive lock covers the shared one.
    if (inTransaction && tdb.locks.contains(what))
        return;
    runPrepared(QStringLiteral("select pg_advisory_xact_lock_shared(hashtext(?))"), {what}).finish();
    if (inTransaction)
        tdb.locks.insert(what, false);
}

} // namespace till
