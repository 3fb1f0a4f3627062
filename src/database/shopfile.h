// Why the shop database cannot be used: each start-up cause with its own message, found before anything is written.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "core/error.h"

namespace till {

struct DbTarget;

enum class OpenFailure {
    FileMissing,
    FolderMissing,
    NoPermission, // the file or its folder cannot be read or written
    NotShopDb,    // an empty file, another program's database, a server database without shop tables
    Unreadable,   // the engine cannot read the file at all
    Damaged,
    ServerUnreachable,
    LoginRefused,
    ServerDbMissing,
};

// The shop database cannot be opened: the program ends after showing the message.
class OpenError : public PlainError {
  public:
    OpenError(OpenFailure cause, const QString& message) : PlainError(message, true), cause_(cause) {}
    OpenFailure cause() const { return cause_; }

  private:
    OpenFailure cause_;
};

// The message for a cause; `what` is the file or folder (SQLite), or the target (PostgreSQL).
QString openFailureMessage(OpenFailure cause, const DbTarget& target, const QString& what = QString());
[[noreturn]] void refuseOpen(OpenFailure cause, const DbTarget& target, const QString& what = QString());

// How long the start-up check may take before it is cut short (large files).
struct ShopFileCheck {
    bool uncleanEnd = false; // the last run did not end cleanly: the check gets more time
    int cleanBudgetMs = 2000;
    int uncleanBudgetMs = 20000;
    bool inspected = false; // inspectShopFile has already looked at the file (during the splash)
    int budgetMs() const { return uncleanEnd ? uncleanBudgetMs : cleanBudgetMs; }
};

// Looks at a SQLite shop file through a read-only connection: the folder and file are there and
// may be written, the file is a database the engine reads, it holds the shop's tables and
// `pragma quick_check` finds no damage within the time budget. Throws OpenError; writes nothing
// to the file. `shopFound`, when given, is called once the file is known to be a shop database,
// before the quick check: what may go on alongside the check starts there.
void inspectShopFile(const QString& path, const ShopFileCheck& check = {}, const std::function<void()>& shopFound = {});

// What `pragma integrity_check` (full) or `pragma quick_check` reports for a SQLite file, opened
// read-only; empty when the file is sound. A file the engine cannot read at all gives its error.
QStringList integrityProblems(const QString& path, bool full);

// Why a PostgreSQL connection could not be made: the server is not reachable, it refuses the
// login, or the login works but the database is not there.
OpenFailure diagnoseServer(const DbTarget& target);

// Signs beside the file that a writer ended without closing it (a write-ahead log or a rollback
// journal left behind).
bool leftoversOfUncleanEnd(const QString& path);

} // namespace till
