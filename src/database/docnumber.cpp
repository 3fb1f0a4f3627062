// Document numbers (prefix + yymmdd + running 10001..99999), serial codes and claiming a number.
#include "database/docnumber.h"

#include <QDate>
#include <algorithm>

#include "core/clock.h"
#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/offlinetill.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

constexpr int kFirstRunning = 10001;
constexpr int kLastRunning = 99999;
constexpr int kNumberLength = 13;

const QString& exhaustedMessage()
{
    static const QString text = QStringLiteral("当天的单据号已用完，不能再开新单据！");
    return text;
}

QString baseFor(const QString& prefix, const QDate& date)
{
    if (!date.isValid())
        throw TillError(QStringLiteral("单据日期不正确，不能生成单据号！"));
    return prefix + date.toString(QStringLiteral("yyMMdd"));
}

// The text just past every number of the day: `base` with its last character raised by one. The
// numbers of the day lie between the two, and the range lets the column's index serve the lookup:
// the LIKE alone cannot on PostgreSQL's citext, where the greatest number is then sought back
// through every later and earlier day's numbers (all of a large shop's history on a day's first sale).
QString pastTheDay(const QString& base)
{
    QString past = base;
    past.back() = QChar(past.back().unicode() + 1);
    return past;
}

// The greatest number of the day in the table.
QString greatestNumber(const QString& table, const QString& column, const QString& base)
{
    return getFirstValue(QStringLiteral("select max(%1) as sn from %2 where %1 like ?").arg(column, table) +
                             QLatin1String(kLikeEscape) + QStringLiteral(" and %1>=? and %1<?").arg(column),
                         {likePrefix(base), base, pastTheDay(base)});
}

// The running part (characters 9-13) of a number, or -1 when it has none.
int runningPart(const QString& number)
{
    if (number.size() < kNumberLength)
        return -1;
    bool ok = false;
    const int n = number.mid(8, 5).toInt(&ok);
    return ok ? n : -1;
}

// The greatest sale number of the day below `below` (when given) over the sale's heads, the open
// baskets of every till, the held orders' lines and the numbers the back office reserved, in one read:
// a new sale starts past every number some till already holds.
QString greatestSaleNumber(const QString& table, const QString& column, const QString& base, const QString& below)
{
    QStringList parts;
    QVariantList params;
    auto add = [&](const QString& t, const QString& c) {
        parts << QStringLiteral("select max(%1) as sn from %2 where %1 like ?").arg(c, t) + QLatin1String(kLikeEscape) +
                     QStringLiteral(" and %1>=? and %1<?").arg(c) +
                     (below.isEmpty() ? QString() : QStringLiteral(" and %1<?").arg(c));
        params << likePrefix(base) << base << pastTheDay(base);
        if (!below.isEmpty())
            params << below;
    };
    add(table, column);
    for (const char* other : {"jxc_lsxssp", "jxc_posxssp", "jxc_lsxssptemp"})
        if (table.compare(QLatin1String(other), Qt::CaseInsensitive) != 0)
            add(QLatin1String(other), QStringLiteral("gl_djh"));
    return getFirstValue(QStringLiteral("select max(sn) from (%1) x").arg(parts.join(QStringLiteral(" union all "))),
                         params);
}

// The running number that follows the greatest number found for `base`: 10001 when there is
// none, when it is short, or when its running part is below 10000.
int nextRunning(const QString& table, const QString& column, const QString& prefix, const QString& base)
{
    const bool sale = prefix.compare(QLatin1String("XS"), Qt::CaseInsensitive) == 0;
    // Offline, sales take the numbers the server kept for this till.
    if (sale && sellingOffline())
        return runningPart(nextOfflineNumber(base));
    const QString max =
        sale ? greatestSaleNumber(table, column, base, lowestBlockNumber(base)) : greatestNumber(table, column, base);
    const int n = runningPart(max);
    return n < 10000 ? kFirstRunning : n + 1;
}

