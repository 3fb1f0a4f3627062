// A SQLite VFS for power-cut tests: a shim over the default (unix) VFS that remembers what each file had on the
// disk at its last sync, and cuts the power: an arbitrary subset of the writes since then is thrown away, whole
// pages in any order, and the process stops dead, as a power cut leaves a disk.
#pragma once
#include <QString>
#include <QtGlobal>

namespace till::test {

// Registers the shim as the default VFS of the process (once). Every connection opened after it (Qt's
// QSQLITE connections too, which share the engine library) writes through it. A sync only marks the file's
// present pages as on the disk: nothing is really synced, which keeps power-cut tests fast.
void installPowerCutVfs();

// Writes, truncations and syncs of named files since the shim was installed.
qint64 powerCutOps();

// From now on, the power goes off just before the `ops`-th write, truncation or sync from here (1: the next
// one). `seed` chooses which unsynced pages are lost.
void armPowerCut(qint64 ops, quint32 seed);

// Cuts the power now: for every file, each page written since the file's last sync keeps what was written
// or goes back to what the disk held (a page past the synced end then holds zeros, or the file ends before
// it), chosen at random; a truncation since the last sync is kept or undone. Then the process ends at once
// with exit code kPowerCutExit, after writing "cut <pages kept> <pages lost>" to its standard output.
[[noreturn]] void cutPowerNow(quint32 seed);

constexpr int kPowerCutExit = 86;

} // namespace till::test
