// The cash drawer: one pulse command, through the receipt printer or the parallel port.
#pragma once
#include <QByteArray>

namespace till {

// The drawer pulse as it reaches the wire: ESC p NUL followed by two pulse-time characters
// that the code page turns into '?' — 1B 70 00 3F 3F.
QByteArray drawerCommand();

// Kicks the drawer by connection kind: 0 nothing; 1 a raw job on the default printer (CUPS
// "lp -o raw"); 2 the LPT1 device (see portDevicePath). Silent: answers whether the bytes
// were handed over, never reports to the cashier.
bool openQx(int kind);
// The running till's drawer: the ESC/POS receipt printer when the printer settings say the
// drawer hangs on it, else the connection poscs().pos_qxjk.
bool openQx();

} // namespace till
