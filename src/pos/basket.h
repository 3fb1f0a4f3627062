// The basket of the open sale (jxc_lsxssp rows of the document number and operator): entry, edits, gifts, deletes,
// totals.
#pragma once
#include <QList>
#include <QString>

#include "pos/goodslookup.h"
#include "pos/pricegate.h"
#include "pos/pricing.h"

namespace till {

extern const char* const kGiftMark;             // "(赠品)"
extern const char* const kStateIdle;            // "待销售状态"
extern const char* const kStateSelling;         // "销售状态"
extern const char* const kAskDeleteAllText;     // "您确定要删除所有信息吗！"
extern const char* const kNegativePriceText;    // "单价不能为负数，请重新输入！"
extern const char* const kQuantityText;         // "数量必须大于0，请重新输入！"
extern const char* const kQuantityTooLargeText; // a quantity beyond what the basket shows
// The largest quantity a line takes: the basket's columns and footer show up to this.
constexpr double kMaxLineQuantity = 99999;
// The batch-stock text for one goods code: a question when cs_kc allows negative stock, else a refusal.
QString batchStockText(const QString& goodsSn);

struct BasketTotal {
    QString hjje;         // the total as returned by the database, empty for an empty basket
    QString state;        // kStateIdle or kStateSelling
    bool selling = false; // lines present: the warehouse choice is locked
};

struct AddLineResult {
    qint64 id = 0;
    QString docNumber; // the number the basket now has (new when the old one was taken)
    bool renumbered = false;
    BasketTotal total; // the basket's total with the new line, as updateBottomHjje gives it
};

// Writes the basket row of a chosen candidate priced as `price`. When another operator's
// document holds `docNumber`, all of this operator's lines of that number move with the new
// line to a fresh "XS" number in one transaction.
AddLineResult addBasketLine(const QString& docNumber, const QString& operatorName, const GoodsCandidate& goods,
                            const PricedLine& price);

// `selectGoods` without the window: expiry rule, pricing and the new row.
struct RingUpInput {
    QString docNumber;
    QString operatorName;
    PriceInput price;
    bool expiredConfirmed = false; // the cashier answered Yes to kExpiredAskText
};
struct RingUpResult {
    ExpiryCheck expiry; // verdict Ask or Refuse: nothing was added
    AddLineResult line;
    bool added() const { return line.id != 0; }
};
RingUpResult selectGoods(const RingUpInput& in);

// One basket row as the grid and the line-edit panel show it.
struct BasketLine {
    qint64 id = 0;
    QString g_sn;
    QString g_name; // name + barcode note + gift mark
    QString dw_name;
    QString gg_name;
    QString g_sccs;
    QString color_name;
    double ls_dj = 0;
    double ls_dzl = 1;
    double ls_dhdj = 0;
    double ls_sl = 0;
    double ls_zje = 0;
    double g_zhxs = 1;
    QString t_ph, t_scrq, t_yxq, t_mjph, t_udi, t_zp;
    QString gl_djh; // the sale's number
};
QList<BasketLine> loadBasket(const QString& docNumber, const QString& operatorName);
// Throws TillError when the row is gone.
BasketLine loadBasketLine(qint64 id);

// The line-edit panel's fields and their coupling.
struct LineEditFields {
    double spyj = 0; // list price (read-only)
    double spdj = 0; // price after discount
    double dzl = 1;  // discount rate
    double xsl = 0;  // new quantity
    // After a key in dzl: spdj := spyj × dzl at 2 decimals, whatever the price decimals.
    void discountTyped();
    // After a key in spdj: the typed price becomes the list price without discount.
    void priceTyped();
    // A negative quantity becomes 1.
    void quantityChanged();
};

struct LineEdit {
    qint64 id = 0;
    QString docNumber;
    QString operatorName;
    LineEditFields fields;
    bool wholeOrder = false;     // chkZdzk enabled and ticked
    bool permanentPrice = false; // chkDj enabled and ticked
    // The warehouse sold from: with negative stock off, a quantity above the batch's stock is
    // refused here with the payment check's message. Empty: no stock check.
    QString warehouseSn;
    // Who allowed the change: the supervisor of the price edit (asked when F7 opened the panel, or
    // when storing) and the one of the permanent price; empty when nobody did.
    QString authorizedBy;
    QString permanentAuthorizedBy;
};
// The message that refuses the edit, or empty.
QString lineEditError(const LineEditFields& f);
// The authorizations the edit still lacks, in the order they are asked: the price action when the
// edit lowers what the customer pays (a lower unit price, a whole-order rate that lowers another
// line, more of a gift: GiftQuantity) and the price gate asks for a supervisor, then the permanent
// price (always). Empty: the edit may be stored as it is.
QList<PriceAction> missingAuthorizations(const LineEdit& edit);
// `btnSaveClick`: validates (TillError with the message; the batch stock too; every authorization
// the edit needs; a lowered price measured against the goods' own price for the lowest discount),
// stores the line, and spreads the rate over the operator's other lines (whole order) or stores the
// price for good (permanent price). Authorized changes and permanent prices are logged with their
// supervisor.
void saveLineEdit(const LineEdit& edit);

// `setZp`: the line becomes a gift at price 0. When the price gate asks for a supervisor,
// `authorizedBy` must name one (TillError kMsgNeedsSupervisor otherwise); the gift is then logged
// with that supervisor.
void setZp(qint64 id, const QString& authorizedBy = QString());
// `delCurrRec` and `delAllRec` (the window asks kAskDeleteAllText first); each deletion is logged
// with the document number, the goods and the amounts.
void delCurrRec(qint64 id);
void delAllRec(const QString& docNumber, const QString& operatorName);

// `updateBottomHjje`: rounds the lines to the total decimals when cs_zjews is on, then sums them.
BasketTotal updateBottomHjje(const QString& docNumber, const QString& operatorName);
// `updateBottomJe`: the plain sum of the operator's lines, "0" when empty.
QString updateBottomJe(const QString& docNumber, const QString& operatorName);

} // namespace till
