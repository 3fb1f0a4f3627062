// printReceipt and printRoll: the roll prints sent to the preview, the system printer or the ESC/POS printer.
#include "widgets/ui/printreceipt.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/ui/messages.h"
#include "core/ui/tillapplication.h"
#include "database/dberror.h"
#include "report/textreceipt.h"
#include "report/ui/reportprint.h"

namespace till {

const char* const kMsgKept = "单据已保存。处理好打印机后，可在“系统功能”→“补打小票”中补打。";

namespace {

// A print that failed after its document was stored: the reason and what to do, in one box.
void showNotPrinted(QWidget* parent, const TillError& e)
{
    showNotice(parent, e.message() + QStringLiteral("\r\n") + QString::fromUtf8(kMsgKept));
}

} // namespace

bool printRoll(QWidget* parent, const FilledReport& report, const ReceiptSettings& settings, int copies,
               const QString& docNumber)
{
    if (settings.preview) {
        previewReport(parent, report);
        return true;
    }
    if (!settings.printer.raw()) {
        try {
            printReport(report, copies);
            return true;
        } catch (const TillError& e) {
            showNotPrinted(parent, e);
            return false;
        }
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
        showNotPrinted(parent, e);
        return false;
    }
}

bool printReceipt(QWidget* parent, const QString& docNumber, int copies)
{
    try {
        const ReceiptSettings settings = readReceiptSettings();
        const FilledReport report = receiptReport(docNumber, settings);
        return printRoll(parent, report, settings, copies, docNumber);
    } catch (const DbError& e) {
        // A lost or failing database goes through the application's one rule (which also ends
        // the till when the database is gone for good).
        reportUncaught(e);
        return false;
    } catch (const TillError& e) {
        // A template or printer fault: the document is stored whatever happens here.
        showNotPrinted(parent, e);
        return false;
    } catch (const std::exception& e) {
        // The document is stored whatever happens here: a fault of the template or the database
        // is shown by the application's one rule (which also ends the till for a lost database).
        reportUncaught(e);
        return false;
    }
}

bool reprintReceipt(QWidget* parent, const QString& docNumber)
{
    try {
        const ReceiptSettings settings = readReceiptSettings();
        const FilledReport report = reprintReport(docNumber, settings, Clock::now());
        if (!printRoll(parent, report, settings, 1, docNumber))
            return false;
        recordReprint(docNumber);
        return true;
    } catch (const DbError& e) {
        reportUncaught(e);
        return false;
    } catch (const TillError& e) {
        showNotPrinted(parent, e);
        return false;
    } catch (const std::exception& e) {
        reportUncaught(e);
        return false;
    }
}

} // namespace till
