// The cashier hears of a failed backup once a day, when the counter is idle: never in the middle of a sale.
#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;
class QWidget;

namespace till {

class BackupScheduler;

class BackupNotices : public QObject {
    Q_OBJECT
  public:
    // `idle` answers whether the notice may be shown now (no sale under way, no dialog open).
    BackupNotices(BackupScheduler* backups, QWidget* window, std::function<bool()> idle, int retryMs = 2000);

    // Shows the notice when one is due and the counter is idle; else looks again later.
    void tryShow();

  private:
    BackupScheduler* backups_;
    QPointer<QWidget> window_;
    std::function<bool()> idle_;
    QTimer* retry_;
    bool showing_ = false;
};

} // namespace till
