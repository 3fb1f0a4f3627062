// Recharge bonus release at log-in: the statements on instalment plans (jxc_hyxf kinds 1-4) and their release rows.
#include "members/recharge_bonus.h"

#include <QMap>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "ledgers/oplog.h"
#include "ledgers/posting.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// Monthly instalments at log-in are paid from this day of the month on.
constexpr int kMonthlyReleaseDay = 10;

struct PlanKind {
    int kind;            // hs_zsfs of the plan
    const char* unit;    // datediff unit of one period
    const char* note;    // between the plan's number and the number of periods
    const char* unitTxt; // after the number of periods
    const char* state;   // xf_zt of the release row
    int releasedKind;    // hs_zsfs of the credited release row
};

const PlanKind kMonthly{1, "m", "该单据充值按月赠送，本次赠送：", "个月", "按月到账", -61};
const PlanKind kDaily{3, "d", "该单据充值按天赠送，本次赠送：", "天", "按天到账", -63};

struct DuePlan {
    qint64 id = 0;
    QString member, docNumber, lastRelease;
    double instalment = 0, held = 0;
    qint64 periods = 0; // whole periods since the last release
};

std::vector<DuePlan> duePlans(const PlanKind& k, const QString& today)
{
    std::vector<DuePlan> plans;
    QSqlQuery q = openSelect(QStringLiteral("select id,hy_sn,gl_djh,xf_zsrq,hs_myje,hs_zsje,datediff('%1',xf_zsrq,?) "
                                            "from jxc_hyxf where hs_zsfs=? and hs_myje>0 and hs_zsje>=hs_myje and "
                                            "datediff('%1',xf_zsrq,?)>=1 order by id")
                                 .arg(QLatin1String(k.unit)),
                             {today, k.kind, today});
    while (q.next())
        plans.push_back({q.value(0).toLongLong(), valueText(q.value(1)), valueText(q.value(2)), valueText(q.value(3)),
                         roundTo(toNum(valueText(q.value(4))), 8), roundTo(toNum(valueText(q.value(5))), 8),
                         qint64(toNum(valueText(q.value(6))))});
    return plans;
}

class ReleaseRun {
  public:
    ReleaseRun(const QString& today, const QString& operatorName) : today_(today), op_(operatorName) {}

    // Releases every due plan of kind `k`: each for the periods since its last release, as far as
    // what it still holds covers whole instalments. Answers the number of plans released.
    int release(const PlanKind& k)
    {
        int released = 0;
        for (const DuePlan& p : duePlans(k, today_)) {
            const qint64 covered = qint64(cutTo(p.held / p.instalment, 0));
            const qint64 n = std::min(p.periods, covered);
            if (n < 1)
                continue;
            // Only the run that still finds the plan as it was read moves it on, and only that
            // run writes and credits the release.
            const int moved = execSql(QStringLiteral("update jxc_hyxf set xf_zsrq=?,hs_zsje=hs_zsje-hs_myje*? where "
                                                     "id=? and hs_zsfs=? and xf_zsrq=? and hs_zsje>=hs_myje*?"),
                                      {today_, double(n), p.id, k.kind, p.lastRelease, double(n)});
            if (moved != 1)
                continue;
            const double amount = roundTo(p.instalment * double(n), 8);
            insertRow(QStringLiteral("jxc_hyxf"),
                      {{u"gl_djh"_s, docNumber()},
                       {u"hy_sn"_s, bindText(p.member)},
                       {u"xf_rq"_s, today_},
                       {u"xf_je"_s, amount},
                       {u"xf_yhje"_s, 0},
                       {u"xf_djq"_s, 0},
                       {u"xf_czk"_s, 0},
                       {u"xf_xj"_s, 0},
                       {u"xf_xyk"_s, 0},
                       {u"xf_wxje"_s, 0},
                       {u"xf_zfbje"_s, 0},
                       {u"xf_zlje"_s, 0},
                       {u"a_name"_s, bindText(op_)},
                       {u"xf_note"_s,
                        p.docNumber + QString::fromUtf8(k.note) + QString::number(n) + QString::fromUtf8(k.unitTxt)},
                       {u"xf_zt"_s, QString::fromUtf8(k.state)},
                       {u"xf_zsrq"_s, today_},
                       {u"hs_zsfs"_s, k.releasedKind},
                       {u"hs_myje"_s, 0},
                       {u"hs_zsje"_s, 0}});
            credit_[p.member] = roundTo(credit_.value(p.member) + amount, 8);
            ++released;
        }
        return released;
    }

