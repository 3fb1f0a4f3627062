// Stock and cost engine: moving average, batch stock, first-in-first-out lots, cost lookups, month rows.
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class QSqlQuery;

namespace till {

// Recomputes opening, closing and moving-average cost of goods-ledger row `rowId` and of every
// later row (by date, then id) of the same goods and warehouse, opening from the row before it.
void recalcMovingAverage(qint64 rowId);

// Lowers the batch stock of goods/warehouse/batch by `quantity` base units (a negative quantity
// raises it); 0 does nothing. A batch never received starts negative.
void deductBatchStock(const QString& goods, const QString& warehouse, double quantity, const QString& expiry,
                      const QString& batch, const QString& sterileBatch, const QString& productionDate,
                      const QString& udi);

// Consumes purchase lots (jxc_rklist) oldest first for `quantity` base units of sale line `lineId2`,
// logs each issue in jxc_cklist under kind `kind` and sets the line's ls_cbj/ls_cbj2/ls_zcb.
void fifoCost(const QString& djh, const QString& goods, const QString& warehouse, double quantity, qint64 lineId2,
              const QString& date, const QString& kind = QStringLiteral("xs"));
// fifoCost for every line of a posting, in order. Where each goods has one line and the warehouse's
// lots cover every line, the lots are read once and written in one statement per table; the rows
// end as line-by-line costing leaves them.
struct FifoLine {
    QString goods;
    double quantity = 0;
    qint64 lineId2 = 0;
};
void fifoCosts(const QString& djh, const std::vector<FifoLine>& lines, const QString& warehouse, const QString& date,
               const QString& kind = QStringLiteral("xs"));

// Prices the return lines (jxc_xsthsp) of `goods` in document `djh` at the last purchase price.
void lastPurchaseCost(const QString& djh, const QString& goods, const QString& warehouse, const QString& date);

// Cost per base unit on `date` ("yyyy-MM-dd") in the warehouse, rounded like prices.
double costPrice(const QString& goodsSn, const QString& warehouseSn, const QString& date);
// The goods' own cost columns, for a caller that reads them with its other columns of the goods row.
struct GoodsCostColumns {
    bool found = false;
    QString fixedCost; // g_gdcbj: "1" when the preset purchase price is the cost
    QString preset;    // g_jj
    QString average;   // g_pjjj
    // The two cost lookups costFrom would make, when the caller read them beside the columns (the
    // goods ledger's last average up to the date, the warehouse stock row's cost).
    bool lookedUp = false;
    QString ledger, stock;
};
// The three cost columns from `first` on in the current row of `q`; nothing when it has no row.
GoodsCostColumns costColumns(const QSqlQuery& q, bool hasRow, int first);
// costPrice from the goods' columns already read.
double costFrom(const GoodsCostColumns& g, const QString& goodsSn, const QString& warehouseSn, const QString& date);

// Makes sure every warehouse has its pseudo-goods stock row and its summary row for `month` ("yyyy-MM").
// Rows it creates start with every warehouse's full totals.
void ensureMonthStock(const QString& month);
// Refreshes one warehouse's summary row of `month` from all its rows of jxc_kcsp (the full
// recomputation: its cost grows with the warehouse, so postings keep the row with MonthStockKeeper).
void updateMonthStock(const QString& warehouse, const QString& month);
// The full recomputation of every warehouse's summary row of `month`; returns the warehouses whose
// row changed. Brings a database changed by other programs right again.
QStringList refreshMonthStock(const QString& month);

// Adds a purchase receipt's quantity and amount to the warehouse's month row (js_cgsl, js_cgje).
void addMonthPurchase(const QString& warehouse, const QString& month, double quantity, double amount);

// Stock totals in millionths (quantity and value): each stock row counts kc_sl and kc_sl*kc_cbj
// rounded to six decimals, so totals kept step by step equal a full recomputation exactly.
struct StockTotals {
    qint64 qty = 0;
    qint64 value = 0;
};
// The totals of the stock rows of `goods` in `warehouse`.
StockTotals stockTotalsOf(const QString& warehouse, const QStringList& goods);
// The totals of every stock row of `warehouse`.
StockTotals stockTotalsOf(const QString& warehouse);
// The summary row's quantity and value as stored, in the same millionths.
double totalsQtyValue(qint64 units);
// The same total as exact decimal text (six decimals).
QString totalsText(qint64 units);

// Keeps a warehouse's month row in step with the stock rows an operation changes: construct it
// before the stock changes (it makes sure the month rows exist and notes the goods' totals), call
// apply() after them, in the same transaction. Its cost grows with the goods, not the warehouse.
class MonthStockKeeper {
  public:
    MonthStockKeeper(const QString& warehouse, const QString& month, const QStringList& goods);
    void apply();

  private:
    QString warehouse_, month_;
    QStringList goods_;
    StockTotals before_;
};

// Deletes the logged-in operator's rows of the two work tables.
void clearTempRows();

// The stock effect of one goods-ledger row, shared by sale ("xs") and return ("xt") postings.
struct LedgerStockMove {
    qint64 ledgerId = 0;
    QString goods, warehouse;
    double quantity = 0; // S: the row's gl_sl (base units, signed as the ledger records it)
    double issued = 0;   // O: what leaves stock (sale: base quantity or 0; return: gl_sl)
    double cost = 0;     // gl_cbj, the cost of a new warehouse stock row
    QString date;        // gl_kdrq of the ledger row (empty: read with the row)
    QString batch, expiry, productionDate, sterileBatch, udi;
    bool changeBatch = true; // sale: only when issued > 0; return: always
};
// Warehouse stock (kc_sl -= O, kc_zsl -= S, kc_xssl += S, created when missing), goods stock
// (g_kc -= O, g_xspl + 1), moving average of the row, then batch stock (-S) when asked.
void applyLedgerStock(const LedgerStockMove& m);
// applyLedgerStock for every move of a posting, in order. Where no goods moves twice, each table is
// written in one statement for all moves; the rows end as move by move.
void applyLedgerStocks(const std::vector<LedgerStockMove>& moves);
// The goods of `moves`, each once.
QStringList goodsOf(const std::vector<LedgerStockMove>& moves);

// Receives the incoming rows of document `djh` that its posting wrote into the goods ledger
// (opening stock "qc", purchase receipt "cj": quantity gl_sl > 0, unit cost gl_dj, amount gl_je,
// batch columns): the moving average walked on from each goods' first row of the document,
// warehouse stock (kc_sl, kc_zsl + S, created when missing) at the average after the goods' last
// row, goods stock (g_kc + S), batch stock (+S, a new batch row when the batch is new), the rows'
// own id2 and current stock (gl_dqkc), and one purchase lot (jxc_rklist) per row for
// first-in-first-out cost. Answers the number of rows received. The caller keeps the month row
// (MonthStockKeeper) around it, as a sale posting does.
int receiveDocumentStock(const QString& djh);

} // namespace till
