// Pole display output through Qt SerialPort; every failure is swallowed, the sale goes on.
#include "devices/display.h"

#include <QFile>
#include <QSerialPort>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "database/params.h"
#include "devices/ports.h"
#include "devices/poscs.h"

namespace till {

namespace {

// The device behind "COM" + comPort; empty for no display (0) and for numbers outside COM1..COM8.
QString displayPortPath(int comPort)
{
    return portDevicePath(QStringLiteral("COM%1").arg(comPort));
}

// Opens the display port for one update with 8N1 at the given speed.
bool openDisplayPort(QSerialPort& port, int comPort, int baudRate)
{
    const QString path = displayPortPath(comPort);
    if (path.isEmpty())
        return false;
    port.setPortName(path);
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return port.open(QIODevice::ReadWrite);
}

} // namespace

QByteArray displayBytes(const QString& amount)
{
    const QString text = amount.isEmpty() ? QStringLiteral("0.00") : amount;
    QByteArray out("\x0c\x1bs2\x1bQA");
    for (const QChar c : text)
        out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    out.append('\r');
    return out;
}

int displayBaudRate()
{
    return params().displaySpeed == QLatin1String("2400") ? 2400 : 9600;
}

bool ComKxInit(int comPort, int baudRate)
{
    // Qt's serial port puts the previous settings back when it closes; the set-up must stay on
    // the device, so it goes through termios directly.
    const QString path = displayPortPath(comPort);
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios tio{};
    bool ok = ::tcgetattr(fd, &tio) == 0;
    if (ok) {
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        const speed_t speed = baudRate == 2400 ? B2400 : B9600;
        ok = ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0 && ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    ::close(fd);
    return ok;
}

bool ComKxInit()
{
    return ComKxInit(poscs().pos_kxjk, displayBaudRate());
}

bool setMoneyValue(const QString& amount, int comPort, int baudRate)
{
    QSerialPort port;
    if (!openDisplayPort(port, comPort, baudRate))
        return false;
    const QByteArray bytes = displayBytes(amount);
    if (port.write(bytes) != bytes.size()) {
        port.close();
        return false;
    }
    // Closing drops what is still queued, so wait until the driver has taken it all.
    while (port.bytesToWrite() > 0)
        if (!port.waitForBytesWritten(1000))
            break;
    const bool sent = port.bytesToWrite() == 0 && port.error() == QSerialPort::NoError;
    port.close();
    return sent;
}

bool setMoneyValue(const QString& amount)
{
    return setMoneyValue(amount, poscs().pos_kxjk, displayBaudRate());
}

} // namespace till
