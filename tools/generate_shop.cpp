// The generated large shop: deterministic goods, batches, stock, members and a year of posted sales.
#include "tools/generate_shop.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <libpq-fe.h>
#include <vector>

#include "core/clock.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/pinyin.h"
#include "tools/demo_shop.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// COPY text goes to the server once this much has gathered.
constexpr qsizetype kCopyChunkBytes = 8 << 20;

// Returns the raw libpq connection behind the Qt database connection so COPY can be driven
// directly; it throws TillError rather than return nullptr, so callers can use the result without
// checking it.
PGconn* pgConnection()
{
    // The driver hands its connection out as "PGconn*" or, by the struct's own name, "pg_conn*".
    const QVariant h = Db::connection().driver()->handle();
    // The handle's type name is checked before its data is cast, so any other driver's handle ends
    // in the error below instead of a bad cast.
    const bool pg = h.isValid() && (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0);
    // The handle's data points at the PGconn pointer itself, hence the cast to a pointer to
    // PGconn* and the dereference.
    PGconn* c = pg ? *static_cast<PGconn* const*>(h.data()) : nullptr;
    if (!c)
        throw TillError(QStringLiteral("COPY needs an open PostgreSQL connection (the driver gave %1)")
                            .arg(QLatin1String(h.typeName())));
    return c;
}

// libpq's last error text for the connection, trimmed of its trailing line end so a location
// suffix can follow it on the same line.
QString pgError(PGconn* c)
{
    return QString::fromUtf8(PQerrorMessage(c)).trimmed();
}

// One value in COPY's text format: NULL as \N, backslash, tab and line ends escaped.
void appendCopyValue(QByteArray& out, const QVariant& v)
{
    // Only QString values are escaped below; every other type is written as its toString text, so
    // numbers such as 1.0 go out as "1" and 5 as "5".
    const bool text = v.typeId() == QMetaType::QString;
    // As the driver binds: an invalid value and a null string are NULL, an empty string is ''.
    if (!v.isValid() || v.isNull() || (text && v.toString().isNull())) {
        // COPY's text format reads the two characters backslash and N as NULL.
        out += "\\N";
        return;
    }
    const QByteArray bytes = v.toString().toUtf8();
    // Non-text values are appended unescaped, which holds only while their text form has no tab,
    // backslash or line end.
    if (!text) {
        out += bytes;
        return;
    }
    // Escaping works byte by byte on the UTF-8 form; bytes of multi-byte characters are never
    // these ASCII values, so they pass through unchanged.
    for (const char ch : bytes) {
        switch (ch) {
        // A value such as a<TAB>b goes out as the four characters a, backslash, t, b, so the tab
        // cannot be taken for a column separator.
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += ch;
        }
    }
}

} // namespace

// Runs one COPY FROM STDIN for the table and columns and sends all of text in a single call; text
// must already be rows in COPY text format with the same column order, each ending in a line feed.
// Failures throw TillError with a " [copy into table]" suffix.
void copyIntoTable(const QString& table, const QStringList& columns, const QByteArray& text)
{
    PGconn* c = pgConnection();
    const QString where = QStringLiteral(" [copy into ") + table + QLatin1Char(']');
    // Table and column names are spliced in unquoted, so they must be plain identifiers.
    const QByteArray sql =
        QStringLiteral("copy %1 (%2) from stdin").arg(table, columns.join(QLatin1Char(','))).toUtf8();
    // The server is ready for data only when PQexec answers PGRES_COPY_IN; any other status means
    // the statement was rejected.
    PGresult* r = PQexec(c, sql.constData());
    const bool started = PQresultStatus(r) == PGRES_COPY_IN;
    // The result is freed before the throw below, so nothing leaks on the error path.
    PQclear(r);
    if (!started)
        throw TillError(pgError(c) + where);
    // The size is cast to int, so one call can only carry what fits in an int; BulkInsert keeps
    // its chunks near kCopyChunkBytes.
    bool sent = PQputCopyData(c, text.constData(), int(text.size())) == 1;
    // When sending failed, the end is sent with an error message so the server aborts the COPY and
    // keeps none of its rows; sent stays false in that case whatever PQputCopyEnd answers.
    sent = PQputCopyEnd(c, sent ? nullptr : "the rows could not be sent") == 1 && sent;
    // A send failure's message is read now, before draining the results replaces libpq's last
    // error.
    QString failure = sent ? QString() : pgError(c);
    // Results are read until PQgetResult gives null, which libpq needs before the connection takes
    // another command; only the first non-OK error is kept.
    while ((r = PQgetResult(c))) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty())
            failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    }
    if (!failure.isEmpty())
        throw TillError(failure + where);
}

