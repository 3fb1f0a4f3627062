// ESC/POS receipts: the exact bytes of a 58 and an 80 mm receipt against golden files, every roll template within its
// columns, a printer fault after the sale with the sale kept and reprinted, the printer settings, the drawer pulse.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

#include "checkout/ui/posprinset.h"
#include "core/clock.h"
#include "core/session.h"
#include "database/db.h"
#include "devices/drawer.h"
#include "fakeprinter.h"
#include "messagelog.h"
#include "ptypair.h"
#include "report/textreceipt.h"
#include "testdb.h"
#include "widgets/receipt.h"
#include "widgets/ui/printreceipt.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;
using till::test::PrinterMood;
using till::test::PtyPair;
using till::test::PtyPrinter;
using till::test::TcpPrinter;

namespace {

// Number of the test sale: the key of its rows, and the barcode and QR data at the receipt's foot.
const QString kSale = QStringLiteral("XS25031010001");
// A name too long for one line at either width; everyRollTemplateFits also puts it into every text
// variable.
const QString kLongName = QStringLiteral("复方氨酚烷胺胶囊（感康）成人感冒发烧头痛鼻塞专用装");

void line(const QString& goods, double qty, double price, const QString& gift = QString())
{
    // The amount is qty × price; every line gets batch B2501, and gift is the text the receipt
    // shows after the name, as in 医用口罩(赠).
    insertRow(QStringLiteral("jxc_posxssp"), {{u"gl_djh"_s, kSale},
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

// A member's sale: two medicines, one with a long name, a gift, 0.50 rounded off, paid 100 in cash.
void sale()
{
    insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, u"G1"_s},
                                            {u"g_name"_s, QStringLiteral("阿莫西林胶囊")},
                                            {u"gg_name"_s, u"0.25g*24"_s},
                                            {u"dw_name"_s, u"盒"_s}});
    insertRow(QStringLiteral("jxc_goods"),
              {{u"g_sn"_s, u"G2"_s}, {u"g_name"_s, QStringLiteral("医用口罩")}, {u"dw_name"_s, u"包"_s}});
    insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, u"G3"_s}, {u"g_name"_s, kLongName}, {u"dw_name"_s, u"盒"_s}});
    insertRow(QStringLiteral("jxc_khxx"), {{u"kh_sn"_s, u"100001"_s}, {u"kh_name"_s, QStringLiteral("零售客户")}});
    insertRow(QStringLiteral("jxc_user"), {{u"u_sn"_s, u"100002"_s}, {u"u_name"_s, QStringLiteral("营业员甲")}});
    insertRow(QStringLiteral("jxc_hyxx"), {{u"hy_sn"_s, u"M1"_s},
                                           {u"hy_bh"_s, u"8001"_s},
                                           {u"hy_name"_s, QStringLiteral("张三")},
                                           {u"hy_jf"_s, 175},
                                           {u"hy_zhje"_s, 50.5}});
    // The head agrees with the lines: 3 × 10 + 25.5 + 0 = 55.5, less 0.5 rounded off gives 55 due
    // and paid, and 100 cash − 55 = 45 change; goldenReceipt looks for 55.50 and 25.50.
    insertRow(QStringLiteral("jxc_posxsd"), {{u"gl_djh"_s, kSale},
                                             {u"a_name"_s, QStringLiteral("收银员")},
                                             {u"kh_sn"_s, u"100001"_s},
                                             {u"u_sn"_s, u"100002"_s},
                                             {u"hy_sn"_s, u"M1"_s},
                                             {u"ck_sn"_s, u"01"_s},
                                             {u"pos_xsrq"_s, u"2025-03-10 09:30:00"_s},
                                             {u"pos_yfje"_s, 55},
                                             {u"pos_sfje"_s, 55},
                                             {u"pos_zlje"_s, 45},
                                             {u"pos_mlje"_s, 0.5},
                                             {u"pos_xj"_s, 100},
                                             {u"pos_bcjf"_s, 55},
                                             {u"pos_zjf"_s, 175},
                                             {u"pos_note"_s, QString()}});
    line(QStringLiteral("G1"), 3, 10);
    line(QStringLiteral("G3"), 1, 25.5);
    line(QStringLiteral("G2"), 1, 0, QStringLiteral("(赠)"));
}

