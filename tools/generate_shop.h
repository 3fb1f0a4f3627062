// A large shop generated deterministically, for benchmarks: masters of the demo shop plus
// 100,000 goods, 300,000 batches, 50,000 members and a year of sales history.
#pragma once
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace till {

struct GenerateSizes {
    int goods = 100000;
    int batchesPerGoods = 3;
    int members = 50000;
    int salesPerDay = 900; // with 3 lines each: about a million ledger rows a year
    int linesPerSale = 3;
    int days = 365;

    // A shop of `goods` goods with the rest scaled along: members and the day's sales grow with
    // the goods (1,000,000 goods: 500,000 members and about 10,000,000 goods-ledger rows).
    static GenerateSizes forGoods(int goods);
};

// The first and the last day of the generated sales history ("yyyy-MM-dd").
QString generatedHistoryStart();
QString generatedHistoryEnd(const GenerateSizes& sizes);

// Fills the open, empty database. `progress` receives short notes as parts finish.
void generateLargeShop(const GenerateSizes& sizes, void (*progress)(const QString&) = nullptr);

// Rows of one table inserted with bound values through one statement prepared once and run
// again for every chunk: a row at a time on SQLite (its binding costs grow with the number of
// placeholders in a statement), many rows per statement on PostgreSQL (one round trip each).
// The caller holds the transaction; flush() writes what is pending.
class BulkInsert {
  public:
    BulkInsert(const QString& table, const QStringList& columns);
    ~BulkInsert() noexcept(false);
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;
    void add(const QVariantList& row);
    void flush();
    qint64 rowsWritten() const { return written_; }

  private:
    void write(QSqlQuery& q, int rows);
    QString statement(int rows) const;

    QString table_;
    QStringList columns_;
    QVariantList pending_;
    int rowsPerChunk_;
    QSqlQuery chunk_; // prepared for rowsPerChunk_ rows on first use
    bool prepared_ = false;
    qint64 written_ = 0;
};

} // namespace till
