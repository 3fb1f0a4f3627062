// The injected clock and the fixed date-time text format.
#include "core/clock.h"

namespace till {

namespace {
QDateTime& fixedNow()
{
    // Default-constructed, so it stays invalid until setFixed stores a valid value.
    static QDateTime t;
    return t;
}
} // namespace

QDateTime Clock::now()
{
    const QDateTime& f = fixedNow();
    // An invalid fixed value, as left by clearFixed, lets the real system time through.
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
    // Only the first ten characters are read, so a time part after the date is ignored; text that
    // does not match gives an invalid QDate.
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

DateRange dateShortcutRange(DateShortcut s, const QDate& today)
{
    const QDate thisMonth(today.year(), today.month(), 1);
    const QDate previousMonth = thisMonth.addMonths(-1);
    switch (s) {
    case DateShortcut::Today:
        return {today, today};
    case DateShortcut::Yesterday:
        return {today.addDays(-1), today.addDays(-1)};
    case DateShortcut::DayBefore:
        return {today.addDays(-2), today.addDays(-2)};
    case DateShortcut::LastSevenDays:
        // Runs from the day seven back through today, so eight calendar days in all.
        return {today.addDays(-7), today};
    case DateShortcut::LastMonth:
        // From the first of the previous month up to today, not one calendar month.
        return {previousMonth, today};
    case DateShortcut::ThisMonth:
        return {thisMonth, today};
    case DateShortcut::PreviousMonth:
        // The day before this month's first is the previous month's last day, whatever its length.
        return {previousMonth, thisMonth.addDays(-1)};
    case DateShortcut::AllTime:
        break;
    }
    // AllTime, and any value not handled above, gets a fixed wide range.
    return {QDate(2000, 1, 1), QDate(9999, 12, 31)};
}

} // namespace till
