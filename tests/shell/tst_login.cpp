// Operator log-in through the real dialog, and the session start around it.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include "core/clock.h"
#include "core/session.h"
#include "core/ui/tillapplication.h"
#include "database/db.h"
#include "fixture.h"
#include "settings/ui/skin.h"
#include "shell/auth.h"
#include "shell/ui/login.h"
#include "shell/ui/session_start.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using namespace till::test;

namespace {
// A small shop staff: a cashier, a supervisor, a new operator without password, a disabled one.
void addStaff()
{
    addOperator(u"收银员"_s, u"100002"_s, u"1234"_s);
    // The fifth argument 1 sets a_jyt, which keeps this operator out of the log-in combo.
    addOperator(u"停用员"_s, u"100003"_s, u"5555"_s, 1);
    addOperator(u"店长"_s, u"100004"_s, u"8888"_s, 0, 1);
    // An empty a_pwd, then a NULL one via nullText(): both show the empty-password hint, but only
    // the empty one logs in with an empty box.
    addOperator(u"新人"_s, u"100005"_s, u""_s);
    addOperator(u"空值"_s, u"100006"_s, nullText());
}

// Collects the items in order, so a whole list, including its order, can be compared at once.
QStringList comboTexts(const QComboBox* c)
{
    QStringList t;
    for (int i = 0; i < c->count(); ++i)
        t << c->itemText(i);
    return t;
}

void selectOperator(TF_Login& dlg, const QString& name)
{
    const int i = dlg.comAdmin->findText(name);
    // A failed QVERIFY2 returns from this helper only; the test is already marked failed, and the
    // caller goes on.
    QVERIFY2(i >= 0, qPrintable(name));
    dlg.comAdmin->setCurrentIndex(i);
}
} // namespace

