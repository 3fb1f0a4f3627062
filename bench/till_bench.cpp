// till-bench: times the till's hot paths on the large generated shop and on the demo shop (SQLite), each beside the
// bare floor of the same database work, and prints one line per measure.
//
// usage: till-bench [--scans N] [--sales N] [--day N] [--shops large,demo,chain] [--goods N]
//                   [--backend sqlite|postgres] [--pg URI] [--tills N] [--seconds N] [--only offline|session]
//                   [--skip offline,import,tills,session]
//   --scans  scans timed per shop (default 220: the till session paints scans up to 210 lines)
//   --sales  sales timed per sale measure (default 50)
//   --day    the day's sale whose posting is timed second (default 1000: 999 sales of the day are posted first)
//   --shops  which shops to run (default large,demo); chain is the chain-size shop (1,000,000 goods,
//            3,000,000 batches, 500,000 members, about 10,000,000 goods-ledger rows: long to generate the
//            first time, then cached)
//   --goods  goods of the large shop (default 100000; its other sizes scale along)
//   --backend  sqlite (default) or postgres: the same measures on a PostgreSQL server (--pg URI, else
//            $TILL_TEST_PG), whose shops are kept there as template databases named by the same digest,
//            plus the throughput of --tills tills (8) selling at once for --seconds (30) and the offline copy
//   --only offline  (PostgreSQL) the offline copy's measures alone
//   --only session  the till session alone: start, log-in, memory, painted scans and return lines
//   --skip LIST     measures left out: offline, import, tills, session (the offline copy's and the import's
//                   take long on the chain shop)
//   --trace  after the scan, sale and return measures, the statements of their last run, each text with its count
//
// The shops are generated once and kept under bench-cache/ beside this program, named by a digest of the
// sources that decide what they hold; every run works on a fresh copy. Measures:
//   scan to line    lookup by barcode, price and cost, the basket row and the new total (which comes with
//                   the row, as the selling window takes it)
//                   floor: the goods and batch looked up by index, the same basket row inserted in one
//                   transaction, the total summed
//   sale, first     paying and posting a 5-line sale (savePaidSale) among the day's first sales
//   sale, 1000th    the same once 999 sales of that day are posted
//                   floor of both: the sale's goods, batches, stock rows and masters looked up by index,
//                   then every row the sale wrote inserted again and its stock rows written by key, in one
//                   transaction, statements prepared once
//   3-line return   confirming and posting the return of 3 lines of a posted 5-line sale (confirmReturn; the
//                   sale, the load and the deleted lines untimed)
//                   floor: the same lookups by index, every row the return wrote inserted again, its stock
//                   rows and return lines written by key, in one transaction
//   backup (SQLite) the till's backup of the shop file (online backup on its own thread, integrity check,
//                   sync, rename) while the cashier scans on, one scan every 100 ms: the backup's time, and the
//                   median, p95 and longest scan meanwhile (the longest is the pause at the counter). No floor.
//   start, log-in   the till itself as a child process (till-bench-session) on a copy of the shop (on
//                   PostgreSQL the work database, named by the till folder's data/database.url, with the
//                   till's offline copy made beforehand): from the splash's end to the log-in window, from
//                   the log-in to the selling window ready for its first scan, and its resident memory after
//                   the log-in and after --scans scans typed into the entry box; no floor
//   return painted  in the same child till, the scanned sale paid and loaded into the return window:
//                   a middle line's quantity confirmed (F7) and the line deleted (F3), each from its key to
//                   the grid painted, grouped by the lines the list held (ten from 5, 20, 100 and 200 on)
//   import          (generated shops) a goods file of as many new goods as the shop has (100,000 on the large
//                   shop) and an opening-stock file of three batches each (300,000), both .xlsx written
//                   beforehand with shared strings as a spreadsheet program writes them, imported with
//                   runImport (read, every row checked, written and posted in one transaction); the time of
//                   reading the file alone is given beside it; no floor
//   N tills         (PostgreSQL) N threads, each its own connection, operator and till, ringing up and paying
//                   5-line sales for a fixed time: sales per second, the median and p95 of a save, the sales
//                   whose number another till had taken; afterwards unique numbers, stock moved by exactly
//                   what was sold, running balances equal to the running sums of their rows. Run with --tills
//                   (8), with 16, and with 16 tills sharing 3 operators (several tills posting under one
//                   operator at once)
//   offline copy    (PostgreSQL) a till's offline copy (refreshOfflineCopy into a new SQLite file): the first,
//                   full copy; a refresh with nothing changed (fingerprints only); a refresh after 100 goods
//                   spread over the shop changed their price. No floor.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>
#include <xlsxwriter.h>

#include "bench_key.h"
#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/backup.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/offlinecopy.h"
#include "database/params.h"
#include "database/schema.h"
#include "database/statementcount.h"
#include "imports/importer.h"
#include "imports/tablefile.h"
#include "ledgers/stockengine.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "pos/pricing.h"
#include "returns/returnentry.h"
#include "returns/returnposting.h"
#include "tools/demo_shop.h"
#include "tools/generate_shop.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

struct Options {
    int scans = 220;
    int sales = 50;
    int day = 1000;
    QStringList shops{QStringLiteral("large"), QStringLiteral("demo")};
    int goods = 100000;
    bool postgres = false;
    QString server;   // PostgreSQL server URI (any database on it)
    int tills = 8;    // tills of the throughput measure (PostgreSQL)
    int seconds = 30; // length of the throughput measure
    bool offlineOnly = false;
    bool sessionOnly = false; // --only session: the till session alone (start, log-in, memory, painted)
    bool trace = false;       // print the statements of each measure's last run
    QStringList skip;         // --skip offline,import,tills,session: measures left out (long on the chain shop)
    bool runs(const char* measure) const { return !skip.contains(QLatin1String(measure)); }
};

// The day the timed sales are made on: after the generated history and the demo shop's data.
const QDate kSaleDay(2027, 3, 10);
constexpr int kLinesPerSale = 5;

double ms(qint64 ns)
{
    return ns / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size()) + 0.999999) - 1);
    return v[at];
}

// The statements one timed operation sent to the database, counted where the access routines run them.
class Statements {
  public:
    explicit Statements(bool trace) : trace_(trace) {}
    void start()
    {
        text_.clear();
        if (trace_)
            traceStatements(&text_);
        at_ = statementsSent();
    }
    void stop()
    {
        counts_.push_back(double(statementsSent() - at_));
        traceStatements(nullptr);
    }
    const std::vector<double>& counts() const { return counts_; }
    // The last run's statements, each text once with how often it ran, in the order first run.
    void print(const QString& what) const
    {
        if (!trace_)
            return;
        QStringList order;
        QHash<QString, int> times;
        for (const QString& t : text_)
            if (times[t.simplified()]++ == 0)
                order << t.simplified();
        std::printf("  statements of the last %s (%lld):\n", qPrintable(what), static_cast<long long>(text_.size()));
        for (const QString& t : order)
            std::printf("    %3d  %s\n", times[t], qPrintable(t.left(220)));
        std::fflush(stdout);
    }

  private:
    bool trace_;
    quint64 at_ = 0;
    QStringList text_;
    std::vector<double> counts_;
};

void line(const QString& name, const std::vector<double>& real, const std::vector<double>& floor,
          const Statements* statements = nullptr)
{
    const double median = percentile(real, 0.5);
    const double floorMedian = percentile(floor, 0.5);
    QString trips;
    if (statements && !statements->counts().empty()) {
        const auto [low, high] = std::minmax_element(statements->counts().begin(), statements->counts().end());
        trips = QStringLiteral(", %1 statements").arg(percentile(statements->counts(), 0.5));
        if (*low != *high)
            trips += QStringLiteral(" (%1-%2)").arg(*low).arg(*high);
    }
    std::printf("%-34s %10.3f %10.3f %10.3f %8.1f   (%zu runs%s)\n", qPrintable(name), median, percentile(real, 0.95),
                floorMedian, floorMedian > 0 ? median / floorMedian : 0.0, real.size(), qPrintable(trips));
    std::fflush(stdout);
    if (statements)
        statements->print(name);
}

void say(const QString& s)
{
    std::printf("  %s\n", qPrintable(s));
    std::fflush(stdout);
}

// A small deterministic generator, so every run scans and sells the same goods.
struct Lcg {
    quint32 s = 12345;
    int below(int n)
    {
        s = s * 1103515245u + 12345u;
        return int((s >> 8) % quint32(n));
    }
};

// ---- the cached shops ----

QString cacheDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bench-cache");
}

constexpr int kChainGoods = 1000000;

bool generated(const QString& shop)
{
    return shop == QLatin1String("large") || shop == QLatin1String("chain");
}

GenerateSizes sizesFor(const QString& shop, const Options& o)
{
    return GenerateSizes::forGoods(shop == QLatin1String("chain") ? kChainGoods : o.goods);
}

// ---- PostgreSQL: the shops are template databases on the server ----

