// till-db: creates, checks and fills shop databases (SQLite file paths or PostgreSQL URIs).
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTextStream>

#include "checkout/offlinesale.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/backup.h"
#include "database/db.h"
#include "database/offlinecopy.h"
#include "database/params.h"
#include "database/privatefiles.h"
#include "database/schema.h"
#include "database/shopfile.h"
#include "imports/importer.h"
#include "ledgers/stockengine.h"
#include "tools/demo_shop.h"
#include "tools/generate_shop.h"
#include "tools/new_shop.h"

using namespace till;
using namespace Qt::StringLiterals;

namespace {
// Prints the full help to stderr and returns 2, so every argument check can simply `return
// usage();`. That gives bad arguments exit status 2, while failures of a command exit with 1.
int usage()
{
    QTextStream(stderr)
        << "usage: till-db create|check|upgrade|demo|generate <database>\n"
           "       till-db create <database> --shop NAME --password PWD\n"
           "       till-db generate <database> [--goods N]\n"
           "       till-db monthrows <database> [yyyy-MM]\n"
           "       till-db backup <database> <file>\n"
           "       till-db restore <backup> <database>\n"
           "       till-db conflicts <database>\n"
           "       till-db import <database> goods|members|stock|delivery <file> [--dry-run] [--warehouse CODE]\n"
           "               [--sheet NAME] [--map FILE] [--again]\n"
           "       till-db offline-copy <database> <file> [--warehouse CODE]...\n"
           "  <database> is a SQLite file path or postgresql://user@host:port/db[?host=/socket/dir]\n"
           "  create  makes an empty shop database with every table and index; with --shop, a new shop ready to\n"
           "          sell once its goods are imported: parameters, the operator admin (password PWD, a\n"
           "          supervisor), the till's warehouse 门店仓, a salesperson, the retail customer, a member level\n"
           "  check   runs the full integrity check (SQLite) and lists any table or column that is missing\n"
           "  upgrade adds missing tables, columns and indexes to an older shop database\n"
           "  demo    creates the database when needed and fills in the demo shop\n"
           "  generate  creates the database and fills in a large generated shop (benchmarks): 100,000 goods,\n"
           "            or N goods with members and a year of sales scaled along (1000000: a chain's shop)\n"
           "  monthrows recomputes the month's stock summary rows (this month when none is given) from\n"
           "            every stock row, after other programs changed the stock\n"
           "  backup  writes a checked copy of a SQLite shop file while tills go on selling on it\n"
           "  restore checks a backup and puts it in place of a SQLite shop file no till is running on;\n"
           "          the replaced file is kept beside it as <file>.before-restore-<date>\n"
           "  conflicts lists the sales of offline tills that met short batches when the server posted them\n"
           "  import  reads an .xlsx (first sheet, or --sheet) or .csv file (UTF-8 or GB18030) and checks every row;\n"
           "          when none is refused it writes them all in one transaction, else nothing (the refusals are\n"
           "          listed). goods and members are added or updated by code; stock (opening stock) and delivery\n"
           "          are posted as stock documents into the till's warehouse or --warehouse (code or name).\n"
           "          --dry-run only shows what would be written; --map names other headers (\"file header=known\n"
           "          header\" per line); --again posts a stock file that was posted before\n"
           "  offline-copy  makes or refreshes a till's offline copy <file> (a SQLite shop file) from the PostgreSQL\n"
           "          <database>: the masters a sale reads and the stock of the till's warehouse (or of each\n"
           "          --warehouse, code or name), copying again only the chunks of rows that changed\n";
    return 2;
}

// Gives the word printed before each row of a dry-run listing.
const char* actionText(RowAction a)
{
    switch (a) {
    case RowAction::Add:
        return "add";
    case RowAction::Change:
        return "change";
    case RowAction::Same:
        return "same";
    case RowAction::Receive:
        return "receive";
    case RowAction::Refuse:
        return "refused";
    }
    // Reached only for a value outside the five enumerators. It returns an empty word.
    return "";
}

// till-db import <database> <kind> <file> [options]
int importCommand(const DbTarget& target, const QStringList& args)
{
    // Arguments are: 0 the program, 1 "import", 2 the database, 3 the kind, 4 the file. Fewer than
    // five cannot name both kind and file.
    if (args.size() < 5)
        return usage();
    ImportOptions o;
    if (!kindFromName(args.at(3), &o.kind))
        return usage();
    o.file = args.at(4);
    // Options start after the file. `value` moves i onto the next argument and stores it; it
    // returns false when the option is the last argument. So "--sheet" with nothing after it ends
    // in usage().
    for (int i = 5; i < args.size(); ++i) {
        const QString a = args.at(i);
        auto value = [&](QString& into) {
            if (i + 1 >= args.size())
                return false;
            into = args.at(++i);
            return true;
        };
        // Because of short-circuiting, `value` runs only for the option whose name matched, so i
        // moves past exactly one value. An unknown word, or a known option lacking its value, ends
        // in usage().
        if (a == QLatin1String("--dry-run"))
            o.dryRun = true;
        else if (a == QLatin1String("--again"))
            o.again = true;
        else if (!((a == QLatin1String("--warehouse") && value(o.warehouse)) ||
                   (a == QLatin1String("--sheet") && value(o.sheet)) ||
                   (a == QLatin1String("--map") && value(o.mapFile))))
            return usage();
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Progress goes to stderr, so stdout carries only the report. The rate is truncated to whole
    // rows per second.
    o.progress = [](const QString& phase, qint64 rows, double rate) {
        QTextStream(stderr) << phase << " " << rows << " rows (" << qint64(rate) << " rows/s)\n" << Qt::flush;
    };
    Db::open(target);
    // Decimal places and the like come from the shop's parameters; an empty shop has the defaults.
    try {
        // On an empty catalogue loading the parameters throws. The import then goes on with the
        // decimal places set to "2", but only when no value was loaded.
        loadSystemParams();
    } catch (const TillError&) {
        if (params().cs_jews.isEmpty())
            params().cs_jews = QStringLiteral("2");
    }
    // The ledgers name the built-in administrator as the operator of the import.
    session().curUserName =
        getFirstValue(QStringLiteral("select a_name from jxc_admin where a_sn='100001' order by id limit 1"));
    // When the catalogue has no operator 100001, the ledgers name "till-db" as the operator.
    if (session().curUserName.isEmpty())
        session().curUserName = QStringLiteral("till-db");

    const ImportReport r = runImport(o);
    out << kindName(o.kind) << " " << o.file << ": " << r.table.rows - 1 << " rows";
    if (!r.table.sheet.isEmpty())
        out << ", sheet " << r.table.sheet;
    if (!r.table.encoding.isEmpty())
        out << ", " << r.table.encoding;
    out << "\n";
    if (!r.ignoredHeaders.isEmpty())
        out << "columns not read: " << r.ignoredHeaders.join(QStringLiteral(", ")) << "\n";
    for (const ImportRefusal& f : r.refusals)
        out << "refused row " << f.row << " column " << f.column << " value \"" << f.value << "\": " << f.reason
            << "\n";
    if (!r.postedBefore.isEmpty())
        out << "refused: this file was posted before as " << r.postedBefore << " (--again posts it once more)\n";
    // On any refusal the listing above is all the output, and the exit status is 1.
    if (r.refused()) {
        out << "nothing was written";
        if (r.refusedRows() > 0)
            out << ": " << r.refusedRows() << " rows refused";
        out << "\n";
        return 1;
    }
    // Dry runs list every row that would add, change or receive. Rows that are the same are left
    // out.
    if (o.dryRun)
        for (const ImportRow& row : r.rows)
            if (row.action != RowAction::Same)
                out << actionText(row.action) << " row " << row.row << " " << row.key << " " << row.name
                    << (row.detail.isEmpty() ? QString() : QStringLiteral(": ") + row.detail) << "\n";
    for (const QString& n : r.notes)
        out << "note: " << n << "\n";
    // Goods and members report add/change counts. Stock and delivery imports report one line per
    // document instead.
    if (o.kind == ImportKind::Goods || o.kind == ImportKind::Members) {
        // Returns 0 before the dry-run note, since nothing would be written anyway.
        if (r.nothingToChange()) {
            out << "nothing to change: all " << r.unchanged << " rows are already in the database\n";
            return 0;
        }
        out << (o.dryRun ? "would add " : "added ") << r.added << ", " << (o.dryRun ? "would change " : "changed ")
            << r.changed << ", unchanged " << r.unchanged << "\n";
    } else {
        for (const ImportReport::Document& d : r.documents)
            out << (o.dryRun ? "would post " : "posted ")
                << (d.number.isEmpty() ? QStringLiteral("a document") : d.number) << ": " << d.lines
                << " lines, quantity " << numText(d.quantity) << ", amount " << numText(d.amount) << " into "
                << d.warehouseName << " (" << d.warehouseSn << ")\n";
    }
    if (o.dryRun)
        out << "dry run: nothing was written\n";
    return 0;
}

// till-db offline-copy <database> <file> [--warehouse CODE]...
int offlineCopyCommand(const DbTarget& target, const QStringList& args)
{
    // The source must be PostgreSQL; args[3] is the offline copy's file.
    if (args.size() < 4 || target.kind != DbTarget::Postgres)
        return usage();
    OfflineCopyOptions o;
    o.file = args.at(3);
    // Only --warehouse is accepted, and it may repeat, each time with a code or name. Anything
    // else, or a trailing --warehouse, ends in usage().
    for (int i = 4; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--warehouse") && i + 1 < args.size())
            o.warehouses << args.at(++i);
        else
            return usage();
    }
    const OfflineCopyStats s = refreshOfflineCopy(target, o);
    QTextStream(stdout) << (s.created ? "created " : "refreshed ") << QFileInfo(o.file).absoluteFilePath()
                        << " with the stock of " << s.warehouses.join(QStringLiteral(", ")) << ": " << s.tablesChecked
                        << " tables checked, " << s.tablesCopied << " copied (" << s.chunksCopied << " chunks, "
                        << s.chunksRemoved << " removed, " << s.rowsCopied << " rows) in " << s.ms << " ms\n";
    return 0;
}

// A shop file written into an existing file keeps that file's mode: make it the user's alone.
void keepPrivate(const DbTarget& target)
{
    // Only a SQLite target has local files. A PostgreSQL database lives on its server.
    if (target.kind != DbTarget::Sqlite)
        return;
    // Covers the shop file and its -wal and -shm files. Each one that exists is made private;
    // absent ones are skipped.
    for (const char* suffix : {"", "-wal", "-shm"})
        if (QFileInfo::exists(target.path + QLatin1String(suffix)))
            makePrivate(target.path + QLatin1String(suffix));
}
} // namespace

// The exit status is 0 on success, 1 when a command fails, and 2 for bad arguments.
int main(int argc, char** argv)
{
    // The shop file, its -wal and -shm and any folder made for them are the user's alone.
    restrictNewFiles();
    // restrictNewFiles runs before the application object is built, so every file made afterwards
    // falls under it.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Every command needs at least its name and one path.
    if (args.size() < 3)
        return usage();
    const QString cmd = args.at(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // These two commands are handled before args[2] is parsed as the database, because restore
    // takes the backup at args[2] and the database at args[3].
    if (cmd == QLatin1String("backup") || cmd == QLatin1String("restore")) {
        if (args.size() != 4)
            return usage();
        // A PostgreSQL shop is backed up by the server's own tools (README).
        const QString database = cmd == QLatin1String("backup") ? args.at(2) : args.at(3);
        // A PostgreSQL target is turned away with status 2, the same as a usage error.
        if (DbTarget::parse(database).kind != DbTarget::Sqlite) {
            err << "till-db: a PostgreSQL shop database is backed up with pg_dump and restored with pg_restore\n";
            return 2;
        }
        try {
            if (cmd == QLatin1String("backup")) {
                const QString file = QFileInfo(args.at(3)).absoluteFilePath();
                // The backup needs an existing source and a destination that does not yet exist.
                // An existing file is never overwritten.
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
                // restoreBackup returns the path of the kept, replaced file, or an empty string
                // when there was none to keep.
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
    if (cmd == QLatin1String("conflicts")) {
        // Sales made at an offline till whose batches the server showed short when it posted them.
        if (args.size() != 3)
            return usage();
        try {
            // This opens through Db::openShop rather than Db::open, which the commands below use.
            Db::openShop(DbTarget::parse(args.at(2)));
            const QList<OfflineConflict> list = offlineConflicts();
            for (const OfflineConflict& c : list)
                out << c.docNumber << "  " << c.madeAt << "  till " << c.till << "  " << c.operatorName << "  posted "
                    << c.postedAt << "\n    " << QString(c.note).replace(u'\n', u"\n    "_s) << "\n";
            out << list.size() << " offline sale(s) with a conflict\n";
        } catch (const TillError& e) {
            err << "till-db: " << e.message() << "\n";
            return 1;
        }
        return 0;
    }
    // Parsed once for every command below. Failures of those commands are caught at the end and
    // give status 1.
    const DbTarget target = DbTarget::parse(args.at(2));
    try {
        if (cmd == QLatin1String("create")) {
            NewShop shop;
            // Each of --shop and --password consumes the argument after it. Any other word, or a
            // flag without its value, ends in usage().
            for (int i = 3; i < args.size(); ++i) {
                if (args.at(i) == QLatin1String("--shop") && i + 1 < args.size())
                    shop.name = args.at(++i);
                else if (args.at(i) == QLatin1String("--password") && i + 1 < args.size())
                    shop.adminPassword = args.at(++i);
                else
                    return usage();
            }
            // Name and password must come together. For example, "--shop X" without "--password"
            // is a usage error, while neither flag gives an empty database.
            if (shop.name.isEmpty() != shop.adminPassword.isEmpty())
                return usage();
            // The tables are created first and the files made private before buildNewShop writes
            // the shop's rows into them.
            createShopDatabase(target);
            keepPrivate(target);
            if (!shop.name.isEmpty()) {
                buildNewShop(shop);
                out << "created the shop " << shop.name << " in " << target.describe()
                    << ": log in as admin; import its goods, members and stock with till-db import\n";
            } else {
                out << "created " << target.describe() << "\n";
            }
        } else if (cmd == QLatin1String("check")) {
            // The full integrity check reads every page, read-only: a damaged file is reported
            // before anything (the journal mode) is written to it.
            if (target.kind == DbTarget::Sqlite) {
                if (!QFileInfo::exists(target.path)) {
                    err << "till-db: " << target.path << " does not exist\n";
                    return 1;
                }
                // This runs before Db::open, so a damaged SQLite file is reported with status 1
                // before anything is written to it.
                const QStringList problems = integrityProblems(target.path, true);
                for (const QString& p : problems)
                    out << "damaged " << p << "\n";
                if (!problems.isEmpty())
                    return 1;
            }
            // The catalogue comparison applies to both SQLite and PostgreSQL; any missing table or
            // column gives status 1.
            Db::open(target);
            const QStringList missing = missingFromCatalogue();
            for (const QString& m : missing)
                out << "missing " << m << "\n";
            if (!missing.isEmpty())
                return 1;
            out << "ok\n";
        } else if (cmd == QLatin1String("monthrows")) {
            // With no month argument, the current month is used in the form yyyy-MM, e.g.
            // "2025-03".
            const QString month =
                args.size() > 3 ? args.at(3) : QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
            Db::open(target);
            // The month's summary rows are ensured before they are recomputed. Each warehouse code
            // returned was corrected.
            ensureMonthStock(month);
            const QStringList changed = refreshMonthStock(month);
            for (const QString& ck : changed)
                out << "corrected " << month << " " << ck << "\n";
            out << "ok\n";
        } else if (cmd == QLatin1String("offline-copy")) {
            return offlineCopyCommand(target, args);
        } else if (cmd == QLatin1String("import")) {
            return importCommand(target, args);
        } else if (cmd == QLatin1String("upgrade")) {
            Db::open(target);
            for (const QString& m : upgradeToCatalogue())
                out << "added " << m << "\n";
            out << "ok\n";
        } else if (cmd == QLatin1String("demo")) {
            try {
                // Any TillError from creating falls back to opening the target, so the demo can
                // fill a catalogue that already exists.
                createShopDatabase(target);
            } catch (const TillError&) {
                Db::open(target); // fill an existing, empty catalogue
            }
            buildDemoShop();
            keepPrivate(target);
            out << "demo shop written to " << target.describe() << "\n";
        } else if (cmd == QLatin1String("generate")) {
            // There is no fallback here: if creating fails, the command ends with status 1 before
            // generating.
            createShopDatabase(target);
            // --goods N: a shop of that size (1000000 for a chain's), the rest scaled along.
            const qsizetype at = args.indexOf(QStringLiteral("--goods"));
            const int goods = at > 0 ? args.value(at + 1).toInt() : GenerateSizes{}.goods;
            if (goods < 100)
                return usage();
            // Progress notes go to stdout and are flushed at once, so each part shows as it
            // finishes.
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
