// Supervisor authorization, screen lock and password change through their real dialogs.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "core/session.h"
#include "database/db.h"
#include "fixture.h"
#include "shell/auth.h"
#include "shell/ui/login.h"
#include "shell/ui/messages.h"
#include "shell/ui/posxs_login.h"
#include "shell/ui/pwdmodi.h"
#include "shell/ui/tillapplication.h"
#include "shell/ui/xtsd.h"
#include "testdb.h"

using namespace till;
using namespace till::test;

namespace {
void addStaff()
{
    addOperator("收银员", "100002", "1234");
    addOperator("店长", "100004", "8888", 0, 1);
    addOperator("副店长", "100007", "7777", 0, 2);
}

QString storedPassword(const QString& name)
{
    return getFirstValue("select a_pwd from jxc_admin where a_name=?", {name});
}

// Fills the password dialog and presses F5.
void typeChange(TF_PwdModi& dlg, const QString& current, const QString& first, const QString& second)
{
    for (QLineEdit* e : {dlg.tOldPwd, dlg.tnewpwd, dlg.tnewpwd2})
        e->clear();
    typeText(dlg.tOldPwd, current);
    typeText(dlg.tnewpwd, first);
    typeText(dlg.tnewpwd2, second);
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
        TestDb::loginAs("收银员");
        MessageLog messages;
        QWidget owner;
        QStringList offered;
        QString caption;
        whenModal<TF_Posxs_Login>([&](TF_Posxs_Login* dlg) {
            caption = dlg->windowTitle();
            for (int i = 0; i < dlg->comAdmin->count(); ++i)
                offered << dlg->comAdmin->itemText(i);
            dlg->comAdmin->setCurrentIndex(dlg->comAdmin->findText("店长"));
            QTest::keyClicks(dlg->tpwd, "7777"); // another supervisor's password
            QTest::keyClick(dlg->tpwd, Qt::Key_F5);
            QVERIFY(dlg->isVisible());
            QVERIFY(dlg->tpwd->text().isEmpty());
            QTest::keyClicks(dlg->tpwd, " 8888 ");
            QTest::keyClick(dlg->tpwd, Qt::Key_Return);
        });
        QCOMPARE(TF_Posxs_Login::authorize(&owner, "退货-柜长授权"), QString("店长"));
        QCOMPARE(TF_Posxs_Login::instance(&owner)->authorizedBy(), QString("店长"));
        QCOMPARE(caption, QString("退货-柜长授权"));
        QCOMPARE(offered, QStringList({"店长", "副店长"})); // the cashier has a_pos=0
        QCOMPARE(messages.texts, QStringList({"用户密码不正确，请重新输入！"}));

        // The same instance serves the next caller; Esc leaves nobody authorized.
        TF_Posxs_Login* first = TF_Posxs_Login::instance(&owner);
        whenModal<TF_Posxs_Login>([&](TF_Posxs_Login* dlg) {
            QCOMPARE(dlg, first);
            caption = dlg->windowTitle();
            QVERIFY(dlg->tpwd->text().isEmpty());
            QTest::keyClicks(dlg->tpwd, "8888");
            QTest::keyClick(dlg->comAdmin, Qt::Key_Escape);
        });
        QCOMPARE(TF_Posxs_Login::authorize(&owner, "出款-柜长授权"), QString());
        QCOMPARE(caption, QString("出款-柜长授权"));
        // A non-supervisor's own password never authorizes, even when asked for by name.
        QVERIFY(!checkSupervisor("收银员", "1234"));
        QVERIFY(first->authorizedBy().isEmpty());
    }

    void lockOpensOnlyWithTheOperatorsPassword()
    {
        TestDb db;
        addStaff();
        TestDb::loginAs("收银员");
        MessageLog messages;
        TF_Xtsd lock;
        lock.show();
        QCOMPARE(lock.size(), QSize(504, 294));
        QVERIFY(lock.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(lock.lAdmin->text(), QString("收银员"));
        QCOMPARE(lock.btnOK->text(), QString("解    锁(F5)"));

        // No key and no close request gets past the lock, not even with the password typed.
        QTest::keyClicks(lock.tpwd, "1234");
        QTest::keyClick(lock.tpwd, Qt::Key_Escape);
        QTest::keyClick(lock.tpwd, Qt::Key_Return);
        QTest::keyClick(lock.tpwd, Qt::Key_Enter);
        QTest::keyClick(lock.tpwd, Qt::Key_F4);
        QTest::keyClick(lock.tpwd, Qt::Key_F4, Qt::AltModifier);
        QTest::keyClick(&lock, Qt::Key_Escape);
        QVERIFY(!lock.close());
        lock.reject();
        QVERIFY(lock.isVisible());
        QVERIFY(messages.texts.isEmpty());

        // Wrong passwords: another operator's, and a quote that must not break the check.
        for (const char* wrong : {"8888", "'", "1234' or '1'='1"}) {
            lock.tpwd->clear();
            QTest::keyClicks(lock.tpwd, QString::fromUtf8(wrong));
            QTest::keyClick(lock.tpwd, Qt::Key_F5);
            QVERIFY(lock.isVisible());
            QVERIFY(lock.tpwd->text().isEmpty());
        }
        QCOMPARE(messages.texts, QStringList(3, "用户密码错误，请重新输入！"));

        lock.tpwd->clear();
        QTest::keyClicks(lock.tpwd, " 1234 ");
        QTest::mouseClick(lock.btnOK, Qt::LeftButton);
        QVERIFY(!lock.isVisible());
        QVERIFY(lock.unlocked());
        QCOMPARE(lock.result(), int(QDialog::Accepted));
    }

    void passwordChangeMessages()
    {
        TestDb db;
        addStaff();
        TestDb::loginAs("收银员");
        MessageLog messages;
        TF_PwdModi dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("修改密码"));
        QCOMPARE(dlg.aname->text(), QString("收银员"));

        typeChange(dlg, "1234", "abc1", "abc2");
        typeChange(dlg, "4321", "abc1", "abc1");
        typeChange(dlg, "'", "abc1", "abc1"); // a quote is only a wrong password
        QCOMPARE(messages.texts, QStringList({"两次密码输入不一致，不能修改密码！", "当前密码错误，不能修改密码！",
                                              "当前密码错误，不能修改密码！"}));
        QCOMPARE(storedPassword("收银员"), QString("1234"));
        QVERIFY(dlg.isVisible());

        typeChange(dlg, " 1234", "abc1 ", " abc1");
        QCOMPARE(messages.texts.last(), QString("密码修改成功！"));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(storedPassword("收银员"), QString("abc1"));
        QCOMPARE(storedPassword("店长"), QString("8888"));
    }

