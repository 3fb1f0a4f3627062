// Cash in and out after supervisor authorization, and the cashier's sales detail with its print and export.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "fixture.h"
#include "messagelog.h"
#include "report/ui/savefile.h"
#include "shell/ui/posxs_login.h"
#include "shift/cashmove.h"
#include "shift/handover.h"
#include "shift/ui/posxs_rkck.h"
#include "shift/ui/posxs_syymx.h"
#include "testdb.h"
#include "widgets/ui/moneyedit.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;

namespace {

// The operator name written as a_name in every row meant to count; the rows under the second
// account's name are the ones that must be left out.
const QString kCashier = QStringLiteral("收银员");

// Two operators: the cashier (a_pos 0, password 1234) and the second account (a_pos 1, password
// 8888), which authorizeThen chooses by its text in the login dialog's list and which every
// authorized movement below names as its supervisor.
void staff()
{
    insertRow(QStringLiteral("jxc_admin"), {{u"a_sn"_s, u"100002"_s},
                                            {u"a_name"_s, kCashier},
                                            {u"a_pwd"_s, u"1234"_s},
                                            {u"r_sn"_s, u"100002"_s},
                                            {u"a_pos"_s, 0}});
    insertRow(QStringLiteral("jxc_admin"), {{u"a_sn"_s, u"100003"_s},
                                            {u"a_name"_s, u"店长"_s},
                                            {u"a_pwd"_s, u"8888"_s},
                                            {u"r_sn"_s, u"100003"_s},
                                            {u"a_pos"_s, 1}});
}

// Answers the supervisor authorization (empty password: refused), then runs `then` on the next modal window.
void authorizeThen(const QString& password, QStringList* captions, std::function<void(QWidget*)> then)
{
    // whenModal registers a one-shot handler for the next modal login dialog, so it must be called
    // before openCashIn or openCashOut. Each title goes into captions, so the test can count how
    // often authorization was asked.
    test::whenModal<TF_Posxs_Login>([=](TF_Posxs_Login* dlg) {
        *captions << dlg->windowTitle();
        // A refusal registers no follow-on handler, because the cash dialog must not open at all.
        if (password.isEmpty()) {
            dlg->btnCancelClick();
            return;
        }
        // The account is found by its visible name, so staff() must have run first or findText
        // returns -1 and no account is chosen.
        dlg->comAdmin->setCurrentIndex(dlg->comAdmin->findText(QStringLiteral("店长")));
        dlg->tpwd->setText(password);
        // The follow-on handler is registered only after OK has returned, so it answers the cash
        // dialog that the authorization lets through rather than the login dialog itself.
        dlg->btnOKClick();
        // The authorization has closed: the next modal window is the one it let through.
        if (then)
            test::whenModal(then);
    });
}

// One sale head in jxc_posxsd. The whole due amount is written as cash (pos_xj), rounding goes to
// pos_mlje, and a note such as "gd" marks a held sale.
void head(const QString& doc, const QString& time, double due, double rounding, const QString& who = kCashier,
          const QString& note = QString())
{
    insertRow(QStringLiteral("jxc_posxsd"), {{u"gl_djh"_s, doc},
                                             {u"a_name"_s, who},
                                             {u"pos_xsrq"_s, time},
                                             {u"pos_yfje"_s, due},
                                             {u"pos_xj"_s, due},
                                             {u"pos_mlje"_s, rounding},
                                             {u"pos_note"_s, note}});
}

// One sale line in jxc_posxssp, tied to its head by document number and to its cashier by a_name;
// quantity and amount are negative on a return.
void line(const QString& doc, const QString& goods, double qty, double amount, const QString& who = kCashier)
{
    insertRow(QStringLiteral("jxc_posxssp"),
              {{u"gl_djh"_s, doc}, {u"a_name"_s, who}, {u"g_sn"_s, goods}, {u"pos_sl"_s, qty}, {u"pos_zje"_s, amount}});
}

// One day of a cashier: 3 of G1 sold, 1 returned, G2 sold with rounding-off; rows that must not count.
void salesDay()
{
    insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, u"G1"_s}, {u"g_name"_s, QStringLiteral("阿莫西林胶囊")}});
    insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, u"G2"_s}, {u"g_name"_s, QStringLiteral("医用口罩")}});
    head(u"XS1"_s, u"2026-12-12 09:00:00"_s, 35.5, 0.5);
    line(u"XS1"_s, u"G1"_s, 3, 30);
    line(u"XS1"_s, u"G2"_s, 2, 6);
    // A return is written as a head with a negative due and a line with negative quantity and
    // amount.
    head(u"XT1"_s, u"2026-12-12 10:00:00"_s, -10, 0);
    line(u"XT1"_s, u"G1"_s, -1, -10);
    // Day ranges end at 23:59:00, so 23:59:00 still counts and 23:59:30 (XS3) does not.
    head(u"XS2"_s, u"2026-12-12 23:59:00"_s, 3, 0); // the last counted minute
    line(u"XS2"_s, u"G2"_s, 1, 3);
    head(u"XS3"_s, u"2026-12-12 23:59:30"_s, 3, 0); // after it
    line(u"XS3"_s, u"G2"_s, 1, 3);
    // The time holds the date alone, and the note "gd" marks the sale as held; it must count
    // neither as a sale nor under the detail.
    head(u"XS4"_s, u"2026-12-12"_s, 10, 0, kCashier, QStringLiteral("gd")); // held, not sold
    line(u"XS4"_s, u"G1"_s, 1, 10);
    head(u"XS5"_s, u"2026-12-11 18:00:00"_s, 10, 0); // the day before
    line(u"XS5"_s, u"G1"_s, 1, 10);
    head(u"XS6"_s, u"2026-12-12 11:00:00"_s, 10, 0, QStringLiteral("店长")); // another cashier
    line(u"XS6"_s, u"G1"_s, 1, 10, QStringLiteral("店长"));
}

