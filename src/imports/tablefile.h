// Reading a shop's table files: the first (or a named) sheet of an .xlsx workbook, or a .csv file.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace till {

// What was read and how.
struct TableInfo {
    QString format;   // "xlsx" or "csv"
    QString encoding; // csv: "UTF-8", "GB18030", "UTF-16"; xlsx: empty
    QString sheet;    // xlsx: the sheet read
    qint64 rows = 0;  // rows handed over (empty rows are skipped)
};

// One row of the file: its 1-based row number as a spreadsheet shows it, and its cells as text
// (cells before the last non-empty one are present, empty ones as empty texts). Numbers stored in
// a workbook come as their plain decimal text ("6920356101001", "12.5", "45352").
using TableRowHandler = std::function<void(int rowNumber, const QStringList& cells)>;

// Reads `path` by its extension (.xlsx, .csv; .txt is read as csv) and hands every non-empty row to
// `row`, the header row first. `sheet` names the workbook's sheet (empty: the first). Throws
// TillError with the text to show when the file cannot be read (missing, not a workbook, no such
// sheet, an encoding that is neither UTF-8 nor GB18030).
TableInfo readTableFile(const QString& path, const QString& sheet, const TableRowHandler& row);

// The sheet names of a workbook in their order; empty for a csv file. Throws like readTableFile.
QStringList workbookSheets(const QString& path);

// The text of a csv file's bytes: UTF-8 with or without its byte-order mark, UTF-16 with one, or
// GB18030 (what Chinese Windows writes). `encoding` receives the name. Throws TillError when the
// bytes are none of them.
QString decodeCsvBytes(const QByteArray& bytes, QString* encoding = nullptr);

} // namespace till