    void newPasswordBoxesRefuseCharactersAsTyped()
    {
        TestDb db;
        TestDb::loginAs("收银员");
        TF_PwdModi dlg;
        dlg.show();
        const QString typed = QString::fromUtf8("a!b\"c%d&e'f,g=h?i@j[k\\l]m^n-(o)+/p~$`#*");
        QTest::keyClicks(dlg.tnewpwd, typed);
        QTest::keyClicks(dlg.tnewpwd2, typed);
        QTest::keyClicks(dlg.tOldPwd, "'!");
        const QString kept = QString::fromUtf8("abcdefghijklmn-(o)+/p~$`#*");
        QCOMPARE(dlg.tnewpwd->text(), kept);
        QCOMPARE(dlg.tnewpwd2->text(), kept);
        QCOMPARE(dlg.tOldPwd->text(), QString("'!")); // the current password is typed as it is
    }

    void enterMovesOnAndEscLeaves()
    {
        TestDb db;
        TestDb::loginAs("收银员");
        TF_PwdModi dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(QApplication::focusWidget(), dlg.tOldPwd);
        QTest::keyClick(dlg.tOldPwd, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dlg.tnewpwd);
        QTest::keyClick(dlg.tnewpwd, Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), dlg.tnewpwd2);
        QVERIFY(dlg.isVisible());
        QTest::keyClick(dlg.tnewpwd2, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    // A password the change accepted works everywhere: log-in, authorization and the lock,
    // including the characters the two sanitisers used to treat differently.
    void changedPasswordWorksEverywhere_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("hyphen and parenthesis") << QString("a-(1)");
        QTest::newRow("plus and slash") << QString("x+y/z");
        QTest::newRow("dollar tilde backquote") << QString("$~`9");
        QTest::newRow("chinese") << QString("店长密码");
    }
    void changedPasswordWorksEverywhere()
    {
        QFETCH(QString, password);
        TestDb db;
        addStaff();
        TestDb::loginAs("店长");
        MessageLog messages;
        {
            TF_PwdModi dlg;
            dlg.show();
            typeChange(dlg, "8888", password, password);
            QCOMPARE(messages.texts, QStringList({"密码修改成功！"}));
        }
        // The lock of the same session.
        {
            TF_Xtsd lock;
            lock.show();
            typeText(lock.tpwd, password);
            QTest::keyClick(lock.tpwd, Qt::Key_F5);
            QVERIFY(lock.unlocked());
        }
        // Authorization.
        QCOMPARE(checkSupervisor("店长", " " + password + " "), std::optional<QString>("店长"));
        // The next log-in.
        session() = Session{};
        TF_Login login;
        login.show();
        login.comAdmin->setCurrentIndex(login.comAdmin->findText("店长"));
        typeText(login.tpwd, password);
        QTest::keyClick(login.tpwd, Qt::Key_F5);
        QVERIFY(login.loginSucceeded());
        QCOMPARE(session().curUserName, QString("店长"));
        // And the change once more, with the new password as the current one.
        TF_PwdModi again;
        again.show();
        typeChange(again, password, "back", "back");
        QCOMPARE(messages.texts.last(), QString("密码修改成功！"));
        QCOMPARE(messages.texts.size(), 2);
    }

    // The real boxes: notices and questions alike are information boxes; only title and buttons differ.
    void messageBoxes()
    {
        struct Seen {
            QString title, text;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QMessageBox::StandardButtons buttons;
        };
        const auto answerWith = [](QMessageBox::StandardButton button, Seen& seen) {
            whenModal<QMessageBox>([button, &seen](QMessageBox* box) {
                seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
                box->button(button)->click();
            });
        };
        Seen seen;
        answerWith(QMessageBox::Ok, seen);
        showNotice(nullptr, "通知");
        QCOMPARE(seen.title, QString("系统提示"));
        QCOMPARE(seen.text, QString("通知"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        answerWith(QMessageBox::No, seen);
        QVERIFY(!askYesNo(nullptr, "问题"));
        QCOMPARE(seen.title, QString("信息提醒"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);

        answerWith(QMessageBox::Cancel, seen);
        QCOMPARE(askYesNoCancel(nullptr, "保存？"), Answer::Cancel);
        QCOMPARE(seen.title, QString("信息提醒"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        answerWith(QMessageBox::Yes, seen);
        QCOMPARE(askYesNoCancel(nullptr, "保存？"), Answer::Yes);
    }
};

int main(int argc, char** argv)
{
    TillApplication app(argc, argv);
    TstGuards t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_guards.moc"
