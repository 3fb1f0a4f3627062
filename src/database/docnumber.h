// Document numbers ("XS24050310003") and serial codes.
#pragma once
#include <QString>
#include <QVariantMap>

namespace till {

// Next number for today / for the date in the first 10 characters of `date`.
// Throws TillError with a clear message once the 99999th number of the prefix and day is used.
QString newDocNumber(const QString& table, const QString& column, const QString& prefix);
QString newDocNumberForDate(const QString& table, const QString& column, const QString& prefix, const QString& date);
// The number after `number` for the same prefix and date (the first of the day after a short one).
QString followingDocNumber(const QString& number);
// True when another operator's document or a reserved or posted sale already holds the number.
bool isDocNumberTaken(const QString& table, const QString& column, const QString& number);
// Numeric maximum of the column plus one, "100001" for an empty table.
QString newSerialCode(const QString& table, const QString& column);
// Writes a document head whose gl_djh is `values["gl_djh"]`; when another till claimed that
// number first, takes the next number for the same prefix and date and tries again, inside
// the caller's transaction. Returns the number the head was written with.
QString claimDocNumber(const QString& table, QVariantMap values);

} // namespace till
