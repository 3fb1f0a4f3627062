// The selling window driven offscreen: activation, new sale, key dispatch, system menu, picture and closing.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "checkout/ui/posprinset.h"
#include "checkout/ui/posxs_fk.h"
#include "core/clock.h"
#include "core/session.h"
#include "core/ui/messages.h"
#include "counter/mainform_logic.h"
#include "counter/ui/posmainform.h"
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"
#include "fifo.h"
#include "fixture.h"
#include "messagelog.h"
#include "settings/ui/fontpicker.h"
#include "settings/ui/poskey.h"
#include "shell/ui/posxs_login.h"
#include "shell/ui/xtsd.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Every message box the window shows; questions take the answers the test queues, in order, and one
// nobody expected is answered No with a warning.
struct Boxes : test::MessageLog {
    Boxes() : MessageLog(Answer::No, Unqueued::Warn) {}
};

using test::OnModal;

QString todayNumber(int running)
{
    return QStringLiteral("XS") + Clock::today().toString(u"yyMMdd"_s) + QString::number(running);
}

int count(const QString& sql, const QVariantList& params = {})
{
    return getFirstValue(sql, params).toInt();
}

struct Batch {
    QString g_sn, t_ph, t_yxq, t_scrq, t_mjph, t_udi;
    double price = 0;
};

// Batches of the till's warehouse with stock enough for a test sale.
QList<Batch> stockedBatches(const QString& warehouse, int n)
{
    QList<Batch> out;
    QSqlQuery q =
        openSelect(QStringLiteral("select c.g_sn,c.t_ph,c.t_yxq,c.t_scrq,c.t_mjph,c.t_udi,a.g_sj from jxc_tkc c,"
                                  "jxc_goods a where a.g_sn=c.g_sn and c.ck_sn=? and c.t_sl>=5 and "
                                  "a.g_sn<>'00000000' and a.g_sj>0 order by c.g_sn,c.id limit ?"),
                   {warehouse, n});
    while (q.next())
        out.append({valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)), valueText(q.value(3)),
                    valueText(q.value(4)), valueText(q.value(5)), q.value(6).toDouble()});
    return out;
}

// A basket row as line entry writes it (the lookup is not driven here).
qint64 addLine(TF_PosMainForm& w, const Batch& b, double qty = 1, const QString& note = QString())
{
    const double amount = b.price * qty;
    const qint64 id = insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, w.documentNumber()},
                                                  {u"a_name"_s, session().curUserName},
                                                  {u"ls_till"_s, tillId()},
                                                  {u"g_sn"_s, b.g_sn},
                                                  {u"dw_name"_s, u"盒"_s},
                                                  {u"g_zhxs"_s, 1.0},
                                                  {u"ls_zsl"_s, qty},
                                                  {u"ls_sl"_s, qty},
                                                  {u"ls_cksl"_s, qty},
                                                  {u"ls_dj"_s, b.price},
                                                  {u"ls_dzl"_s, 1.0},
                                                  {u"ls_dhdj"_s, b.price},
                                                  {u"ls_je"_s, amount},
                                                  {u"ls_zje"_s, amount},
                                                  {u"ls_zhje"_s, amount},
                                                  {u"ls_taxdj"_s, b.price},
                                                  {u"ls_tax"_s, 0.0},
                                                  {u"ls_taxje"_s, 0.0},
                                                  {u"ls_lsj"_s, b.price},
                                                  {u"ls_cbj2"_s, 0.0},
                                                  {u"ls_cbj"_s, 0.0},
                                                  {u"ls_zcb"_s, 0.0},
                                                  {u"t_ph"_s, b.t_ph},
                                                  {u"t_yxq"_s, b.t_yxq},
                                                  {u"t_scrq"_s, b.t_scrq},
                                                  {u"t_mjph"_s, b.t_mjph},
                                                  {u"t_udi"_s, b.t_udi},
                                                  {u"t_zp"_s, u""_s},
                                                  {u"g_tmbz"_s, note}});
    w.openGridViewData(w.documentNumber());
    w.updateBottomHjje();
    return id;
}

int basketRows(const TF_PosMainForm& w)
{
    return count(u"select count(*) from jxc_lsxssp where gl_djh=? and a_name=?"_s,
                 {w.documentNumber(), session().curUserName});
}

void key(TF_PosMainForm& w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &w)
        target = w.tbh;
    QTest::keyClick(target, k, m);
}

} // namespace

class TstMainForm : public QObject {
    Q_OBJECT

