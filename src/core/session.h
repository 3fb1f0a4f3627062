// Process-wide values of the running till: the logged-in operator and the values dialogs hand back.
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
    // "PosLogin" while the start-up log-in runs; "1" once the log-in may close without ending the program.
    QString loginContext;
    QString loginDone;
    // The supervisor who authorized, empty when nobody did.
    QString authResult;
    QString dialogMark;
    QString rechargeMemberKey;
    QString memberBalance;
    QString handoverDone;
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
