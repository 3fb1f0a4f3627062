// Table files: .xlsx through libzip and Qt's XML stream reader (sheet, shared strings), .csv decoded and split here.
#include "imports/tablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>
#include <iconv.h>
#include <memory>
#include <vector>
#include <zip.h>

#include "core/error.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// Every read failure ends here; the message names only the file's base name, not its folder, then
// the reason. It never returns.
[[noreturn]] void unreadable(const QString& path, const QString& why)
{
    throw TillError(QStringLiteral("文件“%1”无法读取：%2").arg(QFileInfo(path).fileName(), why));
}

// ---- xlsx ----

// One part of the workbook package, read as it is inflated (a sheet can be far larger than its file).
class PartDevice : public QIODevice {
  public:
    // The device takes over the libzip entry handle and opens itself read-only at once, so callers
    // can read from it straight away.
    explicit PartDevice(zip_file_t* f) : f_(f) { open(QIODevice::ReadOnly); }
    ~PartDevice() override
    {
        // The QIODevice is closed before zip_fclose so no later readData call can reach an entry
        // that has been released.
        close();
        zip_fclose(f_);
    }
    PartDevice(const PartDevice&) = delete;
    PartDevice& operator=(const PartDevice&) = delete;
    // Reported as sequential because zip_fread only moves forward through the inflated entry and
    // the device offers no seek.
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Inflates up to maxSize bytes straight into the caller's buffer. A libzip error becomes
        // -1, which QIODevice treats as a read error, and 0 marks the end of the entry.
        const zip_int64_t n = zip_fread(f_, data, zip_uint64_t(maxSize));
        return n < 0 ? -1 : qint64(n);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    zip_file_t* f_;
};

