// Refreshing the offline copy: chunk fingerprints read from the server, changed chunks copied into the SQLite file.
#include "database/offlinecopy.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <map>
#include <optional>

#include "database/catalogue.h"
#include "database/dberror.h"
#include "database/tilllog.h"

namespace till {

namespace {

constexpr qint64 kChunk = kOfflineCopyChunk;

struct CopiedTable {
    const char* name;
    bool byWarehouse = false; // stock: only the rows of the copied warehouses
};

// What a sale reads: operators and their rights, the shop's switches and devices, goods with their units,
// barcodes and prices, members with their levels and discount modes, and the stock the till sells from.
// Documents, ledgers, working rows and the offline tables are the copy's own and stay as they are.
const std::vector<CopiedTable>& copiedTables()
{
    static const std::vector<CopiedTable> tables = {
        {"jxc_admin"},    {"jxc_role"},    {"jxc_user"},  {"jxc_xtcs"},    {"jxc_jfsz"},      {"jxc_poscs"},
        {"jxc_posprint"}, {"jxc_posfont"}, {"jxc_skin"},  {"jxc_gnb"},     {"jxc_company"},   {"jxc_smscs"},
        {"jxc_ckxx"},     {"jxc_khxx"},    {"jxc_goods"}, {"jxc_goodsdw"}, {"jxc_goodstm"},   {"jxc_khbj"},
        {"jxc_dxdz"},     {"jxc_hyfl"},    {"jxc_hyyh"},  {"jxc_hyxx"},    {"jxc_tkc", true}, {"jxc_kcsp", true},
    };
    return tables;
}

// No stored value is spent offline: the copy holds none. hy_zhje is the balance the till pays from; the two
// remaining-amount columns the back office keeps beside it go too.
bool zeroedInCopy(const QString& table, const QString& column)
{
    return table == QLatin1String("jxc_hyxx") &&
           (column == QLatin1String("hy_zhje") || column == QLatin1String("hy_syje") ||
            column == QLatin1String("hy_xjsyje"));
}

// The copy's own bookkeeping: which fingerprint each chunk of each table had when it was copied, and what
// each table was copied as (its columns, the warehouses of stock); the row "*" holds the catalogue's.
const QString kChunkTable = QStringLiteral("offline_copy_chunk");
const QString kTableTable = QStringLiteral("offline_copy_table");
const QString kCatalogueKey = QStringLiteral("*");

QString sha1(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The statement's failure as the access routines raise it: DbError when the server or the file failed,
// TillError with the engine's text when the statement did.
[[noreturn]] void fail(const QSqlQuery& q, const QSqlDatabase& db, const QString& where, const QString& sql)
{
    const QSqlError e = q.lastError();
    const bool pg = db.driverName() == QLatin1String("QPSQL");
    bool alive = true;
    if (pg && e.nativeErrorCode().trimmed().isEmpty()) {
        QSqlQuery probe(db);
        alive = probe.exec(QStringLiteral("select 1"));
    }
    const DbFailure cause = classifyDbError(e.nativeErrorCode(), e.text(), pg, alive);
    const QString detail = QStringLiteral("%1 (%2, code %3): %4 [%5]")
                               .arg(where, QLatin1String(dbFailureName(cause)), e.nativeErrorCode(),
                                    e.text().simplified(), sql.simplified().left(500));
    if (cause != DbFailure::Statement)
        throw DbError(cause, detail);
    throw TillError(detail);
}

// One statement on a connection of this refresh, with its values bound in order.
class Stmt {
  public:
    Stmt(const QSqlDatabase& db, const QString& where, const QString& sql) : db_(db), where_(where), sql_(sql), q_(db)
    {
        q_.setForwardOnly(true);
        q_.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q_.prepare(sql))
            fail(q_, db_, where_, sql_);
    }
    QSqlQuery& run(const QVariantList& values = {})
    {
        for (int i = 0; i < values.size(); ++i)
            q_.bindValue(i, values.at(i));
        if (!q_.exec())
            fail(q_, db_, where_, sql_);
        return q_;
    }
    QSqlQuery& query() { return q_; }

  private:
    QSqlDatabase db_;
    QString where_;
    QString sql_;
    QSqlQuery q_;
};

void exec(const QSqlDatabase& db, const QString& where, const QString& sql, const QVariantList& values = {})
{
    if (!values.isEmpty()) {
        Stmt(db, where, sql).run(values).finish();
        return;
    }
    // Transaction control and DDL run as they are: the server prepares no "begin".
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(q, db, where, sql);
}

// Adds to an older copy what the catalogue has since gained, as till-db upgrade does to a shop file.
void upgradeCopySchema(const QSqlDatabase& copy)
{
    QSet<QString> present;
    for (const QString& t : copy.tables())
        present.insert(t.toLower());
    for (const TableDef& t : catalogueTables()) {
        const QString name = QString::fromLatin1(t.name);
        if (!present.contains(name)) {
            exec(copy, QStringLiteral("copy"), createTableDdl(name, false));
            continue;
        }
        const QSqlRecord rec = copy.record(name);
        for (const ColumnDef& c : t.columns)
            if (rec.indexOf(QString::fromLatin1(c.name)) < 0)
                exec(copy, QStringLiteral("copy"), addColumnDdl(name, QString::fromLatin1(c.name), false));
    }
    for (const QString& d : catalogueIndexDdl(false))
        exec(copy, QStringLiteral("copy"), d);
}

void createBookkeeping(const QSqlDatabase& copy)
{
    exec(copy, QStringLiteral("copy"),
         QStringLiteral("create table if not exists %1 (tbl text not null, chunk integer not null, fp text not null, "
                        "primary key (tbl, chunk))")
             .arg(kChunkTable));
    exec(copy, QStringLiteral("copy"),
         QStringLiteral("create table if not exists %1 (tbl text primary key, sig text not null)").arg(kTableTable));
}

// The warehouses whose stock the till sells: those marked for the till, else the default one, else the first.
QStringList tillWarehouses(const QSqlDatabase& server, const QStringList& asked)
{
    QStringList codes;
    const QString where = QStringLiteral("server");
    if (!asked.isEmpty()) {
        Stmt find(server, where,
                  QStringLiteral("select ck_sn from jxc_ckxx where ck_sn=? or ck_name=? order by id limit 1"));
        for (const QString& a : asked) {
            QSqlQuery& q = find.run({a, a});
            if (!q.next())
                throw TillError(QStringLiteral("the server has no warehouse %1").arg(a));
            const QString code = q.value(0).toString();
            q.finish();
            if (!codes.contains(code))
                codes << code;
        }
        return codes;
    }
    for (const char* sql : {"select ck_sn from jxc_ckxx where ck_pos<>0 order by id",
                            "select ck_sn from jxc_ckxx where ck_default<>0 order by id limit 1",
                            "select ck_sn from jxc_ckxx order by id limit 1"}) {
        Stmt s(server, where, QString::fromLatin1(sql));
        QSqlQuery& q = s.run();
        while (q.next())
            codes << q.value(0).toString();
        if (!codes.isEmpty())
            break;
    }
    return codes;
}

// One table as the refresh reads and writes it.
struct TablePlan {
    QString name;
    QStringList columns;       // every catalogue column, id first
    QStringList readColumns;   // those read from the server (the zeroed ones are not)
    QString filter;            // " and ck_sn in (?,...)" for stock, else empty
    QVariantList filterValues; // its values
    QString sig;               // what the table is copied as: a different one copies it whole again

