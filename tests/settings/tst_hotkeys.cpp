// Hotkey names, loading and assignment, the Qt-to-virtual-key mapping, and the hotkey dialog driven by keys.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "database/db.h"
#include "messagelog.h"
#include "settings/hotkeys.h"
#include "settings/ui/poskey.h"
#include "settings/vkeys.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;

namespace {

// The shop database's rows as the back office provides them.
void insertDefaultKeys()
{
    // The seeded codes are read back by name in later tests. Pay is 187 ("="), DeleteLine is 46
    // (Delete), DeleteAll is 34 (Page Down), EditDiscount is 118, OpenDrawer is 117, Hold is 119
    // (F8) and Gift is 123 (F12).
    const QList<QPair<QString, int>> rows{
        {hotkey::Pay, 187},      {hotkey::EditDiscount, 118}, {hotkey::EditQuantity, 115}, {hotkey::DeleteLine, 46},
        {hotkey::DeleteAll, 34}, {hotkey::SelectMember, 113}, {hotkey::OpenDrawer, 117},   {hotkey::Hold, 119},
        {hotkey::Recall, 120},   {hotkey::LockScreen, 121},   {hotkey::Picture, 122},      {hotkey::Gift, 123}};
    for (const auto& [name, code] : rows)
        insertRow(u"jxc_gnb"_s, {{u"gn_name"_s, name}, {u"gn_jz"_s, code}});
}

QString taken(const QString& owner)
{
    // The refusal text must name the command that already owns the key. The \r\n pairs are part of
    // the text being compared.
    return QString::fromUtf8("该键已设置为 “") + owner + QString::fromUtf8("” 的快捷键，\r\n\r\n请选择其它键！");
}

} // namespace