// Owns the open archive and two lists filled at construction: sheet names and their part paths.
// Both are kept index-aligned by readSheetList.
class Workbook {
  public:
    explicit Workbook(const QString& path) : path_(path)
    {
        // Existence is checked first so a missing file gets its own message rather than the
        // generic zip failure below.
        if (!QFileInfo::exists(path))
            unreadable(path, QStringLiteral("文件不存在"));
        int error = 0;
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        // The .xls suffix is looked at only after zip_open has failed, so a mislabelled but valid
        // xlsx still opens.
        if (!zip_ && QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
            unreadable(path, QStringLiteral("旧的 .xls 格式不能读取，请在表格软件中另存为 .xlsx 或 .csv"));
        if (!zip_)
            unreadable(path, QStringLiteral("不是 xlsx 工作簿"));
        // A Workbook that finishes constructing always has names_ and parts_ filled in step;
        // otherwise it has thrown.
        readSheetList();
    }
    ~Workbook()
    {
        if (zip_)
            zip_discard(zip_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const QStringList& names() const { return names_; }

    // The part holding the sheet `name` (empty: the first).
    QString sheetPart(const QString& name, QString* chosen) const
    {
        // An exact name match wins. Failing that, a case-insensitive scan keeps the last match:
        // for names {"Sheet1","sheet1"} a request for "SHEET1" gives index 1. `chosen` must not be
        // null, and it receives the stored spelling.
        if (names_.isEmpty())
            unreadable(path_, QStringLiteral("工作簿中没有工作表"));
        int index = 0;
        if (!name.isEmpty()) {
            index = int(names_.indexOf(name));
            if (index < 0)
                for (int i = 0; i < names_.size(); ++i)
                    if (names_.at(i).compare(name, Qt::CaseInsensitive) == 0)
                        index = i;
            if (index < 0)
                unreadable(path_, QStringLiteral("没有名为“%1”的工作表（有：%2）").arg(name, names_.join(u"、"_s)));
        }
        *chosen = names_.at(index);
        return parts_.at(index);
    }

    // A part of the package to read; null when the package has no such part.
    std::unique_ptr<QIODevice> open(const QString& part)
    {
        // ZIP_FL_NOCASE finds the entry whatever the case of its stored name. Null is returned
        // only when the part is absent; a part that exists but cannot be opened throws instead.
        const zip_int64_t at = zip_name_locate(zip_, part.toUtf8().constData(), ZIP_FL_NOCASE);
        if (at < 0)
            return nullptr;
        zip_file_t* f = zip_fopen_index(zip_, zip_uint64_t(at), 0);
        if (!f)
            unreadable(path_, QStringLiteral("“%1”损坏").arg(part));
        // The device owns the entry handle but not the archive, so it must be destroyed before
        // this Workbook.
        return std::make_unique<PartDevice>(f);
    }

    QStringList sharedStrings();

  private:
    void readSheetList();
    // Relationship targets are relative to xl/ unless they begin with '/'. For example,
    // "worksheets/sheet2.xml" and "/xl/worksheets/sheet2.xml" both become
    // "xl/worksheets/sheet2.xml".
    static QString partOf(const QString& target)
    {
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }

    QString path_;
    zip_t* zip_ = nullptr;
    // Entry i of names_ and entry i of parts_ describe the same sheet, in workbook order.
    QStringList names_;
    QStringList parts_;
};

// The text of the element the reader stands on, leaving out phonetic runs (<rPh>) of rich text.
QString elementText(QXmlStreamReader& x)
{
    // Collects the text of every <t> outside any <rPh> until the end tag of the outer element. For
    // example, <si><r><t>ab</t></r><rPh><t>x</t></rPh></si> gives "ab". The reader is left on that
    // end tag.
    QString text;
    // A depth counter rather than a flag, so nested phonetic runs are skipped to their outermost
    // end.
    int phonetic = 0;
    const QStringView outer = x.name();
    // Copied because the view from name() is only valid until the reader advances.
    const QString outerName = outer.toString();
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (x.name() == QLatin1String("t") && phonetic == 0)
                text += x.readElementText();
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --phonetic;
            else if (x.name() == outerName)
                break;
        }
    }
    return text;
}

void Workbook::readSheetList()
{
    QHash<QString, QString> targets; // relationship id -> target
    // The relationships part is optional. Without it, every sheet falls back to the numbered path
    // below.
    if (std::unique_ptr<QIODevice> rels = open(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        {
            QXmlStreamReader x(rels.get());
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("Relationship"))
                    targets.insert(x.attributes().value(u"Id"_s).toString(),
                                   x.attributes().value(u"Target"_s).toString());
            }
        }
    }
    std::unique_ptr<QIODevice> book = open(QStringLiteral("xl/workbook.xml"));
    if (!book)
        unreadable(path_, QStringLiteral("不是 xlsx 工作簿"));
    QXmlStreamReader x(book.get());
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("sheet"))
            continue;
        const QXmlStreamAttributes a = x.attributes();
        // Each <sheet> appends exactly one name and one part, so the lists stay aligned even for a
        // sheet without a relationship.
        names_ << a.value(u"name"_s).toString();
        QString rid;
        // Matching the local name finds r:id under any namespace prefix.
        for (const QXmlStreamAttribute& at : a)
            if (at.name() == QLatin1String("id")) // r:id, whatever prefix the writer chose
                rid = at.value().toString();
        const QString target = targets.value(rid);
        // The fallback is numbered by position: the third sheet without a target becomes
        // "xl/worksheets/sheet3.xml", since names_ already holds three entries.
        parts_ << (target.isEmpty() ? QStringLiteral("xl/worksheets/sheet%1.xml").arg(names_.size()) : partOf(target));
    }
    if (x.hasError())
        unreadable(path_, QStringLiteral("workbook.xml 损坏（%1）").arg(x.errorString()));
}

QStringList Workbook::sharedStrings()
{
    // A workbook without shared strings gives an empty list. Its "s" cells then resolve to empty
    // text and are dropped by readXlsx.
    QStringList out;
    std::unique_ptr<QIODevice> f = open(QStringLiteral("xl/sharedStrings.xml"));
    if (!f)
        return out;
    QXmlStreamReader x(f.get());
    while (!x.atEnd()) {
        x.readNext();
        // Each <si> adds one entry, even when empty, so list positions match the indexes that "s"
        // cells store.
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            out << elementText(x);
    }
    if (x.hasError())
        unreadable(path_, QStringLiteral("sharedStrings.xml 损坏（%1）").arg(x.errorString()));
    return out;
}

// "B12" -> 1 (0-based column); -1 when the reference holds no letters.
int columnOf(QStringView ref)
{
    // Reads leading letters as bijective base 26 (A=1 … Z=26) and stops at the first non-letter.
    // For example, "AA7" gives 1·26+1 = 27, so column 26.
    int col = 0;
    int letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            col = col * 26 + (u - u'A' + 1);
        else if (u >= u'a' && u <= u'z')
            col = col * 26 + (u - u'a' + 1);
        else
            break;
        ++letters;
    }
    return letters == 0 ? -1 : col - 1;
}

// A stored number as a person would type it: whole numbers without exponent or decimals
// (barcodes, codes, serial dates), others in their shortest form.
QString numberText(const QString& raw)
{
    bool ok = false;
    const double v = raw.toDouble(&ok);
    // Text that is not a finite number comes back exactly as stored.
    if (!ok || !std::isfinite(v))
        return raw;
    // The 1e15 bound keeps the qint64 conversion exact. For example, "6.920356101001E12" becomes
    // "6920356101001".
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    // Fifteen significant digits hide binary noise: 12.500000000000002 prints as "12.5".
    return QString::number(v, 'g', 15);
}

