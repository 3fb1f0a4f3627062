// The instance lock file and the process formats.
#include "shell/startup.h"

#include <QDir>
#include <QLocale>
#include <QLockFile>

#include "database/db.h"

namespace till {

SingleInstance::SingleInstance(const QString& dataDir)
{
    const QString dir = dataDir.isEmpty() ? tillPath(QStringLiteral("data")) : dataDir;
    QDir().mkpath(dir);
    path_ = QDir(dir).filePath(QStringLiteral("till.lock"));
    lock_ = std::make_unique<QLockFile>(path_);
    // A lock is never stale by age: a till runs for days. A lock left by a crashed copy is
    // still taken over, because QLockFile checks whether its process is alive.
    lock_->setStaleLockTime(0);
    held_ = lock_->tryLock(0);
    // Only a copy that holds the lock stops this one. A lock file that cannot be written at all
    // (a read-only program folder) says nothing about other copies, and must not keep the till
    // from starting without a word.
    acquired_ = held_ || lock_->error() != QLockFile::LockFailedError;
}

SingleInstance::~SingleInstance()
{
    if (held_)
        lock_->unlock();
}

void prepareProcessFormats()
{
    QLocale::setDefault(QLocale::c());
}

} // namespace till
