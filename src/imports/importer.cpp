// The import run: read the file, map its columns, check every row in one transaction, write only a clean file.
#include "imports/importer.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "imports/importjob.h"
#include "imports/importvalues.h"
#include "ledgers/posting.h"

using namespace Qt::StringLiterals;

namespace till {

// ---- shared pieces ----

ImportPhase::ImportPhase(const ImportOptions& o, const QString& phase) : o_(o), phase_(phase)
{
    // The clock starts at construction, so each rate covers the whole phase so far.
    clock_.start();
}

void ImportPhase::tick()
{
    ++rows_;
    // A call comes every progressEvery rows. Elapsed milliseconds are clamped to at least 1 to
    // avoid dividing by zero. For example, 5000 rows after 2000 ms report 2500 rows per second.
    if (o_.progress && o_.progressEvery > 0 && rows_ % o_.progressEvery == 0)
        o_.progress(phase_, rows_, rows_ * 1000.0 / std::max<qint64>(1, clock_.elapsed()));
}

void ImportPhase::finish()
{
    // The closing call comes only after an earlier call and only when the last count was not
    // already reported. With every = 5000, 12000 rows report at 5000, 10000 and 12000; 10000 rows
    // stop at 10000; 3000 rows report nothing.
    if (o_.progress && o_.progressEvery > 0 && rows_ >= o_.progressEvery && rows_ % o_.progressEvery != 0)
        o_.progress(phase_, rows_, rows_ * 1000.0 / std::max<qint64>(1, clock_.elapsed()));
}

int ImportJob::newRow(int row, const QString& key, const QString& name)
{
    ImportRow r;
    r.row = row;
    r.key = key;
    r.name = name;
    r_.rows.append(r);
    // Callers keep the index rather than a reference, because later appends can move the list's
    // elements.
    return int(r_.rows.size() - 1);
}

void ImportJob::refuse(int index, Field f, const QString& value, const QString& reason)
{
    ImportRow& row = r_.rows[index];
    // Each call adds one refusal, so a row can carry several. The row's reason joins them with a
    // full-width semicolon, each prefixed by the file's header.
    row.action = RowAction::Refuse;
    const QString column = header(f);
    row.reason += (row.reason.isEmpty() ? QString() : u"；"_s) + column + u"："_s + reason;
    r_.refusals.append({row.row, column, value, reason});
}

// Answers false only when it refused the cell. An empty cell answers true, with `given` false and
// `value` 0.
bool ImportJob::numberCell(int index, const QStringList& cells, Field f, double* value, bool* given, bool negativeOk)
{
    *given = false;
    *value = 0;
    const QString text = cols_.cell(cells, f);
    if (text.isEmpty())
        return true;
    bool ok = false;
    const double v = parseCellNumber(text, &ok);
    if (!ok) {
        refuse(index, f, text, QStringLiteral("不是数字"));
        return false;
    }
    if (v < 0 && !negativeOk) {
        refuse(index, f, text, QStringLiteral("不能为负数"));
        return false;
    }
    *value = v; // the nearest double to what the cell says; rounding it again changes nothing
    *given = true;
    return true;
}

QString ImportJob::operatorName() const
{
    return o_.operatorName.isEmpty() ? session().curUserName : o_.operatorName;
}

void selectByKeys(const QString& columns, const QString& table, const QString& keyColumn, const QStringList& keys,
                  const std::function<void(const QSqlQuery&)>& row, const QString& extra, const QVariantList& extraArgs)
{
    // Chunks of one size keep one statement prepared; the last chunk repeats its final key.
    constexpr int kChunk = 256;
    // Duplicates and empty keys are dropped first. A list holding only empty keys therefore runs
    // no query.
    QStringList distinct = keys;
    distinct.removeDuplicates();
    distinct.removeAll(QString());
    if (distinct.isEmpty())
        return;
    const QString marks = QStringList(kChunk, QStringLiteral("?")).join(QLatin1Char(','));
    const QString sql =
        QStringLiteral("select %1 from %2 where %3 in (%4)%5").arg(columns, table, keyColumn, marks, extra);
    for (qsizetype at = 0; at < distinct.size(); at += kChunk) {
        QVariantList args;
        args.reserve(kChunk + extraArgs.size());
        // The last chunk is padded with its final key. For example, 300 keys run as keys 0 to 255,
        // then keys 256 to 299 with key 299 filling the remaining 212 places. Repeated values in
        // `in` match no extra rows.
        for (int i = 0; i < kChunk; ++i)
            args << distinct.at(std::min(at + i, distinct.size() - 1));
        args += extraArgs;
        QSqlQuery q = openSelect(sql, args);
        while (q.next())
            row(q);
    }
}

QString detailNumber(double v)
{
    return numText(roundTo(v, 8));
}

bool sameNumber(double a, double b)
{
    // Both values are put through roundTo at 8 places before the difference is taken.
    return std::fabs(roundTo(a, 8) - roundTo(b, 8)) < 1e-9;
}

QString tooLongReason(int width)
{
    return QStringLiteral("超过%1个字符").arg(width);
}

// ---- the report ----

int ImportReport::refusedRows() const
{
    // Counts rows, not refusals: a row with three refused cells counts once.
    int n = 0;
    for (const ImportRow& r : rows)
        if (r.action == RowAction::Refuse)
            ++n;
    return n;
}

bool ImportReport::nothingToChange() const
{
    // Always false for stock and deliveries.
    return (kind == ImportKind::Goods || kind == ImportKind::Members) && !refused() && added == 0 && changed == 0;
}

// ---- the run ----

namespace {

std::unique_ptr<ImportJob> jobFor(const ImportOptions& o, ImportReport& r)
{
    switch (o.kind) {
    case ImportKind::Goods:
        return goodsImportJob(o, r);
    case ImportKind::Members:
        return memberImportJob(o, r);
    case ImportKind::Stock:
    case ImportKind::Delivery:
        return stockImportJob(o, r);
    }
    return nullptr;
}

// A long file's transaction touches far more pages than a till's connection keeps in memory: SQLite
// keeps a larger cache while it runs, and the till's own size again afterwards.
class LargeCache {
  public:
    explicit LargeCache(qint64 rows)
    {
        // For PostgreSQL, or for files under kLargeFile rows, kept_ stays empty and the destructor
        // does nothing.
        if (Db::isPostgres() || rows < kLargeFile)
            return;
        // The current size is read before it is raised, so the destructor can put it back.
        kept_ = getFirstValue(QStringLiteral("pragma cache_size"));
        execSql(QStringLiteral("pragma cache_size=-262144"));
    }
    ~LargeCache()
    {
        if (kept_.isEmpty())
            return;
        try {
            execSql(QStringLiteral("pragma cache_size=%1").arg(kept_.toInt()));
        } catch (const std::exception&) {
            // the connection's cache size is no reason to fail an import
        }
    }
    // Not copyable, so the old size is restored only once.
    LargeCache(const LargeCache&) = delete;
    LargeCache& operator=(const LargeCache&) = delete;

