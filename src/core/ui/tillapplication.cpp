// The application-wide error handler.
#include "core/ui/tillapplication.h"

#include "core/ui/boxkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "core/ui/translations.h"

namespace till {

TillApplication::TillApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The till speaks Chinese, Qt's own buttons and windows included.
    installChineseTranslations(this);
    // A key released in a window that did not see it go down never acts there.
    installKeyReleaseGuard();
    // Nothing typed or pasted carries a control character into the shop file or the printer.
    installTextBoxGuard(this);
}

bool TillApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        handleError(e);
    }
    return false;
}

void TillApplication::handleError(const std::exception& e)
{
    if (fatal_)
        return; // the program is already ending; one message is enough
    if (showError(activeWindow(), e)) {
        fatal_ = true;
        exit(1); // leaves every running event loop, modal ones included
    }
}

bool reportUncaught(const std::exception& e)
{
    if (auto* app = qobject_cast<TillApplication*>(QCoreApplication::instance())) {
        app->handleError(e);
        return app->fatalErrorSeen();
    }
    return showError(nullptr, e);
}

} // namespace till
