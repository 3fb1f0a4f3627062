// The operation log's audit notes: who allowed an act, and the acts at the counter that move money, prices or
// settings.
#pragma once
#include <QString>

namespace till {

// The note with "，授权柜长：" + the supervisor when one allowed the act; the note alone otherwise.
QString withSupervisor(const QString& note, const QString& supervisor);
// Writes one operation log row (addLog) with withSupervisor(note, supervisor).
void addAuthorizedLog(const QString& note, const QString& supervisor);
// "before→after", for a value an act changed.
QString changedText(const QString& before, const QString& after);
// The drawer opened without a sale: by the drawer key, or as a payment started that was then left
// (`paymentLeft`). The line names the open sale's number.
void recordDrawerWithoutSale(const QString& docNumber, bool paymentLeft = false);
// A number as the log writes it: its shortest text at 8 decimals at most.
QString logNumber(double v);

} // namespace till