class TstLogin : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // The TF_Skin instance is shared by all tests, so ChangeSkin is called on it after each one.
    void cleanup() { TF_Skin::instance()->ChangeSkin(QString()); }

    void offersEnabledOperatorsAndHintsEmptyPasswords()
    {
        TestDb db;
        addStaff();
        TF_Login dlg;
        dlg.show();
        // The disabled operator is missing and the others keep insertion order; each item's data
        // holds a_sn, e.g. 100004 for 店长 at index 1.
        QCOMPARE(comboTexts(dlg.comAdmin), QStringList({u"收银员"_s, u"店长"_s, u"新人"_s, u"空值"_s}));
        QCOMPARE(dlg.comAdmin->itemData(1).toString(), QString(u"100004"_s));
        QCOMPARE(dlg.comAdmin->currentText(), QString(u"收银员"_s));
        QCOMPARE(dlg.lMsg->text(), QString());
        QCOMPARE(dlg.windowTitle(), productShortName() + u"医疗器械进销存管理系统 ---- 操作员登录"_s);
        QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
        selectOperator(dlg, u"新人"_s);
        QCOMPARE(dlg.lMsg->text(), QString(u"初始密码为空"_s));
        selectOperator(dlg, u"店长"_s);
        QCOMPARE(dlg.lMsg->text(), QString());
        selectOperator(dlg, u"空值"_s);
        QCOMPARE(dlg.lMsg->text(), QString(u"初始密码为空"_s));
        // The dialog font follows the parameter (cs_cs031 + 8 points).
        QCOMPARE(dlg.font().pointSize(), session().fontSize);
        QVERIFY(session().fontSize >= 8);
    }

    void operatorListWithoutDisabledFlagOffersEveryone()
    {
        TestDb db;
        addStaff();
        // Without the a_jyt column the list cannot filter on it and offers all five operators, the
        // disabled one included.
        execSql(u"alter table jxc_admin drop column a_jyt"_s);
        QStringList names;
        for (const ListEntry& e : loginOperatorList())
            names << e.text;
        QCOMPARE(names, QStringList({u"收银员"_s, u"停用员"_s, u"店长"_s, u"新人"_s, u"空值"_s}));
    }

    void emptyPasswordOperatorLogsInWithEmptyBox()
    {
        TestDb db;
        addStaff();
        MessageLog messages;
        TF_Login dlg;
        dlg.show();
        selectOperator(dlg, u"新人"_s);
        // F5 with an empty box logs 新人 in, with no message, and the dialog closes as accepted.
        QTest::keyClick(dlg.tpwd, Qt::Key_F5);
        QVERIFY(messages.texts.isEmpty());
        QVERIFY(dlg.loginSucceeded());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(session().curUserName, QString(u"新人"_s));
        QCOMPARE(session().curUserSn, QString(u"100005"_s));
    }

    void nullPasswordDoesNotLogIn()
    {
        TestDb db;
        addStaff();
        MessageLog messages;
        TF_Login dlg;
        dlg.show();
        selectOperator(dlg, u"空值"_s);
        // An empty box does not match a NULL a_pwd: the operator is refused with the usual
        // wrong-password message.
        QTest::keyClick(dlg.tpwd, Qt::Key_Return);
        QCOMPARE(messages.texts, QStringList({u"用户密码不正确，请重新输入！"_s}));
        QVERIFY(!dlg.loginSucceeded());
        QVERIFY(dlg.isVisible());
    }

    void wrongPasswordKeepsTheDialogThenBlanksAreIgnored()
    {
        TestDb db;
        addStaff();
        MessageLog messages;
        TF_Login dlg;
        dlg.show();
        // Waiting for activation makes the focus check meaningful: the password box has focus from
        // the start.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(QApplication::focusWidget(), dlg.tpwd);
        QTest::keyClicks(dlg.tpwd, u"8888"_s); // the supervisor's password, not the cashier's
        QTest::keyClick(dlg.tpwd, Qt::Key_F5);
        QCOMPARE(messages.texts, QStringList({u"用户密码不正确，请重新输入！"_s}));
        QCOMPARE(messages.titles, QStringList({u"系统提示"_s}));
        QVERIFY(dlg.isVisible());
        // After a wrong password the box is emptied and keeps focus, and the session stays empty.
        QVERIFY(dlg.tpwd->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), dlg.tpwd);
        QVERIFY(session().curUserName.isEmpty());
        QVERIFY(!dlg.loginSucceeded());

        QTest::keyClicks(dlg.tpwd, u"  1234 "_s);
        QTest::keyClick(dlg.comAdmin, Qt::Key_Enter); // Enter in any control logs in
        // Still one message, so the blanks around 1234 were trimmed and the log-in was accepted.
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(dlg.loginSucceeded());
        QCOMPARE(session().curUserName, QString(u"收银员"_s));
        QCOMPARE(session().curUserSn, QString(u"100002"_s));
        // curRoleSn is the r_sn that addOperator defaults to 100002.
        QCOMPARE(session().curRoleSn, QString(u"100002"_s));
    }

    void disabledOperatorIsNotOffered()
    {
        TestDb db;
        addStaff();
        TF_Login dlg;
        dlg.show();
        QCOMPARE(dlg.comAdmin->findText(u"停用员"_s), -1);
    }

    void abandoningEndsTheProgram_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Esc") << 0;
        QTest::newRow("取消(Esc)") << 1;
        QTest::newRow("close box") << 2;
    }
    void abandoningEndsTheProgram()
    {
        QFETCH(int, way);
        TestDb db;
        addStaff();
        TF_Login dlg;
        dlg.show();
        QTest::keyClicks(dlg.tpwd, u"1234"_s);
        if (way == 0)
            QTest::keyClick(dlg.tpwd, Qt::Key_Escape);
        else if (way == 1)
            QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
        else
            dlg.close();
        // Each of the three ways hides the dialog without a log-in and leaves the session empty.
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.loginSucceeded());
        QVERIFY(session().curUserName.isEmpty());
    }

    void sessionStartLogsInAndWritesTheLog()
    {
        TestDb db;
        addStaff();
        // The fixed clock makes log_time predictable: it is read back as "2024-05-03 09:15:00".
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(9, 15, 0)));
        MessageLog messages;
        // runSessionStart opens TF_Login with exec(), so the watch is set before calling it.
        whenModal<TF_Login>([](TF_Login* dlg) {
            QTest::keyClicks(dlg->tpwd, u"1234"_s);
            QTest::keyClick(dlg->tpwd, Qt::Key_F5);
        });
        QWidget mainWindow;
        QVERIFY(runSessionStart(&mainWindow));
        QCOMPARE(session().curUserName, QString(u"收银员"_s));
        QSqlQuery q = openSelect(u"select log_time,a_name,log_note from jxc_log order by id"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString(u"2024-05-03 09:15:00"_s));
        QCOMPARE(q.value(1).toString(), QString(u"收银员"_s));
        QCOMPARE(q.value(2).toString(), QString(u"登录POS系统"_s));
        // Exactly one row is written to jxc_log.
        QVERIFY(!q.next());
        // The first log-in gives the operator a skin row.
        QCOMPARE(getFirstValue(u"select skin_name from jxc_skin where a_name=?"_s, {u"收银员"_s}),
                 QString(u"iMaginary"_s));
        QVERIFY(messages.texts.isEmpty());
    }

    void abandonedSessionStartEndsAndLogsWithoutOperator()
    {
        TestDb db;
        addStaff();
        whenModal<TF_Login>([](TF_Login* dlg) { QTest::keyClick(dlg->comAdmin, Qt::Key_Escape); });
        QWidget mainWindow;
        QVERIFY(!runSessionStart(&mainWindow));
        // coalesce counts the row whether a_name is NULL or an empty string; the abandoned start
        // writes no skin row.
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log where log_note=? and coalesce(a_name,'')=''"_s,
                               {u"登录POS系统"_s}),
                 QString(u"1"_s));
        QCOMPARE(getFirstValue(u"select count(*) from jxc_skin"_s), QString(u"0"_s));
    }
};

int main(int argc, char** argv)
{
    // The application object exists before QTest::qExec runs each private slot of TstLogin.
    TillApplication app(argc, argv);
    TstLogin t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_login.moc"
