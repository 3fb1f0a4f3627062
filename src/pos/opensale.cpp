// The open sale value: member attachment and the inputs the logic takes from it.
#include "pos/opensale.h"

namespace till {

void OpenSale::clearMember()
{
    member = MemberPanel{};
    memberConfirmed = false;
}

void OpenSale::attachMember(const MemberPanel& m)
{
    member = m;
    memberConfirmed = !m.hy_bh.isEmpty() && !m.hy_zhye.isEmpty();
}

PriceInput OpenSale::priceInput(const GoodsCandidate& goods) const
{
    PriceInput in;
    in.goods = goods;
    in.warehouseSn = warehouseSn;
    in.memberNo = member.hy_bh;
    in.memberDiscount = member.hl_zk;
    return in;
}

HoldInput OpenSale::holdInput() const
{
    return HoldInput{docNumber, operatorName, salespersonSn, warehouseSn, member.hy_bh};
}

} // namespace till
