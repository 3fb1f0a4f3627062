// Report templates in the till's own format (text or HTML with fields and one repeating line block), and filling them.
#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTextDocument;

namespace till {

// The template format, the same for text and HTML templates:
//   {{name}}          a report variable; inside the line block a column of the line comes first
//   {{name|2}}        the same value as a number with 2 decimals (an empty value stays empty)
//   {{#lines}} … {{/lines}}   the line block, repeated once per line; at most one per template
//   {{row}}           inside the line block: the line's number, from 1
//   {{count}}         the number of lines
//   {{sum:column|2}}  the sum of a line column over all lines (decimals optional)
//   {{#if name}} … {{/if}}  shown only when the variable (or, in the line block, the column) is not empty;
//                     may hold the line block or sit inside it, and may nest
//   {{@page 80}}      paper 80 mm wide, as long as the content (receipt rolls); {{@page A4}} is the default
//   {{@margin 3}}     margins in millimetres (default 3 on rolls, 10 on A4)
//   {{@font 9}}       base font size in points (default 9)
// Values are inserted as text: in an HTML template they are escaped, so quotes or markup in a
// value show as themselves. A text template keeps its spaces and lines in a fixed-width font.

struct ReportPage {
    double widthMm = 0; // 0: A4 pages
    double marginMm = 10;
    double fontPt = 9;
    bool roll() const { return widthMm > 0; }
};

// What a report shows: named variables and the rows of its line block.
struct ReportData {
    QMap<QString, QString> variables;
    QList<QMap<QString, QString>> lines; // column name -> value as text
};

class ReportTemplate {
  public:
    enum class Kind { Html, Text };

    // Parses template text; a malformed template raises TillError naming `origin`.
    static ReportTemplate parse(const QString& text, Kind kind, const QString& origin);
    // report/<base>.html, else report/<base>.txt, in the program's folder; nothing when neither exists.
    static std::optional<ReportTemplate> load(const QString& baseName);

    const QString& origin() const { return origin_; }
    Kind kind() const { return kind_; }
    const ReportPage& page() const { return page_; }

    // The filled report as HTML (a text template becomes preformatted text).
    QString fill(const ReportData& data) const;

  private:
    struct Piece {
        enum Type { Literal, Field, BlockStart, BlockEnd, IfStart, IfEnd } type = Literal;
        QString text;      // literal text, or the field's (or the condition's) name
        int decimals = -1; // fields: fixed decimals, -1 for the value as it is
        bool sum = false;  // fields: sum of a line column
    };
    QString fillPieces(int from, int to, const ReportData& data, const QMap<QString, QString>* line, int row) const;
    // The index of the piece closing the block or condition opened at `start`.
    int matchingEnd(int start) const;
    static QString valueOf(const QString& name, const ReportData& data, const QMap<QString, QString>* line);
    QString fieldValue(const Piece& p, const ReportData& data, const QMap<QString, QString>* line, int row) const;

    QString origin_;
    Kind kind_ = Kind::Html;
    ReportPage page_;
    QList<Piece> pieces_;
};

// A filled report ready for the printer, a preview or a PDF file.
struct FilledReport {
    QString title; // the print job's name
    QString html;
    ReportPage page;
};
FilledReport fillReport(const ReportTemplate& tpl, const ReportData& data, const QString& title);

// Receipt-roll prints: report/<base>58 for the 58 mm roll, report/<base> for the 80 mm one; a folder
// without that template gets `builtInBody` laid out on a roll of that width.
ReportTemplate rollTemplate(const QString& base, bool narrow, const QString& builtInBody);
// The built-in layout alone: `builtInBody` on a 58 or 80 mm roll (2 mm margins, 7 or 9 point type).
ReportTemplate builtInRollTemplate(const QString& base, bool narrow, const QString& builtInBody);

// The report laid out as text `textWidthMm` wide (the paper less its margins).
std::unique_ptr<QTextDocument> layoutReport(const FilledReport& report, double textWidthMm);
// The paper length, margins included, a report needs on a roll.
double rollLengthMm(const FilledReport& report);
// Millimetres in the units a laid-out report measures in.
double mmToReportUnits(double mm);

} // namespace till
