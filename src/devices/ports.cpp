// Port names to device paths: built-in defaults and the till's data/ports.conf.
#include "devices/ports.h"

#include <QFile>
#include <QRegularExpression>

#include "database/db.h"

namespace till {

namespace {

// `name` arrives trimmed and upper-cased. The pattern allows one digit from 1 to 8, so "COM3"
// gives /dev/ttyS2, while "COM0" and "COM10" give empty.
QString defaultPath(const QString& name)
{
    static const QRegularExpression com(QStringLiteral("^COM([1-8])$"));
    const QRegularExpressionMatch m = com.match(name);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    // Whether /dev/usb/lp0 exists is checked on every call, so plugging the printer in changes the
    // answer.
    if (name == QLatin1String("LPT1"))
        return QFile::exists(QStringLiteral("/dev/usb/lp0")) ? QStringLiteral("/dev/usb/lp0")
                                                             : QStringLiteral("/dev/lp0");
    return {};
}

// The file is read again on each lookup, and the first matching line wins. A missing or unreadable
// file gives empty, which leaves the default in force.
QString overridePath(const QString& name)
{
    QFile conf(tillPath(QStringLiteral("data/ports.conf")));
    if (!conf.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!conf.atEnd()) {
        const QString line = QString::fromUtf8(conf.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' and lines that start with '=', because they have no name.
        if (eq <= 0)
            continue;
        // Only the name is upper-cased, so "com1 = /dev/ttyUSB0" matches COM1. A line such as
        // "COM1=" gives an empty path, and the caller then falls back to the default.
        if (line.left(eq).trimmed().toUpper() == name)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

QString portDevicePath(const QString& portName)
{
    const QString name = portName.trimmed().toUpper();
    const QString fallback = defaultPath(name);
    // The default decides which names exist before ports.conf is read, so the file cannot add a
    // name such as COM9.
    if (fallback.isEmpty())
        return {}; // only COM1..COM8 and LPT1 are ports the till drives
    const QString configured = overridePath(name);
    return configured.isEmpty() ? fallback : configured;
}

} // namespace till
