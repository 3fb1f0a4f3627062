// What every till dialog shares: keys seen before the controls, the dialog font size, refused characters.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QValidator>
#include <functional>
#include <initializer_list>

class QKeyEvent;
class QPushButton;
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
// The keys of a confirm-or-leave dialog: Enter and F5 run `ok`, Esc runs `cancel`. Answers
// whether the key was one of them.
bool okCancelKeys(QKeyEvent* e, const std::function<void()>& ok, const std::function<void()>& cancel);
// Buttons pressed only by a click or the dialog's own keys: Enter never presses them by itself.
void clickOnlyButtons(std::initializer_list<QPushButton*> buttons);
// Enter's move in a dialog with its own field order: the focus goes from `current` to the next
// enabled, visible control of `order`, round to the first after the last.
void focusNextInOrder(const QList<QWidget*>& order, QWidget* current);

// Centres a window on its screen, or on its owner's window (on the screen when it has no owner).
void centreOnScreen(QWidget* window);
void centreOnOwner(QWidget* window);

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
