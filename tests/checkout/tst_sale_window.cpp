// A whole sale through the selling window on the demo shop: scans, a quantity, a gift, payment in cash with change,
// the stored and posted sale, and the next sale.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "checkout/ui/posxs_fk.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/messages.h"
#include "counter/ui/posmainform.h"
#include "database/db.h"
#include "fakeprinter.h"
#include "fixture.h"
#include "members/ui/posxs_selehy.h"
#include "messagelog.h"
#include "testdb.h"
#include "widgets/receipt.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;

namespace {

const QString kToday = QStringLiteral("2026-12-11 10:00:00");

// Runs `act` on the modal dialog opened by the next key press, from inside its exec().
void key(TF_PosMainForm& w, Qt::Key k)
{
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &w)
        target = w.tbh;
    QTest::keyClick(target, k);
}

void scan(TF_PosMainForm& w, const QString& code)
{
    QTest::keyClicks(w.tbh, code);
    QTest::keyClick(w.tbh, Qt::Key_Return);
}

double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

double batchStock(const QString& goods, const QString& batch)
{
    return num(u"select t_sl from jxc_tkc where ck_sn='100001' and g_sn=? and t_ph=?"_s, {goods, batch});
}

double goodsStock(const QString& goods)
{
    return num(u"select kc_sl from jxc_kcsp where ck_sn='100001' and g_sn=?"_s, {goods});
}

} // namespace

