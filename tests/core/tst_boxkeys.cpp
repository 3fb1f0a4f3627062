// Boxes over a window keep the keys typed behind them in order, answer only to the keys typed by hand that answer
// them, and block clicks beneath; a key released in a window that did not see it go down does nothing there.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

#include "core/ui/boxkeys.h"
#include "core/ui/messages.h"
#include "fixture.h"

using namespace Qt::StringLiterals;
using namespace till;

namespace {

// Keys as the window system delivers them: to a window (whichever has the keys there), stamped with the time
// they come. A scanner's keys come at once; `pauseMs` before a key is a person's pause.
void type(QWidget* window, const QString& text, int pauseMs = -1)
{
    for (QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(window->windowHandle(), Qt::Key_Return, {}, pauseMs);
        else
            QTest::keyClick(window->windowHandle(), char(c.unicode()), {}, pauseMs);
    }
}

// What a receiver got: characters as typed, an Enter as a line break.
QString textOf(const QList<TypedKey>& keys)
{
    QString t;
    for (const TypedKey& k : keys)
        t += (k.key == Qt::Key_Return || k.key == Qt::Key_Enter) ? u"\n"_s : k.text;
    return t;
}

// The window beneath the boxes: an entry box and a button; it takes what boxes over it kept.
struct Counter : QWidget {
    QLineEdit* entry = new QLineEdit(this);
    QPushButton* button = new QPushButton(u"按钮"_s, this);
    int clicks = 0;
    QString kept;
    Counter()
    {
        auto* l = new QVBoxLayout(this);
        l->addWidget(entry);
        l->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        setBoxKeyReceiver(this, [this](const QList<TypedKey>& keys) { kept += textOf(keys); });
        resize(400, 300);
        show();
    }
    ~Counter() override { setBoxKeyReceiver(nullptr, {}); }
};

// A box with a field of its own, as the supervisor's authorization is.
struct EntryBox : QDialog {
    QLineEdit* field = new QLineEdit(this);
    explicit EntryBox(QWidget* owner) : QDialog(owner)
    {
        auto* l = new QVBoxLayout(this);
        l->addWidget(field);
    }
};

// Counts the key releases a control sees.
struct Releases : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyRelease)
            ++count;
        return false;
    }
};

} // namespace

