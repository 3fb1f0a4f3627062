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
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"
#include "messagelog.h"
#include "pos/mainform_logic.h"
#include "pos/ui/posmainform.h"
#include "settings/ui/fontpicker.h"
#include "settings/ui/poskey.h"
#include "shell/ui/messages.h"
#include "shell/ui/xtsd.h"
#include "testdb.h"

using namespace till;

namespace {

// Every message box the window shows; questions take the answers the test queues, in order, and one
// nobody expected is answered No with a warning.
struct Boxes : test::MessageLog {
    // Each test builds its own instance before opening the window, so every box from activation
    // onward lands in `texts` and `titles` in the order shown, and each queued answer in `answers`
    // is used up by the next question.
    Boxes() : MessageLog(Answer::No, Unqueued::Warn) {}
};

// Runs `act` on the next modal dialog that opens (from inside its exec()); stops looking when it goes.
class OnModal {
  public:
    // The timer fires from any running event loop, including the nested one inside a dialog's
    // exec(), so `act` runs while the dialog is up and can click or reject it. If no modal widget
    // appears while this object lives, `act` never runs.
    explicit OnModal(std::function<void(QWidget*)> act)
    {
        // Polls every 10 ms; the tests wait on the triggering call, not on this interval.
        timer_.setInterval(10);
        // `this` is captured safely because the timer is a member and dies with the object; `act`
        // is copied into the lambda.
        QObject::connect(&timer_, &QTimer::timeout, [this, act] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                // Stopped before `act` runs, so a later tick cannot call `act` a second time while
                // the dialog is still closing or when `act` itself spins the event loop.
                timer_.stop();
                act(m);
            }
        });
        // Polling starts at construction, so the watcher must exist before the call that opens the
        // dialog; the tests build it just before trigger() or key().
        timer_.start();
    }

  private:
    // Destroying the object destroys the timer and ends the watch. That is why some tests wrap
    // each watcher in braces, so it covers only one triggering call.
    QTimer timer_;
};

// Uses Clock::today(), so it follows the clock fixed in openTill. For example, running 10001 gives
// "XS", the six-digit yyMMdd date, then "10001". That is the number the tests expect for the first
// sale of the day, and 10002 for the next.
QString todayNumber(int running)
{
    return QStringLiteral("XS") + Clock::today().toString("yyMMdd") + QString::number(running);
}

// Reads the first column of the first row. toInt() yields 0 for a value that does not convert, so
// the callers pass only count(*) queries.
int count(const QString& sql, const QVariantList& params = {})
{
    return getFirstValue(sql, params).toInt();
}

// Members follow the select column order of stockedBatches, which the brace initialisation there
// depends on; `price` comes from the goods' g_sj.
struct Batch {
    QString g_sn, t_ph, t_yxq, t_scrq, t_mjph, t_udi;
    double price = 0;
};

// Batches of the till's warehouse with stock enough for a test sale.
QList<Batch> stockedBatches(const QString& warehouse, int n)
{
    // Callers compare the result size with `n`, because the limit can return fewer rows than
    // asked.
    QList<Batch> out;
    // Takes stock rows of the warehouse with at least 5 units. It skips goods '00000000' and goods
    // without a positive price, and orders by goods then row id so that repeated runs pick the
    // same batches.
    QSqlQuery q =
        openSelect(QStringLiteral("select c.g_sn,c.t_ph,c.t_yxq,c.t_scrq,c.t_mjph,c.t_udi,a.g_sj from jxc_tkc c,"
                                  "jxc_goods a where a.g_sn=c.g_sn and c.ck_sn=? and c.t_sl>=5 and "
                                  "a.g_sn<>'00000000' and a.g_sj>0 order by c.g_sn,c.id limit ?"),
                   {warehouse, n});
    // The order of the initialiser list must match both the select list and the Batch members; a
    // swapped column would silently land in the wrong field.
    while (q.next())
        out.append({valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)), valueText(q.value(3)),
                    valueText(q.value(4)), valueText(q.value(5)), q.value(6).toDouble()});
    return out;
}

