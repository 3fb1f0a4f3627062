// The two text sanitisers applied to typed search keys, passwords and member fields.
#pragma once
#include <QString>

namespace till {

// Replaces quote-like and operator characters by their full-width forms (the full set).
QString sqlSafe(const QString& text);
// The same without touching "(", ")", "+", "-" and "/".
QString sqlSafeInput(const QString& text);
// How a password is stored and compared everywhere (log-in, authorization, lock, change).
QString passwordForm(const QString& typed);

} // namespace till
