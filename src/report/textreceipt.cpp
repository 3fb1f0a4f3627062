// ESC/POS text layout of filled reports: Qt's HTML reading gives the blocks and tables, laid out here in columns.
#include "report/textreceipt.h"

#include <QFont>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

#include "core/cleantext.h"
#include "core/error.h"

namespace till {

namespace {

// One stretch of text in one style.
struct Run {
    QString text;
    bool bold = false;
    bool big = false; // double width and height
};
using Line = QList<Run>;

// Prefixes of the bold and size commands emitted in escPosReport.
constexpr char kEsc = '\x1b';
constexpr char kGs = '\x1d';

// East Asian wide and full-width characters take two columns of the printer's font.
bool wide(char32_t c)
{
    // Code points in these ranges count two columns; all others, including emoji outside them and
    // combining marks, count one.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The characters of a text, surrogate pairs kept together.
QStringList characters(QStringView text)
{
    // A surrogate without its partner stays a character of its own.
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out << text.mid(i, 2).toString();
            ++i;
        } else {
            out << QString(text.at(i));
        }
    }
    return out;
}

int runColumns(const Run& r)
{
    // Big text is double width, so "合计" in the big style takes 2 × 2 × 2 = 8 columns.
    return textColumns(r.text) * (r.big ? 2 : 1);
}

int lineColumns(const Line& line)
{
    int w = 0;
    for (const Run& r : line)
        w += runColumns(r);
    return w;
}

void append(Line& line, const QString& text, bool bold, bool big)
{
    // Empty texts add nothing; a run of the same style as the last one extends it, keeping one run
    // per style change.
    if (text.isEmpty())
        return;
    if (!line.isEmpty() && line.last().bold == bold && line.last().big == big)
        line.last().text += text;
    else
        line.append(Run{text, bold, big});
}

// Breaks a line into lines of at most `width` columns; a continuation does not start with spaces.
QList<Line> wrap(const Line& logical, int width)
{
    // Works character by character, breaking before one that would pass `width`; a character wider
    // than the whole width still goes alone on a line. At width 5, "abcde fg" gives "abcde" and
    // "fg", the space at the break dropped. An empty logical line gives one empty line.
    QList<Line> out;
    Line current;
    int used = 0;
    for (const Run& r : logical) {
        const int unit = r.big ? 2 : 1;
        for (const QString& ch : characters(r.text)) {
            const int w = textColumns(ch) * unit;
            if (used + w > width && used > 0) {
                out.append(current);
                current.clear();
                used = 0;
            }
            if (used == 0 && !out.isEmpty() && ch == QLatin1String(" "))
                continue;
            append(current, ch, r.bold, r.big);
            used += w;
        }
    }
    out.append(current);
    return out;
}

Line aligned(const Line& line, int width, Qt::Alignment align)
{
    // Clamped at 0 so an over-wide line gets no padding. Width 32, 9 columns of text: free 23,
    // centred 11 left and 12 right, right-aligned 23 left.
    const int free = std::max(0, width - lineColumns(line));
    int left = 0;
    if (align & Qt::AlignRight)
        left = free;
    else if (align & Qt::AlignHCenter)
        left = free / 2;
    Line out;
    append(out, QString(left, QLatin1Char(' ')), false, false);
    for (const Run& r : line)
        append(out, r.text, r.bold, r.big);
    // Padding to the full width lines table cells up column by column.
    append(out, QString(free - left, QLatin1Char(' ')), false, false);
    return out;
}

bool isRule(const QTextBlock& b)
{
    // Qt's HTML reading turns a horizontal rule into a block carrying this property.
    return b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

class Layout {
  public:
    // `basePt_` is the template's font size, against which big text is recognised.
    Layout(const FilledReport& report) : columns_(escPosColumns(report.page)), basePt_(report.page.fontPt) {}

    QList<Line> run(const QTextDocument& doc)
    {
        frame(doc.rootFrame());
        // Only lines with no columns at all are dropped; space-padded lines stay and lose their
        // spaces in escPosReport.
        while (!lines_.isEmpty() && lineColumns(lines_.last()) == 0)
            lines_.removeLast();
        return lines_;
    }

  private:
    // A block's text split at its line breaks, each piece in its styles.
    QList<Line> logicalLines(const QTextBlock& b) const
    {
        QList<Line> out{Line()};
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat fmt = f.charFormat();
            // DemiBold or heavier, so both bold and semibold text print bold.
            const bool bold = fmt.fontWeight() >= QFont::DemiBold;
            // At least 1.5 pt above the base: with 9 pt, 10.5 pt is big and 10 pt is not; text
            // with no size set reads 0 and is never big.
            const bool big = fmt.fontPointSize() >= basePt_ + 1.5;
            QString text = f.text();
            // Normalised so the printer gets plain spaces, images leave no character, and every
            // kind of break becomes a line separator to split on.
            text.replace(QChar::Nbsp, QLatin1Char(' '));
            text.replace(QChar::Tabulation, QLatin1Char(' '));
            text.remove(QChar::ObjectReplacementCharacter);
            text.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            const QStringList parts = text.split(QChar::LineSeparator);
            for (qsizetype i = 0; i < parts.size(); ++i) {
                // Every piece after the first starts a new line, so "a<br>b" gives two lines and a
                // trailing "<br>" one empty line.
                if (i > 0)
                    out.append(Line());
                append(out.last(), parts.at(i), bold, big);
            }
        }
        return out;
    }

    // A block laid out `width` columns wide; nothing for an empty block, dashes for a rule.
    QList<Line> blockLines(const QTextBlock& b, int width) const
    {
        // A rule fills whatever width it is given: 48 dashes on the full roll, a cell's width
        // inside a table.
        if (isRule(b))
            return {Line{Run{QString(width, QLatin1Char('-')), false, false}}};
        // An empty paragraph gives no line at all; a block holding only a line break is not empty
        // and gives blank lines.
        if (b.text().isEmpty())
            return {};
        QList<Line> out;
        for (const Line& logical : logicalLines(b))
            for (const Line& l : wrap(logical, width))
                out.append(aligned(l, width, b.blockFormat().alignment()));
        return out;
    }

    // The widest unwrapped line in the cell; rules are skipped because they take any width.
    int naturalWidth(const QTextTableCell& cell) const
    {
        int w = 0;
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
            const QTextBlock b = it.currentBlock();
            if (!b.isValid() || isRule(b))
                continue;
            for (const Line& l : logicalLines(b))
                w = std::max(w, lineColumns(l));
        }
        return w;
    }

