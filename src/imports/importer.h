// Importing a shop's files: goods and members added or updated by their code, opening stock and deliveries
// posted as stock documents. Every row is checked before anything is written, in one transaction.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "imports/importcolumns.h"
#include "imports/tablefile.h"

namespace till {

// How far a long file has come: the phase ("read", "check", "write"), the rows done and the rate.
using ImportProgress = std::function<void(const QString& phase, qint64 rows, double rowsPerSecond)>;

struct ImportOptions {
    ImportKind kind = ImportKind::Goods;
    QString file;
    QString sheet;     // xlsx: the sheet to read, empty for the first
    QString warehouse; // stock and deliveries: warehouse code or name, empty for the till's warehouse
    QString mapFile;   // lines "file header=known header"
    bool dryRun = false;
    // Stock and deliveries: post a file that was posted before all the same (a second delivery
    // with the very same list).
    bool again = false;
    QString operatorName; // written as a_name; empty: the logged-in operator
    ImportProgress progress;
    int progressEvery = 5000; // rows between progress calls
};

// One refused value: its row in the file, the column's header, the value and why.
struct ImportRefusal {
    int row = 0;
    QString column;
    QString value;
    QString reason;
};

// What the import does with a row.
enum class RowAction {
    Add,     // a new goods or member
    Change,  // an existing one whose values differ
    Same,    // an existing one that already holds every value of the row
    Receive, // a stock or delivery line
    Refuse,  // at least one refusal; nothing of the file is written
};

struct ImportRow {
    int row = 0;
    RowAction action = RowAction::Same;
    QString key;    // goods code, card number
    QString name;   // goods or member name
    QString detail; // what changes, or the batch and quantity received
    QString reason; // the refusals of the row, joined
};

struct ImportReport {
    ImportKind kind = ImportKind::Goods;
    TableInfo table;
    QStringList ignoredHeaders;
    QList<ImportRow> rows;
    QList<ImportRefusal> refusals;
    QStringList notes; // what was read but not written (balances of existing members, ...)
    int added = 0, changed = 0, unchanged = 0, received = 0;
    // Stock and deliveries: the documents (one per warehouse) with their totals.
    struct Document {
        QString number;
        QString warehouseSn, warehouseName;
        int lines = 0;
        double quantity = 0, amount = 0;
    };
    QList<Document> documents;
    // Stock and deliveries: the document an earlier import of the same file was posted as; without
    // `again` the file is refused.
    QString postedBefore;
    bool written = false;

    int refusedRows() const;
    bool refused() const { return !refusals.isEmpty() || !postedBefore.isEmpty(); }
    // Goods and members only: every row is already in the database as the file has it.
    bool nothingToChange() const;
};

// Reads and checks the file without writing anything.
ImportReport checkImport(const ImportOptions& options);
// Reads the file, then in one transaction checks every row and, when none is refused and this is
// not a dry run, writes everything. Throws TillError for a file that cannot be read or a database
// failure (nothing is written then); refusals come back in the report.
ImportReport runImport(const ImportOptions& options);

// The warehouse stock goes to when none is named: the till's own (ck_pos), the first of them when
// several are marked, else the default (ck_default), else the first. Answers code and name.
QString importWarehouse(QString* name = nullptr);

} // namespace till
