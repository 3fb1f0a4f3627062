// The pay command: batch-stock and below-cost checks, the drawer, and the payment dialog.
#include "checkout/ui/posfk.h"

#include "checkout/payment.h"
#include "checkout/ui/posxs_fk.h"
#include "core/ui/messages.h"
#include "devices/drawer.h"
#include "devices/poscs.h"

namespace till {

bool posFk(QWidget* parent, const PosFkContext& ctx)
{
    const PaymentPrecheck pre = checkBeforePayment(ctx.docNumber, ctx.warehouseSn);
    if (!pre.refusal.isEmpty()) {
        showNotice(parent, pre.refusal);
        return false;
    }
    for (const QString& question : pre.questions)
        if (!askYesNo(parent, question))
            return false;

    // The till may open the drawer as payment starts, before any amount is entered.
    if (poscs().drawerOnPayment())
        openQx();

    TF_Posxs_Fk dialog(ctx, parent);
    dialog.setPayOpen(true);
    dialog.exec();
    dialog.setPayOpen(false);
    return dialog.saleCompleted();
}

} // namespace till
