// A large shop generated deterministically, for benchmarks: masters of the demo shop plus
// 100,000 goods, 300,000 batches, 50,000 members and a year of sales history.
#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace till {

struct GenerateSizes {
    int goods = 100000;
    int batchesPerGoods = 3;
    int members = 50000;
    int salesPerDay = 900;     // with 3 lines each: about a million ledger rows a year
    int linesPerSale = 3;
    int days = 365;
};

// Fills the open, empty database. `progress` receives short notes as parts finish.
void generateLargeShop(const GenerateSizes& sizes, void (*progress)(const QString&) = nullptr);

// Rows inserted many at a time with bound values (one statement per chunk), for bulk loads.
class BulkInsert {
public:
    BulkInsert(const QString& table, const QStringList& columns);
    ~BulkInsert() noexcept(false);
    void add(const QVariantList& row);
    void flush();

private:
    QString table_;
    QStringList columns_;
    QVariantList pending_;
    int rowsPerChunk_;
};

} // namespace till