    // The clock stands still at 10:00 today, the cashier of the demo shop is logged in.
    std::unique_ptr<TF_PosMainForm> openTill(const QString& op = QStringLiteral("收银员"))
    {
        Clock::setFixed(QDateTime(QDate::currentDate(), QTime(10, 0, 0)));
        TestDb::loginAs(op);
        auto w = std::make_unique<TF_PosMainForm>();
        w->resize(1024, 700);
        w->show();
        [&] { QTRY_VERIFY(w->activated()); }();
        return w;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        // Windows closed by the tests must not end the test program.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void activationOnTheDemoShop()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        // Before the till starts: an expired and a running special price, yesterday's and today's held orders.
        const QString yesterday = fmtDate(QDate::currentDate().addDays(-1));
        const QString today = fmtDate(QDate::currentDate());
        const QStringList goods = [] {
            QStringList g;
            QSqlQuery q = openSelect(u"select g_sn from jxc_goods where g_sn<>'00000000' order by g_sn limit 2"_s);
            while (q.next())
                g << valueText(q.value(0));
            return g;
        }();
        QCOMPARE(goods.size(), 2);
        execSql(u"update jxc_goods set g_tjsp=1,g_tjqx=1,g_tj=1,g_ks=?,g_js=? where g_sn=?"_s,
                {yesterday + u" 00:00:00"_s, yesterday + u" 23:59:59"_s, goods[0]});
        execSql(u"update jxc_goods set g_tjsp=1,g_tjqx=1,g_tj=1,g_ks=?,g_js=? where g_sn=?"_s,
                {yesterday + u" 00:00:00"_s, today + u" 23:59:59"_s, goods[1]});
        for (const auto& [number, day] : {std::pair{u"XS0001"_s, yesterday}, std::pair{u"XS0002"_s, today}}) {
            insertRow(
                u"jxc_posxsd"_s,
                {{u"gl_djh"_s, number}, {u"pos_xsrq"_s, day}, {u"pos_note"_s, u"gd"_s}, {u"a_name"_s, u"店长"_s}});
            insertRow(u"jxc_posxssp"_s, {{u"gl_djh"_s, number}, {u"g_sn"_s, goods[0]}, {u"pos_sl"_s, 1.0}});
        }

        const QString month = QDate::currentDate().toString(u"yyyy-MM"_s);
        execSql(u"delete from jxc_kcjs where js_rq=?"_s, {month});

        auto w = openTill();
        QVERIFY(boxes.texts.isEmpty());
        // This month's stock rows exist for every warehouse.
        QCOMPARE(count(u"select count(*) from jxc_kcjs where js_rq=?"_s, {month}),
                 count(u"select count(*) from jxc_ckxx"_s));
        QCOMPARE(w->gldjh->text(), todayNumber(10001));
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
        QCOMPARE(w->pos_Name->text(), QStringLiteral("收银员"));
        QCOMPARE(w->hjje->text(), QStringLiteral("0.00"));
        QCOMPARE(w->compName->text(), QStringLiteral("康宁大药房"));
        QCOMPARE(w->windowTitle(),
                 productShortName() + QStringLiteral("医疗器械进销存POS管理系统 ") + productVersion());
        QCOMPARE(w->RzStatusPane_Soft->text(), productShortName() + QStringLiteral("软件"));
        QVERIFY(!w->RzClockStatus1->text().isEmpty());
        QCOMPARE(w->shiftStart, today + u" 10:00:00"_s);
        // Legend of the default keys; F5 is shown beside the pay key.
        const QList<std::pair<QLabel*, QString>> legend = {
            {w->fk, u"="_s},         {w->xgzk, u"F7"_s},    {w->xgsl, u"F4"_s},  {w->sc, u"Delete"_s},
            {w->qq, u"Page Down"_s}, {w->xzhy, u"F2"_s},    {w->qx, u"F6"_s},    {w->gd, u"F8"_s},
            {w->jg, u"F9"_s},        {w->lockit, u"F10"_s}, {w->lltp, u"F11"_s}, {w->swzp, u"F12"_s},
        };
        for (const auto& [label, name] : legend)
            QCOMPARE(label->text(), name);
        QVERIFY(w->RzPanel_Bottom2->isVisible());
        QVERIFY(!w->RzPanel_Bottom1->isVisible());
        QVERIFY(!w->RzPanel_Goods->isVisible());
        QVERIFY(!w->Image_Pic->isVisible());
        QCOMPARE(w->Image_Pic->pos(), QPoint(w->width() - 240, w->height() - 350));
        // Salesperson: the first of the list; warehouse: the till's own, still free to change.
        QCOMPARE(w->comUser->currentText(), QStringLiteral("张丽"));
        QCOMPARE(w->comCk->currentText(), QStringLiteral("门店仓"));
        QCOMPARE(w->warehouseKey(), QStringLiteral("100001"));
        QVERIFY(w->comCk->isEnabled());
        QCOMPARE(w->cxGrid2->font().pointSize(), 14);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));
        // The demo shop shows the discount columns (cs_posdj on).
        QVERIFY(w->discountColumns);
        QVERIFY(!w->cxGrid2->isColumnHidden(BasketModel::columnOf(u"ls_dzl"_s)));
        QVERIFY(!w->cxGrid2->isColumnHidden(BasketModel::columnOf(u"ls_dhdj"_s)));
        QCOMPARE(w->Q_Posxs->columnCount(), 16);
        QStringList headers;
        for (int c = 0; c < 16; ++c)
            headers << w->Q_Posxs->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers, QStringList({u"商品编号"_s, u"商品名称"_s, u"单位"_s, u"规格型号"_s, u"生产厂商"_s, u"单价"_s,
                                       u"折扣"_s, u"折后价"_s, u"数量"_s, u"金额"_s, u"注册证号"_s, u"生产批号"_s,
                                       u"生产日期"_s, u"有效期至"_s, u"灭菌批号"_s, u"UDI编号"_s}));
        // The expired special price is off for good, the running one stays.
        QCOMPARE(getFirstValue(u"select g_tjsp||'/'||g_tjqx||'/'||coalesce(g_js,'-') from jxc_goods where g_sn=?"_s,
                               {goods[0]}),
                 QStringLiteral("0/0/-"));
        QCOMPARE(getFirstValue(u"select g_tjsp from jxc_goods where g_sn=?"_s, {goods[1]}), QStringLiteral("1"));
        // Yesterday's held order is gone with its lines; today's stays (cs_poshooktoday is on).
        QCOMPARE(count(u"select count(*) from jxc_posxsd where gl_djh='XS0001'"_s), 0);
        QCOMPARE(count(u"select count(*) from jxc_posxssp where gl_djh='XS0001'"_s), 0);
        QCOMPARE(count(u"select count(*) from jxc_posxsd where gl_djh='XS0002'"_s), 1);
        QCOMPARE(count(u"select count(*) from jxc_posxssp where gl_djh='XS0002'"_s), 1);

        // The activation runs once: showing the window again starts no new sale.
        w->hide();
        w->show();
        QTest::qWait(50);
        QCOMPARE(w->gldjh->text(), todayNumber(10001));
    }

    void systemMenu()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        QStringList captions;
        QStringList enabled;
        for (QAction* a : w->PopupMenu_Set->actions()) {
            captions << a->text();
            if (a->isEnabled())
                enabled << a->text();
        }
        QCOMPARE(captions, QStringList({u"商品列表字体设置(&L)"_s, u"打印当前收银员明细(&M)"_s, u"快捷键设置(&N)"_s,
                                        u"打印设置(&O)"_s, u"修改密码(&P)"_s, u"补打小票(&Q)"_s, u"挂账查询(&R)"_s,
                                        u"兑换赠品(&S)"_s, u"增加会员(&T)"_s, u"会员充值(&U)"_s, u"入款(&V)"_s,
                                        u"出款(&W)"_s, u"顾客退货(&X)"_s, u"商品导入"_s, u"到货入库"_s,
                                        u"离线销售冲突"_s, u"换班(&Y)"_s, u"退出(&Z)"_s}));
        QCOMPARE(enabled, QStringList({u"商品列表字体设置(&L)"_s, u"打印当前收银员明细(&M)"_s, u"快捷键设置(&N)"_s,
                                       u"打印设置(&O)"_s, u"修改密码(&P)"_s, u"补打小票(&Q)"_s, u"挂账查询(&R)"_s,
                                       u"兑换赠品(&S)"_s, u"增加会员(&T)"_s, u"会员充值(&U)"_s, u"入款(&V)"_s,
                                       u"出款(&W)"_s, u"顾客退货(&X)"_s, u"商品导入"_s, u"到货入库"_s,
                                       u"离线销售冲突"_s, u"换班(&Y)"_s, u"退出(&Z)"_s}));

        // The menu drops down below the button.
        w->btnMenuSZClick();
        QTRY_VERIFY(w->PopupMenu_Set->isVisible());
        QCOMPARE(w->PopupMenu_Set->pos().y(), w->btnMenuSZ->mapToGlobal(QPoint(0, 25)).y());
        w->PopupMenu_Set->hide();

        // Basket font size: stored and applied at once; cancelling changes nothing. The picker
        // opens at 8 points the first time, then at the size last chosen in it.
        OnModal choose20([](QWidget* m) {
            auto* picker = qobject_cast<TF_FontPicker*>(m);
            QVERIFY(picker);
            QCOMPARE(picker->spinSize->value(), 8);
            picker->spinSize->setValue(20);
            picker->buttons->button(QDialogButtonBox::Ok)->click();
        });
        w->menu03->trigger();
        QCOMPARE(w->cxGrid2->font().pointSize(), 20);
        QCOMPARE(getFirstValue(u"select font_size from jxc_posfont"_s), QStringLiteral("20"));
        OnModal cancel30([](QWidget* m) {
            auto* picker = qobject_cast<TF_FontPicker*>(m);
            QVERIFY(picker);
            QCOMPARE(picker->spinSize->value(), 20);
            picker->spinSize->setValue(30);
            picker->reject();
        });
        w->menu03->trigger();
        QCOMPARE(w->cxGrid2->font().pointSize(), 20);
        QCOMPARE(getFirstValue(u"select font_size from jxc_posfont"_s), QStringLiteral("20"));
        // The next sale starts at the stored size too.
        w->setInitValue();
        QCOMPARE(w->cxGrid2->font().pointSize(), 20);

        // Password change opens the operator's own dialog.
        bool sawPwd = false;
        OnModal pwd([&](QWidget* m) {
            sawPwd = m->inherits("till::TF_PwdModi");
            static_cast<QDialog*>(m)->reject();
        });
        w->N3->trigger();
        QVERIFY(sawPwd);

        // Printer settings (marked as opened from the till while open) and the reprint list.
        QString seen;
        bool fromSellingWindow = false;
        auto leave = [&](QWidget* m) {
            seen = m->windowTitle();
            if (auto* settings = qobject_cast<TF_PosPrinSet*>(m))
                fromSellingWindow = settings->origin() == PrinSetOrigin::SellingWindow;
            static_cast<QDialog*>(m)->reject();
        };
        {
            OnModal settings(leave);
            w->menu02->trigger();
        }
        QCOMPARE(seen, QStringLiteral("打印设置"));
        QVERIFY(fromSellingWindow);
        {
            OnModal reprint(leave);
            w->N4->trigger();
        }
        QCOMPARE(seen, QStringLiteral("补打当天小票"));
        {
            OnModal detail(leave);
            w->N1->trigger();
        }
        QCOMPARE(seen, QStringLiteral("打印当前收银员“收银员”明细"));
        // Cash in asks a supervisor first; left there, nothing else opens.
        {
            OnModal authorize(leave);
            w->N7->trigger();
        }
        QCOMPARE(seen, QStringLiteral("入款-柜长授权"));
        {
            OnModal handover(leave);
            w->btnHuanban->trigger();
        }
        QCOMPARE(seen, QStringLiteral("交班小票"));
        QVERIFY(w->isVisible());
    }

    void hotkeyDialogReassignsKeys()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        const QList<Batch> batches = stockedBatches(w->warehouseKey(), 2);
        QCOMPARE(batches.size(), 2);
        addLine(*w, batches[0]);
        addLine(*w, batches[1]);

        // 删除当前 gets F3 in the hotkey dialog; "确定" refreshes the legend and the keys apply at once.
        OnModal assign([](QWidget* m) {
            auto* dialog = qobject_cast<TF_PosKey*>(m);
            QVERIFY(dialog);
            dialog->btnStart->click();
            dialog->tsc->setFocus();
            QTest::keyClick(dialog->tsc, Qt::Key_F3);
            QCOMPARE(dialog->tsc->text(), QStringLiteral("F3"));
            dialog->btnSave->click();
        });
        w->menu01->trigger();
        QCOMPARE(w->sc->text(), QStringLiteral("F3"));
        QCOMPARE(getFirstValue(u"select gn_jz from jxc_gnb where gn_name='删除当前'"_s), QStringLiteral("114"));
        w->tbh->setFocus();
        key(*w, Qt::Key_Delete);
        QCOMPARE(basketRows(*w), 2);
        key(*w, Qt::Key_F3);
        QCOMPARE(basketRows(*w), 1);
        QCOMPARE(w->Q_Posxs->rowCount(), 1);
    }

    void keyDispatch()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        // The drawer hangs on LPT1, a named pipe here (a plain file is no device and gets nothing).
        test::FifoDevice lpt;
        QVERIFY(lpt.ready());
        QFile conf(db.home() + u"/data/ports.conf"_s);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("LPT1=" + QFile::encodeName(lpt.path()) + "\n");
        conf.close();
        execSql(u"update jxc_poscs set pos_qxjk=2"_s);
        auto w = openTill();
        const QList<Batch> batches = stockedBatches(w->warehouseKey(), 3);
        QCOMPARE(batches.size(), 3);

        // With an empty basket the basket keys do nothing: Delete reaches the entry box.
        w->tbh->setText(u"AB"_s);
        w->tbh->setCursorPosition(0);
        key(*w, Qt::Key_Delete);
        QCOMPARE(w->tbh->text(), QStringLiteral("B"));
        key(*w, Qt::Key_F11);
        QVERIFY(!w->Image_Pic->isVisible());
        key(*w, Qt::Key_F5);
        QVERIFY(!QApplication::activeModalWidget());

        const qint64 first = addLine(*w, batches[0]);
        const qint64 second = addLine(*w, batches[1], 2, u" 盒装"_s);
        const qint64 third = addLine(*w, batches[2]);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("销售状态"));
        QVERIFY(!w->comCk->isEnabled());
        // Grid: composed names, row numbers, footer.
        const QString name2 = getFirstValue(u"select g_name from jxc_goods where g_sn=?"_s, {batches[1].g_sn});
        QCOMPARE(w->Q_Posxs->data(w->Q_Posxs->index(1, 1), Qt::DisplayRole).toString(), name2 + u" 盒装"_s);
        QCOMPARE(w->Q_Posxs->headerData(2, Qt::Vertical, Qt::DisplayRole).toInt(), 3);
        QCOMPARE(w->basketFooter->cellText(0), QStringLiteral("记录数："));
        QCOMPARE(w->basketFooter->cellText(1), QStringLiteral("3"));
        QCOMPARE(w->basketFooter->cellText(BasketModel::columnOf(u"ls_sl"_s)), QStringLiteral("4.00"));
        QVERIFY(w->basketFooter->cellRed(BasketModel::columnOf(u"ls_zje"_s)));
        const double sum = batches[0].price + 2 * batches[1].price + batches[2].price;
        QCOMPARE(w->basketFooter->cellText(BasketModel::columnOf(u"ls_zje"_s)), QString::number(sum, 'f', 2));
        // The focused row's number is drawn bold and red.
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(1, 0));
        QCOMPARE(w->Q_Posxs->headerData(1, Qt::Vertical, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(w->Q_Posxs->headerData(1, Qt::Vertical, Qt::FontRole).value<QFont>().bold());
        QVERIFY(!w->Q_Posxs->headerData(0, Qt::Vertical, Qt::FontRole).isValid());

        // The window sees the keys first, but while the entry box holds text Delete edits it;
        // with the box empty Delete removes the focused line.
        w->tbh->setFocus();
        w->tbh->setText(u"123"_s);
        w->tbh->setCursorPosition(1);
        key(*w, Qt::Key_Delete);
        QCOMPARE(w->tbh->text(), QStringLiteral("13"));
        QCOMPARE(basketRows(*w), 3);
        w->tbh->clear();
        key(*w, Qt::Key_Delete);
        QCOMPARE(w->tbh->text(), QString());
        QCOMPARE(count(u"select count(*) from jxc_lsxssp where id=?"_s, {second}), 0);
        QCOMPARE(basketRows(*w), 2);

        // Gift (F12) on the focused line.
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(0, 0));
        key(*w, Qt::Key_F12);
        QCOMPARE(getFirstValue(u"select t_zp from jxc_lsxssp where id=?"_s, {first}), QStringLiteral("(赠品)"));
        QCOMPARE(getFirstValue(u"select ls_zje from jxc_lsxssp where id=?"_s, {first}).toDouble(), 0.0);
        QCOMPARE(w->hjje->text().toDouble(), batches[2].price);

        // Picture (F11): shown with the focused goods' picture, shown empty without one, hidden by a click.
        QDir(db.home()).mkpath(u"picture"_s);
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::green);
        QVERIFY(img.save(db.home() + u"/picture/"_s + batches[0].g_sn + u".jpg"_s));
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(0, 0));
        key(*w, Qt::Key_F11);
        QVERIFY(w->Image_Pic->isVisible());
        QVERIFY(w->Image_Pic->fileName.endsWith(batches[0].g_sn + u".jpg"_s));
        QVERIFY(!w->Image_Pic->pixmap().isNull());
        key(*w, Qt::Key_F11);
        QVERIFY(!w->Image_Pic->isVisible());
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(1, 0));
        key(*w, Qt::Key_F11);
        QVERIFY(w->Image_Pic->isVisible());
        QVERIFY(w->Image_Pic->fileName.isEmpty());
        QVERIFY(w->Image_Pic->pixmap().isNull());
        QTest::mouseClick(w->Image_Pic, Qt::LeftButton);
        QVERIFY(!w->Image_Pic->isVisible());

        // Drawer (F6).
        key(*w, Qt::Key_F6);
        QCOMPARE(lpt.read(), QByteArray::fromHex("1b70003f3f"));

        // Help (F1) hides and shows the legend.
        key(*w, Qt::Key_F1);
        QVERIFY(!w->RzPanel_Bottom->isVisible());
        QVERIFY(w->btnHelp2->isVisible());
        QVERIFY(!w->btnHelp1->isVisible());
        key(*w, Qt::Key_F1);
        QVERIFY(w->RzPanel_Bottom->isVisible());
        QVERIFY(w->btnHelp1->isVisible());

        // Lock (F10): only the cashier's password opens it.
        bool locked = false;
        OnModal unlock([&](QWidget* m) {
            auto* lock = qobject_cast<TF_Xtsd*>(m);
            QVERIFY(lock);
            locked = true;
            lock->tpwd->setText(u"1234"_s);
            lock->btnOKClick();
        });
        w->tbh->setText(u"9"_s);
        key(*w, Qt::Key_F10);
        QVERIFY(locked);
        QCOMPARE(w->tbh->text(), QString());

        // While the line-edit panel is open none of the window's keys apply; Esc closes the panel only.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        key(*w, Qt::Key_F4);
        QVERIFY(w->RzPanel_Spsl->isVisible());
        QLineEdit* edit = w->RzPanel_Spsl->xslEdit();
        QVERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_PageDown);
        QTest::keyClick(edit, Qt::Key_F11);
        QTest::keyClick(edit, Qt::Key_F12);
        QCOMPARE(basketRows(*w), 2);
        QCOMPARE(count(u"select count(*) from jxc_lsxssp where t_zp<>'' and gl_djh=?"_s, {w->documentNumber()}), 1);
        QVERIFY(!w->Image_Pic->isVisible());
        QVERIFY(w->isVisible());
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!w->RzPanel_Spsl->isVisible());
        QVERIFY(w->isVisible());
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));

        // Delete all (Page Down) asks first; No keeps the lines.
        boxes.answers = {Answer::No};
        key(*w, Qt::Key_PageDown);
        QCOMPARE(boxes.texts, QStringList({u"您确定要删除所有信息吗！"_s}));
        QCOMPARE(basketRows(*w), 2);
        boxes.answers = {Answer::Yes};
        key(*w, Qt::Key_PageDown);
        QCOMPARE(basketRows(*w), 0);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
        QVERIFY(w->comCk->isEnabled());
        Q_UNUSED(third);
    }

    // A scan, a gift and a deletion change one row of the grid, never read the whole basket again,
    // and leave the grid as reading the whole basket would: the same rows, values and column widths.
    void scansChangeOneRow()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        QStringList codes;
        QSqlQuery q = openSelect(
            u"select distinct a.g_sptm from jxc_goods a,jxc_tkc c where a.g_sn=c.g_sn and c.ck_sn=? and c.t_sl>=5 "
            "and a.g_jy=0 and a.g_sptm<>'' and c.t_yxq>? order by a.g_sptm limit 6"_s,
            {w->warehouseKey(), Clock::today().addYears(1).toString(u"yyyy-MM"_s)});
        while (q.next())
            codes << valueText(q.value(0));
        QCOMPARE(codes.size(), 6);
        // One line's batch number is longer than any other value: its column is as wide as it.
        execSql(u"update jxc_tkc set t_ph='PH-2026-000000000000001' where g_sn in "
                "(select g_sn from jxc_goods where g_sptm=?)"_s,
                {codes[3]});
        QSignalSpy resets(w->Q_Posxs, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(w->Q_Posxs, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(w->Q_Posxs, &QAbstractItemModel::rowsRemoved);
        const auto scan = [&w](const QString& code) {
            QTest::keyClicks(w->tbh, code);
            QTest::keyClick(w->tbh, Qt::Key_Return);
        };
        // The grid as it stands, then read again whole: both the same.
        const auto sameAsReadAgain = [&w] {
            const auto shown = [&w] {
                QStringList rows;
                for (int r = 0; r < w->Q_Posxs->rowCount(); ++r) {
                    QStringList cells{valueText(w->Q_Posxs->value(r, u"id"_s))};
                    for (int c = 0; c < w->Q_Posxs->columnCount(); ++c)
                        cells << w->Q_Posxs->index(r, c).data().toString();
                    rows << cells.join(u'|');
                }
                for (int c = 0; c < w->Q_Posxs->columnCount(); ++c)
                    rows << QString::number(w->cxGrid2->columnWidth(c));
                return rows << w->basketFooter->cellText(BasketModel::columnOf(u"ls_zje"_s)) << w->hjje->text();
            };
            const QStringList before = shown();
            w->openGridViewData(w->documentNumber());
            return before == shown() ? QString() : before.join(u'\n') + u"\n--\n"_s + shown().join(u'\n');
        };
        for (const QString& code : codes)
            scan(code);
        QCOMPARE(w->Q_Posxs->rowCount(), 6);
        QCOMPARE(basketRows(*w), 6);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 6);
        QCOMPARE(w->cxGrid2->currentIndex().row(), 5); // the new line is focused
        QString diff = sameAsReadAgain();
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        // The same goods again adds to its line or makes a new one: either way one row changes.
        resets.clear();
        inserted.clear();
        scan(codes[2]);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(w->Q_Posxs->rowCount(), basketRows(*w));
        diff = sameAsReadAgain();
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        // A gift on the line of the long batch number, then that line deleted: its column narrows again.
        resets.clear();
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(3, 0));
        const qint64 longLine = w->focusedLineId();
        key(*w, Qt::Key_F12);
        QCOMPARE(getFirstValue(u"select t_zp from jxc_lsxssp where id=?"_s, {longLine}), QStringLiteral("(赠品)"));
        QCOMPARE(w->Q_Posxs->value(3, u"ls_zje"_s).toDouble(), 0.0);
        QCOMPARE(resets.size(), 0);
        diff = sameAsReadAgain();
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        resets.clear();
        const int batchWidth = w->cxGrid2->columnWidth(BasketModel::columnOf(u"t_ph"_s));
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(3, 0));
        const int lines = w->Q_Posxs->rowCount();
        key(*w, Qt::Key_Delete);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(w->Q_Posxs->rowCount(), lines - 1);
        QCOMPARE(w->Q_Posxs->rowOfId(longLine), -1);
        QCOMPARE(w->cxGrid2->currentIndex().row(), lines - 2); // the last line, as before
        QVERIFY(w->cxGrid2->columnWidth(BasketModel::columnOf(u"t_ph"_s)) < batchWidth);
        diff = sameAsReadAgain();
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(boxes.texts, QStringList());
    }

    void keysFromTheHotkeyTable()
    {
        // One key given to two commands runs both; a command without its row has no key.
        TestDb db(TestDb::Demo);
        Boxes boxes;
        execSql(u"update jxc_gnb set gn_jz=123 where gn_name='浏览图片'"_s);
        execSql(u"delete from jxc_gnb where gn_name='删除当前'"_s);
        execSql(u"update jxc_xtcs set cs_posdj='0'"_s);
        auto w = openTill();
        // Without cs_posdj the discount columns are hidden.
        QVERIFY(!w->discountColumns);
        QVERIFY(w->cxGrid2->isColumnHidden(BasketModel::columnOf(u"ls_dzl"_s)));
        QVERIFY(w->cxGrid2->isColumnHidden(BasketModel::columnOf(u"ls_dhdj"_s)));
        QVERIFY(!w->cxGrid2->isColumnHidden(BasketModel::columnOf(u"ls_zje"_s)));
        QCOMPARE(w->sc->text(), QString());
        QCOMPARE(w->lltp->text(), QStringLiteral("F12"));
        const QList<Batch> batches = stockedBatches(w->warehouseKey(), 1);
        const qint64 id = addLine(*w, batches[0]);
        // Without cs_posdj the gift needs a supervisor, as a price change does.
        QString caption;
        test::whenModal<TF_Posxs_Login>([&caption](TF_Posxs_Login* dlg) {
            caption = dlg->windowTitle();
            dlg->comAdmin->setCurrentIndex(dlg->comAdmin->findText(QStringLiteral("店长")));
            dlg->tpwd->setText(QStringLiteral("8888"));
            dlg->btnOKClick();
        });
        key(*w, Qt::Key_F12);
        QCOMPARE(caption, QStringLiteral("设为赠品-柜长授权"));
        QVERIFY(w->Image_Pic->isVisible());
        QCOMPARE(getFirstValue(u"select t_zp from jxc_lsxssp where id=?"_s, {id}), QStringLiteral("(赠品)"));
        key(*w, Qt::Key_F11);
        QVERIFY(w->Image_Pic->isVisible());
        key(*w, Qt::Key_Delete);
        QCOMPARE(basketRows(*w), 1);
    }

    void payKey()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        const QList<Batch> batches = stockedBatches(w->warehouseKey(), 1);
        addLine(*w, batches[0], 2);
        const QString number = w->documentNumber();

        // F5 opens payment once; a second F5 while it is open opens nothing more.
        int dialogs = 0;
        OnModal leave([&](QWidget* m) {
            QVERIFY(qobject_cast<TF_Posxs_Fk*>(m));
            QVERIFY(w->payKeyGuard);
            QTest::keyClick(w->tbh, Qt::Key_F5);
            QTest::keyClick(w->tbh, Qt::Key_Equal);
            dialogs = int(m->parentWidget()->findChildren<TF_Posxs_Fk*>().size());
            static_cast<QDialog*>(m)->reject();
        });
        w->tbh->setText(u"7"_s);
        key(*w, Qt::Key_F5);
        QCOMPARE(dialogs, 1);
        QVERIFY(!w->payKeyGuard);
        QCOMPARE(w->tbh->text(), QString());
        QCOMPARE(basketRows(*w), 1);
        QCOMPARE(w->documentNumber(), number);

        // The "=" key pays too; a paid sale starts the next one.
        OnModal pay([&](QWidget* m) {
            auto* pay = qobject_cast<TF_Posxs_Fk*>(m);
            QVERIFY(pay);
            pay->chkXp->setChecked(false);
            pay->btnSaveClick();
        });
        key(*w, Qt::Key_Equal);
        QCOMPARE(count(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {number}), 1);
        QCOMPARE(w->documentNumber(), todayNumber(10002));
        QCOMPARE(w->Q_Posxs->rowCount(), 0);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
    }

    void closing_data()
    {
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("linesLeft");
        QTest::addColumn<int>("questions");
        using A = Answer;
        QTest::newRow("empty, yes") << false << QList<A>{A::Yes} << true << 0 << 1;
        QTest::newRow("empty, no") << false << QList<A>{A::No} << false << 0 << 1;
        QTest::newRow("lines, no, yes") << true << QList<A>{A::No, A::Yes} << true << 0 << 2;
        QTest::newRow("lines, no, no") << true << QList<A>{A::No, A::No} << false << 0 << 2;
        // Cancel keeps the sale going: no exit question, the lines and the window stay.
        QTest::newRow("lines, cancel") << true << QList<A>{A::Cancel, A::Yes} << false << 2 << 1;
        // Yes goes to payment; left without paying, the lines stay and the window stays.
        QTest::newRow("lines, yes, payment left") << true << QList<A>{A::Yes} << false << 2 << 1;
    }

    void closing()
    {
        QFETCH(bool, withLines);
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, closed);
        QFETCH(int, linesLeft);
        QFETCH(int, questions);
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        if (withLines)
            for (const Batch& b : stockedBatches(w->warehouseKey(), 2))
                addLine(*w, b);
        const QString number = w->documentNumber();
        boxes.answers = answers;
        OnModal leavePayment([](QWidget* m) { static_cast<QDialog*>(m)->reject(); }); // if payment opens
        key(*w, Qt::Key_Escape);
        QCOMPARE(boxes.texts.size(), questions);
        QCOMPARE(boxes.texts.first(),
                 withLines ? QStringLiteral("所选商品还未保存，是否保存？") : QStringLiteral("是否要退出POS系统？"));
        if (questions == 2)
            QCOMPARE(boxes.texts.at(1), QStringLiteral("是否要退出POS系统？"));
        QCOMPARE(w->isVisible(), !closed);
        QCOMPARE(count(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {number}), linesLeft);
        QCOMPARE(count(u"select count(*) from jxc_log where log_note='退出POS系统' and a_name='收银员'"_s),
                 closed ? 1 : 0);
        QCOMPARE(w->documentNumber(), number);
    }

    void closingWithPaymentThenExit()
    {
        // Yes, paid: the sale is stored, then the exit question ends the program ("退出(&Z)").
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        addLine(*w, stockedBatches(w->warehouseKey(), 1).at(0));
        const QString number = w->documentNumber();
        boxes.answers = {Answer::Yes, Answer::Yes};
        OnModal pay([](QWidget* m) {
            auto* pay = qobject_cast<TF_Posxs_Fk*>(m);
            QVERIFY(pay);
            pay->chkXp->setChecked(false);
            pay->btnSaveClick();
        });
        w->N10->trigger();
        QCOMPARE(count(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {number}), 1);
        QVERIFY(!w->isVisible());
        QCOMPARE(count(u"select count(*) from jxc_log where log_note='退出POS系统'"_s), 1);
    }

    void closingWhenPaymentFails()
    {
        // Yes to saving, and payment cannot even start: the error is shown once, and the lines and
        // the window stay for the cashier.
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        addLine(*w, stockedBatches(w->warehouseKey(), 1).at(0));
        execSql(u"drop table jxc_tkc"_s);
        boxes.answers = {Answer::Yes};
        key(*w, Qt::Key_Escape);
        QCOMPARE(boxes.titles, QStringList({u"信息提醒"_s, u"系统提示"_s}));
        QVERIFY(boxes.texts.at(1).contains(u"jxc_tkc"_s));
        QVERIFY(w->isVisible());
        QCOMPARE(basketRows(*w), 1);
        QCOMPARE(count(u"select count(*) from jxc_log where log_note='退出POS系统'"_s), 0);
    }

    void missingTillRightEnds()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        execSql(u"update jxc_role set xsgl=? where r_sn='100002'"_s, {QString(40, u'0')});
        auto w = openTill();
        QCOMPARE(boxes.texts, QStringList({u"您没有使用POS系统的权限，系统将退出！"_s}));
        QVERIFY(w->ended());
        QVERIFY(!w->isVisible());
        QCOMPARE(w->gldjh->text(), QString());
    }

    void newSaleSetUp()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        // A salesperson chosen before a sale stays chosen for the next one.
        w->comUser->setCurrentIndex(2);
        const QString chosen = w->comUser->currentText();
        w->setInitValue();
        QCOMPARE(w->comUser->currentText(), chosen);
        QCOMPARE(w->gldjh->text(), todayNumber(10001)); // nothing used the number yet

        // Without salespersons the sale is shown but the set-up stops there.
        execSql(u"delete from jxc_user"_s);
        w->setInitValue();
        QCOMPARE(boxes.texts, QStringList({u"请添加营业员信息！"_s}));
        QCOMPARE(w->comUser->count(), 0);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
    }

    void heldOrderPurgeSwitch()
    {
        // Only "0" and "False" keep yesterday's held orders; an empty switch purges.
        QVERIFY(heldOrderPurgeOn(u""_s));
        QVERIFY(heldOrderPurgeOn(u"1"_s));
        QVERIFY(!heldOrderPurgeOn(u"0"_s));
        QVERIFY(!heldOrderPurgeOn(u"False"_s));
        QVERIFY(!heldOrderPurgeOn(u"false"_s));
        TestDb db(TestDb::Demo);
        execSql(u"update jxc_xtcs set cs_poshooktoday='0'"_s);
        insertRow(u"jxc_posxsd"_s, {{u"gl_djh"_s, u"XS0009"_s},
                                    {u"pos_xsrq"_s, fmtDate(QDate::currentDate().addDays(-3))},
                                    {u"pos_note"_s, u"gd"_s},
                                    {u"a_name"_s, u"收银员"_s}});
        Boxes boxes;
        auto w = openTill();
        QCOMPARE(count(u"select count(*) from jxc_posxsd where gl_djh='XS0009'"_s), 1);
    }

    void shiftStart_data()
    {
        // Sales of today in id order: operator and time ("" = held, day only).
        QTest::addColumn<QStringList>("sales");
        QTest::addColumn<QString>("expected");
        const QString now = u"10:00:00"_s;
        QTest::newRow("no sales") << QStringList{} << now;
        QTest::newRow("own only") << QStringList{u"收银员 08:10:00"_s, u"收银员 09:00:00"_s} << u"08:10:00"_s;
        QTest::newRow("own after another's")
            << QStringList{u"收银员 07:00:00"_s, u"店长 08:00:00"_s, u"收银员 08:30:00"_s, u"收银员 09:00:00"_s}
            << u"08:30:00"_s;
        QTest::newRow("another's after own") << QStringList{u"收银员 08:00:00"_s, u"店长 09:00:00"_s} << now;
        QTest::newRow("held only after another's") << QStringList{u"店长 08:00:00"_s, u"收银员 "_s} << now;
        QTest::newRow("yesterday's own") << QStringList{u"收银员 -1"_s} << now;
    }

    void shiftStart()
    {
        QFETCH(QStringList, sales);
        QFETCH(QString, expected);
        TestDb db(TestDb::Demo);
        const QString today = fmtDate(QDate::currentDate());
        int n = 0;
        for (const QString& s : sales) {
            const QString op = s.section(u' ', 0, 0);
            const QString t = s.section(u' ', 1);
            const QString when = t == u"-1"_s  ? fmtDate(QDate::currentDate().addDays(-1)) + u" 09:00:00"_s
                                 : t.isEmpty() ? today
                                               : today + u" "_s + t;
            insertRow(u"jxc_posxsd"_s, {{u"gl_djh"_s, QString(u"T%1"_s).arg(++n)},
                                        {u"a_name"_s, op},
                                        {u"pos_xsrq"_s, when},
                                        {u"pos_note"_s, t.isEmpty() ? u"gd"_s : u""_s}});
        }
        Boxes boxes;
        auto w = openTill();
        QCOMPARE(w->shiftStart, today + u" "_s + expected);
    }
};

QTEST_MAIN(TstMainForm)
#include "tst_mainform.moc"
