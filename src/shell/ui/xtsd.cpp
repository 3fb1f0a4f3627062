// Screen lock: a borderless window that ignores every way out but the password.
#include "shell/ui/xtsd.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "shell/auth.h"
#include "shell/ui/pictures.h"
#include "widgets/ui/columnfit.h"

namespace till {

// The window is frameless and stays on top, so it has no title-bar close button. All children
// below are placed at absolute positions inside its fixed 504x294 size.
TF_Xtsd::TF_Xtsd(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFixedSize(504, 294);
    Image1 = new TillPicture(TillPicture::Lock, this);
    // The picture is created first and covers the whole dialog, so every child created later
    // paints above it.
    Image1->setGeometry(rect());

    // White text on the picture, whatever the skin says about labels.
    const QString onPicture = QStringLiteral("QLabel { color: white; background: transparent; }");
    auto* who = new QLabel(QStringLiteral("操作员："), this);
    who->setStyleSheet(onPicture);
    who->setGeometry(170, 96, 110, 32);
    lAdmin = new QLabel(this);
    lAdmin->setObjectName(QStringLiteral("lAdmin"));
    lAdmin->setStyleSheet(onPicture);
    lAdmin->setGeometry(280, 96, 200, 32);
    auto* pwd = new QLabel(QStringLiteral("密    码："), this);
    pwd->setStyleSheet(onPicture);
    pwd->setGeometry(170, 144, 110, 32);
    tpwd = new QLineEdit(this);
    tpwd->setObjectName(QStringLiteral("tpwd"));
    tpwd->setEchoMode(QLineEdit::Password);
    fitColumn(tpwd, "jxc_admin", "a_pwd");
    tpwd->setGeometry(280, 144, 190, 32);
    btnOK = new QPushButton(QStringLiteral("解    锁(F5)"), this);
    clickOnlyButtons({btnOK});
    btnOK->setGeometry(280, 204, 190, 38);

    connect(btnOK, &QPushButton::clicked, this, &TF_Xtsd::btnOKClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Xtsd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TF_Xtsd::FormActivate()
{
    applyFontSize(this);
    // The lock is centred on the screen rather than on its owner.
    centreOnScreen(this);
    // The operator shown is the session's current user, the one whose password tryUnlock checks.
    lAdmin->setText(session().curUserName);
    tpwd->clear();
    tpwd->setFocus();
}

void TF_Xtsd::btnOKClick()
{
    const PasswordAnswer answer = tryUnlock(tpwd->text());
    if (answer.accepted) {
        // unlocked_ is set before accept(), so closeEvent lets the close go through.
        unlocked_ = true;
        accept();
        return;
    }
    showNotice(this, answer.message);
    tpwd->clear();
    tpwd->setFocus();
}

// Left empty on purpose: Esc and any other reject() call leave the lock open on screen.
void TF_Xtsd::reject() {}

// Close requests, such as Alt+F4 from the window manager, are ignored until the password has been
// accepted.
void TF_Xtsd::closeEvent(QCloseEvent* event)
{
    if (unlocked_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

bool TF_Xtsd::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F5:
        btnOKClick();
        return true;
    // These keys are swallowed (true) so they reach neither the password box nor the dialog's own
    // default handling.
    case Qt::Key_F4:     // also Alt+F4
    case Qt::Key_Escape: // no cancel key
    case Qt::Key_Return: // Enter does not unlock either
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

} // namespace till
