// The payment dialog driven with keys offscreen: cash with change, single and combined tenders, the rounding-off
// limit, refusals, Esc, F4; and posFk with its checks, the drawer and the dialog.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "checkout/payment.h"
#include "checkout/ui/posfk.h"
#include "checkout/ui/posxs_fk.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/messages.h"
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"
#include "devices/poscs.h"
#include "fifo.h"
#include "fixture.h"
#include "messagelog.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;

namespace {

const QString kOp = QStringLiteral("收银员");
const QString kWh = QStringLiteral("01");
const QString kSeller = QStringLiteral("100002");
const QString kDoc = QStringLiteral("XS25031010001");

QString val(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p);
}
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

void goods(const QString& sn, const QString& name, double price, double cost, double stock)
{
    insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, sn},
                                            {u"g_name"_s, name},
                                            {u"g_sptm"_s, QStringLiteral("69") + sn},
                                            {u"g_sj"_s, price},
                                            {u"g_pjjj"_s, cost},
                                            {u"g_kc"_s, stock},
                                            {u"g_xspl"_s, 0},
                                            {u"dw_name"_s, QStringLiteral("盒")},
                                            {u"g_jy"_s, 0}});
    test::batchRow(
        sn, kWh,
        {QStringLiteral("P") + sn, QStringLiteral("2027-01"), QStringLiteral("2025-01-01"), QString(), QString()},
        stock);
    test::warehouseStock(sn, kWh, stock, cost);
}

