// Raw receipt-printer jobs: device files with poll() deadlines, "lp -o raw" with a time limit, TCP with DLE EOT status.
#include "devices/rawprinter.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "core/error.h"
#include "devices/devicepath.h"

namespace till {

namespace {

const QByteArray kAskOnline("\x10\x04\x01", 3); // DLE EOT 1: printer status
const QByteArray kAskCause("\x10\x04\x02", 3);  // DLE EOT 2: why the printer is offline
const QByteArray kAskPaper("\x10\x04\x04", 3);  // DLE EOT 4: paper roll sensor

// How long one status request waits for its answer. Many printers (network ones on port 9100
// above all) never answer; they get the job after this wait.
constexpr int kStatusWaitMs = 800;

TillError noAnswer(const ReceiptPrinter& p)
{
    return TillError(QStringLiteral("小票打印机 %1 没有响应，请检查打印机的电源和连接！").arg(p.describe()));
}

TillError closed(const ReceiptPrinter& p)
{
    return TillError(QStringLiteral("小票打印机 %1 断开了连接，小票没有打印完！").arg(p.describe()));
}

TillError cannotOpen(const ReceiptPrinter& p, const QString& why)
{
    return TillError(QStringLiteral("无法连接小票打印机 %1：%2").arg(p.describe(), why));
}

// A status byte is 0xx1 0x10 (bits 1 and 4 set, 0 and 7 clear); anything else is not an answer.
bool isStatus(unsigned char b)
{
    return (b & 0x93) == 0x12;
}

TillError offline(const ReceiptPrinter& p)
{
    return TillError(
        QStringLiteral("小票打印机 %1 处于离线状态（纸仓盖打开或出错），请检查打印机！").arg(p.describe()));
}

TillError coverOpen(const ReceiptPrinter& p)
{
    return TillError(QStringLiteral("小票打印机 %1 的纸仓盖打开了，请合上纸仓盖！").arg(p.describe()));
}

TillError paperOut(const ReceiptPrinter& p)
{
    return TillError(QStringLiteral("小票打印机 %1 缺纸，请装纸！").arg(p.describe()));
}

// Asks the printer's state; `ask` sends one request and answers the status byte, or -1 when none
// came within the short wait. Only an answer that says offline, cover open or paper out refuses
// the job; a printer that keeps silent is sent the job all the same.
template <typename Ask> void checkPrinterState(const ReceiptPrinter& p, Ask ask)
{
    const int online = ask(kAskOnline);
    if (online < 0)
        return;
    if (online & 0x08) {
        const int cause = ask(kAskCause);
        if (cause >= 0 && (cause & 0x04))
            throw coverOpen(p);
        if (cause >= 0 && (cause & 0x20))
            throw paperOut(p);
        throw offline(p);
    }
    const int paper = ask(kAskPaper);
    if (paper >= 0 && (paper & 0x60) == 0x60)
        throw paperOut(p);
}

int remaining(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

// A device file, closed on every path.
class DeviceFile {
  public:
    explicit DeviceFile(int fd) : fd_(fd) {}
    ~DeviceFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Writes all bytes before the deadline: false when it passed, errno set on a failure.
bool writeAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline, bool& failed)
{
    failed = false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, remaining(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return false;
        if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            failed = true;
            return false;
        }
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            failed = true;
            return false;
        }
        done += n;
    }
    return true;
}

// One status byte from a device that may not talk back: -1 when nothing came within `ms`.
int readStatus(int fd, int ms)
{
    QDeadlineTimer wait(ms);
    while (!wait.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, remaining(wait));
        if (r <= 0 || !(p.revents & POLLIN))
            return -1;
        unsigned char b = 0;
        const ssize_t n = ::read(fd, &b, 1);
        if (n == 1 && isStatus(b))
            return b;
        if (n <= 0)
            return -1;
    }
    return -1;
}