// Runs unzip with -p, which writes the named archive member to standard output, and waits up to 30
// s. A missing tool or file leaves the output empty, so the callers' contains() checks fail
// instead of crashing.
QString unzipText(const QString& path, const QString& member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each slot builds its own TestDb, so rows, the fixed clock and the login are set up afresh in
// every test.
class TstCashMove : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void cashInAndOut();
    void numberTakenMeanwhile();
    void detailList();
    void detailPrintAndExport();
};

void TstCashMove::cashInAndOut()
{
    TestDb db;
    staff();
    TestDb::loginAs(kCashier);
    // The fixed clock gives both the document number's date part (RK261212...) and the crk_rq time
    // of the stored row.
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    MessageLog boxes;
    // A shown, active owner gives the modal dialogs opened by openCashIn and openCashOut a parent
    // window.
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    QStringList captions;
    auto rows = [] { return getFirstValue(QStringLiteral("select count(*) from jxc_crk")); };

    // Refused: no dialog, nothing stored.
    authorizeThen(QString(), &captions, {});
    // The refused authorization must leave jxc_crk empty.
    openCashIn(&owner);
    QCOMPARE(rows(), QStringLiteral("0"));

    // Cash in: one Enter right after opening (0) is refused and the dialog stays; an amount is stored.
    QString caption, name, shown;
    // The checks run inside the modal handler; a failing QVERIFY only returns from the lambda, so
    // values are copied into locals and compared again after openCashIn returns.
    authorizeThen(QStringLiteral("8888"), &captions, [&](QWidget* w) {
        auto* dlg = qobject_cast<TF_Posxs_Rk*>(w);
        QVERIFY(dlg);
        caption = dlg->windowTitle(), name = dlg->a_name->text(), shown = dlg->gldjh->text();
        QCOMPARE(dlg->tje->value(), 0.0);
        // Enter on the untouched amount of 0 shows the message caught by MessageLog, and the
        // dialog stays open.
        QTest::keyClick(dlg, Qt::Key_Return);
        QCOMPARE(boxes.texts, QStringList{u"入款金额必须大于0，请重新输入！"_s});
        QVERIFY(dlg->isVisible());
        boxes.texts.clear();
        // Selecting the amount first makes the typed "50" replace the 0 rather than append to it.
        dlg->tje->focusAndSelect();
        QTest::keyClicks(dlg->tje, QStringLiteral("50"));
        QTest::keyClick(dlg->tje, Qt::Key_Return);
    });
    openCashIn(&owner);
    QCOMPARE(caption, QStringLiteral("入款"));
    QCOMPARE(name, kCashier);
    // The first cash-in of the day gets the number ending in 0001; numberTakenMeanwhile shows that
    // the next free one ends in 0002.
    QCOMPARE(shown, QStringLiteral("RK26121210001"));

    // Cash out: typed, F5; then one left with Esc.
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(11, 30, 15)));
    authorizeThen(QStringLiteral("8888"), &captions, [&](QWidget* w) {
        auto* dlg = qobject_cast<TF_Posxs_Ck*>(w);
        QVERIFY(dlg);
        caption = dlg->windowTitle(), shown = dlg->gldjh->text();
        dlg->tje->focusAndSelect();
        // Ten characters are typed, but the field stops at 8, so the last two digits are dropped.
        QTest::keyClicks(dlg->tje, QStringLiteral("123456.789")); // 8 characters, 2 decimals
        QCOMPARE(dlg->tje->text(), QStringLiteral("123456.7"));
        QTest::keyClick(dlg->tje, Qt::Key_F5);
    });
    openCashOut(&owner);
    QCOMPARE(caption, QStringLiteral("出款"));
    QCOMPARE(shown, QStringLiteral("CK26121210001"));
    // The fourth authorization is granted, but Esc leaves the cash-out dialog, so nothing is
    // stored, yet its caption is still recorded.
    authorizeThen(QStringLiteral("8888"), &captions, [&](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    openCashOut(&owner);
    // Four captions: the refused cash-in, the stored cash-in, the stored cash-out and the one left
    // with Esc.
    QCOMPARE(captions, QStringList({u"入款-柜长授权"_s, u"入款-柜长授权"_s, u"出款-柜长授权"_s, u"出款-柜长授权"_s}));
    // The authorization is the dialog's answer to its caller, kept nowhere else.
    QCOMPARE(TF_Posxs_Login::instance(&owner)->authorizedBy(), QStringLiteral("店长"));
    QVERIFY(boxes.texts.isEmpty());

    QSqlQuery q = openSelect(QStringLiteral("select gl_djh,crk_rq,crk_je,crk_flag,crk_note,a_name from jxc_crk "
                                            "order by id"));
    QVERIFY(q.next());
    // numText(toNum(...)) normalizes the stored amount, so "50" compares equal however many
    // decimals the database returns. The flag is "r" for in and "c" for out, and the note is left
    // empty.
    QCOMPARE(QStringList({valueText(q.value(0)), valueText(q.value(1)), numText(toNum(valueText(q.value(2)))),
                          valueText(q.value(3)), valueText(q.value(4)), valueText(q.value(5))}),
             QStringList({u"RK26121210001"_s, u"2026-12-12 10:00:00"_s, u"50"_s, u"r"_s, u""_s, kCashier}));
    QVERIFY(q.next());
    QCOMPARE(QStringList({valueText(q.value(0)), valueText(q.value(1)), numText(toNum(valueText(q.value(2)))),
                          valueText(q.value(3))}),
             QStringList({u"CK26121210001"_s, u"2026-12-12 11:30:15"_s, u"123456.7"_s, u"c"_s}));
    QVERIFY(!q.next());

    // The handover counts them.
    const ShiftFigures f = computeShiftFigures(kCashier, u"2026-12-12 08:00:00"_s, u"2026-12-12 12:00:00"_s);
    QCOMPARE(f.ckje, QStringLiteral("123456.7"));
    QCOMPARE(f.yjje, QStringLiteral("-123406.7")); // 50 in, 123456.7 out

    // Each movement is on record with its number, its amount and the supervisor beside the cashier.
    QStringList notes;
    // Only the two stored movements leave a log row; the refused and the Esc-closed authorizations
    // leave none.
    QSqlQuery log = openSelect(QStringLiteral("select a_name,log_note from jxc_log order by id"));
    while (log.next())
        notes << valueText(log.value(0)) + u":"_s + valueText(log.value(1));
    QCOMPARE(notes, QStringList({kCashier + u":入款：单号RK26121210001，金额50，授权柜长：店长"_s,
                                 kCashier + u":出款：单号CK26121210001，金额123456.7，授权柜长：店长"_s}));

    // Nothing or less is refused by the logic too, and nothing is stored; so is a movement nobody authorized.
    for (const double amount : {0.0, -5.0, 0.000000001}) {
        for (const CashKind kind : {CashKind::In, CashKind::Out}) {
            try {
                recordCashMovement(kind, amount, kCashier, QStringLiteral("店长"));
                QFAIL("a movement of 0 or below must be refused");
            } catch (const TillError& e) {
                QCOMPARE(e.message(), cashAmountText(kind));
            }
        }
    }
    // A movement with no authorizing supervisor is refused as well.
    QVERIFY_THROWS_EXCEPTION(TillError, recordCashMovement(CashKind::Out, 10, kCashier, QString()));
    // After all the refused calls jxc_crk and jxc_log still hold only the two rows stored through
    // the dialogs.
    QCOMPARE(rows(), QStringLiteral("2"));
    QCOMPARE(getFirstValue(QStringLiteral("select count(*) from jxc_log")), QStringLiteral("2"));
}

void TstCashMove::numberTakenMeanwhile()
{
    TestDb db;
    staff();
    TestDb::loginAs(kCashier);
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    // The dialog is opened directly, not through openCashIn, so the authorizer is set by
    // setAuthorizedBy instead of a login dialog.
    TF_Posxs_Rk dlg;
    dlg.setAuthorizedBy(QStringLiteral("店长"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(dlg.gldjh->text(), QStringLiteral("RK26121210001"));
    // Another till stores its movement under the number this dialog shows.
    insertRow(QStringLiteral("jxc_crk"), {{u"gl_djh"_s, u"RK26121210001"_s},
                                          {u"crk_je"_s, 1},
                                          {u"crk_flag"_s, u"r"_s},
                                          {u"a_name"_s, u"店长"_s},
                                          {u"crk_rq"_s, u"2026-12-12 09:59:00"_s}});
    QTest::keyClicks(dlg.tje, QStringLiteral("20"));
    QTest::keyClick(dlg.tje, Qt::Key_Return);
    // storedNumber gives the number actually written: the taken one is skipped and the next one,
    // ending in 0002, is used.
    QCOMPARE(dlg.storedNumber(), QStringLiteral("RK26121210002"));
    // The cashier's own row holds the 20, so the clash changed only the number and the movement
    // was still stored.
    QCOMPARE(getFirstValue(QStringLiteral("select crk_je from jxc_crk where a_name=?"), {kCashier}).toDouble(), 20.0);
}

void TstCashMove::detailList()
{
    TestDb db;
    salesDay();
    TestDb::loginAs(kCashier);
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(18, 0, 0)));
    // Detail rows are summed per goods code and sorted with the highest code first.
    const DetailRows rows = readCashierDetail(kCashier, QDate(2026, 12, 12), QDate(2026, 12, 12));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value(u"g_sn"_s), QStringLiteral("G2")); // highest code first
    QCOMPARE(rows[0].value(u"gname"_s), QStringLiteral("医用口罩"));
    // G2: XS1 2 + XS2 1 = 3 and 6 + 3 = 9; XS3 at 23:59:30 lies outside the day.
    QCOMPARE(rows[0].value(u"sl"_s), QStringLiteral("3"));
    QCOMPARE(rows[0].value(u"zje"_s), QStringLiteral("9"));
    QCOMPARE(rows[1].value(u"g_sn"_s), QStringLiteral("G1"));
    // G1 leaves out the held XS4, the day-before XS5 and the other cashier's XS6.
    QCOMPARE(rows[1].value(u"sl"_s), QStringLiteral("2")); // 3 sold, 1 returned
    QCOMPARE(rows[1].value(u"zje"_s), QStringLiteral("20"));
    // The takings are the amounts less the rounding-off given.
    const ShiftFigures f = computeShiftFigures(kCashier, u"2026-12-12 00:00:00"_s, u"2026-12-12 23:59:00"_s);
    // Heads 35.5 + 3 - 10 = 28.5, which equals the line amounts 9 + 20 = 29 less the 0.5 rounding.
    QCOMPARE(toNum(f.xsje) + toNum(f.thje), 29.0 - 0.5);

    TF_Posxs_Syymx dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("打印当前收银员“收银员”明细"));
    // The start date defaults to the clock's day, which is why the grid is filled as soon as the
    // dialog opens.
    QCOMPARE(dlg.sdate->date(), QDate(2026, 12, 12));
    QCOMPARE(dlg.cxGrid->rowCount(), 2);
    // Row 1 is G1; column 1 shows the goods name joined from jxc_goods.
    QCOMPARE(dlg.cxGrid->item(1, 1)->text(), QStringLiteral("阿莫西林胶囊"));
    QVERIFY2(dlg.cxGridFooter->text().contains(QStringLiteral("品种：2")), qPrintable(dlg.cxGridFooter->text()));
    // F2 searches again: with 2026-12-11 as the start, XS5 joins G1, so its quantity goes from 2
    // to 3.
    dlg.sdate->setDate(QDate(2026, 12, 11));
    QTest::keyClick(&dlg, Qt::Key_F2);
    QCOMPARE(dlg.rows()[1].value(u"sl"_s), QStringLiteral("3"));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
}

