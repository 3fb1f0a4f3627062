// A named pipe standing in for a printer or drawer device: what the till writes to path() comes out of read().
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace till::test {

// Lives in a folder of its own, outside any till's program folder.
class FifoDevice {
  public:
    FifoDevice()
    {
        const QByteArray name = QFile::encodeName(path());
        if (::mkfifo(name.constData(), 0600) == 0)
            fd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    }
    ~FifoDevice()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FifoDevice(const FifoDevice&) = delete;
    FifoDevice& operator=(const FifoDevice&) = delete;

    QString path() const { return dir_.path() + QStringLiteral("/lp0"); }
    bool ready() const { return fd_ >= 0; }
    // Everything written since the last read.
    QByteArray read()
    {
        QByteArray got;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0)
            got.append(buf, n);
        return got;
    }

  private:
    QTemporaryDir dir_;
    int fd_ = -1;
};

} // namespace till::test
