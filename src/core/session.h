// Process-wide values of the running till: the logged-in operator, the dialog font size and the till's identity.
#pragma once
#include <QString>

namespace till {

struct Session {
    // Filled by a successful log-in.
    QString curUserName;
    QString curUserSn;
    QString curRoleSn;
    // Dialog font size; 0 until first set.
    int fontSize = 0;
    // The running till's identity (database/tillid.h); empty until first asked for.
    QString tillId;
};

// The running till's session values. A thread that acts as a till of its own (several tills in
// one process: tests, benchmarks) sees its own values while useSessionForThisThread is in force.
Session& session();

// Makes session() on the calling thread answer `own` (not owned; it must outlive the use);
// nullptr returns the thread to the process's values.
void useSessionForThisThread(Session* own);

// Product texts shown in titles and the status bar.
QString productShortName();
QString productVersion();

} // namespace till
