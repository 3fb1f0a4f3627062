// The report layer: the template format (fields, the line block, sums, escaping, malformed templates),
// loading from report/, and real PDF output read back with pdftotext.
#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/error.h"
#include "report/report.h"
#include "report/ui/reportprint.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Two-line sample: the note holds a quote and markup for the escaping checks, and the variable
// amount shares its name with a line column so the tests can show which one wins.
ReportData sample()
{
    ReportData d;
    d.variables = {{u"title"_s, QStringLiteral("康宁大药房")},
                   {u"note"_s, QStringLiteral("O'Brien <b>&</b>")},
                   {u"amount"_s, u"12.5"_s}};
    // Line amounts are 30 and 7.65, so sum:amount is 37.65 and sum:qty is 3 + 1.5 = 4.5; the
    // fractional quantity checks that sums are not rounded to integers.
    d.lines = {{{u"name"_s, QStringLiteral("阿莫西林胶囊")},
                {u"qty"_s, u"3"_s},
                {u"price"_s, u"10"_s},
                {u"amount"_s, u"30"_s}},
               {{u"name"_s, QStringLiteral("维生素C片")},
                {u"qty"_s, u"1.5"_s},
                {u"price"_s, u"5.1"_s},
                {u"amount"_s, u"7.65"_s}}};
    return d;
}

// The text of a PDF file, whitespace removed (pdftotext spaces CJK text as it likes).
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // On a timeout or a non-zero exit it returns a marker that no expected text contains, so the
    // caller's check fails and prints the marker.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // Removing all whitespace lets checks such as "合计97.65" match however pdftotext spaces the
    // words.
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

// "58 x 80 mm" style page size of the first page, from pdfinfo.
QSizeF pdfPageMm(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    // pdfinfo gives the size in points, and the conversion is pts / 72 * 25.4; for example a 58 mm
    // roll is about 164.4 pts.
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toDouble() / 72 * 25.4, m.captured(2).toDouble() / 72 * 25.4};
}

} // namespace

// Each slot is a separate Qt Test case, and the _data slots feed rows to the slot of the same
// name.
class TstReport : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void fillsFieldsLinesAndSums();
    void conditionsShowWhatIsThere_data();
    void conditionsShowWhatIsThere();
    void textTemplateKeepsLayout();
    void malformedTemplatesAreRefused_data();
    void malformedTemplatesAreRefused();
    void loadsHtmlBeforeText();
    void printsCopiesAsPdf();
    void noPrinterIsAnError();
};

void TstReport::fillsFieldsLinesAndSums()
{
    const auto t = ReportTemplate::parse(
        QStringLiteral("<h1>{{title}}</h1>{{note}}\n"
                       "{{#lines}}<p>{{row}}|{{name}}|{{price|2}}|{{amount}}|{{title}}</p>{{/lines}}"
                       "<p>{{count}}|{{sum:qty}}|{{sum:amount|2}}|{{amount|1}}|{{missing}}|{{missing|2}}</p>"),
        ReportTemplate::Kind::Html, u"t"_s);
    // The same parsed template is filled twice, once with sample() and once with empty data, so
    // fill leaves the template unchanged.
    const QString html = t.fill(sample());
    // Quotes and markup in a value show as themselves; a line's column wins over a variable of the same name.
    QVERIFY(html.contains(QStringLiteral("<h1>康宁大药房</h1>O&#x27;Brien &lt;b&gt;&amp;&lt;/b&gt;")) ||
            html.contains(QStringLiteral("<h1>康宁大药房</h1>O'Brien &lt;b&gt;&amp;&lt;/b&gt;")));
    // row counts from 1, price|2 pads 10 to 10.00 and 5.1 to 5.10, and amount without decimals
    // stays as given.
    QVERIFY2(html.contains(
                 QStringLiteral("<p>1|阿莫西林胶囊|10.00|30|康宁大药房</p><p>2|维生素C片|5.10|7.65|康宁大药房</p>")),
             qPrintable(html));
    // Outside the block: count 2, sum:qty 4.5, sum:amount|2 37.65, the amount variable 12.5 under
    // |1, and a missing field is empty even with decimals.
    QVERIFY2(html.contains(QStringLiteral("<p>2|4.5|37.65|12.5||</p>")), qPrintable(html));

    // No lines: the block vanishes and the sums are zero.
    QVERIFY(t.fill(ReportData{}).contains(QStringLiteral("<p>0|0|0.00|||</p>")));
}

