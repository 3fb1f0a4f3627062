// Points redemption: the statements of jxc_dhzp working lines, jxc_dhd heads and the confirmation's stock, ledger and
// points.
#include "members/redemption.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <tuple>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/lookups.h"
#include "database/params.h"
#include "database/sqlsafe.h"
#include "ledgers/oplog.h"
#include "ledgers/posting.h"
#include "ledgers/stockengine.h"
#include "members/memberselect.h"
#include "pos/pricing.h"

using namespace Qt::StringLiterals;

namespace till {

// Messages this file raises in TillError or builds into text; the header declares each so callers
// elsewhere can use them.
const char* const kMsgRedeemNoMember = "该会员信息不存在，请重新输入！";
const char* const kMsgRedeemAgain = "当前会员在规则时间段内已经兑换过赠品，不能重复兑换！";
const char* const kMsgRedeemPickMember = "请先选择会员！";
const char* const kMsgRedeemGiftShort = "该赠品数量不足，不能兑换！";
const char* const kMsgRedeemWalkInGift = "普通顾客只能兑换积分为0的商品！";
const char* const kMsgRedeemWalkInPoints = "您只能兑换积分为0的商品！";
const char* const kMsgRedeemChooseMember = "请选择会员！";
const char* const kMsgRedeemPointsShort = "积分不足，不能兑换！";
const char* const kMsgRedeemQuantity = "数量必须大于0！";
const char* const kMsgRedeemDeleteLine = "您确定要删除赠品信息吗！";
const char* const kMsgRedeemUnsaved = "当前单据还未保存，是否保存？";
const char* const kMsgRedeemDone = "赠品兑换成功！";
const char* const kMsgRedeemNoWalkInAccount = "普通顾客的会员账户（100001）不存在，不能兑换！";
const char* const kMsgRedeemLeftLines = "上次兑换赠品没有完成，兑换单%1中还有%2种赠品，是否继续兑换？";

namespace {

// Member a walk-in redemption is booked to in confirmRedemption; that jxc_hyxx row must exist or
// kMsgRedeemNoWalkInAccount is raised.
const QString kWalkInMember = QStringLiteral("100001");

// The owner's working lines of the document: the statement tail and its values.
const char* const kOwned = " gl_djh=? and a_name=? and dh_till=?";
// Appends the owner's three values after `before`, so values for placeholders earlier in a
// statement go first: moveLines binds {new number, o.docNumber, o.operatorName, o.till} to "set
// gl_djh=? where gl_djh=? and a_name=? and dh_till=?".
QVariantList owned(const RedemptionOwner& o, QVariantList before = {})
{
    before << bindText(o.docNumber) << bindText(o.operatorName) << bindText(o.till);
    return before;
}
QString ownedSql(const QString& head)
{
    return head + QLatin1String(kOwned);
}

// Reads the value as text, converts it to a number and rounds to 8 decimals, so totals tested
// later (points != 0, cost != 0) carry at most 8 decimals.
double num(const QVariant& v)
{
    return roundTo(toNum(valueText(v)), 8);
}

// The unit text is spliced into the datediff of redeemedWithinPeriod; the text is the word put
// before findRedemptionMember's notice.
struct Period {
    const char* unit;
    const char* text;
};
// The limit period of jf_icktype; unit null: no limit.
Period limitPeriod()
{
    // "0" gives no limit, "2" the week, "3" the month, and any other value, empty included, the
    // day.
    const QString t = params().jf_icktype.trimmed();
    if (t == QLatin1String("0"))
        return {nullptr, ""};
    if (t == QLatin1String("2"))
        return {"ww", "本周"};
    if (t == QLatin1String("3"))
        return {"m", "本月"};
    return {"d", "今天"};
}

// True when a head or another owner's line already uses the number.
bool numberHeldByOthers(const RedemptionOwner& o)
{
    // A stored head under the number makes it taken outright; otherwise only working lines of a
    // different operator or till count, with null a_name or dh_till read as empty.
    if (!getFirstValue(QStringLiteral("select gl_djh from jxc_dhd where gl_djh=? limit 1"), {o.docNumber}).isEmpty())
        return true;
    return !getFirstValue(QStringLiteral("select gl_djh from jxc_dhzp where gl_djh=? and (coalesce(a_name,'')<>? or "
                                         "coalesce(dh_till,'')<>?) limit 1"),
                          {o.docNumber, bindText(o.operatorName), bindText(o.till)})
                .isEmpty();
}

// A number past both the stored heads and every till's working lines.
QString freshNumber()
{
    // Both tables are asked, because working lines can hold numbers no head has yet.
    const QString heads = newRedemptionNumber();
    const QString lines = newDocNumber(QStringLiteral("jxc_dhzp"), QStringLiteral("gl_djh"), QStringLiteral("DH"));
    // Compared as text, the larger of the two candidates is kept.
    return heads.compare(lines) >= 0 ? heads : lines;
}

void moveLines(const RedemptionOwner& o, const QString& number)
{
    // Renumbers all of the owner's working lines in one update; other owners' lines under the old
    // number stay.
    execSql(ownedSql(QStringLiteral("update jxc_dhzp set gl_djh=? where")), owned(o, {number}));
}

// The part of a gift line that comes out of one batch.
struct GiftPiece {
    QString goods;
    double quantity = 0;
    QString batch, expiry, productionDate, sterileBatch, udi;
};

// One batch row of jxc_tkc; its stock is lowered in memory as pieces are taken.
struct GiftBatch {
    QString batch, expiry, productionDate, sterileBatch, udi;
    double stock = 0;
};

// The gifts of the owner's lines bound to the warehouse's batches as a scan binds a sale: earliest
// expiry first, batches that have not expired before those that have, each as far as its stock
// goes. What the batches do not hold is taken from the first of them (it goes below zero, as a
// sale without stock does), or from the goods' stock without batch when it has none.
std::vector<GiftPiece> bindGiftBatches(const RedemptionOwner& o, const QString& warehouseSn)
{
    std::vector<std::pair<QString, double>> lines;
    {
        QSqlQuery q = openSelect(ownedSql(QStringLiteral("select g_sn,dh_sl from jxc_dhzp where")) +
                                     QStringLiteral(" order by id"),
                                 owned(o));
        while (q.next())
            lines.emplace_back(valueText(q.value(0)), num(q.value(1)));
    }
    QHash<QString, std::vector<GiftBatch>> batchesOf;
    std::vector<GiftPiece> pieces;
    for (const auto& line : lines) {
        const QString& goods = line.first;
        // Each goods' batches are loaded once and cached, so two lines of the same gift draw on
        // one running stock.
        if (!batchesOf.contains(goods)) {
            std::vector<GiftBatch> fresh, expired;
            QSqlQuery b = openSelect(QStringLiteral("select t_ph,t_yxq,t_scrq,t_mjph,t_udi,t_sl from jxc_tkc where "
                                                    "ck_sn=? and g_sn=? order by t_yxq,id"),
                                     {bindText(warehouseSn), goods});
            // Rows arrive sorted by t_yxq then id; splitting into fresh and expired keeps that
            // order in each, and appending expired after fresh gives the taking order.
            while (b.next()) {
                const GiftBatch gb{valueText(b.value(0)), valueText(b.value(1)), valueText(b.value(2)),
                                   valueText(b.value(3)), valueText(b.value(4)), num(b.value(5))};
                (batchExpired(gb.batch, gb.expiry) ? expired : fresh).push_back(gb);
            }
            fresh.insert(fresh.end(), expired.begin(), expired.end());
            batchesOf.insert(goods, fresh);
        }
        std::vector<GiftBatch>& batches = batchesOf[goods];
        double rest = line.second;
        // Each take records a piece and lowers both the batch's running stock and what the line
        // still needs.
        auto take = [&](GiftBatch& gb, double q) {
            pieces.push_back({goods, q, gb.batch, gb.expiry, gb.productionDate, gb.sterileBatch, gb.udi});
            gb.stock = clean(gb.stock - q);
            rest = clean(rest - q);
        };
        // A line of 5 with fresh A (3), fresh B (1) and expired C (4) takes 3 from A, 1 from B and
        // 1 from C: three pieces. Batches at 0 or below are passed over.
        for (GiftBatch& gb : batches)
            if (rest > 0 && gb.stock > 0)
                take(gb, std::min(rest, gb.stock));
        // What is still owed goes onto the first batch, driving it negative: 5 wanted with only A
        // holding 3 gives pieces of 3 and 2 from A, leaving A at -2.
        if (rest > 0) {
            // With no batch rows an empty batch is added, so the piece has empty batch fields and
            // later lines of the goods reuse it.
            if (batches.empty())
                batches.push_back(GiftBatch{});
            take(batches.front(), rest);
        }
    }
    return pieces;
}

} // namespace

QString newRedemptionNumber()
{
    return newDocNumber(QStringLiteral("jxc_dhd"), QStringLiteral("gl_djh"), QStringLiteral("DH"));
}

QString redeemedWithinPeriod(const QString& memberSn, const QDate& today)
{
    const Period p = limitPeriod();
    // jf_icktype "0": no limit, so nobody counts as having redeemed.
    if (!p.unit)
        return QString();
    // A datediff of 0 in the period's unit between a head's dh_dhrq and today puts it in the same
    // period; the newest such date is answered, empty when none.
    return getFirstValue(QStringLiteral("select dh_dhrq from jxc_dhd where datediff('%1',dh_dhrq,?)=0 and hy_sn=? "
                                        "order by dh_dhrq desc limit 1")
                             .arg(QLatin1String(p.unit)),
                         {fmtDate(today), bindText(memberSn)});
}

RedemptionMember findRedemptionMember(const QString& typed, const QString& password, const QDate& today)
{
    RedemptionMember m;
    // The key is trimmed and made SQL-safe, then tried as card number, telephone and mobile; the
    // oldest enabled member (hy_status not 0) wins, and an empty key is refused.
    const QString key = bindText(sqlSafe(typed.trimmed()));
    QSqlQuery q = openSelect(QStringLiteral("select a.hy_sn,a.hy_bh,a.hy_name,a.hy_jf,b.hl_name from jxc_hyxx a "
                                            "left join jxc_hyfl b on a.hl_sn=b.hl_sn where a.hy_status<>0 and "
                                            "(a.hy_bh=? or a.hy_tele=? or a.hy_mobile=?) order by a.id limit 1"),
                             {key, key, key});
    if (key.isEmpty() || !q.next()) {
        m.refusal = QString::fromUtf8(kMsgRedeemNoMember);
        return m;
    }
    const QString sn = valueText(q.value(0));
    // Only members with a password stop here: a blank one sets passwordAsked with every member
    // field empty, a wrong one refuses with kMsgMemberNotFound.
    if (memberHasPassword(sn)) {
        if (password.trimmed().isEmpty()) {
            m.passwordAsked = true;
            return m;
        }
        if (!memberPasswordMatches(sn, password)) {
            m.refusal = QString::fromUtf8(kMsgMemberNotFound);
            return m;
        }
    }
    m.hy_sn = sn;
    m.hy_bh = valueText(q.value(1));
    m.hy_name = valueText(q.value(2));
    m.points = num(q.value(3));
    m.hl_name = valueText(q.value(4));
    // An earlier redemption does not refuse here: the member is filled and marked, and
    // confirmRedemption then refuses through markedRedeemed.
    const QString when = redeemedWithinPeriod(m.hy_sn, today);
    if (!when.isEmpty()) {
        m.redeemedInPeriod = true;
        m.periodNotice = QString::fromUtf8(limitPeriod().text) +
                         QStringLiteral("已经兑换过赠品，不能重复兑换，兑换日期【") + when + QStringLiteral("】");
    }
    return m;
}

QList<GiftRow> giftsInWarehouse(const QString& warehouseSn)
{
    QList<GiftRow> rows;
    // The inner join leaves out gift goods without a stock row in this warehouse; only goods with
    // g_iszp and g_sy non-zero appear.
    QSqlQuery q = openSelect(QStringLiteral("select a.g_sn,a.g_jm,a.g_name,a.dw_name,a.gg_name,a.color_name,a.g_zpjf,"
                                            "b.kc_sl from jxc_goods a,jxc_kcsp b where a.g_sn=b.g_sn and a.g_iszp<>0 "
                                            "and a.g_sy<>0 and b.ck_sn=? order by a.g_sn"),
                             {bindText(warehouseSn)});
    while (q.next())
        rows.append({valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)), valueText(q.value(3)),
                     valueText(q.value(4)), valueText(q.value(5)), num(q.value(6)), num(q.value(7))});
    return rows;
}

