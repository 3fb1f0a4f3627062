// Report output: the paper set up from the report's page, then Qt's text layout painted onto a QPrinter.
#include "report/ui/reportprint.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include "core/error.h"
#include "core/ui/dialogkeys.h"

namespace till {

// Thrown by aimPrinter when no PDF folder is set and the system reports no default printer.
const char* const kMsgNoPrinter = "打印失败：系统中没有默认打印机！";

// The text of the TillError raised for a refused job; the argument is the printer name, or the
// file path when output goes to PDF.
QString printFailedMessage(const QString& printer)
{
    return QStringLiteral("打印失败：打印机“%1”无法打印！").arg(printer);
}

namespace {

// Shared by aimPrinter, previewReport and the folder setter and getter; an empty value sends jobs
// to the default printer.
QString& pdfFolder()
{
    static QString folder;
    return folder;
}

// Paper and margins from the report: a roll as long as the content, or A4.
void setUpPaper(QPrinter& printer, const FilledReport& report)
{
    // The same margin, in millimetres, goes on all four sides.
    const double m = report.page.marginMm;
    // A roll gets a custom page exactly as wide as the paper and as long as rollLengthMm gives for
    // this report, so a receipt comes out on one sheet; any other page is A4.
    const QPageSize size = report.page.roll()
                               ? QPageSize(QSizeF(report.page.widthMm, rollLengthMm(report)), QPageSize::Millimeter,
                                           QStringLiteral("Roll %1mm").arg(report.page.widthMm), QPageSize::ExactMatch)
                               : QPageSize(QPageSize::A4);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(m, m, m, m), QPageLayout::Millimeter));
    printer.setFullPage(false);
    printer.setDocName(report.title);
}

// Paints the report onto the printer's pages; false when the printer refuses the job.
bool paint(QPrinter& printer, const FilledReport& report)
{
    // The rectangle inside the margins, in millimetres, sets the width the text is laid out at.
    const QRectF text = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    const auto doc = layoutReport(report, text.width());
    // Setting the page size in report units lets pageCount split the laid-out text at the height
    // of one printed page.
    const QSizeF page(mmToReportUnits(text.width()), mmToReportUnits(text.height()));
    doc->setPageSize(page);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Scales report units to device pixels using the widths; the same factor is used vertically so
    // the text keeps its proportions.
    const double scale = printer.pageRect(QPrinter::DevicePixel).width() / page.width();
    painter.scale(scale, scale);
    // Page i shows the document's slice from i to i+1 page heights, shifted up to the top of the
    // sheet; for example, page 2 (i=1) clips to y from page.height() to twice that.
    for (int i = 0; i < doc->pageCount(); ++i) {
        // newPage is only called between pages, and a refusal there ends the job as failed.
        if (i > 0 && !printer.newPage())
            return false;
        painter.save();
        painter.translate(0, -i * page.height());
        doc->drawContents(&painter, QRectF(QPointF(0, i * page.height()), page));
        painter.restore();
    }
    // Success needs the painter to finish and the printer not to be in its error state afterwards.
    return painter.end() && printer.printerState() != QPrinter::Error;
}

// Returns the first free name counting up from 1 with four-digit padding: with print-0001.pdf and
// print-0002.pdf present it gives print-0003.pdf, and a gap left by a deleted file is used again.
QString nextPdfFile(const QString& folder)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("print-%1.pdf").arg(n, 4, 10, QLatin1Char('0'));
        if (!dir.exists(name))
            return dir.filePath(name);
    }
}

// The printer a job goes to: the PDF folder when one is set, else the default printer.
void aimPrinter(QPrinter& printer)
{
    // A set PDF folder takes precedence over any printer.
    if (!pdfFolder().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(nextPdfFile(pdfFolder()));
        return;
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw TillError(QString::fromUtf8(kMsgNoPrinter));
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(info.printerName());
}

} // namespace

void setPrintToPdfFolder(const QString& folder)
{
    pdfFolder() = folder;
}

QString printToPdfFolder()
{
    return pdfFolder();
}

// Each copy is its own QPrinter and job, so when a later copy throws, earlier copies have already
// been sent; copies of 0 or less print nothing.
void printReport(const FilledReport& report, int copies)
{
    for (int i = 0; i < copies; ++i) {
        QPrinter printer(QPrinter::HighResolution);
        aimPrinter(printer);
        setUpPaper(printer, report);
        // The failure names the PDF file when the job went to the folder, and the printer
        // otherwise.
        if (!paint(printer, report))
            throw TillError(printFailedMessage(printer.outputFileName().isEmpty() ? printer.printerName()
                                                                                  : printer.outputFileName()));
    }
}

// Always writes PDF to the given path, whatever the PDF folder or the default printer is.
void writeReportPdf(const FilledReport& report, const QString& path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setUpPaper(printer, report);
    if (!paint(printer, report))
        throw TillError(printFailedMessage(path));
}

void previewReport(QWidget* parent, const FilledReport& report)
{
    QPrinter printer(QPrinter::HighResolution);
    // aimPrinter is only called when it cannot throw, so the preview still opens with neither a
    // printer nor a folder.
    if (!pdfFolder().isEmpty() || !QPrinterInfo::defaultPrinter().isNull())
        aimPrinter(printer);
    setUpPaper(printer, report);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(report.title);
    applyFontSize(&dialog);
    // The dialog asks for repaints as its settings change; the lambda captures report by
    // reference, which stays valid because exec blocks until the dialog closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter* p) { paint(*p, report); });
    dialog.exec();
}

} // namespace till
