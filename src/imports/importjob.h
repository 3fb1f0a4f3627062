// What the import kinds share: the rows and refusals of the report, progress, lookups of many keys at once.
#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

#include "imports/importer.h"

namespace till {

// Progress of one phase: a call every `every` rows, and one at the end.
class ImportPhase {
  public:
    ImportPhase(const ImportOptions& o, const QString& phase);
    void tick();
    void finish();

  private:
    const ImportOptions& o_;
    QString phase_;
    qint64 rows_ = 0;
    QElapsedTimer clock_;
};

// One import kind: takes the rows as they are read, checks them against the database, writes them.
class ImportJob {
  public:
    ImportJob(const ImportOptions& o, ImportReport& r) : o_(o), r_(r) {}
    virtual ~ImportJob() = default;
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    // The header row's columns; throws TillError when a column the kind cannot do without is missing.
    virtual void setColumns(const ColumnMap& map) = 0;
    // One row of the file (after the header).
    virtual void addRow(int row, const QStringList& cells) = 0;
    // Checks every row against the database (read only).
    virtual void check() = 0;
    // Writes what check() found, in the caller's transaction.
    virtual void write() = 0;

  protected:
    // A new line of the report for file row `row`; answers its index.
    int newRow(int row, const QString& key = QString(), const QString& name = QString());
    // Refuses report line `index` for `value` of column `f`.
    void refuse(int index, Field f, const QString& value, const QString& reason);
    ImportRow& rowAt(int index) { return r_.rows[index]; }
    QString header(Field f) const { return cols_.header(f); }
    // The number in column `f`: empty gives `missing`; a text that is not a number, or a negative
    // number where `negativeOk` is false, is refused (answers false).
    bool numberCell(int index, const QStringList& cells, Field f, double* value, bool* given, bool negativeOk = false);
    QString operatorName() const;

    const ImportOptions& o_;
    ImportReport& r_;
    ColumnMap cols_;
};

std::unique_ptr<ImportJob> goodsImportJob(const ImportOptions& o, ImportReport& r);
std::unique_ptr<ImportJob> memberImportJob(const ImportOptions& o, ImportReport& r);
std::unique_ptr<ImportJob> stockImportJob(const ImportOptions& o, ImportReport& r);

// Runs `select <columns> from <table> where <keyColumn> in (...)` for `keys` in chunks (bound
// values) and hands each row to `row`. `extra` is appended to the where clause ("and ...").
void selectByKeys(const QString& columns, const QString& table, const QString& keyColumn, const QStringList& keys,
                  const std::function<void(const QSqlQuery&)>& row, const QString& extra = QString(),
                  const QVariantList& extraArgs = {});

// Codes, barcodes and card numbers compare without letter case, as the database compares them.
inline QString foldKey(const QString& s)
{
    return s.toCaseFolded();
}

// A number of a report detail: shortest text at up to 8 decimals.
QString detailNumber(double v);
// Two stored numbers are the same value.
bool sameNumber(double a, double b);

// Texts longer than the column holds are refused with this reason.
QString tooLongReason(int width);

} // namespace till
