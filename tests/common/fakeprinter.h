// Stand-ins for ESC/POS printers in tests: a TCP printer on 127.0.0.1 and a printer behind a pseudo-terminal.
#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace till::test {

// How the stand-in behaves: answers status requests as a printer with paper does, answers that
// the paper is out, takes everything and never answers, closes the connection at once, or
// answers that it is offline (for no reason it names, or because its cover is open).
enum class PrinterMood { Ready, PaperOut, Silent, Closes, Offline, CoverOpen };

// The status byte a printer in `mood` answers to DLE EOT `what`.
inline char statusAnswer(PrinterMood mood, char what)
{
    const bool offline = mood == PrinterMood::Offline || mood == PrinterMood::CoverOpen;
    if (what == 1 && offline)
        return '\x1a'; // bit 3: offline
    if (what == 2 && mood == PrinterMood::CoverOpen)
        return '\x16'; // bit 2: cover open
    if (what == 4 && mood == PrinterMood::PaperOut)
        return '\x72'; // bits 5 and 6: paper end
    return '\x12';
}

// Reads everything from `fd` until the peer closes or `stop` is set, answering DLE EOT n the way
// `mood` says; returns what arrived.
inline QByteArray servePrinter(int fd, PrinterMood mood, const std::atomic<bool>& stop)
{
    QByteArray got;
    qsizetype scanned = 0;
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, n);
        for (; scanned + 2 < got.size(); ++scanned) {
            if (got.at(scanned) != '\x10' || got.at(scanned + 1) != '\x04')
                continue;
            if (mood == PrinterMood::Silent)
                continue;
            const char answer = statusAnswer(mood, got.at(scanned + 2));
            if (::write(fd, &answer, 1) != 1)
                break;
        }
    }
    return got;
}

// A network printer on 127.0.0.1 at port(): one connection at a time, what all of them sent in
// received() once they have closed.
class TcpPrinter {
  public:
    explicit TcpPrinter(PrinterMood mood) : mood_(mood)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~TcpPrinter()
    {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    TcpPrinter(const TcpPrinter&) = delete;
    TcpPrinter& operator=(const TcpPrinter&) = delete;

    int port() const { return port_; }
    // What arrived, once `connections` connections have closed (waits up to 3 s for that).
    QByteArray received(int connections = 1)
    {
        QElapsedTimer t;
        t.start();
        while (finished_ < connections && t.elapsed() < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex_);
        return got_;
    }

  private:
    void run()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const QByteArray got = mood_ == PrinterMood::Closes ? QByteArray() : servePrinter(fd, mood_, stop_);
            ::close(fd);
            std::lock_guard lock(mutex_);
            got_ += got;
            ++finished_;
        }
    }

    PrinterMood mood_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> finished_{0};
    std::mutex mutex_;
    QByteArray got_;
    std::thread thread_;
};

// A printer on the far side of a pseudo-terminal pair (see PtyPair): the till writes to the
// device path, this reads the other end and answers like `mood`.
class PtyPrinter {
  public:
    PtyPrinter(const QString& farEnd, PrinterMood mood)
    {
        fd_ = ::open(QFile::encodeName(farEnd).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        thread_ = std::thread([this, mood] {
            const QByteArray got = servePrinter(fd_, mood, stop_);
            std::lock_guard lock(mutex_);
            got_ = got;
        });
    }
    ~PtyPrinter()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    PtyPrinter(const PtyPrinter&) = delete;
    PtyPrinter& operator=(const PtyPrinter&) = delete;

    bool ready() const { return fd_ >= 0; }
    // Everything that arrived within `ms` of the call.
    QByteArray received(int ms = 500)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        std::lock_guard lock(mutex_);
        return got_;
    }

  private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    QByteArray got_;
    std::thread thread_;
};

} // namespace till::test
