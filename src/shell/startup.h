// Start-up preparation: one running copy per program folder, and process-wide formats.
#pragma once
#include <QString>
#include <memory>

class QLockFile;

namespace till {

// Holds the program folder's instance lock for as long as it lives. A second copy started on the
// same folder cannot take it and must end at once; copies on other folders run side by side.
class SingleInstance {
  public:
    // Tries the lock file in `dataDir` (tillHome()/data when empty).
    explicit SingleInstance(const QString& dataDir = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another copy holds the folder's lock.
    bool acquired() const { return acquired_; }
    // The lock file this copy holds or tried.
    QString lockPath() const { return path_; }

  private:
    std::unique_ptr<QLockFile> lock_;
    QString path_;
    bool acquired_ = false;
    bool held_ = false; // this copy holds the lock file
};

// Dates become text only through fmtDateTime; the default locale is fixed so that nothing
// formats a date or number from the system's settings by accident.
void prepareProcessFormats();

} // namespace till
