// Price, discount and cost of a new basket line, and the expiry rule for a chosen batch.
#pragma once
#include <QString>

#include "pos/goodslookup.h"

namespace till {

enum class ExpiryVerdict { Ok, Ask, Refuse };

struct ExpiryCheck {
    ExpiryVerdict verdict = ExpiryVerdict::Ok;
    QString message; // the notice (Refuse) or the question (Ask)
};

extern const char* const kExpiredRefuseText; // "该批次商品已经过期，不能销售！"
extern const char* const kExpiredAskText;    // "该批次商品已经过期，确定继续销售吗?"

// A batch with a number and an expiry month before this month is expired; cs_cs017 refuses it,
// otherwise the cashier is asked.
ExpiryCheck checkExpiry(const QString& t_ph, const QString& t_yxq);
// Whether the batch counts as expired today (the test checkExpiry starts with).
bool batchExpired(const QString& t_ph, const QString& t_yxq);

// Base units per `unit` of the goods (jxc_goodsdw), 1 when the unit has no row.
double unitFactor(const QString& goodsSn, const QString& unit);
// " " + the extra barcode's note, or empty.
QString barcodeNote(const QString& goodsSn, const QString& barcode);
// Price proposals for a customer, rounded to the price decimals (cs_xsws), as text.
QString lastSalePrice(const QString& customerSn, const QString& goodsSn);
QString lastSalePriceForUnit(const QString& customerSn, const QString& goodsSn, const QString& unit);
// A line's cost comes from the ledgers' cost lookup (costPrice in ledgers/stockengine.h).

struct PriceInput {
    GoodsCandidate goods;
    QString warehouseSn;
    QString customerSn = QStringLiteral("100001"); // the retail customer
    QString memberNo;                              // hy_bh of the attached member, empty without one
    QString memberLevel;                           // hl_sn of that member (empty: found from the member number)
    QString memberDiscount;                        // the level discount shown in hl_zk
};

struct PricedLine {
    double unitFactor = 1;  // K
    QString barcodeNote;    // g_tmbz
    double price = 0;       // P, list unit price before discount
    double discount = 1;    // Q
    double retailPrice = 0; // ls_lsj
    double cost = 0;        // C, per base unit
};

// The whole cascade: unit, last sale price, price levels, member day, special price, member
// price, per-level discounts, cost. A member discount that is not a number raises TillError.
PricedLine priceLine(const PriceInput& in);

// Reads a rate or price the cashier or the member panel supplies; raises TillError when the
// text is not a number.
double numberOrThrow(const QString& text);

} // namespace till
