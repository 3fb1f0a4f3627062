// Message boxes with the till's titles, and the hook tests answer them through.
#include "shell/ui/messages.h"

#include <QApplication>
#include <QMessageBox>

#include "core/error.h"

namespace till {

namespace {
// The hook is a function-local static, so it is built on first use and every function below reads
// the same one. While it is empty, real message boxes are shown.
MessageHook& hook()
{
    static MessageHook h;
    return h;
}
const QString kNoticeTitle = QStringLiteral("系统提示");
const QString kQuestionTitle = QStringLiteral("信息提醒");
} // namespace

// Once a hook is installed, every notice and question below goes to it instead of opening a
// QMessageBox. Installing an empty hook brings the boxes back.
void setMessageHook(MessageHook h)
{
    hook() = std::move(h);
}

void showNotice(QWidget* parent, const QString& text)
{
    // With a hook set, the notice goes to it with its title and no box opens. The hook's answer is
    // ignored for notices.
    if (hook()) {
        hook()(kNoticeTitle, text);
        return;
    }
    QMessageBox::information(parent, kNoticeTitle, text, QMessageBox::Ok);
}

namespace {
// Questions are information boxes too, only with other buttons; Yes is the default.
QMessageBox::StandardButton ask(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Information, kQuestionTitle, text, buttons, parent);
    box.setDefaultButton(QMessageBox::Yes);
    const int r = box.exec();
    return static_cast<QMessageBox::StandardButton>(r);
}
} // namespace

bool askYesNo(QWidget* parent, const QString& text)
{
    // Only Answer::Yes from the hook counts as yes. No and Cancel both give false.
    if (hook())
        return hook()(kQuestionTitle, text) == Answer::Yes;
    return ask(parent, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Answer askYesNoCancel(QWidget* parent, const QString& text)
{
    if (hook())
        return hook()(kQuestionTitle, text);
    const auto r = ask(parent, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Yes and No map across directly. Any other result of exec() becomes Answer::Cancel, including
    // a box closed without pressing a button.
    return r == QMessageBox::Yes ? Answer::Yes : r == QMessageBox::No ? Answer::No : Answer::Cancel;
}

bool showError(QWidget* parent, const std::exception& e)
{
    // reportFor decides both the text and whether the program must end. The text is shown like any
    // notice, so a hook catches it too, and the caller gets the quit flag.
    const ErrorReport r = reportFor(e);
    showNotice(parent, r.text);
    return r.quit;
}

} // namespace till
