// The basket font size: stored text, fallbacks, replacing, and the picker.
#include <QApplication>
#include <QDialogButtonBox>
#include <QMutex>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <barrier>
#include <thread>

#include "database/db.h"
#include "fixture.h"
#include "settings/basketfont.h"
#include "settings/ui/fontpicker.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

class TstBasketFont : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Each row lists the font_size texts stored before reading. A missing row, text that is not a
    // whole number once spaces are trimmed, and a value of zero or below all read as 14. So " 9 "
    // gives 9, while "10.5", "big", "" and "-3" give 14.
    void storedSize_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("size");
        QTest::newRow("no row") << QStringList{} << 14;
        QTest::newRow("20") << QStringList{u"20"_s} << 20;
        QTest::newRow("spaces") << QStringList{u" 9 "_s} << 9;
        QTest::newRow("junk") << QStringList{u"big"_s} << 14;
        QTest::newRow("fraction") << QStringList{u"10.5"_s} << 14;
        QTest::newRow("empty") << QStringList{u""_s} << 14;
        QTest::newRow("zero") << QStringList{u"0"_s} << 14;
        QTest::newRow("negative") << QStringList{u"-3"_s} << 14;
    }
    void storedSize()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, size);
        TestDb db;
        for (const QString& r : rows)
            insertRow(u"jxc_posfont"_s, {{u"font_size"_s, r}});
        QCOMPARE(basketFontSize(), size);
    }

    void storeReplaces()
    {
        TestDb db;
        // Two rows are seeded and the first is unreadable, so storing must collapse both into one
        // row that holds the new size.
        insertRow(u"jxc_posfont"_s, {{u"font_size"_s, u"junk"_s}});
        insertRow(u"jxc_posfont"_s, {{u"font_size"_s, u"11"_s}});
        storeBasketFontSize(18);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_posfont"_s), QString(u"1"_s));
        QCOMPARE(getFirstValue(u"select font_size from jxc_posfont"_s), QString(u"18"_s));
        QCOMPARE(basketFontSize(), 18);
        storeBasketFontSize(20);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_posfont"_s), QString(u"1"_s));
        QCOMPARE(basketFontSize(), 20);
        // Zero is refused with a TillError, and the stored 20 is kept.
        QVERIFY_THROWS_EXCEPTION(TillError, storeBasketFontSize(0));
        QCOMPARE(basketFontSize(), 20);
        // Each change is on record (the unreadable row counted as the default 14).
        QStringList notes;
        QSqlQuery q = openSelect(u"select log_note from jxc_log order by id"_s);
        while (q.next())
            notes << valueText(q.value(0));
        // Only two notes exist, so the refused store of 0 wrote nothing to jxc_log.
        QCOMPARE(notes, QStringList({u"商品列表字体设置：14→18"_s, u"商品列表字体设置：18→20"_s}));
    }

    // Tills sharing the database store at the same moment: one row remains after every round.
    void tillsStoringAtOnceLeaveOneRow()
    {
        TestDb db;
        // The barrier of two lines up three points in each round. Both threads store together,
        // then both count once both stores are done, then both move on once both counts are done.
        // This way no count can see the other thread's store half done.
        std::barrier sync(2);
        QMutex lock;
        QStringList faults;
        // Each thread opens its own named connection and binds it to itself, so the two tills act
        // as separate clients of one database.
        auto till = [&](const QString& name, int size) {
            Db::openExtra(name);
            Db::useForThisThread(name);
            for (int round = 0; round < 20; ++round) {
                sync.arrive_and_wait();
                try {
                    // Sizes run 10 to 29 on one thread and 40 to 59 on the other, so the two
                    // values differ in every round.
                    storeBasketFontSize(size + round);
                } catch (const std::exception& e) {
                    // Faults are collected under the mutex and checked after both threads join,
                    // instead of asserting inside the thread.
                    QMutexLocker l(&lock);
                    faults << QString::fromUtf8(e.what());
                }
                sync.arrive_and_wait(); // both stored
                const QString rows = getFirstValue(QStringLiteral("select count(*) from jxc_posfont"));
                if (rows != QLatin1String("1")) {
                    QMutexLocker l(&lock);
                    faults << QStringLiteral("round %1: %2 rows").arg(round).arg(rows);
                }
                sync.arrive_and_wait(); // both counted
            }
            // The connection is unbound and closed before it is removed, so no live handle is left
            // when the thread ends.
            Db::useForThisThread(QString());
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        };
        std::thread a(till, QStringLiteral("till_a"), 10);
        std::thread b(till, QStringLiteral("till_b"), 40);
        a.join();
        b.join();
        // An empty list means no store threw and every count saw exactly one row.
        QCOMPARE(faults, QStringList());
    }

    void picker()
    {
        TestDb db;
        {
            TF_FontPicker dlg(14);
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QString::fromUtf8("商品列表字体设置"));
            QCOMPARE(dlg.spinSize->value(), 14);
            dlg.spinSize->setValue(20);
            // Cancel after changing the spin box gives no chosen size and writes no row.
            QTest::mouseClick(dlg.buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            QVERIFY(!dlg.chosenSize());
            QCOMPARE(getFirstValue(u"select count(*) from jxc_posfont"_s), QString(u"0"_s));
        }
        {
            TF_FontPicker dlg(14);
            dlg.show();
            dlg.spinSize->setFocus();
            dlg.spinSize->selectAll();
            // Typing over the selected text checks that keyboard entry, not only setValue, reaches
            // the value that OK reports.
            QTest::keyClicks(dlg.spinSize, u"20"_s);
            QTest::mouseClick(dlg.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QCOMPARE(dlg.chosenSize(), std::optional<int>(20));
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        // Accepting with OK wrote 20 to jxc_posfont, and the reader agrees.
        QCOMPARE(getFirstValue(u"select font_size from jxc_posfont"_s), QString(u"20"_s));
        QCOMPARE(basketFontSize(), 20);
    }

    // The selling window's entry: the picker answers the stored size, and opens the next time
    // with the size last chosen during this run.
    void pickerFromTheMenu()
    {
        TestDb db;
        // The handler acts for the user on the next TF_FontPicker: it sets 16 and presses OK.
        test::whenModal<TF_FontPicker>([](TF_FontPicker* dlg) {
            dlg->spinSize->setValue(16);
            dlg->buttons->button(QDialogButtonBox::Ok)->click();
        });
        // runBasketFontPicker returns the chosen size and stores it.
        QCOMPARE(runBasketFontPicker(nullptr), std::optional<int>(16));
        QCOMPARE(basketFontSize(), 16);

        int openedWith = 0;
        // The second opening records the value the spin box starts with, then rejects.
        test::whenModal<TF_FontPicker>([&openedWith](TF_FontPicker* dlg) {
            openedWith = dlg->spinSize->value();
            dlg->reject();
        });
        QCOMPARE(runBasketFontPicker(nullptr), std::nullopt);
        // The picker opens at 16, the size chosen earlier in this run, not at the default 14.
        QCOMPARE(openedWith, 16);
        QCOMPARE(basketFontSize(), 16); // cancelling changes nothing
    }
};

QTEST_MAIN(TstBasketFont)
#include "tst_basketfont.moc"
