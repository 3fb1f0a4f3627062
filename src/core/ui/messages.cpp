// Message boxes with the till's titles, placed above their window, keeping the keys typed behind them; the test hook.
#include "core/ui/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

#include "core/error.h"
#include "core/ui/boxkeys.h"

namespace till {

namespace {
MessageHook& hook()
{
    static MessageHook h;
    return h;
}
const QString kNoticeTitle = QStringLiteral("系统提示");
const QString kQuestionTitle = QStringLiteral("信息提醒");

// The window a box belongs to: the caller's, else the box or modal dialog on top, else the active window.
QWidget* ownerWindow(QWidget* parent)
{
    if (parent)
        return parent->window();
    if (QWidget* box = openBox())
        return box;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QMessageBox::StandardButton runMessageBox(QWidget* parent, const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    QWidget* owner = ownerWindow(parent);
    auto* box = new QMessageBox(QMessageBox::Information, title, text, buttons, owner);
    // A box over an always-on-top window (log-in, screen lock) must be always-on-top too, or a
    // window manager that stacks by that hint alone keeps it hidden behind its own window.
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->setDefaultButton(defaultButton);
    box->setEscapeButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                         : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                               : QMessageBox::Ok);
    const BoxKeys keys = buttons == QMessageBox::Ok ? BoxKeys::Notice : BoxKeys::Question;
    return static_cast<QMessageBox::StandardButton>(runBox(box, keys, true));
}
} // namespace

void setMessageHook(MessageHook h)
{
    hook() = std::move(h);
}

void showNotice(QWidget* parent, const QString& text)
{
    if (hook()) {
        hook()(kNoticeTitle, text);
        return;
    }
    runMessageBox(parent, kNoticeTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool askYesNo(QWidget* parent, const QString& text)
{
    if (hook())
        return hook()(kQuestionTitle, text) == Answer::Yes;
    // No is the default: an Enter meant for something else never changes data.
    return runMessageBox(parent, kQuestionTitle, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

bool askYesNoYesDefault(QWidget* parent, const QString& text)
{
    if (hook())
        return hook()(kQuestionTitle, text) == Answer::Yes;
    return runMessageBox(parent, kQuestionTitle, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

Answer askYesNoCancel(QWidget* parent, const QString& text)
{
    if (hook())
        return hook()(kQuestionTitle, text);
    // Here No discards (the basket when leaving): a stray Enter must only cancel.
    const auto r = runMessageBox(parent, kQuestionTitle, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::Cancel);
    return r == QMessageBox::Yes ? Answer::Yes : r == QMessageBox::No ? Answer::No : Answer::Cancel;
}

bool showError(QWidget* parent, const std::exception& e)
{
    const ErrorReport r = reportFor(e);
    showNotice(parent, r.text);
    return r.quit;
}

} // namespace till
