// The open sale's member: the member panel's values, the bonus a sale would release, the basket priced for them.
#pragma once
#include <QString>

namespace till {

// The six labels of the selling window's member panel, with the keys behind them.
struct MemberPanel {
    QString hy_bh; // card number; not empty means a member is attached
    QString hy_name;
    QString hl_name; // level name
    QString hl_zk;   // level discount rate
    QString hy_jf;   // points
    QString hy_zhye; // stored value, with a purchase bonus this sale would release
    QString hy_sn;   // member key
    QString hl_sn;   // level key
};

// The purchase-released recharge bonus instalments (monthly and daily kinds) that a sale of the
// member on `today` ("yyyy-MM-dd") releases: the sum over every plan that is due.
double dueRechargeBonus(const QString& memberSn, const QString& today);

// The member panel for card number `number` (level, points, stored value plus due bonus).
// A member whose level row is missing shows no level name and the rate "1".
MemberPanel loadMemberPanel(const QString& number);

// Prices every non-gift line of the operator's basket again as a line entered now would be priced
// for `member` (no member when its hy_bh is empty), in one transaction.
void repriceBasket(const QString& docNumber, const QString& operatorName, const QString& warehouseSn,
                   const MemberPanel& member);

} // namespace till
