// Output of filled reports through Qt PrintSupport: the default printer, a preview window, or PDF files.
#pragma once
#include <QString>

#include "report/report.h"

class QWidget;

namespace till {

// Prints the report `copies` times on the system's default printer, one job per copy and no
// print dialog; nothing for 0 copies. A missing printer or a refused job raises TillError with
// the text to show.
void printReport(const FilledReport& report, int copies);
// Shows the report in a modal preview window, from which it can also be printed.
void previewReport(QWidget* parent, const FilledReport& report);
// Writes the report as one PDF file.
void writeReportPdf(const FilledReport& report, const QString& path);

// Sends what would go to the default printer to numbered PDF files in `folder` instead
// (print-0001.pdf, …), for a till without a printer and for tests; empty switches back.
void setPrintToPdfFolder(const QString& folder);
QString printToPdfFolder();

extern const char* const kMsgNoPrinter; // no default printer
QString printFailedMessage(const QString& printer);

} // namespace till