// Picks COPY on PostgreSQL. The COPY buffer reserves a chunk plus 64 KiB, since the last row added
// can push it past the threshold before it is sent; the insert path reserves room for one row's
// values.
BulkInsert::BulkInsert(const QString& table, const QStringList& columns)
    : table_(table), columns_(columns), copy_(Db::isPostgres())
{
    if (copy_)
        copyText_.reserve(kCopyChunkBytes + (1 << 16));
    else
        pending_.reserve(columns_.size());
}

// The destructor is declared able to throw because flush can throw; it writes leftover rows only
// when no exception is in flight, as a second exception during unwinding would terminate the
// program.
BulkInsert::~BulkInsert() noexcept(false)
{
    // Nothing more is written while an exception unwinds: the transaction is rolling back.
    if (std::uncaught_exceptions() == 0)
        flush();
}

// Builds a multi-row insert: for table t, columns a,b and rows 2 it gives "insert into t (a,b)
// values (?,?),(?,?)".
QString BulkInsert::statement(int rows) const
{
    const QString one =
        QLatin1Char('(') + QStringList(columns_.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("insert into %1 (%2) values %3")
        .arg(table_, columns_.join(QLatin1Char(',')), QStringList(rows, one).join(QLatin1Char(',')));
}

// Binds pending_ by position, so pending_ must hold exactly rows × columns values in statement
// order; a row is counted only after exec succeeds.
void BulkInsert::write(QSqlQuery& q, int rows)
{
    for (int i = 0; i < pending_.size(); ++i)
        q.bindValue(i, pending_.at(i));
    if (!q.exec())
        throw TillError(q.lastError().text() + QStringLiteral(" [insert into ") + table_ + QLatin1Char(']'));
    written_ += rows;
    pending_.clear();
}

// Rejects a row of the wrong width before anything is appended, so the buffer always holds whole
// rows.
void BulkInsert::copyRow(const QVariantList& row)
{
    if (row.size() != columns_.size())
        throw TillError(QStringLiteral("a row of %1 values for the %2 columns of %3")
                            .arg(row.size())
                            .arg(columns_.size())
                            .arg(table_));
    // Values are tab-separated and each row ends in a line feed, the layout copyIntoTable passes
    // to the server.
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0)
            copyText_ += '\t';
        appendCopyValue(copyText_, row.at(i));
    }
    copyText_ += '\n';
    ++copyRows_;
}

// Sends the buffered chunk, or does nothing when no row is buffered, so flushing twice is
// harmless; written_ grows only after the server accepted the rows.
void BulkInsert::copyOut()
{
    if (copyRows_ == 0)
        return;
    copyIntoTable(table_, columns_, copyText_);
    written_ += copyRows_;
    copyRows_ = 0;
    copyText_.resize(0); // the buffer keeps its room for the next chunk
}

// On the COPY path the row is buffered and the buffer is sent once it reaches 8 << 20 = 8,388,608
// bytes. Otherwise the row is executed at once through a one-row prepared statement kept in
// chunk_.
void BulkInsert::add(const QVariantList& row)
{
    if (copy_) {
        copyRow(row);
        if (copyText_.size() >= kCopyChunkBytes)
            copyOut();
        return;
    }
    // QVariantList += list appends the row's values one by one, giving the flat list write binds.
    pending_ += row;
    // The statement is prepared lazily on the first row, so a BulkInsert that gets no rows never
    // prepares anything.
    if (!prepared_) {
        chunk_ = QSqlQuery(Db::connection());
        if (!chunk_.prepare(statement(1)))
            throw TillError(chunk_.lastError().text() + QStringLiteral(" [insert into ") + table_ + QLatin1Char(']'));
        prepared_ = true;
    }
    write(chunk_, 1);
}

