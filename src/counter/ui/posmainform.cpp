// The selling window TF_PosMainForm: layout, activation, new sale, key dispatch, system menu, picture and closing.
#include "counter/ui/posmainform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <optional>

#include "checkout/ui/posfk.h"
#include "checkout/ui/posprinset.h"
#include "checkout/ui/posxs_dyxp.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "counter/mainform_logic.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "devices/display.h"
#include "devices/drawer.h"
#include "devices/poscs.h"
#include "imports/ui/spdr.h"
#include "ledgers/oplog.h"
#include "ledgers/stockengine.h"
#include "members/memberphoto.h"
#include "members/ui/dhzp.h"
#include "members/ui/hygl_add.h"
#include "members/ui/hyxf.h"
#include "members/ui/posxs_selehy.h"
#include "pos/basket.h"
#include "pos/basketrows.h"
#include "pos/goodslookup.h"
#include "pos/heldorders.h"
#include "pos/opensale.h"
#include "pos/pricegate.h"
#include "pos/ui/posxs_jg.h"
#include "returns/ui/posxs_th.h"
#include "settings/basketfont.h"
#include "settings/ui/fontpicker.h"
#include "settings/ui/poskey.h"
#include "settings/vkeys.h"
#include "shell/ui/posxs_login.h"
#include "shell/ui/pwdmodi.h"
#include "shell/ui/xtsd.h"
#include "shift/ui/posxs_hb.h"
#include "shift/ui/posxs_rkck.h"
#include "shift/ui/posxs_syymx.h"
#include "widgets/displayformat.h"

namespace till {

namespace {

const QString kNoRightText = QStringLiteral("您没有使用POS系统的权限，系统将退出！");
const QString kNoSalespersonText = QStringLiteral("请添加营业员信息！");
const QString kAskSaveText = QStringLiteral("所选商品还未保存，是否保存？");
const QString kAskExitText = QStringLiteral("是否要退出POS系统？");
const QString kExitLogNote = QStringLiteral("退出POS系统");
constexpr int kEscKey = 27;
// The system menu opens from the keyboard's menu key, which no command of the hotkey table can hold.
constexpr int kMenuKey = 93;

// The total as the label shows it: always two decimals (the sum is rounded to two), "0.00" when empty.
QString totalText(const QString& sum)
{
    return fmtNum(toNum(sum), 2);
}

} // namespace

// ------------------------------------------------------------------ TF_PosMainForm

TF_PosMainForm::TF_PosMainForm(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("POS终端"));
    buildLayout();
    buildMenu();
    // The window sees every key before its controls (and before the controls of panels
    // added later), so it watches the application's events.
    qApp->installEventFilter(this);
    installKeyReleaseGuard();
    // Scans and characters typed while a box was open are replayed once it has gone.
    setBoxKeyReceiver(this, [this](const QList<TypedKey>& keys) { enqueueKeys(keys); });
}

TF_PosMainForm::~TF_PosMainForm()
{
    setBoxKeyReceiver(nullptr, {});
    if (qApp)
        qApp->removeEventFilter(this);
}

// ------------------------------------------------------------------ values other parts read

QString TF_PosMainForm::documentNumber() const
{
    return sale_.docNumber;
}

QString TF_PosMainForm::warehouseKey() const
{
    return sale_.warehouseSn;
}

QString TF_PosMainForm::salespersonKey() const
{
    return sale_.salespersonSn;
}

QString TF_PosMainForm::memberNumber() const
{
    return sale_.member.hy_bh;
}

bool TF_PosMainForm::basketEmpty() const
{
    return Q_Posxs->rowCount() == 0;
}

qint64 TF_PosMainForm::focusedLineId() const
{
    const QModelIndex current = cxGrid2->currentIndex();
    if (!current.isValid())
        return 0;
    return valueText(Q_Posxs->value(current.row(), QStringLiteral("id"))).toLongLong();
}

// ------------------------------------------------------------------ activation and a new sale

void TF_PosMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // The work starts once the window is on screen after the log-in, and only once: dialogs
    // closing later give the focus back without starting a new sale.
    if (!activated_ && !activationQueued_) {
        activationQueued_ = true;
        QTimer::singleShot(0, this, &TF_PosMainForm::FormActivate);
    }
}

