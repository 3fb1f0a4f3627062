// Backups of the SQLite shop file: a checked copy written beside the till, the rotation of the backup
// folders, restoring a backup, and the schedule the running till keeps (handover, close, every few hours).
#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <thread>

class QTimer;

namespace till {

// The till's backup settings, columns of jxc_poscs; a missing, empty or non-positive value takes its default.
struct BackupSettings {
    int intervalHours = 4; // pos_bfjg: hours between two backups while the till runs
    QString secondFolder;  // pos_bfml: a second folder (USB stick, network share) that gets every backup too
    int keepDays = 7;      // pos_bfts: the newest backup of each of this many last days is kept
    int keepWeeks = 8;     // pos_bfzs: and the newest of each of this many last weeks
};
// Reads the first row of jxc_poscs; a database without the columns (not yet upgraded) gives the defaults.
BackupSettings loadBackupSettings();

// What went wrong with one backup; the cashier's notice names it, data/till.log gets the detail.
enum class BackupProblem {
    None,
    FolderMissing,     // the folder is not there (a second folder on a stick that is not plugged in)
    FolderNotWritable, // no new file can be made in it
    DiskFull,
    CheckFailed,      // the copy failed pragma integrity_check and was removed
    SourceUnreadable, // the shop file itself could not be read
    Cancelled,        // a newer backup took its place
    Failed,           // anything else the engine or the file system said
};

struct BackupResult {
    BackupProblem problem = BackupProblem::None;
    QString file;   // the backup's final name (also when it failed)
    QString detail; // the full text of a failure
    qint64 bytes = 0;
    bool ok() const { return problem == BackupProblem::None; }
};

// Writes a copy of the SQLite database `source` as `dest`. The copy is made under a temporary name beside
// `dest` (mode 0600) by the engine's online backup, in steps of a few pages within one read snapshot of the
// source, so writers on the source go on meanwhile; it is then made a plain file (no write-ahead log),
// checked with `pragma integrity_check`, synced to the disk and renamed to `dest`, and the folder is synced.
// A copy that fails its check is removed. `cancel`, when it becomes true, stops the copy between two steps.
BackupResult writeBackupCopy(const QString& source, const QString& dest, const std::atomic_bool* cancel = nullptr);

// The full check of a SQLite file opened read-only: empty when it is sound, else what is wrong.
QStringList backupProblems(const QString& file);

// data/backup under the program folder.
QString backupFolder();
// "jxc-yyyyMMdd-HHmmss.db"
QString backupFileName(const QDateTime& t);
// The time a backup's file name tells; invalid when the name is no backup's.
QDateTime backupTimeOf(const QString& fileName);
// The backups rotation removes from `names` at `now`. Kept are the newest backup of each of the last
// `keepDays` days (today among them) and the newest of each of the last `keepWeeks` weeks (Monday to
// Sunday, this week among them). Backups named after `now` (the clock was set back) are kept and do not
// count; names that are no backup's are not touched.
QStringList backupsToRemove(const QStringList& names, const QDateTime& now, int keepDays, int keepWeeks);
// Applies the rotation to a folder's backups and removes temporary files of copies that never finished
// (older than `partAgeSecs`). Answers the file names removed.
QStringList rotateBackups(const QString& folder, const QDateTime& now, int keepDays, int keepWeeks,
                          qint64 partAgeSecs = 0);

// One backup of the running till: into data/backup and the second folder, each rotated after.
struct BackupRun {
    BackupResult main;   // data/backup
    BackupResult second; // the second folder; problem None with an empty file when there is none
    bool hasSecond = false;
    bool ok() const { return main.ok() && (!hasSecond || second.ok()); }
    bool cancelled() const { return main.problem == BackupProblem::Cancelled; }
    // What the cashier is told when it failed (empty when it did not).
    QString notice() const;
    // The full text for data/till.log.
    QString logText() const;
};
BackupRun runBackup(const QString& source, const QString& folder, const BackupSettings& settings, const QDateTime& now,
                    const std::atomic_bool* cancel = nullptr);

// Copies the checked backup `backup` over the SQLite database `database` (till-db restore). Refused with
// TillError when the backup fails its check or is no shop database, or a till runs on the database's folder
// (it holds data/till.lock there; the lock is held here until the copy is in place, so none starts
// meanwhile). The file replaced is kept beside it as "<name>.before-restore-yyyyMMdd-HHmmss" with its
// write-ahead log, so nothing it held is thrown away. Answers the name the replaced file was kept under
// (empty when there was none).
QString restoreBackup(const QString& backup, const QString& database);

// The till's backups while it runs. One exists per running till on a SQLite shop (none for PostgreSQL,
// whose server keeps its own backups); handover and close reach it through BackupScheduler::instance().
class BackupScheduler : public QObject {
    Q_OBJECT
  public:
    enum class Trigger { Periodic, Handover, Close };
    // `source` is the shop file, `folder` the backup folder (backupFolder() in the till).
    BackupScheduler(const QString& source, const QString& folder, QObject* parent = nullptr);
    ~BackupScheduler() override; // a running backup is cancelled and waited for
    static BackupScheduler* instance();

    // Reads the settings and starts looking once a minute (checkMs) whether a backup is due.
    void start(int checkMs = 60000);
    // Starts a backup on a thread of its own now, or once the running one ended.
    void request(Trigger trigger);
    // The close: waits for a running backup that already holds everything written, else cancels it, then
    // writes the close backup on the calling thread. Nothing is written when the last good backup of this
    // run already holds every change, or when this run wrote nothing at all.
    void runForClose();
    bool busy() const { return worker_.joinable(); }
    const BackupSettings& settings() const { return settings_; }
    QDateTime lastGood() const { return lastGood_; }

    // The notice for the cashier, once a day: non-empty when a backup failed since the last notice and no
    // notice was shown today; taking it counts as shown. The day is kept in data/backup.notice, a notice
    // not yet taken in data/backup.pending (start() reads it: a failed close backup is told at the next start).
    QString takeNotice();
    bool noticePending() const { return !pendingNotice_.isEmpty(); }

  Q_SIGNALS:
    void finished(bool ok);
    // A failure waits to be told to the cashier.
    void noticeDue();

  private:
    void checkDue();
    void launch(Trigger trigger);
    void collect();
    void account(const BackupRun& run, qint64 changesAtStart);

    QString source_, folder_;
    BackupSettings settings_;
    QTimer* timer_ = nullptr;
    std::thread worker_;
    BackupRun result_; // the worker's, read once it is joined
    std::atomic_bool cancel_{false};
    bool again_ = false;
    qint64 changesAtStart_ = -1; // the till's count of written rows when the running backup began
    qint64 lastGoodChanges_ = -1;
    QDateTime lastGood_;
    QDateTime lastAttempt_;
    QString pendingNotice_;
};

// The count of rows the till's own connection has written since it opened (what a backup may be behind of).
qint64 tillWrites();
// Lowers the calling thread's processor and disk priority: a backup thread gives way to the counter.
void giveWayToTheCounter();

} // namespace till