namespace {

// Ends with the owner condition, so owned(o) binds it and further conditions can follow; the left
// join keeps a line whose goods row is gone, with an empty name.
const char* const kLineColumns = "select a.id,a.g_sn,b.g_name,a.dh_zpjf,a.dh_sl,a.dh_jf from jxc_dhzp a left join "
                                 "jxc_goods b on a.g_sn=b.g_sn where a.gl_djh=? and a.a_name=? and a.dh_till=?";

} // namespace

QList<RedemptionLine> redemptionLines(const RedemptionOwner& o)
{
    QList<RedemptionLine> lines;
    QSqlQuery q = openSelect(QLatin1String(kLineColumns) + QStringLiteral(" order by a.id"), owned(o));
    while (q.next())
        lines.append({q.value(0).toLongLong(), valueText(q.value(1)), valueText(q.value(2)), num(q.value(3)),
                      num(q.value(4)), num(q.value(5))});
    return lines;
}

ValueRows redemptionGridRows(const RedemptionOwner& o, qint64 lineId)
{
    QString sql = QLatin1String(kLineColumns);
    QVariantList args = owned(o);
    // lineId 0 selects every line; another id is bound after the owner values, matching the
    // placeholder appended last.
    if (lineId != 0) {
        sql += QStringLiteral(" and a.id=?");
        args << lineId;
    }
    return selectValueRows(sql + QStringLiteral(" order by a.id"), args);
}

