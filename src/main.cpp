// The till program: start-up sequence.
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <memory>

#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "pos/ui/posmainform.h"
#include "shell/startup.h"
#include "shell/ui/loading.h"
#include "shell/ui/session_start.h"
#include "shell/ui/tillapplication.h"

namespace {

// The selling window: the till's one main window; closing it ends the program.
std::unique_ptr<QMainWindow> createMainWindow()
{
    return std::make_unique<till::TF_PosMainForm>();
}

int run(till::TillApplication& app, bool previousRunUnclean)
{
    using namespace till;
    {
        TF_Loading splash;
        splash.exec();
    }
    // The shop database opens once the splash has gone; a file that cannot be used ends the program here.
    try {
        const DbTarget target = DbTarget::forTillHome();
        ShopFileCheck check;
        // After a crash or a power cut the file gets the longer look before anything writes to it.
        check.uncleanEnd =
            previousRunUnclean || (target.kind == DbTarget::Sqlite && leftoversOfUncleanEnd(target.path));
        Db::openShop(target, check);
    } catch (const std::exception& e) {
        if (reportUncaught(e))
            return 1;
    }
    if (app.fatalErrorSeen())
        return 1;

    std::unique_ptr<QMainWindow> mainWindow = createMainWindow();
    if (!runSessionStart(mainWindow.get()))
        return app.fatalErrorSeen() ? 1 : 0;
    // Without a window manager (a kiosk till) full screen is only a request: size it ourselves.
    if (QScreen* screen = mainWindow->screen())
        mainWindow->setGeometry(screen->geometry());
    mainWindow->showFullScreen();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    till::TillApplication app(argc, argv);
    // A copy already running on this program folder: leave without a word.
    till::SingleInstance instance;
    if (instance.state() == till::SingleInstance::State::HeldByOther)
        return 0;
    if (!instance.acquired()) {
        till::reportUncaught(till::PlainError(instance.failureMessage(), true));
        return 1;
    }
    till::prepareProcessFormats();
    try {
        return run(app, instance.previousRunUnclean());
    } catch (const std::exception& e) {
        till::reportUncaught(e);
        return 1;
    }
}
