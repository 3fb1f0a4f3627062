// The operation log: one jxc_log row per logged action.
#pragma once
#include <QString>

namespace till {

// Appends a row with the current time, the operator's name and the note cut to 200 characters.
void addLog(const QString& note);

} // namespace till