// This till's printing row: paper width, titles and footers, and the receipt printer.
void posprint(int width, const ReceiptPrinter& printer = {})
{
    // pp_kd 0 is the 58 mm roll and 1 the 80 mm roll, as goldenReceipt_data pairs them with 32 and
    // 48 columns.
    PosPrintSettings s;
    s.pp_kd = width;
    s.pp_bt1 = QStringLiteral("康宁大药房");
    s.pp_bt2 = QStringLiteral("中山南路店");
    s.pp_jz1 = QStringLiteral("谢谢惠顾");
    s.pp_jz2 = QStringLiteral("祝您健康");
    s.printer = printer;
    savePosPrint(s);
}

QString goldenPath(const QString& name)
{
    // Golden files are read from, and rewritten into, tests/checkout/golden under the directory
    // TILL_SOURCE_DIR names.
    return qEnvironmentVariable("TILL_SOURCE_DIR") + QStringLiteral("/tests/checkout/golden/") + name;
}

// One printed line: its text, the columns it takes, whether it holds double-size or bold text.
struct PrintedLine {
    QString text;
    int columns = 0;
    bool big = false, bold = false;
};

// The text lines of an ESC/POS job, up to its foot (barcode or feed).
QList<PrintedLine> printedLines(const QByteArray& job)
{
    // Each PrintedLine is built up here and appended at its newline; raw bytes wait in pending and
    // are decoded as GB18030 only at a command or newline, since one character spans several
    // bytes.
    QList<PrintedLine> out;
    PrintedLine cur;
    QByteArray pending;
    bool big = false;
    // Decodes the waiting bytes and counts their columns, doubled while double size is on, so text
    // of 10 columns counts 20.
    auto flush = [&] {
        QStringDecoder gb("GB18030");
        const QString t = gb.decode(pending);
        cur.text += t;
        cur.columns += textColumns(t) * (big ? 2 : 1);
        pending.clear();
    };
    // Starts past the four bytes every job begins with (goldenReceipt checks them) and stops at
    // the first ESC d, ESC a or GS h, so only text lines before the foot come out.
    for (qsizetype i = 4; i < job.size(); ++i) {
        const char c = job.at(i);
        if ((c == '\x1b' && (job.at(i + 1) == 'd' || job.at(i + 1) == 'a')) || (c == '\x1d' && job.at(i + 1) == 'h'))
            break;
        if (c == '\x1b' && job.at(i + 1) == 'E') {
            flush();
            // A line counts as bold if any run in it was turned bold; a later ESC E with 0 does
            // not clear the mark.
            cur.bold = cur.bold || job.at(i + 2) == 1;
            i += 2;
        } else if (c == '\x1d' && job.at(i + 1) == '!') {
            flush();
            // The size state lives outside cur, so it carries over newlines until the next GS !
            // changes it; cur.big marks a line where a GS ! turned it on.
            big = job.at(i + 2) != 0;
            cur.big = cur.big || big;
            i += 2;
        } else if (c == '\n') {
            flush();
            out.append(cur);
            cur = PrintedLine();
        } else {
            pending += c;
        }
    }
    return out;
}

QString dump(const QList<PrintedLine>& lines)
{
    // One row per line, its column count right-aligned in two places before the text, for readable
    // failure messages.
    QString s;
    for (const PrintedLine& l : lines)
        s += QStringLiteral("%1|%2\n").arg(l.columns, 2).arg(l.text);
    return s;
}

} // namespace

class TstEscPosReceipt : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void goldenReceipt_data();
    void goldenReceipt();
    void everyRollTemplateFits_data();
    void everyRollTemplateFits();
    void printerFaultKeepsTheSale();
    void settingsPerTill();
    void drawerOnTheReceiptPrinter();
    void reprintSaysSo();
    void controlCharactersNeverReachThePrinter();
};

