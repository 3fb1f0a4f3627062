// Sales paid while the till was offline: what the queue keeps of each, handing them to the server
// once it is back, and the list of those that met a conflict there.
#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

#include "checkout/payment.h"
#include "core/session.h"
#include "database/offlinetill.h"

namespace till {

// The queue's records of returns carry this kind; a sale's record has none.
inline constexpr char kOfflineReturnKind[] = "return";

// The thread posts as `operatorName` (whoever sold or took back the goods, not whoever is logged in
// now) until the scope ends.
class OperatorScope {
  public:
    explicit OperatorScope(const QString& operatorName);
    ~OperatorScope();
    OperatorScope(const OperatorScope&) = delete;
    OperatorScope& operator=(const OperatorScope&) = delete;

  private:
    Session own_;
};

// Tenders as the queue's records keep them.
QJsonObject tendersToJson(const Tenders& tenders);
Tenders tendersFromJson(const QJsonObject& json);

// Records the identity of a queued record on the server, inside the hand-over's transaction; false
// when the server holds it already (an earlier hand-over whose answer was lost).
bool recordHandOverIdentity(const OfflineSaleRecord& rec);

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
// it was on. A queued return (made offline of a sale made offline, after it in the queue) is posted
// by `postReturn`, which runs on the server connection and records the return's identity itself.
using OfflineHandOver = std::function<HandOverResult(const OfflineSaleRecord&)>;
HandOverResult handOverNextOfflineSale(const QString& serverConnection = QString(),
                                       const OfflineHandOver& postReturn = {});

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
