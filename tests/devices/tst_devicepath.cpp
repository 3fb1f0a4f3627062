// Raw printer and drawer paths take devices only: each kind of path, and the shop file never written over.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "checkout/ui/posprinset.h"
#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/tilllog.h"
#include "devices/devicepath.h"
#include "devices/drawer.h"
#include "devices/poscs.h"
#include "devices/rawprinter.h"
#include "fifo.h"
#include "fixture.h"
#include "ptypair.h"
#include "testdb.h"
#include "widgets/receipt.h"

using namespace Qt::StringLiterals;

using namespace till;
using namespace till::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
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

// The settings row of this till: a raw printer written straight into the table, as an older
// version or another program may have left it.
void storePrinterRow(const ReceiptPrinter& p)
{
    execSql(u"delete from jxc_posprint"_s);
    insertRow(u"jxc_posprint"_s, {{u"pp_till"_s, QString()},
                                  {u"pp_rawkind"_s, int(p.kind)},
                                  {u"pp_rawaddr"_s, p.address},
                                  {u"pp_rawport"_s, p.port},
                                  {u"pp_rawqx"_s, int(p.drawer)}});
}

} // namespace

class TstDevicePath : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void cleanup() { session().tillId.clear(); }

    // Each kind of path, as typed into the printer settings.
    void kindsOfPath()
    {
        TestDb db;
        const QString shopFile = db.home() + u"/data/jxc.db"_s;
        if (!QFile::exists(shopFile)) // PostgreSQL: the folder still holds the till's own files
            writeFile(shopFile, "SQLite format 3");
        QTemporaryDir outside;
        const QString plain = outside.filePath(u"receipt.txt"_s);
        writeFile(plain, "keep");
        const QString link = outside.filePath(u"printer"_s);
        QVERIFY(QFile::link(shopFile, link));
        const QString innerPipe = db.home() + u"/data/lp"_s;
        QCOMPARE(::mkfifo(QFile::encodeName(innerPipe).constData(), 0600), 0);
        writeFile(db.home() + u"/data/ports.conf"_s, "COM3=" + QFile::encodeName(plain) + "\n");
        PtyPair pty;
        QVERIFY(pty.ready());
        FifoDevice pipe;
        QVERIFY(pipe.ready());

        struct Case {
            QString address;
            QString refusal; // empty: taken
        };
        const QList<Case> cases = {
            {pty.a(), QString()},                    // a serial line (pseudo-terminal), through a link
            {pipe.path(), QString()},                // a named pipe
            {u"/dev/null"_s, QString()},             // a character device
            {u"/dev/usb/lp-unplugged"_s, QString()}, // a printer plugged in later
            {plain, u"“%1”是普通文件，不是打印机设备，不能用作打印机！"_s.arg(plain)},
            {outside.path(), u"“%1”是文件夹，不是打印机设备，不能用作打印机！"_s.arg(outside.path())},
            {shopFile, u"“%1”在收银程序的文件夹里，不能用作打印机！"_s.arg(shopFile)},
            {link, u"“%1”在收银程序的文件夹里，不能用作打印机！"_s.arg(link)},
            {innerPipe, u"“%1”在收银程序的文件夹里，不能用作打印机！"_s.arg(innerPipe)},
            {db.home(), u"“%1”在收银程序的文件夹里，不能用作打印机！"_s.arg(db.home())},
            {u"data/jxc.db"_s,
             u"“data/jxc.db”不是设备的完整路径，请填写以 / 开头的设备文件（如 /dev/usb/lp0、/dev/ttyUSB0）！"_s},
            {outside.filePath(u"lp9"_s), u"“%1”不存在，请填写打印机的设备文件（如 /dev/usb/lp0、/dev/ttyUSB0）！"_s.arg(
                                             outside.filePath(u"lp9"_s))},
            {u"com3"_s, u"“com3”（%1）是普通文件，不是打印机设备，不能用作打印机！"_s.arg(plain)},
            {u" "_s, u"请填写小票打印机的设备或网络地址！"_s},
        };
        for (const Case& c : cases) {
            QCOMPARE(rawDeviceRefusal(c.address), c.refusal);
            QCOMPARE(receiptPrinterRefusal(ReceiptPrinter{ReceiptPrinterKind::Device, c.address}), c.refusal);
        }
        struct stat st {};
        if (::stat("/dev/loop0", &st) == 0 && S_ISBLK(st.st_mode))
            QCOMPARE(rawDeviceRefusal(u"/dev/loop0"_s), u"“/dev/loop0”是磁盘设备，不能用作打印机！"_s);

        // Queues and network printers are names, never paths.
        QCOMPARE(receiptPrinterRefusal(ReceiptPrinter{ReceiptPrinterKind::Queue, QString()}), QString());
        QCOMPARE(receiptPrinterRefusal(ReceiptPrinter{ReceiptPrinterKind::Queue, u"pos58"_s}), QString());
        QVERIFY(receiptPrinterRefusal(ReceiptPrinter{ReceiptPrinterKind::Queue, shopFile})
                    .startsWith(u"“%1”不是打印队列的名称"_s.arg(shopFile)));
        QCOMPARE(receiptPrinterRefusal(ReceiptPrinter{ReceiptPrinterKind::Network, u"192.168.1.80"_s}), QString());
        QVERIFY(receiptPrinterRefusal(ReceiptPrinter{ReceiptPrinterKind::Network, u"/dev/usb/lp0"_s})
                    .startsWith(u"“/dev/usb/lp0”不是网络地址"_s));
        QCOMPARE(receiptPrinterRefusal(ReceiptPrinter{ReceiptPrinterKind::Network, u"pos.local"_s, 70000}),
                 u"网络打印机的端口应在 1 到 65535 之间！"_s);
        QCOMPARE(receiptPrinterRefusal(ReceiptPrinter{}), QString()); // the system printer
    }

    // The shop file set as the printer (the dialog bypassed): neither a receipt, nor the drawer
    // pulse on the receipt printer, nor LPT1 writes a byte into it.
    void theShopFileIsNeverWritten()
    {
        TestDb db;
        const QString shopFile = db.home() + u"/data/jxc.db"_s;
        if (!QFile::exists(shopFile))
            writeFile(shopFile, "SQLite format 3");
        const QByteArray before = bytesOf(shopFile);
        QTemporaryDir outside;
        const QString plain = outside.filePath(u"lp0"_s);
        writeFile(plain, "");

        for (const QString& path : {shopFile, plain}) {
            const QString msg = failure([&] {
                sendToPrinter(ReceiptPrinter{ReceiptPrinterKind::Device, path}, "\x1b@receipt\x1bp");
            });
            QVERIFY2(msg.contains(u"不能用作打印机"_s), qPrintable(msg));
            // The drawer through LPT1: dropped without a word to the cashier, the reason in the log.
            writeFile(db.home() + u"/data/ports.conf"_s, "LPT1=" + QFile::encodeName(path) + "\n");
            QVERIFY(!openQx(2));
        }
        QCOMPARE(bytesOf(shopFile), before);
        QCOMPARE(bytesOf(plain), QByteArray());
        QCOMPARE(bytesOf(tillLogPath()).count("drawer pulse not sent: "), 2);

        // The drawer on the receipt printer, from a settings row naming a file of the folder.
        const QString copy = db.home() + u"/data/jxc-copy.db"_s;
        writeFile(copy, "SQLite format 3");
        ReceiptPrinter p{ReceiptPrinterKind::Device, copy};
        p.drawer = true;
        storePrinterRow(p);
        QVERIFY(!openQx());
        QCOMPARE(bytesOf(copy), QByteArray("SQLite format 3"));
        QCOMPARE(bytesOf(tillLogPath()).count("drawer pulse not sent: "), 3);

        // Saving such a setting is refused by the routine itself, not only by its dialog.
        PosPrintSettings s;
        s.printer = {ReceiptPrinterKind::Device, copy};
        QVERIFY(failure([&] { savePosPrint(s); }).contains(u"在收银程序的文件夹里"_s));

        // A pipe outside the folder does get the pulse.
        FifoDevice pipe;
        QVERIFY(pipe.ready());
        writeFile(db.home() + u"/data/ports.conf"_s, "LPT1=" + QFile::encodeName(pipe.path()) + "\n");
        QVERIFY(openQx(2));
        QCOMPARE(pipe.read(), drawerCommand());
    }

    // 打印设置 refuses what is not a device with a sentence, and keeps the dialog open.
    void settingsDialogRefusesFiles()
    {
        TestDb db;
        session().tillId = u"till-1"_s;
        const QString shopFile = db.home() + u"/data/jxc.db"_s;
        FifoDevice pipe;
        QVERIFY(pipe.ready());
        MessageLog boxes;
        TF_PosPrinSet dlg(nullptr, PrinSetOrigin::SellingWindow);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        dlg.comRawKind->setCurrentIndex(int(ReceiptPrinterKind::Device));
        dlg.rawDrawer->setChecked(true);
        dlg.rawAddress->setText(shopFile);
        QTest::keyClick(dlg.pp_bt1, Qt::Key_F5);
        QCOMPARE(boxes.texts, QStringList{u"“%1”在收银程序的文件夹里，不能用作打印机！"_s.arg(shopFile)});
        QVERIFY(dlg.isVisible());
        QCOMPARE(getFirstValue(u"select count(*) from jxc_posprint"_s), u"0"_s);

        dlg.comRawKind->setCurrentIndex(int(ReceiptPrinterKind::Network));
        dlg.rawAddress->setText(u"192.168.1.80:9101"_s); // "host:port" is taken apart
        QTest::keyClick(dlg.pp_bt1, Qt::Key_F5);
        QCOMPARE(boxes.texts.last(), u"保存成功！"_s);
        ReceiptPrinter saved = readReceiptSettings().printer;
        QCOMPARE(saved.address, u"192.168.1.80"_s);
        QCOMPARE(saved.port, 9101);

        TF_PosPrinSet again(nullptr, PrinSetOrigin::SellingWindow);
        again.show();
        QVERIFY(QTest::qWaitForWindowActive(&again));
        again.comRawKind->setCurrentIndex(int(ReceiptPrinterKind::Device));
        again.rawAddress->setText(pipe.path());
        QTest::keyClick(again.pp_bt1, Qt::Key_F5);
        QCOMPARE(boxes.texts.last(), u"保存成功！"_s);
        saved = readReceiptSettings().printer;
        QCOMPARE(saved.address, pipe.path());
        QVERIFY(saved.drawer);
        QVERIFY(openQx());
        QCOMPARE(pipe.read(), drawerCommand());
    }
};

QTEST_MAIN(TstDevicePath)
#include "tst_devicepath.moc"
