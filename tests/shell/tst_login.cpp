// Operator log-in through the real dialog, and the session start around it.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include "core/clock.h"
#include "core/session.h"
#include "database/db.h"
#include "fixture.h"
#include "settings/ui/skin.h"
#include "shell/auth.h"
#include "shell/ui/login.h"
#include "shell/ui/session_start.h"
#include "shell/ui/tillapplication.h"
#include "testdb.h"

using namespace till;
using namespace till::test;

namespace {
// A small shop staff: a cashier, a supervisor, a new operator without password, a disabled one.
void addStaff()
{
    addOperator("收银员", "100002", "1234");
    addOperator("停用员", "100003", "5555", 1);
    addOperator("店长", "100004", "8888", 0, 1);
    addOperator("新人", "100005", "");
    addOperator("空值", "100006", nullText());
}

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
    QVERIFY2(i >= 0, qPrintable(name));
    dlg.comAdmin->setCurrentIndex(i);
}
} // namespace

class TstLogin : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void cleanup() { TF_Skin::instance()->ChangeSkin(QString()); }

    void offersEnabledOperatorsAndHintsEmptyPasswords()
    {
        TestDb db;
        addStaff();
        TF_Login dlg;
        dlg.show();
        QCOMPARE(comboTexts(dlg.comAdmin), QStringList({"收银员", "店长", "新人", "空值"}));
        QCOMPARE(dlg.comAdmin->itemData(1).toString(), QString("100004"));
        QCOMPARE(dlg.comAdmin->currentText(), QString("收银员"));
        QCOMPARE(dlg.lMsg->text(), QString());
        QCOMPARE(dlg.windowTitle(), productShortName() + "医疗器械进销存管理系统 ---- 操作员登录");
        QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
        selectOperator(dlg, "新人");
        QCOMPARE(dlg.lMsg->text(), QString("初始密码为空"));
        selectOperator(dlg, "店长");
        QCOMPARE(dlg.lMsg->text(), QString());
        selectOperator(dlg, "空值");
        QCOMPARE(dlg.lMsg->text(), QString("初始密码为空"));
        // The dialog font follows the parameter (cs_cs031 + 8 points).
        QCOMPARE(dlg.font().pointSize(), session().fontSize);
        QVERIFY(session().fontSize >= 8);
    }

    void operatorListWithoutDisabledFlagOffersEveryone()
    {
        TestDb db;
        addStaff();
        execSql("alter table jxc_admin drop column a_jyt");
        QStringList names;
        for (const ListEntry& e : loginOperatorList())
            names << e.text;
        QCOMPARE(names, QStringList({"收银员", "停用员", "店长", "新人", "空值"}));
    }

    void emptyPasswordOperatorLogsInWithEmptyBox()
    {
        TestDb db;
        addStaff();
        MessageLog messages;
        TF_Login dlg;
        dlg.show();
        selectOperator(dlg, "新人");
        QTest::keyClick(dlg.tpwd, Qt::Key_F5);
        QVERIFY(messages.texts.isEmpty());
        QVERIFY(dlg.loginSucceeded());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(session().curUserName, QString("新人"));
        QCOMPARE(session().curUserSn, QString("100005"));
    }

    void nullPasswordDoesNotLogIn()
    {
        TestDb db;
        addStaff();
        MessageLog messages;
        TF_Login dlg;
        dlg.show();
        selectOperator(dlg, "空值");
        QTest::keyClick(dlg.tpwd, Qt::Key_Return);
        QCOMPARE(messages.texts, QStringList({"用户密码不正确，请重新输入！"}));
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
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(QApplication::focusWidget(), dlg.tpwd);
        QTest::keyClicks(dlg.tpwd, "8888"); // the supervisor's password, not the cashier's
        QTest::keyClick(dlg.tpwd, Qt::Key_F5);
        QCOMPARE(messages.texts, QStringList({"用户密码不正确，请重新输入！"}));
        QCOMPARE(messages.titles, QStringList({"系统提示"}));
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.tpwd->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), dlg.tpwd);
        QVERIFY(session().curUserName.isEmpty());
        QVERIFY(!dlg.loginSucceeded());

        QTest::keyClicks(dlg.tpwd, "  1234 ");
        QTest::keyClick(dlg.comAdmin, Qt::Key_Enter); // Enter in any control logs in
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(dlg.loginSucceeded());
        QCOMPARE(session().curUserName, QString("收银员"));
        QCOMPARE(session().curUserSn, QString("100002"));
        QCOMPARE(session().curRoleSn, QString("100002"));
    }

    void disabledOperatorIsNotOffered()
    {
        TestDb db;
        addStaff();
        TF_Login dlg;
        dlg.show();
        QCOMPARE(dlg.comAdmin->findText("停用员"), -1);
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
        QTest::keyClicks(dlg.tpwd, "1234");
        if (way == 0)
            QTest::keyClick(dlg.tpwd, Qt::Key_Escape);
        else if (way == 1)
            QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
        else
            dlg.close();
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.loginSucceeded());
        QVERIFY(session().curUserName.isEmpty());
    }

    void sessionStartLogsInAndWritesTheLog()
    {
        TestDb db;
        addStaff();
        Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(9, 15, 0)));
        MessageLog messages;
        whenModal<TF_Login>([](TF_Login* dlg) {
            QTest::keyClicks(dlg->tpwd, "1234");
            QTest::keyClick(dlg->tpwd, Qt::Key_F5);
        });
        QWidget mainWindow;
        QVERIFY(runSessionStart(&mainWindow));
        QCOMPARE(session().curUserName, QString("收银员"));
        QSqlQuery q = openSelect("select log_time,a_name,log_note from jxc_log order by id");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("2024-05-03 09:15:00"));
        QCOMPARE(q.value(1).toString(), QString("收银员"));
        QCOMPARE(q.value(2).toString(), QString("登录POS系统"));
        QVERIFY(!q.next());
        // The first log-in gives the operator a skin row.
        QCOMPARE(getFirstValue("select skin_name from jxc_skin where a_name=?", {"收银员"}), QString("iMaginary"));
        QVERIFY(messages.texts.isEmpty());
    }

    void abandonedSessionStartEndsAndLogsWithoutOperator()
    {
        TestDb db;
        addStaff();
        whenModal<TF_Login>([](TF_Login* dlg) { QTest::keyClick(dlg->comAdmin, Qt::Key_Escape); });
        QWidget mainWindow;
        QVERIFY(!runSessionStart(&mainWindow));
        QCOMPARE(
            getFirstValue("select count(*) from jxc_log where log_note=? and coalesce(a_name,'')=''", {"登录POS系统"}),
            QString("1"));
        QCOMPARE(getFirstValue("select count(*) from jxc_skin"), QString("0"));
    }
};

int main(int argc, char** argv)
{
    TillApplication app(argc, argv);
    TstLogin t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_login.moc"
