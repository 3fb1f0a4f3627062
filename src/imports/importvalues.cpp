// Cell values of imported files: date forms, spreadsheet serial days, numbers with separators, header keys.
#include "imports/importvalues.h"

#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

namespace till {

namespace {

// Day 0 of spreadsheet serial dates (day 60 is the 29 February 1900 that never was, so later days
// count from the 30th of December 1899).
const QDate kSerialEpoch(1899, 12, 30);
// Serial days a shop's dates can take: 1950-01-01 to 2199-12-31.
constexpr int kFirstSerial = 18264;
constexpr int kLastSerial = 109573;

CellDate dayOf(int y, int m, int d)
{
    CellDate r;
    r.date = QDate(y, m, d);
    r.valid = r.date.isValid() && y >= 1900 && y <= 2999;
    return r;
}

CellDate monthOf(int y, int m)
{
    CellDate r = dayOf(y, m, 1);
    r.monthOnly = true;
    return r;
}

} // namespace

QString CellDate::text() const
{
    if (!valid)
        return QString();
    return date.toString(monthOnly ? QStringLiteral("yyyy-MM") : QStringLiteral("yyyy-MM-dd"));
}

QString CellDate::month() const
{
    return valid ? date.toString(QStringLiteral("yyyy-MM")) : QString();
}

QDate CellDate::lastDay() const
{
    if (!valid || !monthOnly)
        return date;
    return date.addMonths(1).addDays(-1);
}

CellDate parseCellDate(const QString& input)
{
    QString s = input.trimmed();
    if (s.isEmpty())
        return {};
    // A time after the date ("2026-03-01 00:00:00", "2026/3/1 0:00") says nothing more.
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank > 0)
        s = s.left(blank);
    if (s.size() > 10 && s.at(10) == QLatin1Char('T')) // 2026-03-01T00:00:00
        s = s.left(10);
    s.replace(u"年"_s, u"-"_s).replace(u"月"_s, u"-"_s).remove(u"日"_s);
    if (s.endsWith(QLatin1Char('-')))
        s.chop(1);

    static const QRegularExpression parts(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})(?:[-/.](\\d{1,2}))?$"));
    const QRegularExpressionMatch m = parts.match(s);
    if (m.hasMatch()) {
        if (m.captured(3).isEmpty())
            return monthOf(m.captured(1).toInt(), m.captured(2).toInt());
        return dayOf(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    static const QRegularExpression digits(QStringLiteral("^\\d+(\\.\\d+)?$"));
    if (digits.match(s).hasMatch()) {
        if (s.size() == 8 && !s.contains(QLatin1Char('.')))
            return dayOf(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt());
        if (s.size() == 6 && !s.contains(QLatin1Char('.')))
            return monthOf(s.left(4).toInt(), s.mid(4, 2).toInt());
        // A spreadsheet serial day; a fraction is the time of day.
        const double v = s.toDouble();
        const int day = int(std::floor(v));
        if (day < kFirstSerial || day > kLastSerial)
            return {};
        CellDate r;
        r.date = kSerialEpoch.addDays(day);
        r.valid = true;
        return r;
    }
    return {};
}

double parseCellNumber(const QString& input, bool* ok)
{
    QString s = input.trimmed();
    if (s.startsWith(QChar(0x00A5)) || s.startsWith(QChar(0xFFE5))) // ¥ ￥
        s = s.mid(1).trimmed();
    s.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    bool good = false;
    const double v = s.toDouble(&good);
    good = good && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

QString headerKey(const QString& header)
{
    QString s = header;
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    while (s.startsWith(QLatin1Char('*')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('*')))
        s.chop(1);
    static const QRegularExpression tail(QStringLiteral("(\\([^()]*\\)|（[^（）]*）)$"));
    // "零售价(元)" is 零售价; a header that is all brackets stays as it is.
    const QString cut = QString(s).remove(tail);
    if (!cut.isEmpty())
        s = cut;
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        out += (c.unicode() >= u'a' && c.unicode() <= u'z') ? QChar(c.unicode() - 0x20) : c;
    return out;
}

} // namespace till
