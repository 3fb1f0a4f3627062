// A till on a server that sells from its own copy of the shop while the server is out of reach:
// which connection is the copy, the blocks of sale numbers it keeps, and its queue of sales paid offline.
#pragma once
#include <QDate>
#include <QList>
#include <QString>

namespace till {

// The name of the connection to the till's offline copy (data/offline.db). The till sells offline
// while its main thread's routines use this connection (Db::useForThisThread).
extern const char* const kOfflineConnection;
QString offlineCopyPath(); // tillPath("data/offline.db")
// True while the calling thread's routines reach the offline copy.
bool sellingOffline();

// Puts the calling thread's routines back on the connection they used when it was made, however the
// scope is left (the hand-over and the copy's counts move between the server and the copy).
class ConnectionScope {
  public:
    ConnectionScope();
    ~ConnectionScope();
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

  private:
    QString name_;
};

// ---------------------------------------------------------------- sale numbers kept for offline sales

// A block of sale numbers of one day, claimed on the server for one till.
struct NumberBlock {
    QString till;
    QString date; // yyyy-MM-dd
    QString first;
    QString last;
    bool valid() const { return !first.isEmpty(); }
};

// Claims the day's next block of `size` sale numbers for `till` on the server (the open connection).
// Blocks are taken from the top of the day's range downwards, so the numbers the other tills give
// online (from the bottom up) never meet them; an empty block when the day's online numbers have
// come within reach of the blocks.
NumberBlock claimNumberBlock(const QString& till, const QDate& day, int size);
// The sale numbers still free in the till's blocks of the day, on the open connection.
int freeBlockNumbers(const QString& till, const QDate& day);
// Records a block claimed on the server in the offline copy (the open connection).
void keepNumberBlock(const NumberBlock& block);
// The lowest number of any block claimed for the day of `base` ("XSyyMMdd"); empty when none.
// Online numbering stays below it.
QString lowestBlockNumber(const QString& base);
// The next free number of this till's blocks for `base`, in the offline copy. Raises the
// sentence kMsgOfflineNumbersUsedUp when the blocks are used up.
QString nextOfflineNumber(const QString& base);
extern const char* const kMsgOfflineNumbersUsedUp;

// ---------------------------------------------------------------- the queue of sales paid offline

struct OfflineSaleRecord {
    qint64 id = 0;    // the order the sales were made in
    QString identity; // recorded by the server with the sale: a second hand-over finds it
    QString docNumber;
    QString operatorName;
    QString madeAt; // yyyy-MM-dd HH:mm:ss
    QString data;   // the basket lines and the payment (JSON)
    QString error;  // why its last hand-over failed
};

// On the offline copy (the open connection), inside the sale's own transaction.
void enqueueOfflineSale(const OfflineSaleRecord& sale);
// The oldest sale the server does not hold yet; id 0 when none waits.
OfflineSaleRecord nextWaitingOfflineSale();
int waitingOfflineSaleCount();
// The document (a sale or a return) was made on this till offline: the copy holds it and its record.
bool inOfflineQueue(const QString& docNumber);
void markOfflineSaleSent(const QString& identity);
void markOfflineSaleFailed(const QString& identity, const QString& error);

} // namespace till
