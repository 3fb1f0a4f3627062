// The selling window's keys: the command table, the dispatch of a key to its commands, the keys of the
// entry box, the replay of keys typed while a box was open, and the key legend.
#include "counter/ui/posmainform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <span>

#include "pos/goodslookup.h"
#include "settings/vkeys.h"

namespace till {

namespace {

constexpr int kEscKey = 27;
// The system menu opens from the keyboard's menu key, which no command of the hotkey table can hold.
constexpr int kMenuKey = 93;

// A handler of the system menu as a command's run.
template <void (TF_PosMainForm::*handler)()> bool menuCommand(TF_PosMainForm& w)
{
    (w.*handler)();
    return true;
}

} // namespace

// ------------------------------------------------------------------ the command table

std::span<const TF_PosMainForm::Command> TF_PosMainForm::commands()
{
    using W = TF_PosMainForm;
    // A key is tried on the commands in this order.
    static const Command table[] = {
        {.name = QStringLiteral("快捷键说明"),
         .key = kHelpKeyF1,
         .run =
             [](W& w) {
                 // F1 hides or shows the key legend; over the member panel it is no command.
                 if (w.RzPanel_Bottom2->isHidden())
                     return false;
                 if (w.RzPanel_Bottom->isHidden())
                     w.btnHelp2Click();
                 else
                     w.btnHelp1Click();
                 return true;
             }},
        {.name = QStringLiteral("返回"),
         .key = kEscKey,
         .endsKeys = true,
         .run =
             [](W& w) {
                 // An open candidate list goes first; only Esc over the bare window asks to leave.
                 if (w.RzPanel_Goods->isVisible()) {
                     w.RzPanel_Goods->hide();
                     w.tbh->setFocus();
                 } else {
                     w.close();
                 }
                 return true;
             }},
        {.name = QStringLiteral("系统功能"), .key = kMenuKey, .endsKeys = true, .run = menuCommand<&W::btnMenuSZClick>},
        {.name = hotkey::DeleteLine,
         .needsLines = true,
         .needsEmptyEntry = true,
         .legend = &W::sc,
         .run =
             [](W& w) {
                 w.tbh->clear();
                 w.deleteFocusedLine();
                 return true;
             }},
        {.name = hotkey::DeleteAll,
         .needsLines = true,
         .needsEmptyEntry = true,
         .legend = &W::qq,
         .run =
             [](W& w) {
                 w.tbh->clear();
                 w.deleteAllLines();
                 return true;
             }},
        {.name = hotkey::Hold,
         .legend = &W::gd,
         .run =
             [](W& w) {
                 w.tbh->clear();
                 if (!w.basketEmpty())
                     w.posGD();
                 return true;
             }},
        {.name = hotkey::Recall,
         .legend = &W::jg,
         .run =
             [](W& w) {
                 w.tbh->clear();
                 w.posJG();
                 return true;
             }},
        {.name = hotkey::EditQuantity,
         .needsLines = true,
         .legend = &W::xgsl,
         .run =
             [](W& w) {
                 w.tbh->clear();
                 w.lineEditMode = LineEditPanel::Mode::Quantity;
                 if (w.posYxsp())
                     w.updateBottomJe();
                 return true;
             }},
        {.name = hotkey::EditDiscount,
         .needsLines = true,
         .legend = &W::xgzk,
         .run =
             [](W& w) {
                 // Without cs_posdj the panel asks for a supervisor first; a refusal keeps the entry box.
                 w.lineEditMode = LineEditPanel::Mode::Price;
                 if (w.posYxsp()) {
                     w.tbh->clear();
                     w.updateBottomJe();
                 }
                 w.lineEditMode.reset();
                 return true;
             }},
        {.name = hotkey::SelectMember,
         .legend = &W::xzhy,
         .run =
             [](W& w) {
                 w.posHy();
                 w.tbh->clear();
                 return true;
             }},
        {.name = hotkey::Pay,
         .key = kPayKeyF5,
         .needsLines = true,
         .needsNoPayment = true,
         .legend = &W::fk,
         .run =
             [](W& w) {
                 // A repeated pay key must not open a second payment while the first is open.
                 w.payKeyGuard = true;
                 struct Release {
                     W& w;
                     ~Release()
                     {
                         w.payKeyGuard = false;
                         w.tbh->clear();
                     }
                 } release{w};
                 w.payCommand();
                 return true;
             }},
        {.name = hotkey::LockScreen,
         .legend = &W::lockit,
         .run =
             [](W& w) {
                 w.tbh->clear();
                 w.suoJi();
                 return true;
             }},
        {.name = hotkey::OpenDrawer,
         .legend = &W::qx,
         .run =
             [](W& w) {
                 w.tbh->clear();
                 w.openDrawer();
                 return true;
             }},
        {.name = hotkey::Picture,
         .legend = &W::lltp,
         .run =
             [](W& w) {
                 w.tbh->clear();
                 if (!w.basketEmpty())
                     w.dispPic();
                 return true;
             }},
        {.name = hotkey::Gift,
         .legend = &W::swzp,
         .run =
             [](W& w) {
                 w.tbh->clear();
                 if (!w.basketEmpty())
                     w.markFocusedLineAsGift();
                 return true;
             }},
        // The system menu, in its order.
        {.name = QStringLiteral("商品列表字体设置"),
         .menu = "商品列表字体设置(&L)",
         .menuEntry = &W::menu03,
         .run = menuCommand<&W::menu03Click>},
        {.name = QStringLiteral("打印当前收银员明细"),
         .menu = "打印当前收银员明细(&M)",
         .menuEntry = &W::N1,
         .run = menuCommand<&W::N1Click>},
        {.name = QStringLiteral("快捷键设置"),
         .menu = "快捷键设置(&N)",
         .menuEntry = &W::menu01,
         .run = menuCommand<&W::menu01Click>},
        {.name = QStringLiteral("打印设置"),
         .menu = "打印设置(&O)",
         .menuEntry = &W::menu02,
         .run = menuCommand<&W::menu02Click>},
        {.name = QStringLiteral("修改密码"),
         .menu = "修改密码(&P)",
         .menuEntry = &W::N3,
         .run = menuCommand<&W::N3Click>},
        {.name = QStringLiteral("补打小票"),
         .menu = "补打小票(&Q)",
         .menuEntry = &W::N4,
         .run = menuCommand<&W::N4Click>},
        {.name = QStringLiteral("挂账查询"),
         .menu = "挂账查询(&R)",
         .menuEntry = &W::N5,
         .run = menuCommand<&W::N5Click>},
        {.name = QStringLiteral("兑换赠品"),
         .menu = "兑换赠品(&S)",
         .menuEntry = &W::N6,
         .run = menuCommand<&W::N6Click>},
        {.name = QStringLiteral("增加会员"),
         .menu = "增加会员(&T)",
         .menuEntry = &W::btnRhyadd,
         .run = menuCommand<&W::btnRhyaddClick>},
        {.name = QStringLiteral("会员充值"),
         .menu = "会员充值(&U)",
         .menuEntry = &W::btnRhyxf,
         .run = menuCommand<&W::btnRhyxfClick>},
        {.name = QStringLiteral("入款"), .menu = "入款(&V)", .menuEntry = &W::N7, .run = menuCommand<&W::N7Click>},
        {.name = QStringLiteral("出款"), .menu = "出款(&W)", .menuEntry = &W::N8, .run = menuCommand<&W::N8Click>},
        {.name = QStringLiteral("顾客退货"),
         .menu = "顾客退货(&X)",
         .menuEntry = &W::N9,
         .run = menuCommand<&W::N9Click>},
        {.name = QStringLiteral("商品导入"),
         .menu = "商品导入",
         .menuEntry = &W::menuImport,
         .run = menuCommand<&W::menuImportClick>},
        {.name = QStringLiteral("到货入库"),
         .menu = "到货入库",
         .menuEntry = &W::menuDelivery,
         .run = menuCommand<&W::menuDeliveryClick>},
        {.name = QStringLiteral("离线销售冲突"),
         .menu = "离线销售冲突",
         .menuEntry = &W::menuConflicts,
         .run = menuCommand<&W::menuConflictsClick>},
        {.name = QStringLiteral("换班"),
         .menu = "换班(&Y)",
         .menuEntry = &W::btnHuanban,
         .run = menuCommand<&W::btnHuanbanClick>},
        {.name = QStringLiteral("退出"), .menu = "退出(&Z)", .menuEntry = &W::N10, .run = menuCommand<&W::N10Click>},
    };
    return table;
}

// ------------------------------------------------------------------ a key to its commands

bool TF_PosMainForm::FormKeyDown(QKeyEvent* e)
{
    // While the line-edit panel is open only its own keys apply.
    if (RzPanel_Spsl->isVisible())
        return RzPanel_Spsl->handleKey(e);
    const int vk = vkFromQtKey(e->key(), e->modifiers());
    if (vk == 0)
        return false;
    // While the entry box holds text, Delete and Backspace edit it: deleting lines needs an empty box.
    const bool entryEmpty = tbh->text().isEmpty();
    // Each command is tested on its own: a key given to two commands runs both, in the table's order.
    bool used = false;
    for (const Command& c : commands()) {
        if ((c.key == 0 || vk != c.key) && !keys_.matches(c.name, vk))
            continue;
        if ((c.needsLines && basketEmpty()) || (c.needsEmptyEntry && !entryEmpty) || (c.needsNoPayment && payKeyGuard))
            continue;
        if (c.run(*this))
            used = true;
        if (c.endsKeys)
            return true;
    }
    return used;
}

bool TF_PosMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() != this || ending_)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyRelease) {
            lastKeyEvent_ = nullptr;
            return false;
        }
        if (!replaying_ && !pendingKeys_.isEmpty()) {
            // Keys kept behind a box are still waiting: this one takes its turn after them.
            enqueueKeys({TypedKey{key->key(), key->modifiers(), key->text()}});
            return true;
        }
        // A key the focused control left unused travels up to its parents; it was dispatched
        // already when it reached the first of them.
        auto* last = qobject_cast<QWidget*>(lastKeyReceiver_.data());
        if (event == lastKeyEvent_ && key->key() == lastKey_ && key->timestamp() == lastKeyTime_ && last &&
            w->isAncestorOf(last))
            return false;
        lastKeyEvent_ = event;
        lastKeyReceiver_ = watched;
        lastKey_ = key->key();
        lastKeyTime_ = key->timestamp();
        if (FormKeyDown(key))
            return true;
        return entryKeys(watched, key);
    }
    if (type == QEvent::ContextMenu && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
        return true; // the menu key opens the system menu (FormKeyDown), never a control's own menu
    if (type == QEvent::FocusIn && watched == tbh) {
        // Coming back to the window (after a message box or a dialog) is no entering of the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            tbhEnter();
    }
    if (type == QEvent::Resize && watched == cxGrid2->viewport())
        fitBasketColumns();
    if (type == QEvent::MouseButtonPress && watched == RzPanel_Mid && RzPanel_Spsl->isVisible())
        RzPanel_Spsl->btnExitClick();
    return QMainWindow::eventFilter(watched, event);
}

