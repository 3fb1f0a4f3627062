// The selling window's configurable command keys (jxc_gnb), their names and their assignment.
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

namespace till {

// The command names as jxc_gnb.gn_name holds them.
namespace hotkey {
inline const QString Pay = QStringLiteral("付款结账");
inline const QString EditDiscount = QStringLiteral("修改折扣");
inline const QString EditQuantity = QStringLiteral("修改数量");
inline const QString DeleteLine = QStringLiteral("删除当前");
inline const QString DeleteAll = QStringLiteral("删除全部");
inline const QString SelectMember = QStringLiteral("选择会员");
inline const QString OpenDrawer = QStringLiteral("打开钱箱");
inline const QString Hold = QStringLiteral("挂单");
inline const QString Recall = QStringLiteral("解挂");
inline const QString LockScreen = QStringLiteral("锁定屏幕");
inline const QString Picture = QStringLiteral("浏览图片");
inline const QString Gift = QStringLiteral("设为赠品");
} // namespace hotkey

// The twelve configurable commands.
const QStringList& hotkeyCommands();

// Fixed keys beside the configurable ones (Windows virtual-key codes).
constexpr int kPayKeyF5 = 116;
constexpr int kHelpKeyF1 = 112;

// The display name of an assignable key code; empty for every other code (letters, digits,
// Enter, Esc, Tab, the up and down arrows, ...).
QString keyCodeName(int code);

// The key name of a command's current key; empty when it has no row.
QString hotkeyNameOf(const QString& command);
// A command's current key code; 0 (no key produces it) when it has no row.
int getKeyValue(const QString& command);

// The window's command keys, as loaded at the start of a sale and after the hotkey dialog.
struct HotkeyMap {
    QHash<QString, int> codes; // command name -> code, 0 when unassigned

    int codeOf(const QString& command) const { return codes.value(command, 0); }
    // Whether the key triggers the command (a code of 0 never does).
    bool matches(const QString& command, int vk) const { return vk != 0 && codeOf(command) == vk; }
    // F5 always pays; the "付款结账" key pays too.
    bool isPayKey(int vk) const { return vk == kPayKeyF5 || matches(hotkey::Pay, vk); }
};
HotkeyMap loadKey();

// The command that holds the key, empty when none does.
QString existingKeyOwner(int code);

struct HotkeyAssignment {
    enum Outcome { Refused, Ignored, Assigned } outcome = Ignored;
    QString message; // Refused: the text to show
    QString keyName; // Assigned: the name the edit shows
};
// The refusal text naming the key's owner.
QString hotkeyTakenMessage(const QString& owner);
// Gives the key to the command and stores it at once. Refused when another command (or the
// command itself) already holds it, and always for F5 and F1; Ignored for keys without a name.
// A command without a row gets one. An assignment is logged with the old and the new key.
HotkeyAssignment assignHotkey(const QString& command, int code);

} // namespace till
