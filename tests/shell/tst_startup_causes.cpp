// Every way the shop database can fail the till, named: start-up causes refused before anything is written, a
// server lost under a running till and found again, a full disk and then space again.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <unistd.h>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/dberror.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "database/schema.h"
#include "database/shopfile.h"
#include "database/tilllog.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "privateserver.h"
#include "tools/demo_shop.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

const QString kWarehouse = QStringLiteral("100001"); // the demo shop's till warehouse
const QString kCashier = QStringLiteral("收银员");
const QStringList kScans = {QStringLiteral("6920356101036"), QStringLiteral("6920356101012")};

bool isRoot()
{
    return ::geteuid() == 0;
}

// What a file holds and when it was last written.
struct FileState {
    bool exists = false;
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};
FileState stateOf(const QString& path)
{
    FileState s;
    QFile f(path);
    s.exists = f.exists();
    if (f.open(QIODevice::ReadOnly))
        s.bytes = f.readAll();
    s.modified = QFileInfo(path).lastModified();
    return s;
}

// Makes a file or folder unwritable for this process: as root, permissions hold nothing back, so
// the immutable attribute does it.
bool makeUnwritable(const QString& path, bool on)
{
    if (isRoot())
        return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) ==
               0;
    const QFileDevice::Permissions p = QFileInfo(path).isDir() ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                               : QFileDevice::Permissions(QFileDevice::ReadOwner);
    return QFile::setPermissions(path, on ? p : p | QFileDevice::WriteOwner);
}

// The operator's session values, as the login leaves them.
void logIn(const QString& name)
{
    QSqlQuery q = openSelect(QStringLiteral("select a_name,a_sn,r_sn from jxc_admin where a_name=?"), {name});
    QVERIFY(q.next());
    session().curUserName = q.value(0).toString();
    session().curUserSn = q.value(1).toString();
    session().curRoleSn = q.value(2).toString();
}

// A basket rung up as the selling window does it; answers its document number.
QString ringUp(const QStringList& scans)
{
    QString doc = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
    for (const QString& code : scans) {
        const LookupResult r = setFilterGoods(code, kWarehouse);
        if (!r.autoPick())
            return QString();
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = kCashier;
        in.price.goods = r.rows.first();
        in.price.warehouseSn = kWarehouse;
        const RingUpResult added = selectGoods(in);
        if (!added.added())
            return QString();
        doc = added.line.docNumber;
    }
    return doc;
}

PaidSale cashSale(const QString& doc)
{
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = kCashier;
    sale.warehouseSn = kWarehouse;
    sale.salespersonSn = QStringLiteral("100001");
    sale.tenders[Tender::Cash] = basketAmountDue(doc, kCashier) + 10;
    return sale;
}

int count(const QString& table, const QString& doc)
{
    return getFirstValue(QStringLiteral("select count(*) from %1 where gl_djh=?").arg(table), {doc}).toInt();
}

// Overwrites one 4 KB page in the middle of the file with noise.
bool overwriteMiddlePage(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || f.size() < 64 * 4096)
        return false;
    QByteArray junk(4096, '\0');
    QRandomGenerator rng(8);
    for (char& c : junk)
        c = char(rng.bounded(256));
    return f.seek((f.size() / 2 / 4096) * 4096) && f.write(junk) == junk.size();
}