const QString kAdmin = QStringLiteral("bench-admin");

// The server's URI with another database.
DbTarget pgDatabase(const Options& o, const QString& name)
{
    DbTarget t = DbTarget::parse(o.server);
    t.database = name;
    return t;
}

// The server's URI text with another database, as a till folder's data/database.url holds it.
QString pgUri(const Options& o, const QString& name)
{
    QString uri = o.server;
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    const qsizetype path = uri.indexOf(QLatin1Char('/'), scheme < 0 ? 0 : scheme + 3);
    if (scheme < 0 || path < 0)
        throw TillError(QStringLiteral("cannot read the server URI %1").arg(o.server));
    const qsizetype end = uri.indexOf(QLatin1Char('?'), path);
    return uri.replace(path + 1, (end < 0 ? uri.size() : end) - path - 1, name);
}

QSqlDatabase pgAdmin(const Options& o)
{
    if (QSqlDatabase::contains(kAdmin))
        return QSqlDatabase::database(kAdmin);
    const DbTarget t = pgDatabase(o, QStringLiteral("postgres"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdmin);
    db.setHostName(t.host);
    db.setPort(t.port);
    db.setUserName(t.user);
    db.setPassword(t.password);
    db.setDatabaseName(t.database);
    if (!db.open())
        throw TillError(QStringLiteral("cannot reach the PostgreSQL server: ") + db.lastError().text());
    return db;
}

void adminExec(const Options& o, const QString& sql)
{
    QSqlQuery q(pgAdmin(o));
    if (!q.exec(sql))
        throw TillError(q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']'));
}

bool pgHas(const Options& o, const QString& name)
{
    QSqlQuery q(pgAdmin(o));
    q.prepare(QStringLiteral("select 1 from pg_database where datname=?"));
    q.addBindValue(name);
    return q.exec() && q.next();
}

QString cachedPgShop(const QString& shop, const QString& key, const GenerateSizes& z, const Options& o)
{
    const QString name =
        QStringLiteral("bench_%1_%2")
            .arg(shop,
                 QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex()).left(16));
    if (pgHas(o, name)) {
        say(QStringLiteral("%1 shop from the server (%2)").arg(shop, name));
        return name;
    }
    // Shops of older sources go, as on SQLite: a chain shop takes tens of gigabytes.
    QStringList older;
    {
        QSqlQuery q(pgAdmin(o));
        q.prepare(QStringLiteral("select datname from pg_database where datname like ? and datname<>?"));
        q.addBindValue(QStringLiteral("bench\\_%1\\_%").arg(shop));
        q.addBindValue(name);
        if (q.exec())
            while (q.next())
                older << q.value(0).toString();
    }
    for (const QString& old : older)
        adminExec(o, QStringLiteral("drop database if exists %1 with (force)").arg(old));
    const QString tmp = name + QStringLiteral("_tmp");
    adminExec(o, QStringLiteral("drop database if exists %1 with (force)").arg(tmp));
    QElapsedTimer t;
    t.start();
    createShopDatabase(pgDatabase(o, tmp));
    // A generated shop is written by COPY, its indexes built and its statistics taken afterwards.
    if (generated(shop)) {
        generateLargeShop(z, [](const QString& s) { say(QStringLiteral("generating: ") + s); });
    } else {
        buildDemoShop();
        execSql(QStringLiteral("analyze"));
    }
    Db::close();
    adminExec(o, QStringLiteral("alter database %1 rename to %2").arg(tmp, name));
    QSqlQuery size(pgAdmin(o));
    size.prepare(QStringLiteral("select pg_database_size(?)"));
    size.addBindValue(name);
    const qint64 bytes = size.exec() && size.next() ? size.value(0).toLongLong() : 0;
    say(QStringLiteral("%1 shop generated in %2 s (%3 MB)")
            .arg(shop)
            .arg(t.elapsed() / 1000.0, 0, 'f', 1)
            .arg(bytes / 1048576));
    return name;
}

QString cachedShop(const QString& shop, const Options& o)
{
    const GenerateSizes z = sizesFor(shop, o);
    const QString key = generated(shop) ? QStringLiteral("%1-%2g%3b%4m%5s%6l%7d")
                                              .arg(QLatin1String(TILL_BENCH_KEY))
                                              .arg(z.goods)
                                              .arg(z.batchesPerGoods)
                                              .arg(z.members)
                                              .arg(z.salesPerDay)
                                              .arg(z.linesPerSale)
                                              .arg(z.days)
                                        : QLatin1String(TILL_BENCH_KEY);
    if (o.postgres)
        return cachedPgShop(shop, key, z, o);
    const QString path = cacheDir() + QStringLiteral("/%1-%2.db").arg(shop, key);
    if (QFile::exists(path)) {
        say(QStringLiteral("%1 shop from the cache (%2)").arg(shop, QFileInfo(path).fileName()));
        return path;
    }
    QDir().mkpath(cacheDir());
    // Shops of older sources go: they are large and never used again.
    for (const QFileInfo& f :
         QDir(cacheDir()).entryInfoList({shop + QStringLiteral("-*.db*"), shop + QStringLiteral("-*.tmp*")}))
        QFile::remove(f.filePath());
    const QString tmp = path + QStringLiteral(".tmp");
    QElapsedTimer t;
    t.start();
    createShopDatabase(DbTarget::parse(tmp));
    if (generated(shop))
        generateLargeShop(z, [](const QString& s) { say(QStringLiteral("generating: ") + s); });
    else
        buildDemoShop();
    execSql(QStringLiteral("pragma wal_checkpoint(truncate)"));
    Db::close();
    QFile::remove(tmp + QStringLiteral("-wal"));
    QFile::remove(tmp + QStringLiteral("-shm"));
    if (!QFile::rename(tmp, path))
        throw TillError(QStringLiteral("cannot keep the generated shop as %1").arg(path));
    say(QStringLiteral("%1 shop generated in %2 s (%3 MB)")
            .arg(shop)
            .arg(t.elapsed() / 1000.0, 0, 'f', 1)
            .arg(QFileInfo(path).size() / 1048576));
    return path;
}

// ---- the floors: plain statements, prepared once ----

class Plain {
  public:
    QSqlQuery& q(const QString& sql)
    {
        auto it = prepared_.find(sql);
        if (it == prepared_.end()) {
            QSqlQuery q(Db::connection());
            if (!q.prepare(sql))
                throw TillError(q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']'));
            it = prepared_.insert(sql, q);
        }
        return *it;
    }
    QSqlQuery& run(const QString& sql, const QVariantList& values)
    {
        QSqlQuery& s = q(sql);
        for (int i = 0; i < values.size(); ++i)
            s.bindValue(i, values.at(i));
        if (!s.exec())
            throw TillError(s.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']'));
        return s;
    }
    // Runs a lookup and reads its rows, as a caller would.
    void fetch(const QString& sql, const QVariantList& values)
    {
        QSqlQuery& s = run(sql, values);
        while (s.next())
            (void)s.value(0);
        s.finish();
    }
    void begin() { exec(Db::isPostgres() ? QStringLiteral("begin") : QStringLiteral("begin immediate")); }
    void commit() { exec(QStringLiteral("commit")); }

  private:
    void exec(const QString& sql)
    {
        QSqlQuery s(Db::connection());
        if (!s.exec(sql))
            throw TillError(s.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']'));
    }
    QHash<QString, QSqlQuery> prepared_;
};

// One stored row, to be inserted again.
struct RowCopy {
    QString sql;
    QVariantList values;
    int djhAt = -1; // where gl_djh is, replaced by the floor's own number
};

RowCopy copyOf(const QString& table, const QSqlRecord& r)
{
    RowCopy c;
    QStringList cols, marks;
    for (int i = 0; i < r.count(); ++i) {
        const QString name = r.fieldName(i).toLower();
        if (name == QLatin1String("id"))
            continue;
        if (name == QLatin1String("gl_djh"))
            c.djhAt = int(c.values.size());
        cols << name;
        marks << QStringLiteral("?");
        c.values << r.value(i);
    }
    c.sql = QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    return c;
}

// Every row the save of `doc` wrote, and the keys of the stock rows it changed.
struct SaleCopy {
    std::vector<RowCopy> rows;
    QVariantList goods, batches; // g_sn per line; tkc ids per line
    QVariantList masters;        // u_sn, kh_sn, ck_sn, a_name
    QVariantList lineIds;        // the document's line ids
    bool returnLines = false;    // the lines are a return's, handed over to the posted return by id
};

const char* const kSaleTables[] = {"jxc_posxsd", "jxc_posxssp", "jxc_lsxsd", "jxc_goodslist",
                                   "jxc_xjyh",   "jxc_ysyfk",   "jxc_fpdjb", "jxc_cklist"};
const char* const kReturnTables[] = {"jxc_posxsd", "jxc_posxssp", "jxc_xsthd",  "jxc_goodslist", "jxc_xjyh",
                                     "jxc_ysyfk",  "jxc_fpdjb",   "jxc_rklist", "jxc_cklist"};

