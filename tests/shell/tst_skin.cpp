// Skins: the look before and after the log-in, the fallbacks for missing files, and the shipped skins.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include "core/session.h"
#include "core/ui/tillapplication.h"
#include "database/db.h"
#include "fixture.h"
#include "settings/skin.h"
#include "settings/ui/skin.h"
#include "shell/ui/login.h"
#include "shell/ui/session_start.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using namespace till::test;

namespace {
// The skin's sheet as the till applies it (its pictures found beside the skin file).
QString sheetOf(const QString& name)
{
    // Forwards to readSkinSheet, so comparisons with qApp->styleSheet() use the same text the till
    // applies.
    return readSkinSheet(name);
}

// Gives rows as "operator=skin" in insertion (id) order, so a test checks both who owns a row and
// in what order rows were written. An empty table gives an empty list.
QStringList skinRows()
{
    QStringList rows;
    QSqlQuery q = openSelect(u"select a_name,skin_name from jxc_skin order by id"_s);
    while (q.next())
        rows << q.value(0).toString() + u"="_s + q.value(1).toString();
    return rows;
}
} // namespace

class TstSkin : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs after every test and resets the applied skin, so no sheet carries into the next test.
    void cleanup() { TF_Skin::instance()->ChangeSkin(QString()); }

    void shippedSkinsParseAndStyleTheTillControls_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("iMaginary") << QString(u"iMaginary"_s);
        QTest::newRow("Black") << QString(u"Black"_s);
    }
    void shippedSkinsParseAndStyleTheTillControls()
    {
        QFETCH(QString, skin);
        TestDb db;
        // Any Qt warning that mentions parse or stylesheet, in any case, fails the row. This
        // catches sheets Qt cannot parse.
        QTest::failOnWarning(QRegularExpression(u"(?i)parse|stylesheet"_s));
        const QString sheet = sheetOf(skin);
        QVERIFY2(!sheet.isEmpty(), qPrintable(skinFilePath(skin)));
        for (const char* selector : {"QMainWindow", "QDialog", "QPushButton", "QLineEdit", "QComboBox", "QTableView",
                                     "QHeaderView", "QLabel", "QStatusBar", "QMenu", "QGroupBox", "QCheckBox"})
            QVERIFY2(sheet.contains(QLatin1String(selector)), selector);
        // ChangeSkin returns the name of the skin it actually applied, which can differ from the
        // one asked for.
        QCOMPARE(TF_Skin::instance()->ChangeSkin(skin), skin);
        QCOMPARE(qApp->styleSheet(), readSkinSheet(skin));
        // The pictures the skin names lie beside it, wherever the program runs from.
        const QRegularExpression url(u"url\\(([^)]+)\\)"_s);
        int pictures = 0;
        // The counter advances in the loop step, once per url(...) match.
        for (auto it = url.globalMatch(qApp->styleSheet()); it.hasNext(); ++pictures) {
            const QString path = it.next().captured(1);
            QVERIFY2(QFileInfo(path).isAbsolute() && QFileInfo::exists(path), qPrintable(path));
        }
        QVERIFY(pictures > 0);

        // Every kind of control the till shows gets polished with it.
        QMainWindow w;
        auto* central = new QWidget(&w);
        auto* box = new QVBoxLayout(central);
        auto* group = new QGroupBox(u"组"_s, central);
        auto* inGroup = new QVBoxLayout(group);
        inGroup->addWidget(new QCheckBox(u"打印小票"_s, group));
        box->addWidget(group);
        box->addWidget(new QLabel(u"标签"_s, central));
        auto* edit = new QLineEdit(central);
        box->addWidget(edit);
        auto* combo = new QComboBox(central);
        combo->addItems({u"一"_s, u"二"_s});
        box->addWidget(combo);
        box->addWidget(new QPushButton(u"确定(F5)"_s, central));
        auto* table = new QTableView(central);
        auto* model = new QStandardItemModel(3, 3, table);
        table->setModel(model);
        box->addWidget(table);
        w.setCentralWidget(central);
        w.statusBar()->showMessage(u"状态"_s);
        QMenu menu(&w);
        menu.addAction(u"顾客退货(&X)"_s);
        w.resize(640, 480);
        w.show();
        // The popup makes the menu get polished and shown under the sheet too.
        menu.popup(w.geometry().center());
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.grab().width() > 0);
        menu.close();
        // The skin colours differ from the toolkit's own: the sheet is really in force.
        QVERIFY(edit->style()->metaObject()->className() == QByteArray("QStyleSheetStyle"));

        // A ticked box shows a tick on its fill, not a plain filled square; an unticked one shows none.
        const auto tickPixels = [&](bool ticked, bool enabled) {
            // This box is the check box; it shadows the layout of the same name above.
            QCheckBox box(u"打印小票(F4)"_s, central);
            box.setChecked(ticked);
            box.setEnabled(enabled);
            box.show();
            box.adjustSize();
            QStyleOptionButton opt;
            opt.initFrom(&box);
            const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, &box);
            const QImage image = box.grab().toImage();
            // The indicator is shrunk by 3 px on each side to skip its border. For example, a
            // 16×16 indicator leaves 10×10 = 100 pixels to examine.
            const QRect inner = indicator.adjusted(3, 3, -3, -3);
            // The top-left inner pixel stands as the fill colour against which every other pixel
            // is compared.
            const QColor fill = image.pixelColor(inner.topLeft());
            int differing = 0;
            for (int y = inner.top(); y <= inner.bottom(); ++y)
                for (int x = inner.left(); x <= inner.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // A pixel counts when its lightness differs from the fill by more than 60 on
                    // the 0–255 scale.
                    if (std::abs(c.lightness() - fill.lightness()) > 60)
                        ++differing;
                }
            return differing;
        };
        // An enabled tick needs at least 10 such pixels and a disabled, dimmer one at least 5. An
        // unticked box must show exactly none.
        QVERIFY2(tickPixels(true, true) >= 10, qPrintable(skin));
        QVERIFY2(tickPixels(true, false) >= 5, qPrintable(skin));
        QCOMPARE(tickPixels(false, true), 0);
    }

    // An empty skin table gives an empty name, ChangeSkin falls back to iMaginary, and nothing is
    // written back.
    void emptySkinTableAppliesTheDefaultAndWritesNothing()
    {
        TestDb db;
        QCOMPARE(firstStoredSkin(), QString());
        QCOMPARE(TF_Skin::instance()->ChangeSkin(firstStoredSkin()), QString(u"iMaginary"_s));
        QCOMPARE(qApp->styleSheet(), sheetOf(u"iMaginary"_s));
        QVERIFY(skinRows().isEmpty());
    }

    // The stored skin "Gone" has no file. This till shows iMaginary, but the stored row keeps
    // "Gone", so other tills are unaffected.
    void missingSkinFileFallsBackOnThisTillOnly()
    {
        TestDb db;
        insertRow(u"jxc_skin"_s, {{u"skin_name"_s, u"Gone"_s}, {u"a_name"_s, u"店长"_s}});
        insertRow(u"jxc_skin"_s, {{u"skin_name"_s, u"Black"_s}, {u"a_name"_s, u"收银员"_s}});
        // The first stored skin is the row with the lowest id, here 店长's.
        QCOMPARE(firstStoredSkin(), QString(u"Gone"_s));
        QCOMPARE(TF_Skin::instance()->ChangeSkin(firstStoredSkin()), QString(u"iMaginary"_s));
        QCOMPARE(qApp->styleSheet(), sheetOf(u"iMaginary"_s));
        QCOMPARE(skinRows(), QStringList({u"店长=Gone"_s, u"收银员=Black"_s}));

        // The operator's own skin after the log-in, the same way.
        TestDb::loginAs(u"店长"_s);
        // The operator whose skin file is missing gets the fallback; the next operator gets their
        // own Black.
        QCOMPARE(TF_Skin::instance()->setAdminSkin(), QString(u"iMaginary"_s));
        TestDb::loginAs(u"收银员"_s);
        QCOMPARE(TF_Skin::instance()->setAdminSkin(), QString(u"Black"_s));
        QCOMPARE(qApp->styleSheet(), sheetOf(u"Black"_s));
        QCOMPARE(skinRows(), QStringList({u"店长=Gone"_s, u"收银员=Black"_s}));
    }

    void withoutAnySkinFileTheToolkitLookRemains()
    {
        TestDb db;
        // With the fallback's file gone as well, there is nothing to load: the name and the sheet
        // are both empty.
        QVERIFY(QFile::remove(skinFilePath(u"iMaginary"_s)));
        QCOMPARE(TF_Skin::instance()->ChangeSkin(u"Gone"_s), QString());
        QCOMPARE(qApp->styleSheet(), QString());
        // The log-in still succeeds and the operator still gets a row.
        addOperator(u"收银员"_s, u"100002"_s, u"1234"_s);
        MessageLog messages;
        TF_Login login;
        login.show();
        QTest::keyClicks(login.tpwd, u"1234"_s);
        // F5 submits the password typed into tpwd.
        QTest::keyClick(login.tpwd, Qt::Key_F5);
        QVERIFY(login.loginSucceeded());
        QVERIFY(!login.isVisible());
        QVERIFY(messages.texts.isEmpty());
        // The log-in still records iMaginary for the new operator, even though its file is
        // missing.
        QCOMPARE(skinRows(), QStringList({u"收银员=iMaginary"_s}));
        QCOMPARE(qApp->styleSheet(), QString());
    }

    void firstLogInGivesTheOperatorARowOnce()
    {
        TestDb db;
        addOperator(u"收银员"_s, u"100002"_s, u"1234"_s);
        insertRow(u"jxc_skin"_s, {{u"skin_name"_s, u"Black"_s}, {u"a_name"_s, u"店长"_s}});
        // The second round logs in again; the row count must not grow.
        for (int round = 0; round < 2; ++round) {
            // Resets the session so each round is a first log-in from scratch.
            session() = Session{};
            whenModal<TF_Login>([](TF_Login* dlg) {
                QTest::keyClicks(dlg->tpwd, u"1234"_s);
                QTest::keyClick(dlg->tpwd, Qt::Key_F5);
            });
            QWidget mainWindow;
            QVERIFY(runSessionStart(&mainWindow));
            QCOMPARE(skinRows(), QStringList({u"店长=Black"_s, u"收银员=iMaginary"_s}));
            QCOMPARE(TF_Skin::instance()->currentSkin(), QString(u"iMaginary"_s));
        }
        // One row per operator, whichever till writes it.
        QVERIFY(!tryInsertRow(u"jxc_skin"_s, {{u"skin_name"_s, u"Black"_s}, {u"a_name"_s, u"收银员"_s}}));
        // A chosen skin is what the operator gets from then on.
        execSql(u"update jxc_skin set skin_name=? where a_name=?"_s, {u"Black"_s, u"收银员"_s});
        QCOMPARE(TF_Skin::instance()->setAdminSkin(), QString(u"Black"_s));
    }
};

// The tests run inside the till's own application type rather than a plain test application, so
// qApp is the object the skins are applied to.
int main(int argc, char** argv)
{
    TillApplication app(argc, argv);
    TstSkin t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_skin.moc"
