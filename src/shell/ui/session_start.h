// The session start: the skin before the log-in, the operator log-in, what follows it and its log row.
#pragma once

#include <functional>

class QWidget;

namespace till {

// Applies the skin of the first stored row, runs the log-in modally, runs `afterLogIn` when it
// succeeded (the counter releases due recharge bonuses there) and logs "登录POS系统".
// Answers false when the program must end (log-in abandoned, or the database became unusable).
bool runSessionStart(QWidget* mainWindow, const std::function<void()>& afterLogIn = {});

} // namespace till
