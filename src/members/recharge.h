// Member recharge and opening charge: the bonus rule of the discount mode, the member-ledger, cash and balance rows,
// the receipt.
#pragma once
#include <QString>

#include "report/report.h"

namespace till {

extern const char* const kMsgRechargeZero;         // "储值金额不能为零！"
extern const char* const kMsgRechargeNegative;     // "储值金额不能为负数！" (an opening charge)
extern const char* const kMsgChargeShort;          // "付款金额不足，不能保存！"
extern const char* const kMsgRechargeDone;         // "会员充值成功！"
extern const char* const kMsgRechargeNoMode;       // the member's discount mode row is missing
extern const char* const kMsgRechargeNoSuchMember; // the member row is gone

// A member discount mode as a recharge uses it (jxc_hyyh).
struct RechargeMode {
    bool found = false;
    QString hh_sn;
    QString hh_name;
    double multiplier = 0; // hh_yh1
    int kind = 0;          // hh_zl: 0 multiplier, 2 rule table, others no bonus
};
RechargeMode rechargeMode(const QString& modeSn);

// What the recharge dialog shows of the member (TF_Hyxf activation).
struct RechargeMember {
    QString hy_sn, hy_bh, hy_name;
    double balance = 0; // hy_zhje
    RechargeMode mode;
};
// Throws TillError(kMsgRechargeNoSuchMember) when the member does not exist.
RechargeMember loadRechargeMember(const QString& memberSn);

// "实际续费" for `amount`: the amount times the mode's multiplier.
double actualRecharge(double amount, const RechargeMode& mode);

// The bonus a recharge (or an opening charge) of `amount` earns under `mode`.
struct RechargeBonus {
    double now = 0;        // credited with the recharge (xf_yhje)
    int kind = 0;          // hs_zsfs of the rule: 0 at once, 1-4 instalments
    double instalment = 0; // hs_myje
    double toRelease = 0;  // hs_zsje of an instalment plan
    QString note;          // the rule's hs_note (instalment kinds)
    QString startDate;     // xf_zsrq: the recharge date when a rule applied
    bool instalments() const { return kind != 0; }
    // What the balance grows by now.
    double credit(double amount) const { return instalments() ? amount : amount + now; }
};
// Kind 0: the bonus is `actual` - `amount` (what "实际续费" was typed as). Kind 2: the first rule
// of jxc_hyczzs for exactly `amount`, none when there is none. Other kinds: no bonus.
RechargeBonus rechargeBonus(const RechargeMode& mode, double amount, double actual, const QString& today);

// What the charge window took.
struct ChargeTenders {
    double cash = 0;   // tfkje
    double card = 0;   // tyhk
    double wechat = 0; // twx
    double alipay = 0; // tzfb
    double paid() const;
    // Change: paid - amount, at two decimals.
    double change(double amount) const;
};

struct RechargeInput {
    QString memberSn;
    double amount = 0; // tje
    double actual = 0; // tsjje (kind-0 modes take their bonus from it)
    QString note;      // tnote
    ChargeTenders tenders;
    QString operatorName;
};
struct RechargeResult {
    QString docNumber;  // the "XF" number
    double bonus = 0;   // credited now
    double points = 0;  // given with the recharge
    double balance = 0; // hy_zhje after it
    double pointsBalance = 0;
};
// Checks the amount, the tenders and the member's discount mode, then books the recharge in one
// transaction: the "XF" member-ledger row, the cash journal row and running balance of "现金",
// the stored value, and (points rule jf_jfgz "0") points and level. A negative amount is booked
// the same way (money paid out, the balance lowered, points taken back) as long as the stored
// value stays at 0 or above. Throws TillError with the message to show; nothing is written then.
// The SMS and the receipt are the caller's, after.
RechargeResult saveRecharge(const RechargeInput& in);
// Before the charge window opens: the refusal of a negative recharge that would take the stored
// value below zero (the message names the balance), else empty.
QString rechargeBalanceRefusal(const QString& memberSn, double amount, double actual);

// The opening stored value of a member registered in the caller's transaction: the "XF" row
// "会员开户时充值", the cash journal, and the balance set to what the mode and rule give.
struct OpeningCharge {
    QString memberSn;
    QString memberName;
    QString modeSn;
    double amount = 0;
    ChargeTenders tenders;
    QString operatorName;
};
struct OpeningChargeResult {
    QString docNumber;
    double balance = 0;
};
OpeningChargeResult bookOpeningCharge(const OpeningCharge& in);

// The recharge receipt of "XF" number `docNumber`: report/hyxf (80 mm) or report/hyxf58, with the
// ledger row and the member's card number, name, balance and points.
FilledReport rechargeReceipt(const QString& docNumber, bool narrow);

} // namespace till