void TstReport::conditionsShowWhatIsThere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filled");
    QTest::newRow("variable there") << u"a{{#if title}}[{{title}}]{{/if}}b"_s << QStringLiteral("a[康宁大药房]b");
    QTest::newRow("variable missing") << u"a{{#if missing}}[{{missing}}]{{/if}}b"_s << u"ab"_s;
    QTest::newRow("variable blank") << u"a{{#if blank}}x{{/if}}b"_s << u"ab"_s;
    QTest::newRow("line column per line") << u"{{#lines}}{{name}}{{#if batch}}/{{batch}}{{/if}};{{/lines}}"_s
                                          << QStringLiteral("阿莫西林胶囊/B1;维生素C片;");
    QTest::newRow("nested") << u"{{#if title}}<{{#if note}}n{{/if}}{{#if missing}}m{{/if}}>{{/if}}"_s << u"<n>"_s;
    QTest::newRow("block inside a condition") << u"{{#if missing}}{{#lines}}{{name}}{{/lines}}{{/if}}."_s << u"."_s;
}

void TstReport::conditionsShowWhatIsThere()
{
    QFETCH(QString, text);
    ReportData d = sample();
    // A value of only spaces counts as absent for #if, as the "variable blank" row expects.
    d.variables.insert(QStringLiteral("blank"), QStringLiteral("  "));
    d.lines[0].insert(QStringLiteral("batch"), QStringLiteral("B1"));
    // An empty batch on the second line drops that line's "/batch" part but keeps the first line's
    // "/B1".
    d.lines[1].insert(QStringLiteral("batch"), QString());
    const auto t = ReportTemplate::parse(text, ReportTemplate::Kind::Html, u"t"_s);
    QTEST(t.fill(d), "filled");
}

void TstReport::textTemplateKeepsLayout()
{
    // In a text template the directive lines and the lines holding only a block tag leave no blank
    // line in the output.
    const auto t = ReportTemplate::parse(QStringLiteral("{{@page 58}}\n{{@margin 1}}\n"
                                                        "{{title}}\n{{#lines}}\n{{name}}  x{{qty}}\n{{/lines}}\n<end>"),
                                         ReportTemplate::Kind::Text, u"t"_s);
    QCOMPARE(t.page().widthMm, 58.0);
    QCOMPARE(t.page().marginMm, 1.0);
    // Text output is escaped and wrapped in a monospace pre element, so <end> becomes &lt;end&gt;
    // and the line breaks are kept.
    QCOMPARE(t.fill(sample()), QStringLiteral("<pre style=\"font-family: monospace;\">康宁大药房\n阿莫西林胶囊  x3\n"
                                              "维生素C片  x1.5\n&lt;end&gt;</pre>"));
    // Without a page directive the report is on A4 with wider margins.
    const auto a4 = ReportTemplate::parse(QStringLiteral("x"), ReportTemplate::Kind::Html, u"a4"_s);
    // A template with no @page is not a roll, and its margin is 10 mm against the 1 mm set above.
    QVERIFY(!a4.page().roll());
    QCOMPARE(a4.page().marginMm, 10.0);
}

void TstReport::malformedTemplatesAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("unclosed field") << u"a {{title"_s;
    QTest::newRow("two blocks") << u"{{#lines}}{{/lines}}{{#lines}}{{/lines}}"_s;
    QTest::newRow("nested block") << u"{{#lines}}{{#lines}}{{/lines}}"_s;
    QTest::newRow("block not ended") << u"{{#lines}}x"_s;
    QTest::newRow("end without start") << u"x{{/lines}}"_s;
    QTest::newRow("bad field") << u"{{na me}}"_s;
    QTest::newRow("bad decimals") << u"{{amount|x}}"_s;
    QTest::newRow("unknown directive") << u"{{@paper 80}}"_s;
    QTest::newRow("page too narrow") << u"{{@page 5}}"_s;
    QTest::newRow("condition not ended") << u"{{#if title}}x"_s;
    QTest::newRow("end without condition") << u"x{{/if}}"_s;
    QTest::newRow("condition without name") << u"{{#if}}x{{/if}}"_s;
    QTest::newRow("condition across the block end") << u"{{#lines}}{{#if name}}{{/lines}}{{/if}}"_s;
    QTest::newRow("block across the condition end") << u"{{#if title}}{{#lines}}{{/if}}{{/lines}}"_s;
}

void TstReport::malformedTemplatesAreRefused()
{
    QFETCH(QString, text);
    try {
        // The name given here is the one the error message must cite after its fixed prefix.
        ReportTemplate::parse(text, ReportTemplate::Kind::Html, QStringLiteral("report/x.html"));
        QFAIL("accepted");
    } catch (const TillError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("报表模板格式错误：report/x.html")), qPrintable(e.message()));
    }
}

