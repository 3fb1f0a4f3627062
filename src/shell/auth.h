// Operator log-in, supervisor authorization, screen lock and password change: the checks behind the dialogs.
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "database/lookups.h"

namespace till {

// Operators offered at log-in (a_jyt=0, in id order); all names when that list cannot be read.
EntryList loginOperatorList();
// Operators offered as supervisors (a_pos<>0, in id order).
QStringList supervisorList();
// The operator has no password yet (empty or NULL a_pwd): the log-in shows "初始密码为空".
bool passwordIsEmpty(const QString& name);

// Every password is stored and compared in one form (passwordForm), so that whatever the
// password change accepts also logs in, authorizes and unlocks.
// On success fills curUserName, curUserSn and curRoleSn.
bool checkLogin(const QString& name, const QString& typedPassword);
// The log-in dialog's check (checkLogin): false for a wrong password, which changes nothing. What
// follows a log-in (the release of due recharge bonuses) is the session start's afterLogIn step.
bool logIn(const QString& name, const QString& typedPassword);
// The supervisor's name when `name` is a supervisor and the password is theirs; nothing otherwise.
std::optional<QString> checkSupervisor(const QString& name, const QString& typedPassword);
// The current operator's password unlocks the screen.
bool checkLock(const QString& typedPassword);

enum class PasswordChange { Mismatch, WrongCurrent, Changed };
PasswordChange changePassword(const QString& name, const QString& oldPassword, const QString& newPassword,
                              const QString& newPasswordAgain);
// The message the password dialog shows for a result.
QString passwordChangeMessage(PasswordChange result);

// Texts shown by the dialogs.
extern const char* const kWrongLoginPassword; // "用户密码不正确，请重新输入！"
extern const char* const kWrongLockPassword;  // "用户密码错误，请重新输入！"
extern const char* const kEmptyPasswordHint;  // "初始密码为空"

} // namespace till
