// Spreadsheet export: the list's bands, captions, rows and footer written cell by cell.
#include "report/spreadsheet.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <xlsxwriter.h>

#include "core/error.h"

namespace till {

// Shared by both writers, whether the failure shows up on opening, writing or closing the file.
QString exportFailedMessage(const QString& path)
{
    return QStringLiteral("导出失败：文件“%1”无法写入！").arg(path);
}

namespace {

// Only columns flagged in `numeric` can give numbers; a column past the end of that list is always
// text. The trimmed text must parse whole: "12.50 " gives 12.5, while "1,234" or "12元" stays a
// string.
bool isNumberCell(const Sheet& sheet, int column, const QString& text, double* value)
{
    if (column >= sheet.numeric.size() || !sheet.numeric[column])
        return false;
    bool ok = false;
    *value = text.trimmed().toDouble(&ok);
    return ok;
}

// An empty footer list, or one holding only empty texts, gives no footer row.
bool hasFooter(const Sheet& sheet)
{
    for (const QString& f : sheet.footer)
        if (!f.isEmpty())
            return true;
    return false;
}

} // namespace

void writeXlsx(const QString& path, const Sheet& sheet)
{
    // The C library takes a file name in the local 8-bit encoding rather than UTF-16.
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* book = workbook_new(file.constData());
    // A null workbook is reported as the same write failure.
    if (!book)
        throw TillError(exportFailedMessage(path));
    const QByteArray name = sheet.name.toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(book, name.constData());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    format_set_align(bold, LXW_ALIGN_CENTER);
    lxw_format* red = workbook_add_format(book);
    format_set_font_color(red, LXW_COLOR_RED);

    // One row counter shared by the band row, the captions and the writeRow lambda, which advances
    // it by reference.
    lxw_row_t row = 0;
    if (!sheet.bands.isEmpty()) {
        lxw_col_t col = 0;
        for (const auto& band : sheet.bands) {
            const QByteArray text = band.first.toUtf8();
            // Bands sit side by side from column 0: ("销售", 3) then ("库存", 2) merges columns 0–2
            // and 3–4.
            if (band.second > 1)
                worksheet_merge_range(ws, row, col, row, lxw_col_t(col + band.second - 1), text.constData(), bold);
            else
                worksheet_write_string(ws, row, col, text.constData(), bold);
            col = lxw_col_t(col + band.second);
        }
        ++row;
    }
    // The caption row is always counted, so an empty headers list still leaves a blank row above
    // the data.
    for (int c = 0; c < sheet.headers.size(); ++c) {
        const QByteArray text = sheet.headers[c].toUtf8();
        worksheet_write_string(ws, row, lxw_col_t(c), text.constData(), bold);
    }
    ++row;
    auto writeRow = [&](const QStringList& cells, lxw_format* format) {
        for (int c = 0; c < cells.size(); ++c) {
            double v = 0;
            // Empty cells are skipped, leaving no cell in the sheet at all.
            if (cells[c].isEmpty())
                continue;
            // Data rows use the default format (null); the footer passes the red one.
            if (isNumberCell(sheet, c, cells[c], &v)) {
                worksheet_write_number(ws, row, lxw_col_t(c), v, format);
            } else {
                const QByteArray text = cells[c].toUtf8();
                worksheet_write_string(ws, row, lxw_col_t(c), text.constData(), format);
            }
        }
        ++row;
    };
    for (const QStringList& r : sheet.rows)
        writeRow(r, nullptr);
    if (hasFooter(sheet))
        writeRow(sheet.footer, red);
    // The file is written at close, so write errors surface only here.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw TillError(exportFailedMessage(path));
}

void writeXls(const QString& path, const Sheet& sheet)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TillError(exportFailedMessage(path));
    QXmlStreamWriter x(&file);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    // The processing instruction marks the XML as a spreadsheet for applications that open it.
    x.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    x.writeStartElement(QStringLiteral("Workbook"));
    x.writeDefaultNamespace(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"));
    // Binds the "ss" prefix to the default namespace so the ss: attributes below resolve to it.
    x.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"), QStringLiteral("ss"));
    x.writeStartElement(QStringLiteral("Styles"));
    x.writeStartElement(QStringLiteral("Style"));
    x.writeAttribute(QStringLiteral("ss:ID"), QStringLiteral("head"));
    x.writeEmptyElement(QStringLiteral("Font"));
    x.writeAttribute(QStringLiteral("ss:Bold"), QStringLiteral("1"));
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("Style"));
    x.writeAttribute(QStringLiteral("ss:ID"), QStringLiteral("foot"));
    x.writeEmptyElement(QStringLiteral("Font"));
    x.writeAttribute(QStringLiteral("ss:Color"), QStringLiteral("#FF0000"));
    x.writeEndElement();
    x.writeEndElement(); // Styles
    x.writeStartElement(QStringLiteral("Worksheet"));
    x.writeAttribute(QStringLiteral("ss:Name"), sheet.name);
    x.writeStartElement(QStringLiteral("Table"));

    // `column` is -1 for bands and captions, which are therefore never numbers; `across` is the
    // count of extra columns merged to the right, 0 for none.
    auto cell = [&](const QString& text, int column, const QString& style, int across) {
        x.writeStartElement(QStringLiteral("Cell"));
        if (!style.isEmpty())
            x.writeAttribute(QStringLiteral("ss:StyleID"), style);
        if (across > 0)
            x.writeAttribute(QStringLiteral("ss:MergeAcross"), QString::number(across));
        double v = 0;
        const bool number = column >= 0 && isNumberCell(sheet, column, text, &v);
        x.writeStartElement(QStringLiteral("Data"));
        x.writeAttribute(QStringLiteral("ss:Type"), number ? QStringLiteral("Number") : QStringLiteral("String"));
        // Numbers are written with 15 significant digits, so 12.5 is written as "12.5".
        x.writeCharacters(number ? QString::number(v, 'g', 15) : text);
        x.writeEndElement();
        x.writeEndElement();
    };
    if (!sheet.bands.isEmpty()) {
        x.writeStartElement(QStringLiteral("Row"));
        for (const auto& band : sheet.bands)
            cell(band.first, -1, QStringLiteral("head"), band.second - 1);
        x.writeEndElement();
    }
    x.writeStartElement(QStringLiteral("Row"));
    for (const QString& h : sheet.headers)
        cell(h, -1, QStringLiteral("head"), 0);
    x.writeEndElement();
    auto row = [&](const QStringList& cells, const QString& style) {
        x.writeStartElement(QStringLiteral("Row"));
        // Unlike the xlsx writer, empty cells are still written as empty strings, which keeps each
        // cell in its column without index attributes.
        for (int c = 0; c < cells.size(); ++c)
            cell(cells[c], c, style, 0);
        x.writeEndElement();
    };
    for (const QStringList& r : sheet.rows)
        row(r, QString());
    if (hasFooter(sheet))
        row(sheet.footer, QStringLiteral("foot"));
    x.writeEndElement(); // Table
    x.writeEndElement(); // Worksheet
    x.writeEndElement(); // Workbook
    x.writeEndDocument();
    // Without a commit, QSaveFile discards the temporary file, so a writer error leaves the target
    // untouched.
    if (x.hasError() || !file.commit())
        throw TillError(exportFailedMessage(path));
}

void writeSpreadsheet(const QString& path, const Sheet& sheet)
{
    // Matched case-insensitively: "LIST.XLSX" is a workbook, while ".xls", ".xml" or no extension
    // all give the XML sheet.
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        writeXlsx(path, sheet);
    else
        writeXls(path, sheet);
}

} // namespace till