    // Purchase-bound instalments (kind 2 or 4) of periods before `lastClaimable` that no purchase
    // claimed are lost; the periods from `lastClaimable` on stay claimable.
    void forfeit(int kind, const char* unit, const QString& lastClaimable)
    {
        execSql(QStringLiteral("update jxc_hyxf set xf_zsrq=?,hs_zsje=hs_zsje-hs_myje*datediff('%1',xf_zsrq,?) where "
                               "hs_zsfs=? and hs_zsje>=hs_myje and datediff('%1',xf_zsrq,?)>=1")
                    .arg(QLatin1String(unit)),
                {lastClaimable, lastClaimable, kind, lastClaimable});
        execSql(QStringLiteral("update jxc_hyxf set hs_zsje=0 where hs_zsfs=? and hs_zsje<0"), {kind});
    }

    // Puts what this run released on the members' stored value.
    double creditMembers()
    {
        double total = 0;
        for (auto it = credit_.cbegin(); it != credit_.cend(); ++it) {
            execSql(QStringLiteral("update jxc_hyxx set hy_zhje=hy_zhje+? where hy_sn=?"), {it.value(), it.key()});
            total = roundTo(total + it.value(), 8);
        }
        return total;
    }

    const QString& number() const { return number_; }

  private:
    // One "XF" number for all release rows of the run, taken at the first one.
    const QString& docNumber()
    {
        if (number_.isEmpty())
            number_ =
                newDocNumberForDate(QStringLiteral("jxc_hyxf"), QStringLiteral("gl_djh"), QStringLiteral("XF"), today_);
        return number_;
    }

    QString today_, op_, number_;
    QMap<QString, double> credit_;
};

} // namespace

BonusReleaseRun releaseRechargeBonusOn(const QDate& today, const QString& operatorName)
{
    BonusReleaseRun result;
    if (getFirstValue(QStringLiteral("select id from jxc_hyczzs where hs_zsfs>0 limit 1")).isEmpty())
        return result;
    const QString t = fmtDate(today);

    Transaction tx;
    // Runs of tills logging in at the same moment, and the "XF" numbers they share with
    // recharges, are serialised on the posting lock.
    lockForPosting(QString::fromUtf8(kPostingLock));
    ReleaseRun run(t, operatorName);
    if (today.day() >= kMonthlyReleaseDay)
        result.monthlyRows = run.release(kMonthly);
    run.forfeit(2, "m", fmtDate(today.addMonths(-1)));
    result.dailyRows = run.release(kDaily);
    if (result.dailyRows > 0)
        run.forfeit(4, "d", fmtDate(today.addDays(-1)));
    result.credited = run.creditMembers();
    result.docNumber = run.number();
    tx.commit();
    return result;
}

void releaseRechargeBonus()
{
    const QString op = session().curUserName;
    try {
        releaseRechargeBonusOn(Clock::today(), op);
    } catch (const std::exception& e) {
        // The run rolled back whole; the log-in goes on and the next log-in tries again.
        qWarning("recharge bonus release failed: %s", e.what());
        try {
            addLog(QStringLiteral("充值赠送到账失败：") + QString::fromUtf8(e.what()));
        } catch (const std::exception&) {
        }
    }
}

} // namespace till
