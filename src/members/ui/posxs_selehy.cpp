// Member selection: looks the member up, reprices the basket and returns the choice as selection().
#include "members/ui/posxs_selehy.h"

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
#include "core/ui/tillapplication.h"
#include "widgets/ui/columnfit.h"

namespace till {

// Keeps the sale number and the warehouse for selectMember. The card field is capped at
// kMemberKeyLength, and the password field is sized to its stored column.
TF_Posxs_SeleHy::TF_Posxs_SeleHy(const QString& docNumber, const QString& warehouseSn, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      docNumber_(docNumber), warehouseSn_(warehouseSn)
{
    setWindowTitle(QStringLiteral("选择会员"));
    setObjectName(QStringLiteral("TF_Posxs_SeleHy"));
    tbh = new QLineEdit(this);
    tbh->setObjectName(QStringLiteral("tbh"));
    tbh->setMaxLength(kMemberKeyLength);
    tpwd = new QLineEdit(this);
    tpwd->setObjectName(QStringLiteral("tpwd"));
    fitColumn(tpwd, "jxc_hyxx", "hy_mm");
    tpwd->setEchoMode(QLineEdit::Password);
    btnSave = new QPushButton(QStringLiteral("确定(F5)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("取消(Esc)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    clickOnlyButtons({btnSave, btnExit});

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员卡号或电话："), tbh);
    form->addRow(QStringLiteral("请输入会员密码："), tpwd);
    auto* hint = new QLabel(QStringLiteral("若会员编号为空，则删除已选会员"), this);
    hint->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(20, 18, 20, 14);
    all->addLayout(form);
    all->addWidget(hint);
    all->addSpacing(8);
    all->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TF_Posxs_SeleHy::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Posxs_SeleHy::btnExitClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Posxs_SeleHy::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Each show clears both fields and result_, so after a reopened and cancelled dialog, selection()
// reads empty rather than the earlier member.
void TF_Posxs_SeleHy::FormActivate()
{
    applyFontSize(this);
    adjustSize();
    // Fixes the size at the hint computed after the font change.
    setFixedSize(sizeHint());
    centreOnOwner(this);
    tbh->clear();
    tpwd->clear();
    result_ = MemberSelectResult{};
    tbh->setFocus();
}

void TF_Posxs_SeleHy::btnSaveClick()
{
    // result_ is cleared first, so a refusal or an exception never leaves a stale selection
    // readable.
    result_ = MemberSelectResult{};
    MemberSelectInput in;
    in.number = tbh->text();
    in.password = tpwd->text();
    in.docNumber = docNumber_;
    in.operatorName = session().curUserName;
    in.warehouseSn = warehouseSn_;
    MemberSelectResult r;
    try {
        // The number is not checked here; an empty one still reaches selectMember, which reports
        // the outcome in the result.
        r = selectMember(in);
    } catch (const std::exception& e) {
        // When reportUncaught returns true the dialog closes as rejected; otherwise it stays open
        // for another try.
        if (reportUncaught(e))
            reject();
        return;
    }
    // A refusal is shown and the dialog stays open with the fields as typed.
    if (!r.ok()) {
        showNotice(this, r.refusal);
        return;
    }
    result_ = r;
    accept();
}

void TF_Posxs_SeleHy::btnExitClick()
{
    reject();
}

bool TF_Posxs_SeleHy::FormKeyDown(QKeyEvent* event)
{
    if (isEnterKey(event)) {
        // Enter on a focused button presses it; in a field it moves on.
        if (focusWidget() == btnSave)
            btnSaveClick();
        else if (focusWidget() == btnExit)
            btnExitClick();
        else if (focusWidget() == tbh)
            tpwd->setFocus(Qt::TabFocusReason);
        else
            focusNextChild();
        return true;
    }
    // F5 saves from any field, including the password field, where Enter only moves focus.
    switch (event->key()) {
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

} // namespace till
