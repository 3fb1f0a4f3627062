// Receipts: the variables and lines of a stored document, the template chosen by paper width, copies and preview,
// a printer failure after a posted sale, the printer settings dialog and the reprint dialog. Receipts are printed
// to real PDF files and read back with pdftotext.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "checkout/payment.h"
#include "checkout/ui/posprinset.h"
#include "checkout/ui/posxs_dyxp.h"
#include "checkout/ui/posxs_fk.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "database/tillid.h"
#include "fixture.h"
#include "messagelog.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "report/ui/reportprint.h"
#include "testdb.h"
#include "widgets/displayformat.h"
#include "widgets/receipt.h"
#include "widgets/ui/printreceipt.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;

namespace {

// Document number of the sale that head(), line() and shop() use by default, so most tests read
// back one stored sale under this number.
const QString kSale = QStringLiteral("XS25031010001");

// Values for one sale header row; head() writes each field into its own jxc_posxsd column. By
// default there are no tenders, no member and a seller whose user row shop() creates.
struct Head {
    QString doc = kSale;
    double cash = 0, card = 0, bank = 0, insurance = 0, weChat = 0, alipay = 0;
    double due = 0, paid = 0, change = 0, rounding = 0;
    QString member;
    QString seller = QStringLiteral("100002");
    QString note;
    QString time = QStringLiteral("2025-03-10 09:30:00");
    double points = 0, pointsAfter = 0;
};

// Writes one sale header from h. The customer code, warehouse and cashier name are fixed here, so
// every sale belongs to the retail customer that shop() stores.
void head(const Head& h)
{
    insertRow(QStringLiteral("jxc_posxsd"), {{u"gl_djh"_s, h.doc},        {u"a_name"_s, QStringLiteral("收银员")},
                                             {u"kh_sn"_s, u"100001"_s},   {u"u_sn"_s, h.seller},
                                             {u"hy_sn"_s, h.member},      {u"ck_sn"_s, u"01"_s},
                                             {u"pos_xsrq"_s, h.time},     {u"pos_yfje"_s, h.due},
                                             {u"pos_sfje"_s, h.paid},     {u"pos_zlje"_s, h.change},
                                             {u"pos_mlje"_s, h.rounding}, {u"pos_xj"_s, h.cash},
                                             {u"pos_czk"_s, h.card},      {u"pos_yhk"_s, h.bank},
                                             {u"pos_djq"_s, h.insurance}, {u"pos_wxje"_s, h.weChat},
                                             {u"pos_zfbje"_s, h.alipay},  {u"pos_note"_s, h.note},
                                             {u"pos_bcjf"_s, h.points},   {u"pos_zjf"_s, h.pointsAfter}});
}

void line(const QString& doc, const QString& goods, double qty, double price, const QString& gift = QString())
{
    insertRow(QStringLiteral("jxc_posxssp"), {{u"gl_djh"_s, doc},
                                              {u"a_name"_s, QStringLiteral("收银员")},
                                              {u"g_sn"_s, goods},
                                              {u"pos_sl"_s, qty},
                                              {u"pos_dj"_s, price},
                                              {u"pos_dzl"_s, 1},
                                              {u"pos_zje"_s, qty * price},
                                              {u"t_ph"_s, QStringLiteral("B2501")},
                                              {u"g_tmbz"_s, QString()},
                                              {u"t_zp"_s, gift}});
}

// Two goods, the retail customer, a salesperson, a member; a sale of 30 + a gift.
void shop()
{
    // G1 gets a spec and a maker so the line variables gg_name and the built-in layout have
    // values; G2 has only a name.
    insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, u"G1"_s},
                                            {u"g_name"_s, QStringLiteral("阿莫西林胶囊")},
                                            {u"gg_name"_s, u"0.25g*24"_s},
                                            {u"g_sccs"_s, u"X"_s}});
    insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, u"G2"_s}, {u"g_name"_s, QStringLiteral("医用口罩")}});
    insertRow(QStringLiteral("jxc_khxx"), {{u"kh_sn"_s, u"100001"_s}, {u"kh_name"_s, QStringLiteral("零售客户")}});
    insertRow(QStringLiteral("jxc_user"), {{u"u_sn"_s, u"100002"_s}, {u"u_name"_s, QStringLiteral("营业员甲")}});
    // The member row gives the values the member variables must show once a sale points at M1:
    // number, name, points 120, stored value 50.5, phone and mobile.
    insertRow(QStringLiteral("jxc_hyxx"), {{u"hy_sn"_s, u"M1"_s},
                                           {u"hy_bh"_s, u"8001"_s},
                                           {u"hy_name"_s, QStringLiteral("张三")},
                                           {u"hy_jf"_s, 120},
                                           {u"hy_zhje"_s, 50.5},
                                           {u"hy_tele"_s, u"0571-1"_s},
                                           {u"hy_mobile"_s, u"13800000000"_s}});
    // 3 × 10 = 30 is the only paid line; the G2 line costs 0 and carries the gift text.
    line(kSale, QStringLiteral("G1"), 3, 10);
    line(kSale, QStringLiteral("G2"), 1, 0, QStringLiteral("(赠)"));
}