// On the COPY path this sends the last partial chunk. On the insert path add has already written
// each row and write cleared pending_, so this branch normally returns at the empty check.
void BulkInsert::flush()
{
    if (copy_) {
        copyOut();
        return;
    }
    if (pending_.isEmpty())
        return;
    // Any leftover values are written through a freshly prepared one-row statement rather than
    // chunk_.
    QSqlQuery q(Db::connection());
    if (!q.prepare(statement(1)))
        throw TillError(q.lastError().text() + QStringLiteral(" [insert into ") + table_ + QLatin1Char(']'));
    write(q, 1);
}

namespace {

// A small deterministic generator (xorshift), so every run builds the same shop.
struct Rng {
    // The seed must not be zero: xorshift keeps a zero state at zero forever.
    quint64 s = 0x9E3779B97F4A7C15ull;
    quint64 next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Gives a value in [0, n); n must be positive, since n = 0 would be a modulo by zero.
    int below(int n) { return int(next() % quint64(n)); }
};

const char* const kNames[] = {"一次性使用无菌注射器",
                              "医用外科口罩",
                              "电子血压计",
                              "血糖试纸",
                              "医用体温计",
                              "医用纱布块",
                              "创可贴",
                              "碘伏消毒液",
                              "医用棉签",
                              "轮椅",
                              "医用拐杖",
                              "医用制氧机",
                              "压缩式雾化器",
                              "医用护理垫",
                              "弹性绷带",
                              "医用胶带",
                              "输液贴",
                              "采血针",
                              "导尿包",
                              "医用手套",
                              "酒精棉片",
                              "退热贴",
                              "听诊器",
                              "助听器"};
const char* const kUnits[] = {"支", "盒", "台", "包", "瓶", "个", "卷", "片"};
// Both counts come from the arrays, so adding an entry changes the names or units of all goods
// after it.
constexpr int kNameCount = int(sizeof kNames / sizeof *kNames);
constexpr int kUnitCount = int(sizeof kUnits / sizeof *kUnits);

const QDate kHistoryStart(2025, 12, 1);
// Each batch starts with this quantity, so a goods' opening stock is kBatchStock ×
// batchesPerGoods.
constexpr double kBatchStock = 1000;
// The closing goods and stock rows are written in transactions of at most this many goods.
constexpr int kGoodsPerTransaction = 10000;

// "2" plus the index padded to 7 digits, for example 42 gives "20000042".
QString goodsCode(int i)
{
    return QStringLiteral("2%1").arg(i, 7, 10, QLatin1Char('0'));
}
// "698" plus the index padded to 10 digits, for example 42 gives "6980000000042".
QString barcode(int i)
{
    return QStringLiteral("698%1").arg(i, 10, 10, QLatin1Char('0'));
}
// "B", the goods index padded to 6 digits, then the batch number, for example goods 42 and batch 3
// give "B0000423".
QString batchNo(int goods, int b)
{
    return QStringLiteral("B%1%2").arg(goods, 6, 10, QLatin1Char('0')).arg(b);
}

// In-memory goods row; sold and saleLines are added up by the history loop and written into the
// goods and stock rows after it.
struct Goods {
    QString sn, name, unit, jm, sizeName;
    double price = 0, cost = 0;
    double sold = 0; // base units sold by the history, all from batch 0
    int saleLines = 0;
};

// PostgreSQL: the shop's own indexes (not those of primary keys) dropped before the load; answers
// their definitions, to be built again once the rows are in.
QStringList dropIndexesForLoad()
{
    QStringList defs, names;
    // Lists indexes of the current schema that back no constraint; those of primary keys, unique
    // and other constraints stay in place because they are excluded here.
    QSqlQuery q = openSelect(QStringLiteral(
        "select i.relname,pg_get_indexdef(i.oid) from pg_index x join pg_class i on i.oid=x.indexrelid "
        "join pg_class t on t.oid=x.indrelid join pg_namespace n on n.oid=t.relnamespace "
        "where n.nspname=current_schema() and not exists (select 1 from pg_constraint c where c.conindid=x.indexrelid) "
        "order by i.relname"));
    while (q.next()) {
        names << q.value(0).toString();
        defs << q.value(1).toString();
    }
    // The select is finished before any index is dropped, so the schema changes run on a
    // connection with no open result.
    q.finish();
    for (const QString& name : names)
        execSql(QStringLiteral("drop index %1").arg(name));
    return defs;
}

} // namespace

