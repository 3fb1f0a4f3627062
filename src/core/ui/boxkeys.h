// Keys around the boxes that open over a window: no key lost or misapplied behind a box, and no key released
// where it was not pressed.
#pragma once
#include <QList>
#include <QString>
#include <Qt>
#include <functional>

class QDialog;
class QWidget;

namespace till {

// One key as it was typed, to be replayed later in its place.
struct TypedKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// Which keys answer a box. Every other character typed while it is open, and the Enter that ends a
// scan, is kept for the window beneath; the rest is dropped.
enum class BoxKeys {
    Notice,   // Enter typed by hand
    Question, // Enter, Esc, Y and N typed by hand
    Entry,    // a box with fields of its own (a password): everything typed by hand goes to it
};

// Shows `box` over the window it was parented to and waits until it is done; answers its result.
// The box is modal by this rule rather than the toolkit's: the toolkit drops every key that reaches a
// window blocked by a modal box, and a scanner keeps typing into the window beneath until the box has
// the keys. Keys are taken in the order they were typed, wherever they land:
// - a scan (characters, then Enter within a scanner's pause) is kept, its Enter never answers the box;
// - a key typed by hand that answers the box (see BoxKeys) goes to the box;
// - other characters are kept, other keys dropped;
// - clicks outside the box do nothing.
// When the box is done, the kept keys go to the receiver of the window beneath (setBoxKeyReceiver), or to
// the box beneath when the box was opened over another one. With `deleteWhenDone` the box is deleted
// once keys typed into it as it closed are taken.
int runBox(QDialog* box, BoxKeys keys, bool deleteWhenDone = false);

// The box on top while one is open, else nullptr.
QDialog* openBox();

// Where keys kept by a box over `owner` go once it is done (the selling window replays them into its entry
// box). Boxes over other windows drop what they kept. One receiver at a time; nullptr removes it.
using KeyReceiver = std::function<void(const QList<TypedKey>& keys)>;
void setBoxKeyReceiver(QWidget* owner, KeyReceiver receiver);

// From now on a key released (or repeating) in a window that did not see it go down does nothing there:
// the release of the key that opened a dialog never acts in that dialog. Installed once.
void installKeyReleaseGuard();

} // namespace till