void TstEscPosReceipt::goldenReceipt_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<int>("columns");
    // width is the pp_kd value to store; columns is the roll's width that no printed line may
    // pass.
    QTest::newRow("58 mm") << 0 << QStringLiteral("posxp58.escpos") << 32;
    QTest::newRow("80 mm") << 1 << QStringLiteral("posxp80.escpos") << 48;
}

void TstEscPosReceipt::goldenReceipt()
{
    QFETCH(int, width);
    QFETCH(QString, golden);
    QFETCH(int, columns);
    TestDb db;
    sale();
    posprint(width);
    const ReceiptSettings s = readReceiptSettings();
    EscPosFoot foot;
    foot.barcode = kSale;
    const QByteArray job = escPosReport(receiptReport(kSale, s), foot);

    // With TILL_WRITE_GOLDEN set the golden file is first rewritten from this run, so the byte
    // comparison passes and only the checks below still judge the output.
    if (qEnvironmentVariableIsSet("TILL_WRITE_GOLDEN")) {
        QFile out(goldenPath(golden));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(job);
        qWarning("wrote %s", qPrintable(out.fileName()));
    }
    QFile f(goldenPath(golden));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QByteArray expected = f.readAll();
    // On a mismatch both jobs are shown as decoded lines with their column counts, not as bytes.
    QVERIFY2(
        job == expected,
        qPrintable(
            QStringLiteral("printed:\n%1\nexpected:\n%2").arg(dump(printedLines(job)), dump(printedLines(expected)))));

    // What the golden bytes stand for, so a wrong golden file cannot pass unnoticed.
    const QList<PrintedLine> lines = printedLines(job);
    // Fixed start and end of every job; printedLines relies on the four-byte start when it skips
    // it.
    QVERIFY(job.startsWith(QByteArray("\x1b\x40\x1c\x26", 4)));
    QVERIFY(job.endsWith(QByteArray("\x1b\x64\x04\x1d\x56\x01", 6)));
    // GS k with length 0x0f: the two bytes {B plus the 13 characters of kSale.
    QVERIFY(job.contains(QByteArray("\x1d\x6b\x49\x0f{B") + kSale.toLatin1()));
    for (const PrintedLine& l : lines)
        QVERIFY2(l.columns <= columns, qPrintable(dump(lines)));
    auto find = [&lines](const QString& text) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].text.contains(text))
                return i;
        return qsizetype(-1);
    };
    const qsizetype title = find(QStringLiteral("康宁大药房"));
    QVERIFY(title >= 0 && lines[title].big);
    // The title's 20 columns sit after half the spare width: (32 − 20) / 2 + 20 = 26 on 58 mm, (48
    // − 20) / 2 + 20 = 34 on 80 mm.
    QCOMPARE(lines[title].columns, (columns - 20) / 2 + 20); // centred in double size
    // The long name runs over into the next line, nothing of it lost.
    const qsizetype name = find(kLongName.left(6));
    QVERIFY(name >= 0);
    // Spaces are removed because the wrapped part may be padded; joined, the two lines must hold
    // the whole name.
    QVERIFY2(QString(lines[name].text + lines[name + 1].text).remove(QLatin1Char(' ')).contains(kLongName),
             qPrintable(dump(lines)));
    // Amounts end at the right edge; the totals line is bold.
    const qsizetype amount = find(QStringLiteral("25.50"));
    // 25.50 is G3's amount, printed on a line below its name and ending exactly at the last
    // column.
    QVERIFY(amount > name);
    QVERIFY(lines[amount].text.endsWith(QStringLiteral("25.50")) && lines[amount].columns == columns);
    const qsizetype total = find(QStringLiteral("55.50"));
    // 55.50 is the sum of the lines before the 0.5 rounding-off.
    QVERIFY(total >= 0 && lines[total].bold && lines[total].columns == columns);
    QVERIFY(find(QStringLiteral("医用口罩(赠)")) >= 0);
    QVERIFY(find(QStringLiteral("抹零")) >= 0 &&
            lines[find(QStringLiteral("抹零"))].text.contains(QStringLiteral("0.5")));
    // The member line shows hy_bh and hy_name of the member the sale's hy_sn names.
    QVERIFY(lines[find(QStringLiteral("会员"))].text.contains(QStringLiteral("8001 张三")));

    // The QR code of the number follows the barcode, before the cut.
    foot.qrCode = kSale;
    // Same report with a QR code: its data must follow the barcode command, the command that
    // prints it must follow the data, and the feed and cut must still end the job.
    const QByteArray withQr = escPosReport(receiptReport(kSale, s), foot);
    const qsizetype qr = withQr.indexOf(QByteArray("\x1d\x28\x6b\x10\x00\x31\x50\x30", 8) + kSale.toLatin1());
    QVERIFY(qr > withQr.indexOf(QByteArray("\x1d\x6b\x49", 3)));
    QVERIFY(withQr.indexOf(QByteArray("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8)) > qr); // printed
    QVERIFY(withQr.endsWith(QByteArray("\x1b\x64\x04\x1d\x56\x01", 6)));
}

void TstEscPosReceipt::everyRollTemplateFits_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("title");
    // Eight rows: each base as the 80 mm template and with 58 appended as the 58 mm one; title is
    // text each template must print.
    for (const char* base : {"posxp", "jbxp", "possyymx", "hyxf"})
        for (const char* narrow : {"", "58"}) {
            const QString name = QLatin1String(base) + QLatin1String(narrow);
            const QString title = QLatin1String(base) == QLatin1String("jbxp")   ? QStringLiteral("交班小票")
                                  : QLatin1String(base) == QLatin1String("hyxf") ? QStringLiteral("会员储值小票")
                                  : QLatin1String(base) == QLatin1String("possyymx") ? QStringLiteral("说明")
                                                                                     : QStringLiteral("商品销售单");
            QTest::newRow(qPrintable(name)) << name << title;
        }
}

void TstEscPosReceipt::everyRollTemplateFits()
{
    QFETCH(QString, base);
    QFETCH(QString, title);
    TestDb db; // the program folder with the shop's templates
    // Loaded from the program folder TestDb sets up; possyymx58 is the only template allowed to be
    // missing.
    const auto tpl = ReportTemplate::load(base);
    if (!tpl && base == QLatin1String("possyymx58"))
        QSKIP("no 58 mm cashier detail template");
    QVERIFY(tpl);
    ReportData d;
    // Every text variable a template may show gets the long name and every amount gets 123456.78,
    // to push each field to its widest.
    for (const char* v : {"bt1", "comName", "aname", "hy_name", "hyname", "title", "comAddress", "Note", "note"})
        d.variables.insert(QLatin1String(v), kLongName);
    for (const char* v : {"xj", "czk", "yhk", "djq", "wx", "zfb", "xsje", "thje", "rkje", "ckje", "mlje", "zlje",
                          "yjje", "sjje", "yfje", "sfje", "fkje", "xf_je", "hy_zhje"})
        d.variables.insert(QLatin1String(v), QStringLiteral("123456.78"));
    // Two lines with long names; 12 × 1234.5 = 14814 matches pos_zje, which a template may print
    // as 14814.00.
    for (int i = 0; i < 2; ++i)
        d.lines.append({{QStringLiteral("g_name"), kLongName},
                        {QStringLiteral("gname"), kLongName},
                        {QStringLiteral("g_sn"), QStringLiteral("6923608101235")},
                        {QStringLiteral("pos_dj"), QStringLiteral("1234.5")},
                        {QStringLiteral("pos_sl"), QStringLiteral("12")},
                        {QStringLiteral("pos_zje"), QStringLiteral("14814")},
                        {QStringLiteral("sl"), QStringLiteral("12")},
                        {QStringLiteral("zje"), QStringLiteral("14814")}});
    const FilledReport report = fillReport(*tpl, d, base);
    const int columns = escPosColumns(report.page);
    // escPosColumns reads the width from the filled page: 32 for the 58 mm templates, 48 for the
    // others.
    QCOMPARE(columns, base.endsWith(QLatin1String("58")) ? 32 : 48);
    const QList<PrintedLine> lines = printedLines(escPosReport(report));
    QVERIFY(lines.size() > 5);
    bool titled = false;
    for (const PrintedLine& l : lines) {
        QVERIFY2(l.columns <= columns, qPrintable(dump(lines)));
        titled = titled || l.text.contains(title);
    }
    QVERIFY2(titled, qPrintable(dump(lines)));
    // Either an amount variable or a line total must show, so a template that prints none of its
    // numbers fails.
    QVERIFY2(dump(lines).contains(QStringLiteral("123456.78")) || dump(lines).contains(QStringLiteral("14814.00")),
             qPrintable(dump(lines)));
}

void TstEscPosReceipt::printerFaultKeepsTheSale()
{
    TestDb db;
    sale();
    MessageLog boxes;
    // What printRoll adds under the printer's own message: a CRLF and kMsgKept.
    const QString kept = QStringLiteral("\r\n单据已保存。处理好打印机后，可在“系统功能”→“补打小票”中补打。");
    // Both faults must give false and exactly one box naming the printer by address and port, and
    // must leave the sale stored.
    for (PrinterMood mood : {PrinterMood::Offline, PrinterMood::Closes}) {
        TcpPrinter printer(mood);
        posprint(0, ReceiptPrinter{ReceiptPrinterKind::Network, QStringLiteral("127.0.0.1"), printer.port()});
        boxes.clear();
        QVERIFY(!printReceipt(nullptr, kSale, 1));
        const QString what = mood == PrinterMood::Offline
                                 ? QStringLiteral("处于离线状态（纸仓盖打开或出错），请检查打印机！")
                                 : QStringLiteral("断开了连接，小票没有打印完！");
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("小票打印机 127.0.0.1:%1 ").arg(printer.port()) + what + kept});
        QCOMPARE(getFirstValue(QStringLiteral("select count(*) from jxc_posxsd where gl_djh=?"), {kSale}),
                 QStringLiteral("1"));
    }

    // Reprinted once the printer is back: two copies, each whole, barcode at the foot.
    TcpPrinter printer(PrinterMood::Ready);
    posprint(0, ReceiptPrinter{ReceiptPrinterKind::Network, QStringLiteral("127.0.0.1"), printer.port()});
    boxes.clear();
    QVERIFY(printReceipt(nullptr, kSale, 2));
    QVERIFY(boxes.texts.isEmpty());
    EscPosFoot foot;
    foot.barcode = kSale;
    // Each copy is preceded by the six bytes reprintSaysSo skips as the two state questions, so
    // two copies must equal one job twice; hex keeps a mismatch readable.
    const QByteArray one =
        QByteArray("\x10\x04\x01\x10\x04\x04", 6) + escPosReport(receiptReport(kSale, readReceiptSettings()), foot);
    QCOMPARE(printer.received(2).toHex(), (one + one).toHex());
}

