// The price gate: which changes of a basket line's price need a supervisor, and the goods' own price that the
// lowest discount is measured against.
#pragma once
#include <QString>

namespace till {

// Every way a cashier can lower what the customer pays for a line, and the goods' own price.
enum class PriceAction {
    PriceEdit,      // F7: price or discount rate, a typed unit price, the whole-order discount
    Gift,           // F12: the line becomes a gift at 0
    GiftQuantity,   // F4 raising the quantity of a gift line
    PermanentPrice, // "永久改变该商品的价格": the goods' selling price in the master
};

// The one rule: a permanent price always needs a supervisor; every other action needs one unless
// cs_posdj frees discounts at the till (the same parameter that lets F7 open without one).
bool needsAuthorization(PriceAction action);
// The caption of the supervisor authorization for the action ("修改售价-柜长授权", ...).
QString authorizationCaption(PriceAction action);

// The goods' own selling price for a line in `unit` (`factor` base units): jxc_goods.g_sj for the
// base unit, the unit's jxc_goodsdw.g_sj for an extra one; 0 when there is none.
double masterPrice(const QString& goodsSn, const QString& unit, double factor);
// The lowest-discount refusal for a unit price of `price` where the goods' own price is `master`:
// the price measured against the master price is below cs_zdzk. Empty when allowed (also
// without a master price to measure against).
QString lowestDiscountRefusal(double price, double master);
// "商品的最低折扣为：“cs_zdzk”，…打折率不能低于最低折扣！"
QString lowestDiscountText();

extern const char* const kMsgNeedsSupervisor; // a change that needs a supervisor came without one

} // namespace till
