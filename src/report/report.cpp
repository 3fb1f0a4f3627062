// Report templates: parsing, filling with variables and lines, and laying the result out on paper.
#include "report/report.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <cmath>
#include <vector>

#include "core/cleantext.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"

namespace till {

namespace {

// Piece text of the line block's start and end markers; only the piece type is ever tested, so the
// name does not steer filling.
const QString kLinesName = QStringLiteral("lines");

// Declared noreturn so parse can chain its checks without else branches; the message carries
// `origin`, the file path or the built-in name, so the user can tell which template failed.
[[noreturn]] void malformed(const QString& origin, const QString& what)
{
    throw TillError(QStringLiteral("报表模板格式错误：%1\r\n%2").arg(origin, what));
}

// Text units of a document that has no paint device of its own: the pixels Qt lays fonts out
// in, which the printing code scales back onto the paper.
double documentDpi()
{
    // A process forced to 96 DPI lays out documents at 96 regardless of the screen, so the
    // conversions must use the same figure.
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    // Rounded logical DPI of the primary screen; with no primary screen at all, 100 is used.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return qRound(screen->logicalDotsPerInchX());
    return 100;
}

} // namespace

double mmToReportUnits(double mm)
{
    // At 96 DPI an 80 mm text width is 80 / 25.4 * 96 ≈ 302.4 units.
    return mm / 25.4 * documentDpi();
}

namespace {

double docToMm(double units)
{
    // Inverse of mmToReportUnits at the same DPI, so a height measured in document units turns
    // back into paper millimetres: 302.4 units at 96 DPI is 80 mm.
    return units / documentDpi() * 25.4;
}

} // namespace

// Scans the text once, left to right, for "{{ … }}" tags; text between tags becomes literal
// pieces, each tag a directive, a block or condition marker, or a field. The result is a flat
// piece list whose markers are paired later by depth in matchingEnd, which is why every imbalance
// must be rejected here.
ReportTemplate ReportTemplate::parse(const QString& text, Kind kind, const QString& origin)
{
    ReportTemplate t;
    t.origin_ = origin;
    t.kind_ = kind;
    bool marginGiven = false;
    bool inBlock = false;
    bool hadBlock = false;
    qsizetype at = 0;
    auto literal = [&](const QString& s) {
        if (s.isEmpty())
            return;
        // Adjacent literals merge, e.g. the text before and after a directive that sat mid-line
        // ends up in one piece.
        if (!t.pieces_.isEmpty() && t.pieces_.last().type == Piece::Literal)
            t.pieces_.last().text += s;
        else
            t.pieces_.append(Piece{Piece::Literal, s, -1, false});
    };
    // A tag that ends its line takes the line break with it, so directives and the block's
    // markers on lines of their own leave no empty lines in a text template.
    auto skipNewline = [&] {
        if (at < text.size() && text.at(at) == QLatin1Char('\n'))
            ++at;
    };
    // Open blocks, innermost last: the index of an "if" piece, or -1 for the line block.
    std::vector<int> openIfs;
    // Exactly one name after "#if"; "#if a b" fails here and then fails the field pattern too, so
    // it is reported as an unknown field.
    static const QRegularExpression ifRe(QStringLiteral("^#if\\s+([A-Za-z_][A-Za-z0-9_]*)$"));
    // Optional "sum:", a name, and optionally "|" with a single digit, so decimals run 0 to 9;
    // "{{price|10}}" does not match and is malformed.
    static const QRegularExpression fieldRe(QStringLiteral("^(sum:)?([A-Za-z_][A-Za-z0-9_]*)(?:\\|(\\d))?$"));
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), at);
        if (open < 0) {
            literal(text.mid(at));
            break;
        }
        literal(text.mid(at, open - at));
        const qsizetype close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            malformed(origin, QStringLiteral("“{{”没有对应的“}}”"));
        // Trimmed, so "{{ name }}" and "{{name}}" are the same field.
        const QString tag = text.mid(open + 2, close - open - 2).trimmed();
        at = close + 2;
        if (tag.startsWith(QLatin1Char('@'))) {
            const QStringList words = tag.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString arg = words.value(1);
            bool ok = false;
            const double v = arg.toDouble(&ok);
            // Each setting needs exactly two words and a value in range: page "A4" or 20–400 mm,
            // margin 0–50 mm, font 4–72 pt; "{{@page 58}}" gives a 58 mm roll. A later directive
            // of the same name overwrites an earlier one.
            if (words.size() == 2 && words[0] == QLatin1String("page") &&
                arg.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
                t.page_.widthMm = 0;
            else if (words.size() == 2 && words[0] == QLatin1String("page") && ok && v >= 20 && v <= 400)
                t.page_.widthMm = v;
            else if (words.size() == 2 && words[0] == QLatin1String("margin") && ok && v >= 0 && v <= 50) {
                t.page_.marginMm = v;
                marginGiven = true;
            } else if (words.size() == 2 && words[0] == QLatin1String("font") && ok && v >= 4 && v <= 72)
                t.page_.fontPt = v;
            else
                malformed(origin, QStringLiteral("无法识别的设置“%1”").arg(tag));
            skipNewline();
            continue;
        }
        if (tag == QLatin1String("#lines")) {
            // `hadBlock` also rejects a second block opened after the first one closed.
            if (inBlock || hadBlock)
                malformed(origin, QStringLiteral("只能有一个明细区“{{#lines}}”"));
            inBlock = true;
            hadBlock = true;
            // The -1 entry lets "/if" refuse to close the line block and "/lines" refuse to close
            // a condition.
            openIfs.push_back(-1);
            t.pieces_.append(Piece{Piece::BlockStart, kLinesName, -1, false});
            skipNewline();
            continue;
        }
        if (tag == QLatin1String("/lines")) {
            if (!inBlock)
                malformed(origin, QStringLiteral("“{{/lines}}”之前没有“{{#lines}}”"));
            // The innermost entry is a condition opened inside the block and not yet closed.
            if (openIfs.back() >= 0)
                malformed(origin, QStringLiteral("“{{#if}}”在明细区结束前没有结束“{{/if}}”"));
            openIfs.pop_back();
            inBlock = false;
            t.pieces_.append(Piece{Piece::BlockEnd, kLinesName, -1, false});
            skipNewline();
            continue;
        }
        const QRegularExpressionMatch ifMatch = ifRe.match(tag);
        if (ifMatch.hasMatch()) {
            // The index is taken before the append, so it is exactly the position of the IfStart
            // piece.
            openIfs.push_back(int(t.pieces_.size()));
            t.pieces_.append(Piece{Piece::IfStart, ifMatch.captured(1), -1, false});
            skipNewline();
            continue;
        }
        if (tag == QLatin1String("/if")) {
            // A condition opened outside the line block cannot be closed inside it, since the
            // block's -1 is then innermost.
            if (openIfs.empty() || openIfs.back() < 0)
                malformed(origin, QStringLiteral("“{{/if}}”之前没有“{{#if …}}”"));
            openIfs.pop_back();
            t.pieces_.append(Piece{Piece::IfEnd, QString(), -1, false});
            skipNewline();
            continue;
        }
        const QRegularExpressionMatch m = fieldRe.match(tag);
        if (!m.hasMatch())
            malformed(origin, QStringLiteral("无法识别的字段“{{%1}}”").arg(tag));
        // Group 3 is the single decimal digit, -1 when absent; group 1 present means a column sum.
        Piece p{Piece::Field, m.captured(2), m.captured(3).isEmpty() ? -1 : m.captured(3).toInt(),
                !m.captured(1).isEmpty()};
        t.pieces_.append(p);
    }
    if (inBlock)
        malformed(origin, QStringLiteral("明细区“{{#lines}}”没有结束“{{/lines}}”"));
    if (!openIfs.empty())
        malformed(origin, QStringLiteral("“{{#if}}”没有结束“{{/if}}”"));
    // Applied after the whole text, so "@margin" counts wherever it stands relative to "@page":
    // "{{@page 80}}" alone gives 3 mm margins, an A4 template 10 mm.
    if (!marginGiven)
        t.page_.marginMm = t.page_.roll() ? 3 : 10;
    return t;
}

