// Member account posting of a stored sale or return: points, spending, visits, stored value, level, bonus release.
#pragma once
#include <QString>

namespace till {

extern const char* const kMsgCardWithoutMember; // "未选择会员，不能使用储值卡付款！"
extern const char* const kMsgCardAboveBalance;  // "储值卡付款金额超过会员卡余额，不能保存！"

// Posts POS document `docNumber` (head jxc_posxsd and lines jxc_posxssp already written) onto the
// account of member `memberSn`. `kind` is "XS" for a sale, "XT" for a return. Runs inside the
// caller's transaction (its own guard nests). A sale releases the member's due purchase bonus
// instalments first and debits the stored-value tender; a card amount above the balance raises
// TillError(kMsgCardAboveBalance) and the caller's transaction rolls back.
void postMemberAccount(const QString& docNumber, const QString& memberSn, const QString& kind,
                       const QString& operatorName);

// Releases the purchase-bound recharge bonus instalments (monthly kind 2, daily kind 4) that are
// due on `today` ("yyyy-MM-dd") for sale `docNumber`: one ledger row per plan, the plans move on,
// the stored value grows by all released instalments, and the sale is marked pos_zftype '1'.
// Answers the amount credited.
double releasePurchaseBonus(const QString& docNumber, const QString& memberSn, const QString& today,
                            const QString& operatorName);

// hy_ye := (whole part of hy_zje) modulo jf_mfje, when the remainder is kept (jf_yelj) and points
// are earned by spending (jf_mfje).
void updatePointRemainder(const QString& memberSn);

// The level of the points range holding `totalPoints`; empty when none.
QString levelForPoints(double totalPoints);
// The member's level after adding `points`: with automatic level change (hy_sj) the level whose
// range holds hy_zjf + points (empty when none), otherwise the current level.
QString levelAfterPoints(const QString& memberSn, qint64 points);

} // namespace till