QString readLog()
{
    QFile f(tillLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TstStartupCauses : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    QString demoFile_; // a real demo shop, copied for each case
    PrivateServer server_;

    // A program folder of its own for one case; the log goes to its data/.
    QString newHome(QTemporaryDir& home)
    {
        qputenv("TILL_HOME", home.path().toLocal8Bit());
        QDir(home.path()).mkpath(QStringLiteral("data"));
        return home.path() + QStringLiteral("/data/jxc.db");
    }
    void copyDemo(const QString& to)
    {
        QVERIFY(QFile::copy(demoFile_, to));
        QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

  private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TILL_HOME", work_.path().toLocal8Bit());
        demoFile_ = work_.path() + QStringLiteral("/demo.db");
        createShopDatabase(DbTarget::parse(demoFile_));
        buildDemoShop();
        execSql(QStringLiteral("pragma wal_checkpoint(truncate)"));
        Db::close();
        if (server_.start()) {
            createShopDatabase(server_.target(QStringLiteral("shop")));
            buildDemoShop();
            Db::close();
        }
    }

    void cleanup()
    {
        Db::close();
        session() = Session{};
        Clock::clearFixed();
    }

    void eachCauseHasItsMessage_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("firstLine"); // the message's first line names the cause
        QTest::newRow("missing file") << u"missing file"_s << u"找不到数据库文件！"_s;
        QTest::newRow("missing folder") << u"missing folder"_s << u"找不到数据库所在的文件夹！"_s;
        QTest::newRow("read-only folder") << u"read-only folder"_s << u"数据库文件或其文件夹不能读写！"_s;
        QTest::newRow("read-only file") << u"read-only file"_s << u"数据库文件或其文件夹不能读写！"_s;
        QTest::newRow("empty file") << u"empty file"_s << u"这个文件不是收银系统的数据库！"_s;
        QTest::newRow("another program's database") << u"foreign file"_s << u"这个文件不是收银系统的数据库！"_s;
        QTest::newRow("not a database at all") << u"text file"_s << u"数据库格式不可识别！"_s;
        QTest::newRow("a page overwritten") << u"damaged"_s << u"数据库文件已损坏！"_s;
        QTest::newRow("closed server port") << u"closed port"_s << u"无法连接数据库服务器 127.0.0.1:%1！"_s;
        QTest::newRow("wrong server password") << u"wrong password"_s << u"数据库服务器 %1 拒绝登录（用户 %2）！"_s;
        QTest::newRow("missing server database")
            << u"missing database"_s << u"数据库服务器 %1 上没有数据库 no_such_shop！"_s;
        QTest::newRow("server database without shop tables")
            << u"no shop tables"_s << u"这个文件不是收银系统的数据库！"_s;
    }

    // The cause is named before anything is written: the file keeps its bytes and its time.
    void eachCauseHasItsMessage()
    {
        QFETCH(QString, setup);
        QFETCH(QString, firstLine);
        QTemporaryDir home;
        const QString file = newHome(home);
        const QString folder = QFileInfo(file).absolutePath();
        DbTarget target = DbTarget::parse(file);
        std::function<void()> undo;
        auto needServer = [&] {
            if (!server_.running())
                QSKIP("no PostgreSQL server programs on this machine");
        };
        if (setup == u"missing folder"_s) {
            QVERIFY(QDir(folder).removeRecursively());
        } else if (setup == u"read-only folder"_s) {
            copyDemo(file);
            if (!makeUnwritable(folder, true))
                QSKIP("cannot make a folder read-only here");
            undo = [&] { makeUnwritable(folder, false); };
        } else if (setup == u"read-only file"_s) {
            // A read-only file of one's own is simply made writable again; only one that stays
            // read-only (another owner, an immutable file) is refused.
            if (!isRoot())
                QSKIP("needs a file this user cannot make writable");
            copyDemo(file);
            if (!makeUnwritable(file, true))
                QSKIP("cannot make a file immutable here");
            undo = [&] { makeUnwritable(file, false); };
        } else if (setup == u"empty file"_s) {
            QFile(file).open(QIODevice::WriteOnly);
        } else if (setup == u"foreign file"_s) {
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"foreign"_s);
                other.setDatabaseName(file);
                QVERIFY(other.open());
                QSqlQuery q(other);
                QVERIFY(q.exec(u"create table notes (id integer primary key, body text)"_s));
                QVERIFY(q.exec(u"insert into notes (body) values ('shopping list')"_s));
                QVERIFY(q.exec(u"pragma journal_mode"_s));
                QVERIFY(q.next());
                QCOMPARE(q.value(0).toString(), QString(u"delete"_s));
            }
            QSqlDatabase::removeDatabase(u"foreign"_s);
        } else if (setup == u"text file"_s) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("goods;price\nbandage;3.50\n").repeated(400));
        } else if (setup == u"damaged"_s) {
            copyDemo(file);
            QVERIFY(overwriteMiddlePage(file));
            // What the full check of till-db sees: the damage is real.
            QVERIFY(!integrityProblems(file, true).isEmpty());
        } else if (setup == u"closed port"_s) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            target = DbTarget::parse(QStringLiteral("postgresql://till:x@127.0.0.1:%1/shop").arg(port));
            firstLine = firstLine.arg(port);
        } else if (setup == u"wrong password"_s) {
            needServer();
            target = server_.target(u"shop"_s, u"not-the-password"_s);
            firstLine = firstLine.arg(QStringLiteral("%1:%2").arg(target.host).arg(target.port), target.user);
        } else if (setup == u"missing database"_s) {
            needServer();
            target = server_.target(u"no_such_shop"_s);
            firstLine = firstLine.arg(QStringLiteral("%1:%2").arg(target.host).arg(target.port));
        } else if (setup == u"no shop tables"_s) {
            needServer();
            target = server_.target(u"postgres"_s);
        }
        const FileState before = stateOf(file);
        try {
            Db::openShop(target);
            if (undo)
                undo();
            QFAIL("the database was opened");
        } catch (const OpenError& e) {
            if (undo)
                undo();
            QCOMPARE(e.message().section(QStringLiteral("\r\n"), 0, 0), firstLine);
            // The program ends after the message, which is shown as written.
            const ErrorReport shown = reportFor(e);
            QVERIFY(shown.quit);
            QCOMPARE(shown.text, e.message());
            QVERIFY(e.message().endsWith(QStringLiteral("系统将退出！")));
        }
        QVERIFY(!Db::isOpen());
        QVERIFY(stateOf(file) == before);
        if (setup == u"foreign file"_s) {
            QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"foreign"_s);
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(u"pragma journal_mode"_s));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QString(u"delete"_s));
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(u"foreign"_s);
    }

    // The sound file opens, the check of a clean and of an unclean end alike.
    void soundFileOpensAfterEitherEnd()
    {
        QTemporaryDir home;
        const QString file = newHome(home);
        copyDemo(file);
        for (const bool unclean : {false, true}) {
            ShopFileCheck check;
            check.uncleanEnd = unclean;
            Db::openShop(DbTarget::parse(file), check);
            QCOMPARE(getFirstValue(u"select count(*) from jxc_admin where a_name=?"_s, {kCashier}), QString(u"1"_s));
            Db::close();
        }
    }

    // A file whose check outlasts its time is interrupted, logged and opened: the start does not
    // wait for the whole file to be read.
    void checkCutShortAtItsBudgetStillOpens()
    {
        QTemporaryDir home;
        const QString file = newHome(home);
        copyDemo(file);
        Db::open(DbTarget::parse(file));
        execSql(u"create table bulk(b blob)"_s);
        execSql(u"with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                "insert into bulk select randomblob(2000) from n"_s);
        execSql(u"pragma wal_checkpoint(truncate)"_s);
        Db::close();
        ShopFileCheck check;
        check.cleanBudgetMs = 1;
        Db::openShop(DbTarget::parse(file), check);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_admin where a_name=?"_s, {kCashier}), QString(u"1"_s));
        QVERIFY2(readLog().contains(u"cut short after 1 ms (after a clean end)"_s), qPrintable(readLog()));
    }

    void tillDbCheckRunsTheFullCheck()
    {
        const QString tool = QString::fromLocal8Bit(qgetenv("TILL_BUILD_DIR")) + u"/till-db"_s;
        QVERIFY2(QFile::exists(tool), "build till-db and set TILL_BUILD_DIR");
        QTemporaryDir home;
        const QString file = newHome(home);
        copyDemo(file);
        QProcess check;
        check.start(tool, {u"check"_s, file});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.exitCode(), 0);
        QVERIFY(check.readAllStandardOutput().contains("ok"));
        QVERIFY(overwriteMiddlePage(file));
        check.start(tool, {u"check"_s, file});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.exitCode(), 1);
        QVERIFY(check.readAllStandardOutput().contains("damaged"));
    }

    // The server goes away under a running till and comes back: the cashier reads a sentence, the
    // log has the statement, and the same process goes on without a restart; the sale is paid once.
    void lostServerIsFoundAgain()
    {
        if (!server_.running())
            QSKIP("no PostgreSQL server programs on this machine");
        QTemporaryDir home;
        newHome(home);
        Db::openShop(server_.target(u"shop"_s));
        logIn(kCashier);
        loadSystemParams();
        const QString doc = ringUp(kScans);
        QVERIFY(!doc.isEmpty());
        const PaidSale sale = cashSale(doc);

        QVERIFY(server_.halt());
        for (int attempt = 0; attempt < 2; ++attempt) { // paying, then paying again while it is still down
            try {
                savePaidSale(sale);
                QFAIL("paid without a server");
            } catch (const DbError& e) {
                QCOMPARE(e.cause(), DbFailure::ConnectionLost);
                QCOMPARE(e.message(), dbFailureSentence(DbFailure::ConnectionLost));
                QCOMPARE(reportFor(e).text, e.message()); // shown as written, no driver text, no SQL
                QVERIFY(!reportFor(e).quit);
            }
        }
        const QString log = readLog();
        QVERIFY2(log.contains(u"connection lost"_s) && log.contains(server_.target(u"shop"_s).describe()),
                 qPrintable(log));
        QVERIFY2(log.contains(u"[begin]"_s), qPrintable(log)); // the statement that met the loss
        // The till stays open, and the log says so instead of the start-up message's ending.
        QVERIFY2(log.contains(u"the till stays open"_s), qPrintable(log));
        QVERIFY2(!log.contains(u"系统将退出"_s), qPrintable(log));

        QVERIFY(server_.resume());
        // The basket lives in the database: all of it is there and is paid once.
        QCOMPARE(loadBasket(doc, kCashier).size(), kScans.size());
        const SavedSale saved = savePaidSale(sale);
        QCOMPARE(count(u"jxc_posxsd"_s, saved.docNumber), 1);
        QCOMPARE(count(u"jxc_lsxsd"_s, saved.docNumber), 1);
        QCOMPARE(count(u"jxc_posxssp"_s, saved.docNumber), kScans.size());
        QVERIFY(readLog().contains(u"reconnected"_s));

        // A restart while the till stands idle is not even noticed: a read runs again on a new connection.
        QVERIFY(server_.halt());
        QVERIFY(server_.resume());
        QCOMPARE(count(u"jxc_posxsd"_s, saved.docNumber), 1);
        // and so does the start of the next sale's payment
        QVERIFY(server_.halt());
        QVERIFY(server_.resume());
        const QString next = ringUp({kScans.first()});
        QVERIFY(!next.isEmpty());
        QCOMPARE(count(u"jxc_posxsd"_s, savePaidSale(cashSale(next)).docNumber), 1);
    }

    // Another program holds the file's write lock: the cashier reads that it is busy, the log has
    // the engine's text, and once the lock is gone the same statement goes through.
    void lockedFileIsNamed()
    {
        QTemporaryDir home;
        const QString file = newHome(home);
        copyDemo(file);
        Db::openShop(DbTarget::parse(file));
        getFirstValue(u"pragma busy_timeout=200"_s); // the till waits 30 s; the test need not
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(u"begin exclusive"_s));
            try {
                insertRow(u"jxc_log"_s, {{u"log_note"_s, u"busy"_s}});
                QFAIL("wrote past another program's lock");
            } catch (const DbError& e) {
                QCOMPARE(e.cause(), DbFailure::Busy);
                QCOMPARE(reportFor(e).text, dbFailureSentence(DbFailure::Busy));
            }
            QVERIFY(readLog().contains(u"database is locked"_s));
            QVERIFY(q.exec(u"rollback"_s));
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(u"other"_s);
        insertRow(u"jxc_log"_s, {{u"log_note"_s, u"free again"_s}});
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log where log_note=?"_s, {u"free again"_s}), QString(u"1"_s));
    }

    // The disk fills up in the middle of a payment (the engine's own limit on pages gives its real
    // "full" error), then space is made: nothing half-written, the basket kept, paid once.
    void fullDiskThenSpaceAgain()
    {
        QTemporaryDir home;
        const QString file = newHome(home);
        copyDemo(file);
        Db::openShop(DbTarget::parse(file));
        logIn(kCashier);
        loadSystemParams();
        auto limitPages = [](bool full) {
            const QString pages = full ? getFirstValue(u"pragma page_count"_s) : QString(u"1073741823"_s);
            getFirstValue(u"pragma max_page_count="_s + pages);
        };
        const int salesAtStart = getFirstValue(u"select count(*) from jxc_posxsd"_s).toInt();
        QString doc;
        int paidBefore = 0;
        for (int attempt = 0; attempt < 60 && doc.isEmpty(); ++attempt) {
            limitPages(false);
            const QString basket = ringUp(kScans);
            QVERIFY(!basket.isEmpty());
            const PaidSale sale = cashSale(basket);
            limitPages(true); // no room beyond the pages the file has now
            try {
                savePaidSale(sale);
                ++paidBefore; // it fitted into free room of the pages; the next one fills them
            } catch (const DbError& e) {
                QCOMPARE(e.cause(), DbFailure::DiskFull);
                QCOMPARE(reportFor(e).text, dbFailureSentence(DbFailure::DiskFull));
                doc = basket;
            }
        }
        QVERIFY2(!doc.isEmpty(), "the disk never filled up");
        QVERIFY(readLog().contains(u"disk full"_s));
        // nothing of the failed payment was written, the basket is all there
        for (const char* table : {"jxc_posxsd", "jxc_posxssp", "jxc_lsxsd", "jxc_goodslist", "jxc_xjyh"})
            QCOMPARE(count(QLatin1String(table), doc), 0);
        QCOMPARE(loadBasket(doc, kCashier).size(), kScans.size());
        // space again: the cashier pays the same basket, once
        limitPages(false);
        const SavedSale saved = savePaidSale(cashSale(doc));
        QCOMPARE(count(u"jxc_posxsd"_s, saved.docNumber), 1);
        QCOMPARE(count(u"jxc_posxssp"_s, saved.docNumber), kScans.size());
        QCOMPARE(getFirstValue(u"select count(*) from jxc_posxsd"_s).toInt(), salesAtStart + paidBefore + 1);
    }
};

QTEST_GUILESS_MAIN(TstStartupCauses)
#include "tst_startup_causes.moc"
