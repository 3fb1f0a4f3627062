// Offline selling: the switch between the server and the till's copy, the server probe and the blocks of numbers.
#include "counter/offlinemode.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlDatabase>
#include <thread>

#include "core/clock.h"
#include "core/error.h"
#include "database/catalogue.h"
#include "database/docnumber.h"
#include "database/offlinecopy.h"
#include "database/offlinetill.h"
#include "database/tillid.h"
#include "database/tilllog.h"
#include "pos/basketrows.h"
#include "pos/heldorders.h"

using namespace Qt::StringLiterals;

namespace till {

// The hand-over's connection name, opened by openServerConnection and closed by
// closeServerConnection; the copy's connection is kept apart under kOfflineConnection.
const char* const kServerConnection = "server";

namespace offlinemode {

const char* const kMsgWentOffline = "与服务器的连接中断，本机转为离线销售。\r\n\r\n"
                                    "离线销售的单据在服务器恢复后自动上传，储值卡付款、会员充值、兑换赠品、"
                                    "顾客退货、换班和收银员明细要等服务器恢复后才能使用。";
const char* const kMsgStartOffline = "无法连接服务器！\r\n\r\n是否使用本机的离线数据开始销售？";

namespace {

const QString kOffline = QString::fromLatin1(kOfflineConnection);
const QString kServer = QString::fromLatin1(kServerConnection);

// Opens the copy's named connection only when it is missing or closed; `database(kOffline, false)`
// looks it up without opening it, so repeated calls reuse one connection.
void openCopy()
{
    if (!QSqlDatabase::contains(kOffline) || !QSqlDatabase::database(kOffline, false).isOpen())
        Db::openNamed(kOffline, DbTarget::parse(offlineCopyPath()));
}

// The basket columns a line of the window carries over to the copy.
const QStringList& basketColumns()
{
    // Built once, on first use, from the definition of jxc_lsxssp without id and ls_till; when the
    // table is not found the list stays empty for the rest of the run.
    static const QStringList names = [] {
        QStringList r;
        if (const TableDef* t = findTable(u"jxc_lsxssp"_s))
            for (const ColumnDef& c : t->columns) {
                const QString n = QString::fromLatin1(c.name);
                if (n != QLatin1String("id") && n != QLatin1String("ls_till"))
                    r << n;
            }
        return r;
    }();
    return names;
}

} // namespace

QString refusedOfflineText(const QString& what)
{
    return u"服务器连接中断，本机正在离线销售，%1要等服务器恢复连接后才能使用！"_s.arg(what);
}

bool tillOnServer()
{
    // Any failure to read the till's configured target counts as "not on a server", so
    // copyAvailable and the offline paths answer false instead of throwing.
    try {
        return DbTarget::forTillHome().kind == DbTarget::Postgres;
    } catch (const std::exception&) {
        return false;
    }
}

bool copyAvailable()
{
    return tillOnServer() && QFile::exists(offlineCopyPath());
}

bool active()
{
    return sellingOffline();
}

QString enter(const QString& operatorName, const QList<QVariantMap>& basket)
{
    if (!copyAvailable())
        throw PlainError(u"本机没有离线数据，不能离线销售！"_s);
    openCopy();
    Db::useForThisThread(kOffline);
    writeTillLog(u"the server is out of reach: the till sells from its copy %1"_s.arg(offlineCopyPath()));
    // The thread is already on the copy here, so an empty basket still leaves the till offline and
    // answers an empty number.
    if (basket.isEmpty())
        return QString();
    try {
        Transaction tx;
        const QString doc = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
        for (const QVariantMap& line : basket) {
            // Only the listed basket columns that the line carries are copied; gl_djh and a_name
            // are then overwritten with the new number and the operator.
            QVariantMap row;
            for (const QString& c : basketColumns())
                if (line.contains(c))
                    row.insert(c, line.value(c));
            row[u"gl_djh"_s] = doc;
            row[u"a_name"_s] = operatorName;
            insertBasketRow(row);
        }
        tx.commit();
        return doc;
    } catch (...) {
        // On any failure this thread goes back to its default connection (the empty name) and the
        // error passes on.
        Db::useForThisThread(QString());
        throw;
    }
}

void startOffline(const DbTarget& server)
{
    // The server becomes the adopted target, so leave can later reopen it through Db::target().
    Db::adoptTarget(server);
    openCopy();
    Db::useForThisThread(kOffline);
    writeTillLog(u"the server did not answer at start: the till starts on its copy %1"_s.arg(offlineCopyPath()));
}

void leave()
{
    // The hand-over connection is closed first. When reopening the main connection fails, the
    // thread is put back on the copy, so selling goes on offline and the error reaches the caller.
    closeServerConnection();
    try {
        Db::open(Db::target());
    } catch (...) {
        Db::useForThisThread(kOffline);
        throw;
    }
    writeTillLog(u"the server answers again and every offline sale is on it: the till sells online"_s);
}

bool serverAnswers(const DbTarget& server)
{
    static QAtomicInt probes;
    // Each probe gets its own connection name from the counter (server-probe-0, server-probe-1,
    // …), so probes started at the same time never share a connection.
    const QString name = u"server-probe-%1"_s.arg(probes.fetchAndAddRelaxed(1));
    bool ok = false;
    // A connection belongs to the thread that opened it: the probe opens, asks and closes on its own.
    std::thread probe([&] {
        try {
            Db::openNamed(name, server);
            Db::useForThisThread(name);
            ok = getFirstValue(u"select 1"_s) == QLatin1String("1");
        } catch (const std::exception&) {
            ok = false;
        }
        Db::useForThisThread(QString());
        Db::closeNamed(name);
    });
    // The caller waits here until the probe thread has closed its connection.
    probe.join();
    return ok;
}

bool openServerConnection()
{
    // An open hand-over connection is reused as it is, and true is answered.
    if (QSqlDatabase::contains(kServer) && QSqlDatabase::database(kServer, false).isOpen())
        return true;
    try {
        Db::openNamed(kServer, Db::target());
        return true;
    } catch (const std::exception& e) {
        // Only the first line of the error text is written to the till log.
        writeTillLog(u"the server does not answer yet: %1"_s.arg(QString::fromUtf8(e.what()).section(u'\n', 0, 0)));
        return false;
    }
}

void closeServerConnection()
{
    Db::closeNamed(kServer);
}

int heldOrdersInCopy()
{
    ConnectionScope back;
    openCopy();
    Db::useForThisThread(kOffline);
    return getFirstValue(u"select count(*) from jxc_posxsd where pos_note=?"_s, {QString::fromLatin1(kHeldNote)})
        .toInt();
}

int waitingSales()
{
    ConnectionScope back;
    openCopy();
    Db::useForThisThread(kOffline);
    return waitingOfflineSaleCount();
}

int keepNumberBlocks(const QString& serverConnection, const QString& copyConnection, int keep, int blockSize)
{
    ConnectionScope back;
    int leftToday = 0;
    for (const QDate& day : {Clock::today(), Clock::today().addDays(1)}) {
        // What is left is counted in the copy, which alone knows the sales not yet handed over.
        Db::useForThisThread(copyConnection);
        int left = freeBlockNumbers(tillId(), day);
        Db::useForThisThread(serverConnection);
        QList<NumberBlock> claimed;
        // With keep 100 and block size 300, 40 numbers left gives one claim and 340; 120 left
        // claims nothing. An invalid block stops the claims, leaving fewer than `keep`.
        while (left < keep) {
            const NumberBlock b = claimNumberBlock(tillId(), day, blockSize);
            if (!b.valid())
                break;
            claimed << b;
            left += blockSize;
        }
        Db::useForThisThread(copyConnection);
        {
            // The blocks claimed for one day are written to the copy in a single transaction, so
            // the copy records either all of them or none.
            Transaction tx;
            for (const NumberBlock& b : claimed)
                keepNumberBlock(b);
            tx.commit();
        }
        if (day == Clock::today())
            leftToday = left;
    }
    return leftToday;
}

QString refreshCopyAndNumbers(const DbTarget& server)
{
    // The copy is refreshed first; the run counter then gives this run's two connections names of
    // their own, and both are closed whether the number blocks succeed or throw.
    const OfflineCopyStats copied = refreshOfflineCopy(server);
    static QAtomicInt runs;
    const int run = runs.fetchAndAddRelaxed(1);
    const QString serverName = u"refresh-server-%1"_s.arg(run);
    const QString copyName = u"refresh-copy-%1"_s.arg(run);
    int left = 0;
    try {
        Db::openNamed(serverName, server);
        Db::openNamed(copyName, DbTarget::parse(offlineCopyPath()));
        left = keepNumberBlocks(serverName, copyName);
    } catch (...) {
        Db::closeNamed(serverName);
        Db::closeNamed(copyName);
        throw;
    }
    Db::closeNamed(serverName);
    Db::closeNamed(copyName);
    return u"offline copy refreshed in %1 ms (%2 rows copied); %3 sale numbers kept for today"_s.arg(copied.ms)
        .arg(copied.rowsCopied)
        .arg(left);
}

} // namespace offlinemode
} // namespace till