void TF_PosMainForm::FormActivate()
{
    if (activated_)
        return;
    activated_ = true;

    if (!hasRight(QStringLiteral("xsgl"), 20)) {
        showNotice(this, kNoRightText);
        endProgram();
        return;
    }
    scaleToScreen();
    loadSystemParams();
    ensureMonthStock(Clock::today().toString(QStringLiteral("yyyy-MM")));
    RzPanel_Spsl->chkZdzk()->setChecked(false);
    refreshLegend();
    RzStatusPane_Soft->setText(productShortName() + QStringLiteral("软件"));
    shiftStart = computeShiftStart(session().curUserName, nowText());
    compName->setText(params().c_jc);
    setWindowTitle(mainWindowCaption());

    const QString today = todayText();
    resetExpiredPromotions(today);
    if (heldOrderPurgeOn(params().cs_poshooktoday))
        purgeHeldOrders(today);
    till::setPoscs();
    till::ComKxInit();
    setInitValue();

    Image_Pic->hide();
    Image_Pic->move(width() - 240, height() - 350);
    applyNumberFormats();
    discountColumns = params().discountsWithoutSupervisor();
    cxGrid2->setColumnHidden(BasketModel::columnOf(QStringLiteral("ls_dzl")), !discountColumns);
    cxGrid2->setColumnHidden(BasketModel::columnOf(QStringLiteral("ls_dhdj")), !discountColumns);
    fitBasketColumns();
}

void TF_PosMainForm::endProgram()
{
    ending_ = true;
    close();
}

void TF_PosMainForm::setInitValue(const QString& docNumber)
{
    setMoneyValue(QStringLiteral("0.00"));
    // A recalled sale keeps the member until the recall attaches its own; a new one starts without.
    sale_.memberConfirmed = false;
    QString number = docNumber;
    if (number.isEmpty()) {
        number = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
        sale_.clearMember();
        showMember();
    }
    sale_.docNumber = number;
    sale_.operatorName = session().curUserName;
    sale_.state = SaleState::Idle;
    gldjh->setText(number);
    hjje->setText(totalText(QString()));
    RzPanel_Bottom->show();
    showBottomPage(false);
    btnHelp1->show();
    btnHelp2->hide();
    setBasketFontSize(basketFontSize());
    pos_Status->setText(QString::fromUtf8(kStateIdle));
    pos_Name->setText(sale_.operatorName);
    tbh->setFocus();
    RzPanel_Goods->hide();
    candidates->clear();
    RzPanel_Spsl->hide();

    fillSalespersons();
    if (userList_.isEmpty()) {
        showNotice(this, kNoSalespersonText);
        return;
    }
    if (!fillWarehouses()) {
        showNotice(this, QString::fromUtf8(kNoWarehouseText));
        return;
    }
    loadKey();
    openGridViewData(number);
}

void TF_PosMainForm::fillSalespersons()
{
    // The salesperson stays chosen from one sale to the next.
    const QString remembered = comUser->currentText();
    userList_ = fillUserList(QStringLiteral("u_xs"), QString());
    comUser->clear();
    for (const ListEntry& e : userList_)
        comUser->addItem(e.text, e.code);
    const int at = remembered.isEmpty() ? -1 : comUser->findText(remembered);
    comUser->setCurrentIndex(at >= 0 ? at : (comUser->count() > 0 ? 0 : -1));
}

bool TF_PosMainForm::fillWarehouses()
{
    ckList_ = fillWarehouseList();
    comCk->clear();
    for (const ListEntry& e : ckList_)
        comCk->addItem(e.text, e.code);
    if (ckList_.isEmpty())
        return false;
    const QString own = tillWarehouseName();
    const int at = own.isEmpty() ? -1 : comCk->findText(own);
    comCk->setCurrentIndex(at >= 0 ? at : 0);
    comCk->setEnabled(true);
    return true;
}

void TF_PosMainForm::openGridViewData(const QString& docNumber)
{
    Q_Posxs->open(docNumber, sale_.operatorName);
    if (Q_Posxs->rowCount() > 0)
        focusLine(0);
    updateFooter();
    fitBasketColumns();
}

void TF_PosMainForm::focusLine(int row)
{
    if (Q_Posxs->rowCount() == 0)
        return;
    row = std::clamp(row, 0, Q_Posxs->rowCount() - 1);
    cxGrid2->setCurrentIndex(Q_Posxs->index(row, 0));
    Q_Posxs->setFocusedRow(row);
}

