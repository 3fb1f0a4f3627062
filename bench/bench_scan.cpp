// till-bench-scan: time from a scanned barcode to a priced basket row and a new total, on the demo shop and a large
// shop.
//
// usage: till-bench-scan [--scans N] [--goods N] [--pg postgresql://user@host:port/db?host=/dir]
//   --scans  scans timed per shop (default 1000)
//   --goods  goods of the large shop, three batches each (default 100000; 0 skips it)
//   --pg     run on this PostgreSQL server (its databases till_bench_* are created and dropped)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "database/schema.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "pos/pricing.h"
#include "tools/demo_shop.h"

using namespace till;

namespace {

// Command-line settings. An empty pgServer means each shop is a SQLite file in a temporary folder.
// A goods count of 0 (also what toInt gives for unreadable text) skips the large shop.
struct Options {
    int scans = 1000;
    int goods = 100000;
    QString pgServer;
};

// Rows inserted many per statement, every value bound.
class Chunks {
  public:
    // Buffers rows for one table and writes them as multi-row inserts. The destructor writes any
    // partial batch, so a Chunks must go out of scope inside the transaction it belongs to.
    Chunks(const QString& table, const QStringList& columns) : table_(table), columns_(columns) {}
    ~Chunks() { flush(); }
    void add(const QVariantList& row)
    {
        values_ << row;
        // Every kRows (100) rows become one statement. With 16 columns that binds 1600 values.
        if (++rows_ == kRows)
            flush();
    }
    void flush()
    {
        if (rows_ == 0)
            return;
        // One placeholder group per row. For three columns it is "(?,?,?)", repeated rows_ times
        // and joined with commas, so the bound values must be row-major and exactly rows_ ×
        // columns long.
        const QString one = QLatin1Char('(') +
                            QStringList(columns_.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        execSql(QStringLiteral("insert into %1 (%2) values ").arg(table_, columns_.join(QLatin1Char(','))) +
                    QStringList(rows_, one).join(QLatin1Char(',')),
                values_);
        values_.clear();
        rows_ = 0;
    }

  private:
    static constexpr int kRows = 100;
    QString table_;
    QStringList columns_;
    QVariantList values_;
    int rows_ = 0;
};

// A 13-character barcode: "69" followed by i zero-padded to 11 digits, so i=42 gives
// 6900000000042.
QString ean(int i)
{
    return QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0'));
}

// Goods with three batches each (one of them empty), a box unit for every tenth, a stock row and
// a ledger row each; written in one transaction.
void addLargeAssortment(int goods, const QString& warehouse)
{
    // The inner braces below close before commit, so the five Chunks destructors flush their last
    // partial batches inside this transaction.
    Transaction tx;
    {
        Chunks g(QStringLiteral("jxc_goods"),
                 {"g_sn", "g_name", "g_jm", "g_sptm", "dw_name", "g_sj", "g_lsj", "g_jy", "g_dzll", "g_hyrdz", "g_tjsp",
                  "g_tjqx", "g_gdcbj", "g_pjjj", "gg_name", "g_sccs"});
        Chunks b(QStringLiteral("jxc_tkc"), {"g_sn", "ck_sn", "t_ph", "t_yxq", "t_scrq", "t_mjph", "t_udi", "t_sl"});
        Chunks u(QStringLiteral("jxc_goodsdw"), {"g_sn", "dw_name", "g_sptm", "g_zhxs", "g_sj", "g_lsj"});
        Chunks k(QStringLiteral("jxc_kcsp"), {"g_sn", "ck_sn", "kc_cbj", "kc_sl", "kc_zsl", "kc_xssl"});
        Chunks l(QStringLiteral("jxc_goodslist"), {"g_sn", "ck_sn", "gl_kdrq", "gl_pjjj", "gl_sl", "gl_djh"});
        for (int i = 0; i < goods; ++i) {
            // The goods key is "B" plus i zero-padded to 7 digits, so i=5 gives B0000005.
            const QString sn = QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0'));
            // The price cycles through 997 values, from 5 up to 5+996×0.37 = 373.52.
            const double price = 5 + (i % 997) * 0.37;
            g.add({sn, QStringLiteral("测试商品%1号").arg(i), QStringLiteral("CSSP%1H").arg(i), ean(i),
                   QStringLiteral("盒"), price, price, 0, 1.0, 0, i % 50 == 0 ? 1 : 0, 0, 0, price * 0.6,
                   QStringLiteral("10支"), QStringLiteral("生产厂%1").arg(i % 300)});
            // Three batches per goods. The third holds 0, so a lookup must pass over an empty
            // batch. The expiry month is "2027", "2028" or "2029" with month 1+i%12, so i=13, j=0
            // gives "2027-02".
            for (int j = 0; j < 3; ++j)
                b.add({sn, warehouse, QStringLiteral("P%1-%2").arg(i).arg(j),
                       QStringLiteral("20%1-%2").arg(27 + j).arg(1 + i % 12, 2, 10, QLatin1Char('0')),
                       QStringLiteral("2024-01-01"), QString(), QString(), j == 2 ? 0.0 : 20.0});
            // Every tenth goods also gets a box unit of factor 10, with its barcode being the
            // goods barcode plus "B".
            if (i % 10 == 0)
                u.add({sn, QStringLiteral("箱"), ean(i) + QStringLiteral("B"), 10.0, price * 9.5, price * 10});
            k.add({sn, warehouse, price * 0.6, 40.0, 40.0, 0.0});
            l.add({sn, warehouse, QStringLiteral("2024-01-01"), price * 0.6, 40.0, QStringLiteral("JH24010110001")});
        }
    }
    tx.commit();
}

struct Samples {
    std::vector<double> lookup, price, row, total, scan;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[at];
}

void report(const char* what, const std::vector<double>& v)
{
    std::printf("  %-28s median %8.3f ms   p95 %8.3f ms   max %8.3f ms\n", what, percentile(v, 0.5),
                percentile(v, 0.95), percentile(v, 1.0));
}

// Builds a fresh shop database, picks the operator and warehouse, optionally adds the large
// assortment, then times o.scans random scans stage by stage.
void runShop(const QString& title, const Options& o, int extraGoods, const DbTarget& target)
{
    std::printf("%s (%s)\n", qPrintable(title), qPrintable(target.describe()));
    std::fflush(stdout);
    createShopDatabase(target);
    QElapsedTimer build;
    build.start();
    buildDemoShop();
    // The lowest-id admin becomes the session's operator. If the table is empty, the session keeps
    // whatever it held.
    QSqlQuery admin = openSelect(QStringLiteral("select a_name,a_sn,r_sn from jxc_admin order by id limit 1"));
    if (admin.next()) {
        session().curUserName = valueText(admin.value(0));
        session().curUserSn = valueText(admin.value(1));
        session().curRoleSn = valueText(admin.value(2));
    }
    loadSystemParams();
    // Prefers a warehouse with ck_pos set and falls back to the first warehouse of any kind.
    QString warehouse = getFirstValue(QStringLiteral("select ck_sn from jxc_ckxx where ck_pos<>0 order by id limit 1"));
    if (warehouse.isEmpty())
        warehouse = getFirstValue(QStringLiteral("select ck_sn from jxc_ckxx order by id limit 1"));
    if (extraGoods > 0) {
        addLargeAssortment(extraGoods, warehouse);
        execSql(QStringLiteral("analyze")); // fresh statistics, as a shop database has them
    }
    std::printf("  shop built in %.1f s: %s goods, %s batches\n", build.elapsed() / 1000.0,
                qPrintable(getFirstValue(QStringLiteral("select count(*) from jxc_goods"))),
                qPrintable(getFirstValue(QStringLiteral("select count(*) from jxc_tkc"))));
    // Every barcode path runs: units on means the unit and extra barcode queries come first.
    params().cs_fzdw = QStringLiteral("1");

    QStringList barcodes;
    {
        // Only barcodes with stock in the chosen warehouse are sampled. The ordering and the limit
        // make the list, and so the random picks, the same on every run.
        QSqlQuery q =
            openSelect(QStringLiteral("select distinct a.g_sptm from jxc_goods a,jxc_tkc c where a.g_sn=c.g_sn "
                                      "and c.ck_sn=? and c.t_sl>0 and a.g_jy=0 and a.g_sn<>'00000000' "
                                      "and a.g_sptm<>'' order by a.g_sptm limit 20000"),
                       {warehouse});
        while (q.next())
            barcodes << valueText(q.value(0));
    }
    if (barcodes.isEmpty()) {
        std::printf("  no goods with stock to scan\n");
        return;
    }
    const QString op = session().curUserName;
    QString doc = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
    Samples s;
    quint32 seed = 12345;
    QElapsedTimer t;
    int lines = 0;
    for (int i = 0; i < o.scans; ++i) {
        // A fixed-seed linear congruential step, so every run scans the same barcode sequence. The
        // shift drops the weak low bits before the modulo.
        seed = seed * 1103515245u + 12345u;
        const QString code = barcodes.at(static_cast<int>((seed >> 8) % barcodes.size()));
        // a, b, c and d are cumulative from this start. Each stage's time is the difference
        // between neighbouring marks, and d is the whole scan.
        t.start();
        const LookupResult r = setFilterGoods(code, warehouse);
        const qint64 a = t.nsecsElapsed();
        // Ambiguous lookups and refused expiries are skipped untimed, so fewer than o.scans
        // samples can be reported.
        if (!r.autoPick())
            continue;
        PriceInput in;
        in.goods = r.rows.first();
        in.warehouseSn = warehouse;
        if (checkExpiry(in.goods.t_ph, in.goods.t_yxq).verdict == ExpiryVerdict::Refuse)
            continue;
        const PricedLine p = priceLine(in);
        const qint64 b = t.nsecsElapsed();
        const AddLineResult added = addBasketLine(doc, op, in.goods, p);
        // The basket may come back under another document number; later lines and the total must
        // follow it.
        doc = added.docNumber;
        const qint64 c = t.nsecsElapsed();
        const BasketTotal total = updateBottomHjje(doc, op);
        const qint64 d = t.nsecsElapsed();
        Q_UNUSED(total);
        s.lookup.push_back(a / 1e6);
        s.price.push_back((b - a) / 1e6);
        s.row.push_back((c - b) / 1e6);
        s.total.push_back((d - c) / 1e6);
        s.scan.push_back(d / 1e6);
        // A sale rarely holds more than a few dozen lines: start a new one now and then.
        if (++lines % 30 == 0) {
            delAllRec(doc, op);
            doc = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
        }
    }
    // Removes the last, partly filled basket so no scan rows are left in the shop.
    delAllRec(doc, op);
    std::printf("  %zu scans timed\n", s.scan.size());
    report("lookup (setFilterGoods)", s.lookup);
    report("price and cost (priceLine)", s.price);
    report("basket row (addBasketLine)", s.row);
    report("total (updateBottomHjje)", s.total);
    report("scan to line, all", s.scan);

    // For comparison, not on the scan path: a name search that matches many goods.
    std::vector<double> search;
    // Twenty repeats of a name query that matches many goods, timed whole for comparison only.
    for (int i = 0; i < 20; ++i) {
        t.start();
        const LookupResult r = setFilterGoods(QStringLiteral("口罩"), warehouse);
        Q_UNUSED(r);
        search.push_back(t.nsecsElapsed() / 1e6);
    }
    report("name search (reference)", search);
    std::fflush(stdout);
}

// Drops a PostgreSQL bench database over a separate connection to the postgres database. A
// database cannot be dropped from a connection to itself, and "with (force)" ends any sessions
// still attached.
void dropPostgres(const DbTarget& target)
{
    const QString name = QStringLiteral("till_bench_admin");
    {
        // The inner scope destroys this handle before removeDatabase, which Qt expects for a named
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(target.host);
        db.setPort(target.port);
        db.setUserName(target.user);
        db.setPassword(target.password);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("drop database if exists \"%1\" with (force)").arg(target.database));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    // Arguments are read in flag/value pairs. A trailing flag without a value is ignored, and any
    // unknown flag prints usage and exits with 2.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scans"))
            o.scans = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--goods"))
            o.goods = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--pg"))
            o.pgServer = args[i + 1];
        else {
            std::fprintf(stderr, "usage: till-bench-scan [--scans N] [--goods N] [--pg URI]\n");
            return 2;
        }
    }
    QTemporaryDir dir;
    // Each shop gets a SQLite file in the temporary folder, or a PostgreSQL database whose name
    // carries the process id so that concurrent runs on one server do not collide.
    auto targetFor = [&](const QString& name) {
        if (o.pgServer.isEmpty())
            return DbTarget::parse(dir.filePath(name + QStringLiteral(".db")));
        DbTarget t = DbTarget::parse(o.pgServer);
        t.database = QStringLiteral("till_bench_%1_%2").arg(name).arg(QCoreApplication::applicationPid());
        return t;
    };
    int rc = 0;
    QList<DbTarget> made;
    try {
        const DbTarget demo = targetFor(QStringLiteral("demo"));
        // Recorded before runShop, so a database created by a run that then fails is still dropped
        // below.
        made << demo;
        runShop(QStringLiteral("demo shop"), o, 0, demo);
        // Closes the shared connection before the next shop opens its own database.
        Db::close();
        if (o.goods > 0) {
            const DbTarget large = targetFor(QStringLiteral("large"));
            made << large;
            runShop(QStringLiteral("large shop, %1 more goods").arg(o.goods), o, o.goods, large);
            Db::close();
        }
    } catch (const TillError& e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.message()));
        rc = 1;
    }
    // Closes again for the failure path, since a PostgreSQL database cannot be dropped cleanly
    // while this program still holds it.
    Db::close();
    for (const DbTarget& t : made)
        if (t.kind == DbTarget::Postgres)
            dropPostgres(t);
    // 0 on success, 1 when a TillError ended the run; a usage error already returned 2.
    return rc;
}
