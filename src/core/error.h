// The error every business routine raises: it carries the text to show the cashier.
#pragma once
#include <QString>
#include <stdexcept>

namespace till {

class TillError : public std::runtime_error {
  public:
    explicit TillError(const QString& message, bool fatal = false)
        : std::runtime_error(message.toStdString()), message_(message), fatal_(fatal)
    {
    }
    const QString& message() const { return message_; }
    // The shop database itself is unusable: the program must end.
    bool fatal() const { return fatal_; }

  private:
    QString message_;
    bool fatal_;
};

// A failure already put in the cashier's words (a start-up cause, a lost server, a full disk): shown
// exactly as written, never lower-cased; `fatal` ends the program after the box.
class PlainError : public TillError {
  public:
    explicit PlainError(const QString& message, bool fatal = false) : TillError(message, fatal) {}
};

// What the application-wide handler does with an error it receives.
struct ErrorReport {
    QString text;      // the text to show in "系统提示"
    bool quit = false; // end the program after showing it
};
ErrorReport reportFor(const QString& message, bool fatal);
ErrorReport reportFor(const std::exception& e);

extern const char* const kDatabaseUnreadable; // "数据库格式不可识别！\r\n\r\n系统将退出！"

} // namespace till