GiftAdded addGift(const RedemptionOwner& o, const QString& goodsSn, const QString& warehouseSn, bool walkIn)
{
    // The stock check, any renumbering and the line change are committed together at the end.
    Transaction tx;
    QSqlQuery g = openSelect(QStringLiteral("select a.g_zpjf,b.kc_sl from jxc_goods a,jxc_kcsp b where a.g_sn=b.g_sn "
                                            "and b.ck_sn=? and a.g_sn=?"),
                             {bindText(warehouseSn), goodsSn});
    // A missing stock row and a stock below 1 both refuse: kc_sl 0.5 is refused.
    if (!g.next() || num(g.value(1)) < 1)
        throw TillError(QString::fromUtf8(kMsgRedeemGiftShort));
    if (walkIn && num(g.value(0)) != 0)
        throw TillError(QString::fromUtf8(kMsgRedeemWalkInGift));

    RedemptionOwner me = o;
    // When a head or another owner's line uses the number, the owner's lines move to a fresh one
    // and `me` carries it, so the answer tells the caller the number changed.
    if (numberHeldByOthers(o)) {
        me.docNumber = freshNumber();
        moveLines(o, me.docNumber);
    }
    // An existing line gets one more unit and its total grows by its stored unit points: quantity
    // 2, dh_zpjf 50, dh_jf 100 becomes 3 and 150.
    const int raised =
        execSql(ownedSql(QStringLiteral("update jxc_dhzp set dh_sl=dh_sl+1,dh_jf=dh_jf+dh_zpjf where g_sn=? and")),
                owned(me, {goodsSn}));
    // No such line yet: one is inserted with quantity 1 and the goods' current g_zpjf as both unit
    // and total points.
    if (raised == 0)
        execSql(QStringLiteral("insert into jxc_dhzp (gl_djh,g_sn,dh_zpjf,dh_sl,dh_jf,a_name,dh_till) "
                               "select ?,g_sn,g_zpjf,1,g_zpjf,?,? from jxc_goods where g_sn=?"),
                {me.docNumber, bindText(me.operatorName), bindText(me.till), goodsSn});
    GiftAdded added;
    added.docNumber = me.docNumber;
    // The lowest id among the owner's lines of this gift, the line just raised or inserted.
    added.lineId =
        getFirstValue(ownedSql(QStringLiteral("select min(id) from jxc_dhzp where g_sn=? and")), owned(me, {goodsSn}))
            .toLongLong();
    tx.commit();
    return added;
}