// Every row the posting of `doc` wrote to `tables`, the last log line, the goods and batches of
// its lines (`lines`: jxc_lsxssp or jxc_xsthsp) and the masters of its head (`head`).
SaleCopy copyDocument(const QString& doc, const QString& warehouse, std::span<const char* const> tables,
                      const QString& lines, const QString& head)
{
    SaleCopy c;
    for (const char* table : tables) {
        QSqlQuery q = openSelect(QStringLiteral("select * from %1 where gl_djh=?").arg(QLatin1String(table)), {doc});
        while (q.next())
            c.rows.push_back(copyOf(QLatin1String(table), q.record()));
    }
    QSqlQuery log = openSelect(QStringLiteral("select * from jxc_log order by id desc limit 1"));
    if (log.next())
        c.rows.push_back(copyOf(QStringLiteral("jxc_log"), log.record()));
    QSqlQuery q = openSelect(QStringLiteral("select a.g_sn,(select b.id from jxc_tkc b where b.ck_sn=? and "
                                            "b.g_sn=a.g_sn and b.t_ph=a.t_ph limit 1),a.id from %1 a where "
                                            "a.gl_djh=? order by a.id")
                                 .arg(lines),
                             {warehouse, doc});
    while (q.next()) {
        c.goods << q.value(0);
        c.batches << q.value(1);
        c.lineIds << q.value(2);
    }
    QSqlQuery h = openSelect(QStringLiteral("select u_sn,kh_sn,ck_sn,a_name from %1 where gl_djh=?").arg(head), {doc});
    if (h.next())
        c.masters = {h.value(0), h.value(1), h.value(2), h.value(3)};
    return c;
}

SaleCopy copySale(const QString& doc, const QString& warehouse)
{
    return copyDocument(doc, warehouse, kSaleTables, QStringLiteral("jxc_lsxssp"), QStringLiteral("jxc_lsxsd"));
}

SaleCopy copyReturn(const QString& doc, const QString& warehouse)
{
    SaleCopy c = copyDocument(doc, warehouse, kReturnTables, QStringLiteral("jxc_xsthsp"), QStringLiteral("jxc_xsthd"));
    c.returnLines = true;
    return c;
}

// The floor of one sale: lookups by index, the same rows inserted, the stock rows written by key.
void floorSale(Plain& p, const SaleCopy& c, const QString& doc, const QString& warehouse)
{
    p.begin();
    p.fetch(QStringLiteral("select u_name from jxc_user where u_sn=?"), {c.masters.value(0)});
    p.fetch(QStringLiteral("select kh_name from jxc_khxx where kh_sn=?"), {c.masters.value(1)});
    p.fetch(QStringLiteral("select ck_name from jxc_ckxx where ck_sn=?"), {c.masters.value(2)});
    p.fetch(QStringLiteral("select a_zreoje from jxc_admin where a_name=?"), {c.masters.value(3)});
    for (int i = 0; i < c.goods.size(); ++i) {
        p.fetch(QStringLiteral("select g_name,g_pjjj,g_kc from jxc_goods where g_sn=?"), {c.goods.at(i)});
        p.fetch(QStringLiteral("select t_sl from jxc_tkc where id=?"), {c.batches.at(i)});
        p.fetch(QStringLiteral("select kc_sl,kc_cbj from jxc_kcsp where g_sn=? and ck_sn=?"),
                {c.goods.at(i), warehouse});
    }
    for (const RowCopy& r : c.rows) {
        QVariantList v = r.values;
        if (r.djhAt >= 0)
            v[r.djhAt] = doc;
        p.run(r.sql, v);
    }
    // Written as the sale writes them, by the same amount of nothing: the stock stays as it is.
    for (int i = 0; i < c.goods.size(); ++i) {
        p.run(QStringLiteral("update jxc_tkc set t_sl=t_sl-? where id=?"), {0.0, c.batches.at(i)});
        p.run(QStringLiteral("update jxc_kcsp set kc_sl=kc_sl-?,kc_zsl=kc_zsl-?,kc_xssl=kc_xssl+? where g_sn=? and "
                             "ck_sn=?"),
              {0.0, 0.0, 0.0, c.goods.at(i), warehouse});
        p.run(QStringLiteral("update jxc_goods set g_kc=g_kc-?,g_xspl=g_xspl+? where g_sn=?"), {0.0, 0, c.goods.at(i)});
        if (c.returnLines)
            p.run(QStringLiteral("update jxc_xsthsp set th_till=th_till where id=?"), {c.lineIds.at(i)});
    }
    p.commit();
}

// Rows a floor wrote go again: every row above the ids the tables had before.
QHash<QString, qint64> topIds()
{
    QHash<QString, qint64> ids;
    for (auto tables : {std::span<const char* const>(kSaleTables), std::span<const char* const>(kReturnTables)})
        for (const char* t : tables)
            ids.insert(QLatin1String(t),
                       getFirstValue(QStringLiteral("select max(id) from %1").arg(QLatin1String(t))).toLongLong());
    ids.insert(QStringLiteral("jxc_log"), getFirstValue(QStringLiteral("select max(id) from jxc_log")).toLongLong());
    ids.insert(QStringLiteral("jxc_lsxssp"),
               getFirstValue(QStringLiteral("select max(id) from jxc_lsxssp")).toLongLong());
    return ids;
}
void dropAbove(const QHash<QString, qint64>& ids)
{
    Transaction tx;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        execSql(QStringLiteral("delete from %1 where id>?").arg(it.key()), {it.value()});
    tx.commit();
}

// ---- one shop ----

class ShopBench {
  public:
    ShopBench(const QString& name, const Options& o) : name_(name), o_(o) {}

    void run(const QString& cached)
    {
        if (o_.postgres) {
            runPg(cached);
            return;
        }
        const QString work = cacheDir() + QStringLiteral("/work-%1.db").arg(name_);
        for (const QString& f : {work, work + QStringLiteral("-wal"), work + QStringLiteral("-shm")})
            QFile::remove(f);
        if (!QFile::copy(cached, work))
            throw TillError(QStringLiteral("cannot copy %1").arg(cached));
        QFile(work).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (o_.sessionOnly) {
            tillSession(work);
            return;
        }
        Db::open(DbTarget::parse(work));
        try {
            prepare();
            scans(o_.scans, QString());
            if (generated(name_))
                scansWithoutStatistics(std::min(o_.scans, 20));
            sales();
            returns();
            backupWhileScanning(work);
            if (generated(name_) && o_.runs("import"))
                imports();
        } catch (...) {
            Db::close();
            QFile::remove(work);
            throw;
        }
        Db::close();
        for (const QString& f : {work + QStringLiteral("-wal"), work + QStringLiteral("-shm")})
            QFile::remove(f);
        if (o_.runs("session"))
            tillSession(work);
        else
            QFile::remove(work);
    }

