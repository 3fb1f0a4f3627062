// Receipts of stored POS documents: the printer settings (jxc_posprint), the receipt's variables and lines, the reprint
// lists.
#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

#include "database/db.h"
#include "devices/rawprinter.h"
#include "report/report.h"

namespace till {

// The row of jxc_posprint for this till (pp_till = tillId()), else the row shared by tills without
// their own, as the settings dialog shows and saves it.
struct PosPrintSettings {
    bool exists = false; // a row was found
    bool pp_zjdy = false, pp_dkqx = false, pp_zdqz = false, pp_xfjf = false, pp_fkfs = false, pp_jedx = false,
         pp_bzxx = false;
    QString pp_bt1, pp_bt2, pp_jz1, pp_jz2;
    QString pp_khs = QStringLiteral("5");
    int pp_fs = 1;
    int pp_dyfs = 0, pp_dyj = 0, pp_kd = 0;
    ReceiptPrinter printer; // pp_rawkind, pp_rawaddr, pp_rawport, pp_rawqx, pp_rawcode
};
PosPrintSettings loadPosPrint();
// Replaces this till's row with these settings (one transaction): texts trimmed, empty spare
// lines "5". The row shared by other tills stays as it is.
void savePosPrint(const PosPrintSettings& s);

// What the receipt takes from jxc_posprint: a missing row gives empty texts, 80 mm, no preview.
struct ReceiptSettings {
    QString bt1, bt2, jz1, jz2;
    bool preview = false;   // pp_bzxx
    bool narrow = false;    // pp_kd "0": 58 mm paper
    ReceiptPrinter printer; // where roll prints go: the system printer or an ESC/POS printer
};
ReceiptSettings readReceiptSettings();

// The payment dialog's receipt choices as the printer settings preset them: print at payment
// (pp_zjdy) and the number of copies, one digit ("1" when none is set).
struct ReceiptAtPayment {
    bool print = false;
    QString copies = QStringLiteral("1");
};
ReceiptAtPayment readReceiptAtPayment();

// report/posxp58 for 58 mm paper, else report/posxp; the built-in receipt when there is none.
ReportTemplate receiptTemplate(const ReceiptSettings& s);
// The built-in receipt for 58 or 80 mm paper.
ReportTemplate builtInReceipt(bool narrow);

// The payment kind text over the six tenders in the order cash, stored value, bank card,
// insurance card, WeChat, Alipay: the first above 0 names itself, a second makes "联合结账".
QString paymentKindText(double cash, double storedValue, double bank, double insurance, double weChat, double alipay);

// The receipt's variables and lines for a stored document (sale or "XT" return); raises
// TillError when the document has no head.
ReportData receiptData(const QString& docNumber, const ReceiptSettings& s);
// Template and data together, ready for output.
FilledReport receiptReport(const QString& docNumber, const ReceiptSettings& s);
// The receipt printed again: the same receipt under a header line "补打" + the time of the
// reprint, whatever template the shop uses, so that it never passes for the original.
FilledReport reprintReport(const QString& docNumber, const ReceiptSettings& s, const QDateTime& when);
// The header line of a reprint: "补打 yyyy-MM-dd HH:mm:ss".
QString reprintMark(const QDateTime& when);
// The operation log line of a reprint, naming the document.
void recordReprint(const QString& docNumber);

// The reprint dialog's lists: heads of a date range (newest first) and one document's lines.
QString reprintListSql();   // binds the first day "yyyy-MM-dd" and the last day + " 23:59:00"
QString reprintDetailSql(); // binds the document number
QVariantList reprintListParams(const QDate& from, const QDate& to);
TextRows reprintList(const QDate& from, const QDate& to);
TextRows reprintLines(const QString& docNumber);

extern const char* const kMsgReceiptNotFound; // the document to print has no head

} // namespace till
