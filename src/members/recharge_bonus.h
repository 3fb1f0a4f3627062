// Release of due recharge bonus instalments at log-in.
#pragma once

namespace till {

// Posts the recharge bonus instalments that have fallen due; run after every successful log-in.
void releaseRechargeBonus();

} // namespace till