// An operator allowed 1.00 of rounding-off, receipts printed automatically in 2 copies, and a
// basket of 35.00: G1 ×3 at 10 (cost 6), G2 ×1 at 5 (cost 3).
void shop()
{
    params() = SystemParams{};
    params().cs_jews = QStringLiteral("2");
    params().cs_posfkws = QStringLiteral("2");
    Clock::setFixed(
        QDateTime::fromString(QStringLiteral("2025-03-10 09:30:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    session().curUserName = kOp;
    session().fontSize = 12;
    insertRow(QStringLiteral("jxc_admin"), {{u"a_name"_s, kOp}, {u"a_sn"_s, u"100002"_s}, {u"a_zreoje"_s, 1.0}});
    test::salesperson(kSeller, QStringLiteral("营业员甲"));
    test::warehouse(kWh, QStringLiteral("门店"), 1);
    test::retailCustomer();
    insertRow(QStringLiteral("jxc_posprint"), {{u"pp_zjdy"_s, 1}, {u"pp_fs"_s, u"2"_s}});
    goods(QStringLiteral("G1"), QStringLiteral("阿莫西林胶囊"), 10, 6, 10);
    goods(QStringLiteral("G2"), QStringLiteral("维生素C片"), 5, 3, 5);
    auto line = [](const QString& g, double qty, double price, double cost) {
        insertRow(QStringLiteral("jxc_lsxssp"), {{u"gl_djh"_s, kDoc},
                                                 {u"a_name"_s, kOp},
                                                 {u"ls_till"_s, tillId()},
                                                 {u"g_sn"_s, g},
                                                 {u"dw_name"_s, QStringLiteral("盒")},
                                                 {u"g_sptm"_s, QStringLiteral("69") + g},
                                                 {u"g_zhxs"_s, 1},
                                                 {u"ls_zsl"_s, 1},
                                                 {u"ls_sl"_s, qty},
                                                 {u"ls_cksl"_s, qty},
                                                 {u"ls_dj"_s, price},
                                                 {u"ls_dzl"_s, 1},
                                                 {u"ls_dhdj"_s, price},
                                                 {u"ls_je"_s, qty * price},
                                                 {u"ls_zje"_s, qty * price},
                                                 {u"ls_zhje"_s, qty * price},
                                                 {u"ls_taxdj"_s, price},
                                                 {u"ls_tax"_s, 0},
                                                 {u"ls_taxje"_s, 0},
                                                 {u"ls_lsj"_s, price},
                                                 {u"ls_cbj2"_s, cost},
                                                 {u"ls_cbj"_s, cost},
                                                 {u"ls_zcb"_s, cost * qty},
                                                 {u"t_ph"_s, QStringLiteral("P") + g},
                                                 {u"t_yxq"_s, u"2027-01"_s},
                                                 {u"t_scrq"_s, u"2025-01-01"_s},
                                                 {u"t_mjph"_s, QString()},
                                                 {u"t_udi"_s, QString()},
                                                 {u"t_zp"_s, QString()},
                                                 {u"g_tmbz"_s, QString()}});
    };
    line(QStringLiteral("G1"), 3, 10, 6);
    line(QStringLiteral("G2"), 1, 5, 3);
}

PosFkContext context()
{
    return {kDoc, kWh, kSeller, QString(), QString()};
}

// Shows the dialog as posFk does, with the pay-open flag set; true once it has the keys.
bool showForPayment(TF_Posxs_Fk& dlg)
{
    dlg.setPayOpen(true);
    dlg.show();
    return QTest::qWaitForWindowActive(&dlg);
}

// Types into the focused control, replacing what it shows.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void press(QWidget* dialog, Qt::Key key)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

int heads()
{
    return val(QStringLiteral("select count(*) from jxc_posxsd")).toInt();
}

} // namespace

class TstPaymentDialog : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void cashWithChange();
    void enterHandsOnAndCombined();
    void refusalThenEsc();
    void roundingOffHeldToLimit();
    void printKeys();
    void saveFailureKeepsBasket();
    void posFkChecksDrawerAndDialog();
};

void TstPaymentDialog::cashWithChange()
{
    TestDb db;
    shop();
    TF_Posxs_Fk dlg(context());
    QVERIFY(showForPayment(dlg));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("付款"));
    QCOMPARE(dlg.font().pointSize(), 12);
    QCOMPARE(dlg.yfje->text(), QStringLiteral("35.00"));
    QCOMPARE(dlg.zlje->text(), QStringLiteral("0.00"));
    QCOMPARE(dlg.zhje->text(), QStringLiteral("0"));
    QCOMPARE(dlg.tmlje2->text(), QStringLiteral("1"));
    QVERIFY(!dlg.tczk->isEnabled());
    QVERIFY(dlg.chkXp->isChecked());
    QCOMPARE(dlg.txp->text(), QStringLiteral("2"));
    QCOMPARE(dlg.focusWidget(), dlg.tfkje);
    QCOMPARE(dlg.form().tenders[Tender::Cash], 35.0);

    QTest::keyClicks(dlg.tfkje, QStringLiteral("100")); // the amount is selected: typing replaces it
    QCOMPARE(dlg.tfkje->text(), QStringLiteral("100"));
    QCOMPARE(dlg.zlje->text(), QStringLiteral("65.00"));
    press(&dlg, Qt::Key_F5);

    QVERIFY(dlg.saleCompleted());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.payOpen());
    QCOMPARE(dlg.savedSale().docNumber, kDoc);
    QVERIFY(dlg.savedSale().printReceipt);
    QCOMPARE(dlg.savedSale().copies, 2);
    QCOMPARE(num(QStringLiteral("select pos_xj from jxc_posxsd where gl_djh=?"), {kDoc}), 100.0);
    QCOMPARE(num(QStringLiteral("select pos_zlje from jxc_posxsd where gl_djh=?"), {kDoc}), 65.0);
    QCOMPARE(num(QStringLiteral("select pos_sfje from jxc_posxsd where gl_djh=?"), {kDoc}), 35.0);
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_posxssp where gl_djh=?"), {kDoc}), QStringLiteral("2"));
    QCOMPARE(num(QStringLiteral("select ls_sfje from jxc_lsxsd where gl_djh=?"), {kDoc}), 35.0);
    QCOMPARE(num(QStringLiteral("select t_sl from jxc_tkc where g_sn='G1'")), 7.0);

    // A second F5 after the save stores nothing more.
    dlg.btnSaveClick();
    QCOMPARE(heads(), 1);
}

void TstPaymentDialog::enterHandsOnAndCombined()
{
    TestDb db;
    shop();
    MessageLog boxes(Answer::Yes);
    TF_Posxs_Fk dlg(context());
    QVERIFY(showForPayment(dlg));

    // Single tender: Enter moves past the disabled card field to the bank card, which takes the whole sale.
    press(&dlg, Qt::Key_Return);
    QCOMPARE(dlg.focusWidget(), dlg.tyhk);
    QCOMPARE(dlg.form().tenders[Tender::Cash], 0.0);
    QCOMPARE(dlg.form().tenders[Tender::Bank], 35.0);
    QCOMPARE(dlg.tyhk->text(), QStringLiteral("35.00"));

    // Combined (F8): 20 by bank card and 15 in cash stand side by side.
    press(&dlg, Qt::Key_F8);
    QVERIFY(dlg.chkLh->isChecked());
    typeInto(dlg.tyhk, QStringLiteral("20"));
    QCOMPARE(dlg.zlje->text(), QStringLiteral("-15.00"));
    press(&dlg, Qt::Key_Return); // on to the insurance card: combined, so nothing moves
    QCOMPARE(dlg.focusWidget(), dlg.tdjq);
    QCOMPARE(dlg.form().tenders[Tender::Bank], 20.0);
    dlg.tfkje->setFocus(Qt::MouseFocusReason);
    typeInto(dlg.tfkje, QStringLiteral("15"));
    QCOMPARE(dlg.zlje->text(), QStringLiteral("0.00"));
    press(&dlg, Qt::Key_F5);

    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(dlg.saleCompleted());
    QCOMPARE(num(QStringLiteral("select pos_xj from jxc_posxsd where gl_djh=?"), {kDoc}), 15.0);
    QCOMPARE(num(QStringLiteral("select pos_yhk from jxc_posxsd where gl_djh=?"), {kDoc}), 20.0);
    QCOMPARE(num(QStringLiteral("select pos_yhk from jxc_lsxsd where gl_djh=?"), {kDoc}), 20.0);
    QCOMPARE(num(QStringLiteral("select pos_zlje from jxc_posxsd where gl_djh=?"), {kDoc}), 0.0);
}