void TF_PosMainForm::updateFooter()
{
    basketFooter->clearCells();
    basketFooter->setCell(BasketModel::columnOf(QStringLiteral("g_sn")), QStringLiteral("记录数："), false);
    basketFooter->setCell(BasketModel::columnOf(QStringLiteral("g_name")), QString::number(Q_Posxs->rowCount()), false);
    const NumberFormat qty = qtyFooterFormat();
    const NumberFormat amount = amountFooterFormat();
    const double qtySum = Q_Posxs->sum(QStringLiteral("ls_sl"));
    const double amountSum = Q_Posxs->sum(QStringLiteral("ls_zje"));
    basketFooter->setCell(BasketModel::columnOf(QStringLiteral("ls_sl")),
                          qty.valid ? qty.text(qtySum) : numText(qtySum), true);
    basketFooter->setCell(BasketModel::columnOf(QStringLiteral("ls_zje")),
                          amount.valid ? amount.text(amountSum) : numText(amountSum), true);
}

void TF_PosMainForm::applyNumberFormats()
{
    const NumberFormat money = moneyColumnFormat();
    if (money.valid)
        for (const char* field : {"ls_dj", "ls_dhdj", "ls_zje"})
            Q_Posxs->setFormatter(QLatin1String(field), [money](double v) { return money.text(v); });
    const NumberFormat qty = qtyColumnFormat();
    if (qty.valid)
        Q_Posxs->setFormatter(QStringLiteral("ls_sl"), [qty](double v) { return qty.text(v); });
    updateFooter();
}

void TF_PosMainForm::loadKey()
{
    keys_ = till::loadKey();
}

void TF_PosMainForm::refreshLegend()
{
    const std::pair<QLabel*, const QString*> legend[] = {
        {fk, &hotkey::Pay},        {xgzk, &hotkey::EditDiscount}, {xgsl, &hotkey::EditQuantity},
        {sc, &hotkey::DeleteLine}, {qq, &hotkey::DeleteAll},      {xzhy, &hotkey::SelectMember},
        {qx, &hotkey::OpenDrawer}, {gd, &hotkey::Hold},           {jg, &hotkey::Recall},
        {lltp, &hotkey::Picture},  {lockit, &hotkey::LockScreen}, {swzp, &hotkey::Gift},
    };
    for (const auto& [label, command] : legend)
        label->setText(hotkeyNameOf(*command));
    xtgn->setText(QStringLiteral("Menu"));
}

void TF_PosMainForm::updateBottomHjje()
{
    const BasketTotal total = till::updateBottomHjje(sale_.docNumber, sale_.operatorName);
    sale_.state = total.selling ? SaleState::Selling : SaleState::Idle;
    hjje->setText(totalText(total.hjje));
    // The state follows the rows the total summed, whether or not the grid was read again yet.
    pos_Status->setText(total.state);
    comCk->setEnabled(!total.selling);
    setMoneyValue(total.hjje);
}

void TF_PosMainForm::updateBottomJe()
{
    hjje->setText(totalText(till::updateBottomJe(sale_.docNumber, sale_.operatorName)));
}

// ------------------------------------------------------------------ keys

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

bool TF_PosMainForm::FormKeyDown(QKeyEvent* e)
{
    // While the line-edit panel is open only its own keys apply.
    if (RzPanel_Spsl->isVisible())
        return RzPanel_Spsl->handleKey(e);
    const int vk = vkFromQtKey(e->key(), e->modifiers());
    if (vk == 0)
        return false;

    bool used = legendKey(vk);
    if (vk == kEscKey) {
        // An open candidate list goes first; only Esc over the bare window asks to leave.
        if (RzPanel_Goods->isVisible()) {
            RzPanel_Goods->hide();
            tbh->setFocus();
        } else {
            close();
        }
        return true;
    }
    if (vk == kMenuKey) {
        btnMenuSZClick();
        return true;
    }
    // Each configurable row is tested on its own: a key given to two commands runs both, in this order.
    if (lineKeys(vk))
        used = true;
    if (saleKeys(vk))
        used = true;
    if (toolKeys(vk))
        used = true;
    return used;
}

// F1 hides or shows the key legend.
bool TF_PosMainForm::legendKey(int vk)
{
    bool used = false;
    if (vk == kHelpKeyF1) {
        if (!RzPanel_Bottom->isHidden() && !RzPanel_Bottom2->isHidden()) {
            btnHelp1Click();
            used = true;
        } else if (RzPanel_Bottom->isHidden() && !RzPanel_Bottom2->isHidden()) {
            btnHelp2Click();
            used = true;
        }
    }
    return used;
}

