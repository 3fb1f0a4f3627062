// Supervisor authorization, screen lock and password change through their real dialogs.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "core/session.h"
#include "core/ui/messages.h"
#include "core/ui/tillapplication.h"
#include "database/db.h"
#include "fixture.h"
#include "shell/auth.h"
#include "shell/ui/login.h"
#include "shell/ui/posxs_login.h"
#include "shell/ui/pwdmodi.h"
#include "shell/ui/xtsd.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using namespace till::test;

namespace {
// Three enabled operators (a_jyt 0): a cashier with a_pos 0 and two supervisors with a_pos 1 and
// 2. Later checks rely on the two nonzero a_pos values being the only names the authorization
// dialog offers.
void addStaff()
{
    addOperator(u"收银员"_s, u"100002"_s, u"1234"_s);
    addOperator(u"店长"_s, u"100004"_s, u"8888"_s, 0, 1);
    addOperator(u"副店长"_s, u"100007"_s, u"7777"_s, 0, 2);
}

// Reads a_pwd straight from jxc_admin, so a test sees what a change really stored rather than what
// a dialog shows.
QString storedPassword(const QString& name)
{
    return getFirstValue(u"select a_pwd from jxc_admin where a_name=?"_s, {name});
}

// Fills the password dialog and presses F5.
void typeChange(TF_PwdModi& dlg, const QString& current, const QString& first, const QString& second)
{
    // Clearing all three boxes first lets one dialog take several attempts in a row; otherwise
    // each call's typing would be appended to the previous attempt's text.
    for (QLineEdit* e : {dlg.tOldPwd, dlg.tnewpwd, dlg.tnewpwd2})
        e->clear();
    typeText(dlg.tOldPwd, current);
    typeText(dlg.tnewpwd, first);
    typeText(dlg.tnewpwd2, second);
    // The change is submitted with F5 from the last box; the caller then checks the recorded
    // messages and the stored password.
    QTest::keyClick(dlg.tnewpwd2, Qt::Key_F5);
}
} // namespace

