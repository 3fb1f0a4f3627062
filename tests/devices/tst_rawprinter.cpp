// ESC/POS jobs sent whole to a pseudo-terminal device, a raw print queue stand-in and a TCP printer, and the faults.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/error.h"
#include "database/db.h"
#include "devices/rawprinter.h"
#include "fakeprinter.h"
#include "ptypair.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::PrinterMood;
using till::test::PtyPair;
using till::test::PtyPrinter;
using till::test::TcpPrinter;

namespace {

const QByteArray kStatusAsked("\x10\x04\x01\x10\x04\x04", 6);

// A job with every byte value in it, as a receipt with GB18030 text and commands has.
QByteArray job()
{
    QByteArray j("\x1b\x40\x1c\x26", 4);
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 256; ++b)
            j += char(b);
    j += QByteArray("\xbf\xb5\xc4\xfe\xb4\xf3\xd2\xa9\xb7\xbf\n\x1b\x64\x04\x1d\x56\x01");
    return j;
}

// The message of the TillError `send` raises, or empty when it raises none.
template <typename F> QString failure(F send)
{
    try {
        send();
    } catch (const TillError& e) {
        return e.message();
    }
    return QString();
}

// A fake "lp" first on PATH: its arguments and the job go to files in its folder.
class FakeLp {
  public:
    explicit FakeLp(const QByteArray& body)
    {
        QFile f(dir_.filePath(QStringLiteral("lp")));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
    }
    ~FakeLp() { qputenv("PATH", oldPath_); }
    QString file(const char* name) const { return dir_.filePath(QLatin1String(name)); }

  private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstRawPrinter : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void deviceGetsTheJobWhole();
    void deviceByPortName();
    void deviceReportsPaperOut();
    void missingDevice();
    void rawQueueGetsTheJobWhole();
    void queueThatRefusesOrHangs();
    void networkPrinterGetsTheJobWhole();
    void networkPrinterWithoutStatus_data();
    void networkPrinterWithoutStatus();
    void networkFaults_data();
    void networkFaults();
};

void TstRawPrinter::deviceGetsTheJobWhole()
{
    PtyPair pty;
    QVERIFY(pty.ready());
    PtyPrinter printer(pty.b(), PrinterMood::Ready);
    QVERIFY(printer.ready());
    ReceiptPrinter p{ReceiptPrinterKind::Device, pty.a()};
    sendToPrinter(p, job());
    QCOMPARE(printer.received().toHex(), (kStatusAsked + job()).toHex());
}

