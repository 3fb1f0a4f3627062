// Member lookup and selection: the lookup, the expiry rule and the member chosen for the sale.
#include "members/memberselect.h"

#include <QStringList>

#include "core/cleantext.h"
#include "core/clock.h"
#include "database/db.h"
#include "database/sqlsafe.h"
#include "pos/basketrows.h"
#include "pos/goodslookup.h"
#include "pos/pricing.h"
#include "shell/passwordguard.h"

namespace till {

const char* const kMsgMemberNotFound = "会员不存在或密码错误，请重新输入！";
const char* const kMsgMemberExpired = "该会员已到期，不能使用！";
const char* const kMsgPanelWhileSelling = "正在销售商品，不能隐藏会员信息！";
const char* const kMsgRechargeNoMember = "请先选中会员，然后才能充值！";
const int kMemberKeyLength = 32;

namespace {

// The forms a typed member field may be stored in: as typed, or through either sanitiser
// (registration stores card numbers and passwords through sqlSafeInput, the back office as typed).
QVariantList storedForms(const QString& typed)
{
    // Never a null text: that would be bound as NULL and match nothing.
    const QString t = bindText(typed.trimmed());
    QStringList forms{t};
    for (const QString& f : {sqlSafeInput(t), sqlSafe(t)})
        if (!forms.contains(f))
            forms << f;
    while (forms.size() < 3)
        forms << forms.front();
    return {forms.at(0), forms.at(1), forms.at(2)};
}

} // namespace

namespace {
// The active members the typed number finds, whatever their password.
QString findMemberAnyPassword(const QString& typedNumber)
{
    const QVariantList key = storedForms(typedNumber);
    QVariantList p;
    for (int column = 0; column < 5; ++column)
        p << key;
    return getFirstValue(QStringLiteral("select hy_bh from jxc_hyxx where hy_status<>0 and "
                                        "(hy_bh in (?,?,?) or hy_tele in (?,?,?) or hy_mobile in (?,?,?) or "
                                        "hy_jm in (?,?,?) or hy_name in (?,?,?)) order by id limit 1"),
                         p);
}
} // namespace

QString findMember(const QString& typedNumber, const QString& typedPassword)
{
    const QVariantList key = storedForms(typedNumber);
    const QVariantList pwd = storedForms(typedPassword);
    QVariantList p;
    for (int column = 0; column < 5; ++column)
        p << key;
    p << pwd;
    return getFirstValue(QStringLiteral("select hy_bh from jxc_hyxx where hy_status<>0 and "
                                        "(hy_bh in (?,?,?) or hy_tele in (?,?,?) or hy_mobile in (?,?,?) or "
                                        "hy_jm in (?,?,?) or hy_name in (?,?,?)) and coalesce(hy_mm,'') in (?,?,?) "
                                        "order by id limit 1"),
                         p);
}

bool memberHasPassword(const QString& memberSn)
{
    return !getFirstValue(QStringLiteral("select hy_sn from jxc_hyxx where hy_sn=? and coalesce(hy_mm,'')<>'' "
                                         "order by id limit 1"),
                          {bindText(memberSn)})
                .isEmpty();
}

bool memberPasswordMatches(const QString& memberSn, const QString& typedPassword)
{
    return !getFirstValue(QStringLiteral("select hy_sn from jxc_hyxx where hy_sn=? and coalesce(hy_mm,'') in (?,?,?) "
                                         "order by id limit 1"),
                          QVariantList{bindText(memberSn)} + storedForms(typedPassword))
                .isEmpty();
}

MemberSelectResult selectMember(const MemberSelectInput& in)
{
    MemberSelectResult r;
    if (in.number.trimmed().isEmpty()) {
        // The member leaves the sale: the lines go back to the prices without member.
        r.removed = true;
        repriceBasket(in.docNumber, in.operatorName, in.warehouseSn, MemberPanel{});
        return r;
    }
    // After wrong passwords in a row the box waits; nothing is looked up meanwhile.
    r.refusal = passwordWaitMessage(PasswordBox::Member);
    if (!r.refusal.isEmpty())
        return r;
    if (searchKeyTooLong(in.number.trimmed(), kMemberKeyLength)) {
        r.refusal = searchTooLongMessage(kMemberKeyLength);
        return r;
    }
    const QString number = findMember(in.number, in.password);
    if (number.isEmpty()) {
        r.refusal = QString::fromUtf8(kMsgMemberNotFound);
        // A card that exists with another password is a wrong password: counted and recorded.
        // A number that finds nobody is only a typing slip.
        if (!findMemberAnyPassword(in.number).isEmpty())
            r.refusal = passwordFailed(PasswordBox::Member, QStringLiteral("会员：") + in.number.trimmed(), r.refusal);
        return r;
    }
    passwordAccepted(PasswordBox::Member);
    const QString expiry =
        getFirstValue(QStringLiteral("select hy_dqrq from jxc_hyxx where hy_bh=? order by id limit 1"), {number})
            .trimmed();
    // The card is good through its expiry day.
    if (!expiry.isEmpty() && todayText() > expiry.left(10)) {
        r.refusal = QString::fromUtf8(kMsgMemberExpired);
        return r;
    }
    r.panel = loadMemberPanel(number);
    repriceBasket(in.docNumber, in.operatorName, in.warehouseSn, r.panel);
    return r;
}

} // namespace till
