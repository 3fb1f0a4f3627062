// Refund settlement and return posting: the refund dialog's rules, the confirmation of a return and postPosReturn.
#pragma once
#include <QString>

#include "checkout/payment.h"
#include "returns/returnentry.h"

namespace till {

// What each tender of a sale can still give back: what it took on the sale (the cash less the
// change handed out) less what the sale's posted returns refunded through it (their cash less
// the change they recorded), never below 0 nor above what it took.
struct RefundRoom {
    Tenders took;
    Tenders refunded;
    Tenders left;
};
RefundRoom refundRoom(const QString& saleNumber);

// The refund spread over the sale's tenders: the stored value first, as far as it is left; then
// the other tenders in proportion to what each has left, cash last taking what they leave over;
// each at most what it has left. What no tender has left (the sale's money went out another way
// before) falls to cash. The stored value only for a member's sale.
Tenders presetRefund(double refund, const Tenders& left, bool memberSale);

// The refund dialog's values with their rules; the dialog shows them again after every change.
struct RefundForm {
    double refund = 0; // posyfje, the refund amount R
    Tenders tenders;   // tfkje, tczk, tyhk, tdjq, twxje, tzfbje
    bool storedValueEnabled = false;
    bool roomKnown = false;
    Tenders room; // what each tender of the sale has left to give back

    // Activation: the refund preset over the sale's tenders (presetRefund) when their room is
    // known, else everything in cash; the stored value only for a member's sale.
    static RefundForm open(double refund, bool memberSale);
    static RefundForm open(double refund, bool memberSale, const Tenders& room);
    // A tender was typed: the stored-value refund is held to the refund amount (and to 0 below).
    void tenderChanged(Tender t);
    // Change: all tenders less the refund (negative: the tenders do not cover it).
    double change() const;
    QString changeText() const; // two decimals, as zlje shows it
    // The cash that leaves the drawer: the cash tender less the change the customer hands back.
    double cashOut() const;
    // More cash goes out than the sale took in cash (less its earlier cash refunds): asked first.
    bool cashAboveSale() const;
    QString cashQuestion() const; // "信息提醒", No by default
};
// The confirmation's checks, in the order the cashier meets them: a negative tender, the stored
// value without a member's sale or above the refund, tenders below the refund. Empty: accepted.
QString refundRefusal(const RefundForm& form);

// Everything the confirmation needs; the return window and the refund dialog fill it.
struct ReturnConfirmation {
    QString returnNumber;
    QString operatorName;
    LoadedSale sale; // the loaded sale the working rows come from
    Tenders tenders;
    QString note; // tnote
    bool printReceipt = false;
    QString supervisor; // who authorized the return: the head's checker
    // The cashier said Yes to refunding more cash than the sale took (RefundForm::cashQuestion).
    bool cashAboveSaleAccepted = false;
    // When the return was made, "yyyy-MM-dd HH:mm:ss"; empty: now. A return made offline keeps its
    // time when it is handed to the server.
    QString returnTime;
};

struct PostedReturn {
    QString returnNumber; // the number the return was stored under (a fresh one when another till took the old)
    double refund = 0;
    double change = 0;
    bool printReceipt = false;
};

// Stores and posts the return as one transaction: the negative POS lines and head, the return
// head jxc_xsthd (recording the sale it takes back), the member account ("XT") with the
// stored-value refund, postPosReturn, the till mark on the ledger rows, and the working rows
// handed over to the posted document. What is left to return of every line is checked again
// inside the transaction. The return head's checker is the supervisor who authorized the return,
// and a log line names both; a return without one is refused. A refusal or failure raises
// TillError with the text to show and leaves the database as it was, the working rows still there
// to confirm again.
PostedReturn confirmReturn(const ReturnConfirmation& in);

// Posts the stored return `returnNumber` (head jxc_xsthd, lines jxc_xsthsp): cash journal,
// receivables, invoice register (cs_kp), profit, last purchase costs and inbound lots
// (cs_cs032), goods ledger (its rows marked as the till's, gl_fdmc '99'), warehouse, goods and batch
// stock, moving average, operation log and month rows. Runs inside the caller's transaction.
// `returnTime` ("yyyy-MM-dd HH:mm:ss", empty: now) dates the goods-ledger rows where sales keep
// their time.
void postPosReturn(const QString& returnNumber, const QString& returnTime = QString());

} // namespace till
