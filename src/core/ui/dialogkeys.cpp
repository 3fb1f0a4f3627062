// Key preview, dialog font size and refused characters.
#include "core/ui/dialogkeys.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "core/session.h"
#include "core/ui/boxkeys.h"

namespace till {

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window), window_(window), handler_(std::move(handler))
{
    // Watching the application covers controls added later and the ones inside compound controls.
    qApp->installEventFilter(this);
    // Every window with a preview also gets the key-release guard, which installs itself at most
    // once.
    installKeyReleaseGuard();
}

KeyPreview::~KeyPreview()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // Only key presses on widgets of this preview's window reach the handler. The handler's return
    // value decides whether the event is consumed.
    if (w->window() != window_)
        return false;
    return handler_(static_cast<QKeyEvent*>(event));
}

bool isEnterKey(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

bool okCancelKeys(QKeyEvent* e, const std::function<void()>& ok, const std::function<void()>& cancel)
{
    // F5 confirms just like Enter. Both report the key as handled.
    if (isEnterKey(e) || e->key() == Qt::Key_F5) {
        ok();
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return false;
}

void clickOnlyButtons(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* b : buttons) {
        // With neither flag set, Enter in the dialog presses none of these buttons; only a click
        // does.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

void focusNextInOrder(const QList<QWidget*>& order, QWidget* current)
{
    // If current is absent, indexOf gives -1, so the search starts at index 0. Otherwise it wraps
    // round, checking current last; an empty list does nothing.
    const auto at = order.indexOf(current);
    for (qsizetype step = 1; step <= order.size(); ++step) {
        // Example: three widgets with current at index 2 checks indices 0, 1, then 2.
        QWidget* next = order.at((at + step) % order.size());
        if (next->isEnabled() && next->isVisible()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

namespace {

// The size the window will show at: its layout settled (the font size just applied may have made it
// larger than it was resized to), so that it is centred by the size it keeps.
QSize settledSize(QWidget* window)
{
    window->ensurePolished();
    if (QLayout* l = window->layout())
        l->activate();
    // The size only ever grows to meet the hints; it never shrinks below what was set.
    const QSize size = window->size().expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    return window->size();
}

} // namespace

void centreOnScreen(QWidget* window)
{
    const QSize size = settledSize(window);
    if (QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        window->move(s->availableGeometry().center() - QRect(QPoint(), size).center());
}

void centreOnOwner(QWidget* window)
{
    if (QWidget* owner = window->parentWidget()) {
        const QSize size = settledSize(window);
        // Centres on the owner's top-level window, even when the parent is a child control.
        window->move(owner->window()->geometry().center() - QRect(QPoint(), size).center());
    } else {
        centreOnScreen(window);
    }
}

void applyFontSize(QWidget* window)
{
    const int size = session().fontSize;
    // A size of 0 or less means none was chosen yet, so the window keeps its own font.
    if (size <= 0)
        return;
    QFont f = window->font();
    f.setPointSize(size);
    window->setFont(f);
}

bool RefusedCharsValidator::isRefused(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x21 || u == 0x22 || (u >= 0x25 && u <= 0x27) || u == 0x2C || u == 0x3D || u == 0x3F || u == 0x40 ||
           (u >= 0x5B && u <= 0x5E);
}

QValidator::State RefusedCharsValidator::validate(QString& input, int&) const
{
    // A single refused character anywhere makes the whole input Invalid, so it cannot be typed or
    // pasted.
    for (QChar c : input)
        if (isRefused(c))
            return Invalid;
    return Acceptable;
}

QFont chineseFont(const QString& preferred, int pixelSize, bool bold)
{
    QFont f;
    // The preferred family comes first, then the installed fallbacks in the order listed; families
    // not installed are left out.
    QStringList families{preferred};
    for (const QString& fam : {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                               QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC")})
        if (QFontDatabase::hasFamily(fam))
            families << fam;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace till
