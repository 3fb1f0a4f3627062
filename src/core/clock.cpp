// The injected clock and the fixed date-time text format.
#include "core/clock.h"

namespace till {

namespace {
QDateTime& fixedNow()
{
    static QDateTime t;
    return t;
}
} // namespace

QDateTime Clock::now()
{
    const QDateTime& f = fixedNow();
    return f.isValid() ? f : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& t)
{
    fixedNow() = t;
}

QString fmtDateTime(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
QString fmtDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
QString nowText()
{
    return fmtDateTime(Clock::now());
}
QString todayText()
{
    return fmtDate(Clock::today());
}

QDate parseDate(const QString& text)
{
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace till