class TstBoxKeys : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // What a notice or a question over the counter does with the keys typed while it is open: those that
    // reach the counter while it still has the keys, and those that reach the box.
    void keysBehindABox_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("answer"); // typed by hand after a pause
        QTest::addColumn<int>("expected");   // the box's answer
        QTest::newRow("notice, Enter") << false << u"\n"_s << int(QMessageBox::Ok);
        QTest::newRow("question, Enter: the default No") << true << u"\n"_s << int(QMessageBox::No);
        QTest::newRow("question, Y") << true << u"y"_s << int(QMessageBox::Yes);
        QTest::newRow("question, N") << true << u"n"_s << int(QMessageBox::No);
    }
    void keysBehindABox()
    {
        QFETCH(bool, question);
        QFETCH(QString, answer);
        QFETCH(int, expected);
        Counter counter;
        QVERIFY(QTest::qWaitForWindowActive(&counter));
        bool stillOpen = false;
        test::whenModal<QMessageBox>([&](QMessageBox* box) {
            // Scans at a scanner's pace: first into the counter, which still had the keys, then into the box.
            type(&counter, u"111\n222\n"_s);
            type(box, u"YN3\n4"_s);
            type(box, u"5\n"_s);
            // A letter that answers a question, starting a scan, answers nothing.
            type(box, u"y"_s, 250);
            type(box, u"77\n"_s);
            QTest::qWait(300);
            stillOpen = box->isVisible();
            type(box, answer, 250); // the cashier, after reading the box
        });
        int got = 0;
        if (question)
            got = askYesNo(&counter, u"问题"_s) ? QMessageBox::Yes : QMessageBox::No;
        else {
            showNotice(&counter, u"提示"_s);
            got = QMessageBox::Ok;
        }
        QVERIFY(stillOpen);
        QCOMPARE(got, expected);
        QCOMPARE(counter.kept, u"111\n222\nYN3\n45\ny77\n"_s);
        QVERIFY(counter.entry->text().isEmpty());
    }

    // Keys typed by hand go to a box with a field of its own (a password); a scan is kept all the same.
    void entryBoxTakesTypingAndKeepsScans()
    {
        Counter counter;
        QVERIFY(QTest::qWaitForWindowActive(&counter));
        EntryBox box(&counter);
        QString fieldAfter;
        test::whenModal<QDialog>([&](QDialog*) {
            EntryBox* b = &box;
            b->field->setFocus();
            type(b, u"88"_s, 120);
            QTest::qWait(150);
            type(&counter, u"6920356101005\n"_s); // a scan landing beneath
            type(b, u"6921873101073\n"_s);        // and one landing in the box
            type(b, u"88"_s, 120);
            QTest::qWait(150);
            fieldAfter = b->field->text();
            QTest::keyClick(b->windowHandle(), Qt::Key_Escape, {}, 200);
        });
        QCOMPARE(runBox(&box, BoxKeys::Entry), int(QDialog::Rejected));
        QCOMPARE(fieldAfter, u"8888"_s);
        QCOMPARE(counter.kept, u"6920356101005\n6921873101073\n"_s);
    }

    // A notice over a box over the counter: what the notice kept joins what the box beneath kept, in order,
    // and reaches the counter once both are gone.
    void nestedBoxesKeepOneOrder()
    {
        Counter counter;
        QVERIFY(QTest::qWaitForWindowActive(&counter));
        EntryBox box(&counter);
        test::whenModal<QDialog>([&](QDialog*) {
            EntryBox* b = &box;
            type(&counter, u"1\n"_s);
            test::whenModal<QMessageBox>([&](QMessageBox* notice) {
                type(&counter, u"2\n"_s);
                type(notice, u"3\n"_s);
                type(notice, u"\n"_s, 250);
            });
            showNotice(b, u"密码不正确"_s);
            type(b, u"4\n"_s);
            b->reject();
        });
        runBox(&box, BoxKeys::Entry);
        QCOMPARE(counter.kept, u"1\n2\n3\n4\n"_s);
    }

    // While a box is open, clicks beneath it do nothing, and the box on top is the one open.
    void clicksBeneathABoxDoNothing()
    {
        Counter counter;
        QVERIFY(QTest::qWaitForWindowActive(&counter));
        QDialog* seen = nullptr;
        test::whenModal<QMessageBox>([&](QMessageBox* box) {
            seen = openBox();
            QTest::mouseClick(counter.button, Qt::LeftButton);
            QTest::keyClick(box->windowHandle(), Qt::Key_Return, {}, 200);
        });
        showNotice(&counter, u"提示"_s);
        QVERIFY(seen != nullptr);
        QCOMPARE(openBox(), nullptr);
        QCOMPARE(counter.clicks, 0);
        QTest::mouseClick(counter.button, Qt::LeftButton);
        QCOMPARE(counter.clicks, 1);
    }

    // A key goes down in one window and comes up (or repeats) in another: the other does not see it.
    void releaseActsOnlyWhereThePressWas()
    {
        installKeyReleaseGuard();
        QLineEdit a, b;
        a.move(0, 0), b.move(300, 0);
        a.show(), b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a) && QTest::qWaitForWindowExposed(&b));
        Releases inA, inB;
        a.installEventFilter(&inA);
        b.installEventFilter(&inB);
        b.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b));

        QTest::keyPress(a.windowHandle(), Qt::Key_F5);
        qt_handleKeyEvent(b.windowHandle(), QEvent::KeyRelease, Qt::Key_F5, {}, QString(), true);
        qt_handleKeyEvent(b.windowHandle(), QEvent::KeyPress, Qt::Key_F5, {}, QString(), true);
        QTest::keyRelease(b.windowHandle(), Qt::Key_F5);
        QCOMPARE(inB.count, 0);
        // Pressed and released in one window: seen as ever.
        QTest::keyClick(b.windowHandle(), Qt::Key_F5);
        QCOMPARE(inB.count, 1);
        QTest::keyClick(a.windowHandle(), Qt::Key_A);
        QCOMPARE(inA.count, 1);
    }
};

QTEST_MAIN(TstBoxKeys)
#include "tst_boxkeys.moc"
