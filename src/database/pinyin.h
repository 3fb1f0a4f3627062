// Pinyin initials of Chinese names (goods and member search keys).
#pragma once
#include <QString>

namespace till {

// One upper-case letter per CJK ideograph (U+4E00..U+9FA5), other characters kept, a-z upper-cased.
QString nameInitials(const QString& text);
// The initials table entry of one ideograph (1-3 lower-case letters), empty outside the range.
QString initialsOf(QChar c);

} // namespace till