  private:
    static constexpr qint64 kLargeFile = 20000;
    QString kept_;
};

// Refusals in the order of the file's rows, whichever check found them.
void checkRows(ImportJob& job, ImportReport& rep)
{
    job.check();
    // stable_sort keeps the refusals of one row in the order the checks found them.
    std::stable_sort(rep.refusals.begin(), rep.refusals.end(),
                     [](const ImportRefusal& a, const ImportRefusal& b) { return a.row < b.row; });
}

ImportReport importFile(const ImportOptions& o, bool write)
{
    ImportReport rep;
    rep.kind = o.kind;
    std::unique_ptr<ImportJob> job = jobFor(o, rep);
    bool haveHeader = false;
    {
        ImportPhase reading(o, QStringLiteral("read"));
        // The first row handed over is the header. It sets the columns, may throw for bad headers
        // or a bad map file, and is not counted in progress; every later row goes to the job.
        rep.table = readTableFile(o.file, o.sheet, [&](int row, const QStringList& cells) {
            if (!haveHeader) {
                const ColumnMap map = mapColumns(o.kind, cells, o.mapFile);
                rep.ignoredHeaders = map.ignored;
                job->setColumns(map);
                haveHeader = true;
                return;
            }
            job->addRow(row, cells);
            reading.tick();
        });
        reading.finish();
    }
    // A file with a header row and no data rows passes here and comes back with no rows.
    if (!haveHeader)
        throw TillError(QStringLiteral("文件“%1”是空的：第一行应是表头").arg(QFileInfo(o.file).fileName()));

    // Checking without writing opens no transaction and takes no lock.
    if (!write || o.dryRun) {
        checkRows(*job, rep); // reads only
        return rep;
    }
    // Declared before the transaction, so it is destroyed after it. The cache size is restored
    // once the transaction has committed or rolled back.
    LargeCache cache(rep.table.rows);
    Transaction tx;
    // Stock postings and the codes of new goods and members are serialised with every posting.
    lockForPosting(QString::fromLatin1(kPostingLock));
    // The check runs after the lock is taken, so it reads the database within the same serialised
    // span as write().
    checkRows(*job, rep);
    if (rep.refused())
        return rep; // the guard rolls back: nothing is written
    job->write();
    // If write() throws, the commit is never reached and `written` stays false.
    tx.commit();
    rep.written = true;
    return rep;
}

} // namespace

ImportReport checkImport(const ImportOptions& options)
{
    return importFile(options, false);
}

ImportReport runImport(const ImportOptions& options)
{
    return importFile(options, true);
}

QString importWarehouse(QString* name)
{
    QSqlQuery q = openSelect(QStringLiteral("select ck_sn,ck_name from jxc_ckxx order by case when ck_pos<>0 then 0 "
                                            "when ck_default<>0 then 1 else 2 end,id limit 1"));
    // With no warehouses this answers an empty code and leaves `name` unchanged. Ties within each
    // rank go to the lowest id.
    if (!q.next())
        return QString();
    if (name)
        *name = valueText(q.value(1));
    return valueText(q.value(0));
}

} // namespace till
