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

// Rows of one table written in bulk. On SQLite with bound values through one statement prepared
// once and run again for every row (its binding costs grow with the number of placeholders in a
// statement). On PostgreSQL as COPY text: rows gather in a buffer that goes to the server in one
// COPY ... FROM STDIN when it is full and at flush(); each value is written as the driver would
// bind it, so both ways store the same. Only one COPY runs on a connection at a time: the caller
// flushes one table after another. The caller holds the transaction; flush() writes what is pending.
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
    void copyRow(const QVariantList& row);
    void copyOut();

    QString table_;
    QStringList columns_;
    bool copy_;
    QVariantList pending_;
    QSqlQuery chunk_; // SQLite: the insert of one row, prepared on first use
    bool prepared_ = false;
    QByteArray copyText_; // PostgreSQL: rows in COPY's text format, not yet sent
    qint64 copyRows_ = 0;
    qint64 written_ = 0;
};

// Writes `text` (COPY's text format, whole rows) into `table`'s `columns` on the open PostgreSQL
// connection with COPY ... FROM STDIN. Throws TillError with the server's message.
void copyIntoTable(const QString& table, const QStringList& columns, const QByteArray& text);

} // namespace till
