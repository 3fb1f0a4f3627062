// The one source of "now" and the one way dates become text.
#pragma once
#include <QDateTime>
#include <QString>

namespace till {

class Clock {
  public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Tests fix the clock; an invalid value lets it run again.
    static void setFixed(const QDateTime& t);
    static void clearFixed() { setFixed(QDateTime()); }
};

// "yyyy-MM-dd HH:mm:ss", whatever the system locale says.
QString fmtDateTime(const QDateTime& t);
// "yyyy-MM-dd"
QString fmtDate(const QDate& d);
QString nowText();   // fmtDateTime(Clock::now())
QString todayText(); // fmtDate(Clock::today())
// Reads "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" (the first 10 characters decide the date).
QDate parseDate(const QString& text);

// Date ranges of the list dialogs' search shortcuts.
enum class DateShortcut { Today, Yesterday, DayBefore, LastSevenDays, LastMonth, ThisMonth, PreviousMonth, AllTime };
struct DateRange {
    QDate from, to;
};
DateRange dateShortcutRange(DateShortcut s, const QDate& today);

} // namespace till