    TablePlan(const CopiedTable& t, const QStringList& warehouses) : name(QString::fromLatin1(t.name))
    {
        const TableDef* def = findTable(name);
        columns << QStringLiteral("id");
        for (const ColumnDef& c : def->columns)
            if (c.kind != ColKind::Id)
                columns << QString::fromLatin1(c.name);
        for (const QString& c : columns)
            if (!zeroedInCopy(name, c))
                readColumns << c;
        if (t.byWarehouse) {
            if (warehouses.isEmpty()) {
                filter = QStringLiteral(" and 1=0");
            } else {
                filter = QStringLiteral(" and ck_sn in (%1)")
                             .arg(QStringList(warehouses.size(), QStringLiteral("?")).join(QLatin1Char(',')));
                for (const QString& w : warehouses)
                    filterValues << w;
            }
        }
        QStringList sorted = warehouses;
        sorted.sort();
        sig = sha1(QStringLiteral("%1|%2|%3|%4")
                       .arg(columns.join(QLatin1Char(',')), readColumns.join(QLatin1Char(',')))
                       .arg(kChunk)
                       .arg(t.byWarehouse ? sorted.join(QLatin1Char(',')) : QString()));
    }
};

// A half-open range of ids [lo, hi) covering consecutive chunks.
struct IdRange {
    qint64 lo;
    qint64 hi;
};

QList<IdRange> rangesOf(QList<qint64> chunks)
{
    std::sort(chunks.begin(), chunks.end());
    QList<IdRange> ranges;
    for (qint64 c : chunks) {
        if (!ranges.isEmpty() && ranges.last().hi == c * kChunk)
            ranges.last().hi += kChunk;
        else
            ranges.append({c * kChunk, (c + 1) * kChunk});
    }
    return ranges;
}

// Only one refresh of a file at a time in this process; the caller schedules them.
QMutex busyLock;
QSet<QString> busyFiles;

class BusyFile {
  public:
    explicit BusyFile(const QString& path) : path_(path)
    {
        QMutexLocker lock(&busyLock);
        if (busyFiles.contains(path))
            throw TillError(QStringLiteral("a refresh of %1 is already running").arg(path));
        busyFiles.insert(path);
    }
    ~BusyFile()
    {
        QMutexLocker lock(&busyLock);
        busyFiles.remove(path_);
    }
    BusyFile(const BusyFile&) = delete;
    BusyFile& operator=(const BusyFile&) = delete;

