// Shift handover: the figures of a shift, the handover record, its receipt (printed to PDF and read back with
// pdftotext), the selling window's entry point and the history with its export.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "fixture.h"
#include "messagelog.h"
#include "report/ui/savefile.h"
#include "shift/handover.h"
#include "shift/ui/posxs_hb.h"
#include "testdb.h"
#include "widgets/ui/moneyedit.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;

namespace {

// The two operators whose rows the figures must keep apart.
const QString kCashier = QStringLiteral("收银员");
const QString kOther = QStringLiteral("店长");

// Three operators without passwords: admin, the cashier and the other one; the history's operator
// list counts them.
void operators()
{
    insertRow(QStringLiteral("jxc_admin"),
              {{u"a_sn"_s, u"100001"_s}, {u"a_name"_s, u"admin"_s}, {u"r_sn"_s, u"100001"_s}});
    insertRow(QStringLiteral("jxc_admin"),
              {{u"a_sn"_s, u"100002"_s}, {u"a_name"_s, kCashier}, {u"r_sn"_s, u"100002"_s}});
    insertRow(QStringLiteral("jxc_admin"), {{u"a_sn"_s, u"100003"_s}, {u"a_name"_s, kOther}, {u"r_sn"_s, u"100003"_s}});
}

// One sale head. The tender fields are cash, stored-value card, bank card, insurance, WeChat and
// Alipay; the rest are rounding and change.
struct Sale {
    QString doc;
    QString time;
    double due = 0, cash = 0, card = 0, bank = 0, insurance = 0, weChat = 0, alipay = 0, rounding = 0, change = 0;
    QString who = kCashier;
    QString note;
};

// The amounts are positional in the field order of Sale; who and note keep their defaults and are
// set afterwards where needed.
Sale mk(const char* doc, const char* time, double due, double cash, double card, double bank, double insurance,
        double weChat, double alipay, double rounding, double change)
{
    Sale s;
    s.doc = QLatin1String(doc);
    s.time = QLatin1String(time);
    s.due = due, s.cash = cash, s.card = card, s.bank = bank, s.insurance = insurance, s.weChat = weChat;
    s.alipay = alipay, s.rounding = rounding, s.change = change;
    return s;
}

// The due amount is written both as pos_yfje and as pos_sfje.
void sale(const Sale& s)
{
    insertRow(QStringLiteral("jxc_posxsd"), {{u"gl_djh"_s, s.doc},
                                             {u"a_name"_s, s.who},
                                             {u"pos_xsrq"_s, s.time},
                                             {u"pos_yfje"_s, s.due},
                                             {u"pos_sfje"_s, s.due},
                                             {u"pos_xj"_s, s.cash},
                                             {u"pos_czk"_s, s.card},
                                             {u"pos_yhk"_s, s.bank},
                                             {u"pos_djq"_s, s.insurance},
                                             {u"pos_wxje"_s, s.weChat},
                                             {u"pos_zfbje"_s, s.alipay},
                                             {u"pos_mlje"_s, s.rounding},
                                             {u"pos_zlje"_s, s.change},
                                             {u"pos_note"_s, s.note}});
}

// The flag is "r" for cash in and "c" for cash out, as written by recordCashMovement in the cash
// test.
void cashMove(const QString& doc, const QString& time, double amount, const char* flag, const QString& who = kCashier)
{
    insertRow(QStringLiteral("jxc_crk"), {{u"gl_djh"_s, doc},
                                          {u"crk_rq"_s, time},
                                          {u"crk_je"_s, amount},
                                          {u"crk_flag"_s, QLatin1String(flag)},
                                          {u"crk_note"_s, QString()},
                                          {u"a_name"_s, who}});
}

// One member recharge. kind goes to hs_zsfs; emptyShiftAndWhatNeverCounts uses -2 for a row that
// must not count.
void recharge(const QString& doc, const QString& time, double amount, double cash, double bank, double weChat,
              double alipay, double change, int kind = 0, const QString& who = kCashier)
{
    insertRow(QStringLiteral("jxc_hyxf"), {{u"gl_djh"_s, doc},
                                           {u"hy_sn"_s, u"M1"_s},
                                           {u"xf_rq"_s, time},
                                           {u"xf_je"_s, amount},
                                           {u"xf_xj"_s, cash},
                                           {u"xf_xyk"_s, bank},
                                           {u"xf_wxje"_s, weChat},
                                           {u"xf_zfbje"_s, alipay},
                                           {u"xf_zlje"_s, change},
                                           {u"a_name"_s, who},
                                           {u"hs_zsfs"_s, kind},
                                           {u"xf_zt"_s, u"储值卡续费"_s}});
}

// A shift from 08:00 to 18:00 with one of everything, and the rows that must not count.
void busyShift()
{
    // Sales in the shift: 88 + 120.5 + 10 (+0 for the gifts) = 218.5. Cash is 100 + 10 = 110; the
    // return goes to thje alone.
    Sale s;
    s = mk("XS26121210001", "2026-12-12 08:00:00", 88, 100, 0, 0, 0, 0, 0, 0.4, 12);
    sale(s);
    s = mk("XS26121210002", "2026-12-12 09:15:00", 120.5, 0, 20, 50, 7.5, 30, 13, 0, 0);
    sale(s);
    // The end time is inclusive, so a sale at exactly 18:00:00 counts.
    s = mk("XS26121210003", "2026-12-12 18:00:00", 10, 10, 0, 0, 0, 0, 0, 0, 0); // at the end: counts
    sale(s);
    // The negative due makes it a return: thje is -30, and it is neither in xsje nor in
    // salesCount.
    s = mk("XT26121210001", "2026-12-12 10:00:00", -30, -30, 0, 0, 0, 0, 0, 0, 0); // a return
    sale(s);
    // A sale with 0 due is not counted, so salesCount stays at 3.
    s = mk("XS26121210004", "2026-12-12 11:00:00", 0, 0, 0, 0, 0, 0, 0, 0, 0); // gifts only
    sale(s);
    // One second before the start, so it is outside the shift.
    s = mk("XS26121210005", "2026-12-12 07:59:59", 50, 50, 0, 0, 0, 0, 0, 0, 0); // before the shift
    sale(s);
    s = mk("XS26121210006", "2026-12-12 12:00:00", 40, 40, 0, 0, 0, 0, 0, 0, 0); // another cashier
    s.who = kOther;
    sale(s);
    cashMove(u"RK26121210001"_s, u"2026-12-12 08:05:00"_s, 200, "r");
    cashMove(u"CK26121210001"_s, u"2026-12-12 17:00:00"_s, 35.5, "c");
    // The other cashier's cash-out of 99 must not reduce this shift's 35.5.
    cashMove(u"CK26121210002"_s, u"2026-12-12 17:00:00"_s, 99, "c", kOther);
    // 300 is paid as 200 cash + 100 bank, and 90 as 40 WeChat + 60 Alipay with 10 change, so the
    // recharges total 390.
    recharge(u"XF26121210001"_s, u"2026-12-12 13:00:00"_s, 300, 200, 100, 0, 0, 0);
    recharge(u"XF26121210002"_s, u"2026-12-12 14:00:00"_s, 90, 0, 0, 40, 60, 10);
}

// Strips all whitespace from the text, so expected strings are written without spaces, as in
// "2026-12-1208:00:00". On failure it returns a marker, so the contains() checks fail and show it.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

// Printed receipts land as files under home/printed; the list is sorted by name, and its size
// counts the prints.
QStringList printed(const TestDb& db)
{
    return QDir(db.home() + QStringLiteral("/printed")).entryList(QDir::Files, QDir::Name);
}

// Keeps exactly one print setting row: pp_kd 1 means 80 mm and 0 means 58 mm paper, and pp_bzxx
// turns on preview instead of printing.
void posprint(int width, bool preview = false)
{
    execSql(QStringLiteral("delete from jxc_posprint"));
    insertRow(QStringLiteral("jxc_posprint"),
              {{u"pp_kd"_s, width}, {u"pp_bzxx"_s, int(preview)}, {u"pp_fs"_s, u"1"_s}});
}

} // namespace

