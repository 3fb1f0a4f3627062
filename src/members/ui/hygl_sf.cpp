// The charge window: four tenders, the change, and the receipt choice; it books nothing itself.
#include "members/ui/hygl_sf.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/numbers.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/tillapplication.h"
#include "report/ui/reportprint.h"
#include "widgets/receipt.h"
#include "widgets/ui/moneyedit.h"
#include "widgets/ui/printreceipt.h"
#include "widgets/ui/tenderpanel.h"

namespace till {

// Builds the tender panel with four money edits that recompute the change, then starts with the
// whole amount in cash and a change of 0, so the cashier only edits when paying another way.
TF_Hygl_Sf::TF_Hygl_Sf(double amount, bool printOption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      amount_(amount)
{
    setWindowTitle(QStringLiteral("收费窗口"));
    setObjectName(QStringLiteral("TF_Hygl_Sf"));
    TenderPanelLayout layout;
    layout.due = {"应收金额：", "yfje"};
    layout.tenders[size_t(Tender::Cash)] = {"现金金额：", "tfkje"};
    layout.tenders[size_t(Tender::Bank)] = {"信用卡：", "tyhk"};
    layout.tenders[size_t(Tender::WeChat)] = {"微信：", "twx"};
    layout.tenders[size_t(Tender::Alipay)] = {"支付宝：", "tzfb"};
    // All four tender edits come from this one factory, so they share the currency format and the
    // arguments passed to MoneyEdit.
    layout.makeEdit = [](QWidget* parent) { return new MoneyEdit(QStringLiteral("￥,0.00;￥-,0.00"), 2, 10, parent); };
    panel = new TenderPanel(layout, this);
    yfje = panel->due;
    yfje->setText(numText(amount));
    yfje->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    tfkje = panel->editAs<MoneyEdit>(Tender::Cash);
    tyhk = panel->editAs<MoneyEdit>(Tender::Bank);
    twx = panel->editAs<MoneyEdit>(Tender::WeChat);
    tzfb = panel->editAs<MoneyEdit>(Tender::Alipay);
    // Any edit of a tender recomputes the change label through tyhkPropertiesChange, unless guard_
    // is set at that moment.
    for (MoneyEdit* e : {tfkje, tyhk, twx, tzfb})
        connect(e, &QLineEdit::textChanged, this, &TF_Hygl_Sf::tyhkPropertiesChange);
    tnote = panel->note;
    zlje = panel->change;
    zlje->setText(QStringLiteral("0"));
    chkXp = new QCheckBox(QStringLiteral("打印小票(F4)"), this);
    chkXp->setObjectName(QStringLiteral("chkXp"));
    txp = new QSpinBox(this);
    txp->setObjectName(QStringLiteral("txp"));
    txp->setRange(1, 9);
    txp->setValue(1);
    Lxp = new QLabel(QStringLiteral("份"), this);
    btnSave = new QPushButton(QStringLiteral("确定(F5)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("取消(Esc)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    clickOnlyButtons({btnSave, btnExit});
    // The receipt box, the copies spin and their caption are hidden when printOption is false.
    // btnSaveClick then reports print as false because it tests visibility, and F4 does nothing.
    for (QWidget* w : std::initializer_list<QWidget*>{chkXp, txp, Lxp})
        w->setVisible(printOption);

    auto* print = new QHBoxLayout;
    print->addWidget(chkXp);
    print->addWidget(txp);
    print->addWidget(Lxp);
    print->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(20, 16, 20, 14);
    all->addWidget(panel);
    all->addLayout(print);
    all->addLayout(buttons);

    // guard_ stops the change recompute while cash is prefilled with the full amount; the change
    // label was set to 0 directly just above.
    guard_ = true;
    tfkje->setValue(amount);
    guard_ = false;
    connect(btnSave, &QPushButton::clicked, this, &TF_Hygl_Sf::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Hygl_Sf::btnExitClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Hygl_Sf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TF_Hygl_Sf::FormActivate()
{
    applyFontSize(this);
    adjustSize();
    centreOnOwner(this);
    // On each show the non-cash tenders and the note are reset under guard_, and the change label
    // is set to 0 without a recompute. The cash edit keeps its value, which is the full amount on
    // the first show.
    guard_ = true;
    tyhk->setValue(0);
    twx->setValue(0);
    tzfb->setValue(0);
    tnote->clear();
    zlje->setText(QStringLiteral("0"));
    guard_ = false;
    tfkje->focusAndSelect();
}

// Maps the panel's values by tender into ChargeTenders. Its change(amount_) feeds both the change
// label and the shortfall check in btnSaveClick.
ChargeTenders TF_Hygl_Sf::tenders() const
{
    const Tenders typed = panel->moneyValues();
    ChargeTenders t;
    t.cash = typed[Tender::Cash];
    t.card = typed[Tender::Bank];
    t.wechat = typed[Tender::WeChat];
    t.alipay = typed[Tender::Alipay];
    return t;
}

void TF_Hygl_Sf::tyhkPropertiesChange()
{
    if (guard_)
        return;
    // The change that ChargeTenders computes for amount_ is shown with two decimals by fmtNum.
    zlje->setText(fmtNum(tenders().change(amount_), 2));
}

void TF_Hygl_Sf::btnSaveClick()
{
    const ChargeTenders t = tenders();
    // A negative change means the tenders fall short of the amount. The window stays open with
    // focus back on cash, and result_ keeps its earlier contents.
    if (t.change(amount_) < 0) {
        showNotice(this, QString::fromUtf8(kMsgChargeShort));
        tfkje->focusAndSelect();
        return;
    }
    result_.tenders = t;
    result_.change = t.change(amount_);
    // print holds only when the receipt box is visible, so a window opened with printOption false
    // never asks for a receipt. copies is read either way and stays within 1..9 because of the
    // spin range.
    result_.print = chkXp->isVisible() && chkXp->isChecked();
    result_.copies = txp->value();
    accept();
}

void TF_Hygl_Sf::btnExitClick()
{
    reject();
}

bool TF_Hygl_Sf::FormKeyDown(QKeyEvent* event)
{
    // Enter moves focus onward and returns true to consume the key. Saving takes F5 or the Save
    // button.
    if (isEnterKey(event)) {
        focusNextChild();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_F4:
        // The print box exists only for opening charges; a recharge prints from its own dialog.
        if (chkXp->isVisible()) {
            chkXp->setChecked(true);
            txp->setFocus();
        }
        return true;
    case Qt::Key_F5:
        btnSaveClick();
        return true;
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    default:
        return false;
    }
}

// Reads the receipt settings, fills the recharge receipt for the document and prints it. Any
// std::exception goes to reportUncaught, so the caller carries on whether or not printing worked.
void prinXf(QWidget* parent, const QString& docNumber, int copies)
{
    try {
        const ReceiptSettings settings = readReceiptSettings();
        const FilledReport report = rechargeReceipt(docNumber, settings.narrow);
        // std::max turns a zero or negative copies count into one copy.
        printRoll(parent, report, settings, std::max(1, copies), docNumber);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
}

} // namespace till
