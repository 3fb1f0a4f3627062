// Wrong passwords: every password box waits after five in a row and records each; disabled operators; empty passwords.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QtTest>
#include <functional>

#include "core/clock.h"
#include "core/session.h"
#include "core/ui/tillapplication.h"
#include "database/db.h"
#include "fixture.h"
#include "members/memberselect.h"
#include "shell/auth.h"
#include "shell/passwordguard.h"
#include "shell/ui/login.h"
#include "shell/ui/posxs_login.h"
#include "shell/ui/pwdmodi.h"
#include "shell/ui/xtsd.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using namespace till::test;

Q_DECLARE_METATYPE(till::PasswordBox)

namespace {

// What the typed wrong password is: it must never be found in the log.
const QString kGuess = u"猜9527x"_s;

void addStaff()
{
    addOperator(u"收银员"_s, u"100002"_s, u"1234"_s);
    addOperator(u"店长"_s, u"100004"_s, u"8888"_s, 0, 1);
}

struct Attempt {
    bool accepted = false;
    QString message;
};

// One password typed into the box: the right one or kGuess.
Attempt attempt(PasswordBox box, bool right)
{
    switch (box) {
    case PasswordBox::Login: {
        const PasswordAnswer a = tryLogIn(u"店长"_s, right ? u"8888"_s : kGuess);
        return {a.accepted, a.message};
    }
    case PasswordBox::Supervisor: {
        const PasswordAnswer a = tryAuthorize(u"店长"_s, right ? u"8888"_s : kGuess, u"退货-柜长授权"_s);
        return {a.accepted, a.message};
    }
    case PasswordBox::Lock: {
        const PasswordAnswer a = tryUnlock(right ? u"1234"_s : kGuess);
        return {a.accepted, a.message};
    }
    case PasswordBox::Member: {
        const MemberSelectResult r =
            selectMember({u"8800001"_s, right ? u"123456"_s : kGuess, u"XS26121110001"_s, u"收银员"_s, u"01"_s});
        return {r.ok(), r.refusal};
    }
    case PasswordBox::PasswordChange:
        break;
    }
    const PasswordAnswer a = tryChangePassword(u"收银员"_s, right ? u"1234"_s : kGuess, u"abcd"_s, u"abcd"_s);
    return {a.accepted, a.message};
}

QStringList logNotes()
{
    QStringList notes;
    for (const TextRow& r : selectRows(u"select a_name,log_note from jxc_log order by id"_s))
        notes << r.value(u"a_name"_s) + u"|"_s + r.value(u"log_note"_s);
    return notes;
}

} // namespace