    QList<Line> cellLines(const QTextTableCell& cell, int width) const
    {
        QList<Line> out;
        for (auto it = cell.begin(); !it.atEnd(); ++it)
            if (const QTextBlock b = it.currentBlock(); b.isValid())
                out += blockLines(b, width);
        return out;
    }

    // Judged by the cell's first block only.
    static bool rightAligned(const QTextTableCell& cell)
    {
        const QTextBlock b = cell.firstCursorPosition().block();
        return b.blockFormat().alignment() & Qt::AlignRight;
    }

    // Column widths that fill the roll: spare room shared out in proportion; when the table is too
    // wide, right-aligned columns (amounts) keep their width and the text columns give way and wrap.
    QList<int> columnWidths(QTextTable* t) const
    {
        // Only cells starting at this row and column with a span of one set a column's natural
        // width; spanning cells never widen columns. A column becomes a text column when any such
        // non-empty cell is not right-aligned.
        const int n = t->columns();
        QList<int> natural(n, 0);
        QList<bool> text(n, false);
        for (int r = 0; r < t->rows(); ++r)
            for (int c = 0; c < n; ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                if (cell.row() != r || cell.column() != c || cell.columnSpan() != 1)
                    continue;
                natural[c] = std::max(natural[c], naturalWidth(cell));
                if (!rightAligned(cell) && naturalWidth(cell) > 0)
                    text[c] = true;
            }
        // One space separates neighbouring columns: 48 columns and 3 table columns leave 46.
        const int room = columns_ - (n - 1);
        int sum = 0;
        for (int w : natural)
            sum += w;
        QList<int> widths = natural;
        if (sum <= room) {
            int given = 0;
            for (int c = 0; c < n; ++c) {
                // Spare room is shared in proportion, rounded down, the remainder handed out one
                // column at a time from the left. Room 46, natural 10, 4, 6: spare 26 gives 23, 9,
                // 13 = 45, then the first gets one more, 24. All-empty columns share the room
                // evenly: 16, 15, 15.
                widths[c] += sum > 0 ? (room - sum) * natural[c] / sum : 0;
                given += widths[c];
            }
            for (int c = 0; given < room; c = (c + 1) % n, ++given)
                ++widths[c];
            return widths;
        }
        // Too wide: the widest text column gives a column at a time, so codes and short texts keep
        // their width and long names wrap; amounts give way only when text alone cannot make room.
        int fixed = 0;
        int textColumnCount = 0;
        for (int c = 0; c < n; ++c)
            if (!text[c])
                fixed += natural[c];
            else
                ++textColumnCount;
        // Amounts stay fixed only if the text columns can keep 4 columns each in what the amounts
        // leave.
        const bool amountsFit = textColumnCount > 0 && room - fixed >= 4 * textColumnCount;
        int total = sum;
        // One column comes off the widest eligible column per pass, never below 1. Room 46, code
        // 8, name 30 (text), qty 4, amount 10 (right-aligned): fixed 14, 32 ≥ 8, so the name
        // shrinks to 24. The loop stops when no eligible column is wider than 1.
        while (total > room) {
            int widest = -1;
            for (int c = 0; c < n; ++c)
                if ((!amountsFit || text[c]) && widths[c] > 1 && (widest < 0 || widths[c] > widths[widest]))
                    widest = c;
            if (widest < 0)
                break;
            --widths[widest];
            --total;
        }
        return widths;
    }

