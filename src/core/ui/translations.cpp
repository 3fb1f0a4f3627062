// Loading Qt's Simplified Chinese translations from the system's Qt translations folder.
#include "core/ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace till {

bool installChineseTranslations(QCoreApplication* app)
{
    // qt_zh_CN is the catalogue that pulls in every installed Qt module's translation
    // (qtbase for buttons and dialogs, qtmultimedia for the camera, qtserialport).
    auto* translator = new QTranslator(app);
    const bool loaded = translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace till
