// printReceipt and the roll prints of the till: the system printer, a preview, or the ESC/POS receipt printer.
#pragma once
#include <QString>

#include "widgets/receipt.h"

class QWidget;

namespace till {

// Said under a print failure after the document was stored: it is kept, and where to print it again.
extern const char* const kMsgKept;

// Prints `copies` receipts of the document (nothing for 0), or previews it once when the
// printer settings ask for a preview. It reads the stored rows only and writes nothing: a
// failure is shown as a notice and answered false, and whatever was saved stays saved.
bool printReceipt(QWidget* parent, const QString& docNumber, int copies);

// The reprint dialog's print: one receipt of the document marked "补打" with the time of the
// reprint, then a log line when it went out.
bool reprintReceipt(QWidget* parent, const QString& docNumber);

// A filled roll report (receipt, handover, recharge) where the till's settings send it: the
// preview when asked for, the ESC/POS printer laid out as text (with `docNumber` as barcode
// and QR code at the foot when the settings want them), or the system printer. A printer fault
// is shown as one notice saying the document is kept and where to print it again, and answered
// false.
bool printRoll(QWidget* parent, const FilledReport& report, const ReceiptSettings& settings, int copies,
               const QString& docNumber = QString());

} // namespace till
