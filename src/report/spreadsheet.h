// Spreadsheet export of a list: .xlsx through libxlsxwriter, .xls as SpreadsheetML 2003 XML.
#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace till {

// One list as a sheet: optional bands over the column captions, the rows, and a footer row.
struct Sheet {
    QString name = QStringLiteral("Sheet1");
    QList<QPair<QString, int>> bands; // caption and the number of columns it spans; empty: no band row
    QStringList headers;
    QList<bool> numeric; // per column: cells are numbers (written as numbers when they read as one)
    QList<QStringList> rows;
    QStringList footer; // per column, empty texts for none; no footer row when all are empty
};

// Both raise TillError with the text to show when the file cannot be written.
void writeXlsx(const QString& path, const Sheet& sheet);
void writeXls(const QString& path, const Sheet& sheet);
// By the file's extension: ".xlsx" gives a workbook, anything else the XML sheet.
void writeSpreadsheet(const QString& path, const Sheet& sheet);

QString exportFailedMessage(const QString& path);

} // namespace till