QString numberFrom(const QString& base, int running)
{
    // Five digits is all the format has: a longer number would break every later one.
    if (running > kLastRunning)
        throw TillError(exhaustedMessage());
    return base + QString::number(running);
}

} // namespace

QString newDocNumber(const QString& table, const QString& column, const QString& prefix)
{
    const QString base = baseFor(prefix, Clock::today());
    return numberFrom(base, nextRunning(table, column, prefix, base));
}

QString newDocNumberForDate(const QString& table, const QString& column, const QString& prefix, const QString& date)
{
    const QString base = baseFor(prefix, parseDate(date));
    return numberFrom(base, nextRunning(table, column, prefix, base));
}

bool isDocNumberTaken(const QString& table, const QString& column, const QString& number)
{
    const QString me = session().curUserName;
    bool taken = false;
    const QString found =
        getFirstValue(QStringLiteral("select %1 as sn from %2 where %1=?").arg(column, table), {number});
    if (!found.isEmpty()) {
        const bool mine =
            !getFirstValue(QStringLiteral("select %1 as sn from %2 where %1=? and a_name=?").arg(column, table),
                           {number, me})
                 .isEmpty();
        // A row without an operator name is somebody else's as well.
        taken = !mine ||
                !getFirstValue(
                     QStringLiteral("select %1 as sn from %2 where %1=? and coalesce(a_name,'')<>?").arg(column, table),
                     {number, me})
                     .isEmpty();
    }
    if (taken)
        return true;
    if (!number.startsWith(QLatin1String("XS"), Qt::CaseInsensitive))
        return false;
    return !getFirstValue(QStringLiteral("select gl_djh as sn from jxc_lsxssptemp where gl_djh=?"), {number})
                .isEmpty() ||
           !getFirstValue(QStringLiteral("select gl_djh as sn from jxc_posxssp where gl_djh=?"), {number}).isEmpty();
}

QString newSerialCode(const QString& table, const QString& column)
{
    // Codes are compared as numbers ("100001" follows "99999"), so any code that is not a
    // whole number leaves the greatest one unknown.
    const QString odd = getFirstValue(
        QStringLiteral("select %1 from %2 where %1<>'' and ltrim(%1,'0123456789')<>'' limit 1").arg(column, table));
    if (!odd.isEmpty())
        throw TillError(QStringLiteral("编号“%1”不是整数，不能生成新编号！").arg(odd));
    // Longest digits first, then by text: the numeric order without casting.
    const QString max =
        getFirstValue(QStringLiteral("select %1 from %2 where %1<>'' order by length(ltrim(%1,'0')) desc, "
                                     "ltrim(%1,'0') desc limit 1")
                          .arg(column, table));
    if (max.isEmpty())
        return QStringLiteral("100001");
    bool ok = false;
    const qlonglong n = max.toLongLong(&ok);
    if (!ok)
        throw TillError(QStringLiteral("编号“%1”不是整数，不能生成新编号！").arg(max));
    return QString::number(n + 1);
}

QString followingDocNumber(const QString& number)
{
    return numberFrom(number.left(8), std::max(runningPart(number), 10000) + 1);
}

QString claimDocNumber(const QString& table, QVariantMap values)
{
    const QString column = QStringLiteral("gl_djh");
    QString number = values.value(column).toString();
    if (number.size() < 8)
        throw TillError(QStringLiteral("单据号“%1”不正确，不能保存单据！").arg(number));
    const QString prefix = number.left(2);
    const QString base = number.left(8);
    for (;;) {
        if (tryInsertRow(table, values))
            return number;
        // Another till wrote this number first. The next one is past both what the heads now
        // hold and the number that clashed, so every round moves forward.
        const int next = std::max(nextRunning(table, column, prefix, base), std::max(runningPart(number), 10000) + 1);
        number = numberFrom(base, next);
        values.insert(column, number);
    }
}

} // namespace till
