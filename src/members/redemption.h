// Points redemption for gifts: member lookup with the period limit, the gift picker, the working lines and the
// confirmation.
#pragma once
#include <QDate>
#include <QList>
#include <QString>

#include "database/db.h"

namespace till {

extern const char* const kMsgRedeemNoMember; // "该会员信息不存在，请重新输入！"
extern const char* const kMsgRedeemAgain; // "当前会员在规则时间段内已经兑换过赠品，不能重复兑换！"
extern const char* const kMsgRedeemPickMember;      // "请先选择会员！"
extern const char* const kMsgRedeemGiftShort;       // "该赠品数量不足，不能兑换！"
extern const char* const kMsgRedeemWalkInGift;      // "普通顾客只能兑换积分为0的商品！"
extern const char* const kMsgRedeemWalkInPoints;    // "您只能兑换积分为0的商品！"
extern const char* const kMsgRedeemChooseMember;    // "请选择会员！"
extern const char* const kMsgRedeemPointsShort;     // "积分不足，不能兑换！"
extern const char* const kMsgRedeemQuantity;        // "数量必须大于0！"
extern const char* const kMsgRedeemDeleteLine;      // "您确定要删除赠品信息吗！"
extern const char* const kMsgRedeemUnsaved;         // "当前单据还未保存，是否保存？"
extern const char* const kMsgRedeemDone;            // "赠品兑换成功！"
extern const char* const kMsgRedeemNoWalkInAccount; // walk-in redemption without the "100001" member row

// Who works on a redemption: its lines are this operator's at this till.
struct RedemptionOwner {
    QString docNumber;
    QString operatorName;
    QString till;
};

// A fresh "DH" number for today.
QString newRedemptionNumber();

// The member found by `setHyxx`.
struct RedemptionMember {
    QString refusal; // "该会员信息不存在，请重新输入！" when none; kMsgMemberNotFound for a wrong password
    // The member has a password and none was typed: the window asks for it (nothing else is filled).
    bool passwordAsked = false;
    QString hy_sn, hy_bh, hy_name, hl_name;
    double points = 0;
    // The member redeemed within the limit period of jf_icktype: the notice to show, and the mark.
    bool redeemedInPeriod = false;
    QString periodNotice;
};
// An enabled member whose card number, telephone or mobile is `typed` (made SQL-safe first). Points
// are the member's: a member with a password is found only with that password (`password`, as the
// member selection takes it).
RedemptionMember findRedemptionMember(const QString& typed, const QString& password, const QDate& today);
// The date of the member's redemption within the limit period ending `today`, empty when none
// (or when jf_icktype is "0").
QString redeemedWithinPeriod(const QString& memberSn, const QDate& today);

// One gift of the picker: gift goods in use with a stock row in the warehouse.
struct GiftRow {
    QString g_sn, g_jm, g_name, dw_name, gg_name, color_name;
    double points = 0; // g_zpjf
    double stock = 0;  // kc_sl
};
QList<GiftRow> giftsInWarehouse(const QString& warehouseSn);

// A working line.
struct RedemptionLine {
    qint64 id = 0;
    QString g_sn, g_name;
    double points = 0;   // dh_zpjf
    double quantity = 0; // dh_sl
    double total = 0;    // dh_jf
};
QList<RedemptionLine> redemptionLines(const RedemptionOwner& o);
// The same lines as the window's grid keeps them, every column by name; with `lineId` only that
// line (none when it is gone): what adding a gift, a quantity or a deletion changed.
ValueRows redemptionGridRows(const RedemptionOwner& o, qint64 lineId = 0);

// Adds one of gift `goodsSn` (another unit when the line exists). Refuses (TillError) a gift with
// less than 1 in stock in the warehouse, and a gift worth points for a walk-in customer. When
// another till or operator holds the number, the lines move to a new number first: answers the
// number the lines are under and the line that took the gift.
struct GiftAdded {
    QString docNumber;
    qint64 lineId = 0;
};
GiftAdded addGift(const RedemptionOwner& o, const QString& goodsSn, const QString& warehouseSn, bool walkIn);
// Sets the quantity of the owner's line `lineId`; refuses a quantity ≤ 0 (kMsgRedeemQuantity).
void setGiftQuantity(const RedemptionOwner& o, qint64 lineId, double quantity);
void deleteGiftLine(const RedemptionOwner& o, qint64 lineId);
// Deletes every working line of the owner's document (closing without saving).
void discardRedemption(const RedemptionOwner& o);

// Lines an operator's redemption at this till left behind when the program ended without the
// closing question (a crash, a power cut): the newest number they stand under and how many
// gifts; no lines when there are none.
struct LeftRedemption {
    QString docNumber;
    int lines = 0;
};
LeftRedemption leftRedemption(const QString& operatorName, const QString& till);
extern const char* const kMsgRedeemLeftLines; // the question whether to go on with them
QString leftRedemptionQuestion(const LeftRedemption& left);
// Goes on with them: every left line under the newest number, one line per gift; answers the number.
QString resumeRedemption(const QString& operatorName, const QString& till);
// Drops them.
void discardLeftRedemption(const QString& operatorName, const QString& till);

struct RedemptionInput {
    RedemptionOwner owner;
    QString memberSn;            // empty for a walk-in customer
    bool walkIn = false;         // chkGk
    bool markedRedeemed = false; // the lookup found a redemption within the period
    QString warehouseSn;
    QDate today;
    QString memberPassword; // the password the member gave at the lookup
};
struct RedemptionResult {
    QString docNumber; // the number the head was stored under
    double points = 0;
    double quantity = 0;
    int ledgerRows = 0;
};
// Confirms the redemption in one transaction: the member's password (when the member has one), the
// period limit, the points and every gift's stock
// are checked again as the transaction sees them and taken with conditional updates; the head,
// the expense row of the cost, the 'dh' goods-ledger rows (one per gift and batch: each gift is
// taken from the warehouse's batches earliest expiry first, unexpired before expired, and the row
// carries the batch), warehouse, goods and batch stock, the moving average, the log line and the
// month rows are written, and the lines stop being working lines.
// Throws TillError with the message to show; nothing is written then. Answers an empty docNumber
// when there are no lines.
RedemptionResult confirmRedemption(const RedemptionInput& in);

} // namespace till
