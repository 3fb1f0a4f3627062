// ESC/POS receipt printers reached directly: a device file, a raw print queue or a network socket, never hanging.
#pragma once
#include <QByteArray>
#include <QString>

namespace till {

// How the till reaches its receipt printer. System is Qt's print path to the default printer;
// the others take ESC/POS bytes as they are.
enum class ReceiptPrinterKind { System = 0, Device = 1, Queue = 2, Network = 3 };

// What lands at the foot of a receipt on an ESC/POS printer.
enum class ReceiptFootCode { None = 0, Barcode = 1, BarcodeAndQr = 2 };

struct ReceiptPrinter {
    ReceiptPrinterKind kind = ReceiptPrinterKind::System;
    // Device: a path (/dev/usb/lp0) or a port name (COM1..COM8, LPT1, see data/ports.conf);
    // Queue: the print queue's name, empty for the default one; Network: the host.
    QString address;
    int port = 9100;     // Network only
    bool drawer = false; // the cash drawer hangs on this printer
    // Ask the printer's state (DLE EOT) before a job; off for printers that mishandle the request.
    bool askStatus = true;
    ReceiptFootCode foot = ReceiptFootCode::Barcode;

    bool raw() const { return kind != ReceiptPrinterKind::System; }
    // The printer as messages name it: "/dev/usb/lp0", "打印队列 pos58", "192.168.1.80:9100".
    QString describe() const;
};

// Why the till cannot use this printer setting, as one sentence; empty when it can. A device must
// be a device (devicepath.h), a queue a queue's name, a network printer a host name or address.
// Checked when the settings are saved and again before every raw write.
QString receiptPrinterRefusal(const ReceiptPrinter& printer);

// How long one job may take before the printer counts as not answering.
constexpr int kPrinterTimeoutMs = 4000;

// Sends one job to the printer whole. Before sending, the printer's state is asked with DLE EOT
// where the connection can answer (a network printer; a device file when it can be read back),
// unless the printer's askStatus is off: a printer that answers offline, cover open or paper out
// gets nothing; one that does not answer within a short wait gets the job anyway. Raises
// TillError with the text to show when the printer cannot be reached, does not take the job
// within `timeoutMs`, closes the connection, answers such a state, or the queue refuses the job.
// `askState` false sends without asking (the drawer pulse works without paper).
void sendToPrinter(const ReceiptPrinter& printer, const QByteArray& job, int timeoutMs = kPrinterTimeoutMs,
                   bool askState = true);

} // namespace till
