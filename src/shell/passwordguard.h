// Wrong passwords slow a password box down and leave a row in the operation log.
#pragma once
#include <QString>

namespace till {

// The till's password boxes; each counts its own wrong passwords in a row.
enum class PasswordBox {
    Login,          // 操作员登录
    Supervisor,     // 柜长授权
    Lock,           // 锁屏
    Member,         // 会员密码 (选择会员)
    PasswordChange, // 修改密码: the current password
};

// Wrong passwords a box takes in a row before it waits; the first wait, and the longest.
constexpr int kFreePasswordAttempts = 5;
constexpr int kFirstPasswordWaitSeconds = 30;
constexpr int kLongestPasswordWaitSeconds = 300;

// The seconds a box still waits before it takes another password (by the till's clock); 0 when
// it takes one now. After the fifth wrong password in a row it waits 30 s, after each further
// one twice as long as before, at most 5 minutes. The count lives in data/till.wait, so that
// starting the till again does not start it afresh.
int passwordWaitSeconds(PasswordBox box);
// The sentence a box shows instead of checking while it waits; empty when it takes a password.
QString passwordWaitMessage(PasswordBox box);
// A wrong password typed into `box`: counted, and one jxc_log row written through addLog naming the
// box and whose password it was meant to be (`whose`, e.g. "操作员：店长") — never what was typed.
// Answers what the box shows: `wrongMessage`, or, when this attempt starts a wait, the wait.
QString passwordFailed(PasswordBox box, const QString& whose, const QString& wrongMessage);
// A right password: the box's count starts again.
void passwordAccepted(PasswordBox box);

// "30秒", "2分钟", "4分10秒".
QString waitText(int seconds);

} // namespace till