void TstReport::loadsHtmlBeforeText()
{
    QTemporaryDir home;
    // TILL_HOME decides where the report/ folder is looked up, so the test works only on its own
    // temporary files.
    qputenv("TILL_HOME", home.path().toLocal8Bit());
    QDir(home.path()).mkpath(QStringLiteral("report"));
    auto write = [&](const QString& name, const QByteArray& body) {
        QFile f(home.path() + QStringLiteral("/report/") + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(body);
    };
    // a has only a .txt file, b has both, and bad.html holds an unclosed block.
    write(QStringLiteral("a.txt"), "text {{x}}");
    write(QStringLiteral("b.txt"), "text {{x}}");
    write(QStringLiteral("b.html"), "html {{x}}");
    write(QStringLiteral("bad.html"), "{{#lines}}");
    ReportData d;
    d.variables[QStringLiteral("x")] = QStringLiteral("1");
    // load returns an optional: empty when no file matches, and it throws on a malformed file
    // instead of returning empty.
    QCOMPARE(ReportTemplate::load(QStringLiteral("a"))->kind(), ReportTemplate::Kind::Text);
    // When both b.html and b.txt exist, the .html file is used.
    QCOMPARE(ReportTemplate::load(QStringLiteral("b"))->fill(d), QStringLiteral("html 1"));
    QVERIFY(!ReportTemplate::load(QStringLiteral("none")).has_value());
    QVERIFY_THROWS_EXCEPTION(TillError, ReportTemplate::load(QStringLiteral("bad")));
    // Unsetting the variable keeps later tests from reading this temporary folder.
    qunsetenv("TILL_HOME");
}

void TstReport::printsCopiesAsPdf()
{
    QTemporaryDir out;
    // With a PDF folder set, printReport writes print-NNNN.pdf files there instead of using a
    // printer.
    setPrintToPdfFolder(out.path());
    const auto t = ReportTemplate::parse(
        QStringLiteral("{{@page 58}}<b>{{title}}</b>{{#lines}}<p>{{name}} {{amount|2}}</p>{{/lines}}"
                       "<p>合计 {{sum:amount|2}}</p>"),
        ReportTemplate::Kind::Html, u"t"_s);
    // Enough lines to need more than an A4 page's length: a roll is one page as long as its content.
    ReportData d = sample();
    // 60 more lines of amount 1 bring the total to 37.65 + 60 = 97.65 and make the content longer
    // than one A4 page.
    for (int i = 0; i < 60; ++i)
        d.lines.append({{u"name"_s, QStringLiteral("行%1").arg(i)}, {u"amount"_s, u"1"_s}});
    const FilledReport r = fillReport(t, d, QStringLiteral("XS1"));

    // Zero copies writes no file at all.
    printReport(r, 0);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 0);
    printReport(r, 3);
    const QStringList files = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{u"print-0001.pdf"_s, u"print-0002.pdf"_s, u"print-0003.pdf"_s}));
    for (const QString& f : files) {
        const QString text = pdfText(out.filePath(f));
        QVERIFY2(text.contains(QStringLiteral("康宁大药房")) && text.contains(QStringLiteral("阿莫西林胶囊30.00")) &&
                     text.contains(QStringLiteral("行59")) && text.contains(QStringLiteral("合计97.65")),
                 qPrintable(text));
        const QSizeF page = pdfPageMm(out.filePath(f));
        QVERIFY2(qAbs(page.width() - 58) < 0.5, qPrintable(QString::number(page.width())));
        // A roll is one page as tall as its content, so 62 lines give a height above A4's 297 mm.
        QVERIFY(page.height() > 297);
    }

    // An A4 report of the same lines takes pages.
    const auto a4 = ReportTemplate::parse(QStringLiteral("{{#lines}}<p>{{name}}</p>{{/lines}}"),
                                          ReportTemplate::Kind::Html, u"a4"_s);
    const QString path = out.filePath(QStringLiteral("a4.pdf"));
    // writeReportPdf writes to the given path directly; this A4 template spreads the lines over
    // pages of 210 mm width.
    writeReportPdf(fillReport(a4, d, QStringLiteral("a4")), path);
    QCOMPARE(qRound(pdfPageMm(path).width()), 210);
    QVERIFY(pdfText(path).contains(QStringLiteral("行59")));
    // Clearing the folder makes later printing go to a real printer again.
    setPrintToPdfFolder(QString());
}

void TstReport::noPrinterIsAnError()
{
    // The error can be checked only on a machine without a default printer.
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    // With no PDF folder set, printing looks for a real printer and throws kMsgNoPrinter when
    // there is none.
    setPrintToPdfFolder(QString());
    const auto t = ReportTemplate::parse(QStringLiteral("x"), ReportTemplate::Kind::Html, u"t"_s);
    try {
        printReport(fillReport(t, {}, QStringLiteral("x")), 1);
        QFAIL("printed without a printer");
    } catch (const TillError& e) {
        QCOMPARE(e.message(), QString::fromUtf8(kMsgNoPrinter));
    }
    // Nothing to print needs no printer.
    printReport(fillReport(t, {}, QStringLiteral("x")), 0);
}

QTEST_MAIN(TstReport)
#include "tst_report.moc"
