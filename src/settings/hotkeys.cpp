// Hotkey names, loading and assignment against jxc_gnb.
#include "settings/hotkeys.h"

#include "core/numbers.h"
#include "database/db.h"
#include "ledgers/auditlog.h"
#include "ledgers/oplog.h"

namespace till {

// These are the twelve commands loadKey reads. The static list is built on the first call and
// shared afterwards.
const QStringList& hotkeyCommands()
{
    static const QStringList names{hotkey::Pay,       hotkey::EditDiscount, hotkey::EditQuantity, hotkey::DeleteLine,
                                   hotkey::DeleteAll, hotkey::SelectMember, hotkey::OpenDrawer,   hotkey::Hold,
                                   hotkey::Recall,    hotkey::LockScreen,   hotkey::Picture,      hotkey::Gift};
    return names;
}

QString keyCodeName(int code)
{
    // Codes 112 to 123 become F1 to F12, so 116 gives "F5".
    if (code >= 112 && code <= 123)
        return QStringLiteral("F%1").arg(code - 111);
    switch (code) {
    case 32:
        return QStringLiteral("Space");
    case 33:
        return QStringLiteral("Page Up");
    case 34:
        return QStringLiteral("Page Down");
    case 35:
        return QStringLiteral("End");
    case 36:
        return QStringLiteral("Home");
    case 37:
        return QStringLiteral("←");
    case 39:
        return QStringLiteral("→");
    case 45:
        return QStringLiteral("Insert");
    case 46:
        return QStringLiteral("Delete");
    case 107:
        return QStringLiteral("+");
    // Two codes share one name here: 109 and 189 are both "-", and 111 and 191 are both "/".
    case 109:
    case 189:
        return QStringLiteral("-");
    case 111:
    case 191:
        return QStringLiteral("/");
    case 186:
        return QStringLiteral(";");
    case 187:
        return QStringLiteral("=");
    case 188:
        return QStringLiteral(",");
    case 192:
        return QStringLiteral("`");
    case 219:
        return QStringLiteral("[");
    case 220:
        return QStringLiteral("\\");
    case 221:
        return QStringLiteral("]");
    case 222:
        return QStringLiteral("'");
    // Any code not listed, including 0, has an empty name, and assignHotkey writes nothing for
    // such a code.
    default:
        return {};
    }
}

namespace {

// When a command has several rows, the one with the lowest id counts.
const QString kCodeOfCommand = QStringLiteral("select gn_jz from jxc_gnb where gn_name=? order by id limit 1");

} // namespace

QString hotkeyNameOf(const QString& command)
{
    return keyCodeName(getKeyValue(command)); // no row is code 0, which has no name
}

int getKeyValue(const QString& command)
{
    // A missing row or text that is not a number gives 0.
    return toIntOr(getFirstValue(kCodeOfCommand, {command}), 0);
}

HotkeyMap loadKey()
{
    HotkeyMap map;
    // Every command gets an entry, 0 when it has no key.
    for (const QString& command : hotkeyCommands())
        map.codes.insert(command, getKeyValue(command));
    return map;
}

QString existingKeyOwner(int code)
{
    // The answer is empty when no command holds the code.
    return getFirstValue(QStringLiteral("select gn_name from jxc_gnb where gn_jz=? order by id limit 1"), {code});
}

QString hotkeyTakenMessage(const QString& owner)
{
    return QStringLiteral("该键已设置为 “") + owner + QStringLiteral("” 的快捷键，") + QStringLiteral("\r\n\r\n") +
           QStringLiteral("请选择其它键！");
}

HotkeyAssignment assignHotkey(const QString& command, int code)
{
    HotkeyAssignment r;
    // A key the mapping gives no code (0) is no key at all here: a row the back office left at 0
    // must not be named as its owner.
    if (code <= 0)
        return r;
    Transaction tx;
    // F5 and F1 count as taken whatever the table says, owned by the pay command and by "帮助".
    QString owner = existingKeyOwner(code);
    if (code == kPayKeyF5)
        owner = hotkey::Pay;
    else if (code == kHelpKeyF1)
        owner = QStringLiteral("帮助");
    const QString name = keyCodeName(code);
    // A taken key is refused with a message, and nothing is written.
    if (!owner.isEmpty()) {
        r.outcome = HotkeyAssignment::Refused;
        r.message = hotkeyTakenMessage(owner);
    } else if (!name.isEmpty()) {
        // The old key name is read before the update for the log line, and is shown as "无" when
        // there was none.
        const QString before = hotkeyNameOf(command);
        const QString update = QStringLiteral("update jxc_gnb set gn_jz=? where gn_name=?");
        // A command without a row gets one; another till may have added it a moment earlier.
        if (execSql(update, {code, command}) == 0 &&
            !tryInsertRow(QStringLiteral("jxc_gnb"),
                          {{QStringLiteral("gn_name"), command}, {QStringLiteral("gn_jz"), code}}))
            execSql(update, {code, command});
        // With a named, free key the result is Assigned, carrying the key's name; otherwise r is
        // returned as it was constructed.
        r.outcome = HotkeyAssignment::Assigned;
        r.keyName = name;
        addLog(QStringLiteral("快捷键设置：") + command + QLatin1Char(' ') +
               changedText(before.isEmpty() ? QStringLiteral("无") : before, name));
    }
    tx.commit(); // also when nothing was written, so a caller's transaction is not spoilt
    return r;
}

} // namespace till
