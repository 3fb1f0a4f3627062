// Raw device paths: what a printer or drawer path may be, checked when saved and again when written.
#include "devices/devicepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "database/db.h"
#include "devices/ports.h"

namespace till {

namespace {

// The path a port name stands for, or the address itself.
QString devicePath(const QString& address)
{
    const QString port = portDevicePath(address);
    return port.isEmpty() ? address.trimmed() : port;
}

// "“LPT1”（/dev/usb/lp0）" for a port name, "“/dev/usb/lp0”" for a path.
QString named(const QString& address, const QString& path)
{
    const QString a = address.trimmed();
    return a == path ? QStringLiteral("“%1”").arg(a) : QStringLiteral("“%1”（%2）").arg(a, path);
}

// The canonical form of `path`; for a path that does not exist, its nearest existing folder's
// canonical form with the rest appended, so a link cannot hide where it points.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    QString rest;
    QString dir = QDir::cleanPath(path);
    while (!dir.isEmpty() && dir != QLatin1String("/")) {
        const QFileInfo here(dir);
        if (here.exists())
            return QDir::cleanPath(here.canonicalFilePath() + rest);
        rest = QLatin1Char('/') + here.fileName() + rest;
        dir = here.path();
    }
    return QDir::cleanPath(path);
}

bool insideTillFolder(const QString& resolvedPath)
{
    const QString home = resolved(tillHome());
    return resolvedPath == home || resolvedPath.startsWith(home + QLatin1Char('/'));
}

QString kindRefusal(mode_t mode, const QString& who)
{
    if (S_ISCHR(mode) || S_ISFIFO(mode))
        return {};
    if (S_ISREG(mode))
        return QStringLiteral("%1是普通文件，不是打印机设备，不能用作打印机！").arg(who);
    if (S_ISDIR(mode))
        return QStringLiteral("%1是文件夹，不是打印机设备，不能用作打印机！").arg(who);
    if (S_ISBLK(mode))
        return QStringLiteral("%1是磁盘设备，不能用作打印机！").arg(who);
    return QStringLiteral("%1不是打印机设备，不能用作打印机！").arg(who);
}

} // namespace

QString rawDeviceRefusal(const QString& address)
{
    const QString path = devicePath(address);
    if (path.isEmpty())
        return QStringLiteral("请填写小票打印机的设备或网络地址！");
    const QString who = named(address, path);
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("%1不是设备的完整路径，请填写以 / 开头的设备文件（如 /dev/usb/lp0、/dev/ttyUSB0）！")
            .arg(who);
    const QString target = resolved(path);
    if (insideTillFolder(target))
        return QStringLiteral("%1在收银程序的文件夹里，不能用作打印机！").arg(who);
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0) {
        // A USB printer that is unplugged now appears under /dev again when plugged in.
        if (errno == ENOENT && target.startsWith(QLatin1String("/dev/")))
            return {};
        return QStringLiteral("%1不存在，请填写打印机的设备文件（如 /dev/usb/lp0、/dev/ttyUSB0）！").arg(who);
    }
    return kindRefusal(st.st_mode, who);
}

RawDevice openRawDevice(const QString& address, int flags)
{
    RawDevice d;
    d.refusal = rawDeviceRefusal(address);
    if (!d.refusal.isEmpty())
        return d;
    const QString path = devicePath(address);
    const int fd = ::open(QFile::encodeName(path).constData(), (flags & ~O_CREAT) | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        d.error = QString::fromLocal8Bit(std::strerror(errno));
        return d;
    }
    // What was opened decides, not what the path showed a moment before.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        d.error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return d;
    }
    d.refusal = kindRefusal(st.st_mode, named(address, path));
    if (!d.refusal.isEmpty()) {
        ::close(fd);
        return d;
    }
    d.fd = fd;
    d.pipe = S_ISFIFO(st.st_mode);
    return d;
}

} // namespace till
