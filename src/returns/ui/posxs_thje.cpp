// The refund dialog: splits the refund over the tenders, shows the change and checks the tenders before confirming.
#include "returns/ui/posxs_thje.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/numbers.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "database/params.h"
#include "widgets/displayformat.h"
#include "widgets/ui/moneyedit.h"
#include "widgets/ui/tenderpanel.h"

namespace till {

// Builds a TenderPanel with the due label and one MoneyEdit per tender, then takes aliases to its
// parts. prepare() must give the amounts before the dialog is shown.
TF_Posxs_Thje::TF_Posxs_Thje(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("退货金额"));
    setObjectName(QStringLiteral("TF_Posxs_Thje"));

    const NumberFormat f = moneyEditFormat();
    // This pattern and 2 decimals are used when the money edit format is not valid.
    const QString pattern = f.valid ? f.display : QStringLiteral("￥,0.00;￥-,0.00");
    // The edits take the larger of the format's decimals and the payment decimals. A format with 2
    // and payment decimals of 3 gives 3.
    const int decimals = std::max(f.valid ? f.decimals : 2, params().paymentDecimals());
    TenderPanelLayout layout;
    layout.due = {"商品总额：", "posyfje"};
    layout.tenders = allTenders();
    layout.makeEdit = [pattern, decimals](QWidget* parent) { return new MoneyEdit(pattern, decimals, 10, parent); };
    panel = new TenderPanel(layout, this);
    posyfje = panel->due;
    posyfje->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; font-size: 22px; }"));
    zlje = panel->change;
    zlje->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; font-size: 22px; }"));
    tfkje = tenderEdit(Tender::Cash);
    tczk = tenderEdit(Tender::StoredValue);
    tyhk = tenderEdit(Tender::Bank);
    tdjq = tenderEdit(Tender::Insurance);
    twxje = tenderEdit(Tender::WeChat);
    tzfbje = tenderEdit(Tender::Alipay);
    tnote = panel->note;
    chkXp = new QCheckBox(QStringLiteral("打印小票(F4)"), this);
    chkXp->setObjectName(QStringLiteral("chkXp"));
    chkXp->setChecked(false);
    btnOk = new QPushButton(QStringLiteral("确定(F5)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnExit = new QPushButton(QStringLiteral("退出(Esc)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    clickOnlyButtons({btnOk, btnExit});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkXp);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(20, 16, 20, 14);
    all->addWidget(panel);
    all->addSpacing(8);
    all->addLayout(buttons);

    // Only edits typed by the cashier recompute the form, because textEdited is not emitted when
    // code sets the text.
    for (int i = 0; i < kTenderCount; ++i) {
        const Tender t = static_cast<Tender>(i);
        connect(tenderEdit(t), &QLineEdit::textEdited, this, [this, t] { tenderEdited(t); });
    }
    connect(btnOk, &QPushButton::clicked, this, &TF_Posxs_Thje::btnOkClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Posxs_Thje::btnExitClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

MoneyEdit* TF_Posxs_Thje::tenderEdit(Tender t) const
{
    return panel->editAs<MoneyEdit>(t);
}

void TF_Posxs_Thje::prepare(double refund, bool memberSale, const Tenders& room)
{
    room_ = room;
    // prepare() opens the form once to show its amount. FormActivate opens it again from the same
    // refund and flag at every show.
    form_ = RefundForm::open(refund, memberSale, room_);
    posyfje->setText(fmtNum(refund, params().paymentDecimals()));
    panel->setMoneyValues(form_.tenders);
    // The stored-value tender can be typed only for a member sale.
    tczk->setEnabled(memberSale);
}

QString TF_Posxs_Thje::note() const
{
    return tnote->text().trimmed();
}

bool TF_Posxs_Thje::printReceipt() const
{
    return chkXp->isChecked();
}

void TF_Posxs_Thje::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TF_Posxs_Thje::FormActivate()
{
    // guard_ keeps tenderEdited out while the panel is being refilled.
    guard_ = true;
    applyFontSize(this);
    // The refund goes back the way the customer paid: the stored value first, then the sale's
    // other tenders, cash last.
    form_ = RefundForm::open(form_.refund, form_.storedValueEnabled, room_);
    // A Yes given at an earlier attempt does not carry over to this showing.
    cashAccepted_ = false;
    panel->setMoneyValues(form_.tenders);
    tnote->clear();
    zlje->setText(QStringLiteral("0"));
    adjustSize();
    // The size is fixed after adjustSize, so the dialog keeps the size of its present content.
    setFixedSize(sizeHint());
    centreOnOwner(this);
    tfkje->focusAndSelect();
    guard_ = false;
    // The change is set only after the guard is lifted, and is computed from the freshly opened
    // form.
    zlje->setText(form_.changeText());
}

void TF_Posxs_Thje::tenderEdited(Tender t)
{
    if (guard_)
        return;
    MoneyEdit* e = tenderEdit(t);
    // The typed amount goes into the form, and tenderChanged may adjust it. The edit is rewritten
    // only when the form changed the typed value.
    form_.tenders[t] = e->value();
    const double typed = form_.tenders[t];
    form_.tenderChanged(t);
    if (form_.tenders[t] != typed)
        e->setValue(form_.tenders[t]);
    zlje->setText(form_.changeText());
}

void TF_Posxs_Thje::moveToNextControl()
{
    // Enter walks through the panel's fields and then the two buttons.
    focusNextInOrder(panel->fields() + QList<QWidget*>{btnOk, btnExit}, focusWidget());
}

bool TF_Posxs_Thje::FormKeyDown(QKeyEvent* event)
{
    // Enter only moves the focus. Confirming takes F5 or the button.
    if (isEnterKey(event)) {
        moveToNextControl();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    case Qt::Key_F4:
        chkXp->toggle();
        return true;
    case Qt::Key_F5:
        btnOkClick();
        return true;
    default:
        return false;
    }
}

void TF_Posxs_Thje::btnOkClick()
{
    // What is typed counts, also in the field that still has the focus.
    form_.tenders = panel->moneyValues();
    zlje->setText(form_.changeText());
    // A non-empty refusal blocks the confirmation with a notice and leaves the dialog open.
    const QString refusal = refundRefusal(form_);
    if (!refusal.isEmpty()) {
        showNotice(this, refusal);
        return;
    }
    // More cash than the sale took would turn its stored value or card money into cash.
    cashAccepted_ = false;
    if (form_.cashAboveSale()) {
        if (!askYesNo(this, form_.cashQuestion())) {
            panel->setMoneyValues(form_.tenders); // as typed, for the cashier to change
            tfkje->focusAndSelect();
            return;
        }
        cashAccepted_ = true;
    }
    // After Accepted, the caller reads form(), note(), printReceipt() and cashAboveSaleAccepted().
    accept();
}

void TF_Posxs_Thje::btnExitClick()
{
    reject();
}

} // namespace till
