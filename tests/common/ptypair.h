// Two linked pseudo-terminals (socat) standing in for the pole display's serial line.
#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace till::test {

// What the till writes to a() comes out of b(), which the test reads from the start so that
// nothing written is missed.
class PtyPair {
  public:
    PtyPair()
    {
        proc_.setProgram(QStringLiteral("socat"));
        proc_.setArguments(
            {QStringLiteral("pty,raw,echo=0,link=%1").arg(a()), QStringLiteral("pty,raw,echo=0,link=%1").arg(b())});
        proc_.start();
        proc_.waitForStarted(5000);
        for (int i = 0; i < 100 && !(QFile::exists(a()) && QFile::exists(b())); ++i)
            QTest::qWait(50);
        fd_ = ::open(QFile::encodeName(b()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyPair()
    {
        if (fd_ >= 0)
            ::close(fd_);
        proc_.terminate();
        proc_.waitForFinished(3000);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    QString a() const { return dir_.path() + QStringLiteral("/a"); }
    QString b() const { return dir_.path() + QStringLiteral("/b"); }
    bool ready() const { return fd_ >= 0; }

    // The bytes that arrive: until `expected` of them have, or for the whole timeout when 0.
    QByteArray read(qsizetype expected, int timeoutMs = 3000)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs && (expected == 0 || got.size() < expected))
            got += poll(50);
        seen_ += got;
        return got;
    }

    // Every amount the display was sent so far (an update is 0C 1B 73 32 1B 51 41 amount 0D),
    // once the line has been quiet for 200 ms; a malformed update shows as "<bad hex>".
    QStringList amounts()
    {
        for (int quiet = 0; quiet < 4;) {
            const QByteArray got = poll(50);
            seen_ += got;
            quiet = got.isEmpty() ? quiet + 1 : 0;
        }
        QStringList out;
        for (const QByteArray& update : seen_.split('\x0c')) {
            if (update.isEmpty())
                continue;
            if (!update.startsWith("\x1bs2\x1bQA") || !update.endsWith('\r'))
                out << QStringLiteral("<bad %1>").arg(QString::fromLatin1(update.toHex()));
            else
                out << QString::fromLatin1(update.mid(6, update.size() - 7));
        }
        return out;
    }

  private:
    // What one wait of up to `ms` brings.
    QByteArray poll(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN))
            return {};
        char buf[256];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, n) : QByteArray();
    }

    QTemporaryDir dir_;
    QProcess proc_;
    int fd_ = -1;
    QByteArray seen_;
};

} // namespace till::test
