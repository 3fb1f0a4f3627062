// Member lookup and selection: the lookup, the member panel's values and the repricing of the basket.
#include "members/memberselect.h"

#include <QSqlQuery>
#include <QStringList>

#include "core/cleantext.h"
#include "core/clock.h"
#include "core/numbers.h"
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

double dueRechargeBonus(const QString& memberSn, const QString& today)
{
    return clean(toNum(getFirstValue(
        QStringLiteral("select sum(hs_myje) from jxc_hyxf where hy_sn=? and hs_zsje>=hs_myje and "
                       "((hs_zsfs=2 and datediff('m',xf_zsrq,?)>=1) or (hs_zsfs=4 and datediff('d',xf_zsrq,?)>=1))"),
        {memberSn, today, today})));
}

MemberPanel loadMemberPanel(const QString& number)
{
    MemberPanel m;
    QSqlQuery q = openSelect(QStringLiteral("select a.hy_bh,a.hy_name,a.hy_jf,a.hy_zhje,a.hy_sn,a.hl_sn,b.hl_name,"
                                            "b.hl_zk from jxc_hyxx a left join jxc_hyfl b on a.hl_sn=b.hl_sn "
                                            "where a.hy_bh=? order by a.id limit 1"),
                             {number});
    if (!q.next())
        return m;
    m.hy_bh = valueText(q.value(0));
    m.hy_name = valueText(q.value(1));
    m.hy_jf = valueText(q.value(2));
    m.hy_sn = valueText(q.value(4));
    m.hl_sn = valueText(q.value(5));
    m.hl_name = valueText(q.value(6));
    // Lines are priced with this rate: a member without a level row buys at the full price.
    m.hl_zk = valueText(q.value(7));
    if (m.hl_zk.trimmed().isEmpty())
        m.hl_zk = QStringLiteral("1");
    const double balance = toNum(valueText(q.value(3)));
    m.hy_zhye = numText(clean(balance + dueRechargeBonus(m.hy_sn, todayText())));
    return m;
}

void repriceBasket(const QString& docNumber, const QString& operatorName, const QString& warehouseSn,
                   const MemberPanel& member)
{
    struct Line {
        qint64 id;
        GoodsCandidate goods;
    };
    QList<Line> lines;
    {
        QSqlQuery q = openSelect(
            QStringLiteral("select a.id,a.g_sn,a.dw_name,a.g_sptm,b.g_sj,b.g_lsj,b.g_dzll,b.g_hyrdz,b.dw_name "
                           "from jxc_lsxssp a,jxc_goods b where a.g_sn=b.g_sn and coalesce(a.t_zp,'')='' and ") +
                basketOwnerCondition(QStringLiteral("a")) + QStringLiteral(" order by a.id"),
            basketOwnerParams(docNumber, operatorName));
        while (q.next()) {
            Line l;
            l.id = q.value(0).toLongLong();
            l.goods.g_sn = valueText(q.value(1));
            l.goods.dwname = valueText(q.value(2));
            l.goods.sptm = valueText(q.value(3));
            l.goods.g_sj = q.value(4).toDouble();
            l.goods.g_lsj = q.value(5).toDouble();
            l.goods.g_dzll = q.value(6).toDouble();
            l.goods.g_hyrdz = q.value(7).toInt() != 0;
            l.goods.dw_name = valueText(q.value(8));
            lines.append(l);
        }
    }
    Transaction tx;
    for (const Line& l : lines) {
        PriceInput in;
        in.goods = l.goods;
        in.warehouseSn = warehouseSn;
        in.memberNo = member.hy_bh;
        in.memberLevel = member.hy_bh.isEmpty() ? QString() : member.hl_sn;
        in.memberDiscount = member.hy_bh.isEmpty() ? QStringLiteral("1") : member.hl_zk;
        const PricedLine p = priceLine(in);
        const double unitAmount = clean(p.price * p.discount);
        updateBasketLine(l.id,
                         QStringLiteral("ls_dj=?,ls_taxdj=?,ls_dzl=?,ls_dhdj=?,ls_zje=round(ls_sl*?,8),"
                                        "ls_je=round(ls_sl*?,8),ls_zhje=round(ls_sl*?,8)"),
                         {p.price, p.price, p.discount, unitAmount, unitAmount, unitAmount, unitAmount});
    }
    tx.commit();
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
