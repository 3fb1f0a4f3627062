// The till's start-up sequence from the splash to the end of the selling session.
#pragma once

namespace till {

class TillApplication;

// Shows the splash (while the shop file is inspected behind it), opens the shop database, runs
// the log-in and the selling window until the program ends. Answers the process's exit code.
int runTill(TillApplication& app, bool previousRunUnclean);

} // namespace till
