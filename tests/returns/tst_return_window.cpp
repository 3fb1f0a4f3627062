// The return windows driven by keys: from the selling window's menu through the supervisor, the search, a lowered
// quantity and the refund to the posted return; the search's amounts, quick ranges, layout and export.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "counter/ui/posmainform.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "fixture.h"
#include "linesgrid.h"
#include "messagelog.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "report/ui/savefile.h"
#include "returns/ui/posxs_th.h"
#include "returns/ui/posxs_thimport.h"
#include "returns/ui/posxs_thje.h"
#include "shell/ui/posxs_login.h"
#include "testdb.h"
#include "widgets/ui/linesmodel.h"
#include "widgets/ui/moneyedit.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;

namespace {

// Warehouse serial used for every goods lookup, ring-up and sale, and again in the stock queries,
// so all of them must name the same warehouse.
const QString kWarehouse = QStringLiteral("100001");
// Operator name used to log in, ring up and pay the sale; the posted log line is expected to begin
// with it.
const QString kCashier = QStringLiteral("收银员");

// Reads the first column of the first row and converts it with toNum. It serves both stock
// quantities and posted amounts in the checks.
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

// Runs `act` on the next modal window of type T, from inside its exec().
// A paid sale: 3 syringes on one line and the blood pressure meter, 259.50 in cash.
QString sellThree()
{
    // A new sale number is drawn, but it is replaced by the document each ring-up answers, so the
    // second line lands on the same sale as the first.
    QString doc = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
    // The first code is the syringe sold by the piece and the second is the blood pressure meter;
    // only the first is raised to three below.
    for (const char* code : {"6920356101005", "6923608101235"}) {
        const LookupResult r = setFilterGoods(QString::fromLatin1(code), kWarehouse);
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = kCashier;
        in.price.goods = r.rows.first();
        in.price.warehouseSn = kWarehouse;
        const RingUpResult added = selectGoods(in);
        doc = added.line.docNumber;
        // The syringe line goes to quantity 3 by direct SQL and its total is recomputed as price ×
        // ls_dzl × 3. That gives 3 × 0.50 + 258.00 = 259.50, exactly the cash tendered, so the
        // sale gives no change.
        if (QLatin1String(code) == QLatin1String("6920356101005"))
            execSql(u"update jxc_lsxssp set ls_sl=3,ls_zje=ls_dj*ls_dzl*3 where id=?"_s, {added.line.id});
    }
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = kCashier;
    sale.salespersonSn = u"100001"_s;
    sale.warehouseSn = kWarehouse;
    sale.tenders[Tender::Cash] = 259.5;
    // The answered number is what the tests later type into the search and compare against the
    // picked document.
    return savePaidSale(sale).docNumber;
}

// Prints one archive member to standard output with the external unzip tool and waits up to 30
// seconds. Only standard output is read; a failed or missing unzip yields an empty string, which
// the contains checks then fail on.
QString unzipText(const QString& path, const QString& member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TstReturnWindow : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Keeps the application alive while the tests open and close several top-level windows and
    // dialogs.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // A fixed clock would otherwise carry into the next test's dates and document numbers.
    void cleanup() { Clock::clearFixed(); }

    // Menu entry, supervisor, F8 search, pick, F4 lower a quantity, F5, refund in cash, ready again.
    void menuToPostedReturn()
    {
        TestDb db(TestDb::Demo);
        MessageLog boxes(Answer::No, MessageLog::Unqueued::Warn);
        // The fixed day 2026-12-11 appears as 261211 in the return numbers checked below, with the
        // first return of the day ending in 10001.
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)));
        TestDb::loginAs(kCashier);
        loadSystemParams();
        const QString sale = sellThree();
        // Stock of goods 10000001, the syringe, before the return; returning one piece must raise
        // it by exactly 1.
        const double piecesBefore =
            num(u"select kc_sl from jxc_kcsp where ck_sn=? and g_sn='10000001'"_s, {kWarehouse});

        auto w = std::make_unique<TF_PosMainForm>();
        w->resize(1200, 800);
        w->show();
        // Waits for both the form's own activated state and window activation, since key clicks go
        // to the active window.
        QTRY_VERIFY(w->activated());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(w->N9->isEnabled());

        // These captures are filled inside the nested modal handlers and compared only after
        // trigger() returns. The -1 and false starting values make a handler that never ran fail
        // the comparisons.
        QString caption, firstNumber, afterNumber, picked, refundShown, changeShown;
        int linesLoaded = 0, rowsAfter = -1, panelQty = -1;
        double loweredAmount = -1;
        bool panelClosed = false, posted = false;
        // Handlers are registered before the action that opens their window. The login dialog
        // comes first; inside it the return window's handler waits for a successful login.
        test::whenModal<TF_Posxs_Login>([&](TF_Posxs_Login* dlg) {
            caption = dlg->windowTitle();
            test::whenModal<TF_Posxs_Th>([&](TF_Posxs_Th* th) {
                firstNumber = th->gldjh->text();
                // Registered before the F8 that opens the search, so it runs inside the search's
                // exec() and leaves it with F5.
                test::whenModal<TF_Posxs_ThImport>([&](TF_Posxs_ThImport* search) {
                    QTest::keyClicks(search->tkey, sale);
                    QTest::keyClick(search->tkey, Qt::Key_F2);
                    picked = search->currentDocument();
                    QTest::keyClick(search->tkey, Qt::Key_F5);
                });
                QTest::keyClick(th->txsdh, Qt::Key_F8);
                linesLoaded = th->Q_Posth->rowCount();

                // The syringes' line: 3 lowered to 1.
                th->cxGridView->setCurrentIndex(th->Q_Posth->index(0, 0));
                QTest::keyClick(th->cxGridView, Qt::Key_F4);
                // If the quantity panel did not appear, -1 is recorded so the comparison with the
                // sold 3 fails.
                panelQty = th->RzPanel_Sl->isVisible() ? th->pos_sl->text().toInt() : -1;
                QTest::keyClicks(th->txsl, u"1"_s);
                QTest::keyClick(th->txsl, Qt::Key_F7);
                panelClosed = !th->RzPanel_Sl->isVisible();
                // Column 7 is stripped of everything but digits and dots before conversion, so
                // currency signs or separators in the shown text do not matter. One syringe at
                // 0.50 gives 0.5.
                loweredAmount =
                    toNum(th->Q_Posth->index(0, 7).data().toString().remove(QRegularExpression(u"[^0-9.]"_s)));

                // The refund dialog opens on the F5 below. After lowering, its refund is 0.50 +
                // 258.00 = 258.50, and 300 tendered shows 41.50 change.
                test::whenModal<TF_Posxs_Thje>([&](TF_Posxs_Thje* je) {
                    refundShown = je->posyfje->text();
                    QTest::keyClicks(je->tfkje, u"300"_s);
                    changeShown = je->zlje->text();
                    QTest::keyClick(je->tfkje, Qt::Key_F5);
                });
                QTest::keyClick(th->cxGridView, Qt::Key_F5);
                posted = th->postedReturns().size() == 1;
                // After posting, the window starts the next return at once, so the number moves on
                // to 10002 and the grid is empty.
                afterNumber = th->gldjh->text();
                rowsAfter = th->Q_Posth->rowCount();
                // Empty again: Esc leaves without a question.
                QTest::keyClick(th->txsdh, Qt::Key_Escape);
            });
            // findText returns -1 if the supervisor is absent from the list, which would leave no
            // supervisor chosen and fail the caption-level checks later.
            dlg->comAdmin->setCurrentIndex(dlg->comAdmin->findText(QStringLiteral("店长")));
            // Typed as a person types (a password and Enter at a scanner's pace would be a scan).
            QTest::keyClicks(dlg->tpwd, u"8888"_s, {}, 60);
            QTest::keyClick(dlg->tpwd, Qt::Key_Return, {}, 60);
        });
        // The whole chain of login, return window, search and refund runs inside this call through
        // nested event loops.
        w->N9->trigger();

        QCOMPARE(caption, QStringLiteral("退货-柜长授权"));
        QCOMPARE(firstNumber, QStringLiteral("XT26121110001"));
        QCOMPARE(picked, sale);
        QCOMPARE(linesLoaded, 2);
        QCOMPARE(panelQty, 3);
        QVERIFY(panelClosed);
        QCOMPARE(loweredAmount, 0.5);
        QCOMPARE(refundShown, QStringLiteral("258.50"));
        QCOMPARE(changeShown, QStringLiteral("41.50"));
        QVERIFY(posted);
        QCOMPARE(afterNumber, QStringLiteral("XT26121110002"));
        QCOMPARE(rowsAfter, 0);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));

        // What the window posted.
        QCOMPARE(num(u"select pos_xj from jxc_posxsd where gl_djh='XT26121110001'"_s), -300.0);
        QCOMPARE(num(u"select pos_zlje from jxc_posxsd where gl_djh='XT26121110001'"_s), 41.5);
        QCOMPARE(num(u"select th_sfje from jxc_xsthd where gl_djh='XT26121110001'"_s), -258.5);
        QCOMPARE(getFirstValue(u"select gl_djhxs from jxc_xsthd where gl_djh='XT26121110001'"_s), sale);
        // The supervisor who authorized it is the head's checker and stands in the log beside the cashier.
        QCOMPARE(getFirstValue(u"select th_checker from jxc_xsthd where gl_djh='XT26121110001'"_s),
                 QStringLiteral("店长"));
        QCOMPARE(getFirstValue(u"select a_name||':'||log_note from jxc_log where log_note like '顾客退货：%'"_s),
                 kCashier +
                     QStringLiteral(":顾客退货：单号XT26121110001，原销售单%1，退款258.5，授权柜长：店长").arg(sale));
        QCOMPARE(num(u"select xj_je from jxc_xjyh where gl_djh='XT26121110001'"_s), -258.5);
        QCOMPARE(num(u"select kc_sl from jxc_kcsp where ck_sn=? and g_sn='10000001'"_s, {kWarehouse}),
                 piecesBefore + 1);
        // After posting, no return line is left marked with a till.
        QCOMPARE(num(u"select count(*) from jxc_xsthsp where th_till<>''"_s), 0.0);
    }

    // The refund dialog opens with the refund over the sale's tenders; moving it all to cash,
    // beyond the cash the sale took, asks first: No keeps the dialog open, Yes confirms.
    void refundDialogPresetAndCashQuestion()
    {
        TestDb db(TestDb::Demo);
        loadSystemParams();
        MessageLog boxes;
        // Answers are consumed in order: the first cash question gets No, the second Yes.
        boxes.answers = {Answer::No, Answer::Yes};
        TF_Posxs_Thje dlg;
        Tenders room;
        room[Tender::Cash] = 50;
        room[Tender::StoredValue] = 100;
        // A refund of 120 for a member, with 50 cash and 100 stored value left on the sale. The
        // preset puts stored value first, 100, and the remaining 20 in cash.
        dlg.prepare(120, true, room);
        double presetCard = -1, presetCash = -1;
        bool stayedAfterNo = false;
        test::whenModal<TF_Posxs_Thje>([&](TF_Posxs_Thje* je) {
            presetCard = je->tczk->value();
            presetCash = je->tfkje->value();
            // Each field is selected before typing so the keys replace the preset instead of
            // appending to it. Zero card and 120 cash exceed the 50 cash left, which raises the
            // question.
            je->tczk->focusAndSelect();
            QTest::keyClicks(je->tczk, u"0"_s);
            je->tfkje->focusAndSelect();
            QTest::keyClicks(je->tfkje, u"120"_s);
            QTest::keyClick(je->tfkje, Qt::Key_F5);
            stayedAfterNo = je->isVisible();
            QTest::keyClick(je->tfkje, Qt::Key_F5);
            if (je->isVisible()) // not confirmed: the test fails below instead of waiting
                je->reject();
        });
        // exec() returns Accepted only if the second F5, answered Yes, closed the dialog.
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QCOMPARE(presetCard, 100.0);
        QCOMPARE(presetCash, 20.0);
        QVERIFY(stayedAfterNo);
        const QString question = QStringLiteral(
            "现金退款 120.00 元超过该销售单可退的现金 50.00 元（销售收取的现金减去已退的现金），确定用现金退款吗？");
        QCOMPARE(boxes.texts, (QStringList{question, question}));
        QCOMPARE(boxes.titles, (QStringList{QStringLiteral("信息提醒"), QStringLiteral("信息提醒")}));
        QVERIFY(dlg.cashAboveSaleAccepted());
        QCOMPARE(dlg.form().tenders[Tender::Cash], 120.0);
        QCOMPARE(dlg.form().tenders[Tender::StoredValue], 0.0);
    }

    // Lines, the close question and the quantity panel's refusals.
    void closeQuestionAndRefusals()
    {
        TestDb db(TestDb::Demo);
        MessageLog boxes(Answer::No);
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)));
        TestDb::loginAs(kCashier);
        loadSystemParams();
        const QString sale = sellThree();
        // The return window gets a shown parent, as it has when opened from the selling form.
        QWidget owner;
        owner.show();
        TF_Posxs_Th th(&owner);
        th.show();
        QVERIFY(QTest::qWaitForWindowActive(&th));

        QTest::keyClicks(th.txsdh, u"XS'9"_s);
        // The apostrophe never reaches the field, so a quote character cannot enter the typed
        // number.
        QCOMPARE(th.txsdh->text(), QStringLiteral("XS9")); // the apostrophe is swallowed
        QTest::keyClick(th.txsdh, Qt::Key_Return);
        QCOMPARE(boxes.texts.value(0), QStringLiteral("该销售单不存在！"));
        // An unknown number is reported and the field is emptied for the next scan.
        QVERIFY(th.txsdh->text().isEmpty());

        QTest::keyClicks(th.txsdh, sale);
        QTest::keyClick(th.txsdh, Qt::Key_Return);
        QCOMPARE(th.Q_Posth->rowCount(), 2);
        // This sale has no member, so the member field stays empty while the sale date is filled.
        QCOMPARE(th.hy_bh->text(), QString());
        QVERIFY(!th.pos_xsrq->text().isEmpty());

        // The filter hides what does not match and shows all again when cleared.
        QTest::keyClick(th.cxGridView, Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(th.tspbh));
        th.tspbh->setText(QStringLiteral("血压")); // typed through an input method
        // 血压 matches only the meter, row 1, so the syringes in row 0 are hidden.
        QVERIFY(th.cxGridView->isRowHidden(0));
        QVERIFY(!th.cxGridView->isRowHidden(1));
        th.tspbh->clear();
        QVERIFY(!th.cxGridView->isRowHidden(0));

        th.cxGridView->setCurrentIndex(th.Q_Posth->index(0, 0));
        QTest::keyClick(th.cxGridView, Qt::Key_F4);
        // 4 is above the 3 sold, so F7 must refuse it and keep the panel open.
        th.txsl->setText(QStringLiteral("4"));
        // Earlier messages are dropped so the next checks count only what the panel raises.
        boxes.clear();
        QTest::keyClick(th.txsl, Qt::Key_F5); // only F7 and Esc act while the panel is open
        QVERIFY(boxes.texts.isEmpty());
        QTest::keyClick(th.txsl, Qt::Key_F7);
        QCOMPARE(boxes.texts.value(0), QStringLiteral("退货数量不能大于销售数量！"));
        QVERIFY(th.RzPanel_Sl->isVisible());
        th.txsl->setText(QStringLiteral("0"));
        QTest::keyClick(th.txsl, Qt::Key_F7);
        QCOMPARE(boxes.texts.value(1), QStringLiteral("数量必须大于0！"));
        // Esc closes only the quantity panel, not the return window.
        QTest::keyClick(th.txsl, Qt::Key_Escape);
        QVERIFY(!th.RzPanel_Sl->isVisible());
        QVERIFY(th.isVisible());

        // Delete: "No" keeps the line, "Yes" removes it.
        boxes.answers = {Answer::No};
        QTest::keyClick(th.cxGridView, Qt::Key_F3);
        QCOMPARE(th.Q_Posth->rowCount(), 2);
        boxes.answers = {Answer::Yes};
        QTest::keyClick(th.cxGridView, Qt::Key_F3);
        QCOMPARE(th.Q_Posth->rowCount(), 1);

        // Closing with lines: Cancel stays, No discards the rows and closes.
        boxes.clear();
        boxes.answers = {Answer::Cancel};
        QTest::keyClick(th.cxGridView, Qt::Key_Escape);
        QCOMPARE(boxes.texts.value(0), QStringLiteral("列表中有退货商品，是否退货？"));
        QVERIFY(th.isVisible());
        boxes.answers = {Answer::No};
        QTest::keyClick(th.cxGridView, Qt::Key_Escape);
        QVERIFY(!th.isVisible());
        // Neither staged lines nor a return head remain after discarding, so nothing was posted.
        QCOMPARE(num(u"select count(*) from jxc_xsthsp"_s), 0.0);
        QCOMPARE(num(u"select count(*) from jxc_xsthd"_s), 0.0);
    }

    // A quantity change or a deletion changes the one row it touched; the grid, its filter and its
    // footer then stand as one whole read shows them.
    void editsChangeOneRow()
    {
        TestDb db(TestDb::Demo);
        // Yes accepts the delete question asked on F3.
        MessageLog boxes(Answer::Yes);
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)));
        TestDb::loginAs(kCashier);
        loadSystemParams();
        const QString sale = sellThree();
        QWidget owner;
        owner.show();
        TF_Posxs_Th th(&owner);
        th.show();
        QVERIFY(QTest::qWaitForWindowActive(&th));
        QTest::keyClicks(th.txsdh, sale);
        QTest::keyClick(th.txsdh, Qt::Key_Return);
        QCOMPARE(th.Q_Posth->rowCount(), 2);
        // Row ids are taken before any edit so identity checks after the deletion do not depend on
        // row positions.
        const qint64 syringes = th.Q_Posth->idOf(0), meter = th.Q_Posth->idOf(1);
        // The spies prove the edits are incremental: no model reset, just one dataChanged or
        // rowsRemoved.
        QSignalSpy resets(th.Q_Posth, &QAbstractItemModel::modelReset);
        QSignalSpy changed(th.Q_Posth, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(th.Q_Posth, &QAbstractItemModel::rowsRemoved);
        // changedByReadingWhole compares the view and footer before and after a full reload; an
        // empty diff means the incremental edit left them as a whole read would.
        const auto readWhole = [&th] { th.openGridViewData(); };

        // The syringes' 3 lowered to 2: their row alone changes.
        th.cxGridView->setCurrentIndex(th.Q_Posth->index(0, 0));
        QTest::keyClick(th.cxGridView, Qt::Key_F4);
        th.txsl->setText(u"2"_s);
        QTest::keyClick(th.txsl, Qt::Key_F7);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changed.size(), 1);
        // Both corners of the changed range are row 0, so only the syringe row was signalled.
        QCOMPARE(changed[0][0].toModelIndex().row(), 0);
        QCOMPARE(changed[0][1].toModelIndex().row(), 0);
        QCOMPARE(th.Q_Posth->value(0, u"th_sl"_s).toDouble(), 2.0);
        QString diff = test::changedByReadingWhole(th.cxGridView, th.cxGridFooter, readWhole);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        // With the filter on the syringes, the meter's row is hidden; deleting the syringes takes
        // their row out and the meter's row stays hidden.
        th.tspbh->setText(u"10000001"_s);
        QVERIFY(!th.cxGridView->isRowHidden(0));
        QVERIFY(th.cxGridView->isRowHidden(1));
        resets.clear();
        th.cxGridView->setCurrentIndex(th.Q_Posth->index(0, 0));
        QTest::keyClick(th.cxGridView, Qt::Key_F3);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(th.Q_Posth->rowCount(), 1);
        QCOMPARE(th.Q_Posth->rowOfId(syringes), -1);
        QCOMPARE(th.Q_Posth->idOf(0), meter);
        // The meter's row is now row 0 and stays hidden because the filter is still set.
        QVERIFY(th.cxGridView->isRowHidden(0));
        diff = test::changedByReadingWhole(th.cxGridView, th.cxGridFooter, readWhole);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("您确定要删除该商品信息吗！")});
        // Ends the dialog directly rather than through Esc, which asks a question while a line
        // remains.
        th.done(QDialog::Rejected);
    }

    // The search: amounts only with the right, quick ranges, the layout rule and the export.
    void searchAndExport()
    {
        TestDb db(TestDb::Demo);
        MessageLog boxes;
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)));
        TestDb::loginAs(kCashier);
        loadSystemParams();
        const QString sale = sellThree();
        // Without the right, amount columns are hidden in the grids and left out of the export.
        params().showAmountsRight = false;
        QWidget owner;
        owner.show();
        {
            // Scoped so this search window is destroyed before the one opened with the right.
            TF_Posxs_ThImport search(&owner);
            search.show();
            QVERIFY(QTest::qWaitForWindowActive(&search));
            // The default start date is the first of the fixed clock's month: 2026-12-11 gives
            // 2026-12-01.
            QCOMPARE(search.tdate1->date(), QDate(2026, 12, 1));
            QVERIFY(search.cxGrid11->isColumnHidden(2));
            QVERIFY(search.cxGrid12->isColumnHidden(5));
            QCOMPARE(search.currentDocument(), sale); // the newest first
            QCOMPARE(search.ghsname->text(), sale);
            QCOMPARE(search.cxGrid12->rowCount(), 2);
            // Yesterday holds nothing of this sale; all time holds it again.
            search.PopupMenu_Date->actions().at(1)->trigger();
            QCOMPARE(search.tdate1->date(), QDate(2026, 12, 10));
            QVERIFY(search.currentDocument() != sale);
            search.PopupMenu_Date->actions().at(7)->trigger();
            QCOMPARE(search.tdate2->date(), QDate(9999, 12, 31));
            // The last five characters of the number are enough for the search to find just this
            // one sale.
            QTest::keyClicks(search.tkey, sale.right(5));
            QTest::keyClick(search.tkey, Qt::Key_F2);
            QCOMPARE(search.cxGrid11->rowCount(), 1);

            search.resize(900, 900);
            // The bottom panel takes half of what is left after 260: (900 − 260) / 2 = 320, and
            // its grid is 36 less, 284.
            QCOMPARE(search.RzPanel_Bott1->height(), (900 - 260) / 2);
            QCOMPARE(search.cxGrid12->height(), (900 - 260) / 2 - 36);
            search.resize(900, 600);
            // At 600 the same rule would give (600 − 260) / 2 = 170, yet the panel is 245, so the
            // halving stops applying at this height.
            QCOMPARE(search.RzPanel_Bott1->height(), 245);

            const QString base = db.home() + QStringLiteral("/sales");
            // The hook answers the save dialog with a path and a filter index, 0 for .xlsx and 1
            // for .xls. It is cleared afterwards so later save dialogs are not answered by it.
            setSaveFileHook([base](const QString&) { return SaveChoice{base + QStringLiteral(".xlsx"), 0}; });
            search.btn_ExportClick();
            setSaveFileHook([base](const QString&) { return SaveChoice{base + QStringLiteral(".xls"), 1}; });
            search.btn_ExportClick();
            setSaveFileHook({});
            // Text cells of an .xlsx are kept in this member, so column titles and the document
            // number can be searched there.
            const QString shared = unzipText(base + QStringLiteral(".xlsx"), QStringLiteral("xl/sharedStrings.xml"));
            QVERIFY2(shared.contains(sale) && shared.contains(QStringLiteral("单据号")), qPrintable(shared));
            QVERIFY(!shared.contains(QStringLiteral("总金额"))); // hidden without the right
            QFile xls(base + QStringLiteral(".xls"));
            QVERIFY(xls.open(QIODevice::ReadOnly));
            // The .xls export is read as UTF-8 text and searched for the sale's number and the
            // 259.5 figure.
            const QString xml = QString::fromUtf8(xls.readAll());
            QVERIFY(xml.contains(sale));
            QVERIFY(xml.contains(QStringLiteral("259.5")));
        }
        params().showAmountsRight = true;
        // A second, newer sale puts the earlier one in the second row, since the list shows the
        // newest first.
        const QString later = sellThree();
        TF_Posxs_ThImport search(&owner);
        search.show();
        QVERIFY(QTest::qWaitForWindowActive(&search));
        QVERIFY(!search.cxGrid11->isColumnHidden(2));
        QVERIFY(!search.cxGrid12->isColumnHidden(3));
        // The arrows choose the sale while the key box keeps the focus; F5 takes the one chosen.
        QCOMPARE(search.focusWidget(), static_cast<QWidget*>(search.tkey));
        QCOMPARE(search.currentDocument(), later);
        QTest::keyClick(search.tkey, Qt::Key_Down);
        QCOMPARE(search.currentDocument(), sale);
        QCOMPARE(search.ghsname->text(), sale);
        QTest::keyClick(search.tkey, Qt::Key_Up);
        // Up on the first row leaves the choice where it is.
        QTest::keyClick(search.tkey, Qt::Key_Up); // stays on the first
        QCOMPARE(search.currentDocument(), later);
        QTest::keyClick(search.tkey, Qt::Key_Down);
        QCOMPARE(search.focusWidget(), static_cast<QWidget*>(search.tkey));
        // F5 takes the chosen row even though the focus is in the key box, and accepts the dialog.
        QTest::keyClick(search.tkey, Qt::Key_F5);
        QCOMPARE(search.selection(), sale);
        QCOMPARE(search.result(), int(QDialog::Accepted));
    }
};

// A full QApplication is created because the tests open real widgets and dialogs.
QTEST_MAIN(TstReturnWindow)
#include "tst_return_window.moc"
