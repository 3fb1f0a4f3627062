// The selling window's data steps: shift start, promotion reset, held-order purge, the basket query.
#include "counter/mainform_logic.h"

#include <QMutex>
#include <QSqlQuery>

#include "core/clock.h"
#include "core/session.h"
#include "database/db.h"
#include "devices/drawer.h"
#include "ledgers/auditlog.h"
#include "ledgers/oplog.h"
#include "pos/basketrows.h"

namespace till {

namespace {

// A day of sales as a text range, so the date index serves it: [day, next day).
QString nextDay(const QString& day)
{
    return fmtDate(parseDate(day).addDays(1));
}

} // namespace

QString computeShiftStart(const QString& operatorName, const QString& activationTime)
{
    const QString today = activationTime.left(10);
    const QString tomorrow = nextDay(today);
    const QString otherCashier =
        getFirstValue(QStringLiteral("select id from jxc_posxsd where a_name<>? and pos_xsrq>=? and pos_xsrq<? "
                                     "order by id desc limit 1"),
                      {operatorName, today, tomorrow});
    QString first;
    if (!otherCashier.isEmpty())
        first = getFirstValue(QStringLiteral("select pos_xsrq from jxc_posxsd where a_name=? and pos_xsrq>=? and "
                                             "pos_xsrq<? and id>? order by id limit 1"),
                              {operatorName, today, tomorrow, otherCashier.toLongLong()});
    else
        first = getFirstValue(QStringLiteral("select pos_xsrq from jxc_posxsd where a_name=? and pos_xsrq>=? and "
                                             "pos_xsrq<? order by id limit 1"),
                              {operatorName, today, tomorrow});
    // A held order carries the day only; it cannot mark the start of a shift.
    return first.size() > 10 ? first : activationTime;
}

int resetExpiredPromotions(const QString& today)
{
    return execSql(QStringLiteral("update jxc_goods set g_tjsp=0,g_tjqx=0,g_ks=null,g_js=null "
                                  "where g_tjsp<>0 and g_tjqx<>0 and g_js<?"),
                   {today});
}

bool heldOrderPurgeOn(const QString& poshooktoday)
{
    return !(poshooktoday == QLatin1String("0") ||
             poshooktoday.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0);
}

int purgeHeldOrders(const QString& today)
{
    // One pass over the sale heads finds the stale held orders (on most days none). It reads outside
    // the transaction, so on a shop file it keeps nobody from writing meanwhile.
    QStringList numbers;
    {
        QSqlQuery q =
            openSelect(QStringLiteral("select gl_djh from jxc_posxsd where pos_note='gd' and pos_xsrq<?"), {today});
        while (q.next())
            numbers << valueText(q.value(0));
    }
    numbers.removeDuplicates();
    if (numbers.isEmpty())
        return 0;
    // Their lines and heads then go by number, lines first and only while the number is still a stale
    // held order (another till may have recalled and paid it since the read): a failure leaves both
    // as they were.
    Transaction tx;
    int heads = 0;
    for (const QString& number : numbers) {
        execSql(QStringLiteral("delete from jxc_posxssp where gl_djh=? and exists (select 1 from jxc_posxsd where "
                               "gl_djh=? and pos_note='gd' and pos_xsrq<?)"),
                {number, number, today});
        heads += execSql(QStringLiteral("delete from jxc_posxsd where gl_djh=? and pos_note='gd' and pos_xsrq<?"),
                         {number, today});
    }
    tx.commit();
    return heads;
}

namespace {
QMutex dayStartMutex;
QString dayStartDone; // the day whose start work the splash has done, until the selling window asks
} // namespace

void dayStartWork(const QString& today, bool purgeHeld)
{
    resetExpiredPromotions(today);
    if (purgeHeld)
        purgeHeldOrders(today);
}

void dayStartWorkAsSet(const QString& today)
{
    dayStartWork(today, heldOrderPurgeOn(getFirstValue(QStringLiteral("select cs_poshooktoday from jxc_xtcs"))));
}

void markDayStartDone(const QString& today)
{
    const QMutexLocker lock(&dayStartMutex);
    dayStartDone = today;
}

bool takeDayStartDone(const QString& today)
{
    const QMutexLocker lock(&dayStartMutex);
    const bool done = dayStartDone == today;
    dayStartDone.clear();
    return done;
}

int discardBasket(const QString& docNumber, const QString& operatorName)
{
    Transaction tx;
    const double sum = basketSum(docNumber, operatorName);
    const int lines = deleteBasket(docNumber, operatorName);
    // Unsaved lines dropped when the till closes are a deletion like any other.
    if (lines > 0)
        addLog(QStringLiteral("退出时删除未保存商品：单号") + docNumber + QStringLiteral("，共") +
               QString::number(lines) + QStringLiteral("行，金额") + logNumber(sum));
    tx.commit();
    return lines;
}

bool openDrawerWithoutSale(const QString& docNumber)
{
    if (!openQx())
        return false;
    recordDrawerWithoutSale(docNumber);
    return true;
}

QString mainWindowCaption()
{
    return productShortName() + QStringLiteral("医疗器械进销存POS管理系统 ") + productVersion();
}

QString tillWarehouseName()
{
    return getFirstValue(QStringLiteral("select ck_name from jxc_ckxx where ck_pos<>0 order by id limit 1"));
}

} // namespace till
