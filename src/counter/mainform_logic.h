// The selling window's data steps: shift start, promotion reset, held-order purge, the basket query.
#pragma once
#include <QString>

namespace till {

// Start of the operator's shift: the operator's first sale of today after the last sale of
// today by another cashier, or `activationTime` when there is none (or it carries no time).
QString computeShiftStart(const QString& operatorName, const QString& activationTime);

// Switches off special prices whose validity period ended before `today` ("yyyy-MM-dd").
// Answers the number of goods changed.
int resetExpiredPromotions(const QString& today);

// Whether stale held orders are purged at start: always, unless cs_poshooktoday is "0" or
// "False" (an empty value purges).
bool heldOrderPurgeOn(const QString& poshooktoday);
// Deletes held orders (pos_note "gd") dated before `today` with their lines, in one transaction.
// Answers the number of held heads removed.
int purgeHeldOrders(const QString& today);

// The day's work at the start of a session: special prices that ended switched off, earlier days'
// held orders purged when `purgeHeld`. Both read every goods or every sale head of the shop: the till
// does them while its splash is up and marks them done (markDayStartDone); the selling window does
// them when it opens unless takeDayStartDone answers that the splash did, which it answers once.
void dayStartWork(const QString& today, bool purgeHeld);
// The same with the held-order setting read from the shop's parameters on this thread's connection
// (before a session has loaded them: the start work while the splash is up).
void dayStartWorkAsSet(const QString& today);
void markDayStartDone(const QString& today);
bool takeDayStartDone(const QString& today);

// Removes the basket rows of a sale of one operator (unsaved lines when the till closes), with a
// log line when there were any.
int discardBasket(const QString& docNumber, const QString& operatorName);

// The drawer key: kicks the drawer outside a payment and, when the pulse was handed over, logs it
// with the open sale's number. Answers whether the pulse was handed over.
bool openDrawerWithoutSale(const QString& docNumber);

// The name of the till's own warehouse (the first marked ck_pos), empty when none is marked.
QString tillWarehouseName();

// The window caption after activation.
QString mainWindowCaption();

} // namespace till
