// Rounding, cutting and formatting of money, prices and quantities.
#pragma once
#include <QString>

namespace till {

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