void TstEscPosReceipt::settingsPerTill()
{
    TestDb db;
    // The settings row is chosen by session().tillId; it is cleared at the end because session()
    // outlives this test.
    session().tillId = QStringLiteral("till-1");
    // A shared row of an older installation serves every till without its own.
    insertRow(QStringLiteral("jxc_posprint"),
              {{u"pp_kd"_s, 1}, {u"pp_bt1"_s, QStringLiteral("总店")}, {u"pp_fs"_s, u"1"_s}});
    // The texts of the message boxes shown from here on are read from boxes.texts.
    MessageLog boxes;
    {
        // The block closes the dialog before the saved settings are read back.
        TF_PosPrinSet dlg(nullptr, PrinSetOrigin::SellingWindow);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.pp_bt1->text(), QStringLiteral("总店"));
        // Index 0 is the system printer, with no address to type.
        QCOMPARE(dlg.comRawKind->currentIndex(), 0);
        QVERIFY(!dlg.rawAddress->isEnabled());
        dlg.comRawKind->setCurrentIndex(int(ReceiptPrinterKind::Network));
        QVERIFY(dlg.rawAddress->isEnabled() && dlg.rawPort->isEnabled());
        QCOMPARE(dlg.rawPort->text(), QStringLiteral("9100"));
        QTest::keyClick(dlg.pp_bt1, Qt::Key_F5); // no address yet: not saved
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("请填写小票打印机的设备或网络地址！")});
        QVERIFY(dlg.isVisible());
        // Padded on purpose: the stored address is trimmed, as checked below.
        dlg.rawAddress->setText(QStringLiteral(" 192.168.1.80 "));
        dlg.rawDrawer->setChecked(true);
        dlg.comRawCode->setCurrentIndex(int(ReceiptFootCode::BarcodeAndQr));
        // The printer's state is asked unless this till turns it off.
        QVERIFY(dlg.rawStatus->isChecked() && dlg.rawStatus->isEnabled());
        dlg.rawStatus->setChecked(false);
        QTest::keyClick(dlg.pp_bt1, Qt::Key_F5);
        QCOMPARE(boxes.texts.last(), QStringLiteral("保存成功！"));
    }
    // Read back for till-1, which now has its own row with the dialog's choices.
    const ReceiptPrinter p = readReceiptSettings().printer;
    QVERIFY(p.kind == ReceiptPrinterKind::Network && p.drawer && p.foot == ReceiptFootCode::BarcodeAndQr);
    QVERIFY(!p.askStatus);
    QVERIFY(!loadPosPrint().printer.askStatus);
    QCOMPARE(p.address, QStringLiteral("192.168.1.80"));
    QCOMPARE(p.port, 9100);
    // describe() gives the address:port that printer fault messages start with, as in
    // printerFaultKeepsTheSale.
    QCOMPARE(p.describe(), QStringLiteral("192.168.1.80:9100"));

    // Another till keeps the shared row and its system printer.
    session().tillId = QStringLiteral("till-2");
    // till-2 has no row of its own and still reads the shared one, so two rows exist: the shared
    // one and till-1's.
    QVERIFY(!readReceiptSettings().printer.raw());
    QVERIFY(readReceiptSettings().printer.askStatus);
    QCOMPARE(loadPosPrint().pp_bt1, QStringLiteral("总店"));
    QCOMPARE(getFirstValue(QStringLiteral("select count(*) from jxc_posprint")), QStringLiteral("2"));
    session().tillId.clear();
}

