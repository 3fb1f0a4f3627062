// The selling window TF_PosMainForm: activation, a new sale, the basket grid's rows and total, ringing up
// and closing. Its layout, keys, commands and member panel live in posmainform_*.cpp beside it.
#include "counter/ui/posmainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/messages.h"
#include "counter/mainform_logic.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "devices/display.h"
#include "devices/poscs.h"
#include "ledgers/oplog.h"
#include "ledgers/stockengine.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "settings/basketfont.h"
#include "widgets/displayformat.h"

namespace till {

namespace {

const QString kNoRightText = QStringLiteral("您没有使用POS系统的权限，系统将退出！");
const QString kNoSalespersonText = QStringLiteral("请添加营业员信息！");
const QString kAskSaveText = QStringLiteral("所选商品还未保存，是否保存？");
const QString kAskExitText = QStringLiteral("是否要退出POS系统？");
const QString kExitLogNote = QStringLiteral("退出POS系统");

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
    stopOfflineWork();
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
    if (!takeDayStartDone(today))
        dayStartWork(today, heldOrderPurgeOn(params().cs_poshooktoday));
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

void TF_PosMainForm::updateBottomHjje()
{
    showTotal(till::updateBottomHjje(sale_.docNumber, sale_.operatorName));
}

void TF_PosMainForm::showTotal(const BasketTotal& total)
{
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

// ------------------------------------------------------------------ after a basket change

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

void TF_PosMainForm::lineChanged(qint64 id, const BasketTotal* total)
{
    if (total)
        showTotal(*total);
    else
        updateBottomHjje();
    const int row = Q_Posxs->refreshLine(documentNumber(), sale_.operatorName, id);
    updateFooter();
    fitBasketColumns();
    focusLine(row >= 0 ? row : Q_Posxs->rowCount() - 1);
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
        // The server went away: the till goes on from its copy and looks the scan up there.
        if (serverLost(e)) {
            setFilterGoods(key);
            return;
        }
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
        if (serverLost(e))
            return selectGoods(row);
        // A price or discount that is no number: nothing was added.
        if (showError(this, e))
            endProgram();
        return false;
    }
    if (!result.added())
        return false;
    const bool renumbered = result.line.docNumber != sale_.docNumber;
    if (renumbered) {
        // The number was taken by another till meanwhile: the sale goes on under the next one.
        sale_.docNumber = result.line.docNumber;
        gldjh->setText(sale_.docNumber);
    }
    RzPanel_Goods->hide();
    // Only the scanned line changed, unless the whole basket moved to another number.
    if (renumbered)
        basketChanged(result.line.id);
    else
        lineChanged(result.line.id, &result.line.total);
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

void TF_PosMainForm::lineEditSaved(qint64 id, bool wholeOrder)
{
    // The whole-order discount changed every line.
    if (wholeOrder)
        basketChanged(id);
    else
        lineChanged(id);
}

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