class TstHandover : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void figuresOfAShift();
    void emptyShiftAndWhatNeverCounts();
    void dialogRecomputesAndStores();
    void answeringNoStoresNothing();
    void receiptPrintedOrPreviewed();
    void printFailureStillEndsTheShift();
    void sellingWindowEntry();
    void historyOperatorsAndRange();
    void historyReprintAndExport();
};

void TstHandover::figuresOfAShift()
{
    TestDb db;
    busyShift();
    // The shift is given as text bounds, start and end both inclusive.
    const ShiftFigures f = computeShiftFigures(kCashier, u"2026-12-12 08:00:00"_s, u"2026-12-12 18:00:00"_s);
    QCOMPARE(f.salesCount, 3);
    QCOMPARE(f.xsje, QStringLiteral("218.5"));
    QCOMPARE(f.xj, QStringLiteral("110"));
    QCOMPARE(f.czk, QStringLiteral("20"));
    QCOMPARE(f.yhk, QStringLiteral("50"));
    QCOMPARE(f.djq, QStringLiteral("7.5"));
    QCOMPARE(f.wx, QStringLiteral("30"));
    QCOMPARE(f.zfb, QStringLiteral("13"));
    QCOMPARE(f.mlje, QStringLiteral("0.4"));
    QCOMPARE(f.zlje, QStringLiteral("12"));
    QCOMPARE(f.thje, QStringLiteral("-30"));
    QCOMPARE(f.rkje, QStringLiteral("200"));
    QCOMPARE(f.ckje, QStringLiteral("35.5"));
    QCOMPARE(f.rechargeCount, 2);
    QCOMPARE(f.xsje2, QStringLiteral("390"));
    QCOMPARE(f.xj2, QStringLiteral("200"));
    QCOMPARE(f.yhk2, QStringLiteral("100"));
    QCOMPARE(f.wx2, QStringLiteral("40"));
    QCOMPARE(f.zfb2, QStringLiteral("60"));
    QCOMPARE(f.zlje2, QStringLiteral("10"));
    // 200 + (-30 + 218.5 - 35.5) + 390: every tender counts, returns reduce it.
    QCOMPARE(f.yjje, QStringLiteral("743"));

    // A later start leaves out what came before it.
    const ShiftFigures later = computeShiftFigures(kCashier, u"2026-12-12 09:30:00"_s, u"2026-12-12 18:00:00"_s);
    QCOMPARE(later.xsje, QStringLiteral("10"));
    QCOMPARE(later.rkje, QStringLiteral("0"));
    QCOMPARE(later.yjje, QStringLiteral("334.5")); // -30 + 10 - 35.5 + 390
}

