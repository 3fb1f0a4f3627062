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
};

Session& session();

// Product texts shown in titles and the status bar.
QString productShortName();
QString productVersion();

} // namespace till