void TstPaymentDialog::refusalThenEsc()
{
    TestDb db;
    shop();
    MessageLog boxes(Answer::Yes);
    TF_Posxs_Fk dlg(context());
    QVERIFY(showForPayment(dlg));

    // Single tender: 20 typed into the bank card empties cash, change -15: refused.
    dlg.tyhk->setFocus(Qt::TabFocusReason);
    QCOMPARE(dlg.form().tenders[Tender::Bank], 35.0);
    typeInto(dlg.tyhk, QStringLiteral("20"));
    QCOMPARE(dlg.form().tenders[Tender::Cash], 0.0);
    QCOMPARE(dlg.zlje->text(), QStringLiteral("-15.00"));
    press(&dlg, Qt::Key_F5);
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("系统提示")});
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("付款金额不足，不能保存！")});
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.btnSave->isEnabled());
    QCOMPARE(dlg.tyhk->text(), QStringLiteral("20"));

    // A negative amount is refused too; Esc then leaves without storing anything.
    typeInto(dlg.tyhk, QStringLiteral("-5"));
    press(&dlg, Qt::Key_F5);
    QCOMPARE(boxes.titles.last(), QStringLiteral("系统提示"));
    QCOMPARE(boxes.texts.last(), QStringLiteral("付款金额不能为负数，不能保存！"));
    press(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.saleCompleted());
    QCOMPARE(heads(), 0);
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_lsxsd")), QStringLiteral("0"));
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_goodslist")), QStringLiteral("0"));
    // The basket is as it was, not completed.
    QCOMPARE(num(QStringLiteral("select ls_zsl from jxc_lsxssp where g_sn='G1'")), 1.0);
}

void TstPaymentDialog::roundingOffHeldToLimit()
{
    TestDb db;
    shop();
    TF_Posxs_Fk dlg(context());
    QVERIFY(showForPayment(dlg));

    // 5 typed into the rounding-off is cut back to the operator's 1.00 on key release; cash takes the rest.
    dlg.tmlje->setFocus(Qt::TabFocusReason);
    typeInto(dlg.tmlje, QStringLiteral("5"));
    QCOMPARE(dlg.form().rounding, 1.0);
    QCOMPARE(dlg.tmlje->text(), QStringLiteral("1.00"));
    QCOMPARE(dlg.form().tenders[Tender::Cash], 34.0);
    QCOMPARE(dlg.zlje->text(), QStringLiteral("0.00"));
    dlg.tnote->setText(QStringLiteral("  老顾客 "));
    press(&dlg, Qt::Key_F5);

    QVERIFY(dlg.saleCompleted());
    QCOMPARE(num(QStringLiteral("select pos_mlje from jxc_posxsd where gl_djh=?"), {kDoc}), 1.0);
    QCOMPARE(num(QStringLiteral("select pos_xj from jxc_posxsd where gl_djh=?"), {kDoc}), 34.0);
    QCOMPARE(num(QStringLiteral("select pos_sfje from jxc_posxsd where gl_djh=?"), {kDoc}), 34.0);
    QCOMPARE(val(QStringLiteral("select pos_note from jxc_posxsd where gl_djh=?"), {kDoc}), QStringLiteral(" 老顾客"));
    QCOMPARE(num(QStringLiteral("select xj_je from jxc_xjyh where gl_djh=?"), {kDoc}), 34.0);
}

void TstPaymentDialog::printKeys()
{
    TestDb db;
    shop();
    TF_Posxs_Fk dlg(context());
    QVERIFY(showForPayment(dlg));
    press(&dlg, Qt::Key_F4);
    QVERIFY(!dlg.chkXp->isChecked());
    QCOMPARE(dlg.focusWidget(), dlg.txp);
    typeInto(dlg.txp, QStringLiteral("3"));
    press(&dlg, Qt::Key_F4);
    QVERIFY(dlg.chkXp->isChecked());
    press(&dlg, Qt::Key_F5);
    QVERIFY(dlg.saleCompleted());
    QVERIFY(dlg.savedSale().printReceipt);
    QCOMPARE(dlg.savedSale().copies, 3);
}