// Replaces the receipt settings with one row. width goes to pp_kd (0 picks the 58 mm roll, 1 the
// 80 mm one) and preview to pp_bzxx. The titles, closing texts, one copy and print-after-payment
// are fixed.
void posprint(int width, bool preview = false)
{
    // Clearing the table first keeps exactly one settings row, so readReceiptSettings cannot pick
    // up an older one.
    execSql(QStringLiteral("delete from jxc_posprint"));
    insertRow(QStringLiteral("jxc_posprint"), {{u"pp_kd"_s, width},
                                               {u"pp_bzxx"_s, int(preview)},
                                               {u"pp_bt1"_s, QStringLiteral("康宁大药房")},
                                               {u"pp_bt2"_s, QStringLiteral("中山南路店")},
                                               {u"pp_jz1"_s, QStringLiteral("谢谢惠顾")},
                                               {u"pp_jz2"_s, QStringLiteral("祝您健康")},
                                               {u"pp_fs"_s, u"1"_s},
                                               {u"pp_zjdy"_s, 1}});
}

// Lists the PDF files printed so far, sorted by name. The tests read first() and last() as the
// earliest and latest receipt, so they rely on names sorting in print order.
QStringList printed(const TestDb& db)
{
    return QDir(db.home() + QStringLiteral("/printed")).entryList(QDir::Files, QDir::Name);
}

// The text of a printed receipt, whitespace removed (pdftotext spaces CJK text as it likes).
QString printedText(const TestDb& db, const QString& file)
{
    // Runs pdftotext with "-" as the output, so the text arrives on standard output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {db.home() + QStringLiteral("/printed/") + file, QStringLiteral("-")});
    // A marker instead of an empty string makes every contains() check for an expected part fail
    // and print the marker. Only the negative checks would still pass.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // Removing all whitespace lets checks join a label and its value, as in "label：100.00",
    // however the PDF spaced them.
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

// Width and height in millimetres of a printed PDF's first page, from pdfinfo.
QSizeF printedPageMm(const TestDb& db, const QString& file)
{
    // Reads pdfinfo's "Page size: W x H pts" line for the file.
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {db.home() + QStringLiteral("/printed/") + file});
    p.waitForFinished(30000);
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    // With no match the result is an invalid QSizeF of -1 × -1, which fails every width and height
    // range check.
    if (!m.hasMatch())
        return {};
    // Points to millimetres: divide by 72 points per inch, then multiply by 25.4. A 58 mm roll is
    // about 164.4 pt and an 80 mm roll about 226.8 pt.
    return {m.captured(1).toDouble() / 72 * 25.4, m.captured(2).toDouble() / 72 * 25.4};
}

// Writes or overwrites a receipt template in the test home's report folder, the place printReceipt
// looks for posxp.html and posxp58.html.
void writeTemplate(const TestDb& db, const QString& name, const QByteArray& body)
{
    QFile f(db.home() + QStringLiteral("/report/") + name);
    // QVERIFY records a failure and returns from this helper only; the calling test then goes on
    // without the template.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(body);
}

} // namespace

// Each slot builds its own TestDb, so every test starts from a fresh database and an empty printed
// folder.
class TstReceipt : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void paymentVariables_data();
    void paymentVariables();
    void memberAndHeadVariables();
    void templateByPaperWidth();
    void builtInReceiptWhenNoTemplate();
    void rollReceiptsOnTheRoll();
    void copiesAndPreview();
    void paidSalePrintsAndSurvivesPrinterFailure();
    void printerSettingsDialog();
    void reprintDialog();
};

// One row per payment mix. zffs is the payment-kind text, sfje and fkje the amount tendered, zlje
// the change, which stays empty when it is zero.
void TstReceipt::paymentVariables_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QList<double>>("tenders"); // cash, card, bank, insurance, WeChat, Alipay
    QTest::addColumn<QList<double>>("amounts"); // due, paid, change
    QTest::addColumn<QString>("zffs");
    QTest::addColumn<QString>("sfje");
    QTest::addColumn<QString>("fkje");
    QTest::addColumn<QString>("zlje");

    // One tender gives its own kind text. 100 tendered against 88 due leaves 12.00 change.
    QTest::newRow("cash with change") << kSale << QList<double>{100, 0, 0, 0, 0, 0} << QList<double>{88, 88, 12}
                                      << u"现金结账"_s << u"100.00"_s << u"100.00"_s << u"12.00"_s;
    // Two tenders give the combined kind text, and the tendered amount is their sum: 50 + 30 =
    // 80.00.
    QTest::newRow("cash and bank card") << kSale << QList<double>{50, 0, 30, 0, 0, 0} << QList<double>{80, 80, 0}
                                        << u"联合结账"_s << u"80.00"_s << u"80.00"_s << u""_s;
    QTest::newRow("WeChat only") << kSale << QList<double>{0, 0, 0, 0, 88, 0} << QList<double>{88, 88, 0}
                                 << u"微信结账"_s << u"88.00"_s << u"88.00"_s << u""_s;
    // Stored value 20 + Alipay 8.5 = 28.50; the fraction needs the two money decimals.
    QTest::newRow("stored value and Alipay")
        << kSale << QList<double>{0, 20, 0, 0, 0, 8.5} << QList<double>{28.5, 28.5, 0} << u"联合结账"_s << u"28.50"_s
        << u"28.50"_s << u""_s;
    // 100 − 88.1 is not exact in binary floating point. The change must still print as 11.90 and
    // not show the error.
    QTest::newRow("binary noise") << kSale << QList<double>{100, 0, 0, 0, 0, 0} << QList<double>{88.1, 88.1, 11.9}
                                  << u"现金结账"_s << u"100.00"_s << u"100.00"_s << u"11.90"_s;
    // A return: tenders negated, the amount tendered without the change.
    QTest::newRow("return") << QStringLiteral("XT25031010001") << QList<double>{-88, 0, 0, 0, 0, 0}
                            << QList<double>{-88, -88, 2} << u""_s << u"-88.00"_s << u"-88.00"_s << u"2.00"_s;
}

