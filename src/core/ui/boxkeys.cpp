// Boxes modal by the till's own rule, which keeps every key typed behind them; the key-release guard.
#include "core/ui/boxkeys.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <limits>
#include <utility>

namespace till {

namespace {

// A scanner types a code and its Enter a few milliseconds apart; a person takes longer, and answers a
// box only after reading it. A box without fields takes a generous pause (a slow scanner, a busy
// machine): at worst a code typed by hand straight into an Enter is looked up instead of answering. A
// box with fields (a password) takes a short one, so that quick typing there is never taken for a scan.
constexpr qint64 kScanPauseMs = 100;
constexpr qint64 kEntryScanPauseMs = 30;
// A held key is taken as typed by hand once no key has followed it for its pause and this much more
// (the events' own times decide whenever a next key does come).
constexpr int kDecideSlackMs = 40;
// Keys already on their way to a box as it closes are taken for the window beneath for so long, or until
// that window has the keys again.
constexpr int kLingerMs = 1000;

QElapsedTimer& sinceStart()
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return t;
}

// The key's time: the window system's, else (keys sent by the program or a test) the time it arrived.
qint64 stampOf(const QKeyEvent* k)
{
    return k->timestamp() != 0 ? qint64(k->timestamp()) : sinceStart().elapsed();
}

bool isChar(const QKeyEvent* k)
{
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return !k->text().isEmpty() && k->text().at(0).isPrint();
}

bool isEnter(const QKeyEvent* k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

bool isNavigation(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left || key == Qt::Key_Right ||
           key == Qt::Key_Up || key == Qt::Key_Down;
}

TypedKey typedOf(const QKeyEvent* k)
{
    return TypedKey{k->key(), k->modifiers(), k->text()};
}

// The top-level widget an event is for: the widget's window, or the widget a window-system window shows.
QWidget* topLevelOf(QObject* o)
{
    if (o->isWidgetType())
        return static_cast<QWidget*>(o)->window();
    if (o->isWindowType()) {
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget* w : tops)
            if (w->windowHandle() == o)
                return w;
    }
    return nullptr;
}

// Whether `top` is `box` or one of its pop-ups (a combo box's list, say).
bool belongsTo(QWidget* top, const QWidget* box)
{
    for (QWidget* w = top; w; w = w->parentWidget())
        if (w == box)
            return true;
    return false;
}

struct Receiver {
    QPointer<QWidget> owner;
    KeyReceiver fn;
};
Receiver& receiver()
{
    static Receiver r;
    return r;
}

class BoxGuard;
// The boxes open now, the innermost last.
QList<BoxGuard*>& openGuards()
{
    static QList<BoxGuard*> g;
    return g;
}
// Every guard still watching: the open ones and those still taking keys on their way to a closed box.
QList<BoxGuard*>& liveGuards()
{
    static QList<BoxGuard*> g;
    return g;
}

class BoxGuard : public QObject {
  public:
    BoxGuard(QDialog* box, BoxKeys keys, bool deleteBox)
        : QObject(qApp), box_(box), keys_(keys), deleteBox_(deleteBox),
          owner_(box->parentWidget() ? box->parentWidget()->window() : nullptr)
    {
        decide_.setSingleShot(true);
        connect(&decide_, &QTimer::timeout, this, &BoxGuard::typedByHand);
        linger_.setSingleShot(true);
        connect(&linger_, &QTimer::timeout, this, &BoxGuard::finish);
        liveGuards().append(this);
    }
    ~BoxGuard() override { liveGuards().removeOne(this); }

    QDialog* box() const { return box_; }
    bool isOpen() const { return open_; }
    // Keys kept by a box over this one, in their place after what this one kept so far.
    void keep(const QList<TypedKey>& keys) { kept_ += keys; }