  private:
    // The till program itself on the work copy: start, log-in and memory, measured by its child.
    void tillSession(const QString& work)
    {
        QDir home(cacheDir() + QStringLiteral("/home-%1").arg(name_));
        home.removeRecursively();
        home.mkpath(QStringLiteral("data"));
        if (!QFile::rename(work, home.filePath(QStringLiteral("data/jxc.db")))) {
            QFile::remove(work);
            throw TillError(QStringLiteral("cannot move %1 into a till folder").arg(work));
        }
        // The session's basket stays in the copy: each run starts on a copy of its own.
        const QString shop = cacheDir() + QStringLiteral("/session-%1.db").arg(name_);
        QFile::remove(shop);
        QFile::copy(home.filePath(QStringLiteral("data/jxc.db")), shop);
        const QString out = runSession(home, QString());
        // The same session on an X server with a kiosk window manager, as a shop runs the till.
        if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            // The first child ended without closing the file: its log goes with it, or the engine would
            // replay it onto the fresh copy.
            for (const char* f : {"data/jxc.db", "data/jxc.db-wal", "data/jxc.db-shm"})
                QFile::remove(home.filePath(QLatin1String(f)));
            QFile::copy(shop, home.filePath(QStringLiteral("data/jxc.db")));
            printPainted(QStringLiteral(" (Xvfb)"), runSession(home, QStringLiteral(":97")));
        }
        QFile::remove(shop);
        home.removeRecursively();
        reportSession(out);
    }

    // The till program on the server's work database `work`: the till folder's data/database.url points
    // at it, and data/offline.db holds the till's offline copy made beforehand (untimed), as a till that
    // has run before has it. Called with the bench's connection open; the child works on its own.
    void tillSessionPg(const QString& work)
    {
        QDir home(cacheDir() + QStringLiteral("/home-%1-pg").arg(name_));
        home.removeRecursively();
        home.mkpath(QStringLiteral("data"));
        QFile url(home.filePath(QStringLiteral("data/database.url")));
        if (!url.open(QIODevice::WriteOnly) || url.write(pgUri(o_, work).toUtf8() + '\n') <= 0)
            throw TillError(QStringLiteral("cannot write %1").arg(url.fileName()));
        url.close();
        QElapsedTimer t;
        t.start();
        OfflineCopyOptions options;
        options.file = home.filePath(QStringLiteral("data/offline.db"));
        refreshOfflineCopy(Db::target(), options);
        say(QStringLiteral("the till's offline copy made beforehand in %1 s").arg(t.elapsed() / 1000.0, 0, 'f', 1));
        const QString out = runSession(home, QString());
        home.removeRecursively();
        reportSession(out);
    }

    // The figures of a till session's line: start, log-in, memory, the painted scans and return lines.
    void reportSession(const QString& out)
    {
        const auto m =
            QRegularExpression(QStringLiteral("splash-to-login=([\\d.]+) login-to-ready=([\\d.]+) scans=(\\d+) "
                                              "scan-median=([\\d.]+) rss-ready=(\\d+) rss-scanned=(\\d+) hwm=(\\d+)"))
                .match(out);
        if (!m.hasMatch()) {
            say(QStringLiteral("till session failed: %1").arg(out));
            return;
        }
        auto value = [&m](int i) { return m.captured(i).toDouble(); };
        std::printf("%-34s %10.1f\n", qPrintable(name_ + QStringLiteral(": start, splash to log-in")), value(1));
        std::printf("%-34s %10.1f\n", qPrintable(name_ + QStringLiteral(": log-in to first scan")), value(2));
        std::printf("%-34s %10.1f   (MB resident)\n", qPrintable(name_ + QStringLiteral(": memory after log-in")),
                    value(5) / 1024);
        std::printf("%-34s %10.1f   (MB resident, %d scans typed, median %.2f ms; peak %.1f MB)\n",
                    qPrintable(name_ + QStringLiteral(": memory after scans")), value(6) / 1024, int(value(3)),
                    value(4), value(7) / 1024);
        printPainted(QString(), out);
        std::fflush(stdout);
    }

    // One till session as a child process on the folder `home`: offscreen, or on a display of its own
    // (an Xvfb started for it, with matchbox when there is one). Answers its line of results, or the
    // failure's text.
    QString runSession(const QDir& home, const QString& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TILL_HOME"), home.path());
        QProcess xvfb, wm;
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            xvfb.start(QStringLiteral("Xvfb"),
                       {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            QThread::msleep(800);
            env.insert(QStringLiteral("DISPLAY"), display);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            wm.setProcessEnvironment(env);
            if (!QStandardPaths::findExecutable(QStringLiteral("matchbox-window-manager")).isEmpty()) {
                wm.start(QStringLiteral("matchbox-window-manager"),
                         {QStringLiteral("-use_titlebar"), QStringLiteral("no")});
                QThread::msleep(300);
            }
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/till-bench-session"),
                    {QStringLiteral("收银员"), QStringLiteral("1234"), QString::number(o_.scans)});
        const bool finished = child.waitForFinished(15 * 60 * 1000);
        QString out = QString::fromUtf8(child.readAllStandardOutput());
        if (!finished || child.exitCode() != 0)
            out +=
                QStringLiteral(" (exit %1) ").arg(child.exitCode()) + QString::fromUtf8(child.readAllStandardError());
        for (QProcess* p : {&wm, &xvfb})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(3000);
            }
        return out;
    }

    // The painted figures of a session's line: per basket size the median and p95 from a scan's Enter
    // to the grid painted with its line, the 200-line median against the 5-line one, and F5 to the
    // payment window at 20 lines; per list size of the return window the same from F7 (a quantity)
    // and from F3 (a deletion) to its grid painted.
    void printPainted(const QString& where, const QString& out)
    {
        const QString tag = name_ + QStringLiteral(": ");
        QHash<int, double> medians;
        auto sections =
            QRegularExpression(QStringLiteral("\\b(painted|return-quantity|return-delete)((?: \\d+:[\\d.]+/[\\d.]+)*)"))
                .globalMatch(out);
        while (sections.hasNext()) {
            const auto section = sections.next();
            const QString kind = section.captured(1);
            const QString what = kind == QLatin1String("painted")           ? QStringLiteral("scan painted")
                                 : kind == QLatin1String("return-quantity") ? QStringLiteral("return qty painted")
                                                                            : QStringLiteral("return del painted");
            auto it =
                QRegularExpression(QStringLiteral(" (\\d+):([\\d.]+)/([\\d.]+)")).globalMatch(section.captured(2));
            while (it.hasNext()) {
                const auto p = it.next();
                if (kind == QLatin1String("painted"))
                    medians[p.captured(1).toInt()] = p.captured(2).toDouble();
                std::printf("%-34s %10.2f   (median ms; p95 %s)\n",
                            qPrintable(tag + QStringLiteral("%1, %2 lines%3").arg(what, p.captured(1), where)),
                            p.captured(2).toDouble(), qPrintable(p.captured(3)));
            }
        }
        const auto failed = QRegularExpression(QStringLiteral("return-failed\\(([^)]*)\\)")).match(out);
        if (failed.hasMatch())
            say(QStringLiteral("return window%1 failed: %2").arg(where, failed.captured(1)));
        if (medians.contains(5) && medians.contains(200) && medians[5] > 0)
            std::printf("%-34s %10.2fx\n", qPrintable(tag + QStringLiteral("painted 200 / 5 lines%1").arg(where)),
                        medians[200] / medians[5]);
        const auto pay = QRegularExpression(QStringLiteral("pay-open=([\\d.]+)")).match(out);
        if (pay.hasMatch())
            std::printf("%-34s %10.2f   (ms, 20 lines)\n",
                        qPrintable(tag + QStringLiteral("F5 to payment%1").arg(where)), pay.captured(1).toDouble());
        const auto handover =
            QRegularExpression(QStringLiteral("handover-open=([\\d.]+) handover-stored=([\\d.]+)")).match(out);
        if (handover.hasMatch()) {
            std::printf("%-34s %10.2f   (ms)\n", qPrintable(tag + QStringLiteral("handover window open%1").arg(where)),
                        handover.captured(1).toDouble());
            std::printf("%-34s %10.2f   (ms, confirming key to stored)\n",
                        qPrintable(tag + QStringLiteral("handover stored%1").arg(where)),
                        handover.captured(2).toDouble());
        } else if (out.contains(QLatin1String("handover-failed"))) {
            say(QStringLiteral("handover%1 was not stored").arg(where));
        }
        if (medians.isEmpty())
            say(QStringLiteral("till session%1 failed: %2").arg(where, out));
    }

    // The till's backup of the shop file on its own thread, as at a handover, while the cashier scans on: how
    // long the backup takes, and what the scans made meanwhile take (the longest is the pause at the counter).
    void backupWhileScanning(const QString& work)
    {
        const QString dest = cacheDir() + QStringLiteral("/backup-%1.db").arg(name_);
        QFile::remove(dest);
        // The same scans at the same pace without a backup first: what the machine gives anyway.
        {
            std::vector<double> quiet;
            QString doc = newSale();
            while (quiet.size() < 200) {
                const std::optional<double> t = pacedScan(doc);
                if (t)
                    quiet.push_back(*t);
            }
            execSql(QStringLiteral("delete from jxc_lsxssp where gl_djh=? and a_name=?"), {doc, session().curUserName});
            printScans(QStringLiteral(": scan, same pace, no backup"), quiet);
        }
        std::atomic_bool done{false};
        BackupResult result;
        QElapsedTimer clock;
        clock.start();
        qint64 took = 0;
        std::thread backup([&] {
            giveWayToTheCounter(); // as the till's backup thread does
            result = writeBackupCopy(work, dest);
            took = clock.nsecsElapsed();
            done = true;
        });
        const QString op = session().curUserName;
        QString doc = newSale();
        std::vector<double> during;
        while (!done) {
            const std::optional<double> t = pacedScan(doc);
            if (t)
                during.push_back(*t);
        }
        backup.join();
        execSql(QStringLiteral("delete from jxc_lsxssp where gl_djh=? and a_name=?"), {doc, op});
        if (!result.ok())
            throw TillError(QStringLiteral("backup failed: ") + result.detail);
        QFile::remove(dest);
        std::printf("%-34s %10.1f   (ms, %.0f MB written and checked)\n",
                    qPrintable(name_ + QStringLiteral(": backup of the shop")), ms(took), result.bytes / 1048576.0);
        printScans(QStringLiteral(": scan while backing up"), during);
    }

    // One barcode to a basket line as the selling window makes it: the batch it binds, priced for the
    // retail customer. Nothing when that batch cannot be sold without asking or nothing was found.
    std::optional<AddLineResult> scanToLine(const QString& code, const QString& doc)
    {
        PriceInput in;
        in.warehouseSn = warehouse_;
        const LookupResult r = setFilterGoods(code, warehouse_);
        if (!r.autoPick())
            return std::nullopt;
        in.goods = r.rows.at(r.pickRow);
        if (checkExpiry(in.goods.t_ph, in.goods.t_yxq).verdict != ExpiryVerdict::Ok)
            return std::nullopt;
        return addBasketLine(doc, session().curUserName, in.goods, priceLine(in));
    }

    // One scan to a basket line as the counter makes it, then the pause of a cashier who scans a few times a
    // second, not back to back. Nothing when the barcode's batch cannot be sold without asking.
    std::optional<double> pacedScan(QString& doc)
    {
        const QString code = barcodes_.at(rng_.below(int(barcodes_.size())));
        QElapsedTimer t;
        t.start();
        // The new total comes with the line, as the selling window takes it.
        const std::optional<AddLineResult> added = scanToLine(code, doc);
        if (!added)
            return std::nullopt;
        doc = added->docNumber;
        const double took = ms(t.nsecsElapsed());
        QThread::msleep(100);
        return took;
    }

    void printScans(const QString& what, const std::vector<double>& v)
    {
        std::printf("%-34s %10.3f %10.3f %10.3f   (median, p95, longest of %zu scans)\n", qPrintable(name_ + what),
                    percentile(v, 0.5), percentile(v, 0.95), v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()),
                    v.size());
        std::fflush(stdout);
    }

    // Every run works on a fresh copy of the template database.
    void runPg(const QString& cached)
    {
        const QString work = QStringLiteral("bench_work_%1").arg(name_);
        adminExec(o_, QStringLiteral("drop database if exists %1 with (force)").arg(work));
        adminExec(o_, QStringLiteral("create database %1 template %2").arg(work, cached));
        Db::open(pgDatabase(o_, work));
        try {
            if (o_.sessionOnly) {
                tillSessionPg(work);
                Db::close();
                adminExec(o_, QStringLiteral("drop database if exists %1 with (force)").arg(work));
                return;
            }
            prepare();
            if (o_.runs("offline"))
                offlineCopy();
            if (!o_.offlineOnly) {
                scans(o_.scans, QString());
                sales();
                returns();
                if (generated(name_) && o_.runs("import"))
                    imports();
                if (o_.runs("tills")) {
                    severalTills(o_.tills, 0);
                    if (o_.tills != 16)
                        severalTills(16, 0);
                    // Several tills posting under one operator at once.
                    severalTills(16, 3);
                }
                if (o_.runs("session"))
                    tillSessionPg(work);
            }
        } catch (...) {
            Db::close();
            adminExec(o_, QStringLiteral("drop database if exists %1 with (force)").arg(work));
            throw;
        }
        Db::close();
        adminExec(o_, QStringLiteral("drop database if exists %1 with (force)").arg(work));
    }

    // A till's offline copy of the shop on the server: made whole, refreshed unchanged, refreshed after 100 goods
    // spread over every chunk of ids changed their price.
    void offlineCopy()
    {
        const QString file = cacheDir() + QStringLiteral("/offline-%1.db").arg(name_);
        QDir().mkpath(cacheDir());
        auto removeCopy = [&file] {
            for (const char* side : {"", "-wal", "-shm", ".part"})
                QFile::remove(file + QLatin1String(side));
        };
        removeCopy();
        OfflineCopyOptions options;
        options.file = file;
        const DbTarget server = Db::target();
        const OfflineCopyStats full = refreshOfflineCopy(server, options);
        std::printf("%-34s %10.1f   (ms; %d tables, %lld rows, %.0f MB)\n",
                    qPrintable(name_ + QStringLiteral(": offline copy, first")), double(full.ms), full.tablesCopied,
                    full.rowsCopied, QFileInfo(file).size() / 1048576.0);
        std::vector<double> unchanged;
        for (int run = 0; run < 5; ++run)
            unchanged.push_back(double(refreshOfflineCopy(server, options).ms));
        std::printf("%-34s %10.1f %10.1f   (ms; %zu runs)\n",
                    qPrintable(name_ + QStringLiteral(": offline copy, unchanged")), percentile(unchanged, 0.5),
                    percentile(unchanged, 0.95), unchanged.size());
        // 100 prices changed: spread over the whole goods list (on the large shop a chunk each), or 100 goods side
        // by side.
        std::vector<qint64> ids;
        for (QSqlQuery q = openSelect(QStringLiteral("select id from jxc_goods order by id")); q.next();)
            ids.push_back(q.value(0).toLongLong());
        const size_t count = ids.size();
        const size_t step = std::max<size_t>(1, count / 100);
        for (bool spread : {true, false}) {
            std::vector<double> took;
            OfflineCopyStats last;
            for (size_t run = 0; run < 5 && count > 0; ++run) {
                Transaction tx;
                for (size_t i = 0; i < 100; ++i)
                    execSql(QStringLiteral("update jxc_goods set g_lsj=g_lsj+0.01 where id=?"),
                            {ids[(spread ? i * step + run : run * 5000 + i) % count]});
                tx.commit();
                last = refreshOfflineCopy(server, options);
                took.push_back(double(last.ms));
            }
            std::printf("%-34s %10.1f %10.1f   (ms; %zu runs, %d chunks and %lld rows copied each)\n",
                        qPrintable(name_ + (spread ? QStringLiteral(": offline copy, 100 goods spread")
                                                   : QStringLiteral(": offline copy, 100 goods together"))),
                        percentile(took, 0.5), percentile(took, 0.95), took.size(), last.chunksCopied, last.rowsCopied);
        }
        std::fflush(stdout);
        removeCopy();
    }

    void prepare()
    {
        session() = Session{};
        QSqlQuery op = openSelect(QStringLiteral("select a_name,a_sn,r_sn from jxc_admin where a_name=?"),
                                  {QStringLiteral("收银员")});
        if (!op.next())
            throw TillError(QStringLiteral("the shop has no cashier 收银员"));
        session().curUserName = valueText(op.value(0));
        session().curUserSn = valueText(op.value(1));
        session().curRoleSn = valueText(op.value(2));
        loadSystemParams();
        // Every barcode path runs: units on means the unit and extra barcode queries come first.
        params().cs_fzdw = QStringLiteral("1");
        warehouse_ = getFirstValue(QStringLiteral("select ck_sn from jxc_ckxx where ck_pos<>0 order by id limit 1"));
        seller_ = getFirstValue(QStringLiteral("select u_sn from jxc_user order by id limit 1"));
        at(QTime(8, 0));
        // Small batches get enough stock for a thousand sales (untimed; the demo shop holds a few of each).
        execSql(QStringLiteral("update jxc_tkc set t_sl=t_sl+100000 where ck_sn=? and t_sl<100"), {warehouse_});
        QSqlQuery q =
            openSelect(QStringLiteral("select distinct a.g_sptm from jxc_goods a,jxc_tkc c where a.g_sn=c.g_sn "
                                      "and c.ck_sn=? and c.t_sl>0 and a.g_jy=0 and a.g_sn<>'00000000' "
                                      "and a.g_sptm<>'' order by a.g_sptm limit 20000"),
                       {warehouse_});
        while (q.next())
            barcodes_ << valueText(q.value(0));
        if (barcodes_.isEmpty())
            throw TillError(QStringLiteral("no goods with stock to scan"));
        say(QStringLiteral("%1 shop: %2 goods, %3 batches, %4 goods-ledger rows, %5 members")
                .arg(name_, getFirstValue(QStringLiteral("select count(*) from jxc_goods")),
                     getFirstValue(QStringLiteral("select count(*) from jxc_tkc")),
                     getFirstValue(QStringLiteral("select count(*) from jxc_goodslist")),
                     getFirstValue(QStringLiteral("select count(*) from jxc_hyxx"))));
    }

    void at(const QTime& t) { Clock::setFixed(QDateTime(kSaleDay, t)); }

    // A workbook as a spreadsheet program writes it (strings in the shared-string table).
    static void writeWorkbook(const QString& path, const QStringList& header,
                              const std::function<void(lxw_worksheet*, lxw_row_t)>& row, int rows)
    {
        const QByteArray file = path.toLocal8Bit();
        lxw_workbook* book = workbook_new(file.constData());
        if (!book)
            throw TillError(QStringLiteral("cannot write %1").arg(path));
        lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
        for (int c = 0; c < header.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), header.at(c).toUtf8().constData(), nullptr);
        for (int r = 0; r < rows; ++r)
            row(ws, lxw_row_t(r + 1));
        if (workbook_close(book) != LXW_NO_ERROR)
            throw TillError(QStringLiteral("cannot write %1").arg(path));
    }

    // New goods as many as the shop has, then an opening stock of three batches each, from .xlsx files.
    void imports()
    {
        const int goods = sizesFor(name_, o_).goods;
        const int batches = 3;
        const QString goodsFile = cacheDir() + QStringLiteral("/import-goods-%1.xlsx").arg(name_);
        const QString stockFile = cacheDir() + QStringLiteral("/import-stock-%1.xlsx").arg(name_);
        const char* const names[] = {"医用外科口罩", "一次性使用无菌注射器", "电子血压计", "医用棉签", "碘伏消毒液"};
        auto code = [](int i) { return QStringLiteral("9%1").arg(i, 7, 10, QLatin1Char('0')).toUtf8(); };
        writeWorkbook(
            goodsFile,
            {QStringLiteral("商品编号"), QStringLiteral("条码"), QStringLiteral("商品名称"), QStringLiteral("规格"),
             QStringLiteral("单位"), QStringLiteral("生产厂家"), QStringLiteral("批准文号"), QStringLiteral("零售价"),
             QStringLiteral("进价")},
            [&](lxw_worksheet* ws, lxw_row_t r) {
                const int i = int(r) - 1;
                worksheet_write_string(ws, r, 0, code(i).constData(), nullptr);
                worksheet_write_string(
                    ws, r, 1, QStringLiteral("696%1").arg(i, 10, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
                worksheet_write_string(
                    ws, r, 2, (QString::fromUtf8(names[i % 5]) + QStringLiteral("%1型").arg(i)).toUtf8().constData(),
                    nullptr);
                worksheet_write_string(ws, r, 3, QStringLiteral("规格%1").arg(i % 40).toUtf8().constData(), nullptr);
                worksheet_write_string(ws, r, 4, "盒", nullptr);
                worksheet_write_string(ws, r, 5, "康宁医疗器械有限公司", nullptr);
                worksheet_write_string(ws, r, 6, "国械注准20230001", nullptr);
                worksheet_write_number(ws, r, 7, 10 + i % 300, nullptr);
                worksheet_write_number(ws, r, 8, 6 + i % 200, nullptr);
            },
            goods);
        writeWorkbook(
            stockFile,
            {QStringLiteral("商品编号"), QStringLiteral("批号"), QStringLiteral("生产日期"), QStringLiteral("有效期"),
             QStringLiteral("灭菌批号"), QStringLiteral("数量"), QStringLiteral("进价")},
            [&](lxw_worksheet* ws, lxw_row_t r) {
                const int i = (int(r) - 1) / batches, b = (int(r) - 1) % batches;
                worksheet_write_string(ws, r, 0, code(i).constData(), nullptr);
                worksheet_write_string(ws, r, 1, QStringLiteral("P%1-%2").arg(i).arg(b).toUtf8().constData(), nullptr);
                worksheet_write_number(ws, r, 2, 46000 + b * 30, nullptr); // serial days, 2025-12-10 on
                worksheet_write_string(
                    ws, r, 3,
                    QStringLiteral("%1-%2").arg(2028 + b).arg(1 + i % 12, 2, 10, QLatin1Char('0')).toUtf8().constData(),
                    nullptr);
                worksheet_write_string(ws, r, 4, QStringLiteral("M%1").arg(b).toUtf8().constData(), nullptr);
                worksheet_write_number(ws, r, 5, 100 + b, nullptr);
                worksheet_write_number(ws, r, 6, 6 + i % 200, nullptr);
            },
            goods * batches);
        auto timed = [&](ImportKind kind, const QString& file, const QString& what, qint64 rows) {
            QElapsedTimer t;
            t.start();
            qint64 read = 0;
            readTableFile(file, QString(), [&](int, const QStringList&) { ++read; });
            const double reading = t.elapsed() / 1000.0;
            ImportOptions io;
            io.kind = kind;
            io.file = file;
            io.progress = [](const QString& phase, qint64 n, double rate) {
                say(QStringLiteral("  %1 %2 rows (%3 rows/s)").arg(phase).arg(n).arg(qint64(rate)));
            };
            io.progressEvery = 100000;
            t.start();
            const std::clock_t cpuStart = std::clock();
            const ImportReport r = runImport(io);
            const double seconds = t.elapsed() / 1000.0;
            // The processor time beside the wall time: on a shared machine the wall time is mostly waiting.
            const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            if (!r.written || r.added + r.received != rows)
                throw TillError(QStringLiteral("import of %1 wrote %2 rows of %3 (%4 refused)")
                                    .arg(what)
                                    .arg(r.added + r.received)
                                    .arg(rows)
                                    .arg(r.refusedRows()));
            std::printf("%-34s %10.1f   (s; %lld rows, %.0f rows/s, %.1f s of processor time; reading the file "
                        "alone %.1f s)\n",
                        qPrintable(name_ + QStringLiteral(": import ") + what), seconds, static_cast<long long>(rows),
                        rows / std::max(seconds, 0.001), cpu, reading);
            if (read != rows + 1)
                say(QStringLiteral("the file held %1 rows").arg(read));
            std::fflush(stdout);
        };
        at(QTime(20, 0));
        timed(ImportKind::Goods, goodsFile, QStringLiteral("%1 goods").arg(goods), goods);
        at(QTime(20, 30));
        timed(ImportKind::Stock, stockFile, QStringLiteral("%1 batches").arg(goods * batches), qint64(goods) * batches);
        QFile::remove(goodsFile);
        QFile::remove(stockFile);
        // The posted opening stock keeps the books: the month row equals its recomputation, the goods
        // hold what their batches hold.
        QStringList broken;
        if (!refreshMonthStock(kSaleDay.toString(QStringLiteral("yyyy-MM"))).isEmpty())
            broken << QStringLiteral("the kept month row differs from its full recomputation");
        const QString off =
            getFirstValue(QStringLiteral("select g.g_sn from jxc_goods g where g.g_sn like '9%' and abs(g.g_kc-(select "
                                         "sum(t.t_sl) from jxc_tkc t where t.g_sn=g.g_sn))>0.000001 limit 1"));
        if (!off.isEmpty())
            broken << QStringLiteral("goods %1 does not hold what its batches hold").arg(off);
        for (const QString& b : broken)
            say(QStringLiteral("INVARIANT BROKEN: ") + b);
    }

    // A scanned line, untimed: what the window does for one barcode. False when the barcode's
    // first batch cannot be sold without asking (expired) or nothing was found.
    bool ringUpOne(const QString& code, QString& doc, qint64* row = nullptr)
    {
        const std::optional<AddLineResult> added = scanToLine(code, doc);
        if (!added)
            return false;
        doc = added->docNumber;
        if (row)
            *row = added->id;
        return true;
    }

    QString newSale()
    {
        return newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
    }

    // `count` scans to basket lines timed, each followed by its floor (the floor's row removed
    // again, untimed), so both meet the disk and the machine in the same state.
    void scans(int count, const QString& note)
    {
        const QString op = session().curUserName;
        const QString floorDoc = QStringLiteral("FLOORSCAN");
        QString doc = newSale();
        std::vector<double> real, floor;
        Plain p;
        QElapsedTimer t;
        Statements trips(o_.trace);
        int lines = 0;
        for (int tries = 0; int(real.size()) < count && tries < count * 20; ++tries) {
            const QString code = barcodes_.at(rng_.below(int(barcodes_.size())));
            trips.start();
            t.start();
            const std::optional<AddLineResult> scanned = scanToLine(code, doc);
            if (!scanned)
                continue;
            const AddLineResult& added = *scanned;
            doc = added.docNumber;
            real.push_back(ms(t.nsecsElapsed()));
            trips.stop();

            QSqlQuery row = openSelect(QStringLiteral("select * from jxc_lsxssp where id=?"), {added.id});
            if (!row.next())
                throw TillError(QStringLiteral("the basket row of %1 is missing").arg(code));
            const RowCopy copy = copyOf(QStringLiteral("jxc_lsxssp"), row.record());
            const QString goods = valueText(row.value(QStringLiteral("g_sn")));
            row.finish();
            const QHash<QString, qint64> ids = topIds();
            t.start();
            p.fetch(QStringLiteral("select g_sn,g_name,dw_name,g_sj,g_lsj,g_dzll,g_hyrdz,g_pjjj from jxc_goods where "
                                   "g_sptm=?"),
                    {code});
            p.fetch(QStringLiteral("select t_ph,t_yxq,t_scrq,t_mjph,t_udi,t_sl from jxc_tkc where ck_sn=? and g_sn=? "
                                   "and t_sl>0 order by t_yxq limit 1"),
                    {warehouse_, goods});
            QVariantList v = copy.values;
            v[copy.djhAt] = floorDoc;
            p.begin();
            p.run(copy.sql, v);
            p.commit();
            p.fetch(QStringLiteral("select sum(ls_zje) from jxc_lsxssp where gl_djh=? and a_name=?"), {floorDoc, op});
            floor.push_back(ms(t.nsecsElapsed()));
            dropAbove(ids);

            // A sale rarely holds more than a few dozen lines: start a new one now and then.
            if (++lines % 30 == 0) {
                delAllRec(doc, op);
                doc = newSale();
            }
        }
        delAllRec(doc, op);
        line(name_ + QStringLiteral(": scan to line") + note, real, floor, &trips);
    }

    // The same scans on the database without its statistics, as a SQLite file that was never
    // analysed is: the planner then reads a barcode lookup through the warehouse's batches.
    void scansWithoutStatistics(int count)
    {
        if (getFirstValue(QStringLiteral("select count(*) from sqlite_master where name='sqlite_stat1'")).toInt() == 0)
            return;
        execSql(QStringLiteral("create table bench_stat1 as select * from sqlite_stat1"));
        execSql(QStringLiteral("delete from sqlite_stat1"));
        reopen();
        scans(count, QStringLiteral(", no statistics"));
        execSql(QStringLiteral("insert into sqlite_stat1 select * from bench_stat1"));
        execSql(QStringLiteral("drop table bench_stat1"));
        reopen();
    }

    // A new connection reads the statistics afresh.
    void reopen()
    {
        const DbTarget t = Db::target();
        Db::close();
        Db::open(t);
    }

    // Rings up a 5-line sale (untimed), then pays it; returns the time of the save.
    double sale(int number, QString* savedDoc, Statements* trips = nullptr)
    {
        // the day's sales spread from 08:00 on, every 25 seconds
        at(QTime(8, 0).addSecs(25 * (number - 1)));
        QString doc = newSale();
        for (int n = 0; n < kLinesPerSale;)
            if (ringUpOne(barcodes_.at(rng_.below(int(barcodes_.size()))), doc))
                ++n;
        PaidSale s;
        s.docNumber = doc;
        s.operatorName = session().curUserName;
        s.salespersonSn = seller_;
        s.warehouseSn = warehouse_;
        s.tenders[Tender::Cash] = basketAmountDue(doc, s.operatorName);
        QElapsedTimer t;
        if (trips)
            trips->start();
        t.start();
        const SavedSale saved = savePaidSale(s);
        const double took = ms(t.nsecsElapsed());
        if (trips)
            trips->stop();
        if (savedDoc)
            *savedDoc = saved.docNumber;
        return took;
    }

    // Each sale's floor runs right after it (its rows removed again, untimed), so both meet the
    // disk and the machine in the same state.
    void timedSales(const QString& what, int first)
    {
        std::vector<double> real, floor;
        Plain p;
        QElapsedTimer t;
        Statements trips(o_.trace);
        for (int i = 0; i < o_.sales; ++i) {
            QString doc;
            real.push_back(sale(first + i, &doc, &trips));
            const SaleCopy copy = copySale(doc, warehouse_);
            const QHash<QString, qint64> ids = topIds();
            t.start();
            floorSale(p, copy, QStringLiteral("FL%1").arg(first + i), warehouse_);
            floor.push_back(ms(t.nsecsElapsed()));
            dropAbove(ids);
        }
        line(name_ + QStringLiteral(": ") + what.arg(first).arg(first + o_.sales - 1), real, floor, &trips);
    }

    void sales()
    {
        timedSales(QStringLiteral("sales %1-%2 of a day"), 1);
        int number = 1 + o_.sales;
        QElapsedTimer t;
        t.start();
        const int filler = std::max(0, o_.day - number);
        for (; number < o_.day; ++number)
            sale(number, nullptr);
        say(QStringLiteral("%1 more sales of the day posted in %2 s").arg(filler).arg(t.elapsed() / 1000.0, 0, 'f', 1));
        timedSales(QStringLiteral("sales %1-%2 of a day"), number);
    }

    // Each return: a 5-line sale of the day (untimed), loaded into a return whose last 2 lines are
    // deleted (untimed), then the confirmation with the refund in cash timed, its floor right after.
    void returns()
    {
        std::vector<double> real, floor;
        Plain p;
        QElapsedTimer t;
        Statements trips(o_.trace);
        const QString op = session().curUserName;
        for (int i = 0; i < o_.sales; ++i) {
            QString saleDoc;
            sale(o_.day + o_.sales + i, &saleDoc);
            const SaleLoad load = loadSale(startReturn(op), saleDoc, op);
            if (!load.refusal.isEmpty())
                throw TillError(load.refusal);
            const QList<ReturnLine> lines = returnLines(load.returnNumber, op);
            for (int l = 3; l < lines.size(); ++l)
                deleteReturnLine(load.returnNumber, op, lines[l].id);
            ReturnConfirmation c;
            c.returnNumber = load.returnNumber;
            c.operatorName = op;
            c.sale = load.sale;
            c.tenders[Tender::Cash] = planRefund(load.returnNumber, op).refund;
            c.supervisor = QStringLiteral("店长");
            trips.start();
            t.start();
            const PostedReturn posted = confirmReturn(c);
            real.push_back(ms(t.nsecsElapsed()));
            trips.stop();

            const SaleCopy copy = copyReturn(posted.returnNumber, warehouse_);
            const QHash<QString, qint64> ids = topIds();
            t.start();
            floorSale(p, copy, QStringLiteral("FT%1").arg(i), warehouse_);
            floor.push_back(ms(t.nsecsElapsed()));
            dropAbove(ids);
        }
        line(name_ + QStringLiteral(": 3-line return"), real, floor, &trips);
    }

    // What one till of the throughput measure did.
    struct TillRun {
        std::vector<double> saves; // ms per savePaidSale
        QStringList docs;
        std::map<QString, double> sold; // base units per goods
        int renumbered = 0;             // sales stored under another number than rung up under
        QStringList faults;
    };

    // `count` tills sell at once for o_.seconds, each on its own connection and till identity, with an
    // operator of its own or, with `operators`, one of that many shared round the tills; afterwards the
    // several-tills invariants are checked.
    void severalTills(int count, int operators)
    {
        const int tills = std::max(1, count);
        const int people = operators > 0 ? std::min(operators, tills) : tills;
        const QString label = operators > 0 ? QStringLiteral("%1 tills on %2 operators").arg(tills).arg(people)
                                            : QStringLiteral("%1 tills").arg(tills);
        const QString day = kSaleDay.toString(QStringLiteral("yyyy-MM-dd"));
        at(QTime(18, 0));
        {
            Transaction tx;
            for (int t = 0; t < people; ++t)
                if (getFirstValue(QStringLiteral("select a_sn from jxc_admin where a_name=?"),
                                  {QStringLiteral("bench%1").arg(t + 1)})
                        .isEmpty()) // an earlier run made it
                    tryInsertRow(QStringLiteral("jxc_admin"), {{u"a_sn"_s, QString::number(900001 + t)},
                                                               {u"a_name"_s, QStringLiteral("bench%1").arg(t + 1)},
                                                               {u"a_pwd"_s, QStringLiteral("1")},
                                                               {u"r_sn"_s, session().curRoleSn},
                                                               {u"a_pos"_s, 0},
                                                               {u"a_zreoje"_s, 1.0},
                                                               {u"a_jyt"_s, 0}});
            tx.commit();
        }
        // The stock rows before: what the tills sell must leave them by exactly that much.
        std::map<QString, double> stockBefore;
        {
            QSqlQuery q = openSelect(QStringLiteral("select g_sn,kc_sl from jxc_kcsp where ck_sn=?"), {warehouse_});
            while (q.next())
                stockBefore[valueText(q.value(0))] = q.value(1).toDouble();
        }
        const int firstSaleNumber = o_.day + 2 * o_.sales + 1;
        std::vector<TillRun> runs(static_cast<size_t>(tills));
        std::vector<std::unique_ptr<QThread>> threads;
        const Session main = session();
        QElapsedTimer wall;
        wall.start();
        const qint64 stopAt = qint64(o_.seconds) * 1000;
        for (int t = 0; t < tills; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                TillRun& run = runs[size_t(t)];
                const QString connection = QStringLiteral("bench-till%1").arg(t);
                Db::openExtra(connection);
                Db::useForThisThread(connection);
                Session own = main;
                own.curUserName = QStringLiteral("bench%1").arg(t % people + 1);
                own.curUserSn = QString::number(900001 + t % people);
                own.tillId = QStringLiteral("bench-till-%1").arg(t + 1);
                useSessionForThisThread(&own);
                Lcg rng;
                rng.s = quint32(7919 * (t + 1));
                try {
                    while (wall.elapsed() < stopAt) {
                        QString doc = newSale();
                        for (int n = 0; n < kLinesPerSale;)
                            if (ringUpOne(barcodes_.at(rng.below(int(barcodes_.size()))), doc))
                                ++n;
                        PaidSale s;
                        s.docNumber = doc;
                        s.operatorName = own.curUserName;
                        s.salespersonSn = seller_;
                        s.warehouseSn = warehouse_;
                        s.tenders[Tender::Cash] = basketAmountDue(doc, s.operatorName);
                        QElapsedTimer took;
                        took.start();
                        const SavedSale saved = savePaidSale(s);
                        run.saves.push_back(ms(took.nsecsElapsed()));
                        if (saved.docNumber != doc)
                            ++run.renumbered;
                        run.docs << saved.docNumber;
                        // Another till's basket may stand under the same number until it is paid.
                        QSqlQuery q = openSelect(QStringLiteral("select g_sn,sum(ls_zsl) from jxc_lsxssp where "
                                                                "gl_djh=? and a_name=? and g_sn<>'00000000' group by "
                                                                "g_sn"),
                                                 {saved.docNumber, own.curUserName});
                        while (q.next())
                            run.sold[valueText(q.value(0))] += q.value(1).toDouble();
                    }
                } catch (const TillError& e) {
                    run.faults << e.message();
                }
                useSessionForThisThread(nullptr);
                Db::useForThisThread(QString());
                QSqlDatabase::database(connection, false).close();
                QSqlDatabase::removeDatabase(connection);
            }));
            threads.back()->start();
        }
        for (auto& th : threads)
            th->wait();
        const double seconds = wall.elapsed() / 1000.0;
        Q_UNUSED(firstSaleNumber);

        std::vector<double> saves;
        QStringList docs, faults;
        std::map<QString, double> sold;
        int renumbered = 0;
        for (const TillRun& r : runs) {
            saves.insert(saves.end(), r.saves.begin(), r.saves.end());
            docs += r.docs;
            faults += r.faults;
            renumbered += r.renumbered;
            for (const auto& [g, n] : r.sold)
                sold[g] += n;
        }
        std::printf("%-34s %10.3f %10.3f %10s %8s   (%zu sales in %.1f s: %.1f sales/s, %d renumbered)\n",
                    qPrintable(name_ + QStringLiteral(": ") + label + QStringLiteral(", save")), percentile(saves, 0.5),
                    percentile(saves, 0.95), "", "", saves.size(), seconds, saves.size() / seconds, renumbered);
        std::fflush(stdout);

        // The invariants of several tills on one database.
        QStringList broken = faults;
        const QSet<QString> unique(docs.cbegin(), docs.cend());
        if (unique.size() != docs.size())
            broken << QStringLiteral("a number was stored twice");
        for (const char* head : {"jxc_lsxsd", "jxc_posxsd"}) {
            const QString dup =
                getFirstValue(QStringLiteral("select gl_djh from %1 group by gl_djh having count(*)>1 limit 1")
                                  .arg(QLatin1String(head)));
            if (!dup.isEmpty())
                broken << QStringLiteral("%1 holds %2 twice").arg(QLatin1String(head), dup);
        }
        for (const auto& [g, n] : sold) {
            const double now = toNum(
                getFirstValue(QStringLiteral("select kc_sl from jxc_kcsp where ck_sn=? and g_sn=?"), {warehouse_, g}));
            if (std::fabs(stockBefore[g] - n - now) > 1e-6)
                broken << QStringLiteral("stock of %1: %2 less %3 sold is not %4")
                              .arg(g)
                              .arg(stockBefore[g])
                              .arg(n)
                              .arg(now);
        }
        // Running balances: each row's balance is the one before plus its own amount, in (date, id) order.
        auto chain = [&](const QString& what, const QString& sql, const QVariantList& p, int parts) {
            QSqlQuery q = openSelect(sql, p);
            bool first = true;
            double running = 0;
            int rows = 0;
            while (q.next()) {
                double change = 0;
                for (int i = 0; i < parts; ++i)
                    change += (i == 2 ? -1 : 1) * q.value(i).toDouble();
                const double balance = q.value(parts).toDouble();
                if (!first && std::fabs(running + change - balance) > 1e-4) {
                    broken << QStringLiteral("%1: row %2 holds %3, not %4")
                                  .arg(what)
                                  .arg(rows)
                                  .arg(balance)
                                  .arg(running + change);
                    return;
                }
                running = balance;
                first = false;
                ++rows;
            }
        };
        chain(QStringLiteral("cash journal"),
              QStringLiteral("select xj_je,xj_ljje from jxc_xjyh where xj_chk='1' and xj_kmmc=? and xj_rq>=? order by "
                             "xj_rq,id"),
              {QStringLiteral("现金"), day}, 1);
        const QString customer =
            getFirstValue(QStringLiteral("select kh_sn from jxc_lsxsd where gl_djh=?"), {docs.value(0)});
        chain(QStringLiteral("receivables"),
              QStringLiteral("select k_qcje,k_yfje,k_sfje,k_ljje from jxc_ysyfk where k_type='kh' and k_ghskh=? and "
                             "k_rq>=? order by k_rq,id"),
              {customer, day}, 3);
        const double owed =
            toNum(getFirstValue(QStringLiteral("select kh_lwje from jxc_khxx where kh_sn=?"), {customer}));
        const double last = toNum(getFirstValue(
            QStringLiteral(
                "select k_ljje from jxc_ysyfk where k_type='kh' and k_ghskh=? order by k_rq desc,id desc limit 1"),
            {customer}));
        if (std::fabs(owed - last) > 1e-4)
            broken << QStringLiteral("customer %1 owes %2, the receivables say %3").arg(customer).arg(owed).arg(last);
        if (!refreshMonthStock(kSaleDay.toString(QStringLiteral("yyyy-MM"))).isEmpty())
            broken << QStringLiteral("the kept month row differs from its full recomputation");
        // No till's basket rows are left behind under a stored number.
        const QString stray = getFirstValue(
            QStringLiteral("select a.gl_djh from jxc_lsxssp a,jxc_lsxsd b where a.gl_djh=b.gl_djh and a.ls_till<>'' "
                           "limit 1"));
        if (!stray.isEmpty())
            broken << QStringLiteral("open basket rows stand under the stored sale %1").arg(stray);
        if (broken.isEmpty())
            say(label + QStringLiteral(": numbers unique, stock exact, running balances and month row agree"));
        else
            for (const QString& b : broken.mid(0, 20))
                say(QStringLiteral("INVARIANT BROKEN: ") + b);
    }

    QString name_;
    Options o_;
    QString warehouse_, seller_;
    QStringList barcodes_;
    Lcg rng_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); i += 2) {
        const QString v = i + 1 < args.size() ? args[i + 1] : QString();
        if (args[i] == QLatin1String("--trace")) {
            o.trace = true; // a flag without a value
            --i;
        } else if (args[i] == QLatin1String("--scans"))
            o.scans = v.toInt();
        else if (args[i] == QLatin1String("--sales"))
            o.sales = std::max(1, v.toInt());
        else if (args[i] == QLatin1String("--day"))
            o.day = v.toInt();
        else if (args[i] == QLatin1String("--shops"))
            o.shops = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == QLatin1String("--goods"))
            o.goods = std::max(100, v.toInt());
        else if (args[i] == QLatin1String("--backend") &&
                 (v == QLatin1String("sqlite") || v == QLatin1String("postgres")))
            o.postgres = v == QLatin1String("postgres");
        else if (args[i] == QLatin1String("--pg"))
            o.server = v;
        else if (args[i] == QLatin1String("--tills"))
            o.tills = std::max(1, v.toInt());
        else if (args[i] == QLatin1String("--seconds"))
            o.seconds = std::max(1, v.toInt());
        else if (args[i] == QLatin1String("--only") && v == QLatin1String("offline"))
            o.offlineOnly = true;
        else if (args[i] == QLatin1String("--only") && v == QLatin1String("session"))
            o.sessionOnly = true;
        else if (args[i] == QLatin1String("--skip"))
            o.skip = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else {
            std::fprintf(stderr, "usage: till-bench [--scans N] [--sales N] [--day N] [--shops large,demo] "
                                 "[--goods N] [--backend sqlite|postgres] [--pg URI] [--tills N] [--seconds N] "
                                 "[--only offline|session] [--skip offline,import,tills,session] [--trace]\n");
            return 2;
        }
    }
    if (o.postgres && o.server.isEmpty())
        o.server = qEnvironmentVariable("TILL_TEST_PG");
    if (o.postgres && o.server.isEmpty()) {
        std::fprintf(stderr, "till-bench: --backend postgres needs --pg URI or TILL_TEST_PG\n");
        return 2;
    }
    QElapsedTimer all;
    all.start();
    std::printf("till-bench on %s, %d cores, %s; times in ms, floor = median of the bare database work\n",
                o.postgres ? "PostgreSQL" : "SQLite", QThread::idealThreadCount(),
                qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)));
    std::printf("%-34s %10s %10s %10s %8s\n", "measure", "median", "p95", "floor", "ratio");
    std::fflush(stdout);
    try {
        for (const QString& shop : o.shops) {
            if (!generated(shop) && shop != QLatin1String("demo")) {
                std::fprintf(stderr, "unknown shop %s\n", qPrintable(shop));
                return 2;
            }
            const QString cached = cachedShop(shop, o);
            ShopBench(shop, o).run(cached);
        }
    } catch (const TillError& e) {
        std::fprintf(stderr, "till-bench failed: %s\n", qPrintable(e.message()));
        Db::close();
        return 1;
    }
    if (QSqlDatabase::contains(kAdmin)) {
        QSqlDatabase::database(kAdmin, false).close();
        QSqlDatabase::removeDatabase(kAdmin);
    }
    std::printf("done in %.1f s\n", all.elapsed() / 1000.0);
    return 0;
}
