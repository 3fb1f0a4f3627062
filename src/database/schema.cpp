// Schema creation and checking for both backends.
#include "database/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "database/catalogue.h"

namespace till {

namespace {
// Connects through the server's "postgres" database under its own connection name, because the
// target database may not exist yet. The target is created only when pg_database has no row with
// its name, so an existing database is reused here and judged by createShopDatabase afterwards.
void createPostgresDatabaseIfMissing(const DbTarget& target)
{
    DbTarget admin = target;
    admin.database = QStringLiteral("postgres");
    const QString name = QStringLiteral("till_admin_conn");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(admin.host);
        db.setPort(admin.port);
        db.setUserName(admin.user);
        db.setPassword(admin.password);
        db.setDatabaseName(admin.database);
        if (!db.open())
            throw TillError(QStringLiteral("cannot reach the PostgreSQL server: ") + db.lastError().text());
        {
            // The statement is freed before its connection closes.
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select 1 from pg_database where datname=?"));
            q.addBindValue(target.database);
            q.exec();
            if (!q.next()) {
                QString ident = target.database;
                // Doubling each double quote keeps the name usable inside the quoted identifier;
                // for example my"shop becomes "my""shop".
                ident.replace(QLatin1Char('"'), QLatin1String("\"\""));
                // The name cannot be a bound value in CREATE DATABASE, so it is spliced in.
                // Copying template0 lets the new database take UTF8 even when template1 has
                // another encoding.
                if (!q.exec(QStringLiteral("create database \"%1\" encoding 'UTF8' template template0").arg(ident)))
                    throw TillError(QStringLiteral("cannot create database: ") + q.lastError().text());
            }
        }
        // The inner scope ends the QSqlDatabase handle before removeDatabase, which Qt requires so
        // that the connection is not still in use when removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

void createCatalogue()
{
    const bool pg = Db::isPostgres();
    // The commit is reached only when every statement ran; an exception from execSql leaves before
    // it.
    Transaction tx;
    for (const QString& stmt : catalogueDdl(pg))
        execSql(stmt);
    tx.commit();
}

void createShopDatabase(const DbTarget& target)
{
    // For SQLite, an existing file is refused, missing parent folders are made, and an empty file
    // is written so the path exists before Db::open.
    if (target.kind == DbTarget::Sqlite) {
        if (QFileInfo::exists(target.path))
            throw TillError(QStringLiteral("%1 already exists").arg(target.path));
        QDir().mkpath(QFileInfo(target.path).absolutePath());
        QFile f(target.path);
        if (!f.open(QIODevice::WriteOnly))
            throw TillError(QStringLiteral("cannot create %1").arg(target.path));
        f.close();
    } else {
        createPostgresDatabaseIfMissing(target);
    }
    Db::open(target);
    // This test is what refuses a PostgreSQL database that already existed and holds tables.
    if (!Db::connection().tables().isEmpty())
        throw TillError(QStringLiteral("%1 already holds tables").arg(target.describe()));
    createCatalogue();
}

QStringList missingFromCatalogue()
{
    QStringList missing;
    QSqlDatabase db = Db::connection();
    QStringList present;
    // Names are lower-cased before comparison, so "JXC_GOODS" matches "jxc_goods". This works only
    // for catalogue names written in lower case.
    for (const QString& t : db.tables())
        present << t.toLower();
    for (const TableDef& t : catalogueTables()) {
        const QString name = QString::fromLatin1(t.name);
        if (!present.contains(name)) {
            missing << name;
            // A missing table is listed once; its columns come with createTableDdl.
            continue;
        }
        const QSqlRecord rec = db.record(name);
        for (const ColumnDef& c : t.columns) {
            const QString col = QString::fromLatin1(c.name);
            if (rec.indexOf(col) < 0)
                missing << name + QLatin1Char('.') + col;
        }
    }
    return missing;
}

QStringList upgradeToCatalogue()
{
    const bool pg = Db::isPostgres();
    const QStringList missing = missingFromCatalogue();
    Transaction tx;
    for (const QString& m : missing) {
        // Entries split at the first dot. "jxc_goods" creates the table, and "jxc_goods.g_sj1"
        // adds column g_sj1 to jxc_goods.
        const int dot = m.indexOf(QLatin1Char('.'));
        execSql(dot < 0 ? createTableDdl(m, pg) : addColumnDdl(m.left(dot), m.mid(dot + 1), pg));
    }
    // The index statements run on every upgrade, even when nothing was missing.
    for (const QString& d : catalogueIndexDdl(pg))
        execSql(d);
    tx.commit();
    // The list is the one read before the changes.
    return missing;
}

} // namespace till
