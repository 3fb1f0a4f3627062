// Message boxes with the till's titles, placed above their window, guarded against scans; the test hook.
#include "core/ui/messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <utility>

#include "core/error.h"

namespace till {

namespace {
MessageHook& hook()
{
    static MessageHook h;
    return h;
}
struct Receiver {
    QPointer<QObject> owner;
    ScanReceiver fn;
};
Receiver& receiver()
{
    static Receiver r;
    return r;
}
const QString kNoticeTitle = QStringLiteral("系统提示");
const QString kQuestionTitle = QStringLiteral("信息提醒");

// A scanner types a whole code within a few milliseconds and ends it with Enter; a person
// answering a box presses one key. Characters not followed by Enter within this pause were
// typed by hand and reach the box after all (so a button's letter still answers it).
constexpr int kHumanPauseMs = 300;

bool isTextKey(const QKeyEvent* k)
{
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (k->key() == Qt::Key_Space || k->text().isEmpty())
        return false;
    return k->text().at(0).isPrint();
}

bool isEnter(const QKeyEvent* k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

// Watches the keys meant for one open box: characters are held back, and Enter after them
// completes a scan, which is kept for later instead of pressing the box's default button.
class ScanGuard : public QObject {
  public:
    explicit ScanGuard(QWidget* box) : box_(box)
    {
        pause_.setSingleShot(true);
        pause_.setInterval(kHumanPauseMs);
        connect(&pause_, &QTimer::timeout, this, &ScanGuard::replay);
        qApp->installEventFilter(this);
    }
    ~ScanGuard() override { qApp->removeEventFilter(this); }
    QStringList scans;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (replaying_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != box_)
            return false;
        auto* k = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyRelease)
            return swallowedKeys_.remove(k->key());
        if (isTextKey(k)) {
            held_.append(Held{k->key(), k->modifiers(), k->text()});
            swallowedKeys_.insert(k->key());
            pause_.start();
            return true;
        }
        if (isEnter(k) && !held_.isEmpty()) {
            QString text;
            for (const Held& h : std::as_const(held_))
                text += h.text;
            held_.clear();
            pause_.stop();
            scans.append(text);
            swallowedKeys_.insert(k->key());
            return true;
        }
        return false;
    }

  private:
    struct Held {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    void replay()
    {
        const QList<Held> keys = std::exchange(held_, {});
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != box_)
            target = box_;
        replaying_ = true;
        for (const Held& h : keys) {
            QKeyEvent press(QEvent::KeyPress, h.key, h.modifiers, h.text);
            QCoreApplication::sendEvent(target, &press);
            if (!box_->isVisible())
                break;
        }
        replaying_ = false;
    }

    QWidget* box_;
    QTimer pause_;
    QList<Held> held_;
    QSet<int> swallowedKeys_;
    bool replaying_ = false;
};

// The window a box belongs to: the caller's, else an open modal dialog, else the active window.
QWidget* ownerWindow(QWidget* parent)
{
    if (parent)
        return parent->window();
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QMessageBox::StandardButton runBox(QWidget* parent, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QWidget* owner = ownerWindow(parent);
    QMessageBox box(QMessageBox::Information, title, text, buttons, owner);
    // A box over an always-on-top window (log-in, screen lock) must be always-on-top too, or a
    // window manager that stacks by that hint alone keeps it hidden behind its own window.
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Modal to its own window only: an application-modal box over a dialog whose owner is hidden
    // (the log-in over the selling window) froze the program under a kiosk window manager, Qt
    // waiting forever while it handed the focus on to the box.
    if (owner)
        box.setWindowModality(Qt::WindowModal);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                        : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                              : QMessageBox::Ok);
    // Once mapped, the box asks to be raised and to take the keys.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    QStringList scans;
    int r = 0;
    {
        ScanGuard guard(&box);
        r = box.exec();
        scans = guard.scans;
    }
    // Only scans typed over the receiver's own window are its lookups: keys typed into a box over
    // the log-in or any other dialog (a password, say) never reach the entry box.
    const Receiver& to = receiver();
    if (to.owner && to.owner.data() == owner && to.fn)
        for (const QString& scan : std::as_const(scans))
            to.fn(scan);
    return static_cast<QMessageBox::StandardButton>(r);
}
} // namespace

void setMessageHook(MessageHook h)
{
    hook() = std::move(h);
}

void setQueuedScanReceiver(QObject* owner, ScanReceiver fn)
{
    receiver() = Receiver{owner, std::move(fn)};
}

void showNotice(QWidget* parent, const QString& text)
{
    if (hook()) {
        hook()(kNoticeTitle, text);
        return;
    }
    runBox(parent, kNoticeTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool askYesNo(QWidget* parent, const QString& text)
{
    if (hook())
        return hook()(kQuestionTitle, text) == Answer::Yes;
    // No is the default: an Enter meant for something else never changes data.
    return runBox(parent, kQuestionTitle, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

Answer askYesNoCancel(QWidget* parent, const QString& text)
{
    if (hook())
        return hook()(kQuestionTitle, text);
    // Here No discards (the basket when leaving): a stray Enter must only cancel.
    const auto r = runBox(parent, kQuestionTitle, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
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