void TstHandover::emptyShiftAndWhatNeverCounts()
{
    // The bounds are compared as text: "2026-12-12" sorts after "2026-12-11 20:00:00" and before
    // "2026-12-12 06:00:00", so the date-only rows lie inside the shift.
    TestDb db;
    // A shift that began yesterday evening: rows dated by their day alone lie inside it as text,
    // but a held sale and a recharge bonus release are no money taken.
    Sale held = mk("XS26121210009", "2026-12-12", 66, 0, 0, 0, 0, 0, 0, 0, 0);
    held.note = QStringLiteral("gd");
    sale(held);
    // A recharge row with kind -2 must not count, even though its date lies inside the shift.
    recharge(u"XS26121210001"_s, u"2026-12-12"_s, 25, 0, 0, 0, 0, 0, -2);
    cashMove(u"RK26121210001"_s, u"2026-12-11 22:00:00"_s, 100, "r");
    cashMove(u"CK26121210001"_s, u"2026-12-12 01:00:00"_s, 40, "c");
    // Cash 60 with 10 change for a 50 recharge: xsje2 is 50, and this is the only recharge
    // counted.
    recharge(u"XF26121210001"_s, u"2026-12-12 02:00:00"_s, 50, 60, 0, 0, 0, 10);
    const ShiftFigures f = computeShiftFigures(kCashier, u"2026-12-11 20:00:00"_s, u"2026-12-12 06:00:00"_s);
    for (const QString& v : {f.xj, f.czk, f.yhk, f.djq, f.wx, f.zfb, f.xsje, f.mlje, f.zlje, f.thje})
        QCOMPARE(v, QStringLiteral("0"));
    QCOMPARE(f.salesCount, 0);
    QCOMPARE(f.rechargeCount, 1);
    QCOMPARE(f.xsje2, QStringLiteral("50"));
    // 100 in - 40 out + 50 recharged = 110.
    QCOMPARE(f.yjje, QStringLiteral("110")); // cash in - cash out + recharges
}

