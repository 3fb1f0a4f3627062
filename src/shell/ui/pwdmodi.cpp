// Password change: the current password and the new one typed twice.
#include "shell/ui/pwdmodi.h"

#include <QFormLayout>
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
#include "shell/auth.h"
#include "widgets/ui/columnfit.h"

namespace till {

TF_PwdModi::TF_PwdModi(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("修改密码"));
    aname = new QLabel(this);
    aname->setObjectName(QStringLiteral("aname"));
    // Blue, and legible on light and dark skins alike.
    aname->setStyleSheet(QStringLiteral("QLabel { color: #2f80ed; font-weight: bold; }"));
    // Builds each of the three password boxes the same way: masked, named for lookup, and tied to
    // the jxc_admin.a_pwd column.
    auto password = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setEchoMode(QLineEdit::Password);
        fitColumn(e, "jxc_admin", "a_pwd");
        return e;
    };
    tOldPwd = password("tOldPwd");
    tnewpwd = password("tnewpwd");
    tnewpwd2 = password("tnewpwd2");
    // Only the two new-password boxes share this validator. The current password is typed without
    // one.
    auto* refused = new RefusedCharsValidator(this);
    tnewpwd->setValidator(refused);
    tnewpwd2->setValidator(refused);
    btnOK = new QPushButton(QStringLiteral("修改(F5)"), this);
    btnExit = new QPushButton(QStringLiteral("退出(Esc)"), this);
    clickOnlyButtons({btnOK, btnExit});
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("操  作  员："), aname);
    form->addRow(QStringLiteral("当前密码："), tOldPwd);
    form->addRow(QStringLiteral("新 密  码："), tnewpwd);
    form->addRow(QStringLiteral("再次输入新密码："), tnewpwd2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(20, 20, 20, 14);
    all->addLayout(form);
    all->addSpacing(10);
    all->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TF_PwdModi::btnOKClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_PwdModi::btnExitClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_PwdModi::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TF_PwdModi::FormActivate()
{
    applyFontSize(this);
    adjustSize();
    setFixedSize(sizeHint());
    centreOnOwner(this);
    // The operator name is refreshed from the session on every show. btnOKClick reads it back from
    // this label, so the label decides whose password changes.
    aname->setText(session().curUserName);
    tOldPwd->clear();
    tnewpwd->clear();
    tnewpwd2->clear();
    tOldPwd->setFocus();
}

void TF_PwdModi::btnOKClick()
{
    // tryChangePassword receives all four values and decides. Its message is shown whether or not
    // it accepted, and the dialog closes only on acceptance.
    const PasswordAnswer answer = tryChangePassword(aname->text(), tOldPwd->text(), tnewpwd->text(), tnewpwd2->text());
    showNotice(this, answer.message);
    if (answer.accepted)
        accept();
}

void TF_PwdModi::btnExitClick()
{
    reject();
}

bool TF_PwdModi::FormKeyDown(QKeyEvent* event)
{
    // Enter moves on to the next box and never submits. Only F5 or the button submits.
    if (isEnterKey(event)) {
        focusNextChild();
        return true;
    }
    if (event->key() == Qt::Key_F5) {
        btnOKClick();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        btnExitClick();
        return true;
    }
    return false;
}

} // namespace till
