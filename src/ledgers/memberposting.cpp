// Member account posting: bonus release, stored-value debit, points with their factors, spending reward and level.
#include "ledgers/memberposting.h"

#include <QSqlQuery>
#include <cmath>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/params.h"

namespace till {

const char* const kMsgCardWithoutMember = "未选择会员，不能使用储值卡付款！";
const char* const kMsgCardAboveBalance = "储值卡付款金额超过会员卡余额，不能保存！";

namespace {

// Points and steps are whole numbers, cut toward zero.
double whole(double v)
{
    return std::trunc(clean(v));
}

// A setting compared with "0": empty counts as "0".
bool isZero(const QString& setting)
{
    const QString t = setting.trimmed();
    return t.isEmpty() || toNum(t) == 0;
}

// Neither "0" nor "False".
bool notZeroNorFalse(const QString& text)
{
    const QString t = text.trimmed();
    return t != QLatin1String("0") && t.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
}

// Factors and the birthday window are whole numbers; a setting with decimals is taken rounded.
double wholeSetting(const QString& setting)
{
    return roundTo(toNum(setting), 0);
}

// Spending per point; 0 when points are not earned by spending.
double spendingPerPoint()
{
    const double v = toNum(params().jf_mfje);
    return v > 0 ? v : 0;
}

struct BonusKind {
    int kind;          // hs_zsfs of the plan
    const char* unit;  // datediff unit of one period
    const char* note;  // after the plan's document number
    const char* state; // after the sale's document number
    int releasedKind;  // hs_zsfs of the release row
};

const BonusKind kBonusKinds[] = {
    {2, "m", "该单据充值按月消费赠送，本次消费赠送：1个月", "本月消费到账", -2},
    {4, "d", "该单据充值按天消费赠送，本次消费赠送：1天", "今天消费到账", -4},
};

} // namespace

double releasePurchaseBonus(const QString& docNumber, const QString& memberSn, const QString& today,
                            const QString& operatorName)
{
    Transaction tx;
    double credited = 0;
    for (const BonusKind& k : kBonusKinds) {
        // A plan is due when what it still holds covers an instalment and its last release lies in
        // an earlier month (day).
        const QString due = QStringLiteral(" from jxc_hyxf where hs_zsfs=%1 and hs_zsje>=hs_myje and "
                                           "datediff('%2',xf_zsrq,?)>=1 and hy_sn=?")
                                .arg(k.kind)
                                .arg(QLatin1String(k.unit));
        const double amount =
            clean(toNum(getFirstValue(QStringLiteral("select sum(hs_myje)") + due, {today, memberSn})));
        if (amount <= 0)
            continue;
        execSql(QStringLiteral("insert into jxc_hyxf (gl_djh,hy_sn,xf_rq,xf_je,xf_yhje,xf_djq,xf_czk,xf_xj,xf_xyk,"
                               "xf_wxje,xf_zfbje,xf_zlje,a_name,xf_note,xf_zt,xf_zsrq,hs_zsfs,hs_myje,hs_zsje) "
                               "select ?,hy_sn,?,hs_myje,0,0,0,0,0,0,0,0,?,gl_djh||?,?,?,%1,0,0")
                        .arg(k.releasedKind) +
                    due,
                {docNumber, today, operatorName, QString::fromUtf8(k.note), docNumber + QString::fromUtf8(k.state),
                 today, today, memberSn});
        execSql(QStringLiteral("update jxc_hyxf set xf_zsrq=?,hs_zsje=hs_zsje-hs_myje where hs_zsfs=%1 and "
                               "hs_zsje>=hs_myje and datediff('%2',xf_zsrq,?)>=1 and hy_sn=?")
                    .arg(k.kind)
                    .arg(QLatin1String(k.unit)),
                {today, today, memberSn});
        // Every released instalment reaches the balance, as the ledger rows say.
        execSql(QStringLiteral("update jxc_hyxx set hy_zhje=hy_zhje+? where hy_sn=?"), {amount, memberSn});
        execSql(QStringLiteral("update jxc_posxsd set pos_zftype='1' where gl_djh=?"), {docNumber});
        credited = clean(credited + amount);
    }
    tx.commit();
    return credited;
}

QString levelForPoints(double totalPoints)
{
    return getFirstValue(
        QStringLiteral("select hl_sn from jxc_hyfl where hl_jfxx<=? and hl_jfsx>=? order by id limit 1"),
        {totalPoints, totalPoints});
}

QString levelAfterPoints(const QString& memberSn, qint64 points)
{
    QSqlQuery q = openSelect(QStringLiteral("select hy_zjf,hy_sj,hl_sn from jxc_hyxx where hy_sn=?"), {memberSn});
    if (!q.next())
        return QString();
    if (!textIsOn(valueText(q.value(1))))
        return valueText(q.value(2));
    return levelForPoints(whole(q.value(0).toDouble()) + double(points));
}

void updatePointRemainder(const QString& memberSn)
{
    if (!params().pointRemainderCarried())
        return;
    const qint64 step = qint64(wholeSetting(params().jf_mfje));
    if (spendingPerPoint() <= 0 || step <= 0)
        return;
    const double spent = toNum(getFirstValue(QStringLiteral("select hy_zje from jxc_hyxx where hy_sn=?"), {memberSn}));
    const qint64 remainder = qint64(whole(spent)) % step;
    execSql(QStringLiteral("update jxc_hyxx set hy_ye=? where hy_sn=?"), {double(remainder), memberSn});
}

namespace {

// The posted document's head as the account posting reads it.
struct PostedHead {
    double card = 0;   // pos_czk, the stored-value tender
    double amount = 0; // pos_yfje
    QString day;       // "yyyy-MM-dd" of pos_xsrq
};

PostedHead readPostedHead(const QString& docNumber)
{
    PostedHead h;
    QSqlQuery q =
        openSelect(QStringLiteral("select pos_czk,pos_yfje,pos_xsrq from jxc_posxsd where gl_djh=?"), {docNumber});
    if (q.next()) {
        h.card = clean(q.value(0).toDouble());
        h.amount = clean(q.value(1).toDouble());
        h.day = valueText(q.value(2)).left(10);
    }
    return h;
}

// The card pays only what the account holds (the bonus just released included).
void debitCard(const QString& memberSn, double card)
{
    const int debited =
        execSql(QStringLiteral("update jxc_hyxx set hy_zhje=hy_zhje-? where hy_sn=? and round(hy_zhje-?,8)>=0"),
                {card, memberSn, card});
    if (debited == 0)
        throw TillError(QString::fromUtf8(kMsgCardAboveBalance));
}

// What of the member decides the points: the carried remainder, the birthday and the discount plan.
struct MemberTerms {
    QString remainderText; // hy_ye
    QString birthday;      // hy_sr
    QString plan;          // hh_sn
};

MemberTerms readMemberTerms(const QString& memberSn)
{
    MemberTerms t;
    QSqlQuery m = openSelect(QStringLiteral("select hy_ye,hy_sr,hh_sn from jxc_hyxx where hy_sn=?"), {memberSn});
    if (m.next()) {
        t.remainderText = valueText(m.value(0));
        t.birthday = valueText(m.value(1)).trimmed();
        t.plan = valueText(m.value(2));
    }
    return t;
}

// Special-points goods earn their fixed points and leave the amount base (negative on a return).
struct FixedPoints {
    double points = 0;
    double amount = 0;
};

FixedPoints specialPointsGoods(const QString& docNumber, bool sale)
{
    FixedPoints f;
    f.points = whole(toNum(getFirstValue(
        QStringLiteral("select sum(a.pos_sl*b.g_tsjf) from jxc_posxssp a,jxc_goods b where a.g_sn=b.g_sn and "
                       "b.g_tssp<>0 and a.gl_djh=?"),
        {docNumber})));
    f.amount = toNum(getFirstValue(QStringLiteral("select sum(a.pos_zje) from jxc_posxssp a,jxc_goods b "
                                                  "where a.g_sn=b.g_sn and b.g_tssp<>0 and a.gl_djh=?"),
                                   {docNumber}));
    if (!sale) {
        f.points = -f.points;
        f.amount = -f.amount;
    }
    return f;
}

// Points earned by spending, before the bonus-day factor.
struct SpendingPoints {
    double base = 0;              // the spending that counts, whole
    double points = 0;            // whole points of the base, the birthday factor applied
    bool birthdayApplied = false; // the bonus-day factor then does not apply
    bool nothingEarned = false;   // points are earned by spending, but this base earns none
};

SpendingPoints spendingPoints(const QString& docNumber, bool sale, double base, double card, const MemberTerms& terms,
                              const QString& day)
{
    const SystemParams& p = params();
    SpendingPoints r;
    r.base = base;
    const double perPoint = spendingPerPoint();
    if (perPoint <= 0)
        return r;
    if (p.jf_jfgz.trimmed() == QLatin1String("0"))
        r.base = clean(r.base - std::fabs(card));
    if (!notZeroNorFalse(p.cs_tjcyjf)) {
        // Special-price goods earn nothing: the base is at most what the ordinary goods come to.
        const QString ordinary = getFirstValue(
            QStringLiteral("select sum(%1a.pos_zje) from jxc_posxssp a,jxc_goods b where a.g_sn=b.g_sn and "
                           "b.g_tjsp=0 and b.g_tssp=0 and a.gl_djh=?")
                .arg(sale ? QString() : QStringLiteral("-1*")),
            {docNumber});
        if (ordinary.isEmpty()) {
            r.base = 0;
        } else {
            const double n = clean(toNum(ordinary));
            if (n < r.base && n != 0)
                r.base = n;
        }
    }
    const double remainder =
        (terms.remainderText.trimmed().isEmpty() || !p.pointRemainderCarried()) ? 0 : toNum(terms.remainderText);
    r.base = sale ? whole(remainder + r.base) : whole(r.base);
    if (r.base == 0) {
        r.nothingEarned = true;
        return r;
    }
    r.points = whole(r.base / perPoint);
    if (!isZero(p.jf_srjfbs) && terms.birthday.size() >= 10 && day.size() == 10) {
        const QString thisYear = day.left(5) + terms.birthday.mid(5, 5);
        bool inWindow = false;
        if (p.jf_srjflx.trimmed() == QLatin1String("0")) {
            inWindow = thisYear == day;
        } else if (p.jf_srjflx.trimmed() == QLatin1String("1")) {
            const QDate d = parseDate(day);
            const int width = int(wholeSetting(p.jf_srjfts));
            inWindow = d.isValid() && fmtDate(d.addDays(-width)) <= thisYear && thisYear <= fmtDate(d.addDays(width));
        }
        if (inWindow) {
            r.points *= wholeSetting(p.jf_srjfbs);
            r.birthdayApplied = true;
        }
    }
    return r;
}

// Spending reward: every full step of the base puts the plan's amount on the card.
double spendingReward(const QString& plan, double base)
{
    QSqlQuery r = openSelect(QStringLiteral("select hh_yh2,hh_yh3 from jxc_hyyh where hh_sn=?"), {plan});
    if (!r.next())
        return 0;
    const double step = clean(r.value(0).toDouble());
    const double per = clean(r.value(1).toDouble());
    return step != 0 && per != 0 ? whole(per * whole(base / step)) : 0;
}

void bookPoints(const QString& memberSn, bool sale, double points, double amount, double reward)
{
    if (sale)
        execSql(QStringLiteral("update jxc_hyxx set hy_zjf=hy_zjf+?,hy_jf=hy_jf+?,hy_zje=hy_zje+?,hy_cs=hy_cs+1,"
                               "hy_zhje=hy_zhje+? where hy_sn=?"),
                {points, points, amount, reward, memberSn});
    else
        execSql(QStringLiteral("update jxc_hyxx set hy_zjf=hy_zjf-?,hy_jf=hy_jf-?,hy_zje=hy_zje+?,hy_cs=hy_cs-1,"
                               "hy_zhje=hy_zhje-? where hy_sn=?"),
                {points, points, amount, reward, memberSn});
}

// Balance and level follow the account as it stands now that this posting holds the row.
// Answers the member's points balance.
double settleLevel(const QString& memberSn)
{
    double balance = 0;
    QSqlQuery m = openSelect(QStringLiteral("select hy_jf,hy_zjf,hy_sj from jxc_hyxx where hy_sn=?"), {memberSn});
    if (m.next()) {
        balance = whole(m.value(0).toDouble());
        if (notZeroNorFalse(valueText(m.value(2)))) {
            const QString level = levelForPoints(whole(m.value(1).toDouble()));
            if (!level.isEmpty())
                execSql(QStringLiteral("update jxc_hyxx set hl_sn=? where hy_sn=?"), {level, memberSn});
        }
    }
    return balance;
}

} // namespace

void postMemberAccount(const QString& docNumber, const QString& memberSn, const QString& kind,
                       const QString& operatorName)
{
    const SystemParams& p = params();
    const bool sale = kind == QLatin1String("XS");
    Transaction tx;

    const PostedHead head = readPostedHead(docNumber);
    if (sale && docNumber.startsWith(QLatin1String("XS")))
        releasePurchaseBonus(docNumber, memberSn, todayText(), operatorName);
    if (sale && head.card != 0)
        debitCard(memberSn, head.card);

    const MemberTerms terms = readMemberTerms(memberSn);
    const FixedPoints fixed = specialPointsGoods(docNumber, sale);
    const double base = clean((sale ? head.amount : -head.amount) - fixed.amount);
    const SpendingPoints earned = spendingPoints(docNumber, sale, base, head.card, terms, head.day);
    // Special-points goods bring their fixed points whatever the amount earns, and a return of
    // them alone takes those points back: only a document without them ends here.
    if (earned.nothingEarned && fixed.points == 0) {
        // Nothing earns points: a card payment still counts as a visit and as spending.
        if (head.card != 0)
            execSql(sale ? QStringLiteral("update jxc_hyxx set hy_cs=hy_cs+1,hy_zje=hy_zje+? where hy_sn=?")
                         : QStringLiteral("update jxc_hyxx set hy_cs=hy_cs-1,hy_zje=hy_zje+? where hy_sn=?"),
                    {head.card, memberSn});
        tx.commit();
        return;
    }

    const double reward = spendingReward(terms.plan, earned.base);
    double points = earned.points;
    if (!isZero(p.jf_dbjf) && !earned.birthdayApplied && p.jf_dbrq1 <= head.day && head.day <= p.jf_dbrq2)
        points *= wholeSetting(p.jf_dbjf);
    points = fixed.points + whole(points);
    bookPoints(memberSn, sale, points, head.amount, reward);

    const double balance = settleLevel(memberSn);
    execSql(QStringLiteral("update jxc_posxsd set pos_bcjf=?,pos_zjf=?,pos_jfye=? where gl_djh=?"),
            {sale ? points : -points, balance, sale ? reward : -reward, docNumber});

    updatePointRemainder(memberSn);
    tx.commit();
}

} // namespace till