class TstPasswordLimits : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void cleanup()
    {
        Clock::clearFixed();
        session() = Session{};
    }

    void waitsAfterFiveWrongInARow_data()
    {
        QTest::addColumn<PasswordBox>("box");
        QTest::addColumn<QString>("wrongText");
        QTest::addColumn<QString>("note"); // who is logged in | what the row says
        QTest::newRow("log-in") << PasswordBox::Login << u"用户密码不正确，请重新输入！"_s
                                << u"|登录密码错误（操作员：店长）"_s;
        QTest::newRow("supervisor") << PasswordBox::Supervisor << u"用户密码不正确，请重新输入！"_s
                                    << u"收银员|柜长授权密码错误（柜长：店长，退货-柜长授权）"_s;
        QTest::newRow("lock") << PasswordBox::Lock << u"用户密码错误，请重新输入！"_s
                              << u"收银员|锁屏解锁密码错误（操作员：收银员）"_s;
        QTest::newRow("member") << PasswordBox::Member << u"会员不存在或密码错误，请重新输入！"_s
                                << u"收银员|会员密码错误（会员：8800001）"_s;
        QTest::newRow("password change") << PasswordBox::PasswordChange << u"当前密码错误，不能修改密码！"_s
                                         << u"收银员|修改密码时当前密码错误（操作员：收银员）"_s;
    }
    void waitsAfterFiveWrongInARow()
    {
        QFETCH(PasswordBox, box);
        QFETCH(QString, wrongText);
        QFETCH(QString, note);
        TestDb db;
        addStaff();
        memberLevel(u"1"_s, u"普通会员"_s, 1);
        member(u"100001"_s, u"8800001"_s, u"1"_s, {{u"hy_mm"_s, u"123456"_s}});
        if (box != PasswordBox::Login)
            TestDb::loginAs(u"收银员"_s);
        const QDateTime t0 = QDateTime::fromString(u"2026-12-11 09:00:00"_s, u"yyyy-MM-dd HH:mm:ss"_s);
        Clock::setFixed(t0);

        for (int n = 1; n <= 4; ++n)
            QCOMPARE(attempt(box, false).message, wrongText);
        QCOMPARE(attempt(box, false).message, u"密码已连续输错5次，请等30秒后再试！"_s);
        // While the box waits even the right password is not taken, and nothing is recorded.
        Clock::setFixed(t0.addSecs(29));
        const Attempt waiting = attempt(box, true);
        QVERIFY(!waiting.accepted);
        QCOMPARE(waiting.message, u"密码输错次数太多，请等1秒后再试！"_s);
        QCOMPARE(passwordWaitSeconds(box), 1);
        if (box == PasswordBox::Login)
            QVERIFY(session().curUserName.isEmpty());
        if (box == PasswordBox::PasswordChange)
            QCOMPARE(value(u"select a_pwd from jxc_admin where a_name='收银员'"_s), u"1234"_s);

        // Each further wrong password doubles the wait, up to five minutes.
        QDateTime now = t0.addSecs(30);
        const QStringList waits = {u"1分钟"_s, u"2分钟"_s, u"4分钟"_s, u"5分钟"_s, u"5分钟"_s};
        const QList<int> seconds = {60, 120, 240, 300, 300};
        for (int i = 0; i < waits.size(); ++i) {
            Clock::setFixed(now);
            QCOMPARE(attempt(box, false).message, u"密码已连续输错%1次，请等%2后再试！"_s.arg(6 + i).arg(waits[i]));
            now = now.addSecs(seconds[i]);
        }
        // One row per wrong password (the refused attempt wrote none), never the password typed.
        const QStringList notes = logNotes();
        QCOMPARE(notes.size(), 10);
        QCOMPARE(notes.first(), note + u"，连续第1次"_s);
        QCOMPARE(notes.at(4), note + u"，连续第5次，暂停30秒"_s);
        QCOMPARE(notes.last(), note + u"，连续第10次，暂停5分钟"_s);
        for (const QString& n : notes)
            QVERIFY2(!n.contains(kGuess) && !n.contains(u"9527"_s), qPrintable(n));
        QCOMPARE(QFileInfo(db.home() + u"/data/till.wait"_s).permissions() & 0x0077, QFileDevice::Permissions());

        // The right password once the wait is over; the count starts again.
        Clock::setFixed(now);
        QVERIFY(attempt(box, true).accepted);
        if (box == PasswordBox::PasswordChange)
            QCOMPARE(value(u"select a_pwd from jxc_admin where a_name='收银员'"_s), u"abcd"_s);
        if (box != PasswordBox::PasswordChange)
            QCOMPARE(attempt(box, false).message, wrongText);
        QCOMPARE(passwordWaitSeconds(box), 0);
    }

    // Starting the till again does not start the count afresh: it lives in data/till.wait.
    void countSurvivesARestart()
    {
        QByteArray kept;
        {
            TestDb db;
            addStaff();
            Clock::setFixed(QDateTime::fromString(u"2026-12-11 09:00:00"_s, u"yyyy-MM-dd HH:mm:ss"_s));
            for (int n = 0; n < 5; ++n)
                tryLogIn(u"店长"_s, kGuess);
            QFile f(db.home() + u"/data/till.wait"_s);
            QVERIFY(f.open(QIODevice::ReadOnly));
            kept = f.readAll();
        }
        // The same folder as a new process finds it (a fresh folder is read like one).
        TestDb db;
        addStaff();
        QFile f(db.home() + u"/data/till.wait"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kept);
        f.close();
        Clock::setFixed(QDateTime::fromString(u"2026-12-11 09:00:10"_s, u"yyyy-MM-dd HH:mm:ss"_s));
        QVERIFY2(kept.startsWith("login 5 2026-12-11 09:00:30"), kept.constData());
        QCOMPARE(passwordWaitSeconds(PasswordBox::Login), 20);
        QVERIFY(!tryLogIn(u"店长"_s, u"8888"_s).accepted);
        QCOMPARE(passwordWaitSeconds(PasswordBox::Lock), 0);
    }

    // The boxes count apart: the lock waiting does not stop a supervisor from authorizing.
    void boxesCountApart()
    {
        TestDb db;
        addStaff();
        TestDb::loginAs(u"收银员"_s);
        Clock::setFixed(QDateTime::fromString(u"2026-12-11 09:00:00"_s, u"yyyy-MM-dd HH:mm:ss"_s));
        for (int n = 0; n < 5; ++n)
            tryUnlock(kGuess);
        QCOMPARE(passwordWaitSeconds(PasswordBox::Lock), 30);
        const PasswordAnswer a = tryAuthorize(u"店长"_s, u"8888"_s, u"出款-柜长授权"_s);
        QVERIFY(a.accepted);
        QCOMPARE(a.who, u"店长"_s);
    }

    // The log-in dialog says how long it waits and keeps the cashier out meanwhile.
    void loginDialogSaysSo()
    {
        TestDb db;
        addStaff();
        MessageLog messages;
        Clock::setFixed(QDateTime::fromString(u"2026-12-11 09:00:00"_s, u"yyyy-MM-dd HH:mm:ss"_s));
        TF_Login login;
        login.show();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        login.comAdmin->setCurrentIndex(login.comAdmin->findText(u"店长"_s));
        for (const QString& typed : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"8888"_s}) {
            typeText(login.tpwd, typed);
            QTest::keyClick(login.tpwd, Qt::Key_Return);
            QVERIFY(login.tpwd->text().isEmpty());
        }
        QCOMPARE(messages.texts,
                 QStringList({u"用户密码不正确，请重新输入！"_s, u"用户密码不正确，请重新输入！"_s,
                              u"用户密码不正确，请重新输入！"_s, u"用户密码不正确，请重新输入！"_s,
                              u"密码已连续输错5次，请等30秒后再试！"_s, u"密码输错次数太多，请等30秒后再试！"_s}));
        QVERIFY(!login.loginSucceeded());
        QVERIFY(login.isVisible());
        Clock::setFixed(QDateTime::fromString(u"2026-12-11 09:00:30"_s, u"yyyy-MM-dd HH:mm:ss"_s));
        typeText(login.tpwd, u"8888"_s);
        QTest::keyClick(login.tpwd, Qt::Key_F5);
        QVERIFY(login.loginSucceeded());
        QCOMPARE(session().curUserName, u"店长"_s);
    }

    void disabledOperatorsNeitherOfferedNorAccepted()
    {
        TestDb db;
        addStaff();
        addOperator(u"停用店长"_s, u"100005"_s, u"5555"_s, 1, 1);
        addOperator(u"停用收银员"_s, u"100006"_s, u"6666"_s, 1, 0);
        QCOMPARE(supervisorList(), QStringList{u"店长"_s});
        QStringList offered;
        for (const ListEntry& e : loginOperatorList())
            offered << e.text;
        QCOMPARE(offered, QStringList({u"收银员"_s, u"店长"_s}));

        // Asked for by name with the right password, a disabled operator is still refused.
        QVERIFY(!checkSupervisor(u"停用店长"_s, u"5555"_s));
        QVERIFY(!tryAuthorize(u"停用店长"_s, u"5555"_s, u"退货-柜长授权"_s).accepted);
        QVERIFY(!checkLogin(u"停用收银员"_s, u"6666"_s));
        QVERIFY(!checkLogin(u"停用店长"_s, u"5555"_s));
        QVERIFY(session().curUserName.isEmpty());
        // Disabled while logged in: the lock and the password change no longer take the password.
        TestDb::loginAs(u"停用收银员"_s);
        QVERIFY(!checkLock(u"6666"_s));
        QCOMPARE(changePassword(u"停用收银员"_s, u"6666"_s, u"7777"_s, u"7777"_s), PasswordChange::WrongCurrent);
        QCOMPARE(value(u"select a_pwd from jxc_admin where a_name='停用收银员'"_s), u"6666"_s);
        // An enabled supervisor still authorizes.
        QCOMPARE(checkSupervisor(u"店长"_s, u"8888"_s), std::optional<QString>(u"店长"_s));

        // The authorization dialog offers only the enabled supervisor.
        TestDb::loginAs(u"收银员"_s);
        QStringList inDialog;
        QWidget owner;
        whenModal<TF_Posxs_Login>([&](TF_Posxs_Login* dlg) {
            for (int i = 0; i < dlg->comAdmin->count(); ++i)
                inDialog << dlg->comAdmin->itemText(i);
            QTest::keyClick(dlg->tpwd, Qt::Key_Escape);
        });
        QCOMPARE(TF_Posxs_Login::authorize(&owner, u"入款-柜长授权"_s), QString());
        QCOMPARE(inDialog, QStringList{u"店长"_s});
    }

    void newPasswordMayNotBeEmpty()
    {
        TestDb db;
        addStaff();
        TestDb::loginAs(u"收银员"_s);
        MessageLog messages;
        TF_PwdModi dlg;
        dlg.show();
        for (const QString& blank : {QString(), u"   "_s}) {
            for (QLineEdit* e : {dlg.tOldPwd, dlg.tnewpwd, dlg.tnewpwd2})
                e->clear();
            typeText(dlg.tOldPwd, u"1234"_s);
            typeText(dlg.tnewpwd, blank);
            typeText(dlg.tnewpwd2, blank);
            QTest::keyClick(dlg.tnewpwd2, Qt::Key_F5);
        }
        QCOMPARE(messages.texts, QStringList(2, u"新密码不能为空！"_s));
        QVERIFY(dlg.isVisible());
        QCOMPARE(value(u"select a_pwd from jxc_admin where a_name='收银员'"_s), u"1234"_s);
        // Refused before the current password is looked at: not a wrong password.
        QCOMPARE(value(u"select count(*) from jxc_log"_s), u"0"_s);
        // The lock then still wants the password.
        QVERIFY(!checkLock(QString()));
    }
};

int main(int argc, char** argv)
{
    TillApplication app(argc, argv);
    TstPasswordLimits t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_password_limits.moc"
