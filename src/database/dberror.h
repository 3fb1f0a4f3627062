// Database failures by cause: what the engine or the server said, turned into the sentence the cashier reads.
#pragma once
#include <QString>

#include "core/error.h"

namespace till {

enum class DbFailure {
    Statement,      // the statement itself was refused (a constraint, a bad column): the driver's text is shown
    ConnectionLost, // the server went away or cannot be reached again
    DiskFull,
    Busy,     // locked by another program or connection
    ReadOnly, // the file or the folder cannot be written
    IoError,
    Damaged,
};

// A failure of the database's surroundings rather than of the statement; the statement and the
// driver's text are in data/till.log.
class DbError : public PlainError {
  public:
    DbError(DbFailure cause, const QString& detail);
    DbFailure cause() const { return cause_; }
    const QString& detail() const { return detail_; }

  private:
    DbFailure cause_;
    QString detail_;
};

// The cause of a failed statement from the engine's code (SQLite result code, PostgreSQL SQLSTATE).
// A PostgreSQL failure without SQLSTATE came from the client library, not the server: it is a lost
// connection when `connectionAlive` (asked by the caller with a trivial statement) says so.
DbFailure classifyDbError(const QString& nativeCode, const QString& text, bool postgres, bool connectionAlive);

QString dbFailureSentence(DbFailure cause);
const char* dbFailureName(DbFailure cause); // for the log

} // namespace till
