// Sales paid while the till was offline: what the queue keeps of each, handing them to the server
// once it is back, and the list of those that met a conflict there.
#pragma once
#include <QList>
#include <QString>

#include "checkout/payment.h"

namespace till {

// The basket lines of `doc` as they are about to be paid and the payment, as the queue keeps them
// (JSON). Read on the offline copy inside the sale's transaction.
QString offlineSaleRecord(const QString& doc, const PaidSale& in, const QString& saleTime);

struct HandOverResult {
    enum Kind {
        NothingWaiting,
        Posted,        // the server posted the sale now
        AlreadyPosted, // the server had it from an earlier hand-over whose answer was lost
        ServerLost,    // the server went away again; the sale waits
        Refused,       // the server refused it (the reason is kept with the sale); it waits
    } kind = NothingWaiting;
    QString docNumber;
    QString conflict; // what was short and how it was taken
    QString error;
};

// Hands the oldest waiting sale of the offline copy (connection kOfflineConnection) to the server
// (the connection `serverConnection`, empty: the main one), in one transaction on the server that
// also records the sale's identity, so a sale is posted once however often it is sent. The basket
// rows the server still held for this till from before the loss are cleared in the same step. A
// batch the server shows short takes the line on the batch of the earliest expiry that holds it,
// else below zero, and the sale is listed as a conflict. Leaves the calling thread on the connection
// it was on.
HandOverResult handOverNextOfflineSale(const QString& serverConnection = QString());

// Offline sales that met a conflict on the server, newest first (on the open connection).
struct OfflineConflict {
    QString docNumber;
    QString till;
    QString operatorName;
    QString madeAt;
    QString postedAt;
    QString note;
};
QList<OfflineConflict> offlineConflicts();

} // namespace till