void TstHandover::dialogRecomputesAndStores()
{
    TestDb db;
    operators();
    busyShift();
    TestDb::loginAs(kCashier);
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(18, 0, 0)));
    MessageLog boxes(Answer::Yes);
    // The dialog takes the shift start as text and its end from the clock, and computes the
    // figures on opening; 334.5 matches the 09:30 case in figuresOfAShift.
    TF_Posxs_Hb dlg(QStringLiteral("2026-12-12 09:30:00"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(dlg.aname->text(), kCashier);
    QCOMPARE(dlg.tstime->time(), QTime(9, 30, 0));
    QCOMPARE(dlg.tetime->time(), QTime(18, 0, 0));
    QCOMPARE(dlg.yjje->text(), QStringLiteral("334.5"));
    QVERIFY(dlg.tsjje->hasFocus());
    // The handed-in field gets focus with the due amount selected at two decimals, so typing
    // replaces it.
    QCOMPARE(dlg.tsjje->selectedText(), QStringLiteral("334.50"));

    // A new start and F3: every figure follows the new period.
    dlg.tstime->setTime(QTime(8, 0, 0));
    // F3 computes again from the edited start; every figure moves to the 08:00 values.
    QTest::keyClick(&dlg, Qt::Key_F3);
    QCOMPARE(dlg.xsje->text(), QStringLiteral("218.5"));
    QCOMPARE(dlg.rkje->text(), QStringLiteral("200"));
    QCOMPARE(dlg.xsje2->text(), QStringLiteral("390"));
    QCOMPARE(dlg.yjje->text(), QStringLiteral("743"));

    // The cashier hands in less than due, with a note; F5 asks and stores.
    QTest::keyClicks(dlg.tsjje, QStringLiteral("740.5"));
    // Return moves the focus from the amount to the note.
    QTest::keyClick(dlg.tsjje, Qt::Key_Return);
    QVERIFY(dlg.tnote->hasFocus());
    // 8 + 70 = 78 characters are set; the field keeps 64 (8 + 56 x), and trimming drops the two
    // leading spaces, leaving 62 to be stored.
    dlg.tnote->setText(QStringLiteral("  少2.5元，") + QString(70, QLatin1Char('x')));
    QTest::keyClick(dlg.tnote, Qt::Key_F5);
    // F5 asks for confirmation first; MessageLog answers Yes, so the handover is stored and the
    // dialog accepted.
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("您确认要换班吗？")});
    QCOMPARE(boxes.titles.first(), QStringLiteral("信息提醒"));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(dlg.storedId() != 0);
    QCOMPARE(printed(db).size(), 0); // chkPrin was not ticked

    // Exactly one handover row must exist; the last check below makes sure there is no second.
    QSqlQuery q = openSelect(QStringLiteral("select * from jxc_poshb"));
    QVERIFY(q.next());
    // v reads a column as text and n as a number, so amounts compare without depending on the
    // stored decimals.
    auto v = [&q](const QString& c) { return valueText(q.value(c)); };
    auto n = [&q](const QString& c) { return toNum(valueText(q.value(c))); };
    QCOMPARE(v(u"jb_begintime"_s), QStringLiteral("2026-12-12 08:00:00"));
    QCOMPARE(v(u"jb_endtime"_s), QStringLiteral("2026-12-12 18:00:00"));
    QCOMPARE(v(u"a_name"_s), kCashier);
    QCOMPARE(n(u"jb_xjje"_s), 110.0);
    QCOMPARE(n(u"jb_czkje"_s), 20.0);
    QCOMPARE(n(u"jb_yhkje"_s), 50.0);
    QCOMPARE(n(u"jb_djqje"_s), 7.5);
    QCOMPARE(n(u"jb_wxje"_s), 30.0);
    QCOMPARE(n(u"jb_zfbje"_s), 13.0);
    QCOMPARE(n(u"jb_thje"_s), -30.0);
    QCOMPARE(n(u"jb_rkje"_s), 200.0);
    QCOMPARE(n(u"jb_ckje"_s), 35.5);
    QCOMPARE(n(u"jb_xsje"_s), 218.5);
    QCOMPARE(n(u"jb_mlje"_s), 0.4);
    QCOMPARE(n(u"jb_zlje"_s), 12.0);
    QCOMPARE(n(u"jb_xjje2"_s), 200.0);
    QCOMPARE(n(u"jb_yhkje2"_s), 100.0);
    QCOMPARE(n(u"jb_wxje2"_s), 40.0);
    QCOMPARE(n(u"jb_zfbje2"_s), 60.0);
    QCOMPARE(n(u"jb_zlje2"_s), 10.0);
    QCOMPARE(n(u"jb_xfje"_s), 390.0);
    // The computed due (743) and the amount handed in (740.5) are stored side by side.
    QCOMPARE(n(u"jb_yjje"_s), 743.0);
    QCOMPARE(n(u"jb_sjje"_s), 740.5);
    // The note field takes 64 characters; what it holds is stored trimmed.
    QCOMPARE(dlg.tnote->text().size(), 64);
    QCOMPARE(v(u"jb_note"_s), QStringLiteral("少2.5元，") + QString(56, QLatin1Char('x')));
    QVERIFY(!q.next());
}

