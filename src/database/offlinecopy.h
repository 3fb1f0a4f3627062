// The till's offline copy: a SQLite shop file holding what the till sells from, refreshed from the server by what
// changed.
#pragma once
#include <QString>
#include <QStringList>

#include "database/db.h"

namespace till {

// Rows are compared with the server and copied again in chunks of this many ids (id / kOfflineCopyChunk): 100
// prices changed all over a large shop copy 10,000 rows again, not the whole goods list.
constexpr qint64 kOfflineCopyChunk = 100;

struct OfflineCopyOptions {
    // The copy; empty: tillPath("data/offline.db").
    QString file;
    // Codes of the warehouses whose stock is copied; empty: the till's warehouses as the server marks them
    // (ck_pos), else its default warehouse, else its first.
    QStringList warehouses;
};

struct OfflineCopyStats {
    int tablesChecked = 0;  // tables whose fingerprints were read from the server
    int tablesCopied = 0;   // tables of which anything was copied or removed
    int chunksCopied = 0;   // id chunks copied again: new or changed on the server
    int chunksRemoved = 0;  // id chunks the server no longer holds, removed from the copy
    qint64 rowsCopied = 0;  // rows written into the copy
    qint64 ms = 0;          // the refresh's whole time
    bool created = false;   // the copy was made by this refresh
    QStringList warehouses; // the warehouses whose stock was copied
};

// Brings the copy up to the server reached through the named connection `serverConnection` (opened on the
// calling thread, see Db::openNamed, and not inside a transaction): the master tables a sale needs and the stock of the
// till's warehouses, members with no stored value. A missing copy is created from the catalogue, readable by this user
// only. Only the id chunks whose fingerprint changed on the server are read and written again, all in one transaction
// of the copy: a refresh that fails (the server lost midway) raises DbError or TillError and leaves the copy as it was.
// The till's own work in the copy (sales, baskets, held orders, ledgers, the offline queue and number blocks) is never
// touched. Uses neither the process's main connection nor widgets, so it may run on a worker thread; one line goes to
// data/till.log.
OfflineCopyStats refreshOfflineCopy(const QString& serverConnection, const OfflineCopyOptions& options = {});
// The same through a connection of its own to `server`, opened and closed on the calling thread.
OfflineCopyStats refreshOfflineCopy(const DbTarget& server, const OfflineCopyOptions& options = {});

// The tables the copy takes from the server, in the order they are refreshed.
QStringList offlineCopyTables();

} // namespace till
