// Member registration: the checks of the form, the new jxc_hyxx row with its opening charge, points and log line.
#pragma once
#include <QDate>
#include <QString>

#include "members/recharge.h"

namespace till {

extern const char* const kMsgCardNumberRequired;   // "会员编号必须填写！"
extern const char* const kMsgPasswordsDiffer;      // "两次密码输入不一致！"
extern const char* const kMsgNameRequired;         // "会员名称必须填写！"
extern const char* const kMsgCardNumberTaken;      // "会员卡号不能重复！"
extern const char* const kMsgLevelBandMissing;     // "会员卡级别设置有误，会员卡升级没有成功！"
extern const char* const kMsgMemberAdded;          // "会员添加成功！"
extern const char* const kPointsAuthCaption;       // "会员积分-柜长授权"
extern const char* const kMsgPointsNeedSupervisor; // opening points above 0 without a supervisor

// What the registration dialog holds.
struct RegistrationForm {
    QString cardNumber; // hy_bh
    QString name;       // hy_name
    double points = 0;  // hy_jf
    bool hasExpiry = false;
    QDate expiry;
    QString password, passwordAgain;
    bool enabled = true;     // chkStatus
    bool autoLevel = true;   // chkSj
    QString modeSn;          // comHyyh
    QString levelSn;         // comHyfl
    double openingValue = 0; // hy_zhje
    QString sex;
    QDate birthday;
    QString mobile, tele, idKind, idNumber, email, address, employer, otherInfo, note;
    QDate joined;
    // The supervisor who allowed opening points above 0; empty when nobody did.
    QString pointsAuthorizedBy;
};

// Points given at registration are value: above 0 they need a supervisor's authorization.
bool openingPointsNeedAuthorization(double points);

// The first refusal of the form in the dialog's order (card number, passwords, name, negative
// stored value, card number already used, compared in the form it is stored in); empty when none.
QString checkRegistration(const RegistrationForm& f);

// Whether some level band holds `points` (the points box's check while automatic upgrade is ticked).
bool levelBandHolds(double points);

struct RegistrationResult {
    QString memberSn;
    QString chargeDocNumber; // the opening charge's "XF" number, empty without one
    double balance = 0;      // stored value as stored
    double points = 0;       // points as stored (typed plus those given with the opening value)
    double openingPoints = 0;
    QString levelSn;
};

// Stores the member in one transaction: the checks again (opening points above 0 without
// f.pointsAuthorizedBy are refused), a member code no other till holds, the row, and with an
// opening stored value the charge (`tenders` from the charge window), its points and level, then
// the log line (and one naming the supervisor of the opening points). Throws TillError with the
// message to show; nothing is stored then.
RegistrationResult registerMember(const RegistrationForm& f, const ChargeTenders& tenders, const QString& operatorName);

} // namespace till