void TstHandover::answeringNoStoresNothing()
{
    TestDb db;
    operators();
    TestDb::loginAs(kCashier);
    // Answering No to the confirmation keeps the dialog open and stores nothing.
    MessageLog boxes(Answer::No);
    TF_Posxs_Hb dlg(nowText());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_F5);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(dlg.isVisible());
    QCOMPARE(getFirstValue(QStringLiteral("select count(*) from jxc_poshb")), QStringLiteral("0"));
    QCOMPARE(dlg.storedId(), qint64(0));
}

void TstHandover::receiptPrintedOrPreviewed()
{
    TestDb db;
    operators();
    busyShift();
    TestDb::loginAs(kCashier);
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(18, 0, 0)));
    MessageLog boxes(Answer::Yes);
    // One handover per paper width, each confirmed with F5 after F4 has ticked printing, so two
    // receipts are printed.
    for (int width : {1, 0}) { // 80 mm, then 58 mm paper
        posprint(width);
        TF_Posxs_Hb dlg(QStringLiteral("2026-12-12 08:00:00"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(&dlg, Qt::Key_F4);
        QVERIFY(dlg.chkPrin->isChecked());
        // The note holds markup characters, which must come out in the PDF exactly as typed.
        dlg.tnote->setText(QStringLiteral("交接<正常>"));
        QTest::keyClick(&dlg, Qt::Key_F5);
        QVERIFY(dlg.storedId() > 0);
    }
    QCOMPARE(printed(db).size(), 2);
    for (const QString& file : printed(db)) {
        const QString text = pdfText(db.home() + QStringLiteral("/printed/") + file);
        // Expected texts carry no spaces because pdfText removed them.
        for (const QString& want :
             {QStringLiteral("交班小票"), kCashier, QStringLiteral("2026-12-1208:00:00"), QStringLiteral("743"),
              QStringLiteral("218.5"), QStringLiteral("-30"), QStringLiteral("390"), QStringLiteral("交接<正常>")})
            QVERIFY2(text.contains(want), qPrintable(file + u": "_s + want + u" in "_s + text));
    }

    // The receipt's variables, and a template under report/ of the chosen width is the one used.
    const qint64 id = getFirstValue(QStringLiteral("select id from jxc_poshb order by id desc limit 1")).toLongLong();
    const ReportData d = handoverData(id);
    QCOMPARE(d.variables.value(u"xsje2"_s), QStringLiteral("390"));
    // Nothing was typed into the handed-in field, so it kept the preselected due of 743.
    QCOMPARE(d.variables.value(u"sjje"_s), QStringLiteral("743"));
    QCOMPARE(d.variables.value(u"etime"_s), QStringLiteral("2026-12-12 18:00:00"));
    // true selects the 58 mm template and false the 80 mm one, both read from the report folder
    // under home.
    QCOMPARE(handoverTemplate(true).origin().section(QLatin1Char('/'), -1), QStringLiteral("jbxp58.html"));
    QCOMPARE(handoverTemplate(false).origin().section(QLatin1Char('/'), -1), QStringLiteral("jbxp.html"));
    // With the 80 mm file removed the built-in template is used, and it still fills in the
    // figures.
    QFile::remove(db.home() + QStringLiteral("/report/jbxp.html"));
    QVERIFY(handoverTemplate(false).origin().contains(QStringLiteral("built-in")));
    QVERIFY(fillReport(handoverTemplate(false), d, u"t"_s).html.contains(QStringLiteral("390")));

    // With preview set the receipt is shown, not printed.
    posprint(1, true);
    QString seen;
    // The preview is modal, so its handler must be registered before prinJbxp opens it; closing it
    // lets the call return.
    test::whenModal([&seen](QWidget* w) {
        seen = w->windowTitle();
        w->close();
    });
    TF_Posxs_Hb dlg(QStringLiteral("2026-12-12 08:00:00"));
    dlg.prinJbxp(id);
    QCOMPARE(seen, QStringLiteral("交班小票"));
    // Still two files: previewing does not print.
    QCOMPARE(printed(db).size(), 2);
    QVERIFY(boxes.titles.count(QStringLiteral("系统提示")) == 0);
}

void TstHandover::printFailureStillEndsTheShift()
{
    TestDb db;
    operators();
    TestDb::loginAs(kCashier);
    posprint(1);
    // The 80 mm template is overwritten with one that opens a section and never closes it, so
    // filling the receipt fails.
    QFile f(db.home() + QStringLiteral("/report/jbxp.html"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{{#lines}} never closed");
    f.close();
    MessageLog boxes(Answer::Yes);
    TF_Posxs_Hb dlg(nowText());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.chkPrin->setChecked(true);
    // Printing is ticked and F5 is answered Yes: the handover is stored first, then the failed
    // print shows an error box.
    QTest::keyClick(&dlg, Qt::Key_F5);
    QCOMPARE(boxes.titles.last(), QStringLiteral("系统提示")); // the template's fault is shown
    QCOMPARE(getFirstValue(QStringLiteral("select count(*) from jxc_poshb")), QStringLiteral("1"));
    QVERIFY(dlg.storedId() != 0);
    // Nothing reaches the printed folder, yet the row stays stored.
    QCOMPARE(printed(db).size(), 0);
}

void TstHandover::sellingWindowEntry()
{
    TestDb db;
    operators();
    TestDb::loginAs(kCashier);
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(18, 0, 0)));
    MessageLog boxes(Answer::Yes);
    QString shiftStart = QStringLiteral("2026-12-12 08:00:00");

    // While selling: refused, no dialog.
    QVERIFY(!runShiftHandover(nullptr, false, shiftStart));
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("系统处于销售状态，不能换班！")});
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("系统提示")});

    // Cancelled: nothing stored, the shift goes on.
    QString startSeen;
    // The handler reads the start the dialog was given, then leaves it with Esc.
    test::whenModal([&startSeen](QWidget* w) {
        auto* dlg = qobject_cast<TF_Posxs_Hb*>(w);
        startSeen =
            dlg->tsdate->date().toString(u"yyyy-MM-dd"_s) + u" "_s + dlg->tstime->time().toString(u"HH:mm:ss"_s);
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    QVERIFY(!runShiftHandover(nullptr, true, shiftStart));
    QCOMPARE(startSeen, QStringLiteral("2026-12-12 08:00:00"));
    // A cancelled handover leaves shiftStart as it was, so the same shift goes on.
    QCOMPARE(shiftStart, QStringLiteral("2026-12-12 08:00:00"));
    QCOMPARE(getFirstValue(QStringLiteral("select count(*) from jxc_poshb")), QStringLiteral("0"));

    // Stored: the next shift starts now.
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(18, 5, 30)));
    // F5 is answered Yes by MessageLog, so the handover is stored and the call returns true.
    test::whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_F5); });
    QVERIFY(runShiftHandover(nullptr, true, shiftStart));
    // The clock time becomes both the stored end of the old shift and the start of the next one.
    QCOMPARE(shiftStart, QStringLiteral("2026-12-12 18:05:30"));
    QCOMPARE(getFirstValue(QStringLiteral("select jb_endtime from jxc_poshb")), QStringLiteral("2026-12-12 18:05:30"));
}