// Another till sold G1 while the dialog was open: the save refuses inside its transaction, shows
// why, leaves saving disabled (Esc remains) and stores nothing.
void TstPaymentDialog::saveFailureKeepsBasket()
{
    TestDb db;
    shop();
    MessageLog boxes(Answer::Yes);
    TF_Posxs_Fk dlg(context());
    QVERIFY(showForPayment(dlg));
    execSql(QStringLiteral("update jxc_tkc set t_sl=2 where g_sn='G1'"));
    press(&dlg, Qt::Key_F5);
    QCOMPARE(boxes.texts.size(), 1);
    // Shown by the application's error rule, which lower-cases the text.
    QVERIFY2(boxes.texts.first().endsWith(QStringLiteral("“g1”：不能销售！")), qPrintable(boxes.texts.first()));
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.btnSave->isEnabled());
    press(&dlg, Qt::Key_F5);
    QCOMPARE(boxes.texts.size(), 1);
    press(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.saleCompleted());
    QCOMPARE(heads(), 0);
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_xjyh")), QStringLiteral("0"));
    QCOMPARE(num(QStringLiteral("select ls_zsl from jxc_lsxssp where g_sn='G1'")), 1.0);
    QCOMPARE(num(QStringLiteral("select u_xspl from jxc_user where u_sn=?"), {kSeller}), 0.0);
}

void TstPaymentDialog::posFkChecksDrawerAndDialog()
{
    TestDb db;
    shop();
    MessageLog boxes(Answer::Yes);

    // Negative stock off and 12 of G1 on a batch of 10: refused, the dialog never opens.
    execSql(QStringLiteral("update jxc_lsxssp set ls_sl=12,ls_zje=120 where g_sn='G1'"));
    QVERIFY(!posFk(nullptr, context()));
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("系统提示")});
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("该单据对应的批号、有效期、生产日期中至少一种商品库存不足，"
                                                     "\r\n\r\n“G1”：不能销售！")});

    // Allowed after a question; the below-cost question follows; "No" stops.
    params().cs_kc = QStringLiteral("1");
    execSql(QStringLiteral("update jxc_lsxssp set ls_cbj=6 where g_sn='G2'"));
    boxes.clear();
    boxes.answer = Answer::No;
    QVERIFY(!posFk(nullptr, context()));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.texts.first().endsWith(QStringLiteral("“G1”：销售将会出现负库存，是否继续？")));

    // Yes to both: the drawer (through LPT1, here a named pipe) opens and the dialog is shown; F5 pays in cash.
    test::FifoDevice lpt;
    QVERIFY(lpt.ready());
    QFile conf(db.home() + QStringLiteral("/data/ports.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write((u"LPT1="_s + lpt.path() + u"\n"_s).toUtf8());
    conf.close();
    insertRow(QStringLiteral("jxc_poscs"), {{u"pos_qxjk"_s, 2}, {u"pos_kxjk"_s, 0}, {u"pos_dkqx"_s, u"1"_s}});
    setPoscs();
    boxes.clear();
    boxes.answer = Answer::Yes;
    QByteArray drawerAtOpen;
    bool shown = false;
    test::whenModal<TF_Posxs_Fk>([&](TF_Posxs_Fk* dlg) {
        shown = true;
        drawerAtOpen = lpt.read();
        QCOMPARE(dlg->yfje->text(), QStringLiteral("125.00"));
        QTest::keyClick(dlg, Qt::Key_F5);
    });
    QVERIFY(posFk(nullptr, context()));
    QVERIFY(shown);
    QCOMPARE(boxes.texts.size(), 2);
    QCOMPARE(boxes.titles.at(1), QStringLiteral("信息提醒"));
    QCOMPARE(boxes.texts.at(1), QStringLiteral("至少有一种商品： G2,维生素C片 销售价格低于其成本价格，是否继续销售？"));
    QCOMPARE(drawerAtOpen, QByteArray("\x1bp\x00??", 5));
    QCOMPARE(num(QStringLiteral("select pos_sfje from jxc_posxsd where gl_djh=?"), {kDoc}), 125.0);
    QCOMPARE(num(QStringLiteral("select t_sl from jxc_tkc where g_sn='G1'")), -2.0);
}

QTEST_MAIN(TstPaymentDialog)
#include "tst_payment_dialog.moc"
