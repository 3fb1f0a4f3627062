// The offline copy's connection, the blocks of sale numbers kept for offline sales and the queue of
// sales paid offline.
#include "database/offlinetill.h"

#include <QSqlQuery>
#include <algorithm>

#include "core/clock.h"
#include "core/error.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/tillid.h"

using namespace Qt::StringLiterals;

namespace till {

// sellingOffline compares the calling thread's current connection name with this name.
const char* const kOfflineConnection = "offline";
// nextOfflineNumber throws this text once every block of the day has no number left.
const char* const kMsgOfflineNumbersUsedUp = "离线销售的单据号已用完，请等服务器恢复连接后再销售！";

namespace {

// The highest five-digit running number, where the first block of a day ends.
constexpr int kLastRunning = 99999;
// Online numbers must stay this far below the blocks when a new block is claimed.
constexpr int kOnlineMargin = 1000;

// A sale number is the 8-character base plus a five-digit running number. The running number is
// read from positions 8 to 12 only when the whole number is 13 characters long, otherwise -1, so
// base + "99901" gives 99901.
int runningOf(const QString& number)
{
    bool ok = false;
    const int n = number.mid(8, 5).toInt(&ok);
    return ok && number.size() == 13 ? n : -1;
}

// The running number is appended without padding, so only five-digit values give the 13-character
// form that runningOf reads.
QString numberOf(const QString& base, int running)
{
    return base + QString::number(running);
}

QString baseOf(const QDate& day)
{
    return u"XS"_s + day.toString(u"yyMMdd"_s);
}

// The greatest sale number between first and last that any head, line, basket or held order holds.
QString greatestUsed(const QString& first, const QString& last)
{
    QString max;
    // Heads, lines, baskets and held orders are all checked, so a number taken by any of them
    // counts as used. Numbers of equal length compare in numeric order as text, and an empty
    // result means nothing in the range is used.
    for (const char* table : {"jxc_lsxsd", "jxc_posxsd", "jxc_lsxssp", "jxc_lsxssptemp", "jxc_posxssp"}) {
        const QString v = getFirstValue(
            u"select max(gl_djh) from %1 where gl_djh>=? and gl_djh<=?"_s.arg(QLatin1String(table)), {first, last});
        if (v.compare(max, Qt::CaseInsensitive) > 0)
            max = v;
    }
    return max;
}

QList<NumberBlock> blocksOf(const QString& till, const QString& base)
{
    QList<NumberBlock> r;
    // Blocks are ordered lowest first, so nextOfflineNumber uses up the lower blocks before the
    // higher ones.
    QSqlQuery q = openSelect(u"select ob_till,ob_date,ob_first,ob_last from pos_offline_block where ob_till=? and "
                             "ob_first like ?"_s +
                                 QLatin1String(kLikeEscape) + u" order by ob_first"_s,
                             {till, likePrefix(base)});
    while (q.next())
        r.append({valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)), valueText(q.value(3))});
    return r;
}

} // namespace

QString offlineCopyPath()
{
    return tillPath(u"data/offline.db"_s);
}

bool sellingOffline()
{
    return Db::connectionName() == QLatin1String(kOfflineConnection);
}

ConnectionScope::ConnectionScope() : name_(Db::connectionName()) {}

ConnectionScope::~ConnectionScope()
{
    Db::useForThisThread(name_);
}

NumberBlock claimNumberBlock(const QString& till, const QDate& day, int size)
{
    const QString base = baseOf(day);
    Transaction tx;
    // The named lock, taken inside the transaction, makes concurrent claims from several tills run
    // one after another, so two blocks cannot overlap.
    lockForPosting(u"offline-numbers"_s);
    const QString lowest = lowestBlockNumber(base);
    // Each new block sits directly below the lowest existing block. With no block and size 500 the
    // block is 99500..99999, and the next claim gives 99000..99499.
    const int last = lowest.isEmpty() ? kLastRunning : runningOf(lowest) - 1;
    const int first = last - size + 1;
    // The next number an online till would give today, below every block.
    const int online = runningOf(newDocNumberForDate(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s, fmtDate(day)));
    // If online numbering would come within kOnlineMargin of the block, nothing is inserted. For
    // example, with online next 98200 the first number 99000 is not above 99200, so an invalid
    // block is returned.
    if (size <= 0 || first <= online + kOnlineMargin)
        return {};
    NumberBlock b{till, fmtDate(day), numberOf(base, first), numberOf(base, last)};
    insertRow(u"pos_offline_block"_s, {{u"ob_till"_s, b.till},
                                       {u"ob_date"_s, b.date},
                                       {u"ob_first"_s, b.first},
                                       {u"ob_last"_s, b.last},
                                       {u"ob_rq"_s, nowText()}});
    tx.commit();
    return b;
}

