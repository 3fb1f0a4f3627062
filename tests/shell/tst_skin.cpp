// Skins: the look before and after the log-in, the fallbacks for missing files, and the shipped skins.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include "core/session.h"
#include "database/db.h"
#include "fixture.h"
#include "settings/skin.h"
#include "settings/ui/skin.h"
#include "shell/ui/login.h"
#include "shell/ui/session_start.h"
#include "shell/ui/tillapplication.h"
#include "testdb.h"

using namespace till;
using namespace till::test;

namespace {
QString sheetOf(const QString& name)
{
    QFile f(skinFilePath(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList skinRows()
{
    QStringList rows;
    QSqlQuery q = openSelect("select a_name,skin_name from jxc_skin order by id");
    while (q.next())
        rows << q.value(0).toString() + "=" + q.value(1).toString();
    return rows;
}
} // namespace

class TstSkin : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void cleanup() { TF_Skin::instance()->ChangeSkin(QString()); }

    void shippedSkinsParseAndStyleTheTillControls_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("iMaginary") << QString("iMaginary");
        QTest::newRow("Black") << QString("Black");
    }
    void shippedSkinsParseAndStyleTheTillControls()
    {
        QFETCH(QString, skin);
        TestDb db;
        QTest::failOnWarning(QRegularExpression("(?i)parse|stylesheet"));
        const QString sheet = sheetOf(skin);
        QVERIFY2(!sheet.isEmpty(), qPrintable(skinFilePath(skin)));
        for (const char* selector : {"QMainWindow", "QDialog", "QPushButton", "QLineEdit", "QComboBox", "QTableView",
                                     "QHeaderView", "QLabel", "QStatusBar", "QMenu", "QGroupBox", "QCheckBox"})
            QVERIFY2(sheet.contains(QLatin1String(selector)), selector);
        QCOMPARE(TF_Skin::instance()->ChangeSkin(skin), skin);
        QCOMPARE(qApp->styleSheet(), sheet);

        // Every kind of control the till shows gets polished with it.
        QMainWindow w;
        auto* central = new QWidget(&w);
        auto* box = new QVBoxLayout(central);
        auto* group = new QGroupBox("组", central);
        auto* inGroup = new QVBoxLayout(group);
        inGroup->addWidget(new QCheckBox("打印小票", group));
        box->addWidget(group);
        box->addWidget(new QLabel("标签", central));
        auto* edit = new QLineEdit(central);
        box->addWidget(edit);
        auto* combo = new QComboBox(central);
        combo->addItems({"一", "二"});
        box->addWidget(combo);
        box->addWidget(new QPushButton("确定(F5)", central));
        auto* table = new QTableView(central);
        auto* model = new QStandardItemModel(3, 3, table);
        table->setModel(model);
        box->addWidget(table);
        w.setCentralWidget(central);
        w.statusBar()->showMessage("状态");
        QMenu menu(&w);
        menu.addAction("顾客退货(&X)");
        w.resize(640, 480);
        w.show();
        menu.popup(w.geometry().center());
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.grab().width() > 0);
        menu.close();
        // The skin colours differ from the toolkit's own: the sheet is really in force.
        QVERIFY(edit->style()->metaObject()->className() == QByteArray("QStyleSheetStyle"));
    }

    void emptySkinTableAppliesTheDefaultAndWritesNothing()
    {
        TestDb db;
        QCOMPARE(firstStoredSkin(), QString());
        QCOMPARE(TF_Skin::instance()->ChangeSkin(firstStoredSkin()), QString("iMaginary"));
        QCOMPARE(qApp->styleSheet(), sheetOf("iMaginary"));
        QVERIFY(skinRows().isEmpty());
    }

    void missingSkinFileFallsBackOnThisTillOnly()
    {
        TestDb db;
        insertRow("jxc_skin", {{"skin_name", "Gone"}, {"a_name", "店长"}});
        insertRow("jxc_skin", {{"skin_name", "Black"}, {"a_name", "收银员"}});
        QCOMPARE(firstStoredSkin(), QString("Gone"));
        QCOMPARE(TF_Skin::instance()->ChangeSkin(firstStoredSkin()), QString("iMaginary"));
        QCOMPARE(qApp->styleSheet(), sheetOf("iMaginary"));
        QCOMPARE(skinRows(), QStringList({"店长=Gone", "收银员=Black"}));

        // The operator's own skin after the log-in, the same way.
        TestDb::loginAs("店长");
        QCOMPARE(TF_Skin::instance()->setAdminSkin(), QString("iMaginary"));
        TestDb::loginAs("收银员");
        QCOMPARE(TF_Skin::instance()->setAdminSkin(), QString("Black"));
        QCOMPARE(qApp->styleSheet(), sheetOf("Black"));
        QCOMPARE(skinRows(), QStringList({"店长=Gone", "收银员=Black"}));
    }

    void withoutAnySkinFileTheToolkitLookRemains()
    {
        TestDb db;
        QVERIFY(QFile::remove(skinFilePath("iMaginary")));
        QCOMPARE(TF_Skin::instance()->ChangeSkin("Gone"), QString());
        QCOMPARE(qApp->styleSheet(), QString());
        // The log-in still succeeds and the operator still gets a row.
        addOperator("收银员", "100002", "1234");
        MessageLog messages;
        TF_Login login;
        login.show();
        QTest::keyClicks(login.tpwd, "1234");
        QTest::keyClick(login.tpwd, Qt::Key_F5);
        QVERIFY(login.loginSucceeded());
        QVERIFY(!login.isVisible());
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(skinRows(), QStringList({"收银员=iMaginary"}));
        QCOMPARE(qApp->styleSheet(), QString());
    }

    void firstLogInGivesTheOperatorARowOnce()
    {
        TestDb db;
        addOperator("收银员", "100002", "1234");
        insertRow("jxc_skin", {{"skin_name", "Black"}, {"a_name", "店长"}});
        for (int round = 0; round < 2; ++round) {
            session() = Session{};
            whenModal<TF_Login>([](TF_Login* dlg) {
                QTest::keyClicks(dlg->tpwd, "1234");
                QTest::keyClick(dlg->tpwd, Qt::Key_F5);
            });
            QWidget mainWindow;
            QVERIFY(runSessionStart(&mainWindow));
            QCOMPARE(skinRows(), QStringList({"店长=Black", "收银员=iMaginary"}));
            QCOMPARE(TF_Skin::instance()->currentSkin(), QString("iMaginary"));
        }
        // One row per operator, whichever till writes it.
        QVERIFY(!tryInsertRow("jxc_skin", {{"skin_name", "Black"}, {"a_name", "收银员"}}));
        // A chosen skin is what the operator gets from then on.
        execSql("update jxc_skin set skin_name=? where a_name=?", {"Black", "收银员"});
        QCOMPARE(TF_Skin::instance()->setAdminSkin(), QString("Black"));
    }
};

int main(int argc, char** argv)
{
    TillApplication app(argc, argv);
    TstSkin t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_skin.moc"
