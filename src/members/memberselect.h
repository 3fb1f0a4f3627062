// Member lookup on the till: finding a member by card, phone or name with the password, and repricing the basket.
#pragma once
#include <QString>

namespace till {

extern const char* const kMsgMemberNotFound;    // "会员不存在或密码错误，请重新输入！"
extern const char* const kMsgMemberExpired;     // "该会员已到期，不能使用！"
extern const char* const kMsgPanelWhileSelling; // "正在销售商品，不能隐藏会员信息！"
extern const char* const kMsgRechargeNoMember;  // "请先选中会员，然后才能充值！"
// The longest card number, phone or name the selection takes (the box "会员卡号或电话：").
extern const int kMemberKeyLength;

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

// The card number of the first active member (by id) whose card number, telephone, mobile,
// name initials or name is `typedNumber` and whose password is `typedPassword`; empty when none.
QString findMember(const QString& typedNumber, const QString& typedPassword);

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

// `btnSaveClick` of the member selection without the dialog.
struct MemberSelectInput {
    QString number;   // tbh as typed
    QString password; // tpwd as typed
    QString docNumber;
    QString operatorName;
    QString warehouseSn;
};
struct MemberSelectResult {
    QString refusal;      // a notice; the dialog stays open and nothing changed
    bool removed = false; // an empty number removed the member (panel empty)
    MemberPanel panel;    // the attached member
    bool ok() const { return refusal.isEmpty(); }
};
MemberSelectResult selectMember(const MemberSelectInput& in);

} // namespace till
