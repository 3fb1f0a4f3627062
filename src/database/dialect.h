// The SQL functions our statements rely on, made to behave the same on SQLite and PostgreSQL.
#pragma once
#include <QSqlDatabase>
#include <QStringList>

namespace till {

// datediff(unit, a, b) with units 'd' (days), 'm' (months), 'ww' (Sunday-started weeks),
// 'yyyy' (years) between the dates a and b ("yyyy-MM-dd..." texts); NULL when either is not a date.
// round(x[, n]) half away from zero on the decimal digits.
void registerSqliteFunctions(QSqlDatabase& db);
// The statements that create the same functions on a PostgreSQL database.
QStringList postgresFunctionDdl();

// The same rule in C++ (used by the SQLite functions and by tests).
QVariant jetDateDiff(const QString& unit, const QString& a, const QString& b);

} // namespace till
