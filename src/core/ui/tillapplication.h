// The application object: every error that reaches the event loop is shown by the one rule.
#pragma once
#include <QApplication>
#include <exception>

namespace till {

class TillApplication : public QApplication {
    Q_OBJECT
  public:
    TillApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // An unusable database ends the program after "数据库格式不可识别！..."; anything else is
    // shown lower-cased in "系统提示" and the program goes on.
    void handleError(const std::exception& e);
    // A fatal error was shown and the program is ending.
    bool fatalErrorSeen() const { return fatal_; }

  private:
    bool fatal_ = false;
};

// handleError of the running TillApplication (shown with showError when the application is a plain one).
// Answers true when the program must end.
bool reportUncaught(const std::exception& e);

} // namespace till
