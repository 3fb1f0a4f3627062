// Release of due recharge bonus instalments at log-in, and the forfeit of purchase-bound instalments nobody claimed.
#pragma once
#include <QDate>
#include <QString>

namespace till {

// What one release run did.
struct BonusReleaseRun {
    QString docNumber;   // the "XF" number of its release rows; empty when nothing was released
    int monthlyRows = 0; // kind-1 plans released (rows -61)
    int dailyRows = 0;   // kind-3 plans released (rows -63)
    double credited = 0; // the stored value added over all members
};

// One run on `today` for the operator `operatorName`, in one transaction: monthly instalments
// (kind 1) on or after the 10th, the forfeit of monthly purchase instalments (kind 2) older than
// last month, daily instalments (kind 3), and, when any daily plan was released, the forfeit of
// daily purchase instalments (kind 4) older than yesterday. Each plan is released with a
// conditional update that only one run can win, and the member is credited with exactly the rows
// this run wrote. Raises TillError on a database error, leaving nothing of the run.
BonusReleaseRun releaseRechargeBonusOn(const QDate& today, const QString& operatorName);

// The log-in's run for the logged-in operator and today. A failure is logged and rolled back;
// the log-in goes on.
void releaseRechargeBonus();

} // namespace till
