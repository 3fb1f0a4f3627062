// The session start: the skin before the log-in, the operator log-in and its log row.
#pragma once

class QWidget;

namespace till {

// Applies the skin of the first stored row, runs the log-in modally and logs "登录POS系统".
// Answers false when the program must end (log-in abandoned, or the database became unusable).
bool runSessionStart(QWidget* mainWindow);

} // namespace till
