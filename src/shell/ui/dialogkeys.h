// What every till dialog shares: keys seen before the controls, the dialog font size, refused characters.
#pragma once
#include <QObject>
#include <QString>
#include <QValidator>
#include <functional>

class QKeyEvent;
class QWidget;

namespace till {

// Shows a window every key pressed in it (in any of its controls) before the control gets it.
// The handler answers true when it used the key up.
class KeyPreview : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<bool(QKeyEvent*)>;
    KeyPreview(QWidget* window, Handler handler);
    ~KeyPreview() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    Handler handler_;
};

bool isEnterKey(const QKeyEvent* e);

// Sets the window's font to session().fontSize points (nothing while it is 0).
void applyFontSize(QWidget* window);

// Refuses the characters ! " % & ' , = ? @ [ \ ] ^ as they are typed (or pasted).
class RefusedCharsValidator : public QValidator {
    Q_OBJECT
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    static bool isRefused(QChar c);
};

// A font for Chinese captions: the named family, else a CJK family the system has.
QFont chineseFont(const QString& preferred, int pixelSize, bool bold);

} // namespace till
