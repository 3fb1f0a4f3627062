// The till's files hold operators' and members' passwords, names and phones: only the till's user reads them.
#pragma once
#include <QString>
#include <QStringList>

namespace till {

// New files and folders of this process are the user's alone (umask 077): the shop file and its
// -wal/-shm, till.log, backups, photos. Called first thing by the till and by till-db.
void restrictNewFiles();

// Takes group and other rights off what earlier runs (or a copy, an unpack, a shell) left open:
// data/ and every folder below it 0700, every file below it read and write for the owner only,
// and the member photos (picture/HY*.jpg). A data/database.url that others could read holds the
// server's password: a warning goes to till.log, which also gets one line naming what was
// tightened. Answers the paths it changed (relative to the program folder); nothing on a till
// whose files are already private, so the line is written once.
QStringList tightenTillFiles();

// Makes one file the user's alone: for files whose mode the writer does not choose (a copied
// photo keeps its source's mode).
void makePrivate(const QString& path);

} // namespace till