TableInfo readXlsx(const QString& path, const QString& sheet, const TableRowHandler& handler)
{
    Workbook book(path);
    TableInfo info;
    info.format = QStringLiteral("xlsx");
    // The sheet is chosen and all shared strings are loaded before the sheet is streamed, because
    // cells refer to shared strings by index.
    const QString part = book.sheetPart(sheet, &info.sheet);
    const QStringList shared = book.sharedStrings();
    std::unique_ptr<QIODevice> f = book.open(part);
    if (!f)
        unreadable(path, QStringLiteral("工作表“%1”缺失").arg(info.sheet));
    QXmlStreamReader x(f.get());
    int rowNumber = 0;
    QStringList cells;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("row")) {
            const QStringView r = x.attributes().value(u"r"_s);
            // A row without an "r" attribute is numbered one past the previous row.
            rowNumber = r.isEmpty() ? rowNumber + 1 : r.toInt();
            cells.clear();
            // The column for a cell that has no reference: one past the previous cell, starting at
            // 0.
            int next = 0;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == QLatin1String("row"))
                    break;
                if (!x.isStartElement() || x.name() != QLatin1String("c"))
                    continue;
                const QXmlStreamAttributes a = x.attributes();
                int col = columnOf(a.value(u"r"_s));
                if (col < 0)
                    col = next;
                next = col + 1;
                const QString type = a.value(u"t"_s).toString();
                QString value;
                bool haveValue = false;
                // Reads up to </c>. <v> holds the raw value and <is> an inline rich string.
                while (!x.atEnd()) {
                    x.readNext();
                    if (x.isEndElement() && x.name() == QLatin1String("c"))
                        break;
                    if (!x.isStartElement())
                        continue;
                    if (x.name() == QLatin1String("v")) {
                        value = x.readElementText();
                        haveValue = true;
                    } else if (x.name() == QLatin1String("is")) {
                        value = elementText(x);
                        haveValue = true;
                    }
                }
                // A cell with no value, such as a formatted but empty cell, adds nothing, though
                // it still moves `next` on.
                if (!haveValue)
                    continue;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int i = value.toInt(&ok);
                    // A non-numeric or out-of-range shared-string index yields empty text, so the
                    // cell is dropped.
                    value = ok && i >= 0 && i < shared.size() ? shared.at(i) : QString();
                } else if (type.isEmpty() || type == QLatin1String("n")) {
                    value = numberText(value);
                }
                // Empty values never create cells, so rows never end in empty cells and an
                // all-empty row is not handed over.
                if (value.isEmpty())
                    continue;
                // Gaps are filled with empty texts: cells in A and C give ["x", "", "y"].
                while (cells.size() <= col)
                    cells << QString();
                cells[col] = value;
            }
            if (!cells.isEmpty()) {
                ++info.rows;
                handler(rowNumber, cells);
            }
        }
    }
    // The handler may already have seen earlier rows when a parse error throws here.
    if (x.hasError())
        unreadable(path, QStringLiteral("工作表“%1”损坏（%2）").arg(info.sheet, x.errorString()));
    return info;
}

// ---- csv ----

QString fromGb18030(const QByteArray& bytes, bool* ok)
{
    // Decodes the whole buffer in one stateless pass. Any invalid sequence sets hasError, and the
    // caller then ignores the text.
    QStringDecoder qt("GB18030", QStringDecoder::Flag::Stateless);
    if (qt.isValid()) {
        const QString s = qt(bytes);
        *ok = !qt.hasError();
        return s;
    }
    // Qt built without a GB18030 codec: glibc's iconv has one.
    *ok = false;
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return QString();
    // Each GB18030 sequence of k bytes becomes at most 2k UTF-8 bytes, so one iconv call fits the
    // whole conversion.
    QByteArray out(bytes.size() * 2 + 16, Qt::Uninitialized);
    // iconv takes char** for its input, but it does not write through it.
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // An error or unconverted trailing input, such as a cut-off sequence, counts as not GB18030.
    if (rc == size_t(-1) || inLeft != 0)
        return QString();
    // Keeps only the bytes iconv wrote.
    out.truncate(out.size() - qsizetype(outLeft));
    *ok = true;
    return QString::fromUtf8(out);
}