    int run()
    {
        int result = 0;
        bool done = false;
        QEventLoop loop;
        const auto finished = connect(box_, &QDialog::finished, &loop, [&](int r) {
            result = r;
            done = true;
            loop.quit();
        });
        const auto gone = connect(box_, &QObject::destroyed, &loop, &QEventLoop::quit);
        open_ = true;
        openGuards().append(this);
        qApp->installEventFilter(this);
        box_->setWindowModality(Qt::NonModal);
        box_->show();
        box_->raise();
        box_->activateWindow();
        // Once mapped, the box asks again to be raised and to take the keys.
        QTimer::singleShot(0, box_, [box = box_] {
            if (box) {
                box->raise();
                box->activateWindow();
            }
        });
        if (!done && box_ && box_->isVisible())
            loop.exec(QEventLoop::DialogExec);
        disconnect(finished);
        disconnect(gone);
        open_ = false;
        openGuards().removeOne(this);
        decide_.stop();
        kept_ += std::exchange(held_, {});
        handOver(std::exchange(kept_, {}));
        if (box_ && owner_) {
            // Keys already on their way to the box go to the window beneath until it has the keys again.
            lingering_ = true;
            linger_.start(kLingerMs);
        } else {
            finish();
        }
        return result;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (sending_ || !box_)
            return false;
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return key(watched, static_cast<QKeyEvent*>(e));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu: {
            if (!open_)
                return false;
            QWidget* top = topLevelOf(watched);
            return top && !belongsTo(top, box_);
        }
        case QEvent::WindowActivate:
            // Once the window beneath has the keys again, nothing more is on its way to the closed box.
            if (lingering_ && watched == owner_)
                QTimer::singleShot(0, this, &BoxGuard::finish);
            return false;
        default:
            return false;
        }
    }

  private:
    bool key(QObject* watched, QKeyEvent* k)
    {
        // A key is seen first by its window, then by the controls it is passed on to: the first
        // sighting decides, the later ones follow it.
        if (k == seen_ && k->key() == seenKey_ && k->timestamp() == seenTime_ && k->type() == seenType_)
            return false;
        QWidget* top = topLevelOf(watched);
        if (!top)
            return false;
        const bool inBox = belongsTo(top, box_);
        bool used = false;
        if (lingering_)
            used = lingerKey(top, k);
        else if (k->type() == QEvent::KeyRelease)
            used = !inBox || swallowed_.remove(k->key());
        else
            used = press(inBox, k);
        if (!used) {
            seen_ = k;
            seenKey_ = k->key();
            seenTime_ = k->timestamp();
            seenType_ = k->type();
        }
        return used;
    }

    bool press(bool inBox, QKeyEvent* k)
    {
        const qint64 at = stampOf(k);
        const qint64 gap = last_ < 0 || at < last_ ? std::numeric_limits<qint64>::max() : at - last_;
        last_ = at;
        const qint64 pause = keys_ == BoxKeys::Entry ? kEntryScanPauseMs : kScanPauseMs;
        const bool inBurst = gap <= pause;
        if (isChar(k)) {
            swallowed_.insert(k->key());
            if (!held_.isEmpty() && !inBurst)
                typedByHand();
            if (keys_ == BoxKeys::Entry) {
                held_.append(typedOf(k));
            } else if (keys_ == BoxKeys::Question && !inBurst && !k->isAutoRepeat() &&
                       (k->key() == Qt::Key_Y || k->key() == Qt::Key_N)) {
                // Y or N by hand answers; followed at once by more keys it starts a scan.
                held_.append(typedOf(k));
            } else {
                kept_ += std::exchange(held_, {});
                kept_.append(typedOf(k));
            }
            lastWasChar_ = true;
            if (!held_.isEmpty())
                decide_.start(int(pause) + kDecideSlackMs);
            return true;
        }
        if (isEnter(k) && lastWasChar_ && inBurst && (keys_ != BoxKeys::Entry || !held_.isEmpty())) {
            // The Enter of a scan: kept with its characters, it never answers the box.
            decide_.stop();
            kept_ += std::exchange(held_, {});
            kept_.append(typedOf(k));
            swallowed_.insert(k->key());
            lastWasChar_ = false;
            return true;
        }
        lastWasChar_ = false;
        typedByHand();
        if (!open_ || !answers(k)) {
            swallowed_.insert(k->key());
            return true;
        }
        if (inBox)
            return false;
        // Typed while the window beneath still had the keys: it answers the box all the same.
        sendTo(box_, typedOf(k), k->timestamp());
        return true;
    }

    bool answers(const QKeyEvent* k) const
    {
        switch (keys_) {
        case BoxKeys::Notice:
            return isEnter(k) || isNavigation(k->key());
        case BoxKeys::Question:
            return isEnter(k) || k->key() == Qt::Key_Escape || isNavigation(k->key());
        case BoxKeys::Entry:
            return true;
        }
        return false;
    }