int freeBlockNumbers(const QString& till, const QDate& day)
{
    int free = 0;
    for (const NumberBlock& b : blocksOf(till, baseOf(day))) {
        const QString used = greatestUsed(b.first, b.last);
        // Counting starts one past the highest used number inside the block. For 99500..99999 with
        // 99620 used, 379 are free, and a fully used block adds 0 through std::max.
        const int from = used.isEmpty() ? runningOf(b.first) : runningOf(used) + 1;
        free += std::max(0, runningOf(b.last) - from + 1);
    }
    return free;
}

void keepNumberBlock(const NumberBlock& b)
{
    // A block already recorded with the same first number is skipped, so recording it again does
    // nothing.
    if (!getFirstValue(u"select id from pos_offline_block where ob_first=?"_s, {b.first}).isEmpty())
        return;
    insertRow(u"pos_offline_block"_s, {{u"ob_till"_s, b.till},
                                       {u"ob_date"_s, b.date},
                                       {u"ob_first"_s, b.first},
                                       {u"ob_last"_s, b.last},
                                       {u"ob_rq"_s, nowText()}});
}

QString lowestBlockNumber(const QString& base)
{
    // All tills' blocks are searched, and the text minimum equals the numeric one because the
    // numbers have equal length.
    return getFirstValue(u"select min(ob_first) from pos_offline_block where ob_first like ?"_s +
                             QLatin1String(kLikeEscape),
                         {likePrefix(base)});
}

QString nextOfflineNumber(const QString& base)
{
    for (const NumberBlock& b : blocksOf(tillId(), base)) {
        const QString used = greatestUsed(b.first, b.last);
        // A number taken out of order inside a block is stepped over. Numbers resume after the
        // greatest used one rather than filling gaps.
        const int next = used.isEmpty() ? runningOf(b.first) : runningOf(used) + 1;
        if (next <= runningOf(b.last))
            return numberOf(base, next);
    }
    throw PlainError(QString::fromUtf8(kMsgOfflineNumbersUsedUp));
}

void enqueueOfflineSale(const OfflineSaleRecord& s)
{
    // os_sent 0 marks the sale as waiting, and nextWaitingOfflineSale and waitingOfflineSaleCount
    // read only these rows.
    insertRow(u"pos_offline_queue"_s, {{u"os_id"_s, s.identity},
                                       {u"gl_djh"_s, s.docNumber},
                                       {u"a_name"_s, s.operatorName},
                                       {u"os_xsrq"_s, s.madeAt},
                                       {u"os_data"_s, s.data},
                                       {u"os_sent"_s, 0},
                                       {u"os_error"_s, u""_s}});
}

OfflineSaleRecord nextWaitingOfflineSale()
{
    OfflineSaleRecord r;
    // The lowest id is the oldest waiting sale. When none waits, the record keeps id 0.
    QSqlQuery q = openSelect(u"select id,os_id,gl_djh,a_name,os_xsrq,os_data,os_error from pos_offline_queue where "
                             "os_sent=0 order by id limit 1"_s);
    if (q.next()) {
        r.id = q.value(0).toLongLong();
        r.identity = valueText(q.value(1));
        r.docNumber = valueText(q.value(2));
        r.operatorName = valueText(q.value(3));
        r.madeAt = valueText(q.value(4));
        r.data = valueText(q.value(5));
        r.error = valueText(q.value(6));
    }
    return r;
}

int waitingOfflineSaleCount()
{
    return getFirstValue(u"select count(*) from pos_offline_queue where os_sent=0"_s).toInt();
}

bool inOfflineQueue(const QString& docNumber)
{
    return !getFirstValue(u"select os_id from pos_offline_queue where gl_djh=?"_s, {docNumber}).isEmpty();
}

void markOfflineSaleSent(const QString& identity)
{
    // Sending clears any error left by an earlier failed hand-over.
    execSql(u"update pos_offline_queue set os_sent=1,os_error='' where os_id=?"_s, {identity});
}

void markOfflineSaleFailed(const QString& identity, const QString& error)
{
    // The error text is cut to 500 characters before it is stored, and the sale stays waiting.
    execSql(u"update pos_offline_queue set os_error=? where os_id=?"_s, {bindText(error.left(500)), identity});
}

} // namespace till