// Stores a header built from the row's tenders and amounts, then compares the variables
// receiptData derives from it.
void TstReceipt::paymentVariables()
{
    QFETCH(QString, doc);
    QFETCH(QList<double>, tenders);
    QFETCH(QList<double>, amounts);
    TestDb db;
    shop();
    Head h;
    h.doc = doc;
    // Comma expressions assign the six tenders in the order of the tenders column.
    h.cash = tenders[0], h.card = tenders[1], h.bank = tenders[2], h.insurance = tenders[3], h.weChat = tenders[4],
    h.alipay = tenders[5];
    h.due = amounts[0], h.paid = amounts[1], h.change = amounts[2];
    head(h);
    // No jxc_posprint row exists here, so readReceiptSettings gives its defaults.
    const ReportData d = receiptData(doc, readReceiptSettings());
    QTEST(d.variables.value(u"zffs"_s), "zffs");
    QTEST(d.variables.value(u"sfje"_s), "sfje");
    QTEST(d.variables.value(u"fkje"_s), "fkje");
    QTEST(d.variables.value(u"zlje"_s), "zlje");
    // Money with the money fields' decimals, as at the counter.
    QCOMPARE(d.variables.value(u"yfje"_s), fmtNum(amounts[0], 2));
}

void TstReceipt::memberAndHeadVariables()
{
    TestDb db;
    shop();
    Head h;
    // A rounding amount of 0.4 must come back as the money string "0.40".
    h.cash = 30, h.due = 30, h.paid = 30, h.rounding = 0.4;
    // The apostrophe and angle brackets check that the note variable comes back unchanged, with no
    // quoting or escaping.
    h.note = QStringLiteral("It's <ok>");
    head(h);
    ReceiptSettings s = readReceiptSettings(); // no settings row: empty texts, 80 mm, no preview
    QVERIFY(!s.narrow && !s.preview && s.bt1.isEmpty());
    // The sale has no member yet, so the member variables must exist and be empty rather than
    // missing.
    ReportData d = receiptData(kSale, s);
    // contains() and isEmpty() are both needed: a template naming a missing variable is a
    // different case from one naming an empty variable.
    for (const char* v : {"bcjf", "zjf", "hybh", "hyname", "hyye", "hyjf", "hytele", "hymobile", "bt1", "jz2"})
        QVERIFY2(d.variables.contains(QLatin1String(v)) && d.variables.value(QLatin1String(v)).isEmpty(), v);
    QCOMPARE(d.variables.value(u"jhDate"_s), QStringLiteral("2025-03-10 09:30:00"));
    QCOMPARE(d.variables.value(u"khName"_s), QStringLiteral("零售客户"));
    QCOMPARE(d.variables.value(u"uName"_s), QStringLiteral("营业员甲"));
    QCOMPARE(d.variables.value(u"mlje"_s), QStringLiteral("0.40"));
    QCOMPARE(d.variables.value(u"Note"_s), h.note);
    QCOMPARE(d.lines.size(), 2);
    QCOMPARE(d.lines[0].value(u"g_name"_s), QStringLiteral("阿莫西林胶囊"));
    QCOMPARE(d.lines[0].value(u"gg_name"_s), QStringLiteral("0.25g*24"));
    // Line values are raw column text, so 30 prints as "30" and not as money with decimals.
    QCOMPARE(d.lines[0].value(u"pos_zje"_s), QStringLiteral("30"));
    QCOMPARE(d.lines[1].value(u"g_name"_s), QStringLiteral("医用口罩(赠)"));

    // With a member: this sale's points, the sum with the balance after it, and the member's row.
    execSql(QStringLiteral("update jxc_posxsd set hy_sn='M1',pos_bcjf=30,pos_zjf=150"));
    // The update gives the sale member M1 with 30 points from this sale and 150 after it.
    d = receiptData(kSale, s);
    QCOMPARE(d.variables.value(u"bcjf"_s), QStringLiteral("30"));
    // zjf is pos_bcjf plus pos_zjf: 30 + 150 = 180.
    QCOMPARE(d.variables.value(u"zjf"_s), QStringLiteral("180"));
    QCOMPARE(d.variables.value(u"hybh"_s), QStringLiteral("8001"));
    QCOMPARE(d.variables.value(u"hyname"_s), QStringLiteral("张三"));
    // The stored value 50.5 is formatted as money, "50.50", while points stay whole, "120".
    QCOMPARE(d.variables.value(u"hyye"_s), QStringLiteral("50.50"));
    QCOMPARE(d.variables.value(u"hyjf"_s), QStringLiteral("120"));
    QCOMPARE(d.variables.value(u"hytele"_s), QStringLiteral("0571-1"));
    QCOMPARE(d.variables.value(u"hymobile"_s), QStringLiteral("13800000000"));

    // A sale without salesperson still prints its amounts; only the name is empty.
    execSql(QStringLiteral("update jxc_posxsd set u_sn=''"));
    // An empty u_sn finds no user row; the header must still be read, with only uName empty.
    d = receiptData(kSale, s);
    QCOMPARE(d.variables.value(u"uName"_s), QString());
    QCOMPARE(d.variables.value(u"yfje"_s), QStringLiteral("30.00"));
    QCOMPARE(d.variables.value(u"khName"_s), QStringLiteral("零售客户"));

    // A document number with no header row makes receiptData throw TillError instead of returning
    // empty data.
    QVERIFY_THROWS_EXCEPTION(TillError, receiptData(QStringLiteral("XS00000000000"), s));
}

