// Session start, run when the selling window is first shown.
#include "shell/ui/session_start.h"

#include <QCoreApplication>

#include "core/session.h"
#include "core/ui/tillapplication.h"
#include "ledgers/oplog.h"
#include "settings/skin.h"
#include "settings/ui/skin.h"
#include "shell/ui/login.h"

namespace till {

namespace {
// Runs one step; an error is shown by the application-wide rule. Answers false when it was fatal.
template <typename Fn> bool guarded(Fn&& fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        return !reportUncaught(e);
    }
}
} // namespace

bool runSessionStart(QWidget* mainWindow, const std::function<void()>& afterLogIn)
{
    QString skin;
    if (!guarded([&] { skin = firstStoredSkin(); }))
        return false;
    TF_Skin::instance()->ChangeSkin(skin);

    // Lives as long as the selling window, as the log-in dialog of the run.
    auto* login = new TF_Login(mainWindow);
    login->exec();
    const bool loggedIn = login->loginSucceeded();
    if (loggedIn && afterLogIn && !guarded(afterLogIn))
        return false;
    // Written for an abandoned log-in too, with an empty operator name.
    if (!guarded([] { addLog(QStringLiteral("登录POS系统")); }))
        return false;
    return loggedIn;
}

} // namespace till