    // The held keys were typed by hand: a box with fields takes them, a question its answer.
    void typedByHand()
    {
        decide_.stop();
        const QList<TypedKey> keys = std::exchange(held_, {});
        for (const TypedKey& t : keys) {
            if (!open_ || !box_ || !box_->isVisible()) {
                kept_.append(t);
                continue;
            }
            sendTo(box_, t, 0);
        }
    }

    void sendTo(QWidget* window, const TypedKey& t, ulong timestamp)
    {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent press(QEvent::KeyPress, t.key, t.modifiers, t.text);
        press.setTimestamp(timestamp);
        sending_ = true;
        QCoreApplication::sendEvent(target, &press);
        sending_ = false;
    }

    bool lingerKey(QWidget* top, QKeyEvent* k)
    {
        if (!owner_ || !belongsTo(top, box_))
            return false;
        // On its way to the box that just closed: it was meant for the window beneath.
        if (k->type() == QEvent::KeyPress && (isChar(k) || isEnter(k)))
            sendTo(owner_, typedOf(k), k->timestamp());
        return true;
    }

    // What the box kept goes to the box beneath it, else to the receiver of the window beneath.
    void handOver(const QList<TypedKey>& keys)
    {
        if (keys.isEmpty() || !owner_)
            return;
        for (BoxGuard* g : std::as_const(openGuards()))
            if (g->box() == owner_) {
                g->keep(keys);
                return;
            }
        const Receiver& to = receiver();
        if (to.owner && to.owner.data() == owner_ && to.fn)
            to.fn(keys);
    }

  public:
    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        lingering_ = false;
        linger_.stop();
        qApp->removeEventFilter(this);
        if (deleteBox_ && box_)
            delete box_.data();
        deleteLater();
    }

  private:
    QPointer<QDialog> box_;
    const BoxKeys keys_;
    const bool deleteBox_;
    QPointer<QWidget> owner_;
    bool open_ = false;
    bool lingering_ = false;
    bool finished_ = false;
    bool sending_ = false;
    QList<TypedKey> kept_; // keys for the window beneath, in their order
    QList<TypedKey> held_; // keys not yet known to be a scan or typed by hand
    QSet<int> swallowed_;  // keys whose release must not reach the box either
    qint64 last_ = -1;
    bool lastWasChar_ = false;
    QTimer decide_;
    QTimer linger_;
    const QEvent* seen_ = nullptr;
    int seenKey_ = 0;
    ulong seenTime_ = 0;
    QEvent::Type seenType_ = QEvent::None;
};

// Remembers which window saw each key go down; the key's release and its repeats act only there.
class KeyReleaseGuard : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        // Keys from the keyboard reach their window first, before any control of it sees them.
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !e->spontaneous() || !watched->isWindowType())
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        auto* window = static_cast<QWindow*>(watched);
        if (type == QEvent::KeyPress && !k->isAutoRepeat()) {
            pressedIn_.insert(k->key(), window);
            return false;
        }
        const QPointer<QWindow> at = pressedIn_.value(k->key());
        if (type == QEvent::KeyRelease && !k->isAutoRepeat())
            pressedIn_.remove(k->key());
        return at.data() != window;
    }

  private:
    QHash<int, QPointer<QWindow>> pressedIn_;
};

} // namespace

int runBox(QDialog* box, BoxKeys keys, bool deleteWhenDone)
{
    // A box shown again (the supervisor's, kept for the whole run) ends what its last showing still
    // watched.
    const QList<BoxGuard*> live = liveGuards();
    for (BoxGuard* g : live)
        if (g->box() == box && !g->isOpen())
            g->finish();
    auto* guard = new BoxGuard(box, keys, deleteWhenDone);
    return guard->run();
}

QDialog* openBox()
{
    const QList<BoxGuard*>& open = openGuards();
    return open.isEmpty() ? nullptr : open.constLast()->box();
}

void setBoxKeyReceiver(QWidget* owner, KeyReceiver fn)
{
    receiver() = Receiver{owner, std::move(fn)};
}

void installKeyReleaseGuard()
{
    static QPointer<KeyReleaseGuard> guard;
    if (guard || !qApp)
        return;
    guard = new KeyReleaseGuard(qApp);
    qApp->installEventFilter(guard);
}

} // namespace till
