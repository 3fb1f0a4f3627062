// till-bench: times the till's hot paths on the large generated shop and on the demo shop (SQLite), each beside the
// bare floor of the same database work, and prints one line per measure.
//
// usage: till-bench [--scans N] [--sales N] [--day N] [--shops large,demo] [--goods N]
//   --scans  scans timed per shop (default 200)
//   --sales  sales timed per sale measure (default 50)
//   --day    the day's sale whose posting is timed second (default 1000: 999 sales of the day are posted first)
//   --shops  which shops to run (default large,demo)
//   --goods  goods of the large shop (default 100000; its other sizes scale along)
//
// The shops are generated once and kept under bench-cache/ beside this program, named by a digest of the
// sources that decide what they hold; every run works on a fresh copy. Measures:
//   scan to line    lookup by barcode, price and cost, the basket row and the new total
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
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

#include "bench_key.h"
#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "database/schema.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "pos/pricing.h"
#include "returns/returnentry.h"
#include "returns/returnposting.h"
#include "tools/demo_shop.h"
#include "tools/generate_shop.h"

using namespace till;

namespace {

struct Options {
    int scans = 200;
    int sales = 50;
    int day = 1000;
    QStringList shops{QStringLiteral("large"), QStringLiteral("demo")};
    int goods = 100000;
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

void line(const QString& name, const std::vector<double>& real, const std::vector<double>& floor)
{
    const double median = percentile(real, 0.5);
    const double floorMedian = percentile(floor, 0.5);
    std::printf("%-34s %10.3f %10.3f %10.3f %8.1f   (%zu runs)\n", qPrintable(name), median, percentile(real, 0.95),
                floorMedian, floorMedian > 0 ? median / floorMedian : 0.0, real.size());
    std::fflush(stdout);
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

GenerateSizes sizesFor(const Options& o)
{
    GenerateSizes z;
    if (o.goods != z.goods) {
        const double f = double(o.goods) / z.goods;
        z.members = std::max(100, int(z.members * f));
        z.salesPerDay = std::max(10, int(z.salesPerDay * f));
        z.goods = o.goods;
    }
    return z;
}

QString cachedShop(const QString& shop, const Options& o)
{
    const GenerateSizes z = sizesFor(o);
    const QString key = shop == QLatin1String("large") ? QStringLiteral("%1-%2g%3b%4m%5s%6l%7d")
                                                             .arg(QLatin1String(TILL_BENCH_KEY))
                                                             .arg(z.goods)
                                                             .arg(z.batchesPerGoods)
                                                             .arg(z.members)
                                                             .arg(z.salesPerDay)
                                                             .arg(z.linesPerSale)
                                                             .arg(z.days)
                                                       : QLatin1String(TILL_BENCH_KEY);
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
    if (shop == QLatin1String("large"))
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
    void begin() { exec(QStringLiteral("begin immediate")); }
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
        const QString work = cacheDir() + QStringLiteral("/work-%1.db").arg(name_);
        for (const QString& f : {work, work + QStringLiteral("-wal"), work + QStringLiteral("-shm")})
            QFile::remove(f);
        if (!QFile::copy(cached, work))
            throw TillError(QStringLiteral("cannot copy %1").arg(cached));
        QFile(work).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Db::open(DbTarget::parse(work));
        try {
            prepare();
            scans(o_.scans, QString());
            if (name_ == QLatin1String("large"))
                scansWithoutStatistics(std::min(o_.scans, 20));
            sales();
            returns();
        } catch (...) {
            Db::close();
            QFile::remove(work);
            throw;
        }
        Db::close();
        for (const QString& f : {work, work + QStringLiteral("-wal"), work + QStringLiteral("-shm")})
            QFile::remove(f);
    }

  private:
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

    // A scanned line, untimed: what the window does for one barcode. False when the barcode's
    // first batch cannot be sold without asking (expired) or nothing was found.
    bool ringUpOne(const QString& code, QString& doc, qint64* row = nullptr)
    {
        const LookupResult r = setFilterGoods(code, warehouse_);
        if (!r.autoPick())
            return false;
        PriceInput in;
        in.goods = r.rows.first();
        in.warehouseSn = warehouse_;
        if (checkExpiry(in.goods.t_ph, in.goods.t_yxq).verdict != ExpiryVerdict::Ok)
            return false;
        const AddLineResult added = addBasketLine(doc, session().curUserName, in.goods, priceLine(in));
        doc = added.docNumber;
        if (row)
            *row = added.id;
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
        int lines = 0;
        for (int tries = 0; int(real.size()) < count && tries < count * 20; ++tries) {
            const QString code = barcodes_.at(rng_.below(int(barcodes_.size())));
            t.start();
            const LookupResult r = setFilterGoods(code, warehouse_);
            if (!r.autoPick())
                continue;
            PriceInput in;
            in.goods = r.rows.first();
            in.warehouseSn = warehouse_;
            if (checkExpiry(in.goods.t_ph, in.goods.t_yxq).verdict != ExpiryVerdict::Ok)
                continue;
            const PricedLine priced = priceLine(in);
            const AddLineResult added = addBasketLine(doc, op, in.goods, priced);
            doc = added.docNumber;
            const BasketTotal total = updateBottomHjje(doc, op);
            real.push_back(ms(t.nsecsElapsed()));
            Q_UNUSED(total);

            QSqlQuery row = openSelect(QStringLiteral("select * from jxc_lsxssp where id=?"), {added.id});
            if (!row.next())
                throw TillError(QStringLiteral("the basket row of %1 is missing").arg(code));
            const RowCopy copy = copyOf(QStringLiteral("jxc_lsxssp"), row.record());
            row.finish();
            const QHash<QString, qint64> ids = topIds();
            t.start();
            p.fetch(QStringLiteral("select g_sn,g_name,dw_name,g_sj,g_lsj,g_dzll,g_hyrdz,g_pjjj from jxc_goods where "
                                   "g_sptm=?"),
                    {code});
            p.fetch(QStringLiteral("select t_ph,t_yxq,t_scrq,t_mjph,t_udi,t_sl from jxc_tkc where ck_sn=? and g_sn=? "
                                   "and t_sl>0 order by t_yxq limit 1"),
                    {warehouse_, in.goods.g_sn});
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
        line(name_ + QStringLiteral(": scan to line") + note, real, floor);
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
    double sale(int number, QString* savedDoc)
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
        t.start();
        const SavedSale saved = savePaidSale(s);
        const double took = ms(t.nsecsElapsed());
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
        for (int i = 0; i < o_.sales; ++i) {
            QString doc;
            real.push_back(sale(first + i, &doc));
            const SaleCopy copy = copySale(doc, warehouse_);
            const QHash<QString, qint64> ids = topIds();
            t.start();
            floorSale(p, copy, QStringLiteral("FL%1").arg(first + i), warehouse_);
            floor.push_back(ms(t.nsecsElapsed()));
            dropAbove(ids);
        }
        line(name_ + QStringLiteral(": ") + what.arg(first).arg(first + o_.sales - 1), real, floor);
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
            t.start();
            const PostedReturn posted = confirmReturn(c);
            real.push_back(ms(t.nsecsElapsed()));

            const SaleCopy copy = copyReturn(posted.returnNumber, warehouse_);
            const QHash<QString, qint64> ids = topIds();
            t.start();
            floorSale(p, copy, QStringLiteral("FT%1").arg(i), warehouse_);
            floor.push_back(ms(t.nsecsElapsed()));
            dropAbove(ids);
        }
        line(name_ + QStringLiteral(": 3-line return"), real, floor);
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
        if (args[i] == QLatin1String("--scans"))
            o.scans = v.toInt();
        else if (args[i] == QLatin1String("--sales"))
            o.sales = std::max(1, v.toInt());
        else if (args[i] == QLatin1String("--day"))
            o.day = v.toInt();
        else if (args[i] == QLatin1String("--shops"))
            o.shops = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == QLatin1String("--goods"))
            o.goods = std::max(100, v.toInt());
        else {
            std::fprintf(stderr, "usage: till-bench [--scans N] [--sales N] [--day N] [--shops large,demo] "
                                 "[--goods N]\n");
            return 2;
        }
    }
    QElapsedTimer all;
    all.start();
    std::printf("till-bench on SQLite, %d cores, %s; times in ms, floor = median of the bare database work\n",
                QThread::idealThreadCount(), qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)));
    std::printf("%-34s %10s %10s %10s %8s\n", "measure", "median", "p95", "floor", "ratio");
    std::fflush(stdout);
    try {
        for (const QString& shop : o.shops) {
            if (shop != QLatin1String("large") && shop != QLatin1String("demo")) {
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
    std::printf("done in %.1f s\n", all.elapsed() / 1000.0);
    return 0;
}
