// Selling from the till's own copy while the shop's server is out of reach: entering and leaving
// offline selling, asking whether the server answers again, handing the waiting sales over, and
// keeping blocks of sale numbers for the next time.
#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>

#include "database/db.h"

namespace till {

// The name of the second connection to the server the hand-over uses while the till still sells
// from its copy.
extern const char* const kServerConnection;

namespace offlinemode {

// The server the till belongs to (the configured target), when it has one.
bool tillOnServer();
// The till is on a server and has a copy to sell from.
bool copyAvailable();
// The till sells from its copy now.
bool active();

// Moves this thread's routines to the copy. `basket` holds the open sale's lines as the window
// shows them (every basket column by name); they are written to the copy under a number of the
// till's blocks, which is answered (empty when the basket was empty). Raises TillError when the
// copy cannot take the sale (no copy, numbers used up).
QString enter(const QString& operatorName, const QList<QVariantMap>& basket);
// Starts the till on its copy without a server connection at all (the server did not answer at start).
void startOffline(const DbTarget& server);
// Back to the server on a fresh connection. Only while nothing waits and the basket is empty.
void leave();

// Whether the server answers: a connection opened and closed on a thread of its own, so a server
// that hangs holds nobody. Blocks the caller for at most the connection's timeout.
bool serverAnswers(const DbTarget& server);
// Opens the hand-over's connection to the server; false when it does not answer.
bool openServerConnection();
void closeServerConnection();

// Sales waiting in the copy for the server.
int waitingSales();
// Orders held while offline: they live in the copy alone, so the till stays offline until they are paid
// or deleted.
int heldOrdersInCopy();

// While online: claims blocks of sale numbers for today and tomorrow on the server (connection
// `serverConnection`, empty: the main one) when fewer than `keep` numbers are left in the copy (connection
// `copyConnection`), and records them in the copy. Answers the numbers left for today.
int keepNumberBlocks(const QString& serverConnection, const QString& copyConnection, int keep = 100,
                     int blockSize = 300);

// The background work of an online till, on a thread of its own with connections of its own: the copy
// brought up to the server (created when missing), then the blocks of numbers. Answers a line for the log.
QString refreshCopyAndNumbers(const DbTarget& server);

// The texts the till shows about it.
extern const char* const kMsgWentOffline;  // once, when the server was lost
extern const char* const kMsgStartOffline; // the start-up question
QString refusedOfflineText(const QString& what);

} // namespace offlinemode
} // namespace till
