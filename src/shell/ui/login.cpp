// Log-in: pick an operator, type the password; a wrong one keeps the dialog open.
#include "shell/ui/login.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "database/params.h"
#include "settings/ui/skin.h"
#include "shell/auth.h"
#include "shell/ui/pictures.h"
#include "widgets/ui/columnfit.h"

namespace till {

TF_Login::TF_Login(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    // The title is set again, with the product short name, each time the dialog is shown.
    setWindowTitle(QStringLiteral("医疗器械进销存管理系统 ---- 操作员登录"));
    Image1 = new TillPicture(TillPicture::Login, this);
    Image1->setFixedWidth(190);

    comAdmin = new QComboBox(this);
    comAdmin->setObjectName(QStringLiteral("comAdmin"));
    comAdmin->setEditable(false);
    comAdmin->setMinimumWidth(200);
    tpwd = new QLineEdit(this);
    tpwd->setObjectName(QStringLiteral("tpwd"));
    tpwd->setEchoMode(QLineEdit::Password);
    fitColumn(tpwd, "jxc_admin", "a_pwd");
    // The hint is visible before any operator is chosen.
    lMsg = new QLabel(QString::fromUtf8(kEmptyPasswordHint), this);
    lMsg->setObjectName(QStringLiteral("lMsg"));
    lMsg->setStyleSheet(QStringLiteral("QLabel { color: #c0392b; }"));
    btnOK = new QPushButton(QStringLiteral("确定(F5)"), this);
    btnCancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    // The keys are the dialog's own; no button reacts to Enter by itself.
    clickOnlyButtons({btnOK, btnCancel});

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("用户名称："), this), 0, 0);
    form->addWidget(comAdmin, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("用户密码："), this), 1, 0);
    form->addWidget(tpwd, 1, 1);
    form->addWidget(lMsg, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* right = new QVBoxLayout;
    right->addStretch();
    right->addLayout(form);
    right->addStretch();
    right->addLayout(buttons);
    auto* all = new QHBoxLayout(this);
    all->setContentsMargins(0, 0, 16, 12);
    all->addWidget(Image1);
    all->addSpacing(12);
    all->addLayout(right, 1);
    setMinimumSize(560, 280);

    connect(btnOK, &QPushButton::clicked, this, &TF_Login::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TF_Login::btnCancelClick);
    connect(comAdmin, &QComboBox::currentIndexChanged, this, &TF_Login::comAdminPropertiesChange);
    // Every key pressed in any control goes to FormKeyDown before the control gets it.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Login::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormActivate runs on every show, so showing the dialog again reloads the operators and
    // clears the password.
    FormActivate();
}

void TF_Login::FormActivate()
{
    ensureFontSize();
    applyFontSize(this);
    adjustSize();
    // The size is fixed only after the font size is applied, and never below 560×280.
    setFixedSize(sizeHint().expandedTo(minimumSize()));
    centreOnScreen(this);
    setWindowTitle(productShortName() + QStringLiteral("医疗器械进销存管理系统 ---- 操作员登录"));
    btnOK->setEnabled(true);
    {
        // The combo box is silenced while it is refilled, so comAdminPropertiesChange does not run
        // for each added operator. It runs once, after the list is complete.
        const QSignalBlocker quiet(comAdmin);
        comAdmin->clear();
        for (const ListEntry& e : loginOperatorList())
            comAdmin->addItem(e.text, e.code);
        // With no operators the index is -1, so the current text is empty.
        comAdmin->setCurrentIndex(comAdmin->count() > 0 ? 0 : -1);
    }
    comAdminPropertiesChange();
    tpwd->clear();
    tpwd->setFocus();
    // Each showing starts logged out.
    loggedIn_ = false;
}

void TF_Login::comAdminPropertiesChange()
{
    lMsg->clear();
    // The hint appears when the chosen operator has no password.
    if (passwordIsEmpty(comAdmin->currentText()))
        lMsg->setText(QString::fromUtf8(kEmptyPasswordHint));
}

void TF_Login::btnOKClick()
{
    if (loginSucceeded()) {
        // Logged in already and only the operator's skin failed: closing is all that is left.
        accept();
        return;
    }
    // The operator is named by the combo box's shown text, not by the code stored with each item.
    const PasswordAnswer answer = tryLogIn(comAdmin->currentText(), tpwd->text());
    if (!answer.accepted) {
        // On a wrong password the dialog stays open with the password field empty and focused.
        showNotice(this, answer.message);
        tpwd->clear();
        tpwd->setFocus();
        return;
    }
    // The button is disabled and the success recorded before the skin is applied. If the skin
    // fails, a later OK click takes the early branch and only closes the dialog.
    btnOK->setEnabled(false);
    loggedIn_ = true;
    TF_Skin::instance()->setAdminSkin();
    accept();
}

void TF_Login::btnCancelClick()
{
    reject();
}

bool TF_Login::FormKeyDown(QKeyEvent* event)
{
    // The OK and Cancel actions are the same slots the buttons call, so keys and clicks behave
    // alike.
    return okCancelKeys(
        event, [this] { btnOKClick(); }, [this] { btnCancelClick(); });
}

} // namespace till