void TstReceipt::templateByPaperWidth()
{
    TestDb db;
    shop();
    Head h;
    h.cash = 30, h.due = 30, h.paid = 30;
    head(h);
    MessageLog boxes;
    // Each template starts with a page directive and fills the document number and first title, so
    // the PDF text shows which file was used.
    writeTemplate(db, u"posxp58.html"_s, "{{@page 58}}TEMPLATE58 {{gl_djh}} {{bt1}}");
    writeTemplate(db, u"posxp.html"_s, "{{@page 80}}TEMPLATE80 {{gl_djh}} {{bt1}}");

    // pp_kd 0 must pick posxp58.html.
    posprint(0);
    QVERIFY(printReceipt(nullptr, kSale, 1));
    // pp_kd 1 must pick posxp.html.
    posprint(1);
    QVERIFY(printReceipt(nullptr, kSale, 1));
    execSql(QStringLiteral("delete from jxc_posprint")); // no settings: 80 mm, empty titles
    // With no settings row the 80 mm template is used and bt1 is empty, so files[2] ends at the
    // document number.
    QVERIFY(printReceipt(nullptr, kSale, 1));
    // None of the three prints may show a message box.
    QVERIFY(boxes.texts.isEmpty());
    const QStringList files = printed(db);
    QCOMPARE(files.size(), 3);
    QCOMPARE(printedText(db, files[0]), QStringLiteral("TEMPLATE58") + kSale + QStringLiteral("康宁大药房"));
    QCOMPARE(printedText(db, files[1]), QStringLiteral("TEMPLATE80") + kSale + QStringLiteral("康宁大药房"));
    QCOMPARE(printedText(db, files[2]), QStringLiteral("TEMPLATE80") + kSale);

    // A malformed template is reported and prints nothing.
    writeTemplate(db, u"posxp.html"_s, "{{#lines}}");
    // The failure is reported in one box and printReceipt returns false without writing a file, so
    // the count stays at three.
    QVERIFY(!printReceipt(nullptr, kSale, 1));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].startsWith(QStringLiteral("报表模板格式错误：")), qPrintable(boxes.texts[0]));
    QCOMPARE(printed(db).size(), 3);
}

