// Every statement on the open sale's basket rows: the jxc_lsxssp rows of one document number, one
// operator and this till.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <optional>

#include "database/db.h"

namespace till {

// jxc_lsxssp serves twice: as the basket of an open sale and as the lines of a posted retail
// sale. A basket row carries its till in ls_till; paying the sale clears it (releaseBasketToSale),
// so nothing here (which always asks for this till) can ever reach the lines of a paid sale, and an
// operator logged in on two tills has two separate baskets even when both show one number.

// Whether a basket of this operator on this till may use `docNumber`: false when a stored or held
// sale, a reserved number or any row that is not this basket's (another till, another operator,
// a posted line) already has it.
bool basketNumberTaken(const QString& docNumber, const QString& operatorName);
// This basket's rows under `docNumber` and whether the number is taken (as basketNumberTaken), in one read.
struct BasketNumberState {
    int lines = 0;
    bool taken = false;
};
BasketNumberState basketNumberState(const QString& docNumber, const QString& operatorName);
// A sale number is claimed by the first basket row written under it. Whatever writes a basket's
// first row or moves a basket or a sale being paid to another number holds this lock from the test
// that the number is free to its commit (on PostgreSQL a lock of its own, taken after the posting
// lock by a posting that holds that; SQLite's write transaction serialises anyway), so two tills
// never both find a number free and both write it. A claim does not wait for postings: a posting
// works on a number its basket claimed, which no claim can take.
void lockForNumberClaim();
// Adds a row to this basket in one statement when the basket already holds its number (a row of
// its own under it) and nobody else does; answers the new row's id, or 0 when nothing was written
// (the first row of a basket, or a taken number: claim it with lockForNumberClaim and insertBasketRow).
// On PostgreSQL the same statement also answers the basket's total after the row as roundedBasketTotal
// gives it for `decimals` (the other lines rounded first when `roundLines`, the new one written
// rounded): `total` is set only then and only when the row went in.
qint64 appendBasketRow(const QVariantMap& values, int decimals, bool roundLines,
                       std::optional<QPair<QString, int>>& total);
// Moves this basket to another number (the old one turned out to be taken). `claiming`: the caller
// holds lockForNumberClaim and checked the new number under it.
int moveBasket(const QString& from, const QString& to, const QString& operatorName, bool claiming = false);

// Inserts one basket row; `values` holds every column but the owner, which is set here. `claiming`:
// the basket's first row, the caller holding lockForNumberClaim.
qint64 insertBasketRow(const QVariantMap& values, bool claiming = false);

int basketLineCount(const QString& docNumber, const QString& operatorName);
// The plain sum of the line amounts (0 for an empty basket). Without the rounding line when
// `withoutPseudo`.
double basketSum(const QString& docNumber, const QString& operatorName, bool withoutPseudo = false);
// The same as the database gives it, empty for an empty basket.
QString basketSumText(const QString& docNumber, const QString& operatorName, bool withoutPseudo = false);
// The goods code of line `id` when this basket needs more of the line's batch (quantity × unit
// factor over all its lines of that batch) than the warehouse holds; empty otherwise. Batches
// without stock are left to the lookup's negative-stock rule, as at payment.
QString basketBatchShortage(qint64 id, const QString& docNumber, const QString& operatorName,
                            const QString& warehouseSn);
// Rounds the line amounts, net amounts and costs to `decimals` in the database.
void roundBasketLines(const QString& docNumber, const QString& operatorName, int decimals);
// round(sum(ls_zje), decimals) as the database gives it (empty when empty), and the line count.
QPair<QString, int> roundedBasketTotal(const QString& docNumber, const QString& operatorName, int decimals);

// The rows for the selling window's grid: every column of the row plus the goods' name (followed
// by the barcode note and the gift mark), size, prices, maker and licence.
using BasketGridRows = ValueRows;
// With `lineId` only that line (no row when it is gone): what a scan or a line edit changed.
BasketGridRows basketGridRows(const QString& docNumber, const QString& operatorName, qint64 lineId = 0);

// The columns a line edit, a line view or a repricing reads, by row id. The id must belong to this
// till's basket; a row of another till or a posted line is not found.
QString basketLineColumnsSql();                     // "select ... from jxc_lsxssp a,jxc_goods b where a.g_sn=b.g_sn "
QString basketOwnerCondition(const QString& alias); // "<alias>.gl_djh=? and <alias>.a_name=? and <alias>.ls_till=?"
QVariantList basketOwnerParams(const QString& docNumber, const QString& operatorName);
QString basketLineCondition(const QString& alias); // "<alias>.id=? and <alias>.ls_till=?"
QVariantList basketLineParams(qint64 id);

// Updates one line of this till's basket: `assignments` is "col=?,col=?" with `values` in order.
int updateBasketLine(qint64 id, const QString& assignments, const QVariantList& values);
// Updates every line of this basket except `exceptId` (0: all of them).
int updateBasketLines(const QString& docNumber, const QString& operatorName, const QString& assignments,
                      const QVariantList& values, qint64 exceptId = 0);

// Deletes one line; false when it is not a line of this till's basket.
bool deleteBasketLine(qint64 id);
// Deletes the whole basket (emptied, discarded, or moved to a held order).
int deleteBasket(const QString& docNumber, const QString& operatorName);

// Copies the basket into the held-order lines jxc_posxssp under its number.
int copyBasketToHeldLines(const QString& docNumber, const QString& operatorName);
// Brings a held order's lines back into this till's basket under `operatorName`.
int insertBasketFromHeldLines(const QString& heldNumber, const QString& operatorName);

// Turns this basket into the lines of the sale being paid (inside the payment's transaction):
// the rows stop being working rows. Answers the number of lines.
int releaseBasketToSale(const QString& docNumber, const QString& operatorName);

} // namespace till
