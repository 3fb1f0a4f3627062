// The customer pole display: one amount at a time, sent over a serial port.
#pragma once
#include <QByteArray>
#include <QString>

namespace till {

// What one display update sends: clear (0C), indicator lamp 2 (1B 73 32), show amount
// (1B 51 41), the amount's characters, CR (0D). An empty amount shows "0.00"; a character
// the display cannot show goes out as '?'.
QByteArray displayBytes(const QString& amount);

// 2400 when cs_cs004 is "0", else 9600 (from params().displaySpeed).
int displayBaudRate();

// Sets the display port "COM" + comPort to 8 data bits, no parity, 1 stop bit at baudRate and
// leaves it so (2400 or 9600 baud). Silent: a missing or busy port (or port number 0) just answers false.
bool ComKxInit(int comPort, int baudRate);
// The running till's port (poscs().pos_kxjk) at displayBaudRate().
bool ComKxInit();

// Shows the amount exactly as the total label shows it. Nothing is sent when comPort is 0;
// a port that cannot be opened or written is ignored (answers false). The port is opened and
// closed around every update.
bool setMoneyValue(const QString& amount, int comPort, int baudRate);
// The running till's port and speed.
bool setMoneyValue(const QString& amount);

} // namespace till