void TstReceipt::builtInReceiptWhenNoTemplate()
{
    TestDb db;
    shop();
    Head h;
    // 100 in cash against 30 due: the receipt must show 100.00 tendered and 70.00 change, although
    // pos_sfje holds 30.
    h.cash = 100, h.due = 30, h.paid = 30, h.change = 70;
    h.note = QStringLiteral("O'Brien's <b>");
    head(h);
    posprint(1);
    // Removing both 80 mm template files makes printReceipt fall back to its built-in layout at
    // width 1.
    QFile::remove(db.home() + QStringLiteral("/report/posxp.html"));
    QFile::remove(db.home() + QStringLiteral("/report/posxp.txt"));
    MessageLog boxes;
    QVERIFY(printReceipt(nullptr, kSale, 1));
    QVERIFY(boxes.texts.isEmpty());
    // value(0) gives an empty name if nothing was printed, so printedText then returns its failure
    // marker and every check below fails.
    const QString text = printedText(db, printed(db).value(0));
    for (const QString& part :
         {QStringLiteral("商品销售单(POS)"), QStringLiteral("康宁大药房"), QStringLiteral("2025-03-10"),
          QStringLiteral("零售客户"), QStringLiteral("阿莫西林胶囊"), QStringLiteral("医用口罩(赠)"),
          QStringLiteral("30.00"), QStringLiteral("现金结账"), QStringLiteral("实收金额：100.00"),
          QStringLiteral("找零金额：70.00"), QStringLiteral("营业员：营业员甲"), QStringLiteral("收银员：收银员"),
          QStringLiteral("备注：O'Brien's<b>"), QStringLiteral("祝您健康")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in ") + text));

    // The shipped templates fill the same way.
    QVERIFY(QFile::exists(QString::fromLocal8Bit(qgetenv("TILL_SOURCE_DIR")) + QStringLiteral("/report/posxp.html")));
    // The shipped template from the source tree is copied in for each width, and the printed
    // receipt must carry the same sale, goods, payment kind and note.
    for (int width : {0, 1}) {
        posprint(width);
        QFile::copy(QString::fromLocal8Bit(qgetenv("TILL_SOURCE_DIR")) + QStringLiteral("/report/posxp.html"),
                    db.home() + QStringLiteral("/report/posxp.html"));
        QVERIFY(printReceipt(nullptr, kSale, 1));
        const QString shipped = printedText(db, printed(db).last());
        QVERIFY2(shipped.contains(kSale) && shipped.contains(QStringLiteral("阿莫西林胶囊")) &&
                     shipped.contains(QStringLiteral("现金结账")) && shipped.contains(QStringLiteral("O'Brien's<b>")),
                 qPrintable(shipped));
    }
}

// Every way a sale receipt is laid out (built in, shipped 58 and 80 mm templates): a page as wide as the
// roll and as long as the receipt, the document number, money at the configured decimals, each batch line
// with its batch and expiry, and the member's lines only on a member's sale.
void TstReceipt::rollReceiptsOnTheRoll()
{
    TestDb db;
    shop();
    // G1 gets an expiry, so its line must show batch B2501 and that expiry.
    execSql(QStringLiteral("update jxc_posxssp set t_yxq='2027-06' where g_sn='G1'"));
    // The gift line gets an empty batch and an all-zero expiry, both of which the layouts must
    // leave out.
    execSql(QStringLiteral("update jxc_posxssp set t_ph='',t_yxq='0000-00' where g_sn='G2'"));
    Head h;
    // 20 cash against 18.50 due gives 1.50 change; all three must appear as money with two
    // decimals.
    h.cash = 20, h.due = 18.5, h.paid = 18.5, h.change = 1.5;
    head(h);
    const QString source = QString::fromLocal8Bit(qgetenv("TILL_SOURCE_DIR")) + QStringLiteral("/report/");
    struct Layout {
        const char* name;
        int width; // pp_kd: 0 the 58 mm roll, 1 the 80 mm one
        bool shipped;
    };
    for (const Layout& l : {Layout{"built-in 58", 0, false}, Layout{"built-in 80", 1, false},
                            Layout{"shipped 58", 0, true}, Layout{"shipped 80", 1, true}}) {
        // All four template files are removed before each layout. A built-in run then really uses
        // the built-in layout, and a shipped run only the single file copied in.
        for (const char* f : {"posxp.html", "posxp58.html", "posxp.txt", "posxp58.txt"})
            QFile::remove(db.home() + QStringLiteral("/report/") + QLatin1String(f));
        if (l.shipped) {
            const QString file = l.width == 0 ? QStringLiteral("posxp58.html") : QStringLiteral("posxp.html");
            QVERIFY(QFile::copy(source + file, db.home() + QStringLiteral("/report/") + file));
        }
        posprint(l.width);
        for (bool member : {false, true}) {
            // The member is switched on the stored header, with an empty string for a sale without
            // one, so both prints use the same lines.
            execSql(QStringLiteral("update jxc_posxsd set hy_sn=?"), {member ? QStringLiteral("M1") : QString()});
            QVERIFY(printReceipt(nullptr, kSale, 1));
            // The newest file is the receipt just printed, given that names sort in print order.
            const QString file = printed(db).last();
            const QString text = printedText(db, file);
            const QString what = QLatin1String(l.name) + (member ? QStringLiteral(" member: ") : QStringLiteral(": "));
            for (const QString& part : {kSale, QStringLiteral("18.50"), QStringLiteral("20.00"), QStringLiteral("1.50"),
                                        QStringLiteral("B2501"), QStringLiteral("2027-06")})
                QVERIFY2(text.contains(part), qPrintable(what + part + QStringLiteral(" not in ") + text));
            // The gift line has no batch: no empty batch caption and no "0000-00" expiry.
            QCOMPARE(text.count(QStringLiteral("批号")), 1);
            QVERIFY2(!text.contains(QStringLiteral("0000")), qPrintable(what + text));
            // The member line "label：number name" and the stored value appear only when the sale
            // has a member.
            QCOMPARE(text.contains(QStringLiteral("会员：8001张三")), member);
            QCOMPARE(text.contains(QStringLiteral("50.50")), member); // the stored value, as money
            const QSizeF page = printedPageMm(db, file);
            // The page width must match the roll within half a millimetre: 58 for pp_kd 0, 80 for
            // pp_kd 1.
            QVERIFY2(qAbs(page.width() - (l.width == 0 ? 58 : 80)) < 0.5,
                     qPrintable(what + QString::number(page.width())));
            // As long as the receipt: well short of a Letter or A4 page for two lines.
            QVERIFY2(page.height() > 40 && page.height() < 200, qPrintable(what + QString::number(page.height())));
        }
    }

    // Money takes the configured decimals.
    const int before = params().cs_xsws;
    // With three money decimals, 18.5 due becomes "18.500".
    params().cs_xsws = 3;
    QCOMPARE(receiptData(kSale, readReceiptSettings()).variables.value(QStringLiteral("yfje")),
             QStringLiteral("18.500"));
    params().cs_xsws = before;
}

void TstReceipt::copiesAndPreview()
{
    TestDb db;
    shop();
    Head h;
    h.cash = 30, h.due = 30, h.paid = 30;
    head(h);
    posprint(1);
    // Zero copies prints nothing and still counts as success.
    QVERIFY(printReceipt(nullptr, kSale, 0));
    QCOMPARE(printed(db).size(), 0);
    // Each copy is its own PDF file: three copies, three files.
    QVERIFY(printReceipt(nullptr, kSale, 3));
    QCOMPARE(printed(db).size(), 3);

    // Preview: the window is shown once whatever the copies, and nothing goes to the printer.
    // Its page is the roll's, whether the print would go to a file or to the system printer.
    posprint(1, true);
    // The current PDF folder is kept so it can be restored after the loop; an empty folder sends
    // prints to the system printer.
    const QString pdfFolder = printToPdfFolder();
    for (bool toFile : {true, false}) {
        setPrintToPdfFolder(toFile ? pdfFolder : QString());
        QString seen;
        QSizeF page;
        // The handler runs when the preview dialog opens. It reads the title and the printer's
        // page size, then rejects the dialog so printReceipt can return.
        test::whenModal<QPrintPreviewDialog>([&seen, &page](QPrintPreviewDialog* w) {
            seen = w->windowTitle();
            page = w->printer()->pageLayout().pageSize().size(QPageSize::Millimeter);
            w->reject();
        });
        // Two copies are asked for, but the preview must open only once, titled with the document
        // number.
        QVERIFY(printReceipt(nullptr, kSale, 2));
        QCOMPARE(seen, kSale);
        QVERIFY2(qAbs(page.width() - 80) < 0.5 && page.height() < 200,
                 qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
    }
    // Restoring the folder matters for the count below: a preview must add no file, so the count
    // stays at the three copies printed before.
    setPrintToPdfFolder(pdfFolder);
    QCOMPARE(printed(db).size(), 3);
}

void TstReceipt::paidSalePrintsAndSurvivesPrinterFailure()
{
    // The demo database's settings print a receipt after payment on 58 mm paper, which is the path
    // under test.
    TestDb db(TestDb::Demo); // receipts after payment, one copy, 58 mm paper
    // A fixed clock makes the document number and times the same on every run.
    Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 30, 0)));
    TestDb::loginAs(QStringLiteral("收银员"));
    loadSystemParams();
    // Every question box is answered Yes, so the payment dialog's prompts cannot block the test.
    MessageLog boxes(Answer::Yes);

    // Rings one goods item up under a new sale number and pays for it in the payment dialog. It
    // returns the saved sale number, or an empty string at any step that fails.
    auto ringUpAndPay = [&]() -> QString {
        QString doc = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
        // The goods are looked up by barcode in warehouse 100001; no row means the demo data lacks
        // them, and the lambda gives up.
        const LookupResult r = setFilterGoods(QStringLiteral("6923608101235"), QStringLiteral("100001"));
        if (r.rows.isEmpty())
            return QString();
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = session().curUserName;
        in.price.goods = r.rows.first();
        in.price.warehouseSn = QStringLiteral("100001");
        // selectGoods returns the number the line was actually stored under, and that number is
        // the one paid for.
        doc = selectGoods(in).line.docNumber;
        TF_Posxs_Fk dlg({doc, QStringLiteral("100001"), QStringLiteral("100001"), QString(), QString()});
        dlg.setPayOpen(true);
        dlg.show();
        // The receipt check box must be ticked from the settings; otherwise no print is expected
        // and the test would prove nothing.
        if (!QTest::qWaitForWindowActive(&dlg) || !dlg.chkXp->isChecked())
            return QString();
        // F5 on the focused widget completes the payment, which posts the sale and then prints.
        QTest::keyClick(dlg.focusWidget(), Qt::Key_F5);
        return dlg.saleCompleted() ? dlg.savedSale().docNumber : QString();
    };

    const QString first = ringUpAndPay();
    QVERIFY(!first.isEmpty());
    QCOMPARE(printed(db).size(), 1);
    const QString text = printedText(db, printed(db).first());
    QVERIFY2(text.contains(first) && text.contains(QStringLiteral("康宁大药房")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("补打")), qPrintable(text)); // the original is no reprint
    QVERIFY(boxes.texts.isEmpty());

    // No printer: the failure is shown and the sale stays posted.
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    // An empty PDF folder sends the next receipt to the system printer, of which there is none
    // here.
    setPrintToPdfFolder(QString());
    const QString second = ringUpAndPay();
    QVERIFY(!second.isEmpty());
    // One box: the cause, then that the sale is stored and where to reprint it.
    QCOMPARE(boxes.texts,
             QStringList{QString::fromUtf8(kMsgNoPrinter) + QStringLiteral("\r\n") + QString::fromUtf8(kMsgKept)});
    // The sale must be stored in both the POS and the retail sale tables, even though printing
    // failed.
    QCOMPARE(getFirstValue(QStringLiteral("select count(*) from jxc_posxsd where gl_djh=?"), {second}),
             QStringLiteral("1"));
    QCOMPARE(getFirstValue(QStringLiteral("select count(*) from jxc_lsxsd where gl_djh=?"), {second}),
             QStringLiteral("1"));
}

