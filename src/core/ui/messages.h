// The till's message boxes: notices "系统提示" and questions "信息提醒", one helper each.
#pragma once
#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace till {

enum class Answer { Yes, No, Cancel, Ok };

// Every box is parented to the window it speaks for (the active window when none is given) and
// stays above it, also under window managers that stack by hints only. A scan (characters and
// Enter from the scanner) that arrives while a box is open neither answers it nor is lost: it is
// handed to the queued-scan receiver once the box has closed.
void showNotice(QWidget* parent, const QString& text);       // "系统提示", OK, information icon
bool askYesNo(QWidget* parent, const QString& text);         // "信息提醒", Yes/No, No is the default
Answer askYesNoCancel(QWidget* parent, const QString& text); // "信息提醒", Yes/No/Cancel, Cancel is the default
// Shows an error through the application-wide rule; answers true when the program must end.
bool showError(QWidget* parent, const std::exception& e);

// Where scans typed into an open box over `owner` go after it closed (the selling window's entry
// box). Scans typed into boxes over other windows, and all of them once `owner` is destroyed, are
// dropped.
using ScanReceiver = std::function<void(const QString& text)>;
void setQueuedScanReceiver(QObject* owner, ScanReceiver receiver);

// Tests answer message boxes here instead of clicking: the hook gets the title and the text
// and gives the answer (Ok for notices). Without a hook real boxes are shown.
using MessageHook = std::function<Answer(const QString& title, const QString& text)>;
void setMessageHook(MessageHook hook);

} // namespace till
