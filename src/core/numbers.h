// Rounding, cutting and formatting of money, prices and quantities.
#pragma once
#include <QString>

namespace till {

// Tolerances of computed money and quantities, named for what each comparison means.
// Below this a stock quantity or value counts as nothing.
constexpr double kNearlyZero = 1e-9;
// Two amounts closer than this are the same amount (a millionth of the money unit).
constexpr double kSameAmount = 0.000001;
// A spreading step that changed a total by less than this moved nothing.
constexpr double kNoMovement = 0.0000001;
// A remainder left over from spreading a total over lines; below this it is not spread further.
constexpr double kSpreadLeftover = 0.001;
// Added before rounding so a half held as x.4999... in binary still rounds up.
constexpr double kHalfUpNudge = 0.000000001;

// Binary noise removed: the value at 8 decimals, so 0.1 + 0.2 compares as 0.3.
double clean(double v);
// Half away from zero at `decimals` places. The value is first taken to 9 decimals so
// binary noise (2.675 held as 2.67499999...) never decides a result.
double roundTo(double value, int decimals);
// Toward zero at `decimals` places, after taking the value to 8 decimals.
double cutTo(double value, int decimals);
// Fixed decimals, '.' as separator, no grouping; "-0.00" never appears.
QString fmtNum(double value, int decimals);
// Shortest text that reads back as the same value ("5", "2.5", "0.125").
QString numText(double value);
// A whole number in text, or `fallback` when the text is not one.
int toIntOr(const QString& text, int fallback);
// Text to number the way the till reads typed and stored amounts: empty or junk is 0.
double toNum(const QString& text);

} // namespace till