void TstReceipt::printerSettingsDialog()
{
    TestDb db;
    // The dialog must take its point size from the session.
    session().fontSize = 11;
    posprint(0);
    MessageLog boxes;
    {
        // From the selling window's menu the after-payment switch can be changed.
        TF_PosPrinSet dlg(nullptr, PrinSetOrigin::SellingWindow);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("打印设置"));
        QCOMPARE(dlg.font().pointSize(), 11);
        QVERIFY(dlg.pp_zjdy->isEnabled());
        QVERIFY(dlg.pp_zjdy->isChecked());
        QCOMPARE(dlg.pp_bt1->text(), QStringLiteral("康宁大药房"));
        QCOMPARE(dlg.comKd->currentText(), QStringLiteral("58mm"));
        QCOMPARE(dlg.pp_fs->text(), QStringLiteral("1"));
        QVERIFY(!dlg.pp_khs->isVisible());

        // Surrounding spaces are trimmed on save, so pp_bt1 is stored as the bare text.
        dlg.pp_bt1->setText(QStringLiteral("  新标题  "));
        dlg.pp_fs->setText(QStringLiteral("3"));
        dlg.pp_khs->clear();
        // Index 1 is the 80 mm width, saved as pp_kd 1.
        dlg.comKd->setCurrentIndex(1);
        dlg.pp_bzxx->setChecked(true);
        dlg.pp_zjdy->setChecked(false);
        // F5 saves from any field of the dialog; one success box follows and the dialog is
        // accepted.
        QTest::keyClick(dlg.pp_bt2, Qt::Key_F5);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("保存成功！")});
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    // The till's own row replaces what it saved before (the shared row stays for other tills).
    QCOMPARE(getFirstValue(QStringLiteral("select count(*) from jxc_posprint where pp_till=?"), {tillId()}),
             QStringLiteral("1"));
    // loadPosPrint reads the till's own row. pp_bt2 was not touched and keeps the value posprint()
    // stored.
    const PosPrintSettings s = loadPosPrint();
    QCOMPARE(s.pp_bt1, QStringLiteral("新标题"));
    QCOMPARE(s.pp_bt2, QStringLiteral("中山南路店"));
    QCOMPARE(s.pp_fs, 3);
    QCOMPARE(s.pp_khs, QStringLiteral("5"));
    QCOMPARE(s.pp_kd, 1);
    QVERIFY(s.pp_bzxx && !s.pp_zjdy);
    // The receipt settings follow the saved row: preview on, and not narrow because pp_kd is 1.
    const ReceiptSettings rs = readReceiptSettings();
    QVERIFY(rs.preview && !rs.narrow);
    // The save is on record with what it changed.
    QCOMPARE(getFirstValue(QStringLiteral("select log_note from jxc_log")),
             QStringLiteral("打印设置：纸张宽度58mm→80mm，结账后打印销售单是→否，默认打印小票份数1→3，"
                            "小票打印之前先预览否→是，销售单标题1康宁大药房→新标题，小票空行数空→5"));

    // Opened otherwise the switch is locked; Esc leaves without saving.
    TF_PosPrinSet dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QVERIFY(!dlg.pp_zjdy->isEnabled());
    dlg.pp_bt1->setText(QStringLiteral("不保存"));
    // Escape rejects the dialog, and the edited title must not reach the database.
    QTest::keyClick(dlg.pp_bt1, Qt::Key_Escape);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(loadPosPrint().pp_bt1, QStringLiteral("新标题"));
}