void TstRawPrinter::deviceByPortName()
{
    TestDb db;
    PtyPair pty;
    QVERIFY(pty.ready());
    // A printer that does not report its state is sent the job after a short wait.
    PtyPrinter printer(pty.b(), PrinterMood::Silent);
    QDir().mkpath(tillPath(QStringLiteral("data")));
    QFile conf(tillPath(QStringLiteral("data/ports.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("COM3=" + QFile::encodeName(pty.a()) + "\n");
    conf.close();
    sendToPrinter(ReceiptPrinter{ReceiptPrinterKind::Device, QStringLiteral("com3")}, job());
    QCOMPARE(printer.received().toHex(), (kStatusAsked.left(3) + job()).toHex());
}

void TstRawPrinter::deviceReportsPaperOut()
{
    PtyPair pty;
    PtyPrinter printer(pty.b(), PrinterMood::PaperOut);
    const QString msg = failure([&] { sendToPrinter(ReceiptPrinter{ReceiptPrinterKind::Device, pty.a()}, job()); });
    QCOMPARE(msg, QStringLiteral("小票打印机 %1 缺纸，请装纸！").arg(pty.a()));
    QCOMPARE(printer.received(), kStatusAsked); // nothing of the job
}

void TstRawPrinter::missingDevice()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lp9"));
    const QString msg = failure([&] { sendToPrinter(ReceiptPrinter{ReceiptPrinterKind::Device, path}, job()); });
    QCOMPARE(msg, QStringLiteral("“%1”不存在，请填写打印机的设备文件（如 /dev/usb/lp0、/dev/ttyUSB0）！").arg(path));
    QVERIFY(!QFile::exists(path)); // no file created in the device's place
    // A printer that is not plugged in now: the system's reason.
    const QString unplugged = QStringLiteral("/dev/usb/lp-not-plugged-in");
    const QString why = failure([&] { sendToPrinter(ReceiptPrinter{ReceiptPrinterKind::Device, unplugged}, job()); });
    QVERIFY2(why.startsWith(QStringLiteral("无法连接小票打印机 %1：").arg(unplugged)), qPrintable(why));
    QVERIFY(!QFile::exists(unplugged));
}

void TstRawPrinter::rawQueueGetsTheJobWhole()
{
    FakeLp lp("echo \"$@\" > \"$(dirname \"$0\")/args\"\ncat > \"$(dirname \"$0\")/job\"\n");
    sendToPrinter(ReceiptPrinter{ReceiptPrinterKind::Queue, QStringLiteral("pos58")}, job());
    QCOMPARE(readAll(lp.file("args")), QByteArray("-d pos58 -s -o raw\n"));
    QCOMPARE(readAll(lp.file("job")).toHex(), job().toHex());
}

void TstRawPrinter::queueThatRefusesOrHangs()
{
    {
        FakeLp lp("cat > /dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n");
        const QString msg = failure([] {
            sendToPrinter(ReceiptPrinter{ReceiptPrinterKind::Queue, QStringLiteral("nope")}, job());
        });
        QCOMPARE(msg, QStringLiteral("打印队列 nope 不接受打印任务：lp: The printer or class does not exist."));
    }
    {
        FakeLp lp("exec sleep 30\n");
        QElapsedTimer t;
        t.start();
        const QString msg = failure([] {
            sendToPrinter(ReceiptPrinter{ReceiptPrinterKind::Queue, QStringLiteral("pos58")}, job(), 1500);
        });
        QCOMPARE(msg, QStringLiteral("小票打印机 打印队列 pos58 没有响应，请检查打印机的电源和连接！"));
        QVERIFY(t.elapsed() < 10000); // the till does not wait for the stuck spooler
    }
}

void TstRawPrinter::networkPrinterGetsTheJobWhole()
{
    TcpPrinter printer(PrinterMood::Ready);
    sendToPrinter(ReceiptPrinter{ReceiptPrinterKind::Network, QStringLiteral("127.0.0.1"), printer.port()}, job());
    QCOMPARE(printer.received().toHex(), (kStatusAsked + job()).toHex());
}

// Many network printers never answer DLE EOT: after a short wait they get the job all the same.
// With the till's status request off, nothing but the job goes out, whatever the printer's state.
void TstRawPrinter::networkPrinterWithoutStatus_data()
{
    QTest::addColumn<int>("mood");
    QTest::addColumn<bool>("askStatus");
    QTest::addColumn<QByteArray>("asked");
    QTest::newRow("silent, asked once") << int(PrinterMood::Silent) << true << kStatusAsked.left(3);
    QTest::newRow("silent, not asked") << int(PrinterMood::Silent) << false << QByteArray();
    QTest::newRow("offline, not asked") << int(PrinterMood::Offline) << false << QByteArray();
}

void TstRawPrinter::networkPrinterWithoutStatus()
{
    QFETCH(int, mood);
    QFETCH(bool, askStatus);
    QFETCH(QByteArray, asked);
    TcpPrinter printer{PrinterMood(mood)};
    ReceiptPrinter p{ReceiptPrinterKind::Network, QStringLiteral("127.0.0.1"), printer.port()};
    p.askStatus = askStatus;
    QElapsedTimer t;
    t.start();
    sendToPrinter(p, job());
    QVERIFY(t.elapsed() < 3000);
    QCOMPARE(printer.received().toHex(), (asked + job()).toHex());
}

void TstRawPrinter::networkFaults_data()
{
    QTest::addColumn<int>("mood");
    QTest::addColumn<QString>("message");
    QTest::newRow("closes the connection")
        << int(PrinterMood::Closes) << QStringLiteral("断开了连接，小票没有打印完！");
    QTest::newRow("out of paper") << int(PrinterMood::PaperOut) << QStringLiteral("缺纸，请装纸！");
    QTest::newRow("offline") << int(PrinterMood::Offline)
                             << QStringLiteral("处于离线状态（纸仓盖打开或出错），请检查打印机！");
    QTest::newRow("cover open") << int(PrinterMood::CoverOpen) << QStringLiteral("的纸仓盖打开了，请合上纸仓盖！");
}

void TstRawPrinter::networkFaults()
{
    QFETCH(int, mood);
    QFETCH(QString, message);
    TcpPrinter printer{PrinterMood(mood)};
    const ReceiptPrinter p{ReceiptPrinterKind::Network, QStringLiteral("127.0.0.1"), printer.port()};
    QElapsedTimer t;
    t.start();
    const QString msg = failure([&] { sendToPrinter(p, job(), 1500); });
    QCOMPARE(msg, QStringLiteral("小票打印机 127.0.0.1:%1 ").arg(printer.port()) + message);
    QVERIFY(t.elapsed() < 5000);
    QVERIFY(!printer.received().contains(job().left(8).mid(4))); // no part of the receipt went out
}

QTEST_MAIN(TstRawPrinter)
#include "tst_rawprinter.moc"
