// The start-up sequence: the splash with the shop file's read-only inspection behind it, the shop
// database, the log-in, the selling window.
#include "counter/ui/tillmain.h"

#include <QMainWindow>
#include <QScreen>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "core/ui/tillapplication.h"
#include "counter/ui/posmainform.h"
#include "database/db.h"
#include "database/shopfile.h"
#include "members/recharge_bonus.h"
#include "shell/ui/loading.h"
#include "shell/ui/session_start.h"

namespace till {

namespace {

// The selling window: the till's one main window; closing it ends the program.
std::unique_ptr<QMainWindow> createMainWindow()
{
    return std::make_unique<TF_PosMainForm>();
}

} // namespace

int runTill(TillApplication& app, bool previousRunUnclean)
{
    std::exception_ptr failure;
    std::optional<DbTarget> target;
    ShopFileCheck check;
    try {
        target = DbTarget::forTillHome();
        // After a crash or a power cut the file gets the longer look before anything writes to it.
        check.uncleanEnd =
            previousRunUnclean || (target->kind == DbTarget::Sqlite && leftoversOfUncleanEnd(target->path));
    } catch (...) {
        failure = std::current_exception();
    }
    // The read-only look at a shop file reads all of it: it runs while the splash is up, on its
    // own connection, so a large shop's check costs the cashier no time of its own.
    std::thread inspector;
    if (target && target->kind == DbTarget::Sqlite)
        inspector = std::thread([&] {
            try {
                inspectShopFile(target->path, check);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    {
        TF_Loading splash;
        splash.exec();
    }
    if (inspector.joinable())
        inspector.join();
    // The shop database opens once the splash has gone; a file that cannot be used ends the program here.
    try {
        if (failure)
            std::rethrow_exception(failure);
        check.inspected = target->kind == DbTarget::Sqlite;
        Db::openShop(*target, check);
    } catch (const std::exception& e) {
        if (reportUncaught(e))
            return 1;
    }
    if (app.fatalErrorSeen())
        return 1;

    std::unique_ptr<QMainWindow> mainWindow = createMainWindow();
    // Due recharge bonuses are released once the operator has logged in.
    if (!runSessionStart(mainWindow.get(), releaseRechargeBonus))
        return app.fatalErrorSeen() ? 1 : 0;
    // Without a window manager (a kiosk till) full screen is only a request: size it ourselves.
    if (QScreen* screen = mainWindow->screen())
        mainWindow->setGeometry(screen->geometry());
    mainWindow->showFullScreen();
    return app.exec();
}

} // namespace till