void setGiftQuantity(const RedemptionOwner& o, qint64 lineId, double quantity)
{
    // Written as !(quantity > 0) so NaN is refused with zero and negatives.
    if (!(quantity > 0))
        throw TillError(QString::fromUtf8(kMsgRedeemQuantity));
    // The total is recomputed from the stored unit points: 4 at dh_zpjf 50 gives dh_jf 200. An id
    // outside the owner's lines changes nothing and raises nothing.
    execSql(ownedSql(QStringLiteral("update jxc_dhzp set dh_sl=?,dh_jf=dh_zpjf*? where id=? and")),
            owned(o, {quantity, quantity, lineId}));
}

void deleteGiftLine(const RedemptionOwner& o, qint64 lineId)
{
    // Bound to the owner, so another operator's or till's line id deletes nothing.
    execSql(ownedSql(QStringLiteral("delete from jxc_dhzp where id=? and")), owned(o, {lineId}));
}

void discardRedemption(const RedemptionOwner& o)
{
    execSql(ownedSql(QStringLiteral("delete from jxc_dhzp where")), owned(o));
}

LeftRedemption leftRedemption(const QString& operatorName, const QString& till)
{
    LeftRedemption left;
    // Looks across every number the operator's lines at this till stand under: max(gl_djh) is the
    // largest as text, and the count is of distinct goods, not rows.
    QSqlQuery q =
        openSelect(QStringLiteral("select max(gl_djh),count(distinct g_sn) from jxc_dhzp where a_name=? and dh_till=?"),
                   {bindText(operatorName), bindText(till)});
    if (q.next() && q.value(1).toInt() > 0) {
        left.docNumber = valueText(q.value(0));
        left.lines = q.value(1).toInt();
    }
    return left;
}

