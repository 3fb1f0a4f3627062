// The recharge dialog: shows the member, takes the amount through the charge window and books the recharge.
#include "members/ui/hyxf.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/tillapplication.h"
#include "members/sms.h"
#include "members/ui/hygl_sf.h"
#include "widgets/ui/moneyedit.h"

namespace till {

// Creates four member labels (card, name, balance, recharge mode), the typed and actual amount
// edits and the note. The member itself loads on every show, not here.
TF_Hyxf::TF_Hyxf(const QString& memberSn, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      memberSn_(memberSn)
{
    setWindowTitle(QStringLiteral("储值续费"));
    setObjectName(QStringLiteral("TF_Hyxf"));
    member_ = MemberLabels(
        this, {{"会员卡号：", "hy_bh"}, {"会员姓名：", "hy_name"}, {"卡内余额：", "hy_ye"}, {"优惠方式：", "hh_name"}},
        140);
    hy_bh = member_.label(0);
    hy_name = member_.label(1);
    hy_ye = member_.label(2);
    hh_name = member_.label(3);
    // tje holds the amount typed. tsjje holds the actual recharge, which is derived from tje and
    // mode_ but is not read-only, so it can also be changed by hand.
    tje = new MoneyEdit(QStringLiteral("0.00;-0.00"), 2, 8, this);
    tje->setObjectName(QStringLiteral("tje"));
    tsjje = new MoneyEdit(QStringLiteral("0.00;-0.00"), 2, 8, this);
    tsjje->setObjectName(QStringLiteral("tsjje"));
    tnote = new QLineEdit(this);
    tnote->setObjectName(QStringLiteral("tnote"));
    tnote->setMaxLength(64);
    chkXp = new QCheckBox(QStringLiteral("保存后打印小票(F4)"), this);
    chkXp->setObjectName(QStringLiteral("chkXp"));
    btnSave = new QPushButton(QStringLiteral("保存(F5)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("退出(Esc)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    clickOnlyButtons({btnSave, btnExit});

    auto* card = new QGroupBox(QStringLiteral("会员卡信息"), this);
    member_.addAsColumn(new QGridLayout(card));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("续费金额："), this), 0, 0, Qt::AlignRight);
    grid->addWidget(tje, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("实际续费："), this), 1, 0, Qt::AlignRight);
    grid->addWidget(tsjje, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("备注信息："), this), 2, 0, Qt::AlignRight);
    grid->addWidget(tnote, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkXp);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(20, 16, 20, 14);
    all->addWidget(card);
    all->addLayout(grid);
    all->addLayout(buttons);

    // Connected to textEdited rather than textChanged, so only user typing recomputes the actual
    // amount. The setValue calls in FormActivate leave tsjje alone.
    connect(tje, &QLineEdit::textEdited, this, &TF_Hyxf::tjePropertiesChange);
    connect(btnSave, &QPushButton::clicked, this, &TF_Hyxf::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Hyxf::btnExitClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Hyxf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Reloads the member on every show. If the load fails, the error is reported and the previous
// labels and mode_ remain, while the amounts and the note are still cleared.
void TF_Hyxf::FormActivate()
{
    applyFontSize(this);
    adjustSize();
    centreOnOwner(this);
    try {
        const RechargeMember m = loadRechargeMember(memberSn_);
        member_.show({m.hy_bh, m.hy_name, numText(m.balance), m.mode.hh_name});
        // mode_ drives actualRecharge in tjePropertiesChange, so it must be set before the cashier
        // types an amount.
        mode_ = m.mode;
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    tje->setValue(0);
    tsjje->setValue(0);
    tnote->clear();
    tje->focusAndSelect();
}

void TF_Hyxf::tjePropertiesChange()
{
    // Recomputes the actual recharge from the typed amount and mode_, overwriting any hand edit of
    // tsjje.
    tsjje->setValue(actualRecharge(tje->value(), mode_));
}

void TF_Hyxf::btnSaveClick()
{
    const double amount = tje->value();
    // A zero amount is refused before any lookup; negative amounts go on to the balance check.
    if (amount == 0) {
        showNotice(this, QString::fromUtf8(kMsgRechargeZero));
        tje->focusAndSelect();
        return;
    }
    // A negative recharge corrects a mistaken one, never below an empty card.
    QString refusal;
    try {
        // An empty refusal means the recharge may go ahead; otherwise the text is shown as the
        // notice. An exception here aborts the save.
        refusal = rechargeBalanceRefusal(memberSn_, amount, tsjje->value());
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    if (!refusal.isEmpty()) {
        showNotice(this, refusal);
        tje->focusAndSelect();
        return;
    }
    // The charge window takes the typed amount, not the actual one. printOption is false because
    // this dialog prints through chkXp after booking.
    TF_Hygl_Sf charge(amount, false, this);
    if (charge.exec() != QDialog::Accepted)
        return; // nothing written; the dialog stays with what was typed
    RechargeInput in;
    in.memberSn = memberSn_;
    in.amount = amount;
    in.actual = tsjje->value();
    in.note = tnote->text();
    in.tenders = charge.charge().tenders;
    // The booking carries both amounts, the note, the tenders from the charge window and the
    // session user.
    in.operatorName = session().curUserName;
    try {
        result_ = saveRecharge(in);
    } catch (const TillError& e) {
        showNotice(this, e.message());
        return;
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    // The recharge is booked: the notice and the receipt follow and never undo it.
    sendRechargeSms(memberSn_, amount, result_.points, in.operatorName);
    if (chkXp->isChecked())
        prinXf(this, result_.docNumber, 1);
    accept();
}

void TF_Hyxf::btnExitClick()
{
    reject();
}

bool TF_Hyxf::FormKeyDown(QKeyEvent* event)
{
    // Enter in tje recomputes the actual amount before focus moves on. Enter never saves.
    if (isEnterKey(event)) {
        if (focusWidget() == tje)
            tjePropertiesChange();
        focusNextChild();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_F4:
        // F4 only ever checks the receipt box and never clears it.
        chkXp->setChecked(true);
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

} // namespace till