    void table(QTextTable* t)
    {
        const QList<int> widths = columnWidths(t);
        for (int r = 0; r < t->rows(); ++r) {
            QList<QList<Line>> cells;
            QList<int> cellWidths;
            int height = 0;
            for (int c = 0; c < t->columns();) {
                const QTextTableCell cell = t->cellAt(r, c);
                // A spanning cell gets its columns' widths plus the spaces between them: span 2
                // over 24 and 9 gives 34, so it lines up with the rows below.
                const int span = std::max(1, cell.columnSpan());
                int w = span - 1;
                for (int k = c; k < c + span && k < widths.size(); ++k)
                    w += widths[k];
                // A cell continuing from an earlier row is left empty and comes out as spaces.
                cells.append(cell.row() == r ? cellLines(cell, w) : QList<Line>());
                cellWidths.append(w);
                // The row is as tall as its tallest cell; shorter cells are filled with lines of
                // spaces of their width.
                height = std::max(height, int(cells.last().size()));
                c += span;
            }
            for (int i = 0; i < height; ++i) {
                Line line;
                for (int k = 0; k < cells.size(); ++k) {
                    if (k > 0)
                        append(line, QStringLiteral(" "), false, false);
                    const Line part =
                        i < cells[k].size() ? cells[k][i] : Line{Run{QString(cellWidths[k], QLatin1Char(' '))}};
                    for (const Run& run : part)
                        append(line, run.text, run.bold, run.big);
                }
                lines_.append(line);
            }
        }
    }

    void frame(QTextFrame* f)
    {
        for (auto it = f->begin(); !it.atEnd(); ++it) {
            // Tables are laid out row by row, other nested frames recursively, blocks at the full
            // roll width.
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* t = qobject_cast<QTextTable*>(child))
                    table(t);
                else
                    frame(child);
            } else {
                lines_ += blockLines(it.currentBlock(), columns_);
            }
        }
    }

    int columns_;
    double basePt_;
    QList<Line> lines_;
};

QByteArray encoded(const QString& text)
{
    // Checked once per process; without the codec every print raises TillError rather than sending
    // mangled text.
    static const bool available = QStringEncoder("GB18030").isValid();
    if (!available)
        throw TillError(QStringLiteral("系统不支持GB18030编码，无法向小票打印机打印中文！"));
    // The text is cleaned before encoding, and the comment below rests on that.
    QStringEncoder enc("GB18030");
    // Only the layout's own commands reach the printer: no byte of the text is a control code
    // (GB18030 never encodes a printable character with one).
    return enc.encode(cleanText(text));
}

QByteArray barcodeBytes(const QString& data, int columns)
{
    QByteArray ascii;
    for (QChar c : data) {
        // A character outside printable ASCII drops the whole barcode instead of raising an error.
        if (c.unicode() < 32 || c.unicode() > 126)
            return {}; // CODE128 set B holds printable ASCII only
        ascii += char(c.unicode());
    }
    // Empty or longer than 60 characters: no barcode.
    if (ascii.isEmpty() || ascii.size() > 60)
        return {};
    // Ten characters give (10 + 3) × 11 + 2 = 145 modules; 384 dots / 145 is 2, so the module
    // width is 2, while 30 characters give 365 modules and width 1.
    const int modules = (int(ascii.size()) + 3) * 11 + 2;
    // Dots per line are taken as 576 for a 48-column roll and 384 otherwise.
    const int dots = columns >= 48 ? 576 : 384;
    const char moduleWidth = dots / modules >= 2 ? 2 : 1;
    QByteArray out;
    out += QByteArray("\x1b\x61\x01", 3);                                                     // centred
    out += QByteArray("\x1d\x68\x50", 3);                                                     // 80 dots high
    out += QByteArray("\x1d\x77", 2) + moduleWidth;                                           // module width
    out += QByteArray("\x1d\x48\x02", 3);                                                     // the text under the bars
    // The length byte counts the two set characters too: "A123" gives 6.
    out += QByteArray("\x1d\x6b\x49", 3) + char(ascii.size() + 2) + QByteArray("{B") + ascii; // CODE128, set B
    out += '\n';
    out += QByteArray("\x1b\x61\x00", 3);
    return out;
}

