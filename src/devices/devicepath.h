// Which paths may take a raw printer's or drawer's bytes: devices only, never the till's own files.
#pragma once
#include <QString>

namespace till {

// Why `address` cannot take raw printer bytes, as one sentence for the cashier; empty when it can.
// `address` is a port name (COM1..COM8, LPT1, see ports.h) or a full device path. Taken: a
// character device (USB line printer, serial port) or a named pipe, also through a link, and a
// path under /dev that does not exist yet (a printer plugged in later). Refused: a regular file,
// a folder, a disk, a relative path, a missing path elsewhere, and anything inside the program's
// folder (the shop file, the log, the settings) — a drawer pulse written there destroys it.
QString rawDeviceRefusal(const QString& address);

// An opened raw device; the caller closes fd.
struct RawDevice {
    int fd = -1;
    bool pipe = false; // a named pipe: nothing answers status requests on it
    QString refusal;   // the path is not a device (rawDeviceRefusal's sentence)
    QString error;     // the system could not open it (its error text)
};
// Opens the device behind `address` for raw writes with open(2) `flags` (O_CREAT is dropped).
// The opened file is checked again, so a file put in the device's place meanwhile gets nothing.
RawDevice openRawDevice(const QString& address, int flags);

} // namespace till