void TstReceipt::reprintDialog()
{
    TestDb db;
    // Two decimals make the grid and footer strings below exact.
    test::resetParams(); // two decimals for amounts, prices and quantities
    shop();
    posprint(1);
    // The fixed clock sets the dialog's default date and the reprint time printed at the receipt
    // head.
    Clock::setFixed(QDateTime(QDate(2025, 3, 10), QTime(18, 0, 0)));
    // Writes one cash-paid header with the given number, time and amount, where tendered, due and
    // paid are all equal.
    auto sale = [](const QString& doc, const QString& time, double due) {
        Head h;
        h.doc = doc, h.time = time, h.cash = due, h.due = due, h.paid = due;
        head(h);
    };
    // The fixture's lines belong to kSale; the others get one line each.
    sale(kSale, QStringLiteral("2025-03-10 08:00:00"), 30);
    // At the upper bound of the default range, so it is listed.
    sale(QStringLiteral("XS25031010002"), QStringLiteral("2025-03-10 23:59:00"), 12.5);
    // Thirty seconds past that bound, so the default range leaves it out.
    sale(QStringLiteral("XS25031010003"), QStringLiteral("2025-03-10 23:59:30"), 7);
    // The day before, listed only once the start date is moved back.
    sale(QStringLiteral("XS25030910001"), QStringLiteral("2025-03-09 20:00:00"), 9);
    // 5 × 2.5 = 12.5 makes this sale's single line total match its header.
    line(QStringLiteral("XS25031010002"), QStringLiteral("G2"), 5, 2.5);
    MessageLog boxes;

    TF_Posxs_Dyxp dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("补打当天小票"));
    QCOMPARE(dlg.tdate1->date(), QDate(2025, 3, 10));
    // Today's documents up to 23:59:00, newest first.
    QCOMPARE(dlg.cxGrid->rowCount(), 2);
    // Newest first: the later sale is row 0 and kSale row 1.
    QCOMPARE(dlg.cxGrid->item(0, 0)->text(), QStringLiteral("XS25031010002"));
    QCOMPARE(dlg.cxGrid->item(1, 0)->text(), kSale);
    QVERIFY(dlg.cxGridFooter->text().contains(QStringLiteral("记录数：2")));
    // Amounts in the decimals of the footer's sum, prices and quantities in their columns' formats.
    QVERIFY(dlg.cxGridFooter->text().contains(QStringLiteral(">42.50<")));
    QCOMPARE(dlg.cxGrid->item(0, 4)->text(), QStringLiteral("12.50"));
    QCOMPARE(dlg.cxGrid->item(1, 4)->text(), QStringLiteral("30.00"));
    // The first row is selected on opening, so its details are already filled in.
    QCOMPARE(dlg.Label1->text(), QStringLiteral("单据 XS25031010002 的详细信息"));
    QCOMPARE(dlg.cxGrid2->rowCount(), 1);
    QCOMPARE(dlg.cxGrid2->item(0, 1)->text(), QStringLiteral("医用口罩"));
    // Price columns use the shared money column format, not a fixed two decimals.
    QCOMPARE(dlg.cxGrid2->item(0, 2)->text(), moneyColumnFormat().text(2.5));
    QCOMPARE(dlg.cxGrid2->item(0, 4)->text(), moneyColumnFormat().text(2.5));
    QCOMPARE(dlg.cxGrid2->item(0, 5)->text(), QStringLiteral("5.00"));
    QCOMPARE(dlg.cxGrid2->item(0, 6)->text(), QStringLiteral("12.50"));

    // A click on the other row shows its lines; F5 prints it once.
    dlg.cxGrid->setCurrentCell(1, 2);
    QCOMPARE(dlg.Label1->text(), QStringLiteral("单据 ") + kSale + QStringLiteral(" 的详细信息"));
    QCOMPARE(dlg.cxGrid2->rowCount(), 2);
    QVERIFY(dlg.cxGrid2Footer->text().contains(QStringLiteral("记录数：2")));
    // F5 reprints only the current row, as one copy.
    QTest::keyClick(dlg.cxGrid, Qt::Key_F5);
    QCOMPARE(printed(db).size(), 1);
    QVERIFY(printedText(db, printed(db).first()).contains(kSale));
    // A reprint says so at its head, with the time it was printed again, and is on record.
    QVERIFY(printedText(db, printed(db).first()).startsWith(QStringLiteral("补打2025-03-1018:00:00")));
    QCOMPARE(getFirstValue(QStringLiteral("select log_note from jxc_log order by id desc limit 1")),
             QStringLiteral("补打小票：单号") + kSale);
    // A double click on a row prints that one.
    const QRect cell = dlg.cxGrid->visualRect(dlg.cxGrid->model()->index(0, 1));
    // The single click selects row 0 first, so the double click prints that row, the later sale.
    QTest::mouseClick(dlg.cxGrid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(dlg.cxGrid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(printed(db).size(), 2);
    QVERIFY(printedText(db, printed(db).last()).contains(QStringLiteral("XS25031010002")));

    // Yesterday too, after a search.
    dlg.tdate1->setDate(QDate(2025, 3, 9));
    dlg.btnSearch2->click();
    QCOMPARE(dlg.cxGrid->rowCount(), 3);

    // An empty day: no detail, and printing does nothing.
    dlg.tdate1->setDate(QDate(2025, 1, 1));
    dlg.tdate2->setDate(QDate(2025, 1, 1));
    dlg.btnSearch2->click();
    QCOMPARE(dlg.cxGrid->rowCount(), 0);
    QCOMPARE(dlg.cxGrid2->rowCount(), 0);
    QVERIFY(dlg.Label1->text().isEmpty());
    // F5 with no row prints nothing and shows no box; the file count stays at two.
    QTest::keyClick(dlg.cxGrid, Qt::Key_F5);
    QCOMPARE(printed(db).size(), 2);
    QVERIFY(boxes.texts.isEmpty());
    // Escape closes the dialog.
    QTest::keyClick(dlg.cxGrid, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
}

// QTEST_MAIN creates a QApplication here because widgets are included, which the dialogs need.
QTEST_MAIN(TstReceipt)
#include "tst_receipt.moc"
