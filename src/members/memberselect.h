// Member lookup on the till: finding a member by card, phone or name with the password, and repricing the basket.
#pragma once
#include <QString>

#include "pos/salemember.h"

namespace till {

extern const char* const kMsgMemberNotFound;    // "会员不存在或密码错误，请重新输入！"
extern const char* const kMsgMemberExpired;     // "该会员已到期，不能使用！"
extern const char* const kMsgPanelWhileSelling; // "正在销售商品，不能隐藏会员信息！"
extern const char* const kMsgRechargeNoMember;  // "请先选中会员，然后才能充值！"
// The longest card number, phone or name the selection takes (the box "会员卡号或电话：").
extern const int kMemberKeyLength;

// The card number of the first active member (by id) whose card number, telephone, mobile,
// name initials or name is `typedNumber` and whose password is `typedPassword`; empty when none.
QString findMember(const QString& typedNumber, const QString& typedPassword);

// Whether the member `memberSn` has a password (a non-empty hy_mm), and whether `typedPassword`
// is it, compared the way the member selection compares it (as typed, or through either
// sanitiser). A member without a password matches only an empty one.
bool memberHasPassword(const QString& memberSn);
bool memberPasswordMatches(const QString& memberSn, const QString& typedPassword);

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