QString leftRedemptionQuestion(const LeftRedemption& left)
{
    return QString::fromUtf8(kMsgRedeemLeftLines).arg(left.docNumber).arg(left.lines);
}

QString resumeRedemption(const QString& operatorName, const QString& till)
{
    // Reading, renumbering and merging share one transaction; with nothing left it commits and
    // answers an empty number.
    Transaction tx;
    const LeftRedemption left = leftRedemption(operatorName, till);
    if (left.lines == 0) {
        tx.commit();
        return QString();
    }
    const QVariantList own{bindText(operatorName), bindText(till)};
    // Every left line of the operator at this till, under any number, goes under the newest one.
    execSql(QStringLiteral("update jxc_dhzp set gl_djh=? where a_name=? and dh_till=?"),
            QVariantList{left.docNumber} + own);
    // A gift left under two numbers becomes one line again, as adding it twice makes one.
    std::vector<std::tuple<QString, qint64, double, double>> doubled;
    {
        QSqlQuery q = openSelect(QStringLiteral("select g_sn,min(id),sum(dh_sl),sum(dh_jf) from jxc_dhzp where "
                                                "a_name=? and dh_till=? group by g_sn having count(*)>1"),
                                 own);
        while (q.next())
            doubled.emplace_back(valueText(q.value(0)), q.value(1).toLongLong(), num(q.value(2)), num(q.value(3)));
    }
    // The lowest-id row takes the sums and the others are deleted: gift G with rows of 1 (50
    // points) and 2 (100 points) becomes one row of 3 (150 points).
    for (const auto& [goods, keep, quantity, points] : doubled) {
        execSql(QStringLiteral("update jxc_dhzp set dh_sl=?,dh_jf=? where id=?"), {quantity, points, keep});
        execSql(QStringLiteral("delete from jxc_dhzp where a_name=? and dh_till=? and g_sn=? and id<>?"),
                own + QVariantList{goods, keep});
    }
    tx.commit();
    return left.docNumber;
}

void discardLeftRedemption(const QString& operatorName, const QString& till)
{
    execSql(QStringLiteral("delete from jxc_dhzp where a_name=? and dh_till=?"),
            {bindText(operatorName), bindText(till)});
}

