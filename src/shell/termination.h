// The signals that ask the till to end (SIGTERM of a system shutdown, SIGINT, SIGHUP), turned into an event.
#pragma once
#include <QObject>

class QSocketNotifier;

namespace till {

// While it lives, SIGTERM, SIGINT and SIGHUP no longer kill the process: the handler only writes the
// signal's number into a pipe, and the event loop emits requested() from it, where the till can end
// the way its own exit does (the operation log, the close backup, the lock released last).
class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override; // the default handlers come back
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // A signal has arrived (requested() was emitted).
    bool received() const { return signal_ != 0; }
    int signalNumber() const { return signal_; }

  Q_SIGNALS:
    void requested(int signalNumber);

  private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
    int signal_ = 0;
};

} // namespace till
