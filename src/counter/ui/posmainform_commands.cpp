// The selling window's commands: what its keys and the entries of its system menu run.
#include "counter/ui/posmainform.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

#include "checkout/ui/offlineconflicts.h"
#include "checkout/ui/posfk.h"
#include "checkout/ui/posprinset.h"
#include "checkout/ui/posxs_dyxp.h"
#include "core/ui/messages.h"
#include "counter/mainform_logic.h"
#include "database/db.h"
#include "imports/ui/spdr.h"
#include "pos/basket.h"
#include "pos/heldorders.h"
#include "pos/pricegate.h"
#include "pos/ui/posxs_jg.h"
#include "returns/ui/posxs_th.h"
#include "settings/ui/fontpicker.h"
#include "settings/ui/poskey.h"
#include "shell/ui/posxs_login.h"
#include "shell/ui/pwdmodi.h"
#include "shell/ui/xtsd.h"
#include "shift/ui/posxs_hb.h"
#include "shift/ui/posxs_rkck.h"
#include "shift/ui/posxs_syymx.h"

using namespace Qt::StringLiterals;

namespace till {

// ------------------------------------------------------------------ the sale

bool TF_PosMainForm::payCommand()
{
    // The payment dialog receives the open sale's document number, warehouse, salesperson, member
    // code and the amount still payable, all read from sale_ at the moment the key is pressed.
    const PosFkContext ctx{sale_.docNumber, sale_.warehouseSn, sale_.salespersonSn, sale_.member.hy_bh,
                           sale_.payableBalance()};
    const bool paid = till::posFk(this, ctx);
    // Only a completed payment resets the window through setInitValue. A cancelled dialog leaves
    // the basket and its lines as they were.
    if (paid)
        setInitValue();
    return paid;
}

void TF_PosMainForm::posGD()
{
    try {
        // holdSale reports how many lines it held. Zero means nothing was held, so only the basket
        // display is refreshed: no notice is shown and no new sale is started.
        if (holdSale(sale_.holdInput()).lines == 0) {
            basketChanged(0);
            return;
        }
    } catch (const std::exception& e) {
        // Nothing was held: the lines stay in the basket.
        if (showError(this, e))
            endProgram();
        return;
    }
    showNotice(this, QString::fromUtf8(kMsgHoldDone));
    setInitValue();
}

void TF_PosMainForm::posJG()
{
    // Recalling into a basket that still has lines is refused with a notice, so the current lines
    // are never mixed with a held sale.
    if (!basketEmpty()) {
        showNotice(this, QString::fromUtf8(kMsgRecallSelling));
        return;
    }
    // The member confirmation is cleared before the dialog opens, so it is cleared even when the
    // dialog is cancelled.
    sale_.memberConfirmed = false;
    std::optional<RecallResult> recalled;
    {
        // The dialog lives only in this block and its result is copied out into recalled. The
        // dialog is therefore gone before setInitValue rebuilds the window.
        TF_Posxs_Jg dialog(this);
        if (dialog.exec() == QDialog::Accepted && dialog.hasRecalled())
            recalled = dialog.recalled();
    }
    if (recalled) {
        // setInitValue gets the recalled document number rather than starting on a fresh one.
        setInitValue(recalled->docNumber);
        // The recalled sale brings its own member, or none: a member chosen at this till before
        // the recall must not stay attached unseen to a sale that was held without one.
        sale_.attachMember(recalled->member);
        showMember();
    }
    // These two calls run whether or not anything was recalled, so the bottom panel and the basket
    // are redrawn after a cancelled dialog too.
    showMemberOrLegend();
    basketChanged(0);
}

void TF_PosMainForm::deleteFocusedLine()
{
    const qint64 id = focusedLineId();
    // An id of 0 stands for no focused line: nothing is deleted and only the basket display is
    // refreshed.
    if (id == 0) {
        basketChanged(0);
        return;
    }
    delCurrRec(id);
    lineChanged(id);
}

void TF_PosMainForm::deleteAllLines()
{
    if (askYesNo(this, QString::fromUtf8(kAskDeleteAllText))) {
        // The delete is keyed by the sale's document number and the operator's name. On a "no"
        // answer the focus returns to the entry box and the total is redrawn.
        delAllRec(sale_.docNumber, sale_.operatorName);
        basketChanged(0);
        return;
    }
    tbh->setFocus();
    updateBottomHjje();
}

void TF_PosMainForm::markFocusedLineAsGift()
{
    const qint64 id = focusedLineId();
    if (id == 0)
        return;
    // supervisor stays empty when no authorization is asked for, and setZp receives it either way.
    QString supervisor;
    // A line that is a gift already costs nothing more; every other goes through the price gate.
    const QModelIndex current = cxGrid2->currentIndex();
    // A line counts as a gift when its t_zp text is non-empty. With no current row in the grid,
    // the line counts as not a gift.
    const bool gift = current.isValid() && !valueText(Q_Posxs->value(current.row(), QStringLiteral("t_zp"))).isEmpty();
    if (!gift && needsAuthorization(PriceAction::Gift)) {
        supervisor = TF_Posxs_Login::authorize(this, authorizationCaption(PriceAction::Gift));
        // An empty name from authorize means the supervisor login was refused. The line is left
        // unchanged and the entry box gets the focus back.
        if (supervisor.isEmpty()) {
            tbh->setFocus();
            return;
        }
    }
    try {
        setZp(id, supervisor);
    } catch (const std::exception& e) {
        if (showError(this, e))
            endProgram();
    }
    // lineChanged also runs after a failed setZp, so the grid shows the line as it now stands.
    lineChanged(id);
}

// ------------------------------------------------------------------ tools

void TF_PosMainForm::dispPic()
{
    // The same command hides an open picture view instead of loading a picture again.
    if (Image_Pic->isVisible()) {
        Image_Pic->hide();
        return;
    }
    // The view is cleared first so that a line without a picture shows an empty frame, not the
    // previous goods' picture.
    Image_Pic->clear();
    Image_Pic->fileName.clear();
    const QModelIndex current = cxGrid2->currentIndex();
    const QString goods =
        current.isValid() ? valueText(Q_Posxs->value(current.row(), QStringLiteral("g_sn"))) : QString();
    // For a goods code of A1 the file looked up is tillPath("picture/A1.jpg").
    const QString path = tillPath(QStringLiteral("picture/") + goods + QStringLiteral(".jpg"));
    if (!goods.isEmpty() && QFile::exists(path)) {
        QPixmap pic(path);
        if (!pic.isNull()) {
            // The picture is scaled 2 pixels smaller than the view so it stays inside its box
            // frame, keeping its aspect ratio.
            Image_Pic->setPixmap(
                pic.scaled(Image_Pic->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            // fileName is set only when a picture actually loaded.
            Image_Pic->fileName = path;
        }
    }
    Image_Pic->show();
    Image_Pic->raise();
}

void TF_PosMainForm::Image_PicClick()
{
    Image_Pic->hide();
}

void TF_PosMainForm::suoJi()
{
    TF_Xtsd lock(this);
    lock.exec();
}

void TF_PosMainForm::openDrawer()
{
    try {
        openDrawerWithoutSale(sale_.docNumber);
    } catch (const std::exception& e) {
        // The drawer has been kicked; only the log line failed.
        if (showError(this, e))
            endProgram();
    }
}

// ------------------------------------------------------------------ system menu

void TF_PosMainForm::btnMenuSZClick()
{
    // The menu opens 25 pixels below the button's top-left corner, which is the unscaled height of
    // the menu strip.
    PopupMenu_Set->popup(btnMenuSZ->mapToGlobal(QPoint(0, 25)));
}

void TF_PosMainForm::menu03Click()
{
    // The picker returns no value when cancelled, and the basket font changes only when a size was
    // chosen.
    if (const std::optional<int> size = runBasketFontPicker(this))
        setBasketFontSize(*size);
}

void TF_PosMainForm::menu01Click()
{
    TF_PosKey dialog(this);
    // The legend follows the dialog's changes while it is still open. loadKey after exec reloads
    // the configured keys, so new assignments take effect on the next key press.
    connect(&dialog, &TF_PosKey::legendChanged, this, &TF_PosMainForm::refreshLegend);
    dialog.exec();
    loadKey();
}

void TF_PosMainForm::menu02Click()
{
    openPrinterSettings(this);
    tbh->setFocus();
}

void TF_PosMainForm::N3Click()
{
    TF_PwdModi dialog(this);
    dialog.exec();
}

void TF_PosMainForm::N4Click()
{
    openReprint(this);
    tbh->setFocus();
}

void TF_PosMainForm::N5Click()
{
    posJG();
}

void TF_PosMainForm::N1Click()
{
    // refusedOffline gets the command's caption. When it returns true the command stops here and
    // the focus is not touched.
    if (refusedOffline(u"收银员明细"_s))
        return;
    openCashierDetail(this);
    tbh->setFocus();
}

void TF_PosMainForm::N7Click()
{
    if (refusedOffline(u"入款"_s))
        return;
    openCashIn(this);
    tbh->setFocus();
}

void TF_PosMainForm::N8Click()
{
    if (refusedOffline(u"出款"_s))
        return;
    openCashOut(this);
    tbh->setFocus();
}

void TF_PosMainForm::N9Click()
{
    // Offline the window opens too: a sale this till made offline can be returned (the load says so
    // for any other).
    openCustomerReturn(this);
    tbh->setFocus();
}

void TF_PosMainForm::menuImportClick()
{
    if (refusedOffline(u"商品导入"_s))
        return;
    openGoodsImport(this);
    tbh->setFocus();
}

void TF_PosMainForm::menuDeliveryClick()
{
    if (refusedOffline(u"到货入库"_s))
        return;
    openDeliveryReceipt(this);
    tbh->setFocus();
}

void TF_PosMainForm::menuConflictsClick()
{
    if (refusedOffline(u"离线销售冲突"_s))
        return;
    openOfflineConflicts(this);
    tbh->setFocus();
}

void TF_PosMainForm::btnHuanbanClick()
{
    if (refusedOffline(u"换班"_s))
        return;
    // A stored handover ends the shift: the window closes through its usual questions.
    if (runShiftHandover(this, basketEmpty(), shiftStart))
        close();
    else
        tbh->setFocus();
}

void TF_PosMainForm::N10Click()
{
    // The exit entry closes the window through its usual close handling, the same path that Esc
    // over the bare window takes.
    close();
}

} // namespace till
