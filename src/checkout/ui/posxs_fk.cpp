// The payment dialog: shows the amount due, takes the tenders and rounding-off, and stores the sale.
#include "checkout/ui/posxs_fk.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/tillapplication.h"
#include "database/params.h"
#include "members/sms.h"
#include "widgets/receipt.h"
#include "widgets/ui/printreceipt.h"
#include "widgets/ui/tenderpanel.h"

namespace till {

namespace {

// The stored-value tender is taken whenever the attached member has a balance: the save debits
// the card through the member account posting.
constexpr bool kStoredValueAccepted = true;

} // namespace

TF_Posxs_Fk::TF_Posxs_Fk(const PosFkContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ctx_(ctx)
{
    setWindowTitle(QStringLiteral("付款"));
    setObjectName(QStringLiteral("TF_Posxs_Fk"));
    moneyFormat_ = moneyEditFormat();

    // Money edits accept a sign and as many decimals as amounts or the amount due need.
    const int decimals = std::max(moneyFormat_.valid ? moneyFormat_.decimals : 2, params().paymentDecimals());
    const QRegularExpression money(decimals > 0 ? QStringLiteral("-?\\d*(\\.\\d{0,%1})?").arg(decimals)
                                                : QStringLiteral("-?\\d*"));
    TenderPanelLayout layout;
    layout.due = {"应付金额：", "yfje"};
    layout.tenders = allTenders();
    layout.rounding = {"抹零金额：", "tmlje"};
    layout.balance = {"账户余额：", "zhje"};
    layout.makeEdit = [this, money](QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(money, e));
        if (moneyFormat_.valid && moneyFormat_.maxLength > 0)
            e->setMaxLength(moneyFormat_.maxLength);
        e->setAlignment(Qt::AlignRight);
        e->installEventFilter(this);
        return e;
    };
    panel = new TenderPanel(layout, this);
    yfje = panel->due;
    yfje->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; font-size: 22px; }"));
    zhje = panel->balance;
    zhje->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
    zlje = panel->change;
    zlje->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; font-size: 22px; }"));
    tfkje = panel->edit(Tender::Cash);
    tczk = panel->edit(Tender::StoredValue);
    tyhk = panel->edit(Tender::Bank);
    tdjq = panel->edit(Tender::Insurance);
    twxje = panel->edit(Tender::WeChat);
    tzfbje = panel->edit(Tender::Alipay);
    tmlje = panel->rounding;
    tnote = panel->note;
    tmlje2 = new QLineEdit(this);
    tmlje2->setObjectName(QStringLiteral("tmlje2"));
    tmlje2->setVisible(false);

    chkXp = new QCheckBox(QStringLiteral("打印小票(F4)"), this);
    chkXp->setObjectName(QStringLiteral("chkXp"));
    txp = new QLineEdit(this);
    txp->setObjectName(QStringLiteral("txp"));
    txp->setMaxLength(1);
    txp->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d")), txp));
    txp->setFixedWidth(36);
    chkLh = new QCheckBox(QStringLiteral("使用联合结账(F8)"), this);
    chkLh->setObjectName(QStringLiteral("chkLh"));

    btnSave = new QPushButton(QStringLiteral("确定(F5)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("取消(Esc)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    clickOnlyButtons({btnSave, btnExit});

    auto* options = new QHBoxLayout;
    options->addWidget(chkXp);
    options->addWidget(txp);
    options->addWidget(new QLabel(QStringLiteral("份"), this));
    options->addSpacing(16);
    options->addWidget(chkLh);
    options->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(20, 16, 20, 14);
    all->addWidget(panel);
    all->addSpacing(6);
    all->addLayout(options);
    all->addSpacing(8);
    all->addLayout(buttons);

    for (QLineEdit* e : {tfkje, tczk, tyhk, tdjq, twxje, tzfbje, tmlje}) {
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            // Keep the form's value in step with what is typed (or pasted); the rules of the
            // field run when the key is released.
            const double v = typedValue(e);
            if (e == tmlje)
                form_.rounding = v;
            else if (const auto t = panel->tenderOf(e))
                form_.tenders[*t] = v;
        });
    }
    connect(chkLh, &QCheckBox::toggled, this, [this](bool on) { form_.combined = on; });
    connect(btnSave, &QPushButton::clicked, this, &TF_Posxs_Fk::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Posxs_Fk::btnExitClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

QLineEdit* TF_Posxs_Fk::tenderEdit(Tender t) const
{
    return panel->edit(t);
}

void TF_Posxs_Fk::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TF_Posxs_Fk::FormActivate()
{
    busy_ = true;
    applyFontSize(this);
    btnSave->setEnabled(true);
    chkLh->setChecked(false);

    const QString op = session().curUserName;
    const double due = basketAmountDue(ctx_.docNumber, op);
    const double limit = roundingLimitOf(op);
    form_ = PaymentForm::open(due, params().paymentDecimals(), ctx_.memberBalance, limit, ctx_.memberNumber,
                              kStoredValueAccepted);
    yfje->setText(form_.amountDueText());
    zhje->setText(form_.balanceText);
    tnote->clear();
    tczk->setEnabled(form_.storedValueEnabled);
    tmlje2->setText(numText(limit));

    const ReceiptAtPayment receipt = readReceiptAtPayment();
    chkXp->setChecked(receipt.print);
    txp->setText(receipt.copies);

    adjustSize();
    setFixedSize(sizeHint());
    centreOnOwner(this);

    // The first focus moves no amount: the guard is still set.
    tfkje->setFocus(Qt::OtherFocusReason);
    showAmounts();
    tfkje->selectAll();
    busy_ = false;
    setJeChg();
}

double TF_Posxs_Fk::typedValue(const QLineEdit* edit) const
{
    QString t = edit->text();
    t.remove(QRegularExpression(QStringLiteral("[^0-9.\\-]")));
    return toNum(t);
}

int TF_Posxs_Fk::editDecimals() const
{
    return std::max(moneyFormat_.valid ? moneyFormat_.decimals : 2, form_.decimals);
}

double TF_Posxs_Fk::valueOf(const QLineEdit* edit) const
{
    if (edit == tmlje)
        return form_.rounding;
    const auto t = panel->tenderOf(edit);
    return t ? form_.tenders[*t] : 0;
}

void TF_Posxs_Fk::showAmount(QLineEdit* edit, double value)
{
    const int decimals = editDecimals();
    if (edit->hasFocus()) {
        // The cashier's own typing stays as typed while it still says the same amount.
        if (typedValue(edit) == value && !edit->text().isEmpty())
            return;
        edit->setText(fmtNum(value, decimals));
        edit->selectAll();
        return;
    }
    edit->setText(moneyFormat_.valid ? moneyFormat_.text(value) : fmtNum(value, decimals));
}

void TF_Posxs_Fk::showAmounts()
{
    for (int i = 0; i < kTenderCount; ++i)
        showAmount(tenderEdit(static_cast<Tender>(i)), form_.tenders.amount[static_cast<size_t>(i)]);
    showAmount(tmlje, form_.rounding);
}

bool TF_Posxs_Fk::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // The panel's edits report to the dialog while the panel is still being built.
    if (!edit || !panel)
        return QDialog::eventFilter(watched, event);
    const std::optional<Tender> tender = panel->tenderOf(edit);
    switch (event->type()) {
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // While the cashier types, an edit shows the plain number.
        edit->setText(fmtNum(valueOf(edit), editDecimals()));
        // Typing replaces the amount; selected again once a mouse press has placed the cursor.
        edit->selectAll();
        QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
        // Coming back to the window (after a message box) is no entering of the field, nor is the
        // focus event the dialog sends its first field as it shows (the field does not hold the
        // focus yet): that one would move the stored value the dialog opened with into cash.
        if (tender && edit->hasFocus() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            tenderEnter(*tender);
        break;
    }
    case QEvent::FocusOut:
        if (edit->text().trimmed().isEmpty() || edit->text() == QLatin1String("-")) {
            // A money edit is never left empty.
            if (edit == tmlje)
                form_.rounding = 0;
            else if (tender)
                form_.tenders[*tender] = 0;
            setJeChg();
        }
        edit->setText(moneyFormat_.valid ? moneyFormat_.text(valueOf(edit)) : fmtNum(valueOf(edit), editDecimals()));
        break;
    case QEvent::KeyRelease:
        if (edit == tmlje)
            tmljeKeyUp();
        else if (tender)
            tenderKeyUp(*tender);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Posxs_Fk::tenderEnter(Tender t)
{
    if (busy_)
        return;
    form_.enterTender(t);
    showAmounts();
    tenderEdit(t)->selectAll();
    setJeChg();
}

void TF_Posxs_Fk::tenderKeyUp(Tender t)
{
    if (busy_)
        return;
    form_.tenders[t] = typedValue(tenderEdit(t));
    form_.tenderKeyUp(t);
    showAmounts();
    setJeChg();
}

void TF_Posxs_Fk::tmljeKeyUp()
{
    if (busy_)
        return;
    form_.rounding = typedValue(tmlje);
    form_.roundingKeyUp();
    showAmounts();
    setJeChg();
}

void TF_Posxs_Fk::setJeChg()
{
    if (busy_)
        return;
    zlje->setText(form_.changeText());
}

void TF_Posxs_Fk::moveToNextControl()
{
    focusNextInOrder(panel->fields() + QList<QWidget*>{btnSave, btnExit, chkXp, txp, chkLh}, focusWidget());
}

bool TF_Posxs_Fk::FormKeyDown(QKeyEvent* event)
{
    if (isEnterKey(event)) {
        moveToNextControl();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    case Qt::Key_F4:
        if (chkXp->isEnabled())
            chkXp->toggle();
        txp->setFocus(Qt::OtherFocusReason);
        txp->selectAll();
        return true;
    case Qt::Key_F5:
        btnSaveClick();
        return true;
    case Qt::Key_F8:
        chkLh->toggle();
        return true;
    default:
        return false;
    }
}

void TF_Posxs_Fk::btnSaveClick()
{
    if (!payOpen_ || !btnSave->isEnabled())
        return;
    const PaymentCheck check = validatePayment(form_);
    if (!check.ok()) {
        showNotice(this, check.refusal);
        return;
    }
    QString warning;
    if (!check.question.isEmpty()) {
        if (!askYesNo(this, check.question))
            return;
        warning = check.question;
    }
    btnSave->setEnabled(false);
    payOpen_ = false;
    QApplication::processEvents();

    PaidSale sale;
    sale.docNumber = ctx_.docNumber;
    sale.operatorName = session().curUserName;
    sale.salespersonSn = ctx_.salespersonSn;
    sale.warehouseSn = ctx_.warehouseSn;
    sale.memberNumber = ctx_.memberNumber;
    sale.tenders = form_.tenders;
    sale.rounding = form_.rounding;
    sale.note = tnote->text();
    sale.balanceWarning = warning;
    sale.printReceipt = chkXp->isEnabled() && chkXp->isChecked();
    sale.copies = toIntOr(txp->text(), 1);
    try {
        saved_ = savePaidSale(sale);
    } catch (const std::exception& e) {
        // Nothing of the sale was stored; saving stays disabled and Esc leaves the dialog, so the
        // basket can be paid again from the selling window.
        if (reportUncaught(e))
            reject();
        return;
    }
    completed_ = true;

    // After the commit: neither the receipt nor the member's SMS may undo the sale. The dialog
    // closes first, so that a receipt that fails is shown over the selling window alone; the SMS
    // is posted without waiting for the provider.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    accept();
    if (saved_.printReceipt)
        printReceipt(owner, saved_.docNumber, saved_.copies);
    sendPurchaseSms(saved_.docNumber, saved_.memberSn, sale.operatorName);
}

void TF_Posxs_Fk::btnExitClick()
{
    reject();
}

} // namespace till
