// The cash dialogs: the operator, a fresh number, the amount; one Enter in the amount stores it.
#include "shift/ui/posxs_rkck.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/tillapplication.h"
#include "shell/ui/posxs_login.h"
#include "widgets/ui/moneyedit.h"

namespace till {

// The kind chooses the title, the object name and the captions. Both kinds share the layout and
// the storing.
CashDialog::CashDialog(CashKind kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      kind_(kind)
{
    const bool in = kind == CashKind::In;
    setWindowTitle(in ? QStringLiteral("入款") : QStringLiteral("出款"));
    setObjectName(in ? QStringLiteral("TF_Posxs_Rk") : QStringLiteral("TF_Posxs_Ck"));
    a_name = new QLabel(this);
    a_name->setObjectName(QStringLiteral("a_name"));
    gldjh = new QLabel(this);
    gldjh->setObjectName(QStringLiteral("gldjh"));
    // The only input field. FormActivate empties it and gives it the focus.
    tje = new MoneyEdit(QStringLiteral("￥,0.00;-￥,0.00"), 2, 8, this);
    tje->setObjectName(QStringLiteral("tje"));
    btnOK = new QPushButton(QStringLiteral("确定(F5)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    clickOnlyButtons({btnOK, btnCancel});

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("收银员："), this), 0, 0);
    grid->addWidget(a_name, 0, 1);
    grid->addWidget(new QLabel(in ? QStringLiteral("入款单号：") : QStringLiteral("出款单号："), this), 1, 0);
    grid->addWidget(gldjh, 1, 1);
    grid->addWidget(new QLabel(in ? QStringLiteral("入款金额：") : QStringLiteral("出款金额："), this), 2, 0);
    grid->addWidget(tje, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(20, 16, 20, 14);
    all->addLayout(grid);
    all->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &CashDialog::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &CashDialog::btnCancelClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void CashDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // activated_ limits FormActivate to the first show, so the number is drawn only once.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void CashDialog::FormActivate()
{
    applyFontSize(this);
    centreOnOwner(this);
    a_name->setText(session().curUserName);
    try {
        // If no number can be drawn, the failure is shown and the label stays blank, but the
        // amount can still be stored. btnOKClick later shows the number actually stored.
        gldjh->setText(newCashNumber(kind_));
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    tje->setValue(0);
    tje->focusAndSelect();
}

void CashDialog::btnOKClick()
{
    // A non-empty stored_ means the movement is already stored. Repeated Enter or F5 presses do
    // not store it twice.
    if (!stored_.isEmpty())
        return;
    try {
        // Records the amount together with the cashier and the supervisor from setAuthorizedBy. If
        // this fails, stored_ stays empty and the dialog stays open for a retry.
        stored_ = recordCashMovement(kind_, tje->value(), session().curUserName, authorizedBy_);
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    // Shows the number recordCashMovement answered, which can differ from the one drawn when the
    // dialog opened.
    gldjh->setText(stored_);
    accept();
}

void CashDialog::btnCancelClick()
{
    reject();
}

bool CashDialog::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F5:
        // The amount is the only field: Enter there goes on to storing.
        btnOKClick();
        return true;
    case Qt::Key_Escape:
        btnCancelClick();
        return true;
    default:
        return false;
    }
}

void openCashIn(QWidget* parent)
{
    // A supervisor must authorize first. An empty name means the authorization was refused or
    // cancelled, and no dialog opens.
    const QString supervisor = TF_Posxs_Login::authorize(parent, QStringLiteral("入款-柜长授权"));
    if (supervisor.isEmpty())
        return;
    TF_Posxs_Rk dialog(parent);
    // The supervisor's name is set before exec, so btnOKClick stores it with the movement.
    dialog.setAuthorizedBy(supervisor);
    dialog.exec();
}

void openCashOut(QWidget* parent)
{
    // Cash out needs the same supervisor authorization as cash in, under its own title.
    const QString supervisor = TF_Posxs_Login::authorize(parent, QStringLiteral("出款-柜长授权"));
    if (supervisor.isEmpty())
        return;
    TF_Posxs_Ck dialog(parent);
    dialog.setAuthorizedBy(supervisor);
    dialog.exec();
}

} // namespace till
