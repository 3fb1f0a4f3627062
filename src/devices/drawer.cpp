// Cash drawer pulse: a raw print job or a write to the parallel/USB printer device.
#include "devices/drawer.h"

#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/error.h"
#include "database/tilllog.h"
#include "devices/devicepath.h"
#include "devices/ports.h"
#include "devices/poscs.h"
#include "devices/rawprinter.h"
#include "devices/tillprinter.h"

namespace till {

namespace {

bool kickThroughPrinter()
{
    // The printer driver's pass-through becomes a raw job to the default destination; without
    // a default printer lp refuses and the pulse is dropped.
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        return false;
    QProcess job;
    job.start(lp, {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("raw")});
    if (!job.waitForStarted(3000))
        return false;
    job.write(drawerCommand());
    job.closeWriteChannel();
    if (!job.waitForFinished(10000))
        return false; // the job object ends the stuck spooler client
    return job.exitStatus() == QProcess::NormalExit && job.exitCode() == 0;
}

bool kickThroughDevice()
{
    // Never create a file where the device should be, never write into a file (a pulse over the
    // shop file destroys it), and never hang on a printer that is off line: a busy device drops
    // the pulse. The cashier hears of none of it; the log says why.
    const RawDevice device = openRawDevice(QStringLiteral("LPT1"), O_WRONLY | O_APPEND | O_NONBLOCK);
    if (!device.refusal.isEmpty())
        writeTillLog(QStringLiteral("drawer pulse not sent: ") + device.refusal);
    if (device.fd < 0)
        return false;
    const int fd = device.fd;
    const QByteArray bytes = drawerCommand();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    return done == bytes.size();
}

} // namespace

QByteArray drawerCommand()
{
    return QByteArray("\x1bp\x00??", 5);
}

bool openQx(int kind)
{
    switch (kind) {
    case 1:
        return kickThroughPrinter();
    case 2:
        return kickThroughDevice();
    default:
        return false;
    }
}

bool openQx()
{
    // A drawer that hangs on this till's ESC/POS receipt printer gets its pulse there; the pulse
    // does not wait for paper, and a printer that is off leaves the drawer shut without a word.
    ReceiptPrinter printer;
    try {
        printer = tillReceiptPrinter();
    } catch (const std::exception&) {
        printer = {};
    }
    if (printer.raw() && printer.drawer) {
        try {
            sendToPrinter(printer, drawerCommand(), kPrinterTimeoutMs, false);
            return true;
        } catch (const TillError& e) {
            writeTillLog(QStringLiteral("drawer pulse not sent: ") + e.message());
            return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return openQx(poscs().pos_qxjk);
}

} // namespace till