ReportTemplate rollTemplate(const QString& base, bool narrow, const QString& builtInBody)
{
    // For base "receipt", narrow tries receipt58.html then receipt58.txt. Only a missing file
    // falls back to the built-in body; an unreadable or malformed file raises TillError.
    if (auto t = ReportTemplate::load(narrow ? base + QStringLiteral("58") : base))
        return *t;
    return builtInRollTemplate(base, narrow, builtInBody);
}

ReportTemplate builtInRollTemplate(const QString& base, bool narrow, const QString& builtInBody)
{
    // The built-in body is parsed after this head, so its own page, margin or font directives
    // would override these; narrow gives "{{@page 58}}", "{{@margin 2}}", "{{@font 7}}".
    const QString head =
        QStringLiteral("{{@page %1}}\n{{@margin 2}}\n{{@font %2}}\n").arg(narrow ? 58 : 80).arg(narrow ? 7 : 9);
    return ReportTemplate::parse(head + builtInBody, ReportTemplate::Kind::Html, base + QStringLiteral(" (built-in)"));
}

std::optional<ReportTemplate> ReportTemplate::load(const QString& baseName)
{
    // HTML is tried first; when both files exist the text one is never read.
    for (const auto& [suffix, kind] :
         {std::pair{QStringLiteral(".html"), Kind::Html}, std::pair{QStringLiteral(".txt"), Kind::Text}}) {
        const QString path = tillPath(QStringLiteral("report/") + baseName + suffix);
        QFile f(path);
        // Checked before opening so that an absent file means "no template" rather than an error;
        // a directory of that name is skipped too.
        if (!QFileInfo(path).isFile())
            continue;
        if (!f.open(QIODevice::ReadOnly))
            throw TillError(QStringLiteral("报表模板无法读取：%1").arg(path));
        return parse(QString::fromUtf8(f.readAll()), kind, path);
    }
    return std::nullopt;
}

