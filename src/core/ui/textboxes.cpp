// The application-wide control-character filter of line edits, and their lengths.
#include "core/ui/textboxes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>

#include "core/cleantext.h"

namespace till {

namespace {

const char* const kGuarded = "tillTextBoxGuarded";

// Meets each line edit when it is first polished (before it is shown).
class TextBoxWatch : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish)
            if (auto* box = qobject_cast<QLineEdit*>(watched))
                guardTextBox(box);
        return false;
    }
};

} // namespace

void installTextBoxGuard(QCoreApplication* app)
{
    if (!app || app->property(kGuarded).toBool())
        return;
    app->setProperty(kGuarded, true);
    app->installEventFilter(new TextBoxWatch(app));
}

void guardTextBox(QLineEdit* box)
{
    if (!box || box->property(kGuarded).toBool())
        return;
    box->setProperty(kGuarded, true);
    // textEdited comes with every change the user makes (keys, paste, drop, input method), never
    // with the program's own setText.
    QObject::connect(box, &QLineEdit::textEdited, box, [box](const QString& text) {
        if (!hasControlChars(text))
            return;
        const qsizetype cursor = cleanText(text.left(box->cursorPosition())).size();
        box->setText(cleanText(text));
        box->setCursorPosition(int(cursor));
    });
}

void searchBox(QLineEdit* box)
{
    box->setMaxLength(kSearchBoxLength);
}

} // namespace till