class TstGuards : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void authorizationSetsTheSupervisor()
    {
        TestDb db;
        addStaff();
        TestDb::loginAs(u"收银员"_s);
        MessageLog messages;
        QWidget owner;
        QStringList offered;
        QString caption;
        // The watch must be set before authorize(), because authorize() blocks in the dialog's
        // exec() and the polling timer only fires inside that nested event loop.
        whenModal<TF_Posxs_Login>([&](TF_Posxs_Login* dlg) {
            caption = dlg->windowTitle();
            for (int i = 0; i < dlg->comAdmin->count(); ++i)
                offered << dlg->comAdmin->itemText(i);
            dlg->comAdmin->setCurrentIndex(dlg->comAdmin->findText(u"店长"_s));
            // After a refused password the dialog must stay up with an empty password box, and
            // exactly one message must be recorded (checked at the end).
            QTest::keyClicks(dlg->tpwd, u"7777"_s); // another supervisor's password
            QTest::keyClick(dlg->tpwd, Qt::Key_F5);
            QVERIFY(dlg->isVisible());
            QVERIFY(dlg->tpwd->text().isEmpty());
            // Typed as a person types: a password and Enter at a scanner's pace would be a scan.
            QTest::keyClicks(dlg->tpwd, u" 8888 "_s, {}, 60);
            // The blanks around " 8888 " must not matter: the test expects 店长 to be authorized
            // with them typed.
            QTest::keyClick(dlg->tpwd, Qt::Key_Return, {}, 60);
        });
        // authorize() returns the name of the supervisor who authorized, and the caption it is
        // given becomes the dialog's window title.
        QCOMPARE(TF_Posxs_Login::authorize(&owner, u"退货-柜长授权"_s), QString(u"店长"_s));
        QCOMPARE(TF_Posxs_Login::instance(&owner)->authorizedBy(), QString(u"店长"_s));
        QCOMPARE(caption, QString(u"退货-柜长授权"_s));
        QCOMPARE(offered, QStringList({u"店长"_s, u"副店长"_s})); // the cashier has a_pos=0
        QCOMPARE(messages.texts, QStringList({u"用户密码不正确，请重新输入！"_s}));

        // The same instance serves the next caller; Esc leaves nobody authorized.
        TF_Posxs_Login* first = TF_Posxs_Login::instance(&owner);
        whenModal<TF_Posxs_Login>([&](TF_Posxs_Login* dlg) {
            QCOMPARE(dlg, first);
            caption = dlg->windowTitle();
            QVERIFY(dlg->tpwd->text().isEmpty());
            QTest::keyClicks(dlg->tpwd, u"8888"_s);
            // Esc is pressed on the combo with a correct password typed: it still cancels,
            // authorize() returns an empty string and authorizedBy() is emptied.
            QTest::keyClick(dlg->comAdmin, Qt::Key_Escape);
        });
        QCOMPARE(TF_Posxs_Login::authorize(&owner, u"出款-柜长授权"_s), QString());
        QCOMPARE(caption, QString(u"出款-柜长授权"_s));
        // A non-supervisor's own password never authorizes, even when asked for by name.
        QVERIFY(!checkSupervisor(u"收银员"_s, u"1234"_s));
        QVERIFY(first->authorizedBy().isEmpty());
    }

    void lockOpensOnlyWithTheOperatorsPassword()
    {
        TestDb db;
        addStaff();
        TestDb::loginAs(u"收银员"_s);
        MessageLog messages;
        TF_Xtsd lock;
        lock.show();
        // A fixed size and a frameless window: the lock offers no close box.
        QCOMPARE(lock.size(), QSize(504, 294));
        QVERIFY(lock.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(lock.lAdmin->text(), QString(u"收银员"_s));
        QCOMPARE(lock.btnOK->text(), QString(u"解    锁(F5)"_s));

        // No key and no close request gets past the lock, not even with the password typed.
        QTest::keyClicks(lock.tpwd, u"1234"_s);
        QTest::keyClick(lock.tpwd, Qt::Key_Escape);
        QTest::keyClick(lock.tpwd, Qt::Key_Return);
        QTest::keyClick(lock.tpwd, Qt::Key_Enter);
        QTest::keyClick(lock.tpwd, Qt::Key_F4);
        QTest::keyClick(lock.tpwd, Qt::Key_F4, Qt::AltModifier);
        QTest::keyClick(&lock, Qt::Key_Escape);
        // QWidget::close() returns false when the close event is refused, so this checks the lock
        // ignores close requests.
        QVERIFY(!lock.close());
        // reject() is the QDialog path Esc normally takes; the lock must stay visible even after
        // it.
        lock.reject();
        QVERIFY(lock.isVisible());
        // None of these keys counts as an empty password attempt: no message is recorded.
        QVERIFY(messages.texts.isEmpty());

        // Wrong passwords: another operator's, and a quote that must not break the check.
        for (const char* wrong : {"8888", "'", "1234' or '1'='1"}) {
            lock.tpwd->clear();
            QTest::keyClicks(lock.tpwd, QString::fromUtf8(wrong));
            QTest::keyClick(lock.tpwd, Qt::Key_F5);
            QVERIFY(lock.isVisible());
            QVERIFY(lock.tpwd->text().isEmpty());
        }
        // One message per refused attempt, and the box is emptied after each one.
        QCOMPARE(messages.texts, QStringList(3, u"用户密码错误，请重新输入！"_s));

        lock.tpwd->clear();
        // Blanks around the right password are ignored, and clicking btnOK submits just as F5
        // does.
        QTest::keyClicks(lock.tpwd, u" 1234 "_s);
        QTest::mouseClick(lock.btnOK, Qt::LeftButton);
        QVERIFY(!lock.isVisible());
        QVERIFY(lock.unlocked());
        QCOMPARE(lock.result(), int(QDialog::Accepted));
    }

    void passwordChangeMessages()
    {
        TestDb db;
        addStaff();
        TestDb::loginAs(u"收银员"_s);
        MessageLog messages;
        TF_PwdModi dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString(u"修改密码"_s));
        QCOMPARE(dlg.aname->text(), QString(u"收银员"_s));

        // Mismatched new passwords are refused even when the current password is right, so the
        // mismatch is checked whatever the current password.
        typeChange(dlg, u"1234"_s, u"abc1"_s, u"abc2"_s);
        typeChange(dlg, u"4321"_s, u"abc1"_s, u"abc1"_s);
        typeChange(dlg, u"'"_s, u"abc1"_s, u"abc1"_s); // a quote is only a wrong password
        QCOMPARE(messages.texts, QStringList({u"两次密码输入不一致，不能修改密码！"_s,
                                              u"当前密码错误，不能修改密码！"_s, u"当前密码错误，不能修改密码！"_s}));
        // None of the three refused attempts touched the stored password, and the dialog stays
        // open for another try.
        QCOMPARE(storedPassword(u"收银员"_s), QString(u"1234"_s));
        QVERIFY(dlg.isVisible());

        // Each box is trimmed on its own: " abc1" and "abc1 " count as equal, and "abc1" is
        // stored.
        typeChange(dlg, u" 1234"_s, u"abc1 "_s, u" abc1"_s);
        QCOMPARE(messages.texts.last(), QString(u"密码修改成功！"_s));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(storedPassword(u"收银员"_s), QString(u"abc1"_s));
        // Only the logged-in operator's row changes.
        QCOMPARE(storedPassword(u"店长"_s), QString(u"8888"_s));
    }

    void newPasswordBoxesRefuseCharactersAsTyped()
    {
        TestDb db;
        TestDb::loginAs(u"收银员"_s);
        TF_PwdModi dlg;
        dlg.show();
        const QString typed = QString::fromUtf8("a!b\"c%d&e'f,g=h?i@j[k\\l]m^n-(o)+/p~$`#*");
        QTest::keyClicks(dlg.tnewpwd, typed);
        QTest::keyClicks(dlg.tnewpwd2, typed);
        QTest::keyClicks(dlg.tOldPwd, u"'!"_s);
        const QString kept = QString::fromUtf8("abcdefghijklmn-(o)+/p~$`#*");
        QCOMPARE(dlg.tnewpwd->text(), kept);
        QCOMPARE(dlg.tnewpwd2->text(), kept);
        QCOMPARE(dlg.tOldPwd->text(), QString(u"'!"_s)); // the current password is typed as it is
    }

    void enterMovesOnAndEscLeaves()
    {
        TestDb db;
        TestDb::loginAs(u"收银员"_s);
        TF_PwdModi dlg;
        dlg.show();
        // Waiting for activation makes focusWidget() report the dialog's initial focus; before
        // that it may be null.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(QApplication::focusWidget(), dlg.tOldPwd);
        // Return in the current-password box and keypad Enter in the first new box each move focus
        // to the next box; neither submits.
        QTest::keyClick(dlg.tOldPwd, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dlg.tnewpwd);
        QTest::keyClick(dlg.tnewpwd, Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), dlg.tnewpwd2);
        QVERIFY(dlg.isVisible());
        // Esc closes the dialog as rejected.
        QTest::keyClick(dlg.tnewpwd2, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    // A password the change accepted works everywhere: log-in, authorization and the lock,
    // including the characters the two sanitisers used to treat differently.
    void changedPasswordWorksEverywhere_data()
    {
        QTest::addColumn<QString>("password");
        // Each row uses only characters that the new-password boxes keep (see the test above),
        // plus Chinese text typed through typeText.
        QTest::newRow("hyphen and parenthesis") << QString(u"a-(1)"_s);
        QTest::newRow("plus and slash") << QString(u"x+y/z"_s);
        QTest::newRow("dollar tilde backquote") << QString(u"$~`9"_s);
        QTest::newRow("chinese") << QString(u"店长密码"_s);
    }
    void changedPasswordWorksEverywhere()
    {
        QFETCH(QString, password);
        TestDb db;
        addStaff();
        TestDb::loginAs(u"店长"_s);
        MessageLog messages;
        {
            TF_PwdModi dlg;
            dlg.show();
            typeChange(dlg, u"8888"_s, password, password);
            QCOMPARE(messages.texts, QStringList({u"密码修改成功！"_s}));
        }
        // The lock of the same session.
        {
            TF_Xtsd lock;
            lock.show();
            typeText(lock.tpwd, password);
            QTest::keyClick(lock.tpwd, Qt::Key_F5);
            // The lock checks the password of the session's operator, still 店长 after the change.
            QVERIFY(lock.unlocked());
        }
        // Authorization.
        QCOMPARE(checkSupervisor(u"店长"_s, u" "_s + password + u" "_s), std::optional<QString>(u"店长"_s));
        // The next log-in.
        session() = Session{};
        TF_Login login;
        login.show();
        login.comAdmin->setCurrentIndex(login.comAdmin->findText(u"店长"_s));
        typeText(login.tpwd, password);
        QTest::keyClick(login.tpwd, Qt::Key_F5);
        QVERIFY(login.loginSucceeded());
        QCOMPARE(session().curUserName, QString(u"店长"_s));
        // And the change once more, with the new password as the current one.
        TF_PwdModi again;
        again.show();
        typeChange(again, password, u"back"_s, u"back"_s);
        QCOMPARE(messages.texts.last(), QString(u"密码修改成功！"_s));
        // Exactly two messages, both successes: the lock, the authorization and the log-in
        // recorded none.
        QCOMPARE(messages.texts.size(), 2);
    }

    // The real boxes: notices and questions alike are information boxes; only title and buttons differ.
    void messageBoxes()
    {
        // What the box showed, filled in by the whenModal callback before it clicks.
        struct Seen {
            QString title, text;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QMessageBox::StandardButtons buttons;
        };
        // The watch is set before each blocking call; seen is captured by reference and lives in
        // the test's scope, so it outlives the callback.
        const auto answerWith = [](QMessageBox::StandardButton button, Seen& seen) {
            whenModal<QMessageBox>([button, &seen](QMessageBox* box) {
                seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
                box->button(button)->click();
            });
        };
        Seen seen;
        answerWith(QMessageBox::Ok, seen);
        // A notice gets the 系统提示 title and only an Ok button.
        showNotice(nullptr, u"通知"_s);
        QCOMPARE(seen.title, QString(u"系统提示"_s));
        QCOMPARE(seen.text, QString(u"通知"_s));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        answerWith(QMessageBox::No, seen);
        // No makes askYesNo return false; questions carry the 信息提醒 title but the same Information
        // icon.
        QVERIFY(!askYesNo(nullptr, u"问题"_s));
        QCOMPARE(seen.title, QString(u"信息提醒"_s));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);

        answerWith(QMessageBox::Cancel, seen);
        QCOMPARE(askYesNoCancel(nullptr, u"保存？"_s), Answer::Cancel);
        QCOMPARE(seen.title, QString(u"信息提醒"_s));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The three-button question maps each clicked button to its Answer: Cancel above, Yes
        // here.
        answerWith(QMessageBox::Yes, seen);
        QCOMPARE(askYesNoCancel(nullptr, u"保存？"_s), Answer::Yes);
    }
};

int main(int argc, char** argv)
{
    // The application object exists before QTest::qExec runs each private slot of TstGuards.
    TillApplication app(argc, argv);
    TstGuards t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_guards.moc"