void TstHandover::historyOperatorsAndRange()
{
    TestDb db;
    operators();
    // Stores a handover directly, with begin and end the same and 10 as both the sales amount and
    // the amount handed in.
    auto handover = [](const QString& who, const QString& begin) {
        HandoverInput in;
        in.operatorName = who;
        in.begin = begin;
        in.end = begin;
        in.figures.xsje = QStringLiteral("10");
        in.handedIn = 10;
        storeHandover(in);
    };
    handover(kCashier, u"2026-12-01 08:00:00"_s);
    // The range is by whole days, so the last second of the end day is still inside.
    handover(kCashier, u"2026-12-12 23:59:59"_s); // the last second of the end day
    handover(kCashier, u"2026-12-13 00:00:00"_s); // the next day: outside
    handover(kOther, u"2026-12-05 08:00:00"_s);
    handover(kCashier, u"2026-11-30 23:00:00"_s); // last month: outside
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(18, 0, 0)));

    // A cashier sees only himself.
    TestDb::loginAs(kCashier);
    {
        TF_Posxs_Hb dlg(nowText());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.comAdmin->count(), 1);
        QCOMPARE(dlg.comAdmin->currentText(), kCashier);
        dlg.cxPage->setCurrentWidget(dlg.cxTab2); // switching pages searches
        // The default range runs from the first of the clock's month to the clock's day.
        QCOMPARE(dlg.tdate1->date(), QDate(2026, 12, 1));
        QCOMPARE(dlg.tdate2->date(), QDate(2026, 12, 12));
        QCOMPARE(dlg.cxGrid->rowCount(), 2);
        // The rows are in time order, so row 1 is the later handover.
        QCOMPARE(dlg.cxGrid->item(1, 1)->text(), QStringLiteral("2026-12-12 23:59:59"));
        QVERIFY(dlg.cxGridFooter->text().startsWith(QStringLiteral("记录数：2")));
        // The footer sums the two rows' amounts of 10 each to 20.
        QVERIFY(dlg.cxGridFooter->text().contains(QStringLiteral(">20<")));
    }
    // The administrator chooses among all, "所有操作员" first.
    TestDb::loginAs(QStringLiteral("admin"));
    TF_Posxs_Hb dlg(nowText());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The administrator's list holds the "all operators" entry plus the three operators, which
    // makes 4; the current entry is the administrator, who has stored no handovers.
    QCOMPARE(dlg.comAdmin->itemText(0), QStringLiteral("所有操作员"));
    QCOMPARE(dlg.comAdmin->count(), 4);
    QCOMPARE(dlg.comAdmin->currentText(), QStringLiteral("admin"));
    dlg.cxPage->setCurrentWidget(dlg.cxTab2);
    QCOMPARE(dlg.cxGrid->rowCount(), 0);
    dlg.comAdmin->setCurrentIndex(0);
    QTest::keyClick(&dlg, Qt::Key_F2);
    // All operators in the range: the cashier's two plus the other's one.
    QCOMPARE(dlg.cxGrid->rowCount(), 3);
    dlg.comAdmin->setCurrentText(kOther);
    QTest::keyClick(&dlg, Qt::Key_F2);
    QCOMPARE(dlg.cxGrid->rowCount(), 1);
    // Column 0 shows the operator, which is how the filter is checked.
    QCOMPARE(dlg.cxGrid->item(0, 0)->text(), kOther);
}

