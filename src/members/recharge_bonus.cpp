// Recharge bonus release.
#include "members/recharge_bonus.h"

namespace till {

// Hook called by the log-in; the member recharge work fills in the release of due instalments.
void releaseRechargeBonus() {}

} // namespace till