class TstSaleWindow : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cleanup() { Clock::clearFixed(); }

    void scanPayAndNextSale()
    {
        TestDb db(TestDb::Demo);
        MessageLog boxes(Answer::No); // a question nobody expected is answered No
        Clock::setFixed(QDateTime::fromString(kToday, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        TestDb::loginAs(QStringLiteral("收银员"));
        auto w = std::make_unique<TF_PosMainForm>();
        w->resize(1200, 800);
        w->show();
        QTRY_VERIFY(w->activated());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const QString number = w->documentNumber();
        QCOMPARE(number, QStringLiteral("XS26121110001"));
        w->comUser->setCurrentIndex(w->comUser->findText(QStringLiteral("李娜")));

        const double granulesBefore = goodsStock(u"10000052"_s);
        const double infusionBefore = goodsStock(u"10000003"_s);
        const double masksBefore = goodsStock(u"10000008"_s);
        QCOMPARE(batchStock(u"10000052"_s, u"25091101"_s), 60.0);
        QCOMPARE(batchStock(u"10000003"_s, u"25111101"_s), 500.0);
        QCOMPARE(batchStock(u"10000008"_s, u"25120301"_s), 120.0);

        // Cold granules, the infusion set (quantity 3), and masks given away.
        scan(*w, u"6927268101512"_s);
        scan(*w, u"6920356101029"_s);
        key(*w, Qt::Key_F4);
        QVERIFY(w->RzPanel_Spsl->isVisible());
        QTest::keyClicks(w->RzPanel_Spsl->xslEdit(), u"3"_s);
        key(*w, Qt::Key_Return);
        scan(*w, u"6921873101073"_s);
        key(*w, Qt::Key_F12);
        QCOMPARE(w->Q_Posxs->rowCount(), 3);
        QCOMPARE(w->hjje->text(), QStringLiteral("21.00"));
        QCOMPARE(w->pos_Status->text(), QStringLiteral("销售状态"));

        // F5: the payment dialog; 50 in cash gives 29.00 change, F5 stores the sale.
        bool paid = false;
        test::whenModal([&](QWidget* m) {
            auto* fk = qobject_cast<TF_Posxs_Fk*>(m);
            [&] {
                QVERIFY(fk);
                QVERIFY(QTest::qWaitForWindowActive(fk));
                QTest::qWait(20); // the cashier reads the amount first
                QCOMPARE(fk->yfje->text(), QStringLiteral("21.00"));
                QCOMPARE(fk->focusWidget(), static_cast<QWidget*>(fk->tfkje));
                QTest::keyClicks(fk->tfkje, u"50"_s);
                QCOMPARE(fk->zlje->text(), QStringLiteral("29.00"));
                QTest::keyClick(fk->focusWidget(), Qt::Key_F5);
                paid = fk->saleCompleted();
            }();
            // A failed check must not leave the dialog waiting.
            if (m->isVisible())
                static_cast<QDialog*>(m)->reject();
        });
        key(*w, Qt::Key_F5);
        QVERIFY(paid);
        QVERIFY(boxes.texts.isEmpty());

        // The next sale: a new number, an empty basket, the salesperson kept.
        QCOMPARE(w->documentNumber(), QStringLiteral("XS26121110002"));
        QCOMPARE(w->Q_Posxs->rowCount(), 0);
        QCOMPARE(w->hjje->text(), QStringLiteral("0.00"));
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
        QVERIFY(w->comCk->isEnabled());
        QCOMPARE(w->comUser->currentText(), QStringLiteral("李娜"));
        QVERIFY(!w->payKeyGuard);
        QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->tbh));

        // The POS sale, the retail sale and its lines.
        QSqlQuery head =
            openSelect(u"select pos_xj,pos_zlje,pos_sfje,a_name,ck_sn,u_sn from jxc_posxsd where gl_djh=?"_s, {number});
        QVERIFY(head.next());
        QCOMPARE(head.value(0).toDouble(), 50.0);
        QCOMPARE(head.value(1).toDouble(), 29.0);
        QCOMPARE(head.value(2).toDouble(), 21.0);
        QCOMPARE(valueText(head.value(3)), QStringLiteral("收银员"));
        QCOMPARE(valueText(head.value(4)), QStringLiteral("100001"));
        QCOMPARE(valueText(head.value(5)), QStringLiteral("100002"));
        QCOMPARE(num(u"select count(*) from jxc_posxssp where gl_djh=?"_s, {number}), 3.0);
        QCOMPARE(num(u"select ls_sfje from jxc_lsxsd where gl_djh=? and ls_status=1"_s, {number}), 21.0);
        QStringList lines;
        QSqlQuery q = openSelect(
            u"select g_sn,t_ph,ls_sl,ls_zsl,ls_zje,t_zp from jxc_lsxssp where gl_djh=? order by id"_s, {number});
        while (q.next())
            lines << QStringList{valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)),
                                 valueText(q.value(3)), valueText(q.value(4)), valueText(q.value(5))}
                         .join(u'|');
        QCOMPARE(lines, QStringList({u"10000052|25091101|1|1|16.5|"_s, u"10000003|25111101|3|3|4.5|"_s,
                                     u"10000008|25120301|1|1|0|(赠品)"_s}));

        // Posted: one sale row per line in the goods ledger, stock lowered per batch and per goods.
        QStringList ledger;
        QSqlQuery g = openSelect(
            u"select g_sn,gl_sl,gl_zje from jxc_goodslist where gl_djh=? and gl_flag='xs' order by id"_s, {number});
        while (g.next())
            ledger << valueText(g.value(0)) + u"|"_s + valueText(g.value(1)) + u"|"_s + valueText(g.value(2));
        QCOMPARE(ledger, QStringList({u"10000052|1|16.5"_s, u"10000003|3|4.5"_s, u"10000008|1|0"_s}));
        QCOMPARE(batchStock(u"10000052"_s, u"25091101"_s), 59.0);
        QCOMPARE(batchStock(u"10000003"_s, u"25111101"_s), 497.0);
        QCOMPARE(batchStock(u"10000008"_s, u"25120301"_s), 119.0);
        QCOMPARE(goodsStock(u"10000052"_s), granulesBefore - 1);
        QCOMPARE(goodsStock(u"10000003"_s), infusionBefore - 3);
        QCOMPARE(goodsStock(u"10000008"_s), masksBefore - 1);

        // The next sale rings up under its own number.
        scan(*w, u"6927268101512"_s);
        QCOMPARE(w->Q_Posxs->rowCount(), 1);
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where gl_djh='XS26121110002' and a_name='收银员'"_s), 1.0);
        QCOMPARE(w->hjje->text(), QStringLiteral("16.50"));
    }

    // The pay key held as a finger holds it, on a member whose stored value is below the total: the key comes
    // up in the payment dialog, which did not see it go down, and moves no amount; the split the dialog
    // offers (stored value, the rest in cash) is stored, change 0. Enter on the focused 确定(F5) of the member
    // dialog confirms the member.
    void payKeyHeldOnALowBalance_data()
    {
        QTest::addColumn<int>("payKey");
        QTest::newRow("F5") << int(Qt::Key_F5);
        QTest::newRow("=") << int(Qt::Key_Equal);
    }
    void payKeyHeldOnALowBalance()
    {
        QFETCH(int, payKey);
        TestDb db(TestDb::Demo);
        MessageLog boxes(Answer::No);
        boxes.answers = {Answer::Yes}; // the balance is below the amount due: take it all the same
        Clock::setFixed(QDateTime::fromString(kToday, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        TestDb::loginAs(QStringLiteral("收银员"));
        auto w = std::make_unique<TF_PosMainForm>();
        w->resize(1200, 800);
        w->show();
        QTRY_VERIFY(w->activated());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        scan(*w, u"6923608101235"_s);
        scan(*w, u"6920356101005"_s);
        test::whenModal<TF_Posxs_SeleHy>([](TF_Posxs_SeleHy* s) {
            QTest::keyClicks(s->tbh, u"8800004"_s);
            QTest::keyClicks(s->tpwd, u"123456"_s);
            s->btnSave->setFocus();
            QTest::keyClick(s->btnSave, Qt::Key_Return);
            if (s->isVisible())
                s->reject();
        });
        key(*w, Qt::Key_F2);
        QCOMPARE(w->memberNumber(), QStringLiteral("8800004"));
        const QString number = w->documentNumber();

        QString stored, cash, change;
        test::whenModal<TF_Posxs_Fk>([&](TF_Posxs_Fk* fk) {
            QTest::keyRelease(fk->windowHandle(), Qt::Key(payKey)); // the finger comes up
            stored = fk->tczk->text();
            cash = fk->tfkje->text();
            change = fk->zlje->text();
            QTest::keyClick(fk->windowHandle(), Qt::Key_F5);
            if (fk->isVisible())
                fk->reject();
        });
        QTest::keyPress(w->windowHandle(), Qt::Key(payKey));
        QCOMPARE(stored, QStringLiteral("88.00"));
        QCOMPARE(change, QStringLiteral("0.00"));
        QCOMPARE(boxes.texts.value(0), QStringLiteral("该会员卡余额不足，请收取现金，\r\n\r\n或使用联合结账完成结算。"
                                                      "\r\n\r\n确认结账吗？"));
        QSqlQuery head =
            openSelect(u"select pos_czk,pos_xj,pos_zlje,pos_yfje from jxc_posxsd where gl_djh=?"_s, {number});
        QVERIFY(head.next());
        QCOMPARE(head.value(0).toDouble(), 88.0);
        QCOMPARE(roundTo(head.value(1).toDouble(), 2), roundTo(head.value(3).toDouble() - 88, 2));
        QCOMPARE(cash, fmtNum(head.value(1).toDouble(), 2));
        QCOMPARE(head.value(2).toDouble(), 0.0);
        QCOMPARE(w->Q_Posxs->rowCount(), 0);
        QTest::keyRelease(w->windowHandle(), Qt::Key(payKey));
    }

    // A receipt printer fault after the sale is stored is shown over the selling window alone: the payment
    // dialog has closed before.
    void printerFaultShownOnceThePaymentDialogIsGone()
    {
        TestDb db(TestDb::Demo);
        test::TcpPrinter printer(test::PrinterMood::Closes);
        PosPrintSettings print;
        print.pp_zjdy = true;
        print.printer = ReceiptPrinter{ReceiptPrinterKind::Network, QStringLiteral("127.0.0.1"), printer.port()};
        savePosPrint(print);
        QStringList texts;
        bool dialogShown = true;
        setMessageHook([&](const QString&, const QString& text) {
            texts << text;
            dialogShown = false;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<TF_Posxs_Fk*>(top) && top->isVisible())
                    dialogShown = true;
            return Answer::Ok;
        });
        Clock::setFixed(QDateTime::fromString(kToday, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        TestDb::loginAs(QStringLiteral("收银员"));
        auto w = std::make_unique<TF_PosMainForm>();
        w->resize(1200, 800);
        w->show();
        QTRY_VERIFY(w->activated());
        scan(*w, u"6927268101512"_s);
        const QString number = w->documentNumber();
        test::whenModal<TF_Posxs_Fk>([](TF_Posxs_Fk* fk) {
            QVERIFY(fk->chkXp->isChecked());
            QTest::keyClick(fk->windowHandle(), Qt::Key_F5);
            if (fk->isVisible())
                fk->reject();
        });
        key(*w, Qt::Key_F5);
        setMessageHook({});
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].contains(QStringLiteral("补打小票")), qPrintable(texts[0]));
        QVERIFY(!dialogShown);
        QCOMPARE(num(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {number}), 1.0);
        QCOMPARE(w->Q_Posxs->rowCount(), 0);
    }
};

QTEST_MAIN(TstSaleWindow)
#include "tst_sale_window.moc"
