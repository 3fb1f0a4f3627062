// Decimal rounding done on the decimal digits, so SQL and C++ agree to the last place.
#include "core/numbers.h"

#include <algorithm>
#include <cmath>

namespace till {

namespace {
// |value| as decimal digits with exactly `places` decimals (no sign, no point).
QString digitsOf(double value, int places)
{
    // The sign is dropped here and restored by fromDigits.
    QString s = QString::number(std::fabs(value), 'f', places);
    s.remove(QLatin1Char('.'));
    return s;
}

double fromDigits(const QString& digits, int decimals, bool negative)
{
    QString s = digits;
    if (decimals > 0) {
        // Pads so that a digit stays before the point: "5" with 2 decimals becomes "005", then
        // "0.05".
        while (s.size() <= decimals)
            s.prepend(QLatin1Char('0'));
        s.insert(s.size() - decimals, QLatin1Char('.'));
    }
    const double v = s.toDouble();
    // Skips negating zero, so no -0.0 comes back.
    return negative && v != 0.0 ? -v : v;
}
} // namespace

double roundTo(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    decimals = std::clamp(decimals, 0, 12);
    // Below 9 decimals, extra digits bring the text to 9 places and the first dropped digit
    // decides. At 9 or more, digitsOf's own rounding is the result.
    const int extra = decimals < 9 ? 9 - decimals : 0;
    QString d = digitsOf(value, decimals + extra);
    if (extra > 0) {
        const bool up = d.at(d.size() - extra) >= QLatin1Char('5');
        d.chop(extra);
        if (up) {
            int i = d.size() - 1;
            // Carries through nines: "199" rounds up to "200", and "99" becomes "100" via the
            // prepend.
            while (i >= 0 && d.at(i) == QLatin1Char('9')) {
                d[i] = QLatin1Char('0');
                --i;
            }
            if (i < 0)
                d.prepend(QLatin1Char('1'));
            else
                d[i] = QChar(d.at(i).unicode() + 1);
        }
    }
    // Example: 2.675 at 2 gives "2675000000", the digit at index 3 is '5', it is chopped to "267",
    // bumped to "268", and read back as 2.68.
    return fromDigits(d, decimals, value < 0);
}

double clean(double v)
{
    return roundTo(v, 8);
}

double cutTo(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    decimals = std::clamp(decimals, 0, 8);
    QString d = digitsOf(value, 8);
    // Example: 1.239 at 2 gives "123900000", chopping 6 digits leaves "123", read back as 1.23.
    d.chop(8 - decimals);
    return fromDigits(d, decimals, value < 0);
}

QString fmtNum(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 12);
    const double r = roundTo(value, decimals);
    // Comparing with 0.0 also matches -0.0, which is replaced by plain 0.
    return QString::number(r == 0.0 ? 0.0 : r, 'f', decimals);
}

QString numText(double value)
{
    if (value == 0.0)
        return QStringLiteral("0");
    // 'g' with 15 significant digits drops trailing zeros after the value is taken to 8 decimals.
    return QString::number(roundTo(value, 8), 'g', 15);
}

int toIntOr(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

double toNum(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // A parsed infinity or NaN is treated like junk and becomes 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace till