// A basket row as line entry writes it (the lookup is not driven here).
qint64 addLine(TF_PosMainForm& w, const Batch& b, double qty = 1, const QString& note = QString())
{
    // One amount fills all three amount columns. For example, price 12.5 and qty 2 give 25.0.
    // Discount factor 1.0 and zero tax and cost keep the line total equal to price times quantity.
    const double amount = b.price * qty;
    // Keyed by the window's document number and the session user, the same pair that basketRows
    // counts. An empty t_zp marks the line as no gift, and `note` goes to g_tmbz, which the grid
    // appends to the goods name.
    const qint64 id = insertRow("jxc_lsxssp", {{"gl_djh", w.documentNumber()},
                                               {"a_name", session().curUserName},
                                               {"ls_till", tillId()},
                                               {"g_sn", b.g_sn},
                                               {"dw_name", "盒"},
                                               {"g_zhxs", 1.0},
                                               {"ls_zsl", qty},
                                               {"ls_sl", qty},
                                               {"ls_cksl", qty},
                                               {"ls_dj", b.price},
                                               {"ls_dzl", 1.0},
                                               {"ls_dhdj", b.price},
                                               {"ls_je", amount},
                                               {"ls_zje", amount},
                                               {"ls_zhje", amount},
                                               {"ls_taxdj", b.price},
                                               {"ls_tax", 0.0},
                                               {"ls_taxje", 0.0},
                                               {"ls_lsj", b.price},
                                               {"ls_cbj2", 0.0},
                                               {"ls_cbj", 0.0},
                                               {"ls_zcb", 0.0},
                                               {"t_ph", b.t_ph},
                                               {"t_yxq", b.t_yxq},
                                               {"t_scrq", b.t_scrq},
                                               {"t_mjph", b.t_mjph},
                                               {"t_udi", b.t_udi},
                                               {"t_zp", ""},
                                               {"g_tmbz", note}});
    // The row is written straight to the table, bypassing the window's own entry path, so the grid
    // is reloaded and the bottom total recomputed by hand. Without these calls, the model rows and
    // hjje would not show the new line.
    w.openGridViewData(w.documentNumber());
    w.updateBottomHjje();
    // The row id lets tests check one line later, e.g. its gift mark or whether it was deleted.
    return id;
}

// Counts the stored rows rather than the grid model, so it shows what the window actually deleted
// or kept in the database.
int basketRows(const TF_PosMainForm& w)
{
    return count("select count(*) from jxc_lsxssp where gl_djh=? and a_name=?",
                 {w.documentNumber(), session().curUserName});
}

