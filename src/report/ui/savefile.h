// The save dialog of list exports, answerable by tests.
#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace till {

// Asks for a file to save with a filter in the "(*.xlsx)|*.xlsx|(*.xls)|*.xls" form and an empty
// name. Answers the chosen path (with the chosen filter's extension when it has none) and the
// index of the chosen filter, or an empty path when cancelled.
struct SaveChoice {
    QString path;
    int filter = 0;
};
SaveChoice chooseSaveFile(QWidget* parent, const QString& filter);

// Tests answer the save dialog here: the hook gets the filter text and gives the choice.
using SaveFileHook = std::function<SaveChoice(const QString& filter)>;
void setSaveFileHook(SaveFileHook hook);

} // namespace till
