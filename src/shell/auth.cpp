// Password checks against jxc_admin, all through the one stored password form.
#include "shell/auth.h"

#include <QSqlQuery>

#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/sqlsafe.h"
#include "shell/passwordguard.h"

namespace till {

const char* const kWrongLoginPassword = "用户密码不正确，请重新输入！";
const char* const kWrongLockPassword = "用户密码错误，请重新输入！";
const char* const kEmptyPasswordHint = "初始密码为空";
const char* const kEmptyNewPassword = "新密码不能为空！";

namespace {
// Operators that may act: a disabled one (a_jyt set) is neither offered nor accepted anywhere.
const char* const kEnabled = " and coalesce(a_jyt,0)=0";
} // namespace

// The fallback lists every name in id order, each with an empty second field, when the filtered
// query throws TillError.
EntryList loginOperatorList()
{
    try {
        return fillList(QStringLiteral("jxc_admin"), QStringLiteral("a_name"), QString(),
                        QStringLiteral("where a_jyt=0"), {}, QStringLiteral("id"), QStringLiteral("a_sn"));
    } catch (const TillError&) {
        // A database without a_jyt still lets every operator log in.
        EntryList all;
        const QStringList names = fillPlainList(QStringLiteral("jxc_admin"), QStringLiteral("a_name"),
                                                QStringLiteral("id"), QString(), false);
        for (const QString& n : names)
            all.append({n, QString()});
        return all;
    }
}

QStringList supervisorList()
{
    // Only enabled operators with a nonzero a_pos, in id order.
    return fillPlainList(QStringLiteral("jxc_admin"), QStringLiteral("a_name"),
                         QStringLiteral("where a_pos<>0") + QLatin1String(kEnabled), {}, QStringLiteral("id"),
                         QString(), false);
}

bool passwordIsEmpty(const QString& name)
{
    // A NULL or empty a_pwd reads as empty; a name with no row also reads as empty.
    return getFirstValue(QStringLiteral("select a_pwd from jxc_admin where a_name=? order by id limit 1"), {name})
        .isEmpty();
}

bool checkLogin(const QString& name, const QString& typedPassword)
{
    // The typed password is put into the stored form before it is compared. When a name has
    // several matching rows, the lowest id wins.
    QSqlQuery q = openSelect(QStringLiteral("select a_name,a_sn,r_sn from jxc_admin where a_name=? and a_pwd=?") +
                                 QLatin1String(kEnabled) + QStringLiteral(" order by id limit 1"),
                             {name, passwordForm(typedPassword)});
    if (!q.next())
        return false;
    // The session changes only on success, so a failed log-in leaves the previous operator's
    // values in place.
    Session& s = session();
    s.curUserName = valueText(q.value(0));
    s.curUserSn = valueText(q.value(1));
    s.curRoleSn = valueText(q.value(2));
    return true;
}

bool logIn(const QString& name, const QString& typedPassword)
{
    return checkLogin(name, typedPassword);
}

std::optional<QString> checkSupervisor(const QString& name, const QString& typedPassword)
{
    const QString found =
        getFirstValue(QStringLiteral("select a_name from jxc_admin where a_name=? and a_pwd=? and a_pos<>0") +
                          QLatin1String(kEnabled) + QStringLiteral(" order by id limit 1"),
                      {name, passwordForm(typedPassword)});
    // An empty result means no enabled supervisor matched. On success the stored a_name is
    // returned.
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

bool checkLock(const QString& typedPassword)
{
    // The name comes from the session, never from the dialog, so only the logged-in operator's
    // password unlocks. Any one matching enabled row is enough.
    return !getFirstValue(QStringLiteral("select a_name from jxc_admin where a_name=? and a_pwd=?") +
                              QLatin1String(kEnabled) + QStringLiteral(" limit 1"),
                          {session().curUserName, passwordForm(typedPassword)})
                .isEmpty();
}

PasswordChange changePassword(const QString& name, const QString& oldPassword, const QString& newPassword,
                              const QString& newPasswordAgain)
{
    // An empty password would let anybody undo the screen lock with F5 alone.
    if (passwordForm(newPassword).isEmpty())
        return PasswordChange::EmptyNew;
    // The empty check comes first, so a new password "" with a repeat "x" gives EmptyNew. The two
    // entries are compared trimmed, so "abc " and "abc" count as equal.
    if (newPassword.trimmed() != newPasswordAgain.trimmed())
        return PasswordChange::Mismatch;
    // Whether the row exists decides, so an operator without a code can change the password too.
    QSqlQuery q = openSelect(QStringLiteral("select id from jxc_admin where a_name=? and a_pwd=?") +
                                 QLatin1String(kEnabled) + QStringLiteral(" limit 1"),
                             {name, passwordForm(oldPassword)});
    // There is no enabled row with that name and old password.
    if (!q.next())
        return PasswordChange::WrongCurrent;
    // Updates every row with that name, not only the row that matched.
    execSql(QStringLiteral("update jxc_admin set a_pwd=? where a_name=?"), {passwordForm(newPassword), name});
    return PasswordChange::Changed;
}

QString passwordChangeMessage(PasswordChange result)
{
    switch (result) {
    case PasswordChange::EmptyNew:
        return QString::fromUtf8(kEmptyNewPassword);
    case PasswordChange::Mismatch:
        return QStringLiteral("两次密码输入不一致，不能修改密码！");
    case PasswordChange::WrongCurrent:
        return QStringLiteral("当前密码错误，不能修改密码！");
    case PasswordChange::Changed:
        break;
    }
    // Only Changed leaves the switch; every other case returns its own text.
    return QStringLiteral("密码修改成功！");
}

PasswordAnswer tryLogIn(const QString& name, const QString& typedPassword)
{
    PasswordAnswer a;
    // While the box waits nothing is checked and no attempt is counted, so a guess typed during
    // the wait costs nothing.
    a.message = passwordWaitMessage(PasswordBox::Login);
    if (!a.message.isEmpty())
        return a;
    if (!logIn(name, typedPassword)) {
        // passwordFailed records the wrong password and answers the text to show.
        a.message = passwordFailed(PasswordBox::Login, QStringLiteral("操作员：") + name,
                                   QString::fromUtf8(kWrongLoginPassword));
        return a;
    }
    // Called only after a success, so a wrong password never reaches it.
    passwordAccepted(PasswordBox::Login);
    a.accepted = true;
    return a;
}

PasswordAnswer tryAuthorize(const QString& name, const QString& typedPassword, const QString& caption)
{
    PasswordAnswer a;
    a.message = passwordWaitMessage(PasswordBox::Supervisor);
    if (!a.message.isEmpty())
        return a;
    const std::optional<QString> who = checkSupervisor(name, typedPassword);
    if (!who) {
        a.message = passwordFailed(PasswordBox::Supervisor, QStringLiteral("柜长：%1，%2").arg(name, caption),
                                   QString::fromUtf8(kWrongLoginPassword));
        return a;
    }
    passwordAccepted(PasswordBox::Supervisor);
    a.accepted = true;
    // `who` is the stored supervisor name from checkSupervisor, not the typed name.
    a.who = *who;
    return a;
}

PasswordAnswer tryUnlock(const QString& typedPassword)
{
    PasswordAnswer a;
    a.message = passwordWaitMessage(PasswordBox::Lock);
    if (!a.message.isEmpty())
        return a;
    if (!checkLock(typedPassword)) {
        // The failure is recorded under the logged-in operator, because the lock screen has no
        // name field.
        a.message = passwordFailed(PasswordBox::Lock, QStringLiteral("操作员：") + session().curUserName,
                                   QString::fromUtf8(kWrongLockPassword));
        return a;
    }
    passwordAccepted(PasswordBox::Lock);
    a.accepted = true;
    return a;
}

PasswordAnswer tryChangePassword(const QString& name, const QString& oldPassword, const QString& newPassword,
                                 const QString& newPasswordAgain)
{
    PasswordAnswer a;
    a.message = passwordWaitMessage(PasswordBox::PasswordChange);
    if (!a.message.isEmpty())
        return a;
    const PasswordChange r = changePassword(name, oldPassword, newPassword, newPasswordAgain);
    a.message = passwordChangeMessage(r);
    // Only a wrong current password counts as a failed password. EmptyNew and Mismatch show their
    // text without being recorded.
    if (r == PasswordChange::WrongCurrent)
        a.message = passwordFailed(PasswordBox::PasswordChange, QStringLiteral("操作员：") + name, a.message);
    if (r == PasswordChange::Changed)
        passwordAccepted(PasswordBox::PasswordChange);
    a.accepted = r == PasswordChange::Changed;
    return a;
}

} // namespace till
