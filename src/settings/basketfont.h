// The basket list's font size (jxc_posfont), shared by every till on the database.
#pragma once

namespace till {

constexpr int kDefaultBasketFontSize = 14;

// The stored point size; 14 when there is no row, and also when the stored text is not a
// positive whole number (a bad row must not stop every sale from starting).
int basketFontSize();

// Replaces the stored size (the table holds at most one row), with a log line of the change.
void storeBasketFontSize(int pointSize);

} // namespace till