  private:
    QString path_;
};

// The whole refresh: the server read in one snapshot, the copy written in one transaction.
class Refresh {
  public:
    Refresh(const QSqlDatabase& server, const QString& file) : server_(server), file_(file) {}

    ~Refresh()
    {
        // Whatever did not commit leaves the copy as it was.
        if (writing_) {
            QSqlQuery q(copy_);
            q.exec(QStringLiteral("rollback"));
        }
        if (reading_ && server_.isOpen()) {
            QSqlQuery q(server_);
            q.exec(QStringLiteral("rollback"));
        }
        if (!copyName_.isEmpty()) {
            copy_ = QSqlDatabase();
            Db::closeNamed(copyName_);
        }
        if (!committed_ && stats_.created)
            removeFile(building());
    }
    Refresh(const Refresh&) = delete;
    Refresh& operator=(const Refresh&) = delete;

    OfflineCopyStats run(const QStringList& askedWarehouses)
    {
        QElapsedTimer took;
        took.start();
        // One snapshot of the server: the stock copied belongs to the goods copied.
        exec(server_, QStringLiteral("server"),
             QStringLiteral("begin transaction isolation level repeatable read read only"));
        reading_ = true;
        stats_.warehouses = tillWarehouses(server_, askedWarehouses);
        openCopy();
        for (const CopiedTable& t : copiedTables())
            refreshTable(TablePlan(t, stats_.warehouses));
        // The server's snapshot ends first: a server lost at its very end still leaves the copy as it was.
        exec(server_, QStringLiteral("server"), QStringLiteral("commit"));
        reading_ = false;
        if (writing_) {
            exec(copy_, QStringLiteral("copy"), QStringLiteral("commit"));
            writing_ = false;
        }
        copy_ = QSqlDatabase();
        Db::closeNamed(copyName_);
        copyName_.clear();
        if (stats_.created) {
            // The new file takes its place whole: nobody ever sees a half-made copy.
            QFile::remove(file_);
            if (!QFile::rename(building(), file_))
                throw DbError(DbFailure::IoError, QStringLiteral("cannot rename %1 to %2").arg(building(), file_));
            for (const char* side : {"-wal", "-shm"})
                QFile::remove(building() + QLatin1String(side));
        }
        committed_ = true;
        stats_.ms = took.elapsed();
        return stats_;
    }

  private:
    QString building() const { return file_ + QStringLiteral(".part"); }

    static void removeFile(const QString& path)
    {
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(side));
    }