// Keys go to whatever has focus inside the window, so they pass through the window's own dispatch.
// When focus is nowhere or in another window, e.g. after a dialog closed, the entry box `tbh` gets
// them instead.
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
        // With the clock fixed at 10:00, todayNumber and the shiftStart expectations ("today
        // 10:00:00" when no earlier shift applies) are predictable.
        Clock::setFixed(QDateTime(QDate::currentDate(), QTime(10, 0, 0)));
        // The login happens before the window is built, so the session user shown in pos_Name and
        // used by addLine and basketRows is `op`.
        TestDb::loginAs(op);
        auto w = std::make_unique<TF_PosMainForm>();
        // The fixed size makes the picture panel's spot predictable: at 1024×700 it sits at (784,
        // 350).
        w->resize(1024, 700);
        w->show();
        // QTRY_VERIFY returns from its function on failure, which cannot compile inside a function
        // returning a pointer, so it runs in a lambda invoked at once. If it fails, the failure is
        // recorded and the window is still returned.
        [&] { QTRY_VERIFY(w->activated()); }();
        return w;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        // Windows closed by the tests must not end the test program.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // Seeds the database with state activation must clean up, opens the till, then checks the
    // labels, legend, panels, grid set-up and the database changes activation made.
    void activationOnTheDemoShop()
    {
        // Each test opens its own demo database through TestDb.
        TestDb db(TestDb::Demo);
        Boxes boxes;
        // Before the till starts: an expired and a running special price, yesterday's and today's held orders.
        const QString yesterday = fmtDate(QDate::currentDate().addDays(-1));
        const QString today = fmtDate(QDate::currentDate());
        // The first two real goods by number; the special-price and held-order seeds below need
        // exactly two.
        const QStringList goods = [] {
            QStringList g;
            QSqlQuery q = openSelect("select g_sn from jxc_goods where g_sn<>'00000000' order by g_sn limit 2");
            while (q.next())
                g << valueText(q.value(0));
            return g;
        }();
        QCOMPARE(goods.size(), 2);
        // The first goods' special price ended yesterday at 23:59:59.
        execSql("update jxc_goods set g_tjsp=1,g_tjqx=1,g_tj=1,g_ks=?,g_js=? where g_sn=?",
                {yesterday + " 00:00:00", yesterday + " 23:59:59", goods[0]});
        // The second goods' special price started yesterday and runs until the end of today, so it
        // is still live.
        execSql("update jxc_goods set g_tjsp=1,g_tjqx=1,g_tj=1,g_ks=?,g_js=? where g_sn=?",
                {yesterday + " 00:00:00", today + " 23:59:59", goods[1]});
        // Two held orders (pos_note "gd") by another operator, one dated yesterday and one today,
        // each with one line.
        for (const auto& [number, day] : {std::pair{"XS0001", yesterday}, std::pair{"XS0002", today}}) {
            insertRow("jxc_posxsd", {{"gl_djh", number}, {"pos_xsrq", day}, {"pos_note", "gd"}, {"a_name", "店长"}});
            insertRow("jxc_posxssp", {{"gl_djh", number}, {"g_sn", goods[0]}, {"pos_sl", 1.0}});
        }

        // Deleting this month's rows (key yyyy-MM) forces activation to recreate them; the check
        // below expects one per warehouse in jxc_ckxx.
        const QString month = QDate::currentDate().toString("yyyy-MM");
        execSql("delete from jxc_kcjs where js_rq=?", {month});

        auto w = openTill();
        // No box at all during activation: the seeded state needed no question or warning.
        QVERIFY(boxes.texts.isEmpty());
        // This month's stock rows exist for every warehouse.
        QCOMPARE(count("select count(*) from jxc_kcjs where js_rq=?", {month}), count("select count(*) from jxc_ckxx"));
        QCOMPARE(w->gldjh->text(), todayNumber(10001));
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
        QCOMPARE(w->pos_Name->text(), QStringLiteral("收银员"));
        QCOMPARE(w->hjje->text(), QStringLiteral("0.00"));
        QCOMPARE(w->compName->text(), QStringLiteral("康宁大药房"));
        QCOMPARE(w->windowTitle(),
                 productShortName() + QStringLiteral("医疗器械进销存POS管理系统 ") + productVersion());
        QCOMPARE(w->RzStatusPane_Soft->text(), productShortName() + QStringLiteral("软件"));
        QVERIFY(!w->RzClockStatus1->text().isEmpty());
        // No sale by this cashier today, so the shift starts at the fixed clock time.
        QCOMPARE(w->shiftStart, today + " 10:00:00");
        // Legend of the default keys; F5 is shown beside the pay key.
        const QList<std::pair<QLabel*, QString>> legend = {
            {w->fk, "="},  {w->xgzk, "F7"}, {w->xgsl, "F4"}, {w->sc, "Delete"},  {w->qq, "Page Down"}, {w->xzhy, "F2"},
            {w->qx, "F6"}, {w->gd, "F8"},   {w->jg, "F9"},   {w->lockit, "F10"}, {w->lltp, "F11"},     {w->swzp, "F12"},
        };
        for (const auto& [label, name] : legend)
            QCOMPARE(label->text(), name);
        // Only the second bottom panel is visible at start; the goods panel and picture stay
        // hidden until asked for.
        QVERIFY(w->RzPanel_Bottom2->isVisible());
        QVERIFY(!w->RzPanel_Bottom1->isVisible());
        QVERIFY(!w->RzPanel_Goods->isVisible());
        QVERIFY(!w->Image_Pic->isVisible());
        // The picture is placed 240 from the right edge and 350 from the bottom, whether or not it
        // is shown.
        QCOMPARE(w->Image_Pic->pos(), QPoint(w->width() - 240, w->height() - 350));
        // Salesperson: the first of the list; warehouse: the till's own, still free to change.
        QCOMPARE(w->comUser->currentText(), QStringLiteral("张丽"));
        QCOMPARE(w->comCk->currentText(), QStringLiteral("门店仓"));
        QCOMPARE(w->warehouseKey(), QStringLiteral("100001"));
        QVERIFY(w->comCk->isEnabled());
        // 14 points is the basket font the demo data starts with; systemMenu shows that a stored
        // size replaces it.
        QCOMPARE(w->cxGrid2->font().pointSize(), 14);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));
        // The demo shop shows the discount columns (cs_posdj on).
        QVERIFY(w->discountColumns);
        // ls_dzl and ls_dhdj are the discount and discounted-price columns; keysFromTheHotkeyTable
        // checks that they are hidden when the switch is off.
        QVERIFY(!w->cxGrid2->isColumnHidden(BasketModel::columnOf("ls_dzl")));
        QVERIFY(!w->cxGrid2->isColumnHidden(BasketModel::columnOf("ls_dhdj")));
        QCOMPARE(w->Q_Posxs->columnCount(), 16);
        QStringList headers;
        for (int c = 0; c < 16; ++c)
            headers << w->Q_Posxs->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers,
                 QStringList({"商品编号", "商品名称", "单位", "规格型号", "生产厂商", "单价", "折扣", "折后价", "数量",
                              "金额", "注册证号", "生产批号", "生产日期", "有效期至", "灭菌批号", "UDI编号"}));
        // The expired special price is off for good, the running one stays.
        QCOMPARE(getFirstValue("select g_tjsp||'/'||g_tjqx||'/'||coalesce(g_js,'-') from jxc_goods where g_sn=?",
                               {goods[0]}),
                 QStringLiteral("0/0/-"));
        QCOMPARE(getFirstValue("select g_tjsp from jxc_goods where g_sn=?", {goods[1]}), QStringLiteral("1"));
        // Yesterday's held order is gone with its lines; today's stays (cs_poshooktoday is on).
        QCOMPARE(count("select count(*) from jxc_posxsd where gl_djh='XS0001'"), 0);
        QCOMPARE(count("select count(*) from jxc_posxssp where gl_djh='XS0001'"), 0);
        QCOMPARE(count("select count(*) from jxc_posxsd where gl_djh='XS0002'"), 1);
        QCOMPARE(count("select count(*) from jxc_posxssp where gl_djh='XS0002'"), 1);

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
        // Collects every caption and the enabled ones separately; both lists come out equal, so
        // all fifteen entries are enabled for this cashier.
        for (QAction* a : w->PopupMenu_Set->actions()) {
            captions << a->text();
            if (a->isEnabled())
                enabled << a->text();
        }
        QCOMPARE(captions,
                 QStringList({"商品列表字体设置(&L)", "打印当前收银员明细(&M)", "快捷键设置(&N)", "打印设置(&O)",
                              "修改密码(&P)", "补打小票(&Q)", "挂账查询(&R)", "兑换赠品(&S)", "增加会员(&T)",
                              "会员充值(&U)", "入款(&V)", "出款(&W)", "顾客退货(&X)", "换班(&Y)", "退出(&Z)"}));
        QCOMPARE(enabled, QStringList({"商品列表字体设置(&L)", "打印当前收银员明细(&M)", "快捷键设置(&N)",
                                       "打印设置(&O)", "修改密码(&P)", "补打小票(&Q)", "挂账查询(&R)", "兑换赠品(&S)",
                                       "增加会员(&T)", "会员充值(&U)", "入款(&V)", "出款(&W)", "顾客退货(&X)",
                                       "换班(&Y)", "退出(&Z)"}));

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
        // trigger() returns only after the picker's exec() ends, so the stored size and the grid
        // font can be checked at once.
        w->menu03->trigger();
        QCOMPARE(w->cxGrid2->font().pointSize(), 20);
        QCOMPARE(getFirstValue("select font_size from jxc_posfont"), QStringLiteral("20"));
        // Opens at 20, the size last accepted. The 30 set before reject() must neither reach the
        // grid nor the jxc_posfont row.
        OnModal cancel30([](QWidget* m) {
            auto* picker = qobject_cast<TF_FontPicker*>(m);
            QVERIFY(picker);
            QCOMPARE(picker->spinSize->value(), 20);
            picker->spinSize->setValue(30);
            picker->reject();
        });
        w->menu03->trigger();
        QCOMPARE(w->cxGrid2->font().pointSize(), 20);
        QCOMPARE(getFirstValue("select font_size from jxc_posfont"), QStringLiteral("20"));
        // The next sale starts at the stored size too.
        w->setInitValue();
        QCOMPARE(w->cxGrid2->font().pointSize(), 20);

        // Password change opens the operator's own dialog.
        bool sawPwd = false;
        OnModal pwd([&](QWidget* m) {
            // inherits() compares the class name including its namespace, so the dialog's class is
            // matched without including its header.
            sawPwd = m->inherits("till::TF_PwdModi");
            static_cast<QDialog*>(m)->reject();
        });
        w->N3->trigger();
        QVERIFY(sawPwd);

        // Printer settings (marked as opened from the till while open) and the reprint list.
        QString seen;
        bool fromSellingWindow = false;
        // Shared by the following blocks: it keeps the title of whichever dialog opened, notes the
        // printer-settings origin, and rejects the dialog.
        auto leave = [&](QWidget* m) {
            seen = m->windowTitle();
            if (auto* settings = qobject_cast<TF_PosPrinSet*>(m))
                fromSellingWindow = settings->origin() == PrinSetOrigin::SellingWindow;
            static_cast<QDialog*>(m)->reject();
        };
        {
            // The braces end each watcher right after its trigger, so one watcher never handles a
            // later menu's dialog.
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
            // The watcher handles only the first modal, so rejecting the supervisor authorisation
            // is what ends the cash-in command; `seen` keeps that dialog's title.
            OnModal authorize(leave);
            w->N7->trigger();
        }
        QCOMPARE(seen, QStringLiteral("入款-柜长授权"));
        {
            OnModal handover(leave);
            // Rejecting the handover dialog leaves the till running, so the window stays visible.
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
        // Two lines are needed so a deletion is visible as 2 → 1.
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
        // The new key is stored in the command's jxc_gnb row as gn_jz.
        QCOMPARE(getFirstValue("select gn_jz from jxc_gnb where gn_name='删除当前'"), QStringLiteral("114"));
        w->tbh->setFocus();
        // Delete no longer belongs to 删除当前, so two lines stay; the new key F3 removes the focused
        // one. The model row count follows the table.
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
        // The drawer hangs on LPT1, which is a file here.
        QFile lpt(db.home() + "/lpt1");
        QVERIFY(lpt.open(QIODevice::WriteOnly));
        lpt.close();
        QFile conf(db.home() + "/data/ports.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("LPT1=" + QFile::encodeName(lpt.fileName()) + "\n");
        conf.close();
        // Set before openTill, so the window reads the changed till setting during activation.
        execSql("update jxc_poscs set pos_qxjk=2");
        auto w = openTill();
        const QList<Batch> batches = stockedBatches(w->warehouseKey(), 3);
        QCOMPARE(batches.size(), 3);

        // With an empty basket the basket keys do nothing: Delete reaches the entry box.
        w->tbh->setText("AB");
        w->tbh->setCursorPosition(0);
        key(*w, Qt::Key_Delete);
        QCOMPARE(w->tbh->text(), QStringLiteral("B"));
        key(*w, Qt::Key_F11);
        QVERIFY(!w->Image_Pic->isVisible());
        key(*w, Qt::Key_F5);
        QVERIFY(!QApplication::activeModalWidget());

        const qint64 first = addLine(*w, batches[0]);
        // Quantity 2 and a note starting with a space; the grid shows the goods name followed by "
        // 盒装".
        const qint64 second = addLine(*w, batches[1], 2, " 盒装");
        const qint64 third = addLine(*w, batches[2]);
        // With lines in the basket, the status shows selling and the warehouse can no longer
        // change.
        QCOMPARE(w->pos_Status->text(), QStringLiteral("销售状态"));
        QVERIFY(!w->comCk->isEnabled());
        // Grid: composed names, row numbers, footer.
        const QString name2 = getFirstValue("select g_name from jxc_goods where g_sn=?", {batches[1].g_sn});
        QCOMPARE(w->Q_Posxs->data(w->Q_Posxs->index(1, 1), Qt::DisplayRole).toString(), name2 + " 盒装");
        // Vertical headers number rows from 1: row index 2 shows 3.
        QCOMPARE(w->Q_Posxs->headerData(2, Qt::Vertical, Qt::DisplayRole).toInt(), 3);
        QCOMPARE(w->basketFooter->cellText(0), QStringLiteral("记录数："));
        QCOMPARE(w->basketFooter->cellText(1), QStringLiteral("3"));
        // The quantity footer sums 1 + 2 + 1 = 4 and shows it with two decimals, "4.00".
        QCOMPARE(w->basketFooter->cellText(BasketModel::columnOf("ls_sl")), QStringLiteral("4.00"));
        QVERIFY(w->basketFooter->cellRed(BasketModel::columnOf("ls_zje")));
        // For prices 10, 5 and 3 this gives 10 + 2×5 + 3 = 23, shown as "23.00".
        const double sum = batches[0].price + 2 * batches[1].price + batches[2].price;
        QCOMPARE(w->basketFooter->cellText(BasketModel::columnOf("ls_zje")), QString::number(sum, 'f', 2));
        // The focused row's number is drawn bold and red.
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(1, 0));
        QCOMPARE(w->Q_Posxs->headerData(1, Qt::Vertical, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(w->Q_Posxs->headerData(1, Qt::Vertical, Qt::FontRole).value<QFont>().bold());
        QVERIFY(!w->Q_Posxs->headerData(0, Qt::Vertical, Qt::FontRole).isValid());

        // The window sees the keys first, but while the entry box holds text Delete edits it;
        // with the box empty Delete removes the focused line.
        w->tbh->setFocus();
        w->tbh->setText("123");
        w->tbh->setCursorPosition(1);
        key(*w, Qt::Key_Delete);
        QCOMPARE(w->tbh->text(), QStringLiteral("13"));
        QCOMPARE(basketRows(*w), 3);
        // With the box empty, Delete removes the current row, index 1, which is the second line.
        w->tbh->clear();
        key(*w, Qt::Key_Delete);
        QCOMPARE(w->tbh->text(), QString());
        QCOMPARE(count("select count(*) from jxc_lsxssp where id=?", {second}), 0);
        QCOMPARE(basketRows(*w), 2);

        // Gift (F12) on the focused line.
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(0, 0));
        key(*w, Qt::Key_F12);
        QCOMPARE(getFirstValue("select t_zp from jxc_lsxssp where id=?", {first}), QStringLiteral("(赠品)"));
        QCOMPARE(getFirstValue("select ls_zje from jxc_lsxssp where id=?", {first}).toDouble(), 0.0);
        QCOMPARE(w->hjje->text().toDouble(), batches[2].price);

        // Picture (F11): shown with the focused goods' picture, shown empty without one, hidden by a click.
        QDir(db.home()).mkpath("picture");
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::green);
        QVERIFY(img.save(db.home() + "/picture/" + batches[0].g_sn + ".jpg"));
        // F11 toggles: the first press shows the focused goods' picture, the second hides it.
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(0, 0));
        key(*w, Qt::Key_F11);
        QVERIFY(w->Image_Pic->isVisible());
        QVERIFY(w->Image_Pic->fileName.endsWith(batches[0].g_sn + ".jpg"));
        QVERIFY(!w->Image_Pic->pixmap().isNull());
        key(*w, Qt::Key_F11);
        QVERIFY(!w->Image_Pic->isVisible());
        // Row 1 is now the third line, whose goods has no picture file, so the panel shows with no
        // file name and an empty pixmap.
        w->cxGrid2->setCurrentIndex(w->Q_Posxs->index(1, 0));
        key(*w, Qt::Key_F11);
        QVERIFY(w->Image_Pic->isVisible());
        QVERIFY(w->Image_Pic->fileName.isEmpty());
        QVERIFY(w->Image_Pic->pixmap().isNull());
        // A click on the picture hides it.
        QTest::mouseClick(w->Image_Pic, Qt::LeftButton);
        QVERIFY(!w->Image_Pic->isVisible());

        // Drawer (F6).
        key(*w, Qt::Key_F6);
        QFile kicked(lpt.fileName());
        QVERIFY(kicked.open(QIODevice::ReadOnly));
        QCOMPARE(kicked.readAll(), QByteArray::fromHex("1b70003f3f"));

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
        // Checks that the lock dialog opened, then unlocks it with the cashier's password.
        OnModal unlock([&](QWidget* m) {
            auto* lock = qobject_cast<TF_Xtsd*>(m);
            QVERIFY(lock);
            locked = true;
            lock->tpwd->setText("1234");
            lock->btnOKClick();
        });
        // Text left in the entry box is cleared by locking.
        w->tbh->setText("9");
        key(*w, Qt::Key_F10);
        QVERIFY(locked);
        QCOMPARE(w->tbh->text(), QString());

        // While the line-edit panel is open none of the window's keys apply; Esc closes the panel only.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // F4 opens the line-edit panel with its editor focused. Keys typed there must not run the
        // window's delete, delete-all, picture or gift commands, so two lines, one gift and a
        // hidden picture remain.
        key(*w, Qt::Key_F4);
        QVERIFY(w->RzPanel_Spsl->isVisible());
        QLineEdit* edit = w->RzPanel_Spsl->xslEdit();
        QVERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_PageDown);
        QTest::keyClick(edit, Qt::Key_F11);
        QTest::keyClick(edit, Qt::Key_F12);
        QCOMPARE(basketRows(*w), 2);
        QCOMPARE(count("select count(*) from jxc_lsxssp where t_zp<>'' and gl_djh=?", {w->documentNumber()}), 1);
        QVERIFY(!w->Image_Pic->isVisible());
        QVERIFY(w->isVisible());
        // Escape closes only the panel: no exit question appears and focus returns to the entry
        // box.
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!w->RzPanel_Spsl->isVisible());
        QVERIFY(w->isVisible());
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));

        // Delete all (Page Down) asks first; No keeps the lines.
        boxes.answers = {Answer::No};
        key(*w, Qt::Key_PageDown);
        QCOMPARE(boxes.texts, QStringList({"您确定要删除所有信息吗！"}));
        QCOMPARE(basketRows(*w), 2);
        boxes.answers = {Answer::Yes};
        key(*w, Qt::Key_PageDown);
        QCOMPARE(basketRows(*w), 0);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
        QVERIFY(w->comCk->isEnabled());
        // The third line's id is not checked separately.
        Q_UNUSED(third);
    }

    void keysFromTheHotkeyTable()
    {
        // One key given to two commands runs both; a command without its row has no key.
        TestDb db(TestDb::Demo);
        Boxes boxes;
        // The picture command gets a stored key that the legend then shows as F12, the key gift
        // also uses, so one F12 press runs both.
        execSql("update jxc_gnb set gn_jz=123 where gn_name='浏览图片'");
        // Without its jxc_gnb row, 删除当前 has an empty legend and Delete removes nothing.
        execSql("delete from jxc_gnb where gn_name='删除当前'");
        // Set before openTill, so activation reads it and hides the discount columns.
        execSql("update jxc_xtcs set cs_posdj='0'");
        auto w = openTill();
        // Without cs_posdj the discount columns are hidden.
        QVERIFY(!w->discountColumns);
        QVERIFY(w->cxGrid2->isColumnHidden(BasketModel::columnOf("ls_dzl")));
        QVERIFY(w->cxGrid2->isColumnHidden(BasketModel::columnOf("ls_dhdj")));
        QVERIFY(!w->cxGrid2->isColumnHidden(BasketModel::columnOf("ls_zje")));
        QCOMPARE(w->sc->text(), QString());
        QCOMPARE(w->lltp->text(), QStringLiteral("F12"));
        const QList<Batch> batches = stockedBatches(w->warehouseKey(), 1);
        const qint64 id = addLine(*w, batches[0]);
        key(*w, Qt::Key_F12);
        QVERIFY(w->Image_Pic->isVisible());
        QCOMPARE(getFirstValue("select t_zp from jxc_lsxssp where id=?", {id}), QStringLiteral("(赠品)"));
        // F11 no longer belongs to the picture command, so the panel stays as it was.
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
        // Quantity 2 on a single line; the checks after the dialog expect the line and the number
        // unchanged.
        addLine(*w, batches[0], 2);
        const QString number = w->documentNumber();

        // F5 opens payment once; a second F5 while it is open opens nothing more.
        int dialogs = 0;
        // Inside the open payment dialog, F5 and "=" are sent to the window again while the guard
        // is set. Counting the payment dialogs under the same parent shows that only one exists.
        OnModal leave([&](QWidget* m) {
            QVERIFY(qobject_cast<TF_Posxs_Fk*>(m));
            QVERIFY(w->payKeyGuard);
            QTest::keyClick(w->tbh, Qt::Key_F5);
            QTest::keyClick(w->tbh, Qt::Key_Equal);
            dialogs = int(m->parentWidget()->findChildren<TF_Posxs_Fk*>().size());
            static_cast<QDialog*>(m)->reject();
        });
        // Leaving payment without paying clears the guard and the entry text but keeps the line
        // and the document number.
        w->tbh->setText("7");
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
        QCOMPARE(count("select count(*) from jxc_posxsd where gl_djh=?", {number}), 1);
        QCOMPARE(w->documentNumber(), todayNumber(10002));
        QCOMPARE(w->Q_Posxs->rowCount(), 0);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
    }

    // Each row has: whether the basket has lines, the answers queued in order, whether the window
    // ends closed, the lines left in the sale, and how many questions were asked.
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
        // With lines, the first answer goes to the save question and the second to the exit
        // question.
        QTest::newRow("lines, no, yes") << true << QList<A>{A::No, A::Yes} << true << 0 << 2;
        // No to saving removes the lines even when the exit is then refused, so 0 lines remain
        // with the window open.
        QTest::newRow("lines, no, no") << true << QList<A>{A::No, A::No} << false << 0 << 2;
        // Cancel keeps the sale going: no exit question, the lines and the window stay.
        QTest::newRow("lines, cancel") << true << QList<A>{A::Cancel, A::Yes} << false << 2 << 1;
        // Yes goes to payment; left without paying, the lines stay and the window stays.
        QTest::newRow("lines, yes, payment left") << true << QList<A>{A::Yes} << false << 2 << 1;
    }

    // Escape runs the whole closing path, and the exit log entry must exist exactly when the
    // window closed.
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
        // Rejects payment if Yes to saving opens it; in the rows where nothing opens, the watcher
        // just polls until the test ends.
        OnModal leavePayment([](QWidget* m) { static_cast<QDialog*>(m)->reject(); }); // if payment opens
        key(*w, Qt::Key_Escape);
        QCOMPARE(boxes.texts.size(), questions);
        QCOMPARE(boxes.texts.first(),
                 withLines ? QStringLiteral("所选商品还未保存，是否保存？") : QStringLiteral("是否要退出POS系统？"));
        if (questions == 2)
            QCOMPARE(boxes.texts.at(1), QStringLiteral("是否要退出POS系统？"));
        QCOMPARE(w->isVisible(), !closed);
        QCOMPARE(count("select count(*) from jxc_lsxssp where gl_djh=?", {number}), linesLeft);
        QCOMPARE(count("select count(*) from jxc_log where log_note='退出POS系统' and a_name='收银员'"),
                 closed ? 1 : 0);
        // No row starts a new sale, so the document number stays the same.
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
        // Both answers are Yes: the first to saving, the second to the exit question after
        // payment.
        boxes.answers = {Answer::Yes, Answer::Yes};
        OnModal pay([](QWidget* m) {
            auto* pay = qobject_cast<TF_Posxs_Fk*>(m);
            QVERIFY(pay);
            pay->chkXp->setChecked(false);
            pay->btnSaveClick();
        });
        // N10 takes the same closing path as Escape.
        w->N10->trigger();
        QCOMPARE(count("select count(*) from jxc_posxsd where gl_djh=?", {number}), 1);
        QVERIFY(!w->isVisible());
        QCOMPARE(count("select count(*) from jxc_log where log_note='退出POS系统'"), 1);
    }

    void closingWhenPaymentFails()
    {
        // Yes to saving, and payment cannot even start: the error is shown once, and the lines and
        // the window stay for the cashier.
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        addLine(*w, stockedBatches(w->warehouseKey(), 1).at(0));
        // Without this table, payment fails before its dialog opens.
        execSql("drop table jxc_tkc");
        boxes.answers = {Answer::Yes};
        key(*w, Qt::Key_Escape);
        // Two boxes: the save question, then one error whose text names the missing table; no exit
        // question follows.
        QCOMPARE(boxes.titles, QStringList({"信息提醒", "系统提示"}));
        QVERIFY(boxes.texts.at(1).contains("jxc_tkc"));
        QVERIFY(w->isVisible());
        QCOMPARE(basketRows(*w), 1);
        QCOMPARE(count("select count(*) from jxc_log where log_note='退出POS系统'"), 0);
    }

    void missingTillRightEnds()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        // The role gets an all-'0' right string, which withholds the till right; activation shows
        // one box, ends the window and assigns no sale number.
        execSql("update jxc_role set xsgl=? where r_sn='100002'", {QString(40, '0')});
        auto w = openTill();
        QCOMPARE(boxes.texts, QStringList({"您没有使用POS系统的权限，系统将退出！"}));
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
        execSql("delete from jxc_user");
        w->setInitValue();
        QCOMPARE(boxes.texts, QStringList({"请添加营业员信息！"}));
        QCOMPARE(w->comUser->count(), 0);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
    }

    void heldOrderPurgeSwitch()
    {
        // Only "0" and "False" keep yesterday's held orders; an empty switch purges.
        QVERIFY(heldOrderPurgeOn(""));
        QVERIFY(heldOrderPurgeOn("1"));
        QVERIFY(!heldOrderPurgeOn("0"));
        QVERIFY(!heldOrderPurgeOn("False"));
        QVERIFY(!heldOrderPurgeOn("false"));
        TestDb db(TestDb::Demo);
        // With the switch off, a held order three days old survives activation.
        execSql("update jxc_xtcs set cs_poshooktoday='0'");
        insertRow("jxc_posxsd", {{"gl_djh", "XS0009"},
                                 {"pos_xsrq", fmtDate(QDate::currentDate().addDays(-3))},
                                 {"pos_note", "gd"},
                                 {"a_name", "收银员"}});
        Boxes boxes;
        auto w = openTill();
        QCOMPARE(count("select count(*) from jxc_posxsd where gl_djh='XS0009'"), 1);
    }

    void shiftStart_data()
    {
        // Sales of today in id order: operator and time ("" = held, day only).
        QTest::addColumn<QStringList>("sales");
        QTest::addColumn<QString>("expected");
        const QString now = "10:00:00";
        QTest::newRow("no sales") << QStringList{} << now;
        QTest::newRow("own only") << QStringList{"收银员 08:10:00", "收银员 09:00:00"} << "08:10:00";
        // Worked row: 07:00 own, 08:00 another's, then 08:30 and 09:00 own, so the shift starts at
        // 08:30.
        QTest::newRow("own after another's")
            << QStringList{"收银员 07:00:00", "店长 08:00:00", "收银员 08:30:00", "收银员 09:00:00"} << "08:30:00";
        QTest::newRow("another's after own") << QStringList{"收银员 08:00:00", "店长 09:00:00"} << now;
        // A held order carries only the day, so it does not count as a sale after another's.
        QTest::newRow("held only after another's") << QStringList{"店长 08:00:00", "收银员 "} << now;
        QTest::newRow("yesterday's own") << QStringList{"收银员 -1"} << now;
    }

    void shiftStart()
    {
        QFETCH(QStringList, sales);
        QFETCH(QString, expected);
        TestDb db(TestDb::Demo);
        const QString today = fmtDate(QDate::currentDate());
        int n = 0;
        for (const QString& s : sales) {
            // The operator is the text before the first space and the time everything after it,
            // which is empty for held entries.
            const QString op = s.section(' ', 0, 0);
            const QString t = s.section(' ', 1);
            const QString when = t == "-1"     ? fmtDate(QDate::currentDate().addDays(-1)) + " 09:00:00"
                                 : t.isEmpty() ? today
                                               : today + " " + t;
            // Numbers T1, T2 and so on follow list order, so the ids run in the order the rows
            // describe.
            insertRow("jxc_posxsd", {{"gl_djh", QString("T%1").arg(++n)},
                                     {"a_name", op},
                                     {"pos_xsrq", when},
                                     {"pos_note", t.isEmpty() ? "gd" : ""}});
        }
        // Boxes and the window come after the inserts, so activation computes shiftStart from the
        // seeded sales.
        Boxes boxes;
        auto w = openTill();
        QCOMPARE(w->shiftStart, today + " " + expected);
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots in declaration order, with each
// _data slot feeding its test.
QTEST_MAIN(TstMainForm)
#include "tst_mainform.moc"
