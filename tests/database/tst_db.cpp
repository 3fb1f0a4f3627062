// Access routines, the error rule, sanitisers, the catalogue and the SQL functions on both backends.
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include "core/error.h"
#include "core/numbers.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "database/dialect.h"
#include "database/schema.h"
#include "database/sqlsafe.h"
#include "testdb.h"

using namespace till;

class TstDb : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void accessRoutines()
    {
        TestDb db;
        QCOMPARE(getFirstValue("select hy_name from jxc_hyxx where hy_bh=?", {"x"}), QString());
        insertRow("jxc_hyxx", {{"hy_sn", "100001"}, {"hy_bh", "A1"}, {"hy_name", QVariant()}, {"hy_jf", 2.5}});
        QCOMPARE(getFirstValue("select hy_name from jxc_hyxx where hy_bh=?", {"A1"}), QString());    // NULL
        QCOMPARE(getFirstValue("select hy_jf from jxc_hyxx where hy_bh=?", {"a1"}), QString("2.5")); // case-insensitive
        QCOMPARE(execSql("update jxc_hyxx set hy_jf=hy_jf+? where hy_bh=?", {0.5, "A1"}), 1);
        QCOMPARE(getFirstValue("select hy_jf from jxc_hyxx"), QString("3"));
        // a quote in a value is only a value
        insertRow("jxc_hyxx", {{"hy_sn", "100002"}, {"hy_bh", "O'Neil"}});
        QCOMPARE(getFirstValue("select hy_sn from jxc_hyxx where hy_bh=?", {"o'neil"}), QString("100002"));
        // like patterns: % and _ match themselves
        insertRow("jxc_hyxx", {{"hy_sn", "100003"}, {"hy_bh", "50%_off"}});
        QCOMPARE(getFirstValue(QString("select count(*) from jxc_hyxx where hy_bh like ?") + kLikeEscape,
                               {likeContains("%_")}),
                 QString("1"));
        QCOMPARE(getFirstValue(QString("select count(*) from jxc_hyxx where hy_bh like ?") + kLikeEscape,
                               {likeContains("O")}),
                 QString("2"));
        // a failing statement raises with the database's text; a probe answers empty
        QVERIFY_THROWS_EXCEPTION(TillError, getFirstValue("select nope from jxc_hyxx"));
        QCOMPARE(probeFirstValue("select nope from jxc_hyxx"), QString());
        // unique keys refuse a second member card
        QVERIFY(!tryInsertRow("jxc_hyxx", {{"hy_sn", "100009"}, {"hy_bh", "A1"}}));
    }

    void selectRowsAnswersTextByLowerCaseName()
    {
        TestDb db;
        insertRow("jxc_hyxx", {{"hy_sn", "100001"}, {"hy_bh", "A1"}, {"hy_name", QVariant()}, {"hy_jf", 2.5}});
        insertRow("jxc_hyxx",
                  {{"hy_sn", "100002"}, {"hy_bh", "B2"}, {"hy_name", QStringLiteral("王")}, {"hy_jf", 0.1}});
        // Lists look fields up by lower-case name; NULL is empty, numbers in their plain form, and a
        // name answered twice keeps its first column.
        const TextRows rows = selectRows("select hy_bh as HY_BH,hy_name,hy_jf*3 as jf,hy_sn as x,hy_bh as x "
                                         "from jxc_hyxx where hy_sn>=? order by hy_sn",
                                         {"100001"});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], TextRow({{"hy_bh", "A1"}, {"hy_name", ""}, {"jf", "7.5"}, {"x", "100001"}}));
        QCOMPARE(rows[1].value("hy_name"), QStringLiteral("王"));
        QCOMPARE(rows[1].value("jf"), QStringLiteral("0.3")); // no float noise
        QVERIFY(selectRows("select hy_bh from jxc_hyxx where hy_sn=?", {"none"}).isEmpty());
    }

    void transactionRollsBackWhatIsNotCommitted()
    {
        TestDb db;
        {
            Transaction tx;
            insertRow("jxc_log", {{"log_note", "a"}});
            {
                Transaction inner;
                insertRow("jxc_log", {{"log_note", "b"}});
                // a duplicate inside the transaction does not spoil it
                insertRow("jxc_hyxx", {{"hy_sn", "1"}, {"hy_bh", "X"}});
                QVERIFY(!tryInsertRow("jxc_hyxx", {{"hy_sn", "2"}, {"hy_bh", "X"}}));
                inner.commit();
            }
            tx.commit();
        }
        QCOMPARE(getFirstValue("select count(*) from jxc_log"), QString("2"));
        try {
            Transaction tx;
            insertRow("jxc_log", {{"log_note", "c"}});
            throw TillError("stop");
        } catch (const TillError&) {
        }
        QCOMPARE(getFirstValue("select count(*) from jxc_log"), QString("2"));
        // an inner guard that gave up makes the outer commit refuse
        {
            Transaction tx;
            insertRow("jxc_log", {{"log_note", "d"}});
            {
                Transaction inner;
            }
            QVERIFY_THROWS_EXCEPTION(TillError, tx.commit());
        }
        QCOMPARE(getFirstValue("select count(*) from jxc_log"), QString("2"));
    }

    void errorRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("fatal");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("quit");
        QTest::newRow("file") << "Could not open /x/data/jxc.db" << false << QString::fromUtf8(kDatabaseUnreadable)
                              << true;
        QTest::newRow("flagged") << "server gone" << true << QString::fromUtf8(kDatabaseUnreadable) << true;
        QTest::newRow("other") << "No Such Column: X" << false << "no such column: x" << false;
    }
    void errorRule()
    {
        QFETCH(QString, message);
        QFETCH(bool, fatal);
        const ErrorReport r = reportFor(message, fatal);
        QTEST(r.text, "shown");
        QTEST(r.quit, "quit");
    }

    void brokenDatabaseFiles()
    {
        TestDb db;
        Db::close();
        if (!db.postgres()) {
            // read-only: opened read-write
            const QString path = db.home() + "/data/jxc.db";
            QFile(path).setPermissions(QFileDevice::ReadOwner);
            Db::open(DbTarget::parse(path));
            QCOMPARE(execSql("insert into jxc_log (log_note) values (?)", {"w"}), 1);
            Db::close();
        }
        // missing and foreign files are fatal and name the file
        for (const QByteArray& content : {QByteArray(), QByteArray("this is not a database, just text")}) {
            const QString p = db.home() + "/data/other/jxc.db";
            QDir().mkpath(db.home() + "/data/other");
            QFile::remove(p);
            if (!content.isEmpty()) {
                QFile f(p);
                f.open(QIODevice::WriteOnly);
                f.write(content.repeated(200));
            }
            try {
                Db::open(DbTarget::parse(p));
                QFAIL("opened a broken database");
            } catch (const TillError& e) {
                QVERIFY(reportFor(e).quit);
            }
            Db::close();
        }
        // an empty file or another program's database opens, but is no shop database
        for (const bool foreignTable : {false, true}) {
            const QString p = db.home() + "/data/other/jxc.db";
            QFile::remove(p);
            QFile(p).open(QIODevice::WriteOnly);
            if (foreignTable) {
                Db::open(DbTarget::parse(p));
                execSql("create table notes (id integer primary key, body text)");
                Db::close();
            }
            try {
                Db::openShop(DbTarget::parse(p));
                QFAIL("opened a database without shop tables");
            } catch (const TillError& e) {
                QVERIFY(reportFor(e).quit);
            }
            QVERIFY(!Db::isOpen());
            Db::close();
        }
        // the shop database itself opens
        Db::openShop(DbTarget::parse(db.target()));
        QVERIFY(Db::isOpen());
    }

    void sanitisers()
    {
        QCOMPARE(sqlSafe("'-()"), QString::fromUtf8("‘－（）"));
        QCOMPARE(sqlSafeInput("'-()"), QString::fromUtf8("‘-()"));
        QCOMPARE(sqlSafe("a^b`c*#"), QString("abc*#"));
        QCOMPARE(sqlSafe("?%!$&,+/@~\""), QString::fromUtf8("？％！￥＆，＋／＠～“"));
        QCOMPARE(sqlSafeInput("+/"), QString("+/"));
    }

    void catalogueCreatedAndChecked()
    {
        TestDb db;
        QCOMPARE(missingFromCatalogue(), QStringList());
        execSql(Db::isPostgres() ? "alter table jxc_goods drop column g_tj" : "alter table jxc_goods drop column g_tj");
        execSql("drop table jxc_gnb");
        QCOMPARE(missingFromCatalogue(), (QStringList{"jxc_goods.g_tj", "jxc_gnb"}));
        // An older database is brought up to the catalogue with its rows kept.
        execSql("insert into jxc_goods (g_sn,g_name) values ('G1','kept')");
        execSql("drop index ix_jxc_lsxssp_gl_djh_a_name");
        QCOMPARE(upgradeToCatalogue(), (QStringList{"jxc_goods.g_tj", "jxc_gnb"}));
        QCOMPARE(missingFromCatalogue(), QStringList());
        QCOMPARE(getFirstValue("select g_name from jxc_goods where g_sn='G1'"), QString("kept"));
        execSql("insert into jxc_gnb (gn_name) values ('x')");
        execSql("update jxc_goods set g_tj=1.5");
        QVERIFY(Db::connection().tables().contains("jxc_gnb"));
        QCOMPARE(upgradeToCatalogue(), QStringList()); // nothing left to add, indexes already there
    }

    void numbersAreStoredAsNumbers()
    {
        TestDb db;
        insertRow("jxc_goods", {{"g_sn", "1"}, {"g_lsj", 31}, {"g_sj", 12}});
        QCOMPARE(getFirstValue("select g_lsj/g_sj from jxc_goods").left(6), QString("2.5833"));
    }

    void sqlFunctionsAgree_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected");
        QTest::newRow("d") << "datediff('d','2024-02-28 10:00:00','2024-03-01')"
                           << "2";
        QTest::newRow("d back") << "datediff('d','2024-03-01','2024-02-28 23:59:59')"
                                << "-2";
        QTest::newRow("m") << "datediff('m','2023-12-31','2024-01-01')"
                           << "1";
        QTest::newRow("m same") << "datediff('m','2024-01-01','2024-01-31')"
                                << "0";
        QTest::newRow("ww sat-sun") << "datediff('ww','2024-06-01','2024-06-02')"
                                    << "1"; // Saturday to Sunday
        QTest::newRow("ww sun-sat") << "datediff('ww','2024-06-02','2024-06-08')"
                                    << "0";
        QTest::newRow("ww year") << "datediff('ww','2024-01-01','2024-12-31')"
                                 << "52";
        QTest::newRow("not a date") << "coalesce(datediff('d','','2024-01-01'),-99)"
                                    << "-99";
        QTest::newRow("short date") << "coalesce(datediff('d','2024-1-5','2024-01-06'),-99)"
                                    << "-99";
        QTest::newRow("yyyy") << "datediff('yyyy','2023-12-31','2024-01-01')"
                              << "1";
        QTest::newRow("unknown unit") << "coalesce(datediff('w','2024-01-01','2024-01-15'),-99)"
                                      << "-99";
        QTest::newRow("round half up") << "round(2.675,2)"
                                       << "2.68";
        QTest::newRow("round negative") << "round(-2.5,0)"
                                        << "-3";
        QTest::newRow("round col") << "round(1.005*1,2)"
                                   << "1.01";
    }
    void sqlFunctionsAgree()
    {
        TestDb db;
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        const QString v = getFirstValue("select " + expr);
        QCOMPARE(numText(v.toDouble()), expected);
    }

    void roundingHelpers()
    {
        QCOMPARE(roundTo(2.675, 2), 2.68);
        QCOMPARE(roundTo(-0.125, 2), -0.13);
        QCOMPARE(roundTo(0.1 + 0.2, 1), 0.3);
        QCOMPARE(cutTo(0.30000000000000004 * 10, 0), 3.0);
        QCOMPARE(cutTo(-9.999, 2), -9.99);
        QCOMPARE(fmtNum(-0.001, 2), QString("0.00"));
        QCOMPARE(fmtNum(1234.5, 2), QString("1234.50"));
    }
};

QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"
