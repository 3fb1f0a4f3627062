// Pole display through a real pseudo-terminal pair, the drawer pulse through files, the till settings row.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "database/db.h"
#include "database/params.h"
#include "devices/display.h"
#include "devices/drawer.h"
#include "devices/ports.h"
#include "devices/poscs.h"
#include "fifo.h"
#include "ptypair.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::FifoDevice;
using till::test::PtyPair;

namespace {

// Makes the data folder first, because a fresh temporary till home has none and the open would
// fail. Truncate replaces the whole port map, so each call starts from a clean configuration.
void writePortsConf(const QString& text)
{
    QDir().mkpath(tillPath(QStringLiteral("data")));
    QFile f(tillPath(QStringLiteral("data/ports.conf")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Reads the output speed the terminal now keeps, through a fresh descriptor of its own. It returns
// 0 when the path cannot be opened, so a comparison with B2400 or B9600 then fails.
speed_t outputSpeed(const QString& path)
{
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK keeps
    // the open from waiting on it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    // Zero-initialised, so a failed tcgetattr makes cfgetospeed report 0 rather than stack
    // garbage.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::close(fd);
    return cfgetospeed(&tio);
}

// Sets an environment variable for as long as it lives, whatever way the test leaves.
class EnvFor {
  public:
    // Saves both whether the variable existed and its old value before overwriting it. qgetenv
    // alone gives an empty array both for unset and for set-to-empty.
    EnvFor(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvFor()
    {
        // Restores an empty value as empty, and unsets a variable that did not exist before.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // The marker never equals the drawer command or any expected bytes, so an absent output file
    // fails the comparison visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TstDevices : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs before every test, so pos_qxjk or pos_kxjk set by one test cannot leak into the next.
    void init() { poscs() = PosSettings{}; }

    void portNames()
    {
        QTemporaryDir home;
        qputenv("TILL_HOME", home.path().toLocal8Bit());
        // COMn maps to /dev/ttyS(n-1), with any letter case: COM1 gives ttyS0 and com8 gives
        // ttyS7. COM0 and COM9 give an empty path.
        QCOMPARE(portDevicePath(u"COM1"_s), QString(u"/dev/ttyS0"_s));
        QCOMPARE(portDevicePath(u"com8"_s), QString(u"/dev/ttyS7"_s));
        QCOMPARE(portDevicePath(u"COM0"_s), QString());
        QCOMPARE(portDevicePath(u"COM9"_s), QString());
        QVERIFY(portDevicePath(u"LPT1"_s).endsWith(u"lp0"_s));
        // The file has a comment, a blank line, spaces around a lowercase key and a malformed
        // line. Only the named ports change; COM2 keeps its default.
        writePortsConf(
            u"# display on a USB adapter\n\n com1 = /dev/ttyUSB0\nLPT1=/tmp/drawer\nCOM9=/dev/ttyUSB9\nbad line\n"_s);
        QCOMPARE(portDevicePath(u"COM1"_s), QString(u"/dev/ttyUSB0"_s));
        QCOMPARE(portDevicePath(u"COM2"_s), QString(u"/dev/ttyS1"_s));
        QCOMPARE(portDevicePath(u"LPT1"_s), QString(u"/tmp/drawer"_s));
        QCOMPARE(portDevicePath(u"COM9"_s), QString()); // only COM1..COM8 are display ports
    }

    void displayBytesOnTheWire()
    {
        QCOMPARE(displayBytes(u"128.5"_s), QByteArray("\x0c\x1bs2\x1bQA128.5\r"));
        QCOMPARE(displayBytes(u""_s), QByteArray("\x0c\x1bs2\x1bQA0.00\r"));
        QCOMPARE(displayBytes(u"-3.00"_s), QByteArray("\x0c\x1bs2\x1bQA-3.00\r"));
        // A character the display cannot take goes out as '?'.
        QCOMPARE(displayBytes(u"¥5"_s), QByteArray("\x0c\x1bs2\x1bQA?5\r"));
    }

    // The till's own settings drive the display: set-up at the row's speed, then the totals.
    void poleDisplayThroughPseudoTerminal()
    {
        TestDb db;
        PtyPair pty;
        QVERIFY(pty.ready());
        writePortsConf(u"COM3="_s + pty.a() + u"\n"_s);
        // pos_kxjk 3 selects COM3, which the port map points at the pty's first end.
        insertRow(u"jxc_poscs"_s, {{u"pos_kxjk"_s, 3}, {u"pos_qxjk"_s, 0}, {u"pos_dkqx"_s, u"0"_s}});
        setPoscs();
        QCOMPARE(poscs().pos_kxjk, 3);

        params().displaySpeed = u"2400"_s;
        // With no arguments, ComKxInit takes the port from poscs() and the speed from
        // params().displaySpeed. The second call at 9600 shows the speed is applied again on each
        // call.
        QVERIFY(ComKxInit());
        QCOMPARE(outputSpeed(pty.a()), speed_t(B2400)); // the setting stays after the port closes
        params().displaySpeed = u"9600"_s;
        QVERIFY(ComKxInit());
        QCOMPARE(outputSpeed(pty.a()), speed_t(B9600));
        QCOMPARE(pty.read(0, 300), QByteArray()); // set-up sends nothing

        QVERIFY(setMoneyValue(u"0.00"_s));
        QVERIFY(setMoneyValue(u"128.5"_s));
        QVERIFY(setMoneyValue(u""_s));
        // An empty amount goes out as 0.00, so the third frame equals the first.
        const QByteArray expected = displayBytes(u"0.00"_s) + displayBytes(u"128.5"_s) + displayBytes(u"0.00"_s);
        QCOMPARE(pty.read(expected.size()), expected);
        QCOMPARE(pty.read(0, 300), QByteArray()); // and nothing more
    }

    void noDisplayWritesNothing()
    {
        PtyPair pty;
        QVERIFY(pty.ready());
        QTemporaryDir home;
        qputenv("TILL_HOME", home.path().toLocal8Bit());
        writePortsConf(u"COM1="_s + pty.a() + u"\n"_s);
        // port number 0: the set-up tries "COM0" and fails quietly; updates send nothing
        QVERIFY(!ComKxInit(0, 9600));
        QVERIFY(!setMoneyValue(u"12.00"_s, 0, 9600));
        QVERIFY(!setMoneyValue(u"12.00"_s)); // the till's settings say no display
        QVERIFY(!setMoneyValue(u"12.00"_s, 9, 9600));
        QCOMPARE(pty.read(0, 300), QByteArray());
        // a configured port that is not there fails silently, without creating anything
        writePortsConf(u"COM2="_s + home.path() + u"/nodisplay\n"_s);
        QVERIFY(!ComKxInit(2, 9600));
        QVERIFY(!setMoneyValue(u"12.00"_s, 2, 9600));
        QVERIFY(!QFile::exists(home.path() + u"/nodisplay"_s));
    }

    void drawerThroughDeviceFile()
    {
        QTemporaryDir home;
        qputenv("TILL_HOME", home.path().toLocal8Bit());
        FifoDevice device;
        QVERIFY(device.ready());
        writePortsConf(u"LPT1="_s + device.path() + u"\n"_s);

        // The length is given explicitly because the command holds a zero byte.
        QCOMPARE(drawerCommand(), QByteArray("\x1b\x70\x00\x3f\x3f", 5));
        QVERIFY(!openQx(0));
        QCOMPARE(device.read(), QByteArray());
        // Port 2 writes to the LPT1 device, port 1 goes through the default printer, and port 0
        // sends nothing.
        QVERIFY(openQx(2));
        QCOMPARE(device.read(), QByteArray("\x1bp\x00??", 5));
        poscs().pos_qxjk = 2;
        // With no argument, openQx uses poscs().pos_qxjk.
        QVERIFY(openQx());
        QCOMPARE(device.read(), QByteArray("\x1bp\x00??", 5));

        // a missing device drops the pulse and is never created in its place
        writePortsConf(u"LPT1="_s + home.path() + u"/missing\n"_s);
        QVERIFY(!openQx(2));
        QVERIFY(!QFile::exists(home.path() + u"/missing"_s));
    }

    // Without CUPS on this machine a stand-in lp records what the spooler would get.
    void drawerThroughDefaultPrinter()
    {
        QTemporaryDir bin;
        const QString log = bin.path() + u"/job"_s;
        QFile script(bin.path() + u"/lp"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script saves its arguments to job.args and the data on stdin to job. With NO_PRINTER
        // set it fails the way lp does without a default destination.
        script.write(
            QStringLiteral("#!/bin/sh\n"
                           "[ -n \"$NO_PRINTER\" ] && { echo 'lp: Error - No default destination.' >&2; exit 1; }\n"
                           "echo \"$@\" > '%1.args'; cat > '%1'\n")
                .arg(log)
                .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Putting bin first on PATH makes this script the lp that is found. EnvFor restores PATH
        // even when a QVERIFY leaves early.
        const EnvFor path("PATH", QFile::encodeName(bin.path()) + ":" + qgetenv("PATH"));

        QVERIFY(openQx(1));
        QCOMPARE(readAll(log), drawerCommand());
        // "-o raw" makes the spooler pass the bytes through unfiltered.
        QVERIFY(readAll(log + u".args"_s).contains("-o raw"));

        // Declared after path, so it is undone first when the scope ends.
        const EnvFor noPrinter("NO_PRINTER", "1");
        QVERIFY(!openQx(1)); // no default printer: dropped, no message
    }

    void settingsRow()
    {
        TestDb db;
        // On an empty table setPoscs returns all-zero settings.
        PosSettings none = setPoscs();
        QCOMPARE(none.pos_kxjk, 0);
        QCOMPARE(none.pos_qxjk, 0);
        QVERIFY(!none.drawerOnPayment());

        insertRow(u"jxc_poscs"_s, {{u"pos_qxjk"_s, 2},
                                   {u"pos_jkzl"_s, 1},
                                   {u"pos_kxjk"_s, 4},
                                   {u"pos_tmlx"_s, 5},
                                   {u"pos_jews"_s, 2},
                                   {u"pos_djws"_s, 3},
                                   {u"pos_zlws"_s, 1},
                                   {u"pos_jzqz"_s, u"JZ"_s},
                                   {u"pos_jsqz"_s, u"JS"_s},
                                   {u"pos_dkqx"_s, u"1"_s}});
        insertRow(u"jxc_poscs"_s, {{u"pos_qxjk"_s, 1}, {u"pos_kxjk"_s, 7}}); // only the first row counts
        const PosSettings s = setPoscs();
        QCOMPARE(poscs().pos_kxjk, 4);
        QCOMPARE(s.pos_qxjk, 2);
        QCOMPARE(s.pos_jkzl, 1);
        QCOMPARE(s.pos_tmlx, 5);
        QCOMPARE(s.pos_jews, 2);
        QCOMPARE(s.pos_djws, 3);
        QCOMPARE(s.pos_zlws, 1);
        QCOMPARE(s.pos_jzqz, QString(u"JZ"_s));
        QCOMPARE(s.pos_jsqz, QString(u"JS"_s));
        QVERIFY(s.drawerOnPayment());
        // "0", "False" and an empty value all turn the drawer-on-payment setting off; the "1"
        // above turns it on.
        for (const char* off : {"0", "False", ""}) {
            execSql(u"update jxc_poscs set pos_dkqx=?"_s, {QString::fromLatin1(off)});
            QVERIFY(!setPoscs().drawerOnPayment());
        }
    }
};

QTEST_MAIN(TstDevices)
#include "tst_devices.moc"
