// Start-up preparation: one running copy per program folder, and process-wide formats.
#pragma once
#include <QString>

namespace till {

// Holds the program folder's instance lock for as long as it lives: an operating-system lock
// (flock) on data/till.lock, which dies with its process, so a crashed copy leaves nothing to
// clean up. A second copy started on the same folder cannot take it and must end at once;
// copies on other folders run side by side. The lock file also tells whether the last run ended
// cleanly: a running copy keeps its process id in it and empties it when it ends.
class SingleInstance {
  public:
    enum class State {
        Held,         // this copy holds the lock
        HeldByOther,  // another copy runs on this folder
        NoLockFolder, // no lock file can be made (read-only program folder): the till runs unlocked
        Failed,       // the lock could not be taken for another reason: the till must say why and end
    };

    // Tries the lock file in `dataDir` (tillHome()/data when empty).
    explicit SingleInstance(const QString& dataDir = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    State state() const { return state_; }
    // The till may start: the lock is held, or no lock can exist in this folder.
    bool acquired() const { return state_ == State::Held || state_ == State::NoLockFolder; }
    // Why the lock failed (State::Failed), in the till's words.
    QString failureMessage() const { return failure_; }
    // The last run on this folder ended without closing (a crash, a power cut), or that cannot be
    // known because no lock file could be used.
    bool previousRunUnclean() const { return unclean_; }
    // The lock file this copy holds or tried.
    QString lockPath() const { return path_; }

  private:
    QString path_;
    int fd_ = -1;
    State state_ = State::Failed;
    QString failure_;
    bool unclean_ = true;
};

// Dates become text only through fmtDateTime; the default locale is fixed so that nothing
// formats a date or number from the system's settings by accident.
void prepareProcessFormats();

} // namespace till