RedemptionResult confirmRedemption(const RedemptionInput& in)
{
    RedemptionResult r;
    // A member marked at the lookup is refused before the transaction opens, with nothing read or
    // written.
    if (in.markedRedeemed)
        throw TillError(QString::fromUtf8(kMsgRedeemAgain));
    const QString today = fmtDate(in.today);
    RedemptionOwner o = in.owner;

    Transaction tx;
    // Stock and the moving average are recomputed: postings are serialised.
    lockForPosting(QString::fromUtf8(kPostingLock));

    // Totals over the owner's working lines as the locked transaction sees them: line count,
    // points and quantity.
    double points = 0, quantity = 0;
    int lineCount = 0;
    {
        QSqlQuery s =
            openSelect(ownedSql(QStringLiteral("select count(*),sum(dh_jf),sum(dh_sl) from jxc_dhzp where")), owned(o));
        if (s.next()) {
            lineCount = s.value(0).toInt();
            points = num(s.value(1));
            quantity = num(s.value(2));
        }
    }
    // Nothing to confirm: the empty transaction commits and the result comes back with an empty
    // docNumber.
    if (lineCount == 0) {
        tx.commit();
        return r;
    }
    if (in.walkIn && points != 0)
        throw TillError(QString::fromUtf8(kMsgRedeemWalkInPoints));
    if (!in.walkIn && in.memberSn.isEmpty())
        throw TillError(QString::fromUtf8(kMsgRedeemChooseMember));
    // Walk-in redemptions go to kWalkInMember; the password and period checks below apply only to
    // a named member.
    const QString member = in.walkIn ? kWalkInMember : in.memberSn;
    // Without the member row the goods ledger would get no rows while the stock fell.
    if (getFirstValue(QStringLiteral("select hy_sn from jxc_hyxx where hy_sn=? limit 1"), {member}).isEmpty())
        throw TillError(QString::fromUtf8(in.walkIn ? kMsgRedeemNoWalkInAccount : kMsgRedeemNoMember));
    // The member's points are spent only with the member's own password.
    if (!in.walkIn && memberHasPassword(member) && !memberPasswordMatches(member, in.memberPassword))
        throw TillError(QString::fromUtf8(kMsgMemberNotFound));
    if (!in.walkIn && !redeemedWithinPeriod(member, in.today).isEmpty())
        throw TillError(QString::fromUtf8(kMsgRedeemAgain));
    // The name is needed for the ledger rows; an unknown warehouse refuses with its number in the
    // message.
    const QString warehouseName =
        getFirstValue(QStringLiteral("select ck_name from jxc_ckxx where ck_sn=? limit 1"), {bindText(in.warehouseSn)});
    if (warehouseName.isEmpty())
        throw TillError(QStringLiteral("仓库“%1”不存在，不能兑换！").arg(in.warehouseSn));

    // The points are taken only while the member still holds them.
    if (points > 0 && execSql(QStringLiteral("update jxc_hyxx set hy_jf=hy_jf-? where hy_sn=? and hy_jf>=?"),
                              {points, member, points}) != 1)
        throw TillError(QString::fromUtf8(kMsgRedeemPointsShort));

    // The head claims the number; the lines follow it when another till took the one shown.
    const QString number = claimDocNumber(QStringLiteral("jxc_dhd"), {{u"gl_djh"_s, o.docNumber},
                                                                      {u"hy_sn"_s, member},
                                                                      {u"dh_dhrq"_s, nowText()},
                                                                      {u"dh_sl"_s, quantity},
                                                                      {u"dh_jf"_s, points},
                                                                      {u"a_name"_s, bindText(o.operatorName)},
                                                                      {u"ck_sn"_s, bindText(in.warehouseSn)},
                                                                      {u"dh_note"_s, QStringLiteral("兑换")}});
    // `o` takes the claimed number after the move, so every owner query below finds the lines.
    if (number != o.docNumber) {
        moveLines(o, number);
        o.docNumber = number;
    }

    // Every gift leaves stock only while the warehouse still holds it.
    std::vector<std::pair<QString, double>> gifts;
    {
        // Quantities are summed per gift, so two lines of one gift leave stock in one update.
        QSqlQuery g = openSelect(ownedSql(QStringLiteral("select g_sn,sum(dh_sl) from jxc_dhzp where")) +
                                     QStringLiteral(" group by g_sn"),
                                 owned(o));
        while (g.next())
            gifts.emplace_back(valueText(g.value(0)), num(g.value(1)));
    }
    QStringList giftGoods;
    for (const auto& gift : gifts)
        giftGoods << gift.first;
    // Built from the warehouse, the first seven characters of today's date text and the gift goods
    // before any stock changes; applied only after the ledger rows.
    MonthStockKeeper monthRow(in.warehouseSn, today.left(7), giftGoods);
    {
        for (const auto& [goods, qty] : gifts) {
            // The kc_sl>=qty condition makes the update touch 0 rows when stock is short: 2 held
            // and 3 wanted refuses; kc_zsl falls with kc_sl.
            if (execSql(QStringLiteral("update jxc_kcsp set kc_sl=kc_sl-?,kc_zsl=kc_zsl-? where ck_sn=? and g_sn=? "
                                       "and kc_sl>=?"),
                        {qty, qty, in.warehouseSn, goods, qty}) != 1)
                throw TillError(QString::fromUtf8(kMsgRedeemGiftShort));
        }
    }

    // The cost of the gifts is an expense of the shop.
    double costQty = 0, cost = 0;
    {
        // Cost is each line's quantity times the warehouse's kc_cbj; the warehouse number is bound
        // before the owner's three values, matching placeholder order.
        QSqlQuery c = openSelect(QStringLiteral("select sum(a.dh_sl),sum(a.dh_sl*b.kc_cbj) from jxc_dhzp a,jxc_kcsp b "
                                                "where a.g_sn=b.g_sn and b.ck_sn=? and a.gl_djh=? and a.a_name=? and "
                                                "a.dh_till=?"),
                                 owned(o, {in.warehouseSn}));
        if (c.next()) {
            costQty = num(c.value(0));
            cost = num(c.value(1));
        }
    }
    // Written only for a non-zero cost, with the amount negated: gifts costing 12.5 give fy_je
    // -12.5.
    if (cost != 0)
        insertRow(QStringLiteral("jxc_yyfy"),
                  {{u"gl_djh"_s, number},
                   {u"fy_rq"_s, today},
                   {u"fy_lx"_s, QStringLiteral("费用")},
                   {u"fy_je"_s, -cost},
                   {u"u_sn"_s, bindText(defaultUserSn())},
                   {u"fy_note"_s, QStringLiteral("兑换赠品数量 ") + numText(costQty) + QStringLiteral(" 的成本费用")},
                   {u"a_name"_s, bindText(o.operatorName)},
                   {u"fy_sc"_s, QStringLiteral("费用")},
                   {u"fy_flag"_s, QStringLiteral("1")},
                   {u"de_sn"_s, QStringLiteral("100001")},
                   {u"fy_kmmc"_s, QStringLiteral("现金")},
                   {u"fy_chk"_s, QStringLiteral("1")}});

    // One 'dh' ledger row per gift and batch it comes out of; stock, the average and the batch follow.
    const std::vector<GiftPiece> pieces = bindGiftBatches(o, in.warehouseSn);
    // Caches so each gift's goods columns and unit cost are read once, however many batch pieces
    // it has.
    QHash<QString, QVariantMap> goodsRows;
    QHash<QString, double> costs;
    const QString memberName = getFirstValue(QStringLiteral("select hy_name from jxc_hyxx where hy_sn=?"), {member});
    for (const GiftPiece& piece : pieces) {
        if (!goodsRows.contains(piece.goods)) {
            QSqlQuery g = openSelect(QStringLiteral("select g_name,g_jm,dw_name,gg_name,color_name from jxc_goods "
                                                    "where g_sn=?"),
                                     {piece.goods});
            QVariantMap row;
            // Columns are keyed by lower-case name so the row map can start from them; a goods row
            // that is gone leaves the map empty.
            if (g.next())
                for (int i = 0; i < 5; ++i)
                    row.insert(g.record().fieldName(i).toLower(), bindText(valueText(g.value(i))));
            goodsRows.insert(piece.goods, row);
            costs.insert(piece.goods,
                         num(getFirstValue(QStringLiteral("select kc_cbj from jxc_kcsp where ck_sn=? and g_sn=?"),
                                           {in.warehouseSn, piece.goods})));
        }
        // kc_cbj is read after the stock update, which changed only kc_sl and kc_zsl.
        const double unitCost = costs.value(piece.goods);
        // A piece of 2 at unit cost 3.5 gives gl_zje and gl_je of 7.
        const double amount = clean(piece.quantity * unitCost);
        QVariantMap row = goodsRows.value(piece.goods);
        row.insert(u"gl_flag"_s, u"dh"_s);
        row.insert(u"gl_djh"_s, number);
        row.insert(u"gl_kdrq"_s, today);
        row.insert(u"g_sn"_s, piece.goods);
        row.insert(u"gl_dj"_s, unitCost);
        row.insert(u"gl_sl"_s, piece.quantity);
        row.insert(u"gl_zje"_s, amount);
        row.insert(u"gl_lr"_s, 0);
        row.insert(u"gl_dzl"_s, 1);
        row.insert(u"u_name"_s, bindText(defaultUserName()));
        row.insert(u"a_name"_s, bindText(o.operatorName));
        row.insert(u"ck_sn"_s, bindText(in.warehouseSn));
        row.insert(u"ck_name"_s, warehouseName);
        // The member number and name fill the ghs_sn and ghs_name columns.
        row.insert(u"ghs_sn"_s, member);
        row.insert(u"ghs_name"_s, bindText(memberName));
        row.insert(u"gl_sysl"_s, piece.quantity);
        row.insert(u"gl_fdmc"_s, QStringLiteral(""));
        row.insert(u"gl_dqkc"_s, 0);
        row.insert(u"gl_kc"_s, 0);
        row.insert(u"gl_pjjj"_s, unitCost);
        row.insert(u"gl_kczje"_s, 0);
        row.insert(u"gl_checker"_s, bindText(o.operatorName));
        row.insert(u"gl_chkrq"_s, today);
        row.insert(u"gl_sqsl"_s, 0);
        row.insert(u"gl_sqje"_s, 0);
        row.insert(u"gl_note"_s, QStringLiteral("兑换"));
        row.insert(u"gl_tax"_s, 0);
        row.insert(u"gl_taxdj"_s, unitCost);
        row.insert(u"gl_taxje"_s, 0);
        row.insert(u"gl_je"_s, amount);
        row.insert(u"gl_lsj"_s, 0);
        row.insert(u"t_ph"_s, bindText(piece.batch));
        row.insert(u"t_yxq"_s, bindText(piece.expiry));
        row.insert(u"t_scrq"_s, bindText(piece.productionDate));
        row.insert(u"t_mjph"_s, bindText(piece.sterileBatch));
        row.insert(u"t_udi"_s, bindText(piece.udi));
        // Each piece lowers the goods' g_kc, and its new ledger row id drives recalcMovingAverage.
        const qint64 id = insertRow(QStringLiteral("jxc_goodslist"), row);
        execSql(QStringLiteral("update jxc_goods set g_kc=g_kc-? where g_sn=?"), {piece.quantity, piece.goods});
        recalcMovingAverage(id);
        // The batch deduction uses the same batch fields bindGiftBatches chose for the piece.
        deductBatchStock(piece.goods, in.warehouseSn, piece.quantity, piece.expiry, piece.batch, piece.sterileBatch,
                         piece.productionDate, piece.udi);
    }
    // Counts pieces, not gifts: one gift split over two batches counts twice, and the log line
    // reports this count.
    r.ledgerRows = int(pieces.size());

    addLog(QStringLiteral("增加赠品兑换单") + number + QStringLiteral("，共") + QString::number(r.ledgerRows) +
           QStringLiteral("种商品"));
    monthRow.apply();

    // Confirmed lines are the document's lines, no longer anybody's working lines.
    execSql(ownedSql(QStringLiteral("update jxc_dhzp set dh_till='' where")), owned(o));
    // The lines now carry an empty dh_till, which is how they stop being this till's working
    // lines.
    tx.commit();

    // The claimed number, which can differ from in.owner.docNumber.
    r.docNumber = number;
    r.points = points;
    r.quantity = quantity;
    return r;
}

} // namespace till
