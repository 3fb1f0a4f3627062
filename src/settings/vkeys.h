// Qt key events to the Windows virtual-key codes the hotkey table stores.
#pragma once
#include <Qt>

namespace till {

// The virtual-key code of a Qt key, 0 when it has none. Keys are identified as the physical
// key of a US keyboard, as the codes are: shifted symbols give their key's code (Shift+"="
// giving "+" is 187), and keys on the numeric pad (Qt::KeypadModifier) keep their own codes,
// apart from the main keyboard's: + 107, - 109, * 106, / 111, . 110, digits 96..105.
int vkFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace till
