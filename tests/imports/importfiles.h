// Files a shop would import, written by the tests themselves: csv in UTF-8 (with or without BOM) or GB18030, and
// xlsx through libxlsxwriter (strings in its shared-string table, numbers as number cells).
#pragma once
#include <QFile>
#include <QList>
#include <QStringEncoder>
#include <QStringList>
#include <QVariant>
#include <xlsxwriter.h>

namespace till::test {

enum class FileFormat { CsvBom, Csv, Gb18030, Xlsx };

// One row: texts, or numbers (double) that an xlsx file keeps as number cells.
using FileRow = QList<QVariant>;

inline QString csvField(const QString& s)
{
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
    return s;
}

inline QString cellText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Writes `rows` (the header first) into `path` in `format`.
inline bool writeTableFile(const QString& path, FileFormat format, const QList<FileRow>& rows,
                           const char* sheet = "Sheet1")
{
    if (format == FileFormat::Xlsx) {
        const QByteArray file = path.toLocal8Bit();
        lxw_workbook* book = workbook_new(file.constData());
        if (!book)
            return false;
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c) {
                const QVariant& v = rows.at(r).at(c);
                if (v.typeId() == QMetaType::Double) {
                    worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
                } else if (!v.toString().isEmpty()) {
                    const QByteArray t = v.toString().toUtf8();
                    worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), t.constData(), nullptr);
                }
            }
        return workbook_close(book) == LXW_NO_ERROR;
    }
    QString text;
    for (const FileRow& row : rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << csvField(cellText(v));
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QByteArray bytes;
    if (format == FileFormat::Gb18030) {
        QStringEncoder gb("GB18030");
        bytes = gb(text);
    } else {
        bytes = text.toUtf8();
        if (format == FileFormat::CsvBom)
            bytes.prepend("\xEF\xBB\xBF");
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace till::test
