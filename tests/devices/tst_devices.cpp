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
#include "ptypair.h"
#include "testdb.h"

using namespace till;
using till::test::PtyPair;

namespace {

void writePortsConf(const QString& text)
{
    QDir().mkpath(tillPath(QStringLiteral("data")));
    QFile f(tillPath(QStringLiteral("data/ports.conf")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

speed_t outputSpeed(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::close(fd);
    return cfgetospeed(&tio);
}

// Sets an environment variable for as long as it lives, whatever way the test leaves.
class EnvFor {
  public:
    EnvFor(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvFor()
    {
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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TstDevices : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() { poscs() = PosSettings{}; }

    void portNames()
    {
        QTemporaryDir home;
        qputenv("TILL_HOME", home.path().toLocal8Bit());
        QCOMPARE(portDevicePath("COM1"), QString("/dev/ttyS0"));
        QCOMPARE(portDevicePath("com8"), QString("/dev/ttyS7"));
        QCOMPARE(portDevicePath("COM0"), QString());
        QCOMPARE(portDevicePath("COM9"), QString());
        QVERIFY(portDevicePath("LPT1").endsWith("lp0"));
        writePortsConf(
            "# display on a USB adapter\n\n com1 = /dev/ttyUSB0\nLPT1=/tmp/drawer\nCOM9=/dev/ttyUSB9\nbad line\n");
        QCOMPARE(portDevicePath("COM1"), QString("/dev/ttyUSB0"));
        QCOMPARE(portDevicePath("COM2"), QString("/dev/ttyS1"));
        QCOMPARE(portDevicePath("LPT1"), QString("/tmp/drawer"));
        QCOMPARE(portDevicePath("COM9"), QString()); // only COM1..COM8 are display ports
    }

    void displayBytesOnTheWire()
    {
        QCOMPARE(displayBytes("128.5"), QByteArray("\x0c\x1bs2\x1bQA128.5\r"));
        QCOMPARE(displayBytes(""), QByteArray("\x0c\x1bs2\x1bQA0.00\r"));
        QCOMPARE(displayBytes("-3.00"), QByteArray("\x0c\x1bs2\x1bQA-3.00\r"));
        QCOMPARE(displayBytes("¥5"), QByteArray("\x0c\x1bs2\x1bQA?5\r"));
    }

    // The till's own settings drive the display: set-up at the row's speed, then the totals.
    void poleDisplayThroughPseudoTerminal()
    {
        TestDb db;
        PtyPair pty;
        QVERIFY(pty.ready());
        writePortsConf("COM3=" + pty.a() + "\n");
        insertRow("jxc_poscs", {{"pos_kxjk", 3}, {"pos_qxjk", 0}, {"pos_dkqx", "0"}});
        setPoscs();
        QCOMPARE(poscs().pos_kxjk, 3);

        params().displaySpeed = "2400";
        QVERIFY(ComKxInit());
        QCOMPARE(outputSpeed(pty.a()), speed_t(B2400)); // the setting stays after the port closes
        params().displaySpeed = "9600";
        QVERIFY(ComKxInit());
        QCOMPARE(outputSpeed(pty.a()), speed_t(B9600));
        QCOMPARE(pty.read(0, 300), QByteArray()); // set-up sends nothing

        QVERIFY(setMoneyValue("0.00"));
        QVERIFY(setMoneyValue("128.5"));
        QVERIFY(setMoneyValue(""));
        const QByteArray expected = displayBytes("0.00") + displayBytes("128.5") + displayBytes("0.00");
        QCOMPARE(pty.read(expected.size()), expected);
        QCOMPARE(pty.read(0, 300), QByteArray()); // and nothing more
    }

    void noDisplayWritesNothing()
    {
        PtyPair pty;
        QVERIFY(pty.ready());
        QTemporaryDir home;
        qputenv("TILL_HOME", home.path().toLocal8Bit());
        writePortsConf("COM1=" + pty.a() + "\n");
        // port number 0: the set-up tries "COM0" and fails quietly; updates send nothing
        QVERIFY(!ComKxInit(0, 9600));
        QVERIFY(!setMoneyValue("12.00", 0, 9600));
        QVERIFY(!setMoneyValue("12.00")); // the till's settings say no display
        QVERIFY(!setMoneyValue("12.00", 9, 9600));
        QCOMPARE(pty.read(0, 300), QByteArray());
        // a configured port that is not there fails silently, without creating anything
        writePortsConf("COM2=" + home.path() + "/nodisplay\n");
        QVERIFY(!ComKxInit(2, 9600));
        QVERIFY(!setMoneyValue("12.00", 2, 9600));
        QVERIFY(!QFile::exists(home.path() + "/nodisplay"));
    }

    void drawerThroughDeviceFile()
    {
        QTemporaryDir home;
        qputenv("TILL_HOME", home.path().toLocal8Bit());
        const QString device = home.path() + "/lp0";
        QFile(device).open(QIODevice::WriteOnly);
        writePortsConf("LPT1=" + device + "\n");

        QCOMPARE(drawerCommand(), QByteArray("\x1b\x70\x00\x3f\x3f", 5));
        QVERIFY(!openQx(0));
        QCOMPARE(readAll(device), QByteArray());
        QVERIFY(openQx(2));
        QCOMPARE(readAll(device), QByteArray("\x1bp\x00??", 5));
        poscs().pos_qxjk = 2;
        QVERIFY(openQx());
        QCOMPARE(readAll(device), QByteArray("\x1bp\x00??\x1bp\x00??", 10));

        // a missing device drops the pulse and is never created in its place
        writePortsConf("LPT1=" + home.path() + "/missing\n");
        QVERIFY(!openQx(2));
        QVERIFY(!QFile::exists(home.path() + "/missing"));
    }

    // Without CUPS on this machine a stand-in lp records what the spooler would get.
    void drawerThroughDefaultPrinter()
    {
        QTemporaryDir bin;
        const QString log = bin.path() + "/job";
        QFile script(bin.path() + "/lp");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("#!/bin/sh\n"
                           "[ -n \"$NO_PRINTER\" ] && { echo 'lp: Error - No default destination.' >&2; exit 1; }\n"
                           "echo \"$@\" > '%1.args'; cat > '%1'\n")
                .arg(log)
                .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const EnvFor path("PATH", QFile::encodeName(bin.path()) + ":" + qgetenv("PATH"));

        QVERIFY(openQx(1));
        QCOMPARE(readAll(log), drawerCommand());
        QVERIFY(readAll(log + ".args").contains("-o raw"));

        const EnvFor noPrinter("NO_PRINTER", "1");
        QVERIFY(!openQx(1)); // no default printer: dropped, no message
    }

    void settingsRow()
    {
        TestDb db;
        PosSettings none = setPoscs();
        QCOMPARE(none.pos_kxjk, 0);
        QCOMPARE(none.pos_qxjk, 0);
        QVERIFY(!none.drawerOnPayment());

        insertRow("jxc_poscs", {{"pos_qxjk", 2},
                                {"pos_jkzl", 1},
                                {"pos_kxjk", 4},
                                {"pos_tmlx", 5},
                                {"pos_jews", 2},
                                {"pos_djws", 3},
                                {"pos_zlws", 1},
                                {"pos_jzqz", "JZ"},
                                {"pos_jsqz", "JS"},
                                {"pos_dkqx", "1"}});
        insertRow("jxc_poscs", {{"pos_qxjk", 1}, {"pos_kxjk", 7}}); // only the first row counts
        const PosSettings s = setPoscs();
        QCOMPARE(poscs().pos_kxjk, 4);
        QCOMPARE(s.pos_qxjk, 2);
        QCOMPARE(s.pos_jkzl, 1);
        QCOMPARE(s.pos_tmlx, 5);
        QCOMPARE(s.pos_jews, 2);
        QCOMPARE(s.pos_djws, 3);
        QCOMPARE(s.pos_zlws, 1);
        QCOMPARE(s.pos_jzqz, QString("JZ"));
        QCOMPARE(s.pos_jsqz, QString("JS"));
        QVERIFY(s.drawerOnPayment());
        for (const char* off : {"0", "False", ""}) {
            execSql("update jxc_poscs set pos_dkqx=?", {QString(off)});
            QVERIFY(!setPoscs().drawerOnPayment());
        }
    }
};

QTEST_MAIN(TstDevices)
#include "tst_devices.moc"
