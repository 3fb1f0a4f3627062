// The selling window's member panel: the member chosen for the open sale, the panel or the key legend in
// the bottom row, and the system menu's member entries.
#include "counter/ui/posmainform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>

#include "core/numbers.h"
#include "core/ui/messages.h"
#include "members/memberphoto.h"
#include "members/ui/dhzp.h"
#include "members/ui/hygl_add.h"
#include "members/ui/hyxf.h"
#include "members/ui/posxs_selehy.h"

using namespace Qt::StringLiterals;

namespace till {

void TF_PosMainForm::showMember()
{
    const MemberPanel& m = sale_.member;
    hy_bh->setText(m.hy_bh);
    hy_name->setText(m.hy_name);
    hy_jf->setText(m.hy_jf);
    hl_name->setText(m.hl_name);
    hl_zk->setText(m.hl_zk);
    hy_zhye->setText(m.hy_zhye);
}

void TF_PosMainForm::posHy()
{
    // Opening the dialog withdraws the confirmation; only a confirmed choice gives it back.
    sale_.memberConfirmed = false;
    {
        TF_Posxs_SeleHy dialog(sale_.docNumber, sale_.warehouseSn, this);
        if (dialog.exec() == QDialog::Accepted) {
            sale_.attachMember(dialog.selection().panel);
            showMember();
        }
    }
    showMemberOrLegend();
    basketChanged(focusedLineId());
}

void TF_PosMainForm::showBottomPage(bool member)
{
    // The page going away is hidden first: for a moment both shown would ask for both widths at once.
    QWidget* in = member ? RzPanel_Bottom1 : RzPanel_Bottom2;
    QWidget* out = member ? RzPanel_Bottom2 : RzPanel_Bottom1;
    out->hide();
    in->show();
}

void TF_PosMainForm::showMemberOrLegend()
{
    const bool member = sale_.memberConfirmed;
    RzPanel_Bottom->show();
    showBottomPage(member);
    btnHelp1->setVisible(!member);
    btnHelp2->hide();
    const QPixmap photo(member ? memberPhotoForCard(sale_.member.hy_bh) : QString());
    hy_photo->setPixmap(photo.isNull() ? QPixmap()
                                       : photo.scaled(hy_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TF_PosMainForm::btnCloseClick()
{
    if (!basketEmpty()) {
        showNotice(this, QString::fromUtf8(kMsgPanelWhileSelling));
        return;
    }
    RzPanel_Bottom->hide();
    showBottomPage(false);
    sale_.clearMember();
    showMember();
    btnHelp1->hide();
    btnHelp2->show();
    tbh->setFocus();
}

void TF_PosMainForm::btnRhyaddClick()
{
    if (refusedOffline(u"增加会员"_s))
        return;
    TF_Hygl_Add dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        showNotice(this, QString::fromUtf8(kMsgMemberAdded));
}

void TF_PosMainForm::btnRhyxfClick()
{
    if (refusedOffline(u"会员充值"_s))
        return;
    if (!sale_.hasMember()) {
        showNotice(this, QString::fromUtf8(kMsgRechargeNoMember));
        return;
    }
    QString memberSn;
    try {
        memberSn = loadMemberPanel(sale_.member.hy_bh).hy_sn;
    } catch (const std::exception& e) {
        if (showError(this, e))
            endProgram();
        return;
    }
    TF_Hyxf dialog(memberSn, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    sale_.member.hy_zhye = numText(dialog.recharged().balance);
    sale_.memberConfirmed = true;
    hy_zhye->setText(sale_.member.hy_zhye);
    showNotice(this, QString::fromUtf8(kMsgRechargeDone));
}

void TF_PosMainForm::N6Click()
{
    if (refusedOffline(u"兑换赠品"_s))
        return;
    TF_Dhzp dialog(this);
    dialog.exec();
    tbh->setFocus();
}

} // namespace till
