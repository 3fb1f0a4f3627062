// Member recharge and opening charge: the statements of jxc_hyxf recharge rows, their cash journal rows and the stored
// value.
#include "members/recharge.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

#include "core/cleantext.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "ledgers/memberposting.h"
#include "ledgers/posting.h"

using namespace Qt::StringLiterals;

namespace till {

// These first three are thrown by checkAmountAndTenders before any transaction opens.
const char* const kMsgRechargeZero = "储值金额不能为零！";
const char* const kMsgRechargeNegative = "储值金额不能为负数！";
const char* const kMsgChargeShort = "付款金额不足，不能保存！";
const char* const kMsgRechargeDone = "会员充值成功！";
// Thrown by saveRecharge and bookOpeningCharge when no jxc_hyyh row has the mode's hh_sn.
const char* const kMsgRechargeNoMode = "该会员的优惠方式不存在，不能充值！";
// Thrown by loadRechargeMember, and by the balance updates when no member row was changed.
const char* const kMsgRechargeNoSuchMember = "该会员信息不存在，不能充值！";

namespace {

// The cash account that each recharge cash row is booked to and whose running balance is
// recalculated.
const char* const kCashAccount = "现金";
// Written as xf_zt of every ledger row from writeLedgerRow, opening charges included; it is the
// cash-row kind of a recharge.
const char* const kRechargeKind = "储值卡续费";
// Cash-row kind and ledger note of an opening charge.
const char* const kOpeningKind = "会员开户时充值";

// Rounding to 8 places removes binary noise before comparisons such as amount == 0 or balance +
// credit < 0; only change and actualRecharge round to 2.
double money(double v)
{
    return roundTo(v, 8);
}

// Points given with a recharge: only when points are earned on recharges (jf_jfgz "0") rather than
// on spending the stored value; cut toward zero.
double rechargePoints(double amount)
{
    if (params().jf_jfgz.trimmed() != QLatin1String("0"))
        return 0;
    // jf_mfje is the amount that earns one point.
    const double perPoint = toNum(params().jf_mfje);
    // Written as a negated test so that zero, negative and NaN all give no points and no division
    // happens.
    if (!(perPoint > 0))
        return 0;
    // 250 at 100 per point gives 2.5, cut to 2; a negative recharge of -250 gives -2, so points
    // are taken back.
    return cutTo(amount / perPoint, 0);
}

// The cash-journal row of a recharge: the whole amount goes to the cash account, whatever the tenders.
void writeRechargeCash(const QString& docNumber, const char* kindText, double amount, const QString& memberSn,
                       const QString& memberName, const QString& note, const QString& operatorName)
{
    const QString today = todayText();
    // The amount keeps its sign, so a negative recharge writes money paid out; xj_ljje starts at 0
    // and is set by the recalculation below.
    insertRow(QStringLiteral("jxc_xjyh"), {{u"xj_rq"_s, today},
                                           {u"gl_djh"_s, docNumber},
                                           {u"xj_dlx"_s, QString::fromUtf8(kindText)},
                                           {u"xj_je"_s, amount},
                                           {u"a_name"_s, bindText(operatorName)},
                                           {u"u_name"_s, QStringLiteral("")},
                                           {u"ghs_name"_s, bindText(memberName)},
                                           {u"ghs_sn"_s, bindText(memberSn)},
                                           {u"ck_name"_s, QStringLiteral("")},
                                           {u"xj_note"_s, bindText(note)},
                                           {u"xj_kmmc"_s, QString::fromUtf8(kCashAccount)},
                                           {u"xj_chk"_s, QStringLiteral("1")},
                                           {u"xj_ljje"_s, 0}});
    // Callers hold the posting lock, so no other till's cash row slips in between the insert and
    // the running-balance recalculation.
    recalcCashBalance(QString::fromUtf8(kCashAccount), today);
}

// The member-ledger row of a recharge or an opening charge.
void writeLedgerRow(const QString& docNumber, const QString& memberSn, double amount, const RechargeBonus& bonus,
                    const ChargeTenders& t, double change, const QString& note, const QString& operatorName)
{
    // For instalment plans xf_yhje is 0 and the bonus sits in hs_zsje until the log-in release
    // pays it; the rule's note then replaces the caller's.
    insertRow(QStringLiteral("jxc_hyxf"), {{u"gl_djh"_s, docNumber},
                                           {u"hy_sn"_s, memberSn},
                                           {u"xf_rq"_s, nowText()},
                                           {u"xf_je"_s, amount},
                                           {u"xf_yhje"_s, bonus.instalments() ? 0.0 : money(bonus.now)},
                                           {u"xf_djq"_s, 0},
                                           {u"xf_czk"_s, 0},
                                           {u"xf_xj"_s, t.cash},
                                           {u"xf_xyk"_s, t.card},
                                           {u"xf_wxje"_s, t.wechat},
                                           {u"xf_zfbje"_s, t.alipay},
                                           {u"xf_zlje"_s, change},
                                           {u"a_name"_s, bindText(operatorName)},
                                           {u"xf_note"_s, bindText(bonus.instalments() ? bonus.note : note)},
                                           {u"xf_zt"_s, QString::fromUtf8(kRechargeKind)},
                                           {u"xf_zsrq"_s, bindText(bonus.startDate)},
                                           {u"hs_zsfs"_s, bonus.kind},
                                           {u"hs_myje"_s, bonus.instalment},
                                           {u"hs_zsje"_s, bonus.toRelease}});
}

// `negativeAllowed`: a recharge may lower the balance (correcting a mistaken top-up); a new
// member's opening charge may not.
void checkAmountAndTenders(double amount, const ChargeTenders& t, bool negativeAllowed)
{
    // Callers pass the amount already rounded to 8 places, so noise like 1e-12 counts as zero.
    if (amount == 0)
        throw TillError(QString::fromUtf8(kMsgRechargeZero));
    if (amount < 0 && !negativeAllowed)
        throw TillError(QString::fromUtf8(kMsgRechargeNegative));
    // Paying 50 cash and 30 card for 100 gives change -20 and is refused; a negative amount always
    // leaves non-negative change.
    if (t.change(amount) < 0)
        throw TillError(QString::fromUtf8(kMsgChargeShort));
}

} // namespace

QString belowZeroMessage(double balance, double credit)
{
    // `credit` is negative here, so it is negated to show the reduction: balance 30 and credit -50
    // read 30.00 and 50.00.
    return QStringLiteral("卡内余额只有 %1 元，减少 %2 元后将为负数，不能保存！")
        .arg(fmtNum(balance, 2), fmtNum(-credit, 2));
}

QString rechargeBalanceRefusal(const QString& memberSn, double amount, double actual)
{
    // Only negative amounts can lower the balance; zero and positive amounts get no refusal.
    if (!(money(amount) < 0))
        return QString();
    const RechargeMember member = loadRechargeMember(memberSn);
    // The same bonus rule as saveRecharge, so this check before charging agrees with the booking;
    // for kind 0 the credit equals the typed actual amount.
    const double credit =
        money(rechargeBonus(member.mode, money(amount), money(actual), todayText()).credit(money(amount)));
    // For kind 0 a negative amount can still have a positive actual, so the credit's own sign is
    // tested too.
    if (credit < 0 && money(member.balance + credit) < 0)
        return belowZeroMessage(member.balance, credit);
    return QString();
}

double ChargeTenders::paid() const
{
    return money(cash + card + wechat + alipay);
}

double ChargeTenders::change(double amount) const
{
    // Paying 100.30 for 100 gives 0.3.
    return roundTo(paid() - amount, 2);
}

RechargeMode rechargeMode(const QString& modeSn)
{
    RechargeMode m;
    // The first mode row by id; with none, found stays false and multiplier and kind stay 0.
    QSqlQuery q =
        openSelect(QStringLiteral("select hh_sn,hh_name,hh_yh1,hh_zl from jxc_hyyh where hh_sn=? order by id limit 1"),
                   {bindText(modeSn)});
    if (q.next()) {
        m.found = true;
        m.hh_sn = valueText(q.value(0));
        m.hh_name = valueText(q.value(1));
        m.multiplier = money(toNum(valueText(q.value(2))));
        // hh_zl is read as a number and truncated to int.
        m.kind = int(toNum(valueText(q.value(3))));
    }
    return m;
}

RechargeMember loadRechargeMember(const QString& memberSn)
{
    QSqlQuery q = openSelect(
        QStringLiteral("select hy_sn,hy_bh,hy_name,hy_zhje,hh_sn from jxc_hyxx where hy_sn=? order by id limit 1"),
        {bindText(memberSn)});
    if (!q.next())
        throw TillError(QString::fromUtf8(kMsgRechargeNoSuchMember));
    RechargeMember m;
    m.hy_sn = valueText(q.value(0));
    m.hy_bh = valueText(q.value(1));
    m.hy_name = valueText(q.value(2));
    // The balance as read before the lock in rechargeBalanceRefusal; saveRecharge reads it again
    // after locking.
    m.balance = money(toNum(valueText(q.value(3))));
    m.mode = rechargeMode(valueText(q.value(4)));
    return m;
}

double actualRecharge(double amount, const RechargeMode& mode)
{
    // 100 under a multiplier of 1.1 gives 110.00.
    return roundTo(amount * mode.multiplier, 2);
}

RechargeBonus rechargeBonus(const RechargeMode& mode, double amount, double actual, const QString& today)
{
    RechargeBonus b;
    if (mode.kind == 0) {
        // Amount 100 with actual 110 gives a bonus of 10; an actual typed below the amount gives a
        // negative bonus.
        b.now = money(actual - amount);
    } else if (mode.kind == 2) {
        // Only a rule for exactly this amount applies; without one the bonus stays empty, with no
        // start date.
        QSqlQuery q = openSelect(QStringLiteral("select hs_zsje,hs_zsfs,hs_myje,hs_note from jxc_hyczzs where "
                                                "hs_czje=? order by id limit 1"),
                                 {amount});
        if (q.next()) {
            const double total = money(toNum(valueText(q.value(0))));
            b.kind = int(toNum(valueText(q.value(1))));
            b.instalment = money(toNum(valueText(q.value(2))));
            b.note = valueText(q.value(3));
            b.startDate = today;
            // An instalment plan keeps its whole total in toRelease for the log-in release;
            // otherwise the total is credited now.
            if (b.instalments())
                b.toRelease = total;
            else
                b.now = total;
        }
    }
    return b;
}

RechargeResult saveRecharge(const RechargeInput& in)
{
    const double amount = money(in.amount);
    checkAmountAndTenders(amount, in.tenders, true);
    const QString today = todayText();

    // Every write below happens inside this transaction, so a throw before tx.commit leaves none
    // of them committed.
    Transaction tx;
    // "XF" numbers and the cash account's running balance are serialised on the posting lock.
    lockForPosting(QString::fromUtf8(kPostingLock));
    // Loaded after the lock, so the mode and balance checked are the ones other tills cannot
    // change before commit.
    const RechargeMember member = loadRechargeMember(in.memberSn);
    // Without its mode row the bonus rule is unknown; booking anyway would lose or invent money.
    if (!member.mode.found)
        throw TillError(QString::fromUtf8(kMsgRechargeNoMode));
    const RechargeBonus bonus = rechargeBonus(member.mode, amount, money(in.actual), today);

    RechargeResult r;
    // Taken under the posting lock, so two tills cannot draw the same "XF" number.
    r.docNumber =
        newDocNumberForDate(QStringLiteral("jxc_hyxf"), QStringLiteral("gl_djh"), QStringLiteral("XF"), today);
    r.bonus = bonus.instalments() ? 0 : bonus.now;
    writeLedgerRow(r.docNumber, member.hy_sn, amount, bonus, in.tenders, in.tenders.change(amount),
                   cleanText(in.note).trimmed(), in.operatorName);
    writeRechargeCash(r.docNumber, kRechargeKind, amount, member.hy_sn, member.hy_name, cleanText(in.note).trimmed(),
                      in.operatorName);

    r.points = rechargePoints(amount);
    // An empty level keeps hl_sn unchanged through the case expression in the update.
    const QString level = r.points != 0 ? levelAfterPoints(member.hy_sn, qint64(r.points)) : QString();
    // A negative recharge lowers the balance only while the balance covers it.
    const double credit = money(bonus.credit(amount));
    // The points go to both hy_jf and hy_zjf; the credit comes from the bonus rule, not from the
    // amount alone.
    QString sql = QStringLiteral("update jxc_hyxx set hy_zhje=hy_zhje+?,hy_jf=hy_jf+?,hy_zjf=hy_zjf+?,"
                                 "hl_sn=case when ?='' then hl_sn else ? end where hy_sn=?");
    QVariantList values{credit, r.points, r.points, bindText(level), bindText(level), member.hy_sn};
    if (credit < 0) {
        // The balance guard sits in the where clause, so it is checked against the row as it is at
        // the update.
        sql += QStringLiteral(" and round(hy_zhje+?,8)>=0");
        values << credit;
    }
    const int changed = execSql(sql, values);
    // No row changed means either the member is gone or the guard failed; reading the balance
    // again tells which. Balance 30 with credit -50 fails the guard and gives belowZeroMessage(30,
    // -50).
    if (changed != 1) {
        const QString balance =
            getFirstValue(QStringLiteral("select hy_zhje from jxc_hyxx where hy_sn=?"), {member.hy_sn});
        if (balance.isEmpty())
            throw TillError(QString::fromUtf8(kMsgRechargeNoSuchMember));
        throw TillError(belowZeroMessage(money(toNum(balance)), credit));
    }
    // Read back after the update so the result shows the stored balance and points, including the
    // bonus.
    QSqlQuery after = openSelect(QStringLiteral("select hy_zhje,hy_jf from jxc_hyxx where hy_sn=?"), {member.hy_sn});
    if (after.next()) {
        r.balance = money(toNum(valueText(after.value(0))));
        r.pointsBalance = money(toNum(valueText(after.value(1))));
    }
    tx.commit();
    return r;
}

OpeningChargeResult bookOpeningCharge(const OpeningCharge& in)
{
    const double amount = money(in.amount);
    // An opening charge must be positive.
    checkAmountAndTenders(amount, in.tenders, false);
    const QString today = todayText();

    Transaction tx;
    lockForPosting(QString::fromUtf8(kPostingLock));
    // The mode comes from the given hh_sn, not from the member row.
    const RechargeMode mode = rechargeMode(in.modeSn);
    if (!mode.found)
        throw TillError(QString::fromUtf8(kMsgRechargeNoMode));
    // The actual amount comes from the multiplier, not from a typed value: 100 at 1.2 gives 120,
    // so the bonus is 20 and the balance 120.
    const RechargeBonus bonus = rechargeBonus(mode, amount, money(amount * mode.multiplier), today);

    OpeningChargeResult r;
    r.docNumber =
        newDocNumberForDate(QStringLiteral("jxc_hyxf"), QStringLiteral("gl_djh"), QStringLiteral("XF"), today);
    writeLedgerRow(r.docNumber, in.memberSn, amount, bonus, in.tenders, in.tenders.change(amount),
                   QString::fromUtf8(kOpeningKind), in.operatorName);
    // The balance is set, not added to; an instalment plan opens with the amount alone. Unlike
    // saveRecharge, no points or level are given here.
    r.balance = money(bonus.credit(amount));
    // The new member's balance is what this charge gives it, not what the form stored first.
    if (execSql(QStringLiteral("update jxc_hyxx set hy_zhje=? where hy_sn=?"), {r.balance, in.memberSn}) != 1)
        throw TillError(QString::fromUtf8(kMsgRechargeNoSuchMember));
    writeRechargeCash(r.docNumber, kOpeningKind, amount, in.memberSn, in.memberName, QStringLiteral(""),
                      in.operatorName);
    tx.commit();
    return r;
}

FilledReport rechargeReceipt(const QString& docNumber, bool narrow)
{
    // The placeholders use the lower-cased column names and the com* variables filled below.
    static const QString body = QStringLiteral(R"(<div align="center"><b>{{comName}}</b><br>会员储值小票</div>
<p>单据号：{{gl_djh}}<br>日期：{{xf_rq}}<br>会员卡号：{{hy_bh}}<br>会员姓名：{{hy_name}}</p>
<hr>
<p>充值金额：{{xf_je|2}}<br>赠送金额：{{xf_yhje|2}}<br>现金：{{xf_xj|2}}<br>信用卡：{{xf_xyk|2}}<br>微信：{{xf_wxje|2}}<br>支付宝：{{xf_zfbje|2}}<br>找零：{{xf_zlje|2}}</p>
<hr>
<p>卡内余额：{{hy_zhje|2}}<br>会员积分：{{hy_jf}}<br>备注：{{xf_note}}<br>收银员：{{a_name}}</p>
<p>电话：{{comTele}}<br>地址：{{comAddress}}</p>
)");
    ReportData d;
    auto& v = d.variables;
    // The join gives the member's balance and points as they are now, not as they were at the
    // recharge, so a reprint shows current values.
    QSqlQuery q = openSelect(QStringLiteral("select a.*,b.hy_bh,b.hy_name,b.hy_zhje,b.hy_jf,b.hy_zjf from jxc_hyxf a,"
                                            "jxc_hyxx b where a.hy_sn=b.hy_sn and a.gl_djh=? order by a.id limit 1"),
                             {docNumber});
    if (!q.next())
        throw TillError(QStringLiteral("找不到充值单“%1”，不能打印！").arg(docNumber));
    const QSqlRecord rec = q.record();
    static const QStringList textColumns = {
        QStringLiteral("gl_djh"),  QStringLiteral("hy_sn"),   QStringLiteral("xf_rq"),
        QStringLiteral("a_name"),  QStringLiteral("xf_note"), QStringLiteral("xf_zt"),
        QStringLiteral("xf_zsrq"), QStringLiteral("hy_bh"),   QStringLiteral("hy_name")};
    for (int i = 0; i < rec.count(); ++i) {
        // Lower-cased so the placeholders match whatever case the driver gives column names.
        const QString name = rec.fieldName(i).toLower();
        const QString value = valueText(rec.value(i));
        // Amounts come back with binary noise or the column's scale ("110.00000000"); show them plainly.
        v[name] = textColumns.contains(name) ? value : numText(money(toNum(value)));
    }
    QSqlQuery c = openSelect(QStringLiteral("select c_name,c_tele,c_lxr,c_note,c_address from jxc_company "
                                            "order by id limit 1"));
    // Without a company row the com* fields print empty instead of failing.
    const bool found = c.next();
    const char* const names[] = {"comName", "comTele", "comLxr", "comNote", "comAddress"};
    for (int i = 0; i < 5; ++i)
        v[QLatin1String(names[i])] = found ? valueText(c.value(i)) : QString();
    return fillReport(rollTemplate(QStringLiteral("hyxf"), narrow, body), d, QStringLiteral("会员储值小票"));
}

} // namespace till
