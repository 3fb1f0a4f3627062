// The till's message boxes: notices "系统提示" and questions "信息提醒", one helper each.
#pragma once
#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace till {

enum class Answer { Yes, No, Cancel, Ok };

// Every box is parented to the window it speaks for (the active window when none is given) and
// stays above it, also under window managers that stack by hints only. Keys typed while a box is
// open are taken as runBox (boxkeys.h) says: a scan neither answers it nor is lost.
void showNotice(QWidget* parent, const QString& text); // "系统提示", OK, information icon
bool askYesNo(QWidget* parent, const QString& text);   // "信息提醒", Yes/No, No is the default
// The same with Yes as the default, where going on is what the cashier almost always wants and changes no data.
bool askYesNoYesDefault(QWidget* parent, const QString& text);
Answer askYesNoCancel(QWidget* parent, const QString& text); // "信息提醒", Yes/No/Cancel, Cancel is the default
// Shows an error through the application-wide rule; answers true when the program must end.
bool showError(QWidget* parent, const std::exception& e);

// Tests answer message boxes here instead of clicking: the hook gets the title and the text
// and gives the answer (Ok for notices). Without a hook real boxes are shown.
using MessageHook = std::function<Answer(const QString& title, const QString& text)>;
void setMessageHook(MessageHook hook);

} // namespace till
