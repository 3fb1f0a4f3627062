// The shop database connection and the access routines every subsystem uses.
#pragma once
#include <QList>
#include <QMap>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include "core/error.h"
#include "database/shopfile.h"

namespace till {

// Where the program's folders are: $TILL_HOME, or the folder holding the program.
QString tillHome();
QString tillPath(const QString& relative); // tillHome() + "/" + relative

// Which database to open: a SQLite file or a PostgreSQL server.
struct DbTarget {
    enum Kind { Sqlite, Postgres } kind = Sqlite;
    QString path; // SQLite file
    QString host; // PostgreSQL host or socket folder
    int port = 5432;
    QString user;
    QString password;
    QString database;

    // A file path, or a "postgresql://user:pwd@host:port/db?host=/dir" URI.
    static DbTarget parse(const QString& text);
    // data/database.url when present, else data/jxc.db under tillHome().
    static DbTarget forTillHome();
    QString describe() const;
};

class Db {
  public:
    // Opens the process's one connection (closing any earlier one). Throws a fatal OpenError
    // saying why when it cannot be opened.
    static void open(const DbTarget& target);
    // Opens the till's shop database. A SQLite file is first inspected read-only (shopfile.h):
    // missing, unwritable, foreign or damaged files are refused with their own OpenError before
    // anything is written; a server database without the shop's tables is refused too.
    static void openShop(const DbTarget& target, const ShopFileCheck& check = {});
    static void close();
    // Names the process's database without connecting to it: a till that starts on its offline copy
    // because the server did not answer connects later.
    static void adoptTarget(const DbTarget& target);
    static bool isOpen();
    static bool isPostgres();
    static const DbTarget& target();
    static QSqlDatabase connection();
    // A second, independent connection to the same database (tests of several tills, benches).
    static QSqlDatabase openExtra(const QString& name);
    // Makes the calling thread's access routines use the named extra connection
    // (empty: the main one). Each thread of a test that plays several tills calls this.
    static void useForThisThread(const QString& name);
    // Opens (or opens again) a named connection to another database than the process's: the
    // till's offline copy beside the server, or the server beside the copy. A thread routes its
    // access routines to it with useForThisThread; isPostgres() then answers for that database.
    // Throws OpenError like open().
    static QSqlDatabase openNamed(const QString& name, const DbTarget& target);
    // Closes and forgets a connection made by openExtra or openNamed.
    static void closeNamed(const QString& name);
    // The connection the calling thread's routines use (empty: the main one).
    static QString connectionName();
    // The calling thread's server went away and could not be reached again yet.
    static bool connectionLost();
};

// The access routines. Values always travel as bound parameters ("?" in the text).
// A failure raises TillError with the database's text, or DbError (dberror.h) with a sentence when
// the server went away or the engine could not write (full disk, locked, read-only, damaged); the
// statement and the driver's text go to data/till.log. A connection lost on PostgreSQL is opened
// again by the next statement outside a transaction; a read or a "begin" that met the loss is run
// once more on the new connection, a write never is.
QString getFirstValue(const QString& sql, const QVariantList& params = {});
// Runs a statement; returns the number of rows it changed.
int execSql(const QString& sql, const QVariantList& params = {});
// Runs a select and hands back the open query positioned before its first row.
QSqlQuery openSelect(const QString& sql, const QVariantList& params = {});
// A selected row as text by lower-case column name (valueText), as lists and reports show it.
using TextRow = QMap<QString, QString>;
using TextRows = QList<TextRow>;
// Runs a select and reads every row it answers.
TextRows selectRows(const QString& sql, const QVariantList& params = {});
// A select's rows as the database gave them: the lower-case column names in order (a name may
// stand twice) and each row's values in the same order.
struct ValueRows {
    QStringList names;
    QVector<QVector<QVariant>> rows;
};
ValueRows selectValueRows(const QString& sql, const QVariantList& params = {});
// Inserts one row from column/value pairs; returns the new row's id when the table has one.
qint64 insertRow(const QString& table, const QVariantMap& values);
// Inserts a row, answering false instead of raising when a unique key already holds it.
// Inside a transaction the failed insert leaves the rest of the transaction intact.
bool tryInsertRow(const QString& table, const QVariantMap& values, qint64* id = nullptr);
bool isDuplicateKey(const TillError& e);
// Like getFirstValue, but a failing statement answers empty instead of raising (probes).
QString probeFirstValue(const QString& sql, const QVariantList& params = {});

// The text form of a stored value: NULL is empty, numbers in their shortest form.
QString valueText(const QVariant& v);
// The number of a stored value: NULL (an absent sum, an empty column) is 0.
double numOf(const QVariant& v);
// `text` as a value to bind: a null QString would reach the database as NULL, this never does.
QString bindText(const QString& text);

// A `like` pattern that finds `text` anywhere, with % and _ matching themselves.
// Use with "like ? escape '\\'" (see kLikeEscape).
QString likeContains(const QString& text);
QString likePrefix(const QString& text);
extern const char* const kLikeEscape; // " escape '\\'"

// One business operation's transaction: BEGIN IMMEDIATE on SQLite. Guards nest; only the
// outermost commits, and any guard left without commit rolls the whole operation back.
class Transaction {
  public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    static bool active();

  private:
    bool done_ = false;
    bool outer_ = false;
};

// On PostgreSQL, serialises postings that walk running balances (held until commit).
// On SQLite the write transaction already does.
void lockForPosting(const QString& what);
// The shared side of the same lock: holders wait for a posting under `what` and let each other pass.
void lockForPostingShared(const QString& what);

} // namespace till