void TstEscPosReceipt::drawerOnTheReceiptPrinter()
{
    TestDb db;
    // pty.a() is the device path the settings name; PtyPrinter answers on pty.b().
    PtyPair pty;
    QVERIFY(pty.ready());
    // Out of paper, yet the drawer opens: the pulse goes without asking the printer's state.
    PtyPrinter printer(pty.b(), PrinterMood::PaperOut);
    ReceiptPrinter p{ReceiptPrinterKind::Device, pty.a()};
    p.drawer = true;
    posprint(0, p);
    QVERIFY(openQx());
    // The printer receives the drawer command alone, with no state question before it.
    QCOMPARE(printer.received().toHex(), drawerCommand().toHex());
}

void TstEscPosReceipt::reprintSaysSo()
{
    TestDb db;
    sale();
    session().curUserName = QStringLiteral("收银员");
    MessageLog boxes;
    TcpPrinter printer(PrinterMood::Ready);
    posprint(0, ReceiptPrinter{ReceiptPrinterKind::Network, QStringLiteral("127.0.0.1"), printer.port()});
    // A fixed clock lets the mark's time and the log's time be compared as text.
    Clock::setFixed(QDateTime(QDate(2025, 3, 11), QTime(8, 15, 30)));
    QVERIFY(reprintReceipt(nullptr, kSale));
    QVERIFY(boxes.texts.isEmpty());
    const QByteArray job = printer.received(1).mid(6); // after the two state questions
    const QList<PrintedLine> lines = printedLines(job);
    QVERIFY(!lines.isEmpty());
    // The first line, bold and centred: the mark and the time of the reprint.
    QCOMPARE(lines.first().text, QStringLiteral("    补打 2025-03-11 08:15:30")); // 24 of 32 columns, centred
    QVERIFY(lines.first().bold);
    // Below it the receipt as it was printed the first time; the original carries no mark.
    EscPosFoot foot;
    foot.barcode = kSale;
    // The plain receipt; every line after the mark must equal it.
    const QByteArray original = escPosReport(receiptReport(kSale, readReceiptSettings()), foot);
    QCOMPARE(dump(lines.mid(1)), dump(printedLines(original)));
    QStringEncoder gb("GB18030");
    // The mark is checked in bytes too, in the printer's encoding, so it cannot come from
    // printedLines alone.
    const QByteArray mark = gb.encode(QStringLiteral("补打"));
    QVERIFY(job.contains(mark));
    QVERIFY(!original.contains(mark));
    // The log row joins operator, time and note; its time is the reprint's, not the sale's.
    QCOMPARE(getFirstValue(QStringLiteral("select a_name||':'||log_time||':'||log_note from jxc_log where "
                                          "log_note like '补打%'")),
             QStringLiteral("收银员:2025-03-11 08:15:30:补打小票：单号") + kSale);
    // Clock is global: left fixed, it would date the tests that run later.
    Clock::clearFixed();
}

