// Operator log-in, supervisor authorization, screen lock and password change: the checks behind the dialogs.
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "database/lookups.h"

namespace till {

// Operators offered at log-in (a_jyt=0, in id order); all names when that list cannot be read.
EntryList loginOperatorList();
// Operators offered as supervisors: enabled (a_jyt 0) with a_pos<>0, in id order.
QStringList supervisorList();
// The operator has no password yet (empty or NULL a_pwd): the log-in shows "初始密码为空".
bool passwordIsEmpty(const QString& name);

// Every password is stored and compared in one form (passwordForm), so that whatever the
// password change accepts also logs in, authorizes and unlocks. A disabled operator (a_jyt set)
// is refused by every check, whatever the password.
// On success fills curUserName, curUserSn and curRoleSn.
bool checkLogin(const QString& name, const QString& typedPassword);
// The log-in dialog's check (checkLogin): false for a wrong password, which changes nothing. What
// follows a log-in (the release of due recharge bonuses) is the session start's afterLogIn step.
bool logIn(const QString& name, const QString& typedPassword);
// The supervisor's name when `name` is a supervisor and the password is theirs; nothing otherwise.
std::optional<QString> checkSupervisor(const QString& name, const QString& typedPassword);
// The current operator's password unlocks the screen.
bool checkLock(const QString& typedPassword);

enum class PasswordChange { EmptyNew, Mismatch, WrongCurrent, Changed };
PasswordChange changePassword(const QString& name, const QString& oldPassword, const QString& newPassword,
                              const QString& newPasswordAgain);
// The message the password dialog shows for a result.
QString passwordChangeMessage(PasswordChange result);

// The password boxes of the dialogs: the checks above behind the wrong-password count
// (passwordguard.h). While a box waits nothing is checked; each wrong password is recorded.
struct PasswordAnswer {
    bool accepted = false;
    QString message; // what the box shows: the wrong-password text, the wait, or (password change) the result
    QString who;     // supervisor box: the supervisor who authorized
};
// The log-in box (logIn).
PasswordAnswer tryLogIn(const QString& name, const QString& typedPassword);
// The supervisor box; `caption` (what is being authorized) goes into the record of a wrong password.
PasswordAnswer tryAuthorize(const QString& name, const QString& typedPassword, const QString& caption);
// The lock screen.
PasswordAnswer tryUnlock(const QString& typedPassword);
// The password change; `message` is always the text to show, "密码修改成功！" included.
PasswordAnswer tryChangePassword(const QString& name, const QString& oldPassword, const QString& newPassword,
                                 const QString& newPasswordAgain);

// Texts shown by the dialogs.
extern const char* const kWrongLoginPassword; // "用户密码不正确，请重新输入！"
extern const char* const kWrongLockPassword;  // "用户密码错误，请重新输入！"
extern const char* const kEmptyPasswordHint;  // "初始密码为空"
extern const char* const kEmptyNewPassword;   // "新密码不能为空！"

} // namespace till
