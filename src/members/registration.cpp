// Member registration: the statements that check and write a new jxc_hyxx row, its opening charge and points.
#include "members/registration.h"

#include <QSqlQuery>

#include "core/cleantext.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "database/pinyin.h"
#include "database/sqlsafe.h"
#include "ledgers/auditlog.h"
#include "ledgers/memberposting.h"
#include "ledgers/oplog.h"

using namespace Qt::StringLiterals;

namespace till {

// These texts are defined once here and declared extern in the header, so other files show the
// very same text.
const char* const kMsgCardNumberRequired = "会员编号必须填写！";
const char* const kMsgPasswordsDiffer = "两次密码输入不一致！";
const char* const kMsgNameRequired = "会员名称必须填写！";
const char* const kMsgCardNumberTaken = "会员卡号不能重复！";
const char* const kMsgLevelBandMissing = "会员卡级别设置有误，会员卡升级没有成功！";
const char* const kMsgMemberAdded = "会员添加成功！";
const char* const kPointsAuthCaption = "会员积分-柜长授权";
const char* const kMsgPointsNeedSupervisor = "会员积分大于0，需要柜长授权！";

namespace {

// Two tills taking the same new code at once: the loser takes the next one, a few times at most.
constexpr int kCodeAttempts = 20;

// The form's texts as they may be stored: without control characters, however they were typed or pasted.
RegistrationForm withCleanText(RegistrationForm f)
{
    // Only the listed text fields go through cleanText; numbers, flags and dates pass unchanged.
    // The form is taken by value, so the caller's copy keeps what was typed.
    for (QString* t : {&f.cardNumber, &f.name, &f.password, &f.passwordAgain, &f.sex, &f.mobile, &f.tele, &f.idKind,
                       &f.idNumber, &f.email, &f.address, &f.employer, &f.otherInfo, &f.note})
        *t = cleanText(*t);
    return f;
}

QString storedCardNumber(const RegistrationForm& f)
{
    // The text is cleaned, trimmed, passed through sqlSafeInput and then bindText, so the
    // duplicate check and the stored row compare the same text.
    return bindText(sqlSafeInput(cleanText(f.cardNumber).trimmed()));
}

bool cardNumberTaken(const QString& stored)
{
    // A non-empty first value means some row already has this hy_bh.
    return !getFirstValue(QStringLiteral("select hy_bh from jxc_hyxx where hy_bh=? limit 1"), {stored}).isEmpty();
}

QString dateText(const QDate& d)
{
    // An unset or invalid date is stored as an empty text instead of a formatted date.
    return d.isValid() ? fmtDate(d) : QStringLiteral("");
}

// The level stored at registration: the list's choice, or with automatic upgrade the band holding
// the points, else the lowest level, else "0".
QString registrationLevel(const RegistrationForm& f)
{
    // With automatic upgrade off, the level picked in the list is stored as it is, whatever the
    // points.
    if (!f.autoLevel)
        return bindText(f.levelSn);
    QString level = levelForPoints(f.points);
    // When no band holds the points, the level with the lowest hl_jfxx is taken, with ties broken
    // by id.
    if (level.isEmpty())
        level = getFirstValue(QStringLiteral("select hl_sn from jxc_hyfl order by hl_jfxx,id limit 1"));
    // If there are no level rows at all, "0" is stored.
    return level.isEmpty() ? QStringLiteral("0") : level;
}

} // namespace

QString checkRegistration(const RegistrationForm& typed)
{
    const RegistrationForm f = withCleanText(typed);
    // The checks stop at the first refusal. The two passwords are compared trimmed, so "abc " and
    // "abc" count as equal.
    if (f.cardNumber.trimmed().isEmpty())
        return QString::fromUtf8(kMsgCardNumberRequired);
    if (f.password.trimmed() != f.passwordAgain.trimmed())
        return QString::fromUtf8(kMsgPasswordsDiffer);
    if (f.name.trimmed().isEmpty())
        return QString::fromUtf8(kMsgNameRequired);
    // Only a negative opening value is refused; 0 passes and simply books no charge.
    if (f.openingValue < 0)
        return QString::fromUtf8(kMsgRechargeNegative);
    // The number is looked up as it would be stored, so a number that passes is one that can be stored.
    if (cardNumberTaken(storedCardNumber(f)))
        return QString::fromUtf8(kMsgCardNumberTaken);
    // An empty result means every check passed.
    return QString();
}

bool openingPointsNeedAuthorization(double points)
{
    // Rounding to 8 places first means binary noise does not demand a supervisor: 0.000000001
    // rounds to 0 and needs none, while 0.5 does.
    return roundTo(points, 8) > 0;
}

bool levelBandHolds(double points)
{
    // An empty level from levelForPoints means no band covers these points.
    return !levelForPoints(points).isEmpty();
}

RegistrationResult registerMember(const RegistrationForm& typed, const ChargeTenders& tenders,
                                  const QString& operatorName)
{
    const RegistrationForm f = withCleanText(typed);
    RegistrationResult r;
    // The opening value is rounded once, then used as the charge amount and, times the multiplier,
    // as the stored value.
    const double opening = roundTo(f.openingValue, 8);

    // Everything up to tx.commit() runs in this transaction. A TillError thrown earlier leaves it
    // uncommitted, so neither the row, the charge nor the log lines are stored.
    Transaction tx;
    // Checked again inside the transaction: another till may have stored the number since.
    const QString refusal = checkRegistration(f);
    if (!refusal.isEmpty())
        throw TillError(refusal);
    // Opening points above 0 are refused without a supervisor's name. The same rounded test
    // decides below whether the supervisor's log line is written.
    if (openingPointsNeedAuthorization(f.points) && f.pointsAuthorizedBy.isEmpty())
        throw TillError(QString::fromUtf8(kMsgPointsNeedSupervisor));

    const RechargeMode mode = rechargeMode(f.modeSn);
    // A recharge mode that is not found, or has multiplier 0, counts as multiplier 1. For example,
    // an opening value of 100 with multiplier 1.2 stores hy_zhje 120, but with multiplier 0 it
    // stores 100.
    const double multiplier = mode.found && mode.multiplier != 0 ? mode.multiplier : 1.0;
    // The card number is built by the same helper the duplicate check uses, so the stored hy_bh is
    // exactly the text that was checked.
    const QString card = storedCardNumber(f);
    // hy_jm is made from this already-processed name, not from the raw typed one.
    const QString name = bindText(sqlSafeInput(f.name.trimmed()));
    r.levelSn = registrationLevel(f);
    // This starts as the typed points only; the points earned on the opening value are added after
    // the charge.
    r.points = f.points;

    // hy_jf and hy_zjf both start at the typed points. hy_zhje already holds the multiplied
    // opening value. The running totals hy_ye, hy_zje, hy_cs, hy_cg, hy_syje and hy_xjsyje start
    // at 0.
    QVariantMap row{{u"hy_bh"_s, card},
                    {u"hy_name"_s, name},
                    {u"hy_jm"_s, bindText(nameInitials(name))},
                    {u"hy_mm"_s, bindText(sqlSafeInput(f.password.trimmed()))},
                    {u"hy_note"_s, bindText(sqlSafeInput(f.note.trimmed()))},
                    {u"hy_tele"_s, bindText(sqlSafeInput(f.tele))},
                    {u"hy_mobile"_s, bindText(sqlSafeInput(f.mobile))},
                    {u"hy_email"_s, bindText(sqlSafeInput(f.email))},
                    {u"hy_zjlx"_s, bindText(sqlSafeInput(f.idKind))},
                    {u"hy_zjhm"_s, bindText(sqlSafeInput(f.idNumber))},
                    {u"hy_dwzy"_s, bindText(sqlSafeInput(f.employer))},
                    {u"hy_address"_s, bindText(sqlSafeInput(f.address))},
                    {u"hy_qtxx"_s, bindText(sqlSafeInput(f.otherInfo))},
                    {u"hl_sn"_s, r.levelSn},
                    {u"hh_sn"_s, bindText(f.modeSn)},
                    {u"hy_jf"_s, f.points},
                    {u"hy_zjf"_s, f.points},
                    {u"hy_zhje"_s, roundTo(opening * multiplier, 8)},
                    {u"hy_status"_s, f.enabled ? 1 : 0},
                    {u"hy_sj"_s, f.autoLevel ? 1 : 0},
                    {u"hy_qx"_s, f.hasExpiry ? 1 : 0},
                    {u"hy_dqrq"_s, f.hasExpiry ? dateText(f.expiry) : QStringLiteral("")},
                    {u"hy_sr"_s, dateText(f.birthday)},
                    {u"hy_jrrq"_s, dateText(f.joined)},
                    {u"hy_fsn"_s, QStringLiteral("")},
                    {u"hy_sex"_s, bindText(f.sex)},
                    {u"hy_ye"_s, 0},
                    {u"hy_zje"_s, 0},
                    {u"hy_cs"_s, 0},
                    {u"hy_cg"_s, 0},
                    {u"hy_syje"_s, 0},
                    {u"hy_xjsyje"_s, 0}};
    // The member code is claimed by the row itself (hy_sn and hy_bh are unique).
    for (int attempt = 0;; ++attempt) {
        // Each attempt takes a fresh code. The insert itself is what claims it, so two tills that
        // drew the same code cannot both succeed.
        r.memberSn = newSerialCode(QStringLiteral("jxc_hyxx"), QStringLiteral("hy_sn"));
        row.insert(QStringLiteral("hy_sn"), r.memberSn);
        if (tryInsertRow(QStringLiteral("jxc_hyxx"), row))
            break;
        // After a failed insert the card number is looked up again. If it is now held, the failure
        // came from hy_bh, and a new code would not help.
        if (cardNumberTaken(card))
            throw TillError(QString::fromUtf8(kMsgCardNumberTaken));
        // Otherwise the collision was on hy_sn, and another code is tried. This allows at most
        // kCodeAttempts (20) inserts in total.
        if (attempt + 1 >= kCodeAttempts)
            throw TillError(QStringLiteral("会员编号生成失败，请重新保存！"));
    }
    // This is the balance as written in the row. When an opening charge is booked, the charge's
    // own balance replaces it.
    r.balance = roundTo(opening * multiplier, 8);

    // With an opening value of 0 no charge is booked, chargeDocNumber stays empty and no points
    // are earned on it.
    if (opening > 0) {
        OpeningCharge charge;
        charge.memberSn = r.memberSn;
        charge.memberName = name;
        charge.modeSn = f.modeSn;
        // The charge is booked with the unmultiplied opening value.
        charge.amount = opening;
        charge.tenders = tenders;
        charge.operatorName = operatorName;
        const OpeningChargeResult c = bookOpeningCharge(charge);
        r.chargeDocNumber = c.docNumber;
        r.balance = c.balance;

        // Points for the stored value when points are earned on recharges (jf_jfgz "0").
        const double perPoint = toNum(params().jf_mfje);
        // Points are earned only when jf_jfgz is "0" and jf_mfje is above 0. For example, an
        // opening value of 250 with jf_mfje 100 gives 2.5, which cutTo reduces to 0 decimal
        // places.
        if (params().jf_jfgz.trimmed() == QLatin1String("0") && perPoint > 0) {
            r.openingPoints = cutTo(opening / perPoint, 0);
            if (f.autoLevel) {
                // With automatic upgrade on, the level is recomputed for the new points. An empty
                // answer keeps the level chosen at registration.
                const QString level = levelAfterPoints(r.memberSn, qint64(r.openingPoints));
                if (!level.isEmpty())
                    r.levelSn = level;
            }
            // The earned points are added to both the current points (hy_jf) and the total points
            // (hy_zjf). hl_sn is rewritten even when the level did not change.
            execSql(QStringLiteral("update jxc_hyxx set hy_zjf=hy_zjf+?,hy_jf=hy_jf+?,hl_sn=? where hy_sn=?"),
                    {r.openingPoints, r.openingPoints, r.levelSn, r.memberSn});
            r.points = roundTo(r.points + r.openingPoints, 8);
        }
    }
    addLog(QStringLiteral("新添加会员：") + card);
    // The extra log line naming the supervisor is written only when opening points needed one.
    if (openingPointsNeedAuthorization(f.points))
        addAuthorizedLog(QStringLiteral("新会员开户积分：会员") + card + QStringLiteral("，积分") + logNumber(f.points),
                         f.pointsAuthorizedBy);
    // Only here do the row, the charge, the points update and the logs become visible to other
    // tills, all at once.
    tx.commit();
    return r;
}

} // namespace till
