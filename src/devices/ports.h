// Where the till's named ports (COM1..COM8, LPT1) live on this machine.
#pragma once
#include <QString>

namespace till {

// The device path behind a port name, or empty when the name is not a port the till drives
// ("COM0", "COM9", anything else).
//
// Defaults: COMn is /dev/ttyS(n-1); LPT1 is /dev/usb/lp0 when that exists, else /dev/lp0.
// A till whose devices sit elsewhere (USB serial adapters, a printer under another name)
// lists them in data/ports.conf under the program's folder, one "NAME=path" per line:
//
//     # pole display on a USB adapter, drawer behind the USB receipt printer
//     COM1=/dev/ttyUSB0
//     LPT1=/dev/usb/lp1
//
// Names ignore letter case; blank lines and lines starting with '#' are skipped. The file is
// read on every use, so a change takes effect with the next display update or drawer kick.
QString portDevicePath(const QString& portName);

} // namespace till
