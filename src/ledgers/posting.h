// Sale posting into the retail ledger: rounding-off spread, the posting chain and running balances.
#pragma once
#include <QString>

namespace till {

// Every routine here writes inside the caller's Transaction (and opens its own guard, which nests),
// so a failure leaves nothing half-posted. Callers that write before posting (the payment save)
// take lockForPosting(kPostingLock) before their first write: postings are serialised on that lock,
// and taking it after a row lock (for example the salesperson counter) can deadlock two tills.
extern const char* const kPostingLock; // "posting"

// Distributes the rounding-off of sale `djh` as parameter cs_xsjgts says: "1" a rounding line of
// goods "00000000" carrying targetTotal - currentTotal, "0" spread over the non-gift lines (and the
// retail head's ls_yfje/ls_sfje take the new total), any other value nothing. Nothing happens when
// the totals differ by less than 0.000001.
void spreadRounding(const QString& djh, double currentTotal, double targetTotal);

// Posts the stored sale `djh` (jxc_lsxsd head, completed jxc_lsxssp lines): cash journal,
// receivables, invoice register (cs_kp), line costs (cs_cs027, cs_cs032), goods ledger, warehouse,
// goods and batch stock, moving average, operation log and month rows. Throws TillError when the
// head or one of its master rows (salesperson, customer, warehouse, goods) is missing, or when
// negative stock is off (cs_kc) and a batch no longer holds what the sale takes.
void postPosSale(const QString& djh);

// With negative stock off (cs_kc), re-checks inside the transaction that every batch of sale `djh`
// still holds what the sale takes, so two tills cannot sell the last unit twice. Throws TillError
// with the payment's "...“goods”：不能销售！" text for the first short goods. `warehouseSn` empty:
// the retail head's warehouse. Does nothing when negative stock is allowed.
void verifyBatchStockForSale(const QString& djh, const QString& warehouseSn = QString());

// While one lives on the calling thread, sales are posted even where their batches are short: a
// sale the customer paid while the till was offline has left the shop, whatever the server holds.
class ShortBatchesAccepted {
  public:
    ShortBatchesAccepted();
    ~ShortBatchesAccepted();
    ShortBatchesAccepted(const ShortBatchesAccepted&) = delete;
    ShortBatchesAccepted& operator=(const ShortBatchesAccepted&) = delete;
    static bool active();
};

// Running balances. `type` is the party side ("kh" for customers); dates are "yyyy-MM-dd".
// The balance k_ljje of the party's last receivables row on or before `date`; 0 when none.
double lastBalance(const QString& party, const QString& type, const QString& date);
// Recomputes k_ljje from `date` on; for "kh" the final balance goes to jxc_khxx.kh_lwje.
void recalcBalance(const QString& party, const QString& type, const QString& date);
// The same over the approved rows of the invoice register jxc_fpdjb.
double lastInvoiceBalance(const QString& party, const QString& type, const QString& date);
void recalcInvoiceBalance(const QString& party, const QString& type, const QString& date);
// Recomputes xj_ljje of the account's approved cash-journal rows from `date` on.
void recalcCashBalance(const QString& account, const QString& date);

// The pieces a sale and a return posting share. kind "xs" reads jxc_lsxsd, "xt" jxc_xsthd.
struct PostingHead {
    QString djh;
    QString docDate; // the head's date as stored (ls_xsrq / th_xsrq)
    QString date;    // its first 10 characters, "yyyy-MM-dd"
    QString customerSn, customerName;
    QString salespersonSn, salespersonName;
    QString warehouseSn, warehouseName;
    QString account; // ls_kmmc / th_kmmc
    QString note;    // ls_note / th_note
    QString invoiceNo;
    double received = 0; // ls_sfje / th_sfje
    double payable = 0;  // ls_yfje / th_yfje
    double invoiced = 0; // ls_fpje / th_fpje
};
// Reads the head with its salesperson, customer and warehouse names; throws TillError naming
// what is missing when the head or one of those master rows does not exist.
PostingHead readPostingHead(const QString& djh, const QString& kind);
// One approved cash-journal row (xj_dlx `kindText`, amount h.received), then the account's balances.
void writeCashJournal(const PostingHead& h, const QString& kindText);
// One receivables row (k_djlx `docKind`, k_djtxt `docText`, k_sfje h.received, k_yfje `payable`)
// opened at the last balance + `balanceChange`, then the customer's balances.
void writeReceivable(const PostingHead& h, const QString& docKind, const QString& docText, double payable,
                     double balanceChange);
// One approved invoice-register row (fp_yfje `payable`, fp_kpje h.invoiced), then its balances.
void writeInvoiceRow(const PostingHead& h, const QString& docKind, const QString& docText, double payable,
                     double balanceChange);

} // namespace till
