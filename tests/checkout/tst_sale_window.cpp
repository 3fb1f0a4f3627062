// A whole sale through the selling window on the demo shop: scans, a quantity, a gift, payment in cash with change,
// the stored and posted sale, and the next sale.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "checkout/ui/posxs_fk.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "messagelog.h"
#include "pos/ui/posmainform.h"
#include "shell/ui/messages.h"
#include "testdb.h"

using namespace till;
using till::test::MessageLog;

namespace {

const QString kToday = QStringLiteral("2026-12-11 10:00:00");

// Runs `act` on the modal dialog opened by the next key press, from inside its exec().
void onNextModal(std::function<void(QWidget*)> act, int triesLeft = 200)
{
    QTimer::singleShot(0, [act, triesLeft] {
        if (QWidget* m = QApplication::activeModalWidget())
            act(m);
        else if (triesLeft > 0)
            onNextModal(act, triesLeft - 1);
    });
}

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
    return num("select t_sl from jxc_tkc where ck_sn='100001' and g_sn=? and t_ph=?", {goods, batch});
}

double goodsStock(const QString& goods)
{
    return num("select kc_sl from jxc_kcsp where ck_sn='100001' and g_sn=?", {goods});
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

        const double granulesBefore = goodsStock("10000052");
        const double infusionBefore = goodsStock("10000003");
        const double masksBefore = goodsStock("10000008");
        QCOMPARE(batchStock("10000052", "25091101"), 60.0);
        QCOMPARE(batchStock("10000003", "25111101"), 500.0);
        QCOMPARE(batchStock("10000008", "25120301"), 120.0);

        // Cold granules, the infusion set (quantity 3), and masks given away.
        scan(*w, "6927268101512");
        scan(*w, "6920356101029");
        key(*w, Qt::Key_F4);
        QVERIFY(w->RzPanel_Spsl->isVisible());
        QTest::keyClicks(w->RzPanel_Spsl->xslEdit(), "3");
        key(*w, Qt::Key_Return);
        scan(*w, "6921873101073");
        key(*w, Qt::Key_F12);
        QCOMPARE(w->Q_Posxs->rowCount(), 3);
        QCOMPARE(w->hjje->text(), QStringLiteral("21.00"));
        QCOMPARE(w->pos_Status->text(), QStringLiteral("销售状态"));

        // F5: the payment dialog; 50 in cash gives 29.00 change, F5 stores the sale.
        bool paid = false;
        onNextModal([&](QWidget* m) {
            auto* fk = qobject_cast<TF_Posxs_Fk*>(m);
            [&] {
                QVERIFY(fk);
                QVERIFY(QTest::qWaitForWindowActive(fk));
                QTest::qWait(20); // the cashier reads the amount first
                QCOMPARE(fk->yfje->text(), QStringLiteral("21.00"));
                QCOMPARE(fk->focusWidget(), static_cast<QWidget*>(fk->tfkje));
                QTest::keyClicks(fk->tfkje, "50");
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
            openSelect("select pos_xj,pos_zlje,pos_sfje,a_name,ck_sn,u_sn from jxc_posxsd where gl_djh=?", {number});
        QVERIFY(head.next());
        QCOMPARE(head.value(0).toDouble(), 50.0);
        QCOMPARE(head.value(1).toDouble(), 29.0);
        QCOMPARE(head.value(2).toDouble(), 21.0);
        QCOMPARE(valueText(head.value(3)), QStringLiteral("收银员"));
        QCOMPARE(valueText(head.value(4)), QStringLiteral("100001"));
        QCOMPARE(valueText(head.value(5)), QStringLiteral("100002"));
        QCOMPARE(num("select count(*) from jxc_posxssp where gl_djh=?", {number}), 3.0);
        QCOMPARE(num("select ls_sfje from jxc_lsxsd where gl_djh=? and ls_status=1", {number}), 21.0);
        QStringList lines;
        QSqlQuery q = openSelect("select g_sn,t_ph,ls_sl,ls_zsl,ls_zje,t_zp from jxc_lsxssp where gl_djh=? order by id",
                                 {number});
        while (q.next())
            lines << QStringList{valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)),
                                 valueText(q.value(3)), valueText(q.value(4)), valueText(q.value(5))}
                         .join('|');
        QCOMPARE(lines, QStringList({"10000052|25091101|1|1|16.5|", "10000003|25111101|3|3|4.5|",
                                     "10000008|25120301|1|1|0|(赠品)"}));

        // Posted: one sale row per line in the goods ledger, stock lowered per batch and per goods.
        QStringList ledger;
        QSqlQuery g = openSelect(
            "select g_sn,gl_sl,gl_zje from jxc_goodslist where gl_djh=? and gl_flag='xs' order by id", {number});
        while (g.next())
            ledger << valueText(g.value(0)) + "|" + valueText(g.value(1)) + "|" + valueText(g.value(2));
        QCOMPARE(ledger, QStringList({"10000052|1|16.5", "10000003|3|4.5", "10000008|1|0"}));
        QCOMPARE(batchStock("10000052", "25091101"), 59.0);
        QCOMPARE(batchStock("10000003", "25111101"), 497.0);
        QCOMPARE(batchStock("10000008", "25120301"), 119.0);
        QCOMPARE(goodsStock("10000052"), granulesBefore - 1);
        QCOMPARE(goodsStock("10000003"), infusionBefore - 3);
        QCOMPARE(goodsStock("10000008"), masksBefore - 1);

        // The next sale rings up under its own number.
        scan(*w, "6927268101512");
        QCOMPARE(w->Q_Posxs->rowCount(), 1);
        QCOMPARE(num("select count(*) from jxc_lsxssp where gl_djh='XS26121110002' and a_name='收银员'"), 1.0);
        QCOMPARE(w->hjje->text(), QStringLiteral("16.50"));
    }
};

QTEST_MAIN(TstSaleWindow)
#include "tst_sale_window.moc"
