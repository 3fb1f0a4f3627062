// SQLite functions registered on each connection and their PostgreSQL twins.
#include "database/dialect.h"

#include <QDate>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

#include "core/clock.h"
#include "core/numbers.h"

namespace till {

namespace {

// Days since an epoch, so week starts can be compared.
qint64 weekStart(const QDate& d)
{
    // Qt numbers Monday 1 to Sunday 7, so % 7 makes Sunday 0 and every day steps back to its own
    // week's Sunday: a Wednesday (3) moves back three days. Two results therefore always differ by
    // a multiple of 7.
    return d.toJulianDay() - (d.dayOfWeek() % 7); // Sunday starts the week
}

QString textArg(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)));
}

// Backs datediff(unit, a, b) with jetDateDiff's argument order, turning its null QVariant (bad
// date or unknown unit) into SQL NULL.
void sqliteDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QVariant r = jetDateDiff(textArg(argv[0]), textArg(argv[1]), textArg(argv[2]));
    if (r.isNull())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, r.toLongLong());
}

void sqliteRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // Either argument being NULL gives NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The one-argument form rounds to 0 decimals.
    const int n = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    sqlite3_result_double(ctx, roundTo(sqlite3_value_double(argv[0]), n));
}

} // namespace

QVariant jetDateDiff(const QString& unitText, const QString& a, const QString& b)
{
    const QDate da = parseDate(a);
    const QDate db = parseDate(b);
    if (!da.isValid() || !db.isValid())
        return QVariant();
    // Units match without case, so 'D' also counts days; the PostgreSQL twin lowers the unit too.
    const QString unit = unitText.toLower();
    if (unit == QLatin1String("d"))
        return QVariant(qint64(da.daysTo(db)));
    // Counts month boundaries crossed, not whole months elapsed: 2024-01-31 to 2024-02-01 gives
    // (2024*12+2)-(2024*12+1) = 1.
    if (unit == QLatin1String("m"))
        return QVariant(qint64((db.year() * 12 + db.month()) - (da.year() * 12 + da.month())));
    // Counts Sunday boundaries crossed: Saturday 2024-06-01 to Sunday 2024-06-02 gives 1.
    if (unit == QLatin1String("ww"))
        return QVariant(qint64((weekStart(db) - weekStart(da)) / 7));
    if (unit == QLatin1String("yyyy"))
        return QVariant(qint64(db.year() - da.year()));
    // Any other unit gives NULL, as the PostgreSQL CASE without ELSE does.
    return QVariant();
}

void registerSqliteFunctions(QSqlDatabase& db)
{
    const QVariant h = db.driver()->handle();
    // The QSQLITE driver hands out the sqlite3 pointer inside a QVariant; a null pointer registers
    // nothing.
    auto* handle = *static_cast<sqlite3* const*>(h.data());
    if (!handle)
        return;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(handle, "datediff", 3, flags, nullptr, sqliteDateDiff, nullptr, nullptr, nullptr);
    // Registering round for one and for two arguments replaces SQLite's built-in round of the same
    // arity, on this connection only.
    sqlite3_create_function_v2(handle, "round", 1, flags, nullptr, sqliteRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "round", 2, flags, nullptr, sqliteRound, nullptr, nullptr, nullptr);
}

QStringList postgresFunctionDdl()
{
    // till_date reads the first ten characters only when the text starts in the yyyy-MM-dd shape,
    // else NULL, so datediff is NULL on non-dates as in C++; extract(dow) counts Sunday as 0,
    // matching weekStart. This round returns numeric, not double.
    return {
        QStringLiteral("create extension if not exists citext"),
        QStringLiteral(
            "create or replace function till_date(t text) returns date language sql immutable as $$ "
            "select case when t ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' then to_date(substr(t,1,10),'YYYY-MM-DD') end $$"),
        QStringLiteral("create or replace function datediff(unit text, a text, b text) returns bigint language sql "
                       "immutable as $$ "
                       "select case lower(unit) "
                       "when 'd' then (till_date(b) - till_date(a))::bigint "
                       "when 'm' then ((extract(year from till_date(b))*12 + extract(month from till_date(b))) "
                       "  - (extract(year from till_date(a))*12 + extract(month from till_date(a))))::bigint "
                       "when 'ww' then (((till_date(b) - extract(dow from till_date(b))::int) "
                       "  - (till_date(a) - extract(dow from till_date(a))::int)) / 7)::bigint "
                       "when 'yyyy' then (extract(year from till_date(b)) - extract(year from till_date(a)))::bigint "
                       "end $$"),
        // numeric rounding is already half away from zero on the decimal digits
        QStringLiteral("create or replace function round(x double precision, n integer) returns numeric "
                       "language sql immutable as $$ select round(x::numeric, n) $$"),
    };
}

} // namespace till
