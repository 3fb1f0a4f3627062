// Telling the cashier of a failed backup.
#include "shell/ui/backupnotice.h"

#include <QTimer>
#include <QWidget>

#include "core/ui/messages.h"
#include "database/backup.h"

namespace till {

BackupNotices::BackupNotices(BackupScheduler* backups, QWidget* window, std::function<bool()> idle, int retryMs)
    : QObject(window), backups_(backups), window_(window), idle_(std::move(idle)), retry_(new QTimer(this))
{
    retry_->setInterval(retryMs);
    connect(retry_, &QTimer::timeout, this, &BackupNotices::tryShow);
    connect(backups_, &BackupScheduler::noticeDue, this, &BackupNotices::tryShow);
    // A notice left from the last run waits for the first idle moment.
    QTimer::singleShot(0, this, &BackupNotices::tryShow);
}

void BackupNotices::tryShow()
{
    if (!backups_->noticePending()) {
        retry_->stop();
        return;
    }
    if (showing_ || !window_ || !idle_()) {
        retry_->start();
        return;
    }
    retry_->stop();
    const QString text = backups_->takeNotice();
    if (text.isEmpty())
        return;
    showing_ = true;
    showNotice(window_, text);
    showing_ = false;
}

} // namespace till
