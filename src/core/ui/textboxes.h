// Every text box of the till: control characters never get in, and each box fits the column it fills.
#pragma once

class QCoreApplication;
class QLineEdit;
class QObject;

namespace till {

// Watches every line edit of the application (combo boxes' and spin boxes' included): whatever is
// typed or pasted has its control characters taken out as it arrives (cleanText), so an ESC, a
// NUL or a right-to-left override never reaches the database or the receipt printer. The till
// application installs it once; a test of a plain QApplication may install it itself.
void installTextBoxGuard(QCoreApplication* app);
// The same for one box (what the application-wide watch does for each box it meets).
void guardTextBox(QLineEdit* box);

// A search box: longer than any column it searches, so that a pasted text too long for any of
// them reaches the search, which says so, instead of being cut short and searched for.
constexpr int kSearchBoxLength = 256;
void searchBox(QLineEdit* box);

} // namespace till
