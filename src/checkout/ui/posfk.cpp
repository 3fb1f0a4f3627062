// The pay command: batch-stock and below-cost checks, the drawer, and the payment dialog.
#include "checkout/ui/posfk.h"

#include "checkout/payment.h"
#include "checkout/ui/posxs_fk.h"
#include "core/ui/messages.h"
#include "core/ui/tillapplication.h"
#include "devices/drawer.h"
#include "devices/poscs.h"
#include "ledgers/auditlog.h"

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
    const bool drawerOpened = poscs().drawerOnPayment() && openQx();

    TF_Posxs_Fk dialog(ctx, parent);
    dialog.setPayOpen(true);
    dialog.exec();
    dialog.setPayOpen(false);
    const bool completed = dialog.saleCompleted();
    if (drawerOpened && !completed) {
        // The drawer stood open, yet no sale was taken: that is on record like the drawer key.
        try {
            recordDrawerWithoutSale(ctx.docNumber, true);
        } catch (const std::exception& e) {
            reportUncaught(e);
        }
    }
    return completed;
}

} // namespace till
