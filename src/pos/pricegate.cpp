// The price gate: one authorization rule for every price-lowering change, and the master price for the lowest
// discount.
#include "pos/pricegate.h"

#include "core/numbers.h"
#include "database/db.h"
#include "database/params.h"

namespace till {

const char* const kMsgNeedsSupervisor = "该操作需要柜长授权！";

bool needsAuthorization(PriceAction action)
{
    if (action == PriceAction::PermanentPrice)
        return true;
    return !params().discountsWithoutSupervisor();
}

QString authorizationCaption(PriceAction action)
{
    switch (action) {
    case PriceAction::PriceEdit:
        break;
    case PriceAction::Gift:
        return QStringLiteral("设为赠品-柜长授权");
    case PriceAction::GiftQuantity:
        return QStringLiteral("赠品数量-柜长授权");
    case PriceAction::PermanentPrice:
        return QStringLiteral("永久改价-柜长授权");
    }
    return QStringLiteral("修改售价-柜长授权");
}

double masterPrice(const QString& goodsSn, const QString& unit, double factor)
{
    if (factor != 1.0)
        return toNum(
            getFirstValue(QStringLiteral("select g_sj from jxc_goodsdw where g_sn=? and dw_name=? order by id limit 1"),
                          {goodsSn, unit}));
    return toNum(
        getFirstValue(QStringLiteral("select g_sj from jxc_goods where g_sn=? order by id limit 1"), {goodsSn}));
}

QString lowestDiscountText()
{
    const QString lowest = params().cs_zdzk.isEmpty() ? QStringLiteral("0") : params().cs_zdzk;
    return QStringLiteral("商品的最低折扣为：“") + lowest + QStringLiteral("”，") + QStringLiteral("\r\n\r\n") +
           QStringLiteral("打折率不能低于最低折扣！");
}

QString lowestDiscountRefusal(double price, double master)
{
    if (!(roundTo(master, 8) > 0))
        return QString();
    const double lowest = toNum(params().cs_zdzk);
    // At the two decimals a typed rate gives its price (19.99 at 0.85 is 16.99), so the lowest
    // rate itself is always allowed.
    if (roundTo(price, 8) < roundTo(master * lowest, 2))
        return lowestDiscountText();
    return QString();
}

} // namespace till
