// Message boxes answered by the test instead of a person, with what they said.
#pragma once
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include "core/ui/messages.h"

namespace till::test {

// Records the title and text of every message box while it lives. Questions take the answers
// queued in `answers`, in order, and once those are used up `answer`; notices need no answer.
class MessageLog {
  public:
    // A question that finds no queued answer: answered quietly, or with a warning in the test's
    // output as well (for tests that queue an answer for every question they expect).
    enum class Unqueued { Quiet, Warn };

    explicit MessageLog(Answer answer = Answer::Ok, Unqueued unqueued = Unqueued::Quiet) : answer(answer)
    {
        setMessageHook([this, unqueued](const QString& title, const QString& text) {
            titles << title;
            texts << text;
            if (title != QStringLiteral("信息提醒"))
                return Answer::Ok;
            if (!answers.isEmpty())
                return answers.takeFirst();
            if (unqueued == Unqueued::Warn)
                qWarning("unexpected question: %s", qPrintable(text));
            return this->answer;
        });
    }
    ~MessageLog() { setMessageHook({}); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // Forgets the boxes recorded so far.
    void clear()
    {
        titles.clear();
        texts.clear();
    }

    Answer answer;
    QList<Answer> answers;
    QStringList titles;
    QStringList texts;
};

} // namespace till::test