// Counts nested openings until a closing at depth zero, e.g. pieces IfStart, BlockStart, Field,
// BlockEnd, IfEnd: from 0, the BlockEnd only lowers depth from 1 to 0, and the IfEnd at 4 is
// returned. The loop has no bound, relying on parse's balance checks.
int ReportTemplate::matchingEnd(int start) const
{
    int depth = 0;
    for (int i = start + 1;; ++i) {
        const Piece::Type type = pieces_.at(i).type;
        if (type == Piece::IfStart || type == Piece::BlockStart)
            ++depth;
        else if ((type == Piece::IfEnd || type == Piece::BlockEnd) && depth-- == 0)
            return i;
    }
}

QString ReportTemplate::valueOf(const QString& name, const ReportData& data, const QMap<QString, QString>* line)
{
    // Inside the line block a column shadows a variable of the same name; a name found in neither
    // gives an empty string.
    if (line && line->contains(name))
        return line->value(name);
    return data.variables.value(name);
}

QString ReportTemplate::fieldValue(const Piece& p, const ReportData& data, const QMap<QString, QString>* line,
                                   int row) const
{
    QString value;
    // Sums always run over every line of the data, whether the field stands inside the line block
    // or outside it.
    if (p.sum) {
        double total = 0;
        for (const auto& l : data.lines)
            total += toNum(l.value(p.text));
        value = p.decimals >= 0 ? fmtNum(total, p.decimals) : numText(roundTo(total, 8));
    } else {
        // "row" is special only inside the block; elsewhere it is looked up like any name. Outside
        // a "count" variable, "count" is the line count even inside the block, so a column named
        // count is reached only when such a variable exists.
        if (line && p.text == QLatin1String("row"))
            value = QString::number(row);
        else if (p.text == QLatin1String("count") && !data.variables.contains(p.text))
            value = QString::number(data.lines.size());
        else
            value = valueOf(p.text, data, line);
        // A blank value stays blank, so "{{price|2}}" on an empty price prints nothing rather than
        // a zero.
        if (p.decimals >= 0 && !value.trimmed().isEmpty())
            value = fmtNum(toNum(value), p.decimals);
    }
    // A value from the database or a typed field never steers the printer or the text direction.
    const QString shown = cleanText(value);
    // Text templates are not escaped here because fill escapes their whole output, literals
    // included.
    return kind_ == Kind::Html ? shown.toHtmlEscaped() : shown;
}