class TstHotkeys : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void keyNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        // Codes with a name are the assignable ones. Left and Right (37, 39) have names, but Up
        // and Down (38, 40) have none. Pad and main-keyboard minus (109, 189) share "-", and both
        // slashes (111, 191) share "/".
        const QList<QPair<int, QString>> cases{{32, u"Space"_s},
                                               {33, u"Page Up"_s},
                                               {34, u"Page Down"_s},
                                               {35, u"End"_s},
                                               {36, u"Home"_s},
                                               {37, u"←"_s},
                                               {39, u"→"_s},
                                               {45, u"Insert"_s},
                                               {46, u"Delete"_s},
                                               {107, u"+"_s},
                                               {109, u"-"_s},
                                               {189, u"-"_s},
                                               {111, u"/"_s},
                                               {191, u"/"_s},
                                               {112, u"F1"_s},
                                               {116, u"F5"_s},
                                               {123, u"F12"_s},
                                               {186, u";"_s},
                                               {187, u"="_s},
                                               {188, u","_s},
                                               {192, u"`"_s},
                                               {219, u"["_s},
                                               {220, u"\\"_s},
                                               {221, u"]"_s},
                                               {222, u"'"_s},
                                               // no name, cannot be assigned
                                               {38, u""_s},
                                               {40, u""_s},
                                               {13, u""_s},
                                               {27, u""_s},
                                               {9, u""_s},
                                               {8, u""_s},
                                               {65, u""_s},
                                               {90, u""_s},
                                               {48, u""_s},
                                               {57, u""_s},
                                               {96, u""_s},
                                               {106, u""_s},
                                               {110, u""_s},
                                               {124, u""_s},
                                               {190, u""_s},
                                               {0, u""_s}};
        // The code itself becomes the row name, so a failing row shows which code failed.
        for (const auto& [code, name] : cases)
            QTest::addRow("%d", code) << code << name;
    }
    void keyNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(keyCodeName(code), name);
    }

    void qtKeysToVirtualKeys_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("vk");
        // Modifiers are kept as plain ints to fit a test column, and are turned back into
        // Qt::KeyboardModifiers when compared.
        const int none = Qt::NoModifier, pad = Qt::KeypadModifier, shift = Qt::ShiftModifier;
        // KeypadModifier keeps pad digits and operators apart from the main keyboard: pad 0 is 96
        // but 0 is 48, and pad minus is 109 but minus is 189. Shifted characters map to the key
        // they were typed on: Shift+= arriving as Key_Plus gives 187, "?" gives 191 and "*" gives
        // 56. Pad Delete stays 46, pad Enter stays 13, and a key with no mapping gives 0.
        const QList<std::tuple<QString, int, int, int>> cases{
            {u"F1"_s, Qt::Key_F1, none, 112},
            {u"F5"_s, Qt::Key_F5, none, 116},
            {u"F12"_s, Qt::Key_F12, none, 123},
            {u"Space"_s, Qt::Key_Space, none, 32},
            {u"PageUp"_s, Qt::Key_PageUp, none, 33},
            {u"PageDown"_s, Qt::Key_PageDown, none, 34},
            {u"End"_s, Qt::Key_End, none, 35},
            {u"Home"_s, Qt::Key_Home, none, 36},
            {u"Left"_s, Qt::Key_Left, none, 37},
            {u"Up"_s, Qt::Key_Up, none, 38},
            {u"Right"_s, Qt::Key_Right, none, 39},
            {u"Down"_s, Qt::Key_Down, none, 40},
            {u"Insert"_s, Qt::Key_Insert, none, 45},
            {u"Delete"_s, Qt::Key_Delete, none, 46},
            {u"A"_s, Qt::Key_A, none, 65},
            {u"Z"_s, Qt::Key_Z, shift, 90},
            {u"0"_s, Qt::Key_0, none, 48},
            {u"9"_s, Qt::Key_9, none, 57},
            {u"Return"_s, Qt::Key_Return, none, 13},
            {u"pad Enter"_s, Qt::Key_Enter, pad, 13},
            {u"Esc"_s, Qt::Key_Escape, none, 27},
            {u"Tab"_s, Qt::Key_Tab, none, 9},
            {u"Backspace"_s, Qt::Key_Backspace, none, 8},
            {u"pad +"_s, Qt::Key_Plus, pad, 107},
            {u"pad -"_s, Qt::Key_Minus, pad, 109},
            {u"pad /"_s, Qt::Key_Slash, pad, 111},
            {u"pad *"_s, Qt::Key_Asterisk, pad, 106},
            {u"pad 0"_s, Qt::Key_0, pad, 96},
            {u"pad 9"_s, Qt::Key_9, pad, 105},
            {u"pad Delete"_s, Qt::Key_Delete, pad, 46},
            {u";"_s, Qt::Key_Semicolon, none, 186},
            {u"="_s, Qt::Key_Equal, none, 187},
            {u"+ is Shift+="_s, Qt::Key_Plus, shift, 187},
            {u","_s, Qt::Key_Comma, none, 188},
            {u"-"_s, Qt::Key_Minus, none, 189},
            {u"."_s, Qt::Key_Period, none, 190},
            {u"/"_s, Qt::Key_Slash, none, 191},
            {u"`"_s, Qt::Key_QuoteLeft, none, 192},
            {u"["_s, Qt::Key_BracketLeft, none, 219},
            {u"\\"_s, Qt::Key_Backslash, none, 220},
            {u"]"_s, Qt::Key_BracketRight, none, 221},
            {u"'"_s, Qt::Key_Apostrophe, none, 222},
            {u"? is Shift+/"_s, Qt::Key_Question, shift, 191},
            {u"* is Shift+8"_s, Qt::Key_Asterisk, shift, 56},
            {u"unknown"_s, Qt::Key_VolumeUp, none, 0},
        };
        for (const auto& [label, key, mods, vk] : cases)
            QTest::newRow(qPrintable(label)) << key << mods << vk;
    }
    void qtKeysToVirtualKeys()
    {
        QFETCH(int, qtKey);
        QFETCH(int, mods);
        QFETCH(int, vk);
        QCOMPARE(vkFromQtKey(qtKey, Qt::KeyboardModifiers(mods)), vk);
    }

    void defaultRows()
    {
        TestDb db;
        insertDefaultKeys();
        // hotkeyNameOf names the stored code: 187 becomes "=", 34 becomes "Page Down" and 123
        // becomes "F12".
        QCOMPARE(hotkeyNameOf(hotkey::Pay), QString(u"="_s));
        QCOMPARE(hotkeyNameOf(hotkey::DeleteAll), QString(u"Page Down"_s));
        QCOMPARE(hotkeyNameOf(hotkey::Gift), QString(u"F12"_s));
        const HotkeyMap keys = loadKey();
        // There is one code for each of the twelve seeded rows.
        QCOMPARE(keys.codes.size(), 12);
        QCOMPARE(keys.codeOf(hotkey::EditQuantity), 115);
        QVERIFY(keys.isPayKey(116)); // F5 always pays
        // 187 pays because it is the stored Pay key. Delete (46) belongs to DeleteLine, so it does
        // not pay.
        QVERIFY(keys.isPayKey(187));
        QVERIFY(!keys.isPayKey(46));
        QVERIFY(keys.matches(hotkey::DeleteLine, 46));
        // existingKeyOwner gives the owning command's name, and an empty string for F3 (114),
        // which no seeded row uses.
        QCOMPARE(existingKeyOwner(117), hotkey::OpenDrawer);
        QCOMPARE(existingKeyOwner(114), QString());
    }

    void assigning()
    {
        TestDb db;
        insertDefaultKeys();

        // F3 to 删除当前 frees Delete
        HotkeyAssignment r = assignHotkey(hotkey::DeleteLine, 114);
        QCOMPARE(r.outcome, HotkeyAssignment::Assigned);
        QCOMPARE(r.keyName, QString(u"F3"_s));
        HotkeyMap keys = loadKey();
        QCOMPARE(keys.codeOf(hotkey::DeleteLine), 114);
        // No command matches 46 after the move, so the old key is released rather than left
        // shared.
        for (const QString& c : hotkeyCommands())
            QVERIFY(!keys.matches(c, 46));
        QCOMPARE(existingKeyOwner(46), QString());

        // refusals leave every row as it was
        const QString before = getFirstValue(u"select count(*) from jxc_gnb where gn_jz=114"_s);
        // F5 reports Pay as its owner although the Pay row holds 187, and F1 reports a name that
        // no seeded row has. Both keys are therefore reserved outside jxc_gnb. The last entry
        // shows that giving a command its own key again is refused as taken, not accepted as a
        // no-op.
        const struct {
            QString command;
            int code;
            QString owner;
        } refused[] = {
            {hotkey::Hold, 116, hotkey::Pay},                // F5
            {hotkey::Hold, 112, QString::fromUtf8("帮助")},  // F1
            {hotkey::Pay, 116, hotkey::Pay},                 // even for the pay command
            {hotkey::DeleteLine, 118, hotkey::EditDiscount}, // another command's key
            {hotkey::DeleteLine, 114, hotkey::DeleteLine},   // its own key again
        };
        for (const auto& c : refused) {
            r = assignHotkey(c.command, c.code);
            QCOMPARE(r.outcome, HotkeyAssignment::Refused);
            QCOMPARE(r.message, taken(c.owner));
        }
        QCOMPARE(getKeyValue(hotkey::Hold), 119);
        QCOMPARE(getKeyValue(hotkey::DeleteLine), 114);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_gnb where gn_jz=114"_s), before);

        // letters, digits and other keys without a name are ignored
        for (int code : {65, 90, 48, 57, 13, 27, 38, 40, 190}) {
            QCOMPARE(assignHotkey(hotkey::Hold, code).outcome, HotkeyAssignment::Ignored);
            QCOMPARE(getKeyValue(hotkey::Hold), 119);
        }
        QCOMPARE(getFirstValue(u"select count(*) from jxc_gnb"_s), QString(u"12"_s));

        // a command the back office left at 0 owns no key: a key without a code names nobody
        execSql(u"update jxc_gnb set gn_jz=0 where gn_name=?"_s, {hotkey::Recall});
        // Recall now sits at 0, yet assigning 0 is Ignored with no message rather than refused as
        // Recall's key. So a zero code never names an owner.
        r = assignHotkey(hotkey::Hold, 0);
        QCOMPARE(r.outcome, HotkeyAssignment::Ignored);
        QVERIFY(r.message.isEmpty());
        QCOMPARE(getKeyValue(hotkey::Hold), 119);
        QCOMPARE(hotkeyNameOf(hotkey::Recall), QString());

        // Only the assignment is on record, with the key before and after.
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log"_s), QString(u"1"_s));
        QCOMPARE(getFirstValue(u"select log_note from jxc_log"_s), QString(u"快捷键设置：删除当前 Delete→F3"_s));
    }

    void missingRow()
    {
        TestDb db;
        insertDefaultKeys();
        execSql(u"delete from jxc_gnb where gn_name=?"_s, {hotkey::Hold});
        // An absent row reads as code 0 with no name.
        QCOMPARE(getKeyValue(hotkey::Hold), 0);
        QCOMPARE(hotkeyNameOf(hotkey::Hold), QString());
        const HotkeyMap keys = loadKey();
        QCOMPARE(keys.codeOf(hotkey::Hold), 0);
        // A missing command matches neither 0 nor its old key, so it never fires.
        QVERIFY(!keys.matches(hotkey::Hold, 0));
        QVERIFY(!keys.matches(hotkey::Hold, 119));

        // assigning gives the command its row back
        QCOMPARE(assignHotkey(hotkey::Hold, 119).outcome, HotkeyAssignment::Assigned);
        // Assigning the key puts back exactly one row for Hold.
        QCOMPARE(getFirstValue(u"select count(*) from jxc_gnb where gn_name=?"_s, {hotkey::Hold}), QString(u"1"_s));
        QCOMPARE(getKeyValue(hotkey::Hold), 119);
        QCOMPARE(hotkeyNameOf(hotkey::Hold), QString(u"F8"_s));
        // The note's old side is a fixed word, because the row held no key before.
        QCOMPARE(getFirstValue(u"select log_note from jxc_log"_s), QString(u"快捷键设置：挂单 无→F8"_s));
        // and never a second one
        QVERIFY(!tryInsertRow(u"jxc_gnb"_s, {{u"gn_name"_s, hotkey::Hold}, {u"gn_jz"_s, 45}}));
    }

    void dialogDrivenByKeys()
    {
        TestDb db;
        insertDefaultKeys();
        // notices records the texts and titles of the messages the dialog raises.
        MessageLog notices;
        TF_PosKey dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QString::fromUtf8("快捷键设置"));
        // Each edit shows the name of its command's stored key: tfk for Pay, tsc for DeleteLine,
        // tqq for DeleteAll.
        QCOMPARE(dlg.tfk->text(), QString(u"="_s));
        QCOMPARE(dlg.tsc->text(), QString(u"Delete"_s));
        QCOMPARE(dlg.tqq->text(), QString(u"Page Down"_s));
        QCOMPARE(dlg.editOf(hotkey::Gift), dlg.tswzp);
        QCOMPARE(dlg.note->text(),
                 QString::fromUtf8("快捷键不能设置成数字键或字母键，请选用各功能键！\n(默认F5为“付款”的快捷键，"
                                   "上下方向键为选择记录键！)"));
        // The edits stay disabled until the start button is pressed.
        QVERIFY(!dlg.tsc->isEnabled());

        // nothing is assigned before the start button
        QTest::keyRelease(dlg.tsc, Qt::Key_F3);
        QCOMPARE(getKeyValue(hotkey::DeleteLine), 46);

        QTest::mouseClick(dlg.btnStart, Qt::LeftButton);
        QVERIFY(dlg.tsc->isEnabled());
        dlg.tsc->setFocus();
        // Assignment waits for the key release, not the press.
        QTest::keyPress(dlg.tsc, Qt::Key_F3);
        QCOMPARE(getKeyValue(hotkey::DeleteLine), 46); // the press alone assigns nothing
        QTest::keyRelease(dlg.tsc, Qt::Key_F3);
        QCOMPARE(dlg.tsc->text(), QString(u"F3"_s));
        QCOMPARE(getKeyValue(hotkey::DeleteLine), 114);

        // refusals: F5, and the main keyboard's "+" (the "=" key of 付款结账)
        QTest::keyRelease(dlg.tsc, Qt::Key_F5);
        // Shift with Key_Plus maps to 187, which Pay owns, so it is refused just as F5 is. Each
        // refusal raises the same taken message. The edits keep F3 and 115.
        QTest::keyRelease(dlg.txgsl, Qt::Key_Plus, Qt::ShiftModifier);
        QCOMPARE(notices.texts, QStringList({taken(hotkey::Pay), taken(hotkey::Pay)}));
        QCOMPARE(notices.titles, QStringList(2, QString::fromUtf8("系统提示")));
        QCOMPARE(dlg.tsc->text(), QString(u"F3"_s));
        QCOMPARE(getKeyValue(hotkey::EditQuantity), 115);

        // a letter, or a key without a code while a command sits at 0, leaves the edit and the rows
        // unchanged, silently
        QTest::keyClick(dlg.tsc, Qt::Key_A);
        execSql(u"update jxc_gnb set gn_jz=0 where gn_name=?"_s, {hotkey::Recall});
        QTest::keyClick(dlg.tsc, Qt::Key_VolumeUp);
        QCOMPARE(dlg.tsc->text(), QString(u"F3"_s));
        QCOMPARE(getKeyValue(hotkey::DeleteLine), 114);
        QCOMPARE(getKeyValue(hotkey::Recall), 0);
        // There are still only two notices, so the letter and the uncoded key were ignored
        // silently.
        QCOMPARE(notices.texts.size(), 2);

        // the pad's "+" is its own key
        QTest::keyRelease(dlg.tqq, Qt::Key_Plus, Qt::KeypadModifier);
        // The pad plus is 107, which is named "+" and is free, so DeleteAll takes it.
        QCOMPARE(dlg.tqq->text(), QString(u"+"_s));
        QCOMPARE(getKeyValue(hotkey::DeleteAll), 107);

        // Esc in an edit belongs to the edit; the dialog stays
        QTest::keyClick(dlg.tsc, Qt::Key_Escape);
        QVERIFY(dlg.isVisible());
        QCOMPARE(getKeyValue(hotkey::DeleteLine), 114);

        // Saving emits legendChanged once, then accepts and hides the dialog.
        QSignalSpy legend(&dlg, &TF_PosKey::legendChanged);
        QTest::mouseClick(dlg.btnSave, Qt::LeftButton);
        QCOMPARE(legend.count(), 1);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
    }

    void dialogExitKeepsAssignments()
    {
        TestDb db;
        insertDefaultKeys();
        MessageLog notices;
        {
            TF_PosKey dlg;
            QSignalSpy legend(&dlg, &TF_PosKey::legendChanged);
            dlg.show();
            QTest::mouseClick(dlg.btnStart, Qt::LeftButton);
            // Releasing Insert in tgd assigns it to Hold at once, before Exit is pressed.
            QTest::keyRelease(dlg.tgd, Qt::Key_Insert);
            QTest::mouseClick(dlg.btnExit, Qt::LeftButton);
            // Exit rejects the dialog and emits no legendChanged. Yet Hold reads 45 afterwards,
            // because each key was written when it was released, not on save.
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
            QCOMPARE(legend.count(), 0);
        }
        QCOMPARE(getKeyValue(hotkey::Hold), 45);
        {
            // Esc reaching the form closes it
            TF_PosKey dlg;
            dlg.show();
            // The reopened dialog reads Insert back from the row.
            QCOMPARE(dlg.tgd->text(), QString(u"Insert"_s));
            dlg.btnExit->setFocus();
            QTest::keyClick(dlg.btnExit, Qt::Key_Escape);
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
        }
        // Neither dialog raised a message.
        QVERIFY(notices.texts.isEmpty());
    }
};

QTEST_MAIN(TstHotkeys)
#include "tst_hotkeys.moc"
