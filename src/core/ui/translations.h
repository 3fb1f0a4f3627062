// Qt's own texts (standard buttons, print, preview and file windows) in Chinese.
#pragma once

class QCoreApplication;

namespace till {

// Installs Qt's Simplified Chinese translations on the application. Answers false when the
// translation files are not installed: the till still works, with Qt's English button texts.
bool installChineseTranslations(QCoreApplication* app);

} // namespace till