void sendToDevice(const ReceiptPrinter& p, const QByteArray& job, const QDeadlineTimer& deadline, bool askState)
{
    if (p.address.trimmed().isEmpty())
        throw cannotOpen(p, QStringLiteral("没有设置设备"));
    // Never create a file where the device should be, never write into a file at all; read back
    // when the device allows it.
    RawDevice device = openRawDevice(p.address, O_RDWR | O_NONBLOCK);
    bool canRead = device.fd >= 0 && !device.pipe;
    if (device.fd < 0 && device.refusal.isEmpty())
        device = openRawDevice(p.address, O_WRONLY | O_NONBLOCK);
    if (!device.refusal.isEmpty())
        throw TillError(device.refusal);
    if (device.fd < 0)
        throw cannotOpen(p, device.error);
    const int fd = device.fd;
    const DeviceFile file(fd);
    if (::isatty(fd)) {
        // A serial printer takes the bytes as they are: no newline translation, no echo.
        termios t{};
        if (::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    bool failed = false;
    if (canRead && askState)
        checkPrinterState(p, [&](const QByteArray& request) {
            if (!writeAll(fd, request, deadline, failed))
                throw failed ? closed(p) : noAnswer(p);
            return readStatus(fd, std::min(kStatusWaitMs, remaining(deadline)));
        });
    if (!writeAll(fd, job, deadline, failed))
        throw failed ? closed(p) : noAnswer(p);
}

void sendToQueue(const ReceiptPrinter& p, const QByteArray& job, const QDeadlineTimer& deadline)
{
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        throw cannotOpen(p, QStringLiteral("系统中没有打印命令 lp"));
    QStringList args;
    if (!p.address.trimmed().isEmpty())
        args << QStringLiteral("-d") << p.address.trimmed();
    args << QStringLiteral("-s") << QStringLiteral("-o") << QStringLiteral("raw");
    QProcess job_;
    job_.start(lp, args);
    if (!job_.waitForStarted(remaining(deadline)))
        throw cannotOpen(p, job_.errorString());
    job_.write(job);
    job_.closeWriteChannel();
    if (!job_.waitForFinished(remaining(deadline))) {
        job_.kill();
        job_.waitForFinished(1000);
        throw noAnswer(p);
    }
    if (job_.exitStatus() != QProcess::NormalExit || job_.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(job_.readAllStandardError()).trimmed();
        throw TillError(QStringLiteral("%1 不接受打印任务：%2").arg(p.describe(), why));
    }
}

void sendToNetwork(const ReceiptPrinter& p, const QByteArray& job, const QDeadlineTimer& deadline, bool askState)
{
    if (p.address.trimmed().isEmpty())
        throw cannotOpen(p, QStringLiteral("没有设置地址"));
    QTcpSocket s;
    s.connectToHost(p.address.trimmed(), quint16(p.port));
    if (!s.waitForConnected(remaining(deadline))) {
        if (s.error() == QAbstractSocket::SocketTimeoutError)
            throw noAnswer(p);
        throw cannotOpen(p, s.errorString());
    }
    auto flush = [&] {
        while (s.bytesToWrite() > 0)
            if (!s.waitForBytesWritten(remaining(deadline)))
                throw s.state() == QAbstractSocket::ConnectedState ? noAnswer(p) : closed(p);
    };
    if (askState)
        checkPrinterState(p, [&](const QByteArray& request) {
            s.write(request);
            flush();
            const QDeadlineTimer wait(std::min(kStatusWaitMs, remaining(deadline)));
            for (;;) {
                char b = 0;
                while (s.getChar(&b))
                    if (isStatus(static_cast<unsigned char>(b)))
                        return int(static_cast<unsigned char>(b));
                if (wait.hasExpired())
                    return -1;
                if (!s.waitForReadyRead(remaining(wait))) {
                    if (s.state() != QAbstractSocket::ConnectedState)
                        throw closed(p);
                    return -1;
                }
            }
        });
    s.write(job);
    flush();
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState && !s.waitForDisconnected(remaining(deadline)))
        throw noAnswer(p);
}

} // namespace

QString ReceiptPrinter::describe() const
{
    switch (kind) {
    case ReceiptPrinterKind::Device:
        return address.trimmed();
    case ReceiptPrinterKind::Queue:
        return address.trimmed().isEmpty() ? QStringLiteral("默认打印队列")
                                           : QStringLiteral("打印队列 %1").arg(address.trimmed());
    case ReceiptPrinterKind::Network:
        return QStringLiteral("%1:%2").arg(address.trimmed()).arg(port);
    case ReceiptPrinterKind::System:
        break;
    }
    return QStringLiteral("系统打印机");
}

QString receiptPrinterRefusal(const ReceiptPrinter& printer)
{
    const QString a = printer.address.trimmed();
    // Characters no queue name or host name holds; a slash means a path was typed.
    static const QRegularExpression notAName(QStringLiteral("[\\s/\\\\#\\x00-\\x1f\\x7f]"));
    switch (printer.kind) {
    case ReceiptPrinterKind::Device:
        return rawDeviceRefusal(a);
    case ReceiptPrinterKind::Queue:
        if (a.contains(notAName))
            return QStringLiteral("“%1”不是打印队列的名称，请填写系统中打印队列的名称（不含空格、/、\\、#），"
                                  "空为默认打印机！")
                .arg(a);
        return {};
    case ReceiptPrinterKind::Network:
        if (a.isEmpty())
            return QStringLiteral("请填写小票打印机的设备或网络地址！");
        if (a.contains(notAName))
            return QStringLiteral("“%1”不是网络地址，请填写网络打印机的IP地址或主机名（如 192.168.1.100）！").arg(a);
        if (printer.port <= 0 || printer.port > 65535)
            return QStringLiteral("网络打印机的端口应在 1 到 65535 之间！");
        return {};
    case ReceiptPrinterKind::System:
        break;
    }
    return {};
}

void sendToPrinter(const ReceiptPrinter& printer, const QByteArray& job, int timeoutMs, bool askState)
{
    const QDeadlineTimer deadline(timeoutMs);
    askState = askState && printer.askStatus;
    if (printer.kind != ReceiptPrinterKind::Device) // a device is checked as it is opened
        if (const QString refusal = receiptPrinterRefusal(printer); !refusal.isEmpty())
            throw TillError(refusal);
    switch (printer.kind) {
    case ReceiptPrinterKind::Device:
        sendToDevice(printer, job, deadline, askState);
        return;
    case ReceiptPrinterKind::Queue:
        sendToQueue(printer, job, deadline);
        return;
    case ReceiptPrinterKind::Network:
        sendToNetwork(printer, job, deadline, askState);
        return;
    case ReceiptPrinterKind::System:
        break;
    }
    throw TillError(QStringLiteral("小票打印机不是ESC/POS打印机，不能直接发送。"));
}

} // namespace till
