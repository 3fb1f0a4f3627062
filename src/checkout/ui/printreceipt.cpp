// printReceipt: fills the receipt from the stored document and hands it to the report output.
#include "checkout/ui/printreceipt.h"

#include "checkout/receipt.h"
#include "report/ui/reportprint.h"
#include "shell/ui/tillapplication.h"

namespace till {

bool printReceipt(QWidget* parent, const QString& docNumber, int copies)
{
    try {
        const ReceiptSettings settings = readReceiptSettings();
        const FilledReport report = receiptReport(docNumber, settings);
        if (settings.preview)
            previewReport(parent, report);
        else
            printReport(report, copies);
        return true;
    } catch (const std::exception& e) {
        // The document is stored whatever happens here: a fault of the printer or the template
        // is shown by the application's one rule (which also ends the till for a lost database).
        reportUncaught(e);
        return false;
    }
}

} // namespace till