// Scales members and salesPerDay by goods against the default goods count, with floors of 100 and
// 10; other sizes keep their defaults. For example, a factor of 0.5 halves both, but neither falls
// below its floor.
GenerateSizes GenerateSizes::forGoods(int goods)
{
    GenerateSizes z;
    if (goods != z.goods) {
        const double f = double(goods) / z.goods;
        z.members = std::max(100, int(z.members * f));
        z.salesPerDay = std::max(10, int(z.salesPerDay * f));
        z.goods = goods;
    }
    return z;
}

QString generatedHistoryStart()
{
    return fmtDate(kHistoryStart);
}

QString generatedHistoryEnd(const GenerateSizes& z)
{
    // The last day is start + days − 1; a days value of 0 or less gives the start day itself.
    return fmtDate(kHistoryStart.addDays(std::max(0, z.days - 1)));
}

void generateLargeShop(const GenerateSizes& z, void (*progress)(const QString&))
{
    const QString E = QStringLiteral(""); // empty text, not NULL: lookups compare with ''
    QElapsedTimer clock;
    clock.start();
    // Appends the elapsed seconds with one decimal; nothing is reported when progress is null.
    auto note = [&](const QString& s) {
        if (progress)
            progress(QStringLiteral("%1 (%2 s)").arg(s).arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    };
    // The demo shop comes first because its warehouse, operator, user, default customer, member
    // level and discount mode are read below.
    buildDemoShop();
    note(QStringLiteral("masters of the demo shop"));
    const bool pg = Db::isPostgres();
    if (!pg)
        execSql(QStringLiteral("pragma cache_size=-262144")); // the big indexes grow in memory, not on disk pages
    // On PostgreSQL the rows go in by COPY into tables without their indexes, which are built once at the end.
    const QStringList indexes = pg ? dropIndexesForLoad() : QStringList();
    // One generator is drawn from in a fixed order: goods costs, then member figures, then sales;
    // changing any draw shifts every value after it.
    Rng rng;
    // Each of these reads the first matching master row of the demo shop; the history stamps them
    // on every document.
    const QString wh = getFirstValue(QStringLiteral("select ck_sn from jxc_ckxx where ck_pos<>0 order by id limit 1"));
    const QString whName = getFirstValue(QStringLiteral("select ck_name from jxc_ckxx where ck_sn=?"), {wh});
    const QString op = getFirstValue(QStringLiteral("select a_name from jxc_admin where a_jyt=0 order by id limit 1"));
    const QString userSn = getFirstValue(QStringLiteral("select u_sn from jxc_user order by id limit 1"));
    const QString userName = getFirstValue(QStringLiteral("select u_name from jxc_user where u_sn=?"), {userSn});
    const QString custSn =
        getFirstValue(QStringLiteral("select kh_sn from jxc_khxx where kh_default<>0 order by id limit 1"));
    const QString custName = getFirstValue(QStringLiteral("select kh_name from jxc_khxx where kh_sn=?"), {custSn});
    const QString cashAccount = QStringLiteral("现金");

    // The goods first in memory: the history sells them, and their stock rows are written last
    // with what the history left.
    std::vector<Goods> goods(size_t(std::max(0, z.goods)));
    // With 24 names and 8 units, i = 25 takes the second name with suffix 2型 and the second unit.
    for (int i = 0; i < z.goods; ++i) {
        Goods& g = goods[size_t(i)];
        g.sn = goodsCode(i);
        g.name = QString::fromUtf8(kNames[i % kNameCount]) + QStringLiteral("%1型").arg(i / kNameCount + 1);
        g.unit = QString::fromUtf8(kUnits[i % kUnitCount]);
        g.jm = nameInitials(g.name);
        g.sizeName = QStringLiteral("规格%1").arg(i % 50);
        // below(30000) gives 0 to 29999, so costs run from 1.00 to 300.99; price is cost × 1.35
        // rounded to cents, for example 10.00 gives 13.50.
        g.cost = roundTo(1 + rng.below(30000) / 100.0, 2);
        g.price = roundTo(g.cost * 1.35, 2);
    }

    {
        // Members are written in their own transaction before any history.
        Transaction tx;
        BulkInsert hi(QStringLiteral("jxc_hyxx"),
                      {u"hy_sn"_s, u"hy_bh"_s, u"hy_name"_s, u"hy_jm"_s, u"hy_mobile"_s, u"hl_sn"_s, u"hh_sn"_s,
                       u"hy_status"_s, u"hy_jf"_s, u"hy_zhje"_s, u"hy_ye"_s, u"hy_zje"_s, u"hy_zjf"_s, u"hy_cs"_s,
                       u"hy_qx"_s, u"hy_sj"_s, u"hy_jrrq"_s, u"hy_dqrq"_s, u"hy_mm"_s});
        const QString level = getFirstValue(QStringLiteral("select hl_sn from jxc_hyfl order by id limit 1"));
        const QString mode = getFirstValue(QStringLiteral("select hh_sn from jxc_hyyh order by id limit 1"));
        for (int i = 0; i < z.members; ++i) {
            const QString name = QStringLiteral("会员%1").arg(i);
            // Member numbers start at 200001; the two padded codes keep each member's number and
            // mobile distinct.
            hi.add({QString::number(200001 + i), QStringLiteral("9%1").arg(i, 7, 10, QLatin1Char('0')), name,
                    nameInitials(name), QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), level, mode, 1,
                    double(rng.below(5000)), double(rng.below(1000)), 0.0, 0.0, 0.0, 0, 0, 0,
                    QStringLiteral("2025-01-01"), QStringLiteral("2099-12-31"), E});
        }
        // Flushed before commit so the last COPY chunk lands inside the transaction; the
        // destructor would run only after commit, at the end of the block.
        hi.flush();
        tx.commit();
    }
    note(QStringLiteral("%1 members").arg(z.members));

    // A year of posted sales, as the posting leaves them: retail and POS heads and lines, goods
    // ledger with running quantities, cash journal with its running balance, receivables.
    const QString opening = fmtDate(kHistoryStart.addDays(-1));
    {
        // The opening stock of every goods, the ledger's first row.
        Transaction tx;
        // One opening row per goods: the full stock at cost, with the quantity before it at 0.
        BulkInsert ledger(QStringLiteral("jxc_goodslist"),
                          {u"gl_flag"_s,    u"gl_djh"_s,   u"gl_kdrq"_s,  u"g_sn"_s,    u"g_name"_s,  u"g_jm"_s,
                           u"dw_name"_s,    u"gl_dj"_s,    u"gl_sl"_s,    u"gl_zje"_s,  u"gl_je"_s,   u"gl_lr"_s,
                           u"gl_dzl"_s,     u"u_name"_s,   u"a_name"_s,   u"ck_sn"_s,   u"ck_name"_s, u"gl_sqsl"_s,
                           u"gl_sqje"_s,    u"gl_kc"_s,    u"gl_kczje"_s, u"gl_pjjj"_s, u"gl_cbj"_s,  u"gl_zcb"_s,
                           u"gl_checker"_s, u"gl_chkrq"_s, u"gl_fdmc"_s});
        // For example, 3 batches per goods open with 3000 units.
        const double stock = kBatchStock * z.batchesPerGoods;
        for (const Goods& g : goods) {
            const double value = roundTo(stock * g.cost, 2);
            ledger.add({QStringLiteral("qc"),
                        QStringLiteral("QC%1").arg(g.sn),
                        opening,
                        g.sn,
                        g.name,
                        g.jm,
                        g.unit,
                        g.cost,
                        stock,
                        value,
                        value,
                        0.0,
                        1.0,
                        userName,
                        op,
                        wh,
                        whName,
                        0.0,
                        0.0,
                        stock,
                        value,
                        g.cost,
                        g.cost,
                        value,
                        op,
                        opening,
                        E});
        }
        ledger.flush();
        tx.commit();
    }
    // cash carries the running balance across all days, and onHand the running quantity of each
    // goods.
    double cash = 0;
    int docs = 0;
    qint64 lineRows = 0;
    std::vector<double> onHand(goods.size(), kBatchStock * z.batchesPerGoods);
    // Each day is one transaction holding all seven writers; every writer is flushed before the
    // commit.
    for (int d = 0; d < z.days; ++d) {
        const QDate day = kHistoryStart.addDays(d);
        const QString date = fmtDate(day);
        Transaction tx;
        BulkInsert heads(QStringLiteral("jxc_lsxsd"),
                         {u"gl_djh"_s, u"ls_xsrq"_s, u"a_name"_s, u"ck_sn"_s, u"kh_sn"_s, u"u_sn"_s, u"ls_yfje"_s,
                          u"ls_sfje"_s, u"ls_status"_s, u"ls_dhbz"_s, u"ls_kmmc"_s, u"ls_jsfs"_s, u"pos_xj"_s,
                          u"pos_zffs"_s, u"ls_lr"_s, u"ls_checker"_s, u"ls_chkrq"_s});
        BulkInsert pos(QStringLiteral("jxc_posxsd"),
                       {u"gl_djh"_s, u"pos_xsrq"_s, u"a_name"_s, u"ck_sn"_s, u"kh_sn"_s, u"u_sn"_s, u"pos_yfje"_s,
                        u"pos_sfje"_s, u"pos_xj"_s, u"pos_zffs"_s, u"pos_note"_s});
        BulkInsert lines(QStringLiteral("jxc_lsxssp"),
                         {u"gl_djh"_s,  u"a_name"_s,  u"g_sn"_s,   u"g_sptm"_s,  u"dw_name"_s, u"g_zhxs"_s, u"ls_sl"_s,
                          u"ls_zsl"_s,  u"ls_cksl"_s, u"ls_dj"_s,  u"ls_dhdj"_s, u"ls_dzl"_s,  u"ls_je"_s,  u"ls_zje"_s,
                          u"ls_zhje"_s, u"ls_lsj"_s,  u"ls_cbj"_s, u"ls_cbj2"_s, u"ls_zcb"_s,  u"t_ph"_s,   u"t_yxq"_s,
                          u"t_scrq"_s,  u"t_mjph"_s,  u"t_udi"_s,  u"t_zp"_s,    u"g_tmbz"_s,  u"ls_tax"_s});
        BulkInsert posLines(QStringLiteral("jxc_posxssp"),
                            {u"gl_djh"_s, u"g_sn"_s, u"pos_dj"_s, u"pos_sl"_s, u"pos_zje"_s, u"pos_dzl"_s,
                             u"pos_zhje"_s, u"a_name"_s, u"t_ph"_s, u"pos_cbj"_s, u"pos_zcb"_s, u"pos_lsj"_s,
                             u"pos_zsl"_s, u"dw_name"_s, u"g_sptm"_s, u"g_zhxs"_s, u"t_zp"_s});
        BulkInsert ledger(QStringLiteral("jxc_goodslist"),
                          {u"gl_flag"_s,  u"gl_djh"_s,   u"gl_kdrq"_s, u"g_sn"_s,   u"g_name"_s,  u"g_jm"_s,
                           u"dw_name"_s,  u"gl_dj"_s,    u"gl_sl"_s,   u"gl_zje"_s, u"gl_je"_s,   u"gl_lr"_s,
                           u"gl_dzl"_s,   u"u_name"_s,   u"a_name"_s,  u"ck_sn"_s,  u"ck_name"_s, u"ghs_sn"_s,
                           u"ghs_name"_s, u"gl_sysl"_s,  u"gl_cbj"_s,  u"gl_zcb"_s, u"gl_sqsl"_s, u"gl_sqje"_s,
                           u"gl_kc"_s,    u"gl_kczje"_s, u"gl_pjjj"_s, u"t_ph"_s,   u"t_yxq"_s,   u"gl_checker"_s,
                           u"gl_chkrq"_s, u"gl_fdmc"_s});
        BulkInsert journal(QStringLiteral("jxc_xjyh"),
                           {u"xj_rq"_s, u"gl_djh"_s, u"xj_dlx"_s, u"xj_je"_s, u"u_name"_s, u"ghs_name"_s, u"ghs_sn"_s,
                            u"ck_name"_s, u"xj_kmmc"_s, u"a_name"_s, u"xj_chk"_s, u"xj_ljje"_s});
        BulkInsert receivables(QStringLiteral("jxc_ysyfk"),
                               {u"k_ghskh"_s, u"a_name"_s, u"u_sn"_s, u"k_fkfs"_s, u"k_sfje"_s, u"k_yhje"_s,
                                u"k_qcje"_s, u"k_ljje"_s, u"k_yfje"_s, u"k_type"_s, u"k_djlx"_s, u"k_djtxt"_s,
                                u"k_note"_s, u"k_flag"_s, u"k_rq"_s, u"gl_djh"_s});
        for (int s = 0; s < z.salesPerDay; ++s) {
            // Document number XS, the day as yyMMdd, then 10001 + s, so numbers are unique within
            // a day; for example, the first sale ends in 10001.
            const QString djh = QStringLiteral("XS%1%2").arg(day.toString(QStringLiteral("yyMMdd"))).arg(10001 + s);
            // The hour spreads sales over 08 to 19 as 8 + s × 12 / salesPerDay; for example, with
            // 100 sales, s = 50 gives 14. The minute is s % 60, so two sales can share a time.
            const QString when = date + QStringLiteral(" %1:%2:00")
                                            .arg(8 + s * 12 / std::max(1, z.salesPerDay), 2, 10, QLatin1Char('0'))
                                            .arg(s % 60, 2, 10, QLatin1Char('0'));
            double total = 0, profit = 0;
            for (int l = 0; l < z.linesPerSale; ++l) {
                // Goods are drawn with repetition; a sale line needs z.goods > 0 for below.
                const int gi = rng.below(z.goods);
                Goods& g = goods[size_t(gi)];
                const double qty = 1 + rng.below(3);
                const double amount = roundTo(g.price * qty, 2);
                const double cost = roundTo(g.cost * qty, 2);
                total += amount;
                profit += amount - cost;
                // Every line takes batch 0, so only batch 0 loses stock.
                const QString batch = batchNo(gi, 0);
                // For example, 3000 on hand and qty 2 give a ledger row going from 3000 to 2998,
                // each valued at cost.
                const double before = onHand[size_t(gi)];
                const double after = before - qty;
                onHand[size_t(gi)] = after;
                g.sold += qty;
                ++g.saleLines;
                lines.add({djh,     op,      g.sn, barcode(gi), g.unit, 1.0,    qty,     qty,    qty,
                           g.price, g.price, 1.0,  amount,      amount, amount, g.price, g.cost, g.cost,
                           cost,    batch,   E,    E,           E,      E,      E,       E,      0.0});
                posLines.add({djh, g.sn, g.price, qty, amount, 1.0, amount, op, batch, g.cost, cost, g.price, qty,
                              g.unit, barcode(gi), 1.0, E});
                // A sale row carries the quantity it takes; the running quantity goes down by it.
                ledger.add({QStringLiteral("xs"),
                            djh,
                            when,
                            g.sn,
                            g.name,
                            g.jm,
                            g.unit,
                            g.price,
                            qty,
                            amount,
                            amount,
                            amount - cost,
                            1.0,
                            userName,
                            op,
                            wh,
                            whName,
                            custSn,
                            custName,
                            qty,
                            g.cost,
                            cost,
                            before,
                            roundTo(before * g.cost, 2),
                            after,
                            roundTo(after * g.cost, 2),
                            g.cost,
                            batch,
                            E,
                            op,
                            date,
                            QStringLiteral("99")});
                ++lineRows;
            }
            // The total is rounded after summing its lines, and the running cash balance is
            // rounded again after each sale.
            total = roundTo(total, 2);
            cash = roundTo(cash + total, 2);
            // The head records the same total as payable and paid, and the rounded profit of its
            // lines.
            heads.add({djh, when, op, wh, custSn, userSn, total, total, 1, 1, cashAccount, QStringLiteral("0"), total,
                       5, roundTo(profit, 2), op, date});
            pos.add({djh, when, op, wh, custSn, userSn, total, total, total, 5, E});
            // The journal row carries the cash balance after this sale.
            journal.add({date, djh, QStringLiteral("商品销售"), total, userName, custName, custSn, whName, cashAccount,
                         op, QStringLiteral("1"), cash});
            // A cash sale: paid what is payable, the customer's balance stays 0.
            receivables.add({custSn, op, userSn, cashAccount, total, 0.0, 0.0, 0.0, total, QStringLiteral("kh"),
                             QStringLiteral("XS"), QStringLiteral("商品销售单"), E, 1, date, djh});
            ++docs;
        }
        heads.flush();
        pos.flush();
        lines.flush();
        posLines.flush();
        ledger.flush();
        journal.flush();
        receivables.flush();
        tx.commit();
        // Progress is reported every 30 days.
        if (d % 30 == 29)
            note(QStringLiteral("history to %1").arg(date));
    }
    // Ledger rows are the sale lines plus one opening row per goods.
    note(QStringLiteral("%1 sales, %2 ledger rows").arg(docs).arg(lineRows + qint64(goods.size())));

    // Goods, batch and warehouse stock as the history left them (every sale took batch 0).
    for (int from = 0; from < z.goods; from += kGoodsPerTransaction) {
        Transaction tx;
        BulkInsert gi(QStringLiteral("jxc_goods"),
                      {u"g_sn"_s,   u"g_name"_s,     u"g_jm"_s,   u"g_sptm"_s,  u"dw_name"_s, u"gg_name"_s,
                       u"g_sccs"_s, u"color_name"_s, u"g_lsj"_s,  u"g_sj"_s,    u"g_jj"_s,    u"g_pjjj"_s,
                       u"g_jy"_s,   u"g_sy"_s,       u"g_dzll"_s, u"g_hyrdz"_s, u"g_kc"_s,    u"g_xspl"_s,
                       u"g_tjsp"_s, u"g_tjqx"_s,     u"g_iszp"_s, u"g_dxdz"_s});
        BulkInsert ti(QStringLiteral("jxc_tkc"), {u"ck_sn"_s, u"g_sn"_s, u"t_ph"_s, u"t_yxq"_s, u"t_scrq"_s,
                                                  u"t_mjph"_s, u"t_udi"_s, u"t_sl"_s, u"t_jhrq"_s});
        BulkInsert ki(QStringLiteral("jxc_kcsp"),
                      {u"ck_sn"_s, u"g_sn"_s, u"kc_sl"_s, u"kc_zsl"_s, u"kc_cbj"_s, u"kc_xssl"_s});
        const int to = std::min(z.goods, from + kGoodsPerTransaction);
        for (int i = from; i < to; ++i) {
            const Goods& g = goods[size_t(i)];
            // What the history left: opening stock minus sold, all taken from batch 0.
            const double stock = kBatchStock * z.batchesPerGoods - g.sold;
            gi.add({g.sn,
                    g.name,
                    g.jm,
                    barcode(i),
                    g.unit,
                    g.sizeName,
                    QStringLiteral("康宁医疗器械有限公司"),
                    QStringLiteral("国械注准2020%1").arg(i, 7, 10, QLatin1Char('0')),
                    g.price,
                    g.price,
                    g.cost,
                    g.cost,
                    0,
                    1,
                    1,
                    1,
                    stock,
                    double(g.saleLines),
                    0,
                    0,
                    0,
                    0});
            for (int b = 0; b < z.batchesPerGoods; ++b) {
                // The month cycles with i + b and the day is 1 + b, so b must stay below the
                // month's length for a valid date; expiry is made + 3 years as yyyy-MM.
                const QDate made(2025, 1 + (i + b) % 12, 1 + b);
                // Batch 0 holds kBatchStock − sold and the other batches hold their full quantity,
                // so the batches sum to the warehouse stock below.
                ti.add({wh, g.sn, batchNo(i, b), made.addYears(3).toString(QStringLiteral("yyyy-MM")), fmtDate(made),
                        QStringLiteral("M%1").arg(b), E, b == 0 ? kBatchStock - g.sold : kBatchStock,
                        QStringLiteral("2025-01-01")});
            }
            ki.add({wh, g.sn, stock, stock, g.cost, g.sold});
        }
        gi.flush();
        ti.flush();
        ki.flush();
        tx.commit();
    }
    note(QStringLiteral("%1 goods, %2 batches").arg(z.goods).arg(qint64(z.goods) * z.batchesPerGoods));

    // The saved definitions are run again once all rows are in, with more sort memory for the
    // builds, then the setting is reset.
    if (pg) {
        execSql(QStringLiteral("set maintenance_work_mem='1GB'"));
        for (const QString& def : indexes)
            execSql(def);
        execSql(QStringLiteral("reset maintenance_work_mem"));
        note(QStringLiteral("%1 indexes").arg(indexes.size()));
    }

    // Statistics, as a maintained shop database has them: without them SQLite reads a barcode
    // lookup through every batch of the warehouse.
    if (!pg)
        execSql(QStringLiteral("pragma cache_size=-2000"));
    // Statistics are gathered on both backends once all rows and indexes are in place.
    execSql(QStringLiteral("analyze"));
    note(QStringLiteral("statistics"));
}

} // namespace till
