// The till program: one running copy per program folder, then the start-up sequence.
#include "core/error.h"
#include "core/ui/tillapplication.h"
#include "counter/ui/tillmain.h"
#include "database/privatefiles.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    // Whatever the till writes (shop file, log, photos, backups) is readable by its user only.
    till::restrictNewFiles();
    till::TillApplication app(argc, argv);
    // A copy already running on this program folder: leave without a word.
    till::SingleInstance instance;
    if (instance.state() == till::SingleInstance::State::HeldByOther)
        return 0;
    if (!instance.acquired()) {
        till::reportUncaught(till::PlainError(instance.failureMessage(), true));
        return 1;
    }
    // What earlier runs left readable by others is tightened once, by the copy that holds the folder.
    till::tightenTillFiles();
    till::prepareProcessFormats();
    try {
        return till::runTill(app, instance.previousRunUnclean());
    } catch (const std::exception& e) {
        till::reportUncaught(e);
        return 1;
    }
}
