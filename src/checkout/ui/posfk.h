// The selling window's pay command: checks the basket, opens the payment dialog, reports a completed sale.
#pragma once
#include <QString>

class QWidget;

namespace till {

// What the selling window hands to payment. The amount due is read from the basket rows
// themselves (the same rows the window's total sums), so it cannot drift from what is posted.
struct PosFkContext {
    QString docNumber;     // gldjh
    QString warehouseSn;   // key of the warehouse chosen in comCk
    QString salespersonSn; // key of the salesperson chosen in comUser ("-1" or empty: none)
    QString memberNumber;  // hy_bh of the member panel, empty without member
    // The member balance payment may draw on (the open sale's confirmed member), empty: none.
    QString memberBalance;
};

// Runs the batch-stock and below-cost checks (asking or refusing as needed), kicks the drawer
// when the till says so, and shows the payment dialog modally. Returns true when the sale was
// paid and stored; the selling window then starts the next sale (setInitValue). Returns false
// when a check stopped payment or the cashier left the dialog: the basket is unchanged.
bool posFk(QWidget* parent, const PosFkContext& ctx);

} // namespace till
