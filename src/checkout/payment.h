// Taking payment: the checks before the payment dialog, the dialog's tender rules and the save of a paid sale.
#pragma once
#include <QString>
#include <QStringList>

#include "widgets/tenders.h"

namespace till {

// ---------------------------------------------------------------- before the dialog opens (posFk)

// The text about the first goods (by code) whose batch in the warehouse has some stock but less
// than the basket needs; empty when every batch suffices. The text depends on cs_kc.
QString checkBatchStock(const QString& docNumber, const QString& warehouseSn);
// "code,name" of the first non-gift line priced below its cost, empty when none.
QString belowCostGoods(const QString& docNumber);
QString belowCostQuestion(const QString& codeAndName);

// What posFk must show before the dialog opens.
struct PaymentPrecheck {
    QString refusal;       // a notice "系统提示"; payment does not open
    QStringList questions; // yes/no questions "信息提醒" in this order; any "No" stops
};
PaymentPrecheck checkBeforePayment(const QString& docNumber, const QString& warehouseSn);

// The amount due of the open sale: the sum of its basket rows (this operator's rows under the
// number), cut, never rounded, to the payment decimals cs_posfkws.
double basketAmountDue(const QString& docNumber, const QString& operatorName);
// The operator's largest rounding-off (jxc_admin.a_zreoje); 0 when none is set.
double roundingLimitOf(const QString& operatorName);

// ---------------------------------------------------------------- the dialog's values and rules

// The payment dialog's state with its rules. The dialog keeps its controls in step with it:
// after any handler it shows every value again.
struct PaymentForm {
    double amountDue = 0;     // yfje
    int decimals = 2;         // payment decimals the amount due was cut to
    Tenders tenders;          // tfkje, tczk, tyhk, tdjq, twxje, tzfbje
    double rounding = 0;      // tmlje
    double roundingLimit = 0; // tmlje2, the operator's largest rounding-off
    double balance = 0;       // zhje, the member's stored-value balance
    QString balanceText = QStringLiteral("0");
    bool storedValueEnabled = false; // tczk enabled
    bool combined = false;           // chkLh "使用联合结账(F8)"
    QString memberNumber;            // hy_bh of the selling window, empty without member

    // Opening values (FormActivate): all in cash, or stored value first when the card may pay.
    // `storedValueAccepted` says whether the till can take the card at all.
    static PaymentForm open(double amountDue, int decimals, const QString& balanceText, double roundingLimit,
                            const QString& memberNumber, bool storedValueAccepted);

    QString amountDueText() const;
    // Change: rounding-off + all tenders - amount due (negative: the tenders do not cover the sale).
    double change() const;
    QString changeText() const; // two decimals, as zlje shows it

    // Focus moved into a tender: in single-tender mode that tender carries the whole sale.
    void enterTender(Tender t);
    // A key was released in a tender: the stored value is held to the balance; in single-tender
    // mode an amount above 0 empties the other five.
    void tenderKeyUp(Tender t);
    // A key was released in the rounding-off: it is held to the limit and the first tender in use
    // takes what remains.
    void roundingKeyUp();
};

struct PaymentCheck {
    QString refusal;  // a notice; the dialog stays open and nothing is written
    QString question; // the member-balance warning; on "Yes" its text starts the note
    bool ok() const { return refusal.isEmpty(); }
};
// The save's validation of the dialog's values, in the order the cashier meets the messages.
PaymentCheck validatePayment(const PaymentForm& form);

// ---------------------------------------------------------------- the save

// Everything the save needs; the dialog fills it from its controls. The amount due is not passed:
// the save cuts it from the basket rows exactly as the dialog did (basketAmountDue).
struct PaidSale {
    QString docNumber;     // the selling window's number
    QString operatorName;  // a_name of the logged-in operator
    QString salespersonSn; // "-1" or empty: no salesperson
    QString warehouseSn;
    QString memberNumber; // hy_bh, empty without member
    Tenders tenders;
    double rounding = 0;       // typed rounding-off
    QString note;              // tnote
    QString balanceWarning;    // the member-balance warning the cashier accepted, else empty
    bool printReceipt = false; // chkXp ticked (and enabled)
    int copies = 1;            // txp
    // A sale paid earlier at an offline till, posted now on the server: stored with the time it
    // was paid, and taken even where its batches are short.
    QString saleTime; // "yyyy-MM-dd HH:mm:ss"; empty: now
    bool handedOver = false;
};

struct SavedSale {
    QString docNumber; // the number the sale is stored under (a fresh one when another till held the old)
    QString memberSn;  // the member's key, empty without member
    double amountDue = 0;
    double change = 0;
    double writtenOff = 0; // rounding-off plus what cutting the amount due left off the line total
    bool printReceipt = false;
    int copies = 1;
};

// Stores and posts a paid sale as one transaction: the completed basket rows, jxc_posxsd,
// jxc_posxssp, jxc_lsxsd, the rounding-off and the ledger posting. Either all of it is written or
// nothing is; a refused or failed save raises TillError with the text to show and the basket can
// be paid again. Nothing here talks to devices, printers or the SMS provider.
SavedSale savePaidSale(const PaidSale& sale);

// Message texts the save and its checks use.
extern const char* const kMsgNegativeTender;     // "付款金额不能为负数，不能保存！"
extern const char* const kMsgShortPayment;       // "付款金额不足，不能保存！"
extern const char* const kMsgTooHigh;            // "付款金额太高，不能保存！"
extern const char* const kMsgNegativeRounding;   // "抹零金额不能为负数，不能保存！"
extern const char* const kMsgRoundingAboveDue;   // "抹零金额不能超过应付金额，不能保存！"
extern const char* const kMsgBalanceShort;       // the member-balance warning
extern const char* const kMsgAlreadyPaid;        // "该单据已经结账，不能重复保存！"
extern const char* const kMsgOfflineStoredValue; // stored value cannot pay while the till is offline
QString roundingLimitMessage(double limit); // "您的最大抹零金额为：" + limit + "元，不能超过这一数值！"

} // namespace till