// Texts stored with control characters (a remark, a member's name, a title written by another
// program) print exactly as the same texts without them: no ESC, NUL or BEL of the data reaches
// the printer as a command, and no direction override turns a line round.
void TstEscPosReceipt::controlCharactersNeverReachThePrinter()
{
    TestDb db;
    sale();
    posprint(0);
    // No NUL: PostgreSQL cannot hold one in a text, so none can come from the database.
    const QString dirt = QStringLiteral("\x1bp\x01??\x07\x1d\x56\x01\u202e\u0085");
    // Renders the sale as HTML and as ESC/POS with barcode and QR, reading the database afresh on
    // each call.
    const auto render = [] {
        const ReceiptSettings s = readReceiptSettings();
        EscPosFoot foot;
        foot.barcode = kSale;
        foot.qrCode = kSale;
        const FilledReport r = receiptReport(kSale, s);
        return std::make_pair(r.html, escPosReport(r, foot));
    };
    const auto clean = render();
    // The dirt goes into a sale note, a member's name, a goods name and the title: four places the
    // receipt prints.
    execSql(QStringLiteral("update jxc_posxsd set pos_note=?"), {QStringLiteral("谢谢") + dirt});
    execSql(QStringLiteral("update jxc_hyxx set hy_name=?"), {QStringLiteral("张") + dirt + QStringLiteral("三")});
    execSql(QStringLiteral("update jxc_goods set g_name=? where g_sn='G1'"), {QStringLiteral("阿莫西林胶囊") + dirt});
    execSql(QStringLiteral("update jxc_posprint set pp_bt1=?"), {QStringLiteral("康宁大药房") + dirt});
    const auto dirty = render();
    execSql(QStringLiteral("update jxc_posxsd set pos_note=?"), {QStringLiteral("谢谢p??V")});
    execSql(QStringLiteral("update jxc_hyxx set hy_name=?"), {QStringLiteral("张p??V三")});
    // The printable rest of each text stays.
    execSql(QStringLiteral("update jxc_goods set g_name=? where g_sn='G1'"), {QStringLiteral("阿莫西林胶囊p??V")});
    execSql(QStringLiteral("update jxc_posprint set pp_bt1=?"), {QStringLiteral("康宁大药房p??V")});
    const auto printable = render();
    // Both the HTML and the ESC/POS bytes must equal those of the printable texts.
    QCOMPARE(dirty.first, printable.first);
    QCOMPARE(dirty.second.toHex(), printable.second.toHex());
    // Proves the changed texts reach the receipt at all, so the equality above is not met by
    // ignoring them.
    QVERIFY(clean.second != printable.second); // the data did change the receipt
    QVERIFY(!dirty.second.contains(QByteArray("\x1bp\x01", 3)));
    QVERIFY(!dirty.second.contains('\x07'));

    // What the printer settings dialog or its routine stores is clean already.
    PosPrintSettings st = loadPosPrint();
    // savePosPrint strips the characters itself: the stored footer reads back as its printable
    // text.
    st.pp_jz1 = QStringLiteral("谢谢惠顾") + dirt;
    savePosPrint(st);
    QCOMPARE(loadPosPrint().pp_jz1, QStringLiteral("谢谢惠顾p??V"));
}

// QTEST_MAIN rather than the GUI-less main, because settingsPerTill shows a dialog.
QTEST_MAIN(TstEscPosReceipt)
#include "tst_escpos_receipt.moc"
