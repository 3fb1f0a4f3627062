// The till's receipt printer as its row of the printer settings (jxc_posprint) names it.
#pragma once
#include <QString>

#include "devices/rawprinter.h"

class QSqlRecord;

namespace till {

// The tail of a select on this till's row of jxc_posprint (pp_till = tillId(), bound first), else
// on the row shared by tills without their own: "from jxc_posprint where … limit 1".
QString ownPosPrintRow();

// The printer columns pp_rawkind, pp_rawaddr, pp_rawport, pp_rawqx and pp_rawcode of a row.
ReceiptPrinter receiptPrinterOf(const QSqlRecord& r);

// The receipt printer of this till's row; the system printer when there is no row.
ReceiptPrinter tillReceiptPrinter();

} // namespace till
