// The offline copy refreshed from the shop server: what it holds, what a refresh copies again, the till's own work
// in it, and refreshes that fail.
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <sys/stat.h>

#include "core/error.h"
#include "database/db.h"
#include "database/dberror.h"
#include "database/offlinecopy.h"
#include "database/shopfile.h"
#include "database/tilllog.h"
#include "testdb.h"

using namespace Qt::StringLiterals;
using namespace till;

namespace {

QString copyPath()
{
    return tillPath(u"data/offline.db"_s);
}

// Runs one statement on the copy through a connection of its own, as the till would when selling from it.
QVariant onCopy(const QString& sql, const QVariantList& values = {})
{
    const QString name = u"test-copy"_s;
    QVariant v;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(copyPath());
        if (!db.open())
            qFatal("cannot open the copy: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant& value : values)
            q.addBindValue(value);
        if (!q.exec())
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        if (q.next())
            v = q.value(0);
    }
    QSqlDatabase::removeDatabase(name);
    return v;
}

qint64 copyCount(const QString& table, const QString& where = u"1=1"_s, const QVariantList& values = {})
{
    return onCopy(u"select count(*) from %1 where %2"_s.arg(table, where), values).toLongLong();
}

qint64 serverCount(const QString& table, const QString& where = u"1=1"_s, const QVariantList& values = {})
{
    return getFirstValue(u"select count(*) from %1 where %2"_s.arg(table, where), values).toLongLong();
}

QString tillWarehouse()
{
    return getFirstValue(u"select ck_sn from jxc_ckxx where ck_pos<>0 order by id limit 1"_s);
}

OfflineCopyStats refresh(const TestDb& db, const OfflineCopyOptions& options = {})
{
    return refreshOfflineCopy(DbTarget::parse(db.target()), options);
}

// What the copy's goods, members and bookkeeping hold: equal before and after a refresh that failed.
QString copyDigest()
{
    return onCopy(u"select (select group_concat(id||':'||g_sn||':'||g_lsj,'|') from (select * from jxc_goods order "
                  "by id)) || '#' || (select group_concat(id||':'||hy_bh,'|') from (select * from jxc_hyxx order by "
                  "id)) || '#' || (select group_concat(tbl||':'||chunk||':'||fp,'|') from (select * from "
                  "offline_copy_chunk order by tbl,chunk))"_s)
        .toString();
}

} // namespace

