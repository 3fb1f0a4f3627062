// printReceipt: the receipt of a stored POS document on the default printer, or in a preview when the settings say so.
#pragma once
#include <QString>

class QWidget;

namespace till {

// Prints `copies` receipts of the document (nothing for 0), or previews it once when the
// printer settings ask for a preview. It reads the stored rows only and writes nothing: a
// failure is shown as a notice and answered false, and whatever was saved stays saved.
bool printReceipt(QWidget* parent, const QString& docNumber, int copies);

} // namespace till
