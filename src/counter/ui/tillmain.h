// The till's start-up sequence from the splash to the end of the selling session.
#pragma once

namespace till {

class TillApplication;
class TF_PosMainForm;

// The counter waits for the next customer: no sale under way, nothing typed, no dialog or panel open. Only
// then is the cashier told of a failed backup.
bool counterIdle(const TF_PosMainForm* w);

// Shows the splash (while the shop file is inspected behind it), opens the shop database, runs
// the log-in and the selling window until the program ends. Answers the process's exit code.
int runTill(TillApplication& app, bool previousRunUnclean);

} // namespace till