bool TF_PosMainForm::entryKeys(QObject* watched, QKeyEvent* key)
{
    if (RzPanel_Spsl->isVisible())
        return false;
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (watched == tbh && plain && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        // The legend's "上下方向键为选择记录键": the line moves, the entry box keeps the focus.
        if (!basketEmpty()) {
            const QModelIndex current = cxGrid2->currentIndex();
            const int row = current.isValid() ? current.row() : 0;
            focusLine(row + (key->key() == Qt::Key_Up ? -1 : 1));
        }
        return true;
    }
    QTableView* grid = candidates->view();
    if (watched == grid && plain && RzPanel_Goods->isVisible() && !key->text().isEmpty() &&
        key->text().at(0).isPrint() && key->key() != Qt::Key_Space) {
        // Typing (or scanning) over the candidate list is a new lookup, never a pick of the
        // highlighted row.
        tbh->setFocus(Qt::OtherFocusReason);
        tbh->insert(filterEntryText(key->text()));
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ keys typed while a box was open

void TF_PosMainForm::enqueueKeys(const QList<TypedKey>& keys)
{
    pendingKeys_ += keys;
    QTimer::singleShot(0, this, &TF_PosMainForm::drainKeys);
}

void TF_PosMainForm::drainKeys()
{
    if (replaying_ || ending_ || pendingKeys_.isEmpty())
        return;
    replaying_ = true;
    // Each key goes where a key typed now would; one that opens a box or a dialog waits inside it,
    // and the keys kept meanwhile join the end of the queue.
    while (!pendingKeys_.isEmpty() && !ending_) {
        if (openBox() || QApplication::activeModalWidget())
            break;
        const TypedKey k = pendingKeys_.takeFirst();
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != this)
            target = tbh;
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QCoreApplication::sendEvent(target, &press);
    }
    replaying_ = false;
    if (!pendingKeys_.isEmpty() && !ending_)
        QTimer::singleShot(50, this, &TF_PosMainForm::drainKeys);
}

// ------------------------------------------------------------------ the configured keys and the legend

void TF_PosMainForm::loadKey()
{
    keys_ = till::loadKey();
}

void TF_PosMainForm::refreshLegend()
{
    for (const Command& c : commands())
        if (c.legend)
            (this->*c.legend)->setText(hotkeyNameOf(c.name));
    xtgn->setText(QStringLiteral("Menu"));
}

void TF_PosMainForm::btnHelp1Click()
{
    RzPanel_Bottom->hide();
    btnHelp1->hide();
    btnHelp2->show();
}

void TF_PosMainForm::btnHelp2Click()
{
    RzPanel_Bottom->show();
    btnHelp2->hide();
    btnHelp1->show();
}

} // namespace till
