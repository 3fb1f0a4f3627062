// Connection handling, access routines and the transaction guard.
#include "database/db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "core/numbers.h"
#include "database/catalogue.h"
#include "database/dialect.h"

namespace till {

namespace {

const QString kMainConnection = QStringLiteral("till");

DbTarget& currentTarget()
{
    static DbTarget t;
    return t;
}

// Each thread talks to the database through its own connection (the UI thread through the
// main one); transaction depth belongs to that connection.
struct ThreadDb {
    QString connection = kMainConnection;
    int depth = 0;
    bool failed = false;
    int savepoints = 0;
};
thread_local ThreadDb tdb;

[[noreturn]] void raise(const QSqlQuery& q, const QString& sql)
{
    const QSqlError e = q.lastError();
    QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    throw TillError(text.trimmed() + QStringLiteral(" [") + sql.simplified().left(300) + QStringLiteral("]"));
}

QSqlQuery run(const QString& sql, const QVariantList& params, bool forwardOnly = true)
{
    QSqlQuery q(Db::connection());
    // A forward-only result on PostgreSQL is streamed row by row and lost as soon as another
    // statement runs on the connection; rows a caller walks are fetched whole instead.
    q.setForwardOnly(forwardOnly);
    if (params.isEmpty()) {
        if (!q.exec(sql))
            raise(q, sql);
        return q;
    }
    if (!q.prepare(sql))
        raise(q, sql);
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (!q.exec())
        raise(q, sql);
    return q;
}

void openOn(QSqlDatabase& db, const DbTarget& t)
{
    if (t.kind == DbTarget::Sqlite) {
        QFileInfo fi(t.path);
        if (!fi.exists())
            throw TillError(QStringLiteral("could not find file '%1' (jxc.db).").arg(t.path), true);
        QFile f(t.path);
        if (!fi.isWritable()) // a read-only shop file is made writable before connecting
            f.setPermissions(f.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        db.setDatabaseName(t.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        if (!db.open())
            throw TillError(QStringLiteral("cannot open jxc.db: ") + db.lastError().text(), true);
        QSqlQuery q(db);
        // A file that is not a database fails here, before anything else touches it.
        if (!q.exec(QStringLiteral("select count(*) from sqlite_master")))
            throw TillError(QStringLiteral("unrecognised database format (jxc.db): ") + q.lastError().text(), true);
        q.exec(QStringLiteral("pragma journal_mode=wal"));
        q.exec(QStringLiteral("pragma synchronous=full"));
        registerSqliteFunctions(db);
    } else {
        db.setHostName(t.host);
        db.setPort(t.port);
        db.setUserName(t.user);
        db.setPassword(t.password);
        db.setDatabaseName(t.database);
        if (!db.open())
            throw TillError(QStringLiteral("cannot open the shop database %1 (jxc.db): %2")
                                .arg(t.describe(), db.lastError().text()),
                            true);
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        QSqlQuery q(db);
        q.exec(QStringLiteral("set client_min_messages to warning"));
    }
}

} // namespace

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

void Db::openShop(const DbTarget& target)
{
    open(target);
    const QStringList tables = connection().tables();
    const bool shop = std::any_of(tables.cbegin(), tables.cend(), [](const QString& t) {
        return t.section(QLatin1Char('.'), -1).startsWith(QLatin1String("jxc_"), Qt::CaseInsensitive);
    });
    if (!shop) {
        close();
        throw TillError(
            QStringLiteral("unrecognised database format (jxc.db): %1 holds no shop tables").arg(target.describe()),
            true);
    }
}

void Db::close()
{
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
    return currentTarget().kind == DbTarget::Postgres;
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
    const DbTarget& t = currentTarget();
    QSqlDatabase db = QSqlDatabase::addDatabase(
        t.kind == DbTarget::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    openOn(db, t);
    return db;
}

void Db::useForThisThread(const QString& name)
{
    tdb = ThreadDb{};
    tdb.connection = name.isEmpty() ? kMainConnection : name;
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

QString getFirstValue(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = run(sql, params);
    if (!q.next())
        return QString();
    return valueText(q.value(0));
}

QString probeFirstValue(const QString& sql, const QVariantList& params)
{
    // A failed statement inside a PostgreSQL transaction spoils it; fence the probe.
    const bool fenced = Transaction::active() && Db::isPostgres();
    const QString sp = QStringLiteral("probe%1").arg(++tdb.savepoints);
    if (fenced)
        run(QStringLiteral("savepoint ") + sp, {});
    try {
        QString v = getFirstValue(sql, params);
        if (fenced)
            run(QStringLiteral("release savepoint ") + sp, {});
        return v;
    } catch (const TillError&) {
        if (fenced)
            run(QStringLiteral("rollback to savepoint ") + sp, {});
        return QString();
    }
}

int execSql(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = run(sql, params);
    return q.numRowsAffected();
}

QSqlQuery openSelect(const QString& sql, const QVariantList& params)
{
    return run(sql, params, false);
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
    QSqlQuery q = run(sql, params);
    if (!hasId)
        return 0;
    if (Db::isPostgres())
        return q.next() ? q.value(0).toLongLong() : 0;
    return q.lastInsertId().toLongLong();
}

bool tryInsertRow(const QString& table, const QVariantMap& values, qint64* id)
{
    const bool fenced = Db::isPostgres() && Transaction::active();
    const QString sp = QStringLiteral("ins%1").arg(++tdb.savepoints);
    if (fenced)
        run(QStringLiteral("savepoint ") + sp, {});
    try {
        const qint64 newId = insertRow(table, values);
        if (fenced)
            run(QStringLiteral("release savepoint ") + sp, {});
        if (id)
            *id = newId;
        return true;
    } catch (const TillError& e) {
        if (fenced)
            run(QStringLiteral("rollback to savepoint ") + sp, {});
        if (isDuplicateKey(e))
            return false;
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
        run(Db::isPostgres() ? QStringLiteral("begin") : QStringLiteral("begin immediate"), {});
    }
    ++tdb.depth;
}

Transaction::~Transaction()
{
    if (!done_)
        tdb.failed = true;
    --tdb.depth;
    if (outer_ && !done_) {
        QSqlQuery q(Db::connection());
        q.exec(QStringLiteral("rollback"));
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
    run(QStringLiteral("select pg_advisory_xact_lock(hashtext(?))"), {what});
}

} // namespace till
