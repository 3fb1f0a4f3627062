// Test databases: SQLite files copied from a per-process cache, PostgreSQL databases cloned from templates.
#include "testdb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "core/clock.h"
#include "core/session.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "database/schema.h"
#include "report/ui/reportprint.h"
#include "tools/demo_shop.h"

namespace till {

QString testPgServer()
{
    return QString::fromLocal8Bit(qgetenv("TILL_TEST_PG"));
}

namespace {

// Twelve hex digits of a hash over the schema's DDL and the test program's file name and
// modification time, so a changed schema or a rebuilt test gets templates of its own.
QString fingerprint()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(catalogueDdl(true).join(QLatin1Char(';')).toUtf8());
    // The demo data changes with the program: a rebuilt test makes its own templates.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    h.addData(exe.fileName().toUtf8() + exe.lastModified().toString(Qt::ISODate).toUtf8());
    return QString::fromLatin1(h.result().toHex().left(12));
}

// One connection to the server's postgres database, opened on first use and shared by every later
// call in the process; not reaching the server ends the process.
QSqlDatabase adminConnection()
{
    const QString name = QStringLiteral("till_test_admin");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    DbTarget t = DbTarget::parse(testPgServer());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(t.host);
    db.setPort(t.port);
    db.setUserName(t.user);
    db.setPassword(t.password);
    db.setDatabaseName(QStringLiteral("postgres"));
    if (!db.open())
        qFatal("cannot reach the test PostgreSQL server: %s", qPrintable(db.lastError().text()));
    return db;
}

void adminExec(const QString& sql)
{
    QSqlQuery q(adminConnection());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

QString pgUri(const QString& db)
{
    DbTarget t = DbTarget::parse(testPgServer());
    QString uri = QStringLiteral("postgresql://%1@%2:%3/%4")
                      .arg(t.user, t.host.startsWith(QLatin1Char('/')) ? QString() : t.host)
                      .arg(t.port)
                      .arg(db);
    if (t.host.startsWith(QLatin1Char('/')))
        uri = QStringLiteral("postgresql://%1@:%2/%3?host=%4").arg(t.user).arg(t.port).arg(db, t.host);
    return uri;
}

// A template database per content kind, built once for all test processes of this build.
QString pgTemplate(TestDb::Content content)
{
    const QString name =
        QStringLiteral("till_tpl_%1_%2")
            .arg(fingerprint(), content == TestDb::Demo ? QStringLiteral("demo") : QStringLiteral("empty"));
    // The advisory lock lets only one test process build a missing template; the others wait here
    // and then find it in pg_database.
    adminExec(QStringLiteral("select pg_advisory_lock(4711)"));
    QSqlQuery q(adminConnection());
    q.prepare(QStringLiteral("select 1 from pg_database where datname=?"));
    q.addBindValue(name);
    q.exec();
    if (!q.next()) {
        // The template is built through the ordinary creation path. Closing it afterwards leaves
        // no connection on it, which PostgreSQL requires of a database used as a template.
        createShopDatabase(DbTarget::parse(pgUri(name)));
        if (content == TestDb::Demo)
            buildDemoShop();
        Db::close();
    }
    adminExec(QStringLiteral("select pg_advisory_unlock(4711)"));
    return name;
}

QString sqliteCache(TestDb::Content content)
{
    // The cache lives in a temporary folder of this process, so each process builds each kind at
    // most once.
    static QTemporaryDir cacheDir;
    const QString path =
        cacheDir.path() + (content == TestDb::Demo ? QStringLiteral("/demo.db") : QStringLiteral("/empty.db"));
    if (!QFile::exists(path)) {
        createShopDatabase(DbTarget::parse(path));
        if (content == TestDb::Demo)
            buildDemoShop();
        // The truncating checkpoint puts everything from the write-ahead log into the main file,
        // so copying that file alone carries all the data.
        execSql(QStringLiteral("pragma wal_checkpoint(truncate)"));
        Db::close();
    }
    return path;
}

} // namespace

TestDb::TestDb(Content content)
{
    // Process-wide state left by an earlier test (open database, session, fixed clock) is cleared
    // first; TILL_HOME points the program at this test's temporary folder.
    Db::close();
    session() = Session{};
    Clock::clearFixed();
    qputenv("TILL_HOME", home_.path().toLocal8Bit());
    QDir(home_.path()).mkpath(QStringLiteral("data"));
    // The program's own folders, as the build puts them beside the program.
    const QString src = QString::fromLocal8Bit(qgetenv("TILL_SOURCE_DIR"));
    for (const QString& dir : {QStringLiteral("skinfiles"), QStringLiteral("report")}) {
        QDir from(src + QLatin1Char('/') + dir);
        QDir(home_.path()).mkpath(dir);
        for (const QString& f : from.entryList(QDir::Files))
            QFile::copy(from.filePath(f), home_.path() + QLatin1Char('/') + dir + QLatin1Char('/') + f);
    }
    if (!testPgServer().isEmpty()) {
        const QString tpl = pgTemplate(content);
        // Sixteen hex digits of a fresh UUID keep the databases of concurrent tests apart.
        pgName_ = QStringLiteral("till_t_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        adminExec(QStringLiteral("create database %1 template %2").arg(pgName_, tpl));
        target_ = pgUri(pgName_);
        // data/database.url tells a till started in this home which PostgreSQL database to open.
        QFile url(home_.path() + QStringLiteral("/data/database.url"));
        url.open(QIODevice::WriteOnly);
        url.write(target_.toUtf8() + "\n");
    } else {
        const QString dest = home_.path() + QStringLiteral("/data/jxc.db");
        QFile::copy(sqliteCache(content), dest);
        // Owner read and write, so the copied database can be written.
        QFile(dest).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        target_ = dest;
    }
    Db::open(DbTarget::parse(target_));
    // The test machine has no printer: whatever is printed becomes PDF files under printed/.
    setPrintToPdfFolder(home_.path() + QStringLiteral("/printed"));
}

TestDb::~TestDb()
{
    // Every Qt connection but the shared admin one is removed; dropping with force succeeds even
    // if a session still holds the database.
    Db::close();
    for (const QString& c : QSqlDatabase::connectionNames())
        if (c != QLatin1String("till_test_admin"))
            QSqlDatabase::removeDatabase(c);
    if (!pgName_.isEmpty())
        adminExec(QStringLiteral("drop database if exists %1 with (force)").arg(pgName_));
    Clock::clearFixed();
    session() = Session{};
    setPrintToPdfFolder(QString());
}

void TestDb::loginAs(const QString& name)
{
    Session& s = session();
    // An unknown name sets only the user name; the serial numbers keep whatever the session held.
    QSqlQuery q = openSelect(QStringLiteral("select a_name,a_sn,r_sn from jxc_admin where a_name=?"), {name});
    if (q.next()) {
        s.curUserName = q.value(0).toString();
        s.curUserSn = q.value(1).toString();
        s.curRoleSn = q.value(2).toString();
    } else {
        s.curUserName = name;
    }
}

} // namespace till
