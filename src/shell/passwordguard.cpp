// The wrong-password count of each box, kept in data/till.wait, and its rows in jxc_log.
#include "shell/passwordguard.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <algorithm>

#include "core/cleantext.h"
#include "core/clock.h"
#include "database/db.h"
#include "ledgers/oplog.h"

namespace till {

namespace {

// One box's line in data/till.wait. `failures` counts wrong passwords since the last right one.
// `until` stays invalid while no wait is running.
struct BoxState {
    int failures = 0; // wrong passwords in a row
    QDateTime until;  // no password is taken before this time
};
using BoxStates = QHash<QString, BoxState>;

// Gives the box's first field in data/till.wait. PasswordChange, and any value not listed, shares
// the key "password".
QString boxKey(PasswordBox box)
{
    switch (box) {
    case PasswordBox::Login:
        return QStringLiteral("login");
    case PasswordBox::Supervisor:
        return QStringLiteral("supervisor");
    case PasswordBox::Lock:
        return QStringLiteral("lock");
    case PasswordBox::Member:
        return QStringLiteral("member");
    case PasswordBox::PasswordChange:
        break;
    }
    return QStringLiteral("password");
}

// Gives the opening words of the box's jxc_log note. PasswordChange, and any value not listed,
// gets the last sentence.
QString boxNote(PasswordBox box)
{
    switch (box) {
    case PasswordBox::Login:
        return QStringLiteral("登录密码错误");
    case PasswordBox::Supervisor:
        return QStringLiteral("柜长授权密码错误");
    case PasswordBox::Lock:
        return QStringLiteral("锁屏解锁密码错误");
    case PasswordBox::Member:
        return QStringLiteral("会员密码错误");
    case PasswordBox::PasswordChange:
        break;
    }
    return QStringLiteral("修改密码时当前密码错误");
}

QString statePath()
{
    return tillPath(QStringLiteral("data/till.wait"));
}

// The states of each program folder this process has read or written: the file is read once, at the
// first password, and a folder where it cannot be written still counts.
QHash<QString, BoxStates>& remembered()
{
    static QHash<QString, BoxStates> states;
    return states;
}

// One line per box: "<box> <failures> <yyyy-MM-dd HH:mm:ss or ->".
BoxStates loadStates()
{
    const QString path = statePath();
    // A path already read or written is answered from memory, so the file is read only once per
    // folder per process.
    if (const auto known = remembered().constFind(path); known != remembered().cend())
        return *known;
    BoxStates states;
    QFile f(path);
    // A missing or unreadable file gives empty states and is not remembered, so the next call
    // tries the file again.
    if (!f.open(QIODevice::ReadOnly))
        return states;
    while (!f.atEnd()) {
        const QStringList parts = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char(' '));
        // Blank lines and lines without a count are skipped.
        if (parts.size() < 2)
            continue;
        BoxState s;
        // A negative count becomes 0. A count that is not a number also reads as 0.
        s.failures = std::max(0, parts.at(1).toInt());
        // The date and the time are separate fields because the line is split on spaces. A line
        // like "lock 3 -" has three fields, so `until` stays invalid.
        if (parts.size() >= 4)
            s.until = QDateTime::fromString(parts.at(2) + QLatin1Char(' ') + parts.at(3),
                                            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // When a box appears on two lines, the later line wins.
        states.insert(parts.at(0), s);
    }
    remembered().insert(path, states);
    return states;
}

void storeStates(const BoxStates& states)
{
    const QString path = statePath();
    // Memory is updated before the write, so a folder that cannot be written still counts wrong
    // passwords for this process.
    remembered().insert(path, states);
    QByteArray text;
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        text += (it.key() + QStringLiteral(" %1 %2\n")
                                .arg(it->failures)
                                .arg(it->until.isValid() ? fmtDateTime(it->until) : QStringLiteral("-")))
                    .toUtf8();
    // QSaveFile writes beside the file and replaces it only on commit(), so a failed write leaves
    // the old file whole.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(text);
        out.commit();
    }
}

// The wait that the `failures`-th wrong password in a row starts: none before the fifth.
int waitAfter(int failures)
{
    // The first four wrong passwords start no wait.
    if (failures < kFreePasswordAttempts)
        return 0;
    int wait = kFirstPasswordWaitSeconds;
    // Each wrong password past the fifth doubles the wait. For the 9th: 30→60→120→240→480, capped
    // to 300. The guard stops doubling once the longest is reached, so a huge count cannot
    // overflow.
    for (int n = kFreePasswordAttempts; n < failures && wait < kLongestPasswordWaitSeconds; ++n)
        wait *= 2;
    return std::min(wait, kLongestPasswordWaitSeconds);
}

QString waitMessage(int seconds)
{
    return QStringLiteral("密码输错次数太多，请等%1后再试！").arg(waitText(seconds));
}

} // namespace

QString waitText(int seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1秒").arg(seconds);
    // For example, 120 gives "2分钟" and 250 gives "4分10秒".
    if (seconds % 60 == 0)
        return QStringLiteral("%1分钟").arg(seconds / 60);
    return QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60);
}

int passwordWaitSeconds(PasswordBox box)
{
    // A box with no line gets a default state, so its wait is 0.
    const BoxState s = loadStates().value(boxKey(box));
    if (!s.until.isValid())
        return 0;
    // Once `until` has passed, `left` is negative and the clamp turns it into 0.
    const qint64 left = Clock::now().secsTo(s.until);
    // A clock put back never makes the wait longer than the longest.
    return int(std::clamp<qint64>(left, 0, kLongestPasswordWaitSeconds));
}

QString passwordWaitMessage(PasswordBox box)
{
    const int left = passwordWaitSeconds(box);
    return left > 0 ? waitMessage(left) : QString();
}

QString passwordFailed(PasswordBox box, const QString& whose, const QString& wrongMessage)
{
    BoxStates states = loadStates();
    // The first wrong password on a box creates its entry with 0 failures.
    BoxState& s = states[boxKey(box)];
    ++s.failures;
    const int wait = waitAfter(s.failures);
    // Below five failures any earlier wait is cleared.
    s.until = wait > 0 ? Clock::now().addSecs(wait) : QDateTime();
    storeStates(states);
    QString note = boxNote(box);
    // `whose` is cut to 40 characters. When it is blank, the note has no parentheses.
    const QString who = cleanText(whose).trimmed().left(40);
    if (!who.isEmpty())
        note += QStringLiteral("（%1）").arg(who);
    note += QStringLiteral("，连续第%1次").arg(s.failures);
    if (wait > 0)
        note += QStringLiteral("，暂停%1").arg(waitText(wait));
    addLog(note);
    if (wait == 0)
        return wrongMessage;
    return QStringLiteral("密码已连续输错%1次，请等%2后再试！").arg(s.failures).arg(waitText(wait));
}

void passwordAccepted(PasswordBox box)
{
    BoxStates states = loadStates();
    // A right password on a box with no count writes nothing.
    if (!states.contains(boxKey(box)))
        return;
    states.remove(boxKey(box));
    storeStates(states);
}

} // namespace till
