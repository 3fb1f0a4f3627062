// The instance lock and the process formats.
#include "shell/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "database/db.h"
#include "database/tilllog.h"

namespace till {

namespace {

// A folder that cannot hold a lock file at all: the till keeps running as it always could.
bool folderCannotHoldFiles(int err)
{
    return err == EROFS || err == EACCES || err == EPERM || err == ENOTDIR || err == ENOENT;
}

QString lockFailure(const QString& path, int err)
{
    return QStringLiteral("无法锁定收银程序的运行标记文件！\r\n\r\n%1\r\n%2\r\n\r\n"
                          "请检查程序所在磁盘的空间和权限后再启动。\r\n\r\n系统将退出！")
        .arg(path, QString::fromLocal8Bit(std::strerror(err)));
}

} // namespace

SingleInstance::SingleInstance(const QString& dataDir)
{
    const QString dir = dataDir.isEmpty() ? tillPath(QStringLiteral("data")) : dataDir;
    QDir().mkpath(dir);
    path_ = QDir(dir).filePath(QStringLiteral("till.lock"));
    const QByteArray name = QFile::encodeName(path_);
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool writable = fd_ >= 0;
    const int createError = errno;
    if (fd_ < 0) // an existing lock file in a read-only folder still locks
        fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        // No file to fall back on: the reason is why it could not be made.
        const int err = errno == ENOENT ? createError : errno;
        if (folderCannotHoldFiles(err)) {
            state_ = State::NoLockFolder;
            writeTillLog(
                QStringLiteral("no instance lock in %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(err))));
        } else {
            failure_ = lockFailure(path_, err);
        }
        return;
    }
    int rc;
    do
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        state_ = err == EWOULDBLOCK ? State::HeldByOther : State::Failed;
        if (state_ == State::Failed)
            failure_ = lockFailure(path_, err);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    state_ = State::Held;
    if (!writable)
        return; // unclean stays true: nothing can be remembered in a read-only folder
    struct stat st {};
    unclean_ = ::fstat(fd_, &st) == 0 && st.st_size > 0;
    // The mark of a running copy; a full disk only costs the next start a longer check.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.constData(), size_t(pid.size()), 0) != pid.size())
        writeTillLog(
            QStringLiteral("cannot mark %1 as running: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
}

SingleInstance::~SingleInstance()
{
    if (fd_ < 0)
        return;
    // An empty lock file is the mark of a clean end; closing the descriptor drops the lock.
    if (::ftruncate(fd_, 0) != 0)
        writeTillLog(QStringLiteral("cannot mark %1 as ended").arg(path_));
    ::close(fd_);
}

void prepareProcessFormats()
{
    QLocale::setDefault(QLocale::c());
}

} // namespace till