void TstHandover::historyReprintAndExport()
{
    TestDb db;
    operators();
    busyShift();
    TestDb::loginAs(kCashier);
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(18, 0, 0)));
    HandoverInput in;
    in.operatorName = kCashier;
    in.begin = QStringLiteral("2026-12-12 08:00:00");
    in.end = QStringLiteral("2026-12-12 18:00:00");
    in.figures = computeShiftFigures(kCashier, in.begin, in.end);
    // The amount handed in (700) differs from the due (743), so both can be told apart in the
    // receipt and the export.
    in.handedIn = 700;
    in.note = QStringLiteral("A&B <x>");
    storeHandover(in);
    posprint(1);

    TF_Posxs_Hb dlg(nowText());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.cxPage->setCurrentWidget(dlg.cxTab2);
    QCOMPARE(dlg.cxGrid->rowCount(), 1);
    // The reprint button prints the shown handover again; with preview off it lands as a PDF in
    // the printed folder.
    QTest::mouseClick(dlg.btn_ChaKan, Qt::LeftButton);
    QCOMPARE(printed(db).size(), 1);
    QVERIFY(pdfText(db.home() + u"/printed/"_s + printed(db).first()).contains(QStringLiteral("700")));

    // Export: cancelled writes nothing; chosen, the sheet holds bands, captions, the row and the sums.
    QStringList filters;
    // An empty SaveChoice cancels the save; the hook records every filter it is asked with.
    setSaveFileHook([&filters](const QString& filter) {
        filters << filter;
        return SaveChoice{};
    });
    QTest::mouseClick(dlg.btn_Export, Qt::LeftButton);
    const QString path = db.home() + QStringLiteral("/history");
    setSaveFileHook([&filters, path](const QString& filter) {
        filters << filter;
        return SaveChoice{path, 0};
    });
    QTest::mouseClick(dlg.btn_Export, Qt::LeftButton);
    setSaveFileHook({});
    // Both exports asked once, each offering only the XML sheet filter.
    QCOMPARE(filters, QStringList({u"(*.xls)|*.xls"_s, u"(*.xls)|*.xls"_s}));
    QFile f(path + QStringLiteral(".xls"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    // The sheet holds the recharge band caption, the handed-in caption, Number cells for 743 and
    // 700, the note with &, < and > escaped, and the record count.
    for (const QString& want :
         {QStringLiteral("<Data ss:Type=\"String\">会员充值情况</Data>"),
          QStringLiteral("<Data ss:Type=\"String\">实交金额</Data>"),
          QStringLiteral("<Data ss:Type=\"Number\">743</Data>"), QStringLiteral("<Data ss:Type=\"Number\">700</Data>"),
          QStringLiteral("A&amp;B &lt;x&gt;"), QStringLiteral("记录数：1")})
        QVERIFY2(xml.contains(want), qPrintable(want));

    // No rows: nothing is asked.
    dlg.tdate1->setDate(QDate(2020, 1, 1));
    dlg.tdate2->setDate(QDate(2020, 1, 1));
    QTest::keyClick(&dlg, Qt::Key_F2);
    QCOMPARE(dlg.cxGrid->rowCount(), 0);
    setSaveFileHook([&filters](const QString& filter) {
        filters << filter;
        return SaveChoice{};
    });
    QTest::mouseClick(dlg.btn_Export, Qt::LeftButton);
    setSaveFileHook({});
    // Still two: the third click asked nothing.
    QCOMPARE(filters.size(), 2);
}

QTEST_MAIN(TstHandover)
#include "tst_handover.moc"
