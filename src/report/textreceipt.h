// Filled roll reports laid out as text for ESC/POS receipt printers: columns, wrapping, styles, GB18030 bytes.
#pragma once
#include <QByteArray>
#include <QString>

#include "report/report.h"

namespace till {

// What is printed below the report before the paper is cut.
struct EscPosFoot {
    QString barcode; // printed as a CODE128 barcode with its text under it; empty for none
    QString qrCode;  // printed as a QR code; empty for none
};

// Columns of text a roll holds in the printer's standard font: 32 on 58 mm paper, 48 on 80 mm.
int escPosColumns(const ReportPage& page);
// Columns a text takes on the printer: a CJK or full-width character takes two.
int textColumns(QStringView text);

// The report as the bytes of one ESC/POS job: initialise, the template's content laid out at
// escPosColumns() (larger type as double size, bold as emphasised, amounts aligned as the
// template aligns them, long texts wrapped), encoded in GB18030, then the foot, feed and cut.
// Every template goes through this one layout, HTML and text templates alike.
QByteArray escPosReport(const FilledReport& report, const EscPosFoot& foot = {});

} // namespace till