// Fills pieces in [from, to); conditions and the line block recurse on their inner range, then
// jump `i` to the matching end so the inner pieces are not filled a second time at this level.
QString ReportTemplate::fillPieces(int from, int to, const ReportData& data, const QMap<QString, QString>* line,
                                   int row) const
{
    QString out;
    for (int i = from; i < to; ++i) {
        const Piece& p = pieces_.at(i);
        switch (p.type) {
        case Piece::Literal:
            out += p.text;
            break;
        case Piece::Field:
            out += fieldValue(p, data, line, row);
            break;
        case Piece::IfStart: {
            const int end = matchingEnd(i);
            // Inside the block the condition sees the current line's column first; a value of only
            // spaces counts as empty.
            if (!valueOf(p.text, data, line).trimmed().isEmpty())
                out += fillPieces(i + 1, end, data, line, row);
            i = end;
            break;
        }
        case Piece::BlockStart: {
            const int end = matchingEnd(i);
            int n = 0;
            for (const auto& l : data.lines)
                out += fillPieces(i + 1, end, data, &l, ++n);
            i = end;
            break;
        }
        // End pieces are never reached through the jumps above and add nothing.
        case Piece::BlockEnd:
        case Piece::IfEnd:
            break;
        }
    }
    return out;
}

QString ReportTemplate::fill(const ReportData& data) const
{
    const QString body = fillPieces(0, int(pieces_.size()), data, nullptr, 0);
    if (kind_ == Kind::Html)
        return body;
    // Wrapping in a monospace pre keeps the text template's spaces and line breaks; escaping the
    // whole body makes any markup in a text template print as itself.
    return QStringLiteral("<pre style=\"font-family: monospace;\">") + body.toHtmlEscaped() + QStringLiteral("</pre>");
}

FilledReport fillReport(const ReportTemplate& tpl, const ReportData& data, const QString& title)
{
    return FilledReport{title, tpl.fill(data), tpl.page()};
}

std::unique_ptr<QTextDocument> layoutReport(const FilledReport& report, double textWidthMm)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // The style hint lets Qt choose another sans-serif font when that family is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(report.page.fontPt);
    doc->setDefaultFont(font);
    doc->setHtml(report.html);
    // Width in the same DPI-based units that docToMm uses in rollLengthMm, so the measured height
    // converts back consistently.
    doc->setTextWidth(mmToReportUnits(textWidthMm));
    return doc;
}

double rollLengthMm(const FilledReport& report)
{
    // An 80 mm roll with 3 mm margins lays out 74 mm of text.
    const double textWidth = report.page.widthMm - 2 * report.page.marginMm;
    // A height of 500 units at 96 DPI is 132.3 mm, rounded up to 133, plus 1 spare and 2 × 3 mm
    // margins: 140 mm.
    const auto doc = layoutReport(report, textWidth);
    // Whole millimetres with one to spare, so rounding never spills a line onto a second page.
    return std::ceil(docToMm(doc->size().height())) + 1 + 2 * report.page.marginMm;
}

} // namespace till