    void openCopy()
    {
        copyName_ = QStringLiteral("offline-copy-%1").arg(quintptr(QThread::currentThreadId()));
        const QFileInfo fi(file_);
        const bool fresh = !fi.exists() || fi.size() == 0;
        QString path = file_;
        if (fresh) {
            QDir().mkpath(fi.absolutePath());
            path = building();
            removeFile(path);
            QFile f(path);
            // The copy holds operators' passwords and members' phones, like the shop file.
            if (!f.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw DbError(DbFailure::ReadOnly, QStringLiteral("cannot create %1: %2").arg(path, f.errorString()));
            f.close();
            stats_.created = true;
        }
        try {
            copy_ = Db::openNamed(copyName_, DbTarget::parse(path));
        } catch (const OpenError& e) {
            // The start-up's message for the shop file would end the program; a copy that cannot be opened
            // only fails its refresh.
            throw DbError(e.cause() == OpenFailure::NoPermission ? DbFailure::ReadOnly : DbFailure::IoError,
                          e.message().section(QStringLiteral("\r\n"), 0, 0));
        }
        const QString catalogueSig = sha1(catalogueDdl(false).join(QLatin1Char(';')));
        if (fresh) {
            beginWriting();
            for (const QString& d : catalogueDdl(false))
                exec(copy_, QStringLiteral("copy"), d);
            createBookkeeping(copy_);
            setSig(kCatalogueKey, catalogueSig);
            return;
        }
        // Anything else than a copy (the shop file itself, given by mistake) is refused before it is written.
        if (!copy_.tables().contains(kTableTable))
            throw TillError(QStringLiteral("%1 is not an offline copy").arg(file_));
        readBookkeeping();
        if (sigs_.value(kCatalogueKey) != catalogueSig) {
            beginWriting();
            upgradeCopySchema(copy_);
            setSig(kCatalogueKey, catalogueSig);
        }
    }

    void readBookkeeping()
    {
        Stmt tables(copy_, QStringLiteral("copy"), QStringLiteral("select tbl,sig from %1").arg(kTableTable));
        for (QSqlQuery& q = tables.run(); q.next();)
            sigs_.insert(q.value(0).toString(), q.value(1).toString());
        Stmt chunks(copy_, QStringLiteral("copy"), QStringLiteral("select tbl,chunk,fp from %1").arg(kChunkTable));
        for (QSqlQuery& q = chunks.run(); q.next();)
            held_[q.value(0).toString()].insert(q.value(1).toLongLong(), q.value(2).toString());
    }

    void beginWriting()
    {
        if (writing_)
            return;
        exec(copy_, QStringLiteral("copy"), QStringLiteral("begin immediate"));
        writing_ = true;
    }

    void setSig(const QString& table, const QString& sig)
    {
        exec(copy_, QStringLiteral("copy"),
             QStringLiteral("insert or replace into %1 (tbl,sig) values (?,?)").arg(kTableTable), {table, sig});
    }

    void refreshTable(const TablePlan& t)
    {
        const QString where = QStringLiteral("server %1").arg(t.name);
        // One statement per table: the fingerprint of every chunk of ids the server holds, its row count and the
        // sum of a 64-bit hash of each row's text (the id among it). A sum needs no sorting of the rows.
        std::map<qint64, QString> server;
        {
            Stmt s(server_, where,
                   QStringLiteral("select id/%1,count(*)||':'||sum(hashtextextended(row(%2)::text,0)) from %3 where "
                                  "1=1%4 group by 1")
                       .arg(kChunk)
                       .arg(t.readColumns.join(QLatin1Char(',')), t.name, t.filter));
            for (QSqlQuery& q = s.run(t.filterValues); q.next();)
                server.emplace(q.value(0).toLongLong(), q.value(1).toString());
        }
        ++stats_.tablesChecked;

        const bool whole = sigs_.value(t.name) != t.sig;
        const QHash<qint64, QString> held = whole ? QHash<qint64, QString>() : held_.value(t.name);
        QList<qint64> copy;
        QList<qint64> gone;
        for (const auto& [chunk, fp] : server)
            if (held.value(chunk) != fp)
                copy << chunk;
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            if (!server.count(it.key()))
                gone << it.key();
        if (!whole && copy.isEmpty() && gone.isEmpty())
            return;

        beginWriting();
        const QString c = QStringLiteral("copy %1").arg(t.name);
        if (whole) {
            // Copied with other columns or other warehouses before: start the table afresh.
            exec(copy_, c, QStringLiteral("delete from %1").arg(t.name));
            exec(copy_, c, QStringLiteral("delete from %1 where tbl=?").arg(kChunkTable), {t.name});
            setSig(t.name, t.sig);
        } else {
            // The rows of every chunk that changed or went are removed first, so that a code moving from one
            // row to another meets no copy of itself.
            Stmt del(copy_, c, QStringLiteral("delete from %1 where id>=? and id<?").arg(t.name));
            for (const IdRange& r : rangesOf(copy + gone))
                del.run({r.lo, r.hi}).finish();
            Stmt forget(copy_, c, QStringLiteral("delete from %1 where tbl=? and chunk=?").arg(kChunkTable));
            for (qint64 chunk : gone)
                forget.run({t.name, chunk}).finish();
        }

        QStringList marks;
        for (const QString& col : t.columns)
            marks << (zeroedInCopy(t.name, col) ? QStringLiteral("0") : QStringLiteral("?"));
        // A row the till made in the copy meanwhile (a batch sold offline) gives way to the server's.
        Stmt insert(copy_, c,
                    QStringLiteral("insert or replace into %1 (%2) values (%3)")
                        .arg(t.name, t.columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        const int n = int(t.readColumns.size());
        for (const IdRange& r : rangesOf(copy)) {
            Stmt read(server_, where,
                      QStringLiteral("select %1 from %2 where id>=? and id<?%3 order by id")
                          .arg(t.readColumns.join(QLatin1Char(',')), t.name, t.filter));
            QVariantList values{r.lo, r.hi};
            values += t.filterValues;
            QSqlQuery& rows = read.run(values);
            QSqlQuery& in = insert.query();
            while (rows.next()) {
                for (int i = 0; i < n; ++i)
                    in.bindValue(i, rows.value(i));
                if (!in.exec())
                    fail(in, copy_, c, in.lastQuery());
                ++stats_.rowsCopied;
            }
            if (rows.lastError().isValid())
                fail(rows, server_, where, rows.lastQuery());
        }
        Stmt keep(copy_, c, QStringLiteral("insert or replace into %1 (tbl,chunk,fp) values (?,?,?)").arg(kChunkTable));
        for (qint64 chunk : copy)
            keep.run({t.name, chunk, server.at(chunk)}).finish();
        ++stats_.tablesCopied;
        stats_.chunksCopied += int(copy.size());
        stats_.chunksRemoved += int(gone.size());
    }

    QSqlDatabase server_;
    QSqlDatabase copy_;
    QString copyName_;
    QString file_;
    bool reading_ = false;
    bool writing_ = false;
    bool committed_ = false;
    QHash<QString, QString> sigs_;
    QHash<QString, QHash<qint64, QString>> held_;
    OfflineCopyStats stats_;
};

QString describeStats(const OfflineCopyStats& s)
{
    return QStringLiteral("%1 tables checked, %2 copied (%3 chunks, %4 removed, %5 rows), stock of %6, %7 ms%8")
        .arg(s.tablesChecked)
        .arg(s.tablesCopied)
        .arg(s.chunksCopied)
        .arg(s.chunksRemoved)
        .arg(s.rowsCopied)
        .arg(s.warehouses.isEmpty() ? QStringLiteral("no warehouse") : s.warehouses.join(QLatin1Char(',')))
        .arg(s.ms)
        .arg(s.created ? QStringLiteral(", created") : QString());
}

} // namespace

QStringList offlineCopyTables()
{
    QStringList names;
    for (const CopiedTable& t : copiedTables())
        names << QString::fromLatin1(t.name);
    return names;
}

OfflineCopyStats refreshOfflineCopy(const QString& serverConnection, const OfflineCopyOptions& options)
{
    const QString file = QFileInfo(options.file.isEmpty() ? tillPath(QStringLiteral("data/offline.db")) : options.file)
                             .absoluteFilePath();
    try {
        const QSqlDatabase server = QSqlDatabase::database(serverConnection, false);
        if (!server.isValid() || !server.isOpen())
            throw DbError(DbFailure::ConnectionLost,
                          QStringLiteral("no open connection %1 to the server").arg(serverConnection));
        if (server.driverName() != QLatin1String("QPSQL"))
            throw TillError(QStringLiteral("the offline copy is made from a PostgreSQL shop database"));
        const BusyFile busy(file);
        Refresh refresh(server, file);
        const OfflineCopyStats stats = refresh.run(options.warehouses);
        writeTillLog(QStringLiteral("offline copy %1 refreshed: %2").arg(file, describeStats(stats)));
        return stats;
    } catch (const DbError& e) {
        writeTillLog(QStringLiteral("offline copy %1 not refreshed, left as it was: %2").arg(file, e.detail()));
        throw;
    } catch (const TillError& e) {
        writeTillLog(QStringLiteral("offline copy %1 not refreshed, left as it was: %2").arg(file, e.message()));
        throw;
    }
}

OfflineCopyStats refreshOfflineCopy(const DbTarget& server, const OfflineCopyOptions& options)
{
    const QString name = QStringLiteral("offline-copy-server-%1").arg(quintptr(QThread::currentThreadId()));
    struct Close {
        QString name;
        ~Close() { Db::closeNamed(name); }
    } close{name};
    try {
        Db::openNamed(name, server);
    } catch (const TillError& e) {
        // The start-up's message would end the program; here the till sells on and tries again later.
        const QString cause = e.message().section(QStringLiteral("\r\n"), 0, 0);
        writeTillLog(QStringLiteral("offline copy not refreshed, the server %1 is out of reach: %2")
                         .arg(server.describe(), cause));
        throw DbError(DbFailure::ConnectionLost, cause);
    }
    return refreshOfflineCopy(name, options);
}

} // namespace till
