// Pole display output through Qt SerialPort; every failure is swallowed, the sale goes on.
#include "devices/display.h"

#include <QSerialPort>

#include "database/params.h"
#include "devices/ports.h"
#include "devices/poscs.h"

namespace till {

namespace {

// Opens the display port with 8N1 at the given speed. The settings stay on the device after
// closing, as a display expects of a port set up once.
bool openDisplayPort(QSerialPort& port, int comPort, int baudRate)
{
    if (comPort <= 0)
        return false;
    const QString path = portDevicePath(QStringLiteral("COM%1").arg(comPort));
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
    QSerialPort port;
    if (!openDisplayPort(port, comPort, baudRate))
        return false;
    port.close();
    return true;
}

bool ComKxInit()
{
    return ComKxInit(poscs().pos_kxjk, displayBaudRate());
}

bool setMoneyValue(const QString& amount, int comPort, int baudRate)
{
    if (comPort == 0)
        return false;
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
