// Message boxes answered by the test instead of a person, with what they said.
#pragma once
#include <QStringList>

#include "shell/ui/messages.h"

namespace till::test {

// Records the title and text of every message box while it lives, and answers each with `answer`
// (notices take it as their OK).
class MessageLog {
  public:
    explicit MessageLog(Answer answer = Answer::Ok)
    {
        setMessageHook([this, answer](const QString& title, const QString& text) {
            titles << title;
            texts << text;
            return answer;
        });
    }
    ~MessageLog() { setMessageHook({}); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList titles;
    QStringList texts;
};

} // namespace till::test