void TstCashMove::detailPrintAndExport()
{
    TestDb db;
    salesDay();
    // jxc_company is emptied first so that the report header shows exactly the one company row
    // inserted next.
    execSql(QStringLiteral("delete from jxc_company"));
    insertRow(QStringLiteral("jxc_company"),
              {{u"c_name"_s, QStringLiteral("康宁大药房")}, {u"c_tele"_s, u"0571-88"_s}});
    TestDb::loginAs(kCashier);
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(18, 0, 0)));
    MessageLog boxes;

    // The print: the template by paper width, the company and the title; shown in a preview.
    const DetailRows rows = readCashierDetail(kCashier, QDate(2026, 12, 12), QDate(2026, 12, 12));
    // narrow chooses the 58 mm template, otherwise the 80 mm one. Both must carry the title, the
    // company, the range end 23:59:00, a goods name, the count of goods and the total at two
    // decimals.
    for (bool narrow : {false, true}) {
        const FilledReport r = cashierDetailReport(rows, kCashier, QDate(2026, 12, 12), QDate(2026, 12, 12), narrow);
        QCOMPARE(r.page.widthMm, narrow ? 58.0 : 80.0);
        for (const QString& want : {QStringLiteral("当前收银员“收银员”明细"), QStringLiteral("康宁大药房"),
                                    QStringLiteral("2026-12-12 23:59:00"), QStringLiteral("阿莫西林胶囊"),
                                    QStringLiteral("品种：2"), QStringLiteral("29.00")})
            QVERIFY2(r.html.contains(want), qPrintable(want));
    }
    TF_Posxs_Syymx dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QString seen;
    // The preview opened by F3 is modal, so its handler must be registered before the key press;
    // it closes the preview so the test can go on.
    test::whenModal([&seen](QWidget* m) {
        seen = m->windowTitle();
        m->close();
    });
    QTest::keyClick(&dlg, Qt::Key_F3);
    QCOMPARE(seen, QStringLiteral("当前收银员“收银员”明细"));

    // Export: the first filter writes a workbook, the second an XML sheet.
    const QString base = db.home() + QStringLiteral("/detail");
    // The hook stands in for the save dialog and gets the filter string the export offers. Index 0
    // on that exact filter writes a workbook; any other filter gets -1, so the .xlsx checks below
    // fail.
    setSaveFileHook([base](const QString& filter) {
        return SaveChoice{base, filter == QStringLiteral("(*.xlsx)|*.xlsx|(*.xls)|*.xls") ? 0 : -1};
    });
    QTest::keyClick(&dlg, Qt::Key_F4);
    // Index 1 chooses the second filter, which writes the XML sheet under the same base path with
    // .xls.
    setSaveFileHook([base](const QString&) { return SaveChoice{base, 1}; });
    QTest::keyClick(&dlg, Qt::Key_F4);
    // The hook is cleared so that later saves use the real dialog again.
    setSaveFileHook({});
    // A .xlsx file is a zip archive; its text cells are kept in xl/sharedStrings.xml and its
    // numbers in the sheet XML.
    const QString shared = unzipText(base + QStringLiteral(".xlsx"), QStringLiteral("xl/sharedStrings.xml"));
    for (const QString& want : {QStringLiteral("商品编号"), QStringLiteral("医用口罩"), QStringLiteral("品种：2")})
        QVERIFY2(shared.contains(want), qPrintable(shared));
    QVERIFY(unzipText(base + QStringLiteral(".xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"))
                .contains(QStringLiteral("<v>29</v>")));
    QFile xls(base + QStringLiteral(".xls"));
    QVERIFY(xls.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(xls.readAll());
    // In the XML sheet the total 29 must be a Number cell, not text.
    QVERIFY(xml.contains(QStringLiteral("<Data ss:Type=\"Number\">29</Data>")));
    QVERIFY(xml.contains(QStringLiteral("阿莫西林胶囊")));
    // Neither printing nor the two exports showed any message box.
    QVERIFY(boxes.texts.isEmpty());
}

QTEST_MAIN(TstCashMove)
#include "tst_cashmove.moc"
