// The open sale's member: the member panel's values with the due bonus, and the basket repriced for the member.
#include "pos/salemember.h"

#include <QSqlQuery>

#include "core/clock.h"
#include "core/numbers.h"
#include "database/db.h"
#include "pos/basketrows.h"
#include "pos/goodslookup.h"
#include "pos/pricing.h"

namespace till {

double dueRechargeBonus(const QString& memberSn, const QString& today)
{
    // Sums hs_myje over recharges whose hs_zsje is at least hs_myje: mode 2 once at least a month
    // has passed since xf_zsrq, mode 4 once at least a day has passed. `today` is bound once per
    // mode.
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
    // An unknown number gives an empty panel, whose empty hy_bh OpenSale reads as no member.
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
    // The shown balance adds the due bonus to hy_zhje, e.g. 100 plus a due 20 shows 120.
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
    // All non-gift lines of the basket are collected and the select is closed before any line is
    // written.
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
        // Without a member the line is priced with no member rate and no level, as for a walk-in
        // sale.
        in.memberDiscount = member.hy_bh.isEmpty() ? QStringLiteral("1") : member.hl_zk;
        const PricedLine p = priceLine(in);
        // E.g. price 20 at 0.9 gives 18 per unit, so 3 pieces store 54 in all three amount
        // columns.
        const double unitAmount = clean(p.price * p.discount);
        updateBasketLine(l.id,
                         QStringLiteral("ls_dj=?,ls_taxdj=?,ls_dzl=?,ls_dhdj=?,ls_zje=round(ls_sl*?,8),"
                                        "ls_je=round(ls_sl*?,8),ls_zhje=round(ls_sl*?,8)"),
                         {p.price, p.price, p.discount, unitAmount, unitAmount, unitAmount, unitAmount});
    }
    // A single commit after every line is updated. If priceLine throws for a non-numeric member
    // rate, this commit is never reached.
    tx.commit();
}

} // namespace till
