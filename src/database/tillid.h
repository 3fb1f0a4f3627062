// The running till's identity, which working rows carry to say which till owns them.
#pragma once
#include <QString>

namespace till {

// Which till this program is: working rows (basket, return and redemption lines) carry it, so
// an operator logged in on two tills never sees or touches the other till's open lines. It is
// stored once in data/till.id under the program folder and kept across restarts, so a till that
// crashed finds its own open basket again. Tests playing several tills set session().tillId.
QString tillId();

} // namespace till
