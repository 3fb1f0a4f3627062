// The power-cut VFS: what each file held at its last sync, page by page, and the cut that throws writes away.
#include "powercut.h"

#include <QRandomGenerator>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace till::test {

namespace {

constexpr qint64 kPage = 4096; // what the disk writes or loses as one piece

// What the disk holds of one file: its size at the last sync and, for every page written (or cut off)
// since, the page as it was then (shorter than a page, or empty, where the file ended).
struct DiskState {
    qint64 syncedSize = 0;
    std::map<qint64, std::string> before;
};

std::recursive_mutex& lock()
{
    static std::recursive_mutex m;
    return m;
}
std::map<std::string, DiskState>& disk()
{
    static std::map<std::string, DiskState> d;
    return d;
}
std::atomic<qint64> opCount{0};
qint64 cutAt = -1;
quint32 cutSeed = 0;
sqlite3_vfs* realVfs = nullptr;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* path; // null: a file that needs no disk (temporary files)
};

void countOp()
{
    const qint64 n = ++opCount;
    if (n == cutAt)
        cutPowerNow(cutSeed);
}

sqlite3_int64 realSize(sqlite3_file* real)
{
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    return size;
}

// Remembers page `p` as it is now, unless it was remembered since the last sync.
void remember(DiskState& st, sqlite3_file* real, qint64 p)
{
    if (st.before.count(p))
        return;
    const qint64 size = realSize(real);
    const qint64 have = std::clamp<qint64>(size - p * kPage, 0, kPage);
    std::string page(size_t(have), '\0');
    if (have > 0)
        real->pMethods->xRead(real, page.data(), int(have), p * kPage);
    st.before.emplace(p, std::move(page));
}

int shimClose(sqlite3_file* f)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    const int rc = s->real->pMethods->xClose(s->real);
    delete s->path;
    s->path = nullptr;
    return rc;
}
int shimRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xRead(s->real, buf, amt, off);
}
int shimWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    if (!s->path)
        return s->real->pMethods->xWrite(s->real, buf, amt, off);
    const std::lock_guard g(lock());
    countOp();
    DiskState& st = disk()[*s->path];
    for (qint64 p = off / kPage; p <= (off + amt - 1) / kPage; ++p)
        remember(st, s->real, p);
    return s->real->pMethods->xWrite(s->real, buf, amt, off);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    if (!s->path)
        return s->real->pMethods->xTruncate(s->real, size);
    const std::lock_guard g(lock());
    countOp();
    DiskState& st = disk()[*s->path];
    const qint64 now = realSize(s->real);
    for (qint64 p = size / kPage; p * kPage < now; ++p)
        remember(st, s->real, p);
    return s->real->pMethods->xTruncate(s->real, size);
}
int shimSync(sqlite3_file* f, int)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    if (!s->path)
        return SQLITE_OK;
    const std::lock_guard g(lock());
    countOp();
    DiskState& st = disk()[*s->path];
    st.before.clear();
    st.syncedSize = realSize(s->real);
    return SQLITE_OK;
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xFileSize(s->real, size);
}
int shimLock(sqlite3_file* f, int l)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xLock(s->real, l);
}
int shimUnlock(sqlite3_file* f, int l)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xUnlock(s->real, l);
}
int shimCheckReserved(sqlite3_file* f, int* out)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xCheckReservedLock(s->real, out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xFileControl(s->real, op, arg);
}
int shimSectorSize(sqlite3_file* f)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xSectorSize(s->real);
}
int shimDevice(sqlite3_file* f)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xDeviceCharacteristics(s->real);
}
int shimShmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** out)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xShmMap(s->real, pg, sz, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xShmLock(s->real, offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    s->real->pMethods->xShmBarrier(s->real);
}
int shimShmUnmap(sqlite3_file* f, int del)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    return s->real->pMethods->xShmUnmap(s->real, del);
}

// Version 2: the shared-memory index of the write-ahead log, but no memory-mapped reads, so every page of
// the database file is written through xWrite.
const sqlite3_io_methods kMethods = {
    2,           shimClose,      shimRead,          shimWrite,       shimTruncate,   shimSync,   shimFileSize,
    shimLock,    shimUnlock,     shimCheckReserved, shimFileControl, shimSectorSize, shimDevice, shimShmMap,
    shimShmLock, shimShmBarrier, shimShmUnmap,      nullptr,         nullptr,
};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* s = reinterpret_cast<ShimFile*>(f);
    s->base.pMethods = nullptr;
    s->real = reinterpret_cast<sqlite3_file*>(s + 1);
    s->path = nullptr;
    const bool durable = name && !(flags & (SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL |
                                            SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL));
    const std::lock_guard g(lock());
    struct stat before {};
    const bool existed = durable && ::stat(name, &before) == 0;
    const int rc = realVfs->xOpen(realVfs, name, s->real, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    s->base.pMethods = &kMethods;
    if (durable) {
        s->path = new std::string(name);
        // A file this open made starts empty on the disk; one that was there is on the disk as it is,
        // unless another connection has it open with writes not yet synced.
        auto it = disk().find(*s->path);
        if (!existed || it == disk().end()) {
            DiskState st;
            st.syncedSize = existed ? qint64(before.st_size) : 0;
            disk()[*s->path] = st;
        }
    }
    return SQLITE_OK;
}

int shimDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    const std::lock_guard g(lock());
    disk().erase(name);
    return realVfs->xDelete(realVfs, name, syncDir);
}
int shimAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return realVfs->xAccess(realVfs, name, flags, out);
}
int shimFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return realVfs->xFullPathname(realVfs, name, n, out);
}
void* shimDlOpen(sqlite3_vfs*, const char* name)
{
    return realVfs->xDlOpen(realVfs, name);
}
void shimDlError(sqlite3_vfs*, int n, char* out)
{
    realVfs->xDlError(realVfs, n, out);
}
void (*shimDlSym(sqlite3_vfs*, void* h, const char* sym))(void)
{
    return realVfs->xDlSym(realVfs, h, sym);
}
void shimDlClose(sqlite3_vfs*, void* h)
{
    realVfs->xDlClose(realVfs, h);
}
int shimRandomness(sqlite3_vfs*, int n, char* out)
{
    return realVfs->xRandomness(realVfs, n, out);
}
int shimSleep(sqlite3_vfs*, int us)
{
    return realVfs->xSleep(realVfs, us);
}
int shimCurrentTime(sqlite3_vfs*, double* out)
{
    return realVfs->xCurrentTime(realVfs, out);
}
int shimLastError(sqlite3_vfs*, int n, char* out)
{
    return realVfs->xGetLastError(realVfs, n, out);
}
int shimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return realVfs->xCurrentTimeInt64(realVfs, out);
}

sqlite3_vfs shimVfs;

} // namespace

void installPowerCutVfs()
{
    if (realVfs)
        return;
    realVfs = sqlite3_vfs_find(nullptr);
    shimVfs = sqlite3_vfs{};
    shimVfs.iVersion = 2;
    shimVfs.szOsFile = int(sizeof(ShimFile)) + realVfs->szOsFile;
    shimVfs.mxPathname = realVfs->mxPathname;
    shimVfs.zName = "powercut";
    shimVfs.xOpen = shimOpen;
    shimVfs.xDelete = shimDelete;
    shimVfs.xAccess = shimAccess;
    shimVfs.xFullPathname = shimFullPathname;
    shimVfs.xDlOpen = shimDlOpen;
    shimVfs.xDlError = shimDlError;
    shimVfs.xDlSym = shimDlSym;
    shimVfs.xDlClose = shimDlClose;
    shimVfs.xRandomness = shimRandomness;
    shimVfs.xSleep = shimSleep;
    shimVfs.xCurrentTime = shimCurrentTime;
    shimVfs.xGetLastError = shimLastError;
    shimVfs.xCurrentTimeInt64 = shimCurrentTimeInt64;
    sqlite3_vfs_register(&shimVfs, 1);
}

qint64 powerCutOps()
{
    return opCount.load();
}

void armPowerCut(qint64 ops, quint32 seed)
{
    const std::lock_guard g(lock());
    cutAt = opCount.load() + std::max<qint64>(1, ops);
    cutSeed = seed;
}

void cutPowerNow(quint32 seed)
{
    lock().lock(); // never released: nothing writes after the power is gone
    QRandomGenerator rnd(seed);
    int kept = 0;
    int lost = 0;
    for (auto& [path, st] : disk()) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue; // renamed or deleted since; what was synced of it stays where it went
        struct stat now {};
        ::fstat(fd, &now);
        qint64 size = now.st_size;
        // A truncation the disk had not yet made durable may be undone.
        if (size < st.syncedSize && rnd.bounded(2) == 0) {
            for (const auto& [p, page] : st.before)
                if (p * kPage >= size && !page.empty())
                    (void)!::pwrite(fd, page.data(), page.size(), p * kPage);
            (void)!::ftruncate(fd, st.syncedSize);
            size = st.syncedSize;
        }
        qint64 keptEnd = 0;
        for (const auto& [p, page] : st.before) {
            const qint64 start = p * kPage;
            if (start >= size)
                continue;
            const qint64 end = std::min(size, start + kPage);
            if (rnd.bounded(2) == 0) {
                ++kept;
                keptEnd = std::max(keptEnd, end);
                continue;
            }
            ++lost;
            // Back to what the disk held: the old bytes, zeros where the file did not reach then.
            std::string old = page;
            old.resize(size_t(end - start), '\0');
            (void)!::pwrite(fd, old.data(), old.size(), start);
        }
        if (size > st.syncedSize)
            (void)!::ftruncate(fd, std::max(st.syncedSize, keptEnd));
        ::close(fd);
    }
    char line[64];
    const int n = std::snprintf(line, sizeof line, "cut %d %d\n", kept, lost);
    (void)!::write(1, line, size_t(n));
    ::_exit(kPowerCutExit);
}

} // namespace till::test