// Deleting the focused line or every line.
bool TF_PosMainForm::lineKeys(int vk)
{
    bool used = false;
    // While the entry box holds text, Delete and Backspace edit it: deleting lines needs an empty box.
    const bool boxEmpty = tbh->text().isEmpty();
    if (keys_.matches(hotkey::DeleteLine, vk) && boxEmpty && !basketEmpty()) {
        tbh->clear();
        deleteFocusedLine();
        used = true;
    }
    if (keys_.matches(hotkey::DeleteAll, vk) && boxEmpty && !basketEmpty()) {
        tbh->clear();
        deleteAllLines();
        used = true;
    }
    return used;
}

// Hold, recall, the line-edit panel, the member and payment.
bool TF_PosMainForm::saleKeys(int vk)
{
    bool used = false;
    if (keys_.matches(hotkey::Hold, vk)) {
        tbh->clear();
        if (!basketEmpty())
            posGD();
        used = true;
    }
    if (keys_.matches(hotkey::Recall, vk)) {
        tbh->clear();
        posJG();
        used = true;
    }
    if (keys_.matches(hotkey::EditQuantity, vk) && !basketEmpty()) {
        tbh->clear();
        lineEditMode = LineEditPanel::Mode::Quantity;
        if (posYxsp())
            updateBottomJe();
        used = true;
    }
    if (keys_.matches(hotkey::EditDiscount, vk) && !basketEmpty()) {
        // Without cs_posdj the panel asks for a supervisor first; a refusal stops here.
        lineEditMode = LineEditPanel::Mode::Price;
        if (posYxsp()) {
            tbh->clear();
            updateBottomJe();
        }
        lineEditMode.reset();
        used = true;
    }
    if (keys_.matches(hotkey::SelectMember, vk)) {
        posHy();
        tbh->clear();
        used = true;
    }
    if (keys_.isPayKey(vk) && !basketEmpty() && !payKeyGuard) {
        // A repeated pay key must not open a second payment while the first is open.
        payKeyGuard = true;
        struct Release {
            TF_PosMainForm* w;
            ~Release()
            {
                w->payKeyGuard = false;
                w->tbh->clear();
            }
        } release{this};
        payCommand();
        used = true;
    }
    return used;
}

