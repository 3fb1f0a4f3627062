// Supervisor authorization: a supervisor's name and password; the dialog answers who authorized.
#include "shell/ui/posxs_login.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/session.h"
#include "core/ui/boxkeys.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "shell/auth.h"
#include "widgets/ui/columnfit.h"

namespace till {

// The QPointer turns null once the dialog is destroyed, for example together with its first
// parent. The next call then builds a new one under the parent passed this time. While the dialog
// lives, later `parent` arguments are ignored.
TF_Posxs_Login* TF_Posxs_Login::instance(QWidget* parent)
{
    static QPointer<TF_Posxs_Login> one;
    if (!one)
        one = new TF_Posxs_Login(parent);
    return one;
}

QString TF_Posxs_Login::authorize(QWidget* parent, const QString& caption)
{
    TF_Posxs_Login* dlg = instance(parent);
    // Cleared before showing, so a supervisor from an earlier run can never be returned for this
    // one.
    dlg->authorizedBy_.clear();
    // The caption replaces the default title and is also what btnOKClick passes to tryAuthorize as
    // the thing being authorized.
    dlg->setWindowTitle(caption);
    // A box over the selling window: a scan typed meanwhile is looked up once it has gone.
    runBox(dlg, BoxKeys::Entry);
    // This is still empty unless btnOKClick accepted a supervisor while runBox was running.
    return dlg->authorizedBy_;
}

TF_Posxs_Login::TF_Posxs_Login(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("退货-柜长授权"));
    comAdmin = new QComboBox(this);
    comAdmin->setObjectName(QStringLiteral("comAdmin"));
    comAdmin->setMinimumWidth(180);
    tpwd = new QLineEdit(this);
    tpwd->setObjectName(QStringLiteral("tpwd"));
    tpwd->setEchoMode(QLineEdit::Password);
    // The password box is tied to the jxc_admin.a_pwd column, the same one the password-change and
    // lock dialogs use.
    fitColumn(tpwd, "jxc_admin", "a_pwd");
    btnOK = new QPushButton(QStringLiteral("确定(F5)"), this);
    btnCancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    clickOnlyButtons({btnOK, btnCancel});
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("柜长："), comAdmin);
    form->addRow(QStringLiteral("密码："), tpwd);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(20, 20, 20, 14);
    all->addLayout(form);
    all->addSpacing(10);
    all->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TF_Posxs_Login::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TF_Posxs_Login::btnCancelClick);
    // KeyPreview hands key events to FormKeyDown before the child widgets see them. A true result
    // consumes the key.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Posxs_Login::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TF_Posxs_Login::FormActivate()
{
    applyFontSize(this);
    adjustSize();
    // The size is fixed only after applyFontSize and adjustSize, so the dialog first fits the
    // current font and then can no longer be resized.
    setFixedSize(sizeHint());
    centreOnOwner(this);
    comAdmin->clear();
    // The supervisor list is reloaded on every show, so changes made between uses appear. The
    // first entry is selected, or none (-1) when the list is empty.
    comAdmin->addItems(supervisorList());
    comAdmin->setCurrentIndex(comAdmin->count() > 0 ? 0 : -1);
    tpwd->clear();
    tpwd->setFocus();
    authorizedBy_.clear();
}

void TF_Posxs_Login::btnOKClick()
{
    // Both the selected name and the typed password go to tryAuthorize. The window title tells it
    // what the authorization is for.
    const PasswordAnswer answer = tryAuthorize(comAdmin->currentText(), tpwd->text(), windowTitle());
    if (answer.accepted) {
        authorizedBy_ = answer.who;
        accept();
        return;
    }
    // When refused, the message is shown and the password is cleared for another try. The dialog
    // stays open and authorizedBy_ stays empty.
    showNotice(this, answer.message);
    tpwd->clear();
    tpwd->setFocus();
}

void TF_Posxs_Login::btnCancelClick()
{
    reject();
}

bool TF_Posxs_Login::FormKeyDown(QKeyEvent* event)
{
    // okCancelKeys routes its OK and cancel keys to the same handlers as the buttons, so a key
    // behaves exactly like a click.
    return okCancelKeys(
        event, [this] { btnOKClick(); }, [this] { btnCancelClick(); });
}

} // namespace till