class TestOfflineCopy : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init()
    {
        if (testPgServer().isEmpty())
            QSKIP("the offline copy is taken from a PostgreSQL server (TILL_TEST_PG)");
    }

    // A first refresh on a worker thread makes the copy: the masters a sale reads, stock of the till's warehouse
    // only, members without stored value, none of the server's documents; a second one reads fingerprints only.
    void firstCopyAndUnchangedRefresh()
    {
        TestDb db(TestDb::Demo);
        const QString store = tillWarehouse();
        QVERIFY(!store.isEmpty());
        QVERIFY(serverCount(u"jxc_tkc"_s, u"ck_sn<>?"_s, {store}) > 0);
        execSql(u"update jxc_hyxx set hy_zhje=88.5,hy_syje=3,hy_xjsyje=4"_s);

        OfflineCopyStats first;
        QString failure;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                first = refreshOfflineCopy(DbTarget::parse(db.target()));
            } catch (const TillError& e) {
                failure = e.message();
            }
        }));
        worker->start();
        QVERIFY(worker->wait(120000));
        QCOMPARE(failure, QString());

        QVERIFY(first.created);
        QCOMPARE(first.warehouses, QStringList{store});
        QCOMPARE(first.tablesChecked, int(offlineCopyTables().size()));
        QVERIFY(!QFile::exists(copyPath() + u".part"_s));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(copyPath()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QVERIFY(integrityProblems(copyPath(), true).isEmpty());
        inspectShopFile(copyPath()); // the till can open it as a shop file

        qint64 rows = 0;
        for (const QString& t : offlineCopyTables()) {
            const bool stock = t == u"jxc_tkc"_s || t == u"jxc_kcsp"_s;
            const qint64 n = stock ? serverCount(t, u"ck_sn=?"_s, {store}) : serverCount(t);
            QCOMPARE(copyCount(t), n);
            rows += n;
        }
        QCOMPARE(first.rowsCopied, rows);
        QVERIFY(copyCount(u"jxc_goods"_s) > 0 && copyCount(u"jxc_hyxx"_s) > 0 && copyCount(u"jxc_admin"_s) > 0);
        QCOMPARE(copyCount(u"jxc_tkc"_s, u"ck_sn<>?"_s, {store}), 0);
        QCOMPARE(copyCount(u"jxc_kcsp"_s, u"ck_sn<>?"_s, {store}), 0);
        QCOMPARE(copyCount(u"jxc_hyxx"_s, u"hy_zhje<>0 or hy_syje<>0 or hy_xjsyje<>0"_s), 0);
        // Everything else of a member and a goods item comes across as the server holds it.
        const QString code = getFirstValue(u"select g_sn from jxc_goods where g_name<>'' order by id limit 1"_s);
        QCOMPARE(onCopy(u"select g_name||'/'||g_sptm from jxc_goods where g_sn=?"_s, {code}).toString(),
                 getFirstValue(u"select g_name||'/'||g_sptm from jxc_goods where g_sn=?"_s, {code}));
        QCOMPARE(onCopy(u"select g_lsj from jxc_goods where g_sn=?"_s, {code}).toDouble(),
                 getFirstValue(u"select g_lsj from jxc_goods where g_sn=?"_s, {code}).toDouble());
        QCOMPARE(onCopy(u"select sum(hy_jf) from jxc_hyxx"_s).toDouble(),
                 getFirstValue(u"select sum(hy_jf) from jxc_hyxx"_s).toDouble());
        for (const QString& t : {u"jxc_posxsd"_s, u"jxc_goodslist"_s, u"jxc_lsxssp"_s, u"jxc_xjyh"_s})
            QCOMPARE(copyCount(t), 0);

        const OfflineCopyStats again = refresh(db);
        QVERIFY(!again.created);
        QCOMPARE(again.tablesChecked, first.tablesChecked);
        QCOMPARE(again.tablesCopied, 0);
        QCOMPARE(again.chunksCopied + again.chunksRemoved, 0);
        QCOMPARE(again.rowsCopied, 0);

        QFile log(tillLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(u"offline copy %1 refreshed: "_s.arg(copyPath())));
    }

    // Changes reach the copy through their chunk alone: a price, a new goods item in a chunk of its own, a deleted
    // member, a batch of the till's warehouse. Stored value and the other warehouse's stock copy nothing.
    void changesCopyOnlyTheirChunks()
    {
        TestDb db(TestDb::Demo);
        const QString store = tillWarehouse();
        refresh(db);

        execSql(u"update jxc_hyxx set hy_zhje=hy_zhje+10"_s);
        execSql(u"update jxc_tkc set t_sl=t_sl+5 where ck_sn<>?"_s, {store});
        QCOMPARE(refresh(db).rowsCopied, 0);

        const qint64 goodsId = getFirstValue(u"select min(id) from jxc_goods"_s).toLongLong();
        const qint64 memberId = getFirstValue(u"select max(id) from jxc_hyxx"_s).toLongLong();
        const qint64 batchId = getFirstValue(u"select min(id) from jxc_tkc where ck_sn=?"_s, {store}).toLongLong();
        const qint64 newId = 25 * kOfflineCopyChunk + 3; // a chunk of its own
        QVERIFY(goodsId / kOfflineCopyChunk != newId / kOfflineCopyChunk);
        execSql(u"update jxc_goods set g_lsj=123.45 where id=?"_s, {goodsId});
        insertRow(u"jxc_goods"_s,
                  {{u"id"_s, newId}, {u"g_sn"_s, u"OFF2500"_s}, {u"g_name"_s, u"新到货品"_s}, {u"g_lsj"_s, 9.9}});
        execSql(u"delete from jxc_hyxx where id=?"_s, {memberId});
        execSql(u"update jxc_tkc set t_sl=t_sl-1 where id=?"_s, {batchId});
        const OfflineCopyStats changed = refresh(db);
        QCOMPARE(changed.tablesCopied, 3);
        QCOMPARE(changed.chunksCopied, 4); // the goods' two, the member's, the batch's
        QCOMPARE(changed.chunksRemoved, 0);
        const QString sameChunk = u"id/%1=?"_s.arg(kOfflineCopyChunk);
        QCOMPARE(changed.rowsCopied,
                 serverCount(u"jxc_goods"_s, sameChunk, {goodsId / kOfflineCopyChunk}) + 1 +
                     serverCount(u"jxc_hyxx"_s, sameChunk, {memberId / kOfflineCopyChunk}) +
                     serverCount(u"jxc_tkc"_s, sameChunk + u" and ck_sn=?"_s, {batchId / kOfflineCopyChunk, store}));
        QCOMPARE(onCopy(u"select g_lsj from jxc_goods where id=?"_s, {goodsId}).toDouble(), 123.45);
        QCOMPARE(onCopy(u"select g_name from jxc_goods where g_sn='OFF2500'"_s).toString(), u"新到货品"_s);
        QCOMPARE(copyCount(u"jxc_hyxx"_s, u"id=?"_s, {memberId}), 0);
        QCOMPARE(onCopy(u"select t_sl from jxc_tkc where id=?"_s, {batchId}).toDouble(),
                 getFirstValue(u"select t_sl from jxc_tkc where id=?"_s, {batchId}).toDouble());

        execSql(u"update jxc_goods set g_lsj=10.5 where id=?"_s, {newId});
        const OfflineCopyStats one = refresh(db);
        QCOMPARE(one.chunksCopied, 1);
        QCOMPARE(one.rowsCopied, 1);
        QCOMPARE(onCopy(u"select g_lsj from jxc_goods where id=?"_s, {newId}).toDouble(), 10.5);

        execSql(u"delete from jxc_goods where id=?"_s, {newId});
        const OfflineCopyStats gone = refresh(db);
        QCOMPARE(gone.chunksRemoved, 1);
        QCOMPARE(gone.chunksCopied, 0);
        QCOMPARE(copyCount(u"jxc_goods"_s, u"id=?"_s, {newId}), 0);
        QCOMPARE(copyCount(u"jxc_goods"_s), serverCount(u"jxc_goods"_s));
    }

    // What the till did in the copy while offline is its own: no refresh touches it, not even one that copies
    // every master again because the stock now comes from another warehouse.
    void tillsOwnWorkSurvives()
    {
        TestDb db(TestDb::Demo);
        refresh(db);
        onCopy(u"insert into jxc_posxsd (gl_djh,a_name,pos_xsrq,pos_sfje) values ('XS-OFF-1','收银员','2027-03-10 "
               "10:00:00',12.5)"_s);
        onCopy(u"insert into jxc_lsxssp (gl_djh,a_name,g_sn,ls_sl,ls_till) values ('XS-OFF-2','收银员','G1',2,"
               "'till-1')"_s);
        onCopy(u"insert into jxc_lsxssptemp (gl_djh,a_name) values ('XS-OFF-3','收银员')"_s);
        onCopy(u"insert into pos_offline_queue (os_id,gl_djh,a_name,os_data,os_sent) values ('os-1','XS-OFF-1',"
               "'收银员','{}',0)"_s);
        onCopy(u"insert into pos_offline_block (ob_till,ob_date,ob_first,ob_last) values ('till-1','2027-03-10',"
               "'XS-OFF-1','XS-OFF-9')"_s);
        onCopy(u"insert into jxc_goodslist (gl_djh,g_sn,gl_sl) values ('XS-OFF-1','G1',-2)"_s);
        const QString work = u"select (select group_concat(gl_djh||pos_sfje) from jxc_posxsd) || (select "
                             "group_concat(gl_djh||ls_sl||ls_till) from jxc_lsxssp) || (select group_concat(gl_djh) "
                             "from jxc_lsxssptemp) || (select group_concat(os_id||os_sent) from pos_offline_queue) || "
                             "(select group_concat(ob_first||ob_last) from pos_offline_block) || (select "
                             "group_concat(gl_djh||gl_sl) from jxc_goodslist)"_s;
        const QString before = onCopy(work).toString();
        QVERIFY(before.contains(u"os-1"_s));

        execSql(u"update jxc_goods set g_lsj=g_lsj+1"_s);
        execSql(u"delete from jxc_hyxx"_s);
        const QString other = getFirstValue(u"select ck_sn from jxc_ckxx where ck_pos=0 order by id limit 1"_s);
        OfflineCopyOptions options;
        options.warehouses = {other};
        const OfflineCopyStats s = refresh(db, options);
        QCOMPARE(s.warehouses, QStringList{other});
        QVERIFY(s.rowsCopied > 0);

        QCOMPARE(onCopy(work).toString(), before);
        QCOMPARE(copyCount(u"jxc_hyxx"_s), 0);
        QCOMPARE(copyCount(u"jxc_tkc"_s), serverCount(u"jxc_tkc"_s, u"ck_sn=?"_s, {other}));
        QCOMPARE(copyCount(u"jxc_tkc"_s, u"ck_sn<>?"_s, {other}), 0);
    }

    // A refresh that cannot finish leaves the copy as it was and usable: the server out of reach from the start,
    // its connection lost midway (after goods were already written into the copy's transaction), and a file
    // that is not a copy at all.
    void failedRefreshLeavesTheCopy()
    {
        TestDb db(TestDb::Demo);
        const DbTarget dead = DbTarget::parse(u"postgresql://nobody@:1/none?host=/nonexistent-socket-dir"_s);
        try {
            refreshOfflineCopy(dead);
            QFAIL("a refresh from an unreachable server succeeded");
        } catch (const DbError& e) {
            QCOMPARE(e.cause(), DbFailure::ConnectionLost);
            QVERIFY(!e.fatal());
        }
        QVERIFY(!QFile::exists(copyPath()));
        QVERIFY(!QFile::exists(copyPath() + u".part"_s));

        refresh(db);
        const QString before = copyDigest();
        QVERIFY(!before.isEmpty());
        execSql(u"update jxc_goods set g_lsj=g_lsj+1"_s);
        execSql(u"delete from jxc_hyxx where id=(select min(id) from jxc_hyxx)"_s);
        // The members come after the goods: reading them ends the refresh's own server connection.
        execSql(u"alter table jxc_hyxx rename to jxc_hyxx_kept"_s);
        execSql(u"create view jxc_hyxx as select * from jxc_hyxx_kept where pg_terminate_backend(pg_backend_pid())"_s);
        try {
            refresh(db);
            QFAIL("a refresh whose server went away succeeded");
        } catch (const DbError& e) {
            QCOMPARE(e.cause(), DbFailure::ConnectionLost);
            QVERIFY2(e.detail().contains(u"server jxc_hyxx"_s), qPrintable(e.detail()));
        }
        try {
            refreshOfflineCopy(dead);
            QFAIL("a refresh from an unreachable server succeeded");
        } catch (const DbError&) {
        }
        QCOMPARE(copyDigest(), before);
        QVERIFY(integrityProblems(copyPath(), true).isEmpty());
        inspectShopFile(copyPath());

        execSql(u"drop view jxc_hyxx"_s);
        execSql(u"alter table jxc_hyxx_kept rename to jxc_hyxx"_s);
        const OfflineCopyStats s = refresh(db);
        QCOMPARE(s.tablesCopied, 2);
        QCOMPARE(copyCount(u"jxc_hyxx"_s), serverCount(u"jxc_hyxx"_s));
        QVERIFY(copyDigest() != before);

        // A file that is not a copy (the shop file named by mistake) is refused before anything is written.
        const QString other = tillPath(u"data/other.db"_s);
        {
            QSqlDatabase f = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
            f.setDatabaseName(other);
            QVERIFY(f.open());
            QSqlQuery q(f);
            QVERIFY(q.exec(u"create table jxc_goods (id integer primary key, g_sn text)"_s));
            QVERIFY(q.exec(u"insert into jxc_goods values (7,'mine')"_s));
        }
        QSqlDatabase::removeDatabase(u"other"_s);
        OfflineCopyOptions options;
        options.file = other;
        QVERIFY_THROWS_EXCEPTION(TillError, refresh(db, options));
        QSqlDatabase f = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
        f.setDatabaseName(other);
        QVERIFY(f.open());
        QSqlQuery q(u"select count(*),max(g_sn) from jxc_goods"_s, f);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), u"mine"_s);
    }
};

QTEST_GUILESS_MAIN(TestOfflineCopy)
#include "tst_offline_copy.moc"