// Lock, drawer, picture and gift.
bool TF_PosMainForm::toolKeys(int vk)
{
    bool used = false;
    if (keys_.matches(hotkey::LockScreen, vk)) {
        tbh->clear();
        suoJi();
        used = true;
    }
    if (keys_.matches(hotkey::OpenDrawer, vk)) {
        tbh->clear();
        openDrawer();
        used = true;
    }
    if (keys_.matches(hotkey::Picture, vk)) {
        tbh->clear();
        if (!basketEmpty())
            dispPic();
        used = true;
    }
    if (keys_.matches(hotkey::Gift, vk)) {
        tbh->clear();
        if (!basketEmpty())
            markFocusedLineAsGift();
        used = true;
    }
    return used;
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

// ------------------------------------------------------------------ commands

void TF_PosMainForm::basketChanged(qint64 id)
{
    // The total first: with cs_zjews it rounds the lines, which the grid then shows.
    updateBottomHjje();
    openGridViewData(documentNumber());
    int row = Q_Posxs->rowCount() - 1;
    for (int r = 0; id != 0 && r < Q_Posxs->rowCount(); ++r)
        if (valueText(Q_Posxs->value(r, QStringLiteral("id"))).toLongLong() == id)
            row = r;
    focusLine(row);
    tbh->setFocus();
}

// ------------------------------------------------------------------ ringing up

void TF_PosMainForm::tbhEnter()
{
    RzPanel_Goods->hide();
    if (RzPanel_Spsl->isVisible())
        RzPanel_Spsl->hide();
}

void TF_PosMainForm::tbhKeyUp()
{
    const QString key = entryKey(tbh->text());
    if (!key.isEmpty())
        setFilterGoods(key);
}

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

void TF_PosMainForm::setFilterGoods(const QString& key)
{
    // No processing of pending events here: the next scan's keys wait their turn instead of
    // starting a second lookup inside this one.
    tbh->clear();
    if (comCk->count() == 0) {
        showNotice(this, QString::fromUtf8(kNoWarehouseText));
        return;
    }
    LookupResult found;
    try {
        found = till::setFilterGoods(key, warehouseKey());
    } catch (const std::exception& e) {
        if (showError(this, e))
            endProgram();
        return;
    }
    candidates->setCandidates(found.rows);
    if (found.rows.isEmpty()) {
        RzPanel_Goods->hide();
        showNotice(this, QString::fromUtf8(kNothingFoundText));
        return;
    }
    RzPanel_Goods->show();
    if (found.autoPick()) {
        // A scan binds a batch that is not expired whenever the goods has one.
        candidates->setCurrentRow(found.pickRow);
        selectGoods(found.pickRow);
    } else {
        candidates->focusGrid();
    }
}

bool TF_PosMainForm::selectGoods(int row)
{
    const QList<GoodsCandidate>& rows = candidates->candidates();
    if (row < 0 || row >= rows.size())
        return false;
    RingUpInput in;
    in.docNumber = sale_.docNumber;
    in.operatorName = sale_.operatorName;
    in.price = sale_.priceInput(rows.at(row));
    RingUpResult result;
    try {
        result = till::selectGoods(in);
        if (result.expiry.verdict == ExpiryVerdict::Refuse) {
            showNotice(this, result.expiry.message);
            return false;
        }
        if (result.expiry.verdict == ExpiryVerdict::Ask && !result.added()) {
            if (!askYesNo(this, result.expiry.message))
                return false;
            in.expiredConfirmed = true;
            result = till::selectGoods(in);
        }
    } catch (const std::exception& e) {
        // A price or discount that is no number: nothing was added.
        if (showError(this, e))
            endProgram();
        return false;
    }
    if (!result.added())
        return false;
    if (result.line.docNumber != sale_.docNumber) {
        // The number was taken by another till meanwhile: the sale goes on under the next one.
        sale_.docNumber = result.line.docNumber;
        gldjh->setText(sale_.docNumber);
    }
    RzPanel_Goods->hide();
    basketChanged(result.line.id);
    return true;
}

bool TF_PosMainForm::posYxsp()
{
    const qint64 id = focusedLineId();
    if (id == 0)
        return false;
    const int row = cxGrid2->currentIndex().row();
    RzPanel_Spsl->move(LineEditPanel::placeFor(cangku->mapTo(this, QPoint(0, 0)), cxGrid2->rowHeight(row)));
    const auto mode = lineEditMode.value_or(LineEditPanel::Mode::Quantity);
    RzPanel_Spsl->setWarehouse(warehouseKey());
    if (!RzPanel_Spsl->openLine(id, sale_.docNumber, sale_.operatorName, mode))
        return false;
    RzPanel_Spsl->adjustSize();
    RzPanel_Spsl->raise();
    return true;
}

void TF_PosMainForm::lineEditSaved(qint64 id)
{
    basketChanged(id);
}

// ------------------------------------------------------------------ system menu

// ------------------------------------------------------------------ closing

void TF_PosMainForm::closeEvent(QCloseEvent* e)
{
    if (ending_) {
        e->accept();
        return;
    }
    if (closing_) {
        e->ignore();
        return;
    }
    closing_ = true;
    bool mayClose = false;
    try {
        mayClose = FormClose();
    } catch (const std::exception& ex) {
        // A failed save or delete keeps the window (and the lines) unless the database is gone.
        closing_ = false;
        mayClose = showError(this, ex);
    }
    closing_ = false;
    if (!mayClose) {
        e->ignore();
        return;
    }
    ending_ = true;
    e->accept();
}

bool TF_PosMainForm::FormClose()
{
    const QString op = sale_.operatorName;
    if (!basketEmpty()) {
        switch (askYesNoCancel(this, kAskSaveText)) {
        case Answer::Yes:
            // The unsaved lines are kept unless payment really stored them; an error reaches
            // closeEvent, which keeps the window unless the database is gone.
            payCommand();
            openGridViewData(documentNumber());
            if (!basketEmpty()) {
                // Payment was refused or left: the lines stay for the cashier.
                updateBottomHjje();
                return false;
            }
            break;
        case Answer::No:
            discardBasket(documentNumber(), op);
            openGridViewData(documentNumber());
            // The cashier may still stay: total, state and display show the empty basket now.
            updateBottomHjje();
            break;
        default:
            // Cancel: the sale goes on. Leaving without an answer about the lines would drop
            // them, so the exit question is not asked.
            return false;
        }
    }
    if (!askYesNo(this, kAskExitText))
        return false;
    discardBasket(documentNumber(), op);
    sale_.memberConfirmed = false;
    Q_Posxs->close();
    candidates->clear();
    addLog(kExitLogNote);
    return true;
}

} // namespace till
