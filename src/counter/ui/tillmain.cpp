// The start-up sequence: the splash with the shop file's read-only inspection behind it, the shop
// database, the log-in, the selling window.
#include "counter/ui/tillmain.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/clock.h"
#include "core/ui/messages.h"
#include "core/ui/tillapplication.h"
#include "counter/mainform_logic.h"
#include "counter/offlinemode.h"
#include "counter/ui/posmainform.h"
#include "database/backup.h"
#include "database/db.h"
#include "database/shopfile.h"
#include "database/tilllog.h"
#include "ledgers/oplog.h"
#include "ledgers/stockengine.h"
#include "members/recharge_bonus.h"
#include "shell/termination.h"
#include "shell/ui/backupnotice.h"
#include "shell/ui/loading.h"
#include "shell/ui/session_start.h"

namespace till {

namespace {

// The first session of a month makes the month's stock rows from every stock row of the shop, and each
// start switches off ended special prices and purges earlier days' held orders, reading every goods and
// every sale head: work that grows with the shop. It runs while the splash is up, on connections of its
// own, so the selling window finds it done. A server that cannot be reached is the start-up's failure
// (the same OpenError the shop's own opening would raise); anything else is left to the selling window,
// which does what is still undone itself and reports what fails.
void onOwnConnection(const DbTarget& target, const QString& name, std::exception_ptr& failure,
                     const std::function<void()>& work)
{
    try {
        Db::openNamed(name, target);
        Db::useForThisThread(name);
        work();
    } catch (const OpenError&) {
        failure = std::current_exception();
    } catch (const std::exception& e) {
        writeTillLog(QStringLiteral("start work during the splash: %1").arg(QString::fromUtf8(e.what())));
    }
    Db::closeNamed(name);
}

void prepareDayStart(const DbTarget& target, std::exception_ptr& failure)
{
    const auto monthRows = [] { ensureMonthStock(Clock::today().toString(QStringLiteral("yyyy-MM"))); };
    const auto dayWork = [] {
        const QString today = todayText();
        dayStartWorkAsSet(today);
        markDayStartDone(today);
    };
    // Both go at once: the month rows are summed on one connection while the other looks for ended special
    // prices and stale held orders. On a file each writes in a short transaction of its own and waits for
    // the other's; the long reads take no lock.
    std::exception_ptr monthFailure;
    std::thread month([&] { onOwnConnection(target, QStringLiteral("till-splash-month"), monthFailure, monthRows); });
    onOwnConnection(target, QStringLiteral("till-splash-day"), failure, dayWork);
    month.join();
    if (!failure)
        failure = monthFailure;
}

// The selling window: the till's one main window; closing it ends the program.
std::unique_ptr<TF_PosMainForm> createMainWindow()
{
    return std::make_unique<TF_PosMainForm>();
}

} // namespace

bool counterIdle(const TF_PosMainForm* w)
{
    return w->isVisible() && w->activated() && !w->payKeyGuard && w->basketEmpty() &&
           w->tbh->text().trimmed().isEmpty() && !w->RzPanel_Spsl->isVisible() && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget();
}

int runTill(TillApplication& app, bool previousRunUnclean)
{
    // A system shutdown (SIGTERM) ends the till as its own exit does, after the close backup.
    TerminationSignals ending;
    bool selling = false;
    QObject::connect(&ending, &TerminationSignals::requested, &app, [&selling](int signo) {
        writeTillLog(QStringLiteral("signal %1 received: the till closes").arg(signo));
        if (selling) {
            try {
                addLog(QStringLiteral("退出POS系统"));
            } catch (const std::exception& e) {
                writeTillLog(QStringLiteral("closing on a signal: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        // Leaves every event loop, those of open dialogs too; a sale not yet paid stays in this till's
        // basket for the next start.
        QCoreApplication::exit(0);
    });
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
    // own connection, so a large shop's check costs the cashier no time of its own. The day's start
    // work is done meanwhile too: after a clean end beside the check, as soon as the file is known to
    // be a shop database (the check of a large file is a look cut short when its time is up); after a
    // crash or a power cut once the file has passed, as nothing may write to it before; on a server at once.
    std::thread inspector;
    if (target)
        inspector = std::thread([&] {
            std::thread beside;
            std::exception_ptr workFailure;
            const auto startBeside = [&] { beside = std::thread([&] { prepareDayStart(*target, workFailure); }); };
            try {
                if (target->kind == DbTarget::Sqlite)
                    inspectShopFile(target->path, check,
                                    check.uncleanEnd ? std::function<void()>() : std::function<void()>(startBeside));
            } catch (...) {
                failure = std::current_exception();
            }
            if (beside.joinable())
                beside.join();
            else if (!failure)
                prepareDayStart(*target, workFailure);
            // The file's own fault is the one to report.
            if (!failure)
                failure = workFailure;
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
        // A till on a server that does not answer may start on its own copy instead of ending.
        const auto* refused = dynamic_cast<const OpenError*>(&e);
        const bool unreachable = target && target->kind == DbTarget::Postgres && refused &&
                                 refused->cause() == OpenFailure::ServerUnreachable && offlinemode::copyAvailable();
        if (unreachable && askYesNoYesDefault(nullptr, QString::fromUtf8(offlinemode::kMsgStartOffline))) {
            try {
                offlinemode::startOffline(*target);
            } catch (const std::exception& again) {
                if (reportUncaught(again))
                    return 1;
            }
        } else if (reportUncaught(e)) {
            return 1;
        }
    }
    if (app.fatalErrorSeen())
        return 1;

    if (ending.received())
        return 0;
    // A shop in one file keeps its own backups; a server's are the server's.
    std::unique_ptr<BackupScheduler> backups;
    if (target->kind == DbTarget::Sqlite)
        backups = std::make_unique<BackupScheduler>(target->path, backupFolder());

    std::unique_ptr<TF_PosMainForm> mainWindow = createMainWindow();
    // Due recharge bonuses are released once the operator has logged in.
    // Offline, stored value waits for the server: so does a bonus release.
    const auto afterLogIn = [] {
        if (!offlinemode::active())
            releaseRechargeBonus();
    };
    if (!runSessionStart(mainWindow.get(), afterLogIn) || ending.received()) {
        if (backups && !app.fatalErrorSeen())
            backups->runForClose(); // a recharge bonus released at a log-in is money too; none: nothing to do
        return app.fatalErrorSeen() ? 1 : 0;
    }
    if (backups) {
        backups->start();
        new BackupNotices(backups.get(), mainWindow.get(), [w = mainWindow.get()] { return counterIdle(w); });
    }
    // Without a window manager (a kiosk till) full screen is only a request: size it ourselves.
    if (QScreen* screen = mainWindow->screen())
        mainWindow->setGeometry(screen->geometry());
    mainWindow->showFullScreen();
    selling = true;
    const int rc = app.exec();
    selling = false;
    // The window has gone: the close backup holds the shop file as the till left it.
    if (backups && !app.fatalErrorSeen())
        backups->runForClose();
    return rc;
}

} // namespace till
