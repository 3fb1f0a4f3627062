// printReceipt and printRoll: the roll prints sent to the preview, the system printer or the ESC/POS printer.
#include "checkout/ui/printreceipt.h"

#include "core/error.h"
#include "report/textreceipt.h"
#include "report/ui/reportprint.h"
#include "shell/ui/messages.h"
#include "shell/ui/tillapplication.h"

namespace till {

namespace {

const char* const kMsgKept = "单据已保存，处理好打印机后可以补打小票。";

} // namespace

bool printRoll(QWidget* parent, const FilledReport& report, const ReceiptSettings& settings, int copies,
               const QString& docNumber)
{
    if (settings.preview) {
        previewReport(parent, report);
        return true;
    }
    if (!settings.printer.raw()) {
        printReport(report, copies);
        return true;
    }
    EscPosFoot foot;
    if (settings.printer.foot != ReceiptFootCode::None)
        foot.barcode = docNumber;
    if (settings.printer.foot == ReceiptFootCode::BarcodeAndQr)
        foot.qrCode = docNumber;
    const QByteArray job = escPosReport(report, foot);
    try {
        for (int i = 0; i < copies; ++i)
            sendToPrinter(settings.printer, job);
        return true;
    } catch (const TillError& e) {
        // The document is stored: the cashier learns what is wrong with the printer, once.
        showNotice(parent, e.message() + QStringLiteral("\r\n") + QString::fromUtf8(kMsgKept));
        return false;
    }
}

bool printReceipt(QWidget* parent, const QString& docNumber, int copies)
{
    try {
        const ReceiptSettings settings = readReceiptSettings();
        const FilledReport report = receiptReport(docNumber, settings);
        return printRoll(parent, report, settings, copies, docNumber);
    } catch (const std::exception& e) {
        // The document is stored whatever happens here: a fault of the template or the database
        // is shown by the application's one rule (which also ends the till for a lost database).
        reportUncaught(e);
        return false;
    }
}

} // namespace till
