// The till's own log file, data/till.log: the full text of failures the cashier only sees in a sentence.
#pragma once
#include <QString>

namespace till {

// data/till.log under tillHome().
QString tillLogPath();
// Appends one time-stamped line. A log that cannot be written (full disk, read-only folder) must
// not add a failure of its own: the line then goes to the standard error stream only.
void writeTillLog(const QString& text);

} // namespace till