// Splits csv text into records; the separator is what the first line uses most of comma, tab, semicolon.
void splitCsv(const QString& text, const TableRowHandler& handler, TableInfo& info)
{
    // Counts separators on the first line outside quotes. Tab must beat commas strictly and at
    // least equal semicolons, semicolon must beat both, and otherwise comma is used. For example,
    // "a;b;c\td" gives ';', and an empty first line gives ','.
    QChar sep = QLatin1Char(',');
    {
        int comma = 0, tab = 0, semi = 0;
        bool quoted = false;
        for (QChar c : text) {
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
                break;
            else if (!quoted && c == QLatin1Char(','))
                ++comma;
            else if (!quoted && c == QLatin1Char('\t'))
                ++tab;
            else if (!quoted && c == QLatin1Char(';'))
                ++semi;
        }
        if (tab > comma && tab >= semi)
            sep = QLatin1Char('\t');
        else if (semi > comma && semi > tab)
            sep = QLatin1Char(';');
    }
    QStringList cells;
    QString field;
    bool quoted = false;
    bool any = false; // the record holds a character
    int record = 0;
    // `record` counts every record, blank ones included, starting at 1. A quoted field spanning
    // several lines still counts once.
    auto endRecord = [&] {
        cells << field;
        field.clear();
        ++record;
        // Whitespace-only records are not handed over, but they still advance the record number.
        bool empty = true;
        for (const QString& c : cells)
            if (!c.trimmed().isEmpty())
                empty = false;
        if (!empty) {
            // Only trailing empty cells go: "a,,b,," gives ["a", "", "b"].
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            ++info.rows;
            handler(record, cells);
        }
        cells.clear();
        any = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Inside quotes, "" yields one quote and a lone quote closes the field. Separators and
        // line breaks are kept as text. Text after the closing quote is appended, so "ab"c gives
        // abc.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; a"b stays a"b.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            any = true;
        } else if (c == sep) {
            cells << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CRLF ends one record. A lone CR or LF each end one, so "\n\n" yields a blank record.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
        } else {
            field += c;
            any = true;
        }
    }
    // Flushes a last line without a line ending. A file ending in a newline adds no extra record.
    if (any || !field.isEmpty())
        endRecord();
}

TableInfo readCsv(const QString& path, const TableRowHandler& handler)
{
    QFile f(path);
    if (!f.exists())
        unreadable(path, QStringLiteral("文件不存在"));
    if (!f.open(QIODevice::ReadOnly))
        unreadable(path, f.errorString());
    // The whole file is read before decoding because the encoding is judged from all its bytes.
    const QByteArray bytes = f.readAll();
    TableInfo info;
    info.format = QStringLiteral("csv");
    const QString text = decodeCsvBytes(bytes, &info.encoding);
    splitCsv(text, handler, info);
    return info;
}

bool isCsv(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is compared in lower case. Anything other than csv or txt, .xls included, goes to
    // readXlsx.
    return suffix == QLatin1String("csv") || suffix == QLatin1String("txt");
}

} // namespace

QString decodeCsvBytes(const QByteArray& bytes, QString* encoding)
{
    auto say = [&](const char* name) {
        if (encoding)
            *encoding = QString::fromLatin1(name);
    };
    // A UTF-8 byte-order mark is cut off before decoding, so it never reaches the first header
    // cell.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        say("UTF-8");
        return QString::fromUtf8(bytes.mid(3));
    }
    // The mark in either byte order tells the decoder which order to use.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Excel's "Unicode text" export: UTF-16 with a byte-order mark, tab separated.
        say("UTF-16");
        QStringDecoder d(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        QString s = d(bytes);
        // Any U+FEFF left at the start is dropped so it cannot stick to the first header.
        if (s.startsWith(QChar(0xFEFF)))
            s.remove(0, 1);
        return s;
    }
    // Strict UTF-8 comes first, so ASCII-only files and UTF-8 without a mark never go through
    // GB18030.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = utf8(bytes);
    if (!utf8.hasError()) {
        say("UTF-8");
        return s;
    }
    bool ok = false;
    const QString gb = fromGb18030(bytes, &ok);
    if (ok) {
        say("GB18030");
        return gb;
    }
    throw TillError(QStringLiteral("文件编码无法识别：请存为 UTF-8 或 GB18030（GBK）编码的 CSV 文件"));
}

TableInfo readTableFile(const QString& path, const QString& sheet, const TableRowHandler& row)
{
    // Chooses by suffix only. `sheet` is ignored for csv.
    if (isCsv(path))
        return readCsv(path, row);
    return readXlsx(path, sheet, row);
}

QStringList workbookSheets(const QString& path)
{
    if (isCsv(path))
        return {};
    // Opens the archive only to list names; it is released on return.
    return Workbook(path).names();
}

} // namespace till
