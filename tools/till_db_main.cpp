// till-db: creates, checks and fills shop databases (SQLite file paths or PostgreSQL URIs).
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTextStream>

#include "database/backup.h"
#include "database/privatefiles.h"
#include "database/schema.h"
#include "database/shopfile.h"
#include "ledgers/stockengine.h"
#include "tools/demo_shop.h"
#include "tools/generate_shop.h"

using namespace till;

namespace {
int usage()
{
    QTextStream(stderr)
        << "usage: till-db create|check|upgrade|demo|generate <database>\n"
           "       till-db generate <database> [--goods N]\n"
           "       till-db monthrows <database> [yyyy-MM]\n"
           "       till-db backup <database> <file>\n"
           "       till-db restore <backup> <database>\n"
           "  <database> is a SQLite file path or postgresql://user@host:port/db[?host=/socket/dir]\n"
           "  create  makes an empty shop database with every table and index\n"
           "  check   runs the full integrity check (SQLite) and lists any table or column that is missing\n"
           "  upgrade adds missing tables, columns and indexes to an older shop database\n"
           "  demo    creates the database when needed and fills in the demo shop\n"
           "  generate  creates the database and fills in a large generated shop (benchmarks): 100,000 goods,\n"
           "            or N goods with members and a year of sales scaled along (1000000: a chain's shop)\n"
           "  monthrows recomputes the month's stock summary rows (this month when none is given) from\n"
           "            every stock row, after other programs changed the stock\n"
           "  backup  writes a checked copy of a SQLite shop file while tills go on selling on it\n"
           "  restore checks a backup and puts it in place of a SQLite shop file no till is running on;\n"
           "          the replaced file is kept beside it as <file>.before-restore-<date>\n";
    return 2;
}
// A shop file written into an existing file keeps that file's mode: make it the user's alone.
void keepPrivate(const DbTarget& target)
{
    if (target.kind != DbTarget::Sqlite)
        return;
    for (const char* suffix : {"", "-wal", "-shm"})
        if (QFileInfo::exists(target.path + QLatin1String(suffix)))
            makePrivate(target.path + QLatin1String(suffix));
}
} // namespace

int main(int argc, char** argv)
{
    // The shop file, its -wal and -shm and any folder made for them are the user's alone.
    restrictNewFiles();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    const QString cmd = args.at(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (cmd == QLatin1String("backup") || cmd == QLatin1String("restore")) {
        if (args.size() != 4)
            return usage();
        // A PostgreSQL shop is backed up by the server's own tools (README).
        const QString database = cmd == QLatin1String("backup") ? args.at(2) : args.at(3);
        if (DbTarget::parse(database).kind != DbTarget::Sqlite) {
            err << "till-db: a PostgreSQL shop database is backed up with pg_dump and restored with pg_restore\n";
            return 2;
        }
        try {
            if (cmd == QLatin1String("backup")) {
                const QString file = QFileInfo(args.at(3)).absoluteFilePath();
                if (!QFileInfo::exists(DbTarget::parse(database).path)) {
                    err << "till-db: " << database << " does not exist\n";
                    return 1;
                }
                if (QFileInfo::exists(file)) {
                    err << "till-db: " << file << " exists already\n";
                    return 1;
                }
                const BackupResult r = writeBackupCopy(DbTarget::parse(database).path, file);
                if (!r.ok()) {
                    err << "till-db: " << r.detail << "\n";
                    return 1;
                }
                out << "backup written to " << file << " (" << r.bytes << " bytes), checked\n";
            } else {
                const QString path = DbTarget::parse(database).path;
                const QString kept = restoreBackup(args.at(2), path);
                if (!kept.isEmpty())
                    out << "the replaced file is kept as " << kept << "\n";
                out << "restored " << args.at(2) << " to " << path << "\n";
            }
        } catch (const TillError& e) {
            err << "till-db: " << e.message() << "\n";
            return 1;
        }
        return 0;
    }
    const DbTarget target = DbTarget::parse(args.at(2));
    try {
        if (cmd == QLatin1String("create")) {
            createShopDatabase(target);
            keepPrivate(target);
            out << "created " << target.describe() << "\n";
        } else if (cmd == QLatin1String("check")) {
            // The full integrity check reads every page, read-only: a damaged file is reported
            // before anything (the journal mode) is written to it.
            if (target.kind == DbTarget::Sqlite) {
                if (!QFileInfo::exists(target.path)) {
                    err << "till-db: " << target.path << " does not exist\n";
                    return 1;
                }
                const QStringList problems = integrityProblems(target.path, true);
                for (const QString& p : problems)
                    out << "damaged " << p << "\n";
                if (!problems.isEmpty())
                    return 1;
            }
            Db::open(target);
            const QStringList missing = missingFromCatalogue();
            for (const QString& m : missing)
                out << "missing " << m << "\n";
            if (!missing.isEmpty())
                return 1;
            out << "ok\n";
        } else if (cmd == QLatin1String("monthrows")) {
            const QString month =
                args.size() > 3 ? args.at(3) : QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
            Db::open(target);
            ensureMonthStock(month);
            const QStringList changed = refreshMonthStock(month);
            for (const QString& ck : changed)
                out << "corrected " << month << " " << ck << "\n";
            out << "ok\n";
        } else if (cmd == QLatin1String("upgrade")) {
            Db::open(target);
            for (const QString& m : upgradeToCatalogue())
                out << "added " << m << "\n";
            out << "ok\n";
        } else if (cmd == QLatin1String("demo")) {
            try {
                createShopDatabase(target);
            } catch (const TillError&) {
                Db::open(target); // fill an existing, empty catalogue
            }
            buildDemoShop();
            keepPrivate(target);
            out << "demo shop written to " << target.describe() << "\n";
        } else if (cmd == QLatin1String("generate")) {
            createShopDatabase(target);
            // --goods N: a shop of that size (1000000 for a chain's), the rest scaled along.
            const qsizetype at = args.indexOf(QStringLiteral("--goods"));
            const int goods = at > 0 ? args.value(at + 1).toInt() : GenerateSizes{}.goods;
            if (goods < 100)
                return usage();
            generateLargeShop(GenerateSizes::forGoods(goods), [](const QString& s) {
                QTextStream(stdout) << s << "\n" << Qt::flush;
            });
            keepPrivate(target);
            out << "generated shop written to " << target.describe() << "\n";
        } else {
            return usage();
        }
    } catch (const TillError& e) {
        err << "till-db: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