QByteArray qrBytes(const QString& data)
{
    // Cleaned and sent as UTF-8; nothing is printed for empty data or more than 700 bytes.
    const QByteArray utf8 = cleanText(data).toUtf8();
    if (utf8.isEmpty() || utf8.size() > 700)
        return {};
    // The length counts 3 bytes besides the data and is sent low byte first: 300 bytes give 303,
    // sent as 0x2F then 0x01.
    const int len = int(utf8.size()) + 3;
    QByteArray out;
    out += QByteArray("\x1b\x61\x01", 3);
    out += QByteArray("\x1d\x28\x6b\x04\x00\x31\x41\x32\x00", 9); // model 2
    out += QByteArray("\x1d\x28\x6b\x03\x00\x31\x43\x05", 8);     // module size 5 dots
    out += QByteArray("\x1d\x28\x6b\x03\x00\x31\x45\x31", 8);     // error correction M
    out += QByteArray("\x1d\x28\x6b", 3) + char(len & 0xff) + char(len >> 8) + QByteArray("\x31\x50\x30", 3) + utf8;
    out += QByteArray("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8); // print it
    out += '\n';
    out += QByteArray("\x1b\x61\x00", 3);
    return out;
}

} // namespace

int escPosColumns(const ReportPage& page)
{
    // A 58 mm roll gets 32 columns; an 80 mm roll and A4 (width 0) get 48.
    return page.widthMm > 0 && page.widthMm < 70 ? 32 : 48;
}

// Uses the same wide ranges as wrapping: "合计12" is 2 + 2 + 1 + 1 = 6 columns.
int textColumns(QStringView text)
{
    int w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        w += wide(c) ? 2 : 1;
    }
    return w;
}

// Reads the filled HTML back through QTextDocument, lays it out in printer columns, then writes
// each line with bold and size commands only where the style changes, followed by the optional
// barcode and QR code and the feed and cut.
QByteArray escPosReport(const FilledReport& report, const EscPosFoot& foot)
{
    QTextDocument doc;
    doc.setHtml(report.html);
    const QList<Line> lines = Layout(report).run(doc);

    QByteArray out;
    out += QByteArray("\x1b\x40", 2); // initialise
    out += QByteArray("\x1c\x26", 2); // Chinese characters from the printer's own font
    // Each line is a copy, so trimming it leaves the layout untouched.
    for (Line line : lines) {
        // Trailing blanks carry nothing on paper.
        while (!line.isEmpty()) {
            Run& last = line.last();
            while (last.text.endsWith(QLatin1Char(' ')))
                last.text.chop(1);
            if (!last.text.isEmpty())
                break;
            line.removeLast();
        }
        // Style starts plain on each line and is reset at its end, so no line inherits another's
        // bold or size.
        bool bold = false, big = false;
        for (const Run& r : line) {
            if (r.bold != bold) {
                out += QByteArray(1, kEsc) + 'E' + char(r.bold ? 1 : 0);
                bold = r.bold;
            }
            if (r.big != big) {
                // 0x11 sets the big style of a run (double width and height), 0x00 returns to
                // normal.
                out += QByteArray(1, kGs) + '!' + char(r.big ? 0x11 : 0x00);
                big = r.big;
            }
            out += encoded(r.text);
        }
        if (bold)
            out += QByteArray(1, kEsc) + 'E' + char(0);
        if (big)
            out += QByteArray(1, kGs) + '!' + char(0);
        out += '\n';
    }
    const int columns = escPosColumns(report.page);
    // Barcode and QR code follow the text; either adds nothing when its data cannot be encoded.
    if (!foot.barcode.isEmpty())
        out += barcodeBytes(foot.barcode, columns);
    if (!foot.qrCode.isEmpty())
        out += qrBytes(foot.qrCode);
    out += QByteArray("\x1b\x64\x04", 3); // feed past the cutter
    out += QByteArray("\x1d\x56\x01", 3); // partial cut
    return out;
}

} // namespace till
