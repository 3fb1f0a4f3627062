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

using namespace Qt::StringLiterals;

using namespace till;

class TstDb : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void accessRoutines()
    {
        TestDb db;
        // Before any row exists, the lookup answers an empty string instead of raising.
        QCOMPARE(getFirstValue(u"select hy_name from jxc_hyxx where hy_bh=?"_s, {u"x"_s}), QString());
        insertRow(u"jxc_hyxx"_s,
                  {{u"hy_sn"_s, u"100001"_s}, {u"hy_bh"_s, u"A1"_s}, {u"hy_name"_s, QVariant()}, {u"hy_jf"_s, 2.5}});
        // A stored NULL also reads back as an empty string, so this routine cannot tell a NULL
        // apart from no row at all.
        QCOMPARE(getFirstValue(u"select hy_name from jxc_hyxx where hy_bh=?"_s, {u"A1"_s}), QString()); // NULL
        // The key was stored as "A1" and is looked up as "a1", so hy_bh must compare without case
        // on both backends; the real 2.5 comes back as the text "2.5".
        QCOMPARE(getFirstValue(u"select hy_jf from jxc_hyxx where hy_bh=?"_s, {u"a1"_s}),
                 QString(u"2.5"_s)); // case-insensitive
        // execSql answers the number of rows it changed; 2.5 + 0.5 reads back as "3", with no
        // trailing ".0".
        QCOMPARE(execSql(u"update jxc_hyxx set hy_jf=hy_jf+? where hy_bh=?"_s, {0.5, u"A1"_s}), 1);
        QCOMPARE(getFirstValue(u"select hy_jf from jxc_hyxx"_s), QString(u"3"_s));
        // a quote in a value is only a value
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"100002"_s}, {u"hy_bh"_s, u"O'Neil"_s}});
        // The quote travels as a bound value, and the lower-case "o'neil" still finds the row
        // stored as "O'Neil".
        QCOMPARE(getFirstValue(u"select hy_sn from jxc_hyxx where hy_bh=?"_s, {u"o'neil"_s}), QString(u"100002"_s));
        // like patterns: % and _ match themselves
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"100003"_s}, {u"hy_bh"_s, u"50%_off"_s}});
        // likeContains turns the text into a contains pattern in which % and _ are literal; with
        // kLikeEscape appended, only "50%_off" matches, so the count is 1.
        QCOMPARE(
            getFirstValue(QString(u"select count(*) from jxc_hyxx where hy_bh like ?"_s) + QLatin1String(kLikeEscape),
                          {likeContains(u"%_"_s)}),
            QString(u"1"_s));
        // "O" counts 2 because the match ignores case: "O'Neil" and "50%_off" both contain an o,
        // while "A1" does not.
        QCOMPARE(
            getFirstValue(QString(u"select count(*) from jxc_hyxx where hy_bh like ?"_s) + QLatin1String(kLikeEscape),
                          {likeContains(u"O"_s)}),
            QString(u"2"_s));
        // a failing statement raises with the database's text; a probe answers empty
        QVERIFY_THROWS_EXCEPTION(TillError, getFirstValue(u"select nope from jxc_hyxx"_s));
        // The same broken statement makes probeFirstValue answer an empty string, where
        // getFirstValue raises.
        QCOMPARE(probeFirstValue(u"select nope from jxc_hyxx"_s), QString());
        // unique keys refuse a second member card
        QVERIFY(!tryInsertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"100009"_s}, {u"hy_bh"_s, u"A1"_s}}));
    }

    void selectRowsAnswersTextByLowerCaseName()
    {
        TestDb db;
        insertRow(u"jxc_hyxx"_s,
                  {{u"hy_sn"_s, u"100001"_s}, {u"hy_bh"_s, u"A1"_s}, {u"hy_name"_s, QVariant()}, {u"hy_jf"_s, 2.5}});
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"100002"_s},
                                  {u"hy_bh"_s, u"B2"_s},
                                  {u"hy_name"_s, QStringLiteral("王")},
                                  {u"hy_jf"_s, 0.1}});
        // Lists look fields up by lower-case name; NULL is empty, numbers in their plain form, and a
        // name answered twice keeps its first column.
        const TextRows rows = selectRows(u"select hy_bh as HY_BH,hy_name,hy_jf*3 as jf,hy_sn as x,hy_bh as x "_s
                                         u"from jxc_hyxx where hy_sn>=? order by hy_sn"_s,
                                         {u"100001"_s});
        // Fields are keyed by lower-case name: HY_BH is answered as hy_bh, and the second alias x
        // (hy_bh) is dropped, so x keeps hy_sn "100001". The NULL hy_name reads as "", and 2.5*3
        // reads as "7.5".
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0],
                 TextRow({{u"hy_bh"_s, u"A1"_s}, {u"hy_name"_s, u""_s}, {u"jf"_s, u"7.5"_s}, {u"x"_s, u"100001"_s}}));
        QCOMPARE(rows[1].value(u"hy_name"_s), QStringLiteral("王"));
        // In binary, 0.1*3 is 0.30000000000000004; expecting "0.3" shows that the text form drops
        // that noise.
        QCOMPARE(rows[1].value(u"jf"_s), QStringLiteral("0.3")); // no float noise
        // A select that matches nothing gives an empty list, not one empty row.
        QVERIFY(selectRows(u"select hy_bh from jxc_hyxx where hy_sn=?"_s, {u"none"_s}).isEmpty());
    }

    // A select's statement is kept for its next run: a caller walking its rows keeps them while the
    // same select runs again (a nested lookup), and a write in between does not change what it reads.
    void sameSelectOpenedAgainWhileWalked()
    {
        TestDb db;
        for (int i = 1; i <= 3; ++i)
            insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, QString::number(100000 + i)},
                                      {u"hy_bh"_s, u"M%1"_s.arg(i)},
                                      {u"hy_jf"_s, i},
                                      {u"hy_name"_s, i == 2 ? QVariant() : QVariant(u"n"_s)}});
        // The rows are M1 (jf 1), M2 (jf 2, NULL name) and M3 (jf 3). The inner run reuses this
        // same text with a higher bound each round.
        const QString sql = u"select hy_bh,hy_jf,hy_name from jxc_hyxx where hy_jf>=? order by hy_jf"_s;
        QSqlQuery outer = openSelect(sql, {1});
        QStringList walked;
        while (outer.next()) {
            // Round 1 counts M2 and M3 (jf >= 2, so 2 rows). Round 2 counts only M3 (already at
            // 13). Round 3 counts only M3 (at 23, bound 4).
            QSqlQuery inner = openSelect(sql, {outer.value(1).toInt() + 1});
            int after = 0;
            while (inner.next())
                ++after;
            // Each round lifts M3 by 10, to 13, then 23, then 33. The outer still reads M3's jf as
            // 3, so it kept the rows it had when it was opened.
            execSql(u"update jxc_hyxx set hy_jf=hy_jf+10 where hy_bh=?"_s, {u"M3"_s});
            walked << u"%1:%2:%3:%4"_s.arg(outer.value(0).toString(), outer.value(u"hy_jf"_s).toString())
                          .arg(outer.isNull(2) ? u"null"_s : u"set"_s)
                          .arg(after);
        }
        // outer.isNull(2) shows that M2's NULL name survives as a null value on the open query; it
        // is not turned into empty text.
        QCOMPARE(walked, QStringList({u"M1:1:set:2"_s, u"M2:2:null:1"_s, u"M3:3:set:1"_s}));
        // After three updates M3 holds 33, below 100, so the select finds no row.
        QVERIFY(!openSelect(sql, {100}).next());
    }

    void transactionRollsBackWhatIsNotCommitted()
    {
        TestDb db;
        {
            // Transactions nest: the inner guard's commit only counts once the outer one commits
            // too, and then both log rows are kept.
            Transaction tx;
            insertRow(u"jxc_log"_s, {{u"log_note"_s, u"a"_s}});
            {
                Transaction inner;
                insertRow(u"jxc_log"_s, {{u"log_note"_s, u"b"_s}});
                // a duplicate inside the transaction does not spoil it
                insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"1"_s}, {u"hy_bh"_s, u"X"_s}});
                // tryInsertRow answers false on the unique-key clash. The transaction stays
                // usable, so rows "a" and "b" are still committed.
                QVERIFY(!tryInsertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"2"_s}, {u"hy_bh"_s, u"X"_s}}));
                inner.commit();
            }
            tx.commit();
        }
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log"_s), QString(u"2"_s));
        // The exception leaves the guard's scope without a commit, so its destructor rolls back
        // row "c" and the count stays at 2.
        try {
            Transaction tx;
            insertRow(u"jxc_log"_s, {{u"log_note"_s, u"c"_s}});
            throw TillError(u"stop"_s);
        } catch (const TillError&) {
        }
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log"_s), QString(u"2"_s));
        // an inner guard that gave up makes the outer commit refuse
        {
            Transaction tx;
            insertRow(u"jxc_log"_s, {{u"log_note"_s, u"d"_s}});
            {
                // This inner guard is destroyed without committing, which marks the whole
                // transaction as failed.
                Transaction inner;
            }
            // The refused outer commit leaves "d" uncommitted, so the count after the scope is
            // still 2.
            QVERIFY_THROWS_EXCEPTION(TillError, tx.commit());
        }
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log"_s), QString(u"2"_s));
    }

    // Each row gives a raw error message and its fatal flag, then the text reportFor should show
    // and whether the program should quit.
    void errorRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("fatal");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("quit");
        // A failure to open the file is made fatal even without the flag, and its own text is
        // replaced by kDatabaseUnreadable.
        QTest::newRow("file") << u"Could not open /x/data/jxc.db"_s << false << QString::fromUtf8(kDatabaseUnreadable)
                              << true;
        QTest::newRow("flagged") << u"server gone"_s << true << QString::fromUtf8(kDatabaseUnreadable) << true;
        // Errors that are not fatal are shown lower-cased ("No Such Column: X" becomes "no such
        // column: x") and do not quit.
        QTest::newRow("other") << u"No Such Column: X"_s << false << u"no such column: x"_s << false;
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
        // This step runs only on SQLite. The file is left with owner-read permission only, yet the
        // insert is expected to return 1 once Db::open has opened it.
        if (!db.postgres()) {
            // read-only: opened read-write
            const QString path = db.home() + u"/data/jxc.db"_s;
            QFile(path).setPermissions(QFileDevice::ReadOwner);
            Db::open(DbTarget::parse(path));
            QCOMPARE(execSql(u"insert into jxc_log (log_note) values (?)"_s, {u"w"_s}), 1);
            Db::close();
        }
        // missing and foreign files are fatal and name the file
        for (const QByteArray& content : {QByteArray(), QByteArray("this is not a database, just text")}) {
            const QString p = db.home() + u"/data/other/jxc.db"_s;
            QDir().mkpath(db.home() + u"/data/other"_s);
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
            const QString p = db.home() + u"/data/other/jxc.db"_s;
            QFile::remove(p);
            // This leaves a zero-length file; in the second round an unrelated table is added
            // through a plain Db::open first.
            QFile(p).open(QIODevice::WriteOnly);
            if (foreignTable) {
                Db::open(DbTarget::parse(p));
                execSql(u"create table notes (id integer primary key, body text)"_s);
                Db::close();
            }
            try {
                // Db::openShop refuses both files with a quitting error and leaves no connection
                // open.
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
        // sqlSafe swaps the quote, hyphen and parentheses for full-width forms. sqlSafeInput swaps
        // only the quote and keeps -() as typed.
        QCOMPARE(sqlSafe(u"'-()"_s), QString::fromUtf8("‘－（）"));
        QCOMPARE(sqlSafeInput(u"'-()"_s), QString::fromUtf8("‘-()"));
        // ^ and ` are dropped outright, while * and # pass through unchanged.
        QCOMPARE(sqlSafe(u"a^b`c*#"_s), QString(u"abc*#"_s));
        QCOMPARE(sqlSafe(u"?%!$&,+/@~\""_s), QString::fromUtf8("？％！￥＆，＋／＠～“"));
        // Unlike sqlSafe, sqlSafeInput leaves + and / as they are.
        QCOMPARE(sqlSafeInput(u"+/"_s), QString(u"+/"_s));
    }

    void catalogueCreatedAndChecked()
    {
        TestDb db;
        // A freshly built test database matches the catalogue exactly.
        QCOMPARE(missingFromCatalogue(), QStringList());
        execSql(Db::isPostgres() ? u"alter table jxc_goods drop column g_tj"_s
                                 : u"alter table jxc_goods drop column g_tj"_s);
        execSql(u"drop table jxc_gnb"_s);
        // A missing column is reported as table.column and a missing table by its name alone.
        QCOMPARE(missingFromCatalogue(), (QStringList{u"jxc_goods.g_tj"_s, u"jxc_gnb"_s}));
        // An older database is brought up to the catalogue with its rows kept.
        execSql(u"insert into jxc_goods (g_sn,g_name) values ('G1','kept')"_s);
        // The index is dropped so that the upgrade must recreate it. The upgrade's answer lists
        // only the added column and table, not the index.
        execSql(u"drop index ix_jxc_lsxssp_gl_djh_a_name"_s);
        QCOMPARE(upgradeToCatalogue(), (QStringList{u"jxc_goods.g_tj"_s, u"jxc_gnb"_s}));
        QCOMPARE(missingFromCatalogue(), QStringList());
        // The upgrade keeps the rows already in jxc_goods.
        QCOMPARE(getFirstValue(u"select g_name from jxc_goods where g_sn='G1'"_s), QString(u"kept"_s));
        execSql(u"insert into jxc_gnb (gn_name) values ('x')"_s);
        execSql(u"update jxc_goods set g_tj=1.5"_s);
        QVERIFY(Db::connection().tables().contains(u"jxc_gnb"_s));
        // A second upgrade has nothing to add, so it answers an empty list.
        QCOMPARE(upgradeToCatalogue(), QStringList()); // nothing left to add, indexes already there
    }

    void numbersAreStoredAsNumbers()
    {
        TestDb db;
        insertRow(u"jxc_goods"_s, {{u"g_sn"_s, u"1"_s}, {u"g_lsj"_s, 31}, {u"g_sj"_s, 12}});
        // 31/12 is 2.58333..., which needs both values stored as numbers; two integers would
        // divide to 2. Only the first six characters are compared.
        QCOMPARE(getFirstValue(u"select g_lsj/g_sj from jxc_goods"_s).left(6), QString(u"2.5833"_s));
    }

    void sqlFunctionsAgree_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected");
        // 2024 is a leap year, so 28 Feb to 1 Mar counts 2 days; the 10:00 time is ignored.
        QTest::newRow("d") << u"datediff('d','2024-02-28 10:00:00','2024-03-01')"_s << u"2"_s;
        QTest::newRow("d back") << u"datediff('d','2024-03-01','2024-02-28 23:59:59')"_s << u"-2"_s;
        // Months count calendar boundaries: 31 Dec to 1 Jan gives 1, while two dates inside
        // January give 0.
        QTest::newRow("m") << u"datediff('m','2023-12-31','2024-01-01')"_s << u"1"_s;
        QTest::newRow("m same") << u"datediff('m','2024-01-01','2024-01-31')"_s << u"0"_s;
        // Weeks count the Sundays crossed: Saturday to Sunday crosses one, and Sunday to the next
        // Saturday crosses none.
        QTest::newRow("ww sat-sun") << u"datediff('ww','2024-06-01','2024-06-02')"_s << u"1"_s; // Saturday to Sunday
        QTest::newRow("ww sun-sat") << u"datediff('ww','2024-06-02','2024-06-08')"_s << u"0"_s;
        // From Monday 2024-01-01 to Tuesday 2024-12-31 there are 52 Sundays, from 7 January to 29
        // December.
        QTest::newRow("ww year") << u"datediff('ww','2024-01-01','2024-12-31')"_s << u"52"_s;
        // An empty date, a date that is not zero-padded, and the unknown unit 'w' all give NULL,
        // which coalesce turns into -99.
        QTest::newRow("not a date") << u"coalesce(datediff('d','','2024-01-01'),-99)"_s << u"-99"_s;
        QTest::newRow("short date") << u"coalesce(datediff('d','2024-1-5','2024-01-06'),-99)"_s << u"-99"_s;
        QTest::newRow("yyyy") << u"datediff('yyyy','2023-12-31','2024-01-01')"_s << u"1"_s;
        QTest::newRow("unknown unit") << u"coalesce(datediff('w','2024-01-01','2024-01-15'),-99)"_s << u"-99"_s;
        // Halves round away from zero: 2.675 becomes 2.68 and -2.5 becomes -3, even though 2.675
        // and 1.005 sit just below the half in binary.
        QTest::newRow("round half up") << u"round(2.675,2)"_s << u"2.68"_s;
        QTest::newRow("round negative") << u"round(-2.5,0)"_s << u"-3"_s;
        QTest::newRow("round col") << u"round(1.005*1,2)"_s << u"1.01"_s;
    }
    void sqlFunctionsAgree()
    {
        TestDb db;
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        const QString v = getFirstValue(u"select "_s + expr);
        // Both sides go through numText, so each backend's own number text is compared in one
        // form.
        QCOMPARE(numText(v.toDouble()), expected);
    }

    void roundingHelpers()
    {
        QCOMPARE(roundTo(2.675, 2), 2.68);
        // -0.125 rounds away from zero to -0.13, and 0.1+0.2 rounds to 0.3 despite its binary
        // noise.
        QCOMPARE(roundTo(-0.125, 2), -0.13);
        QCOMPARE(roundTo(0.1 + 0.2, 1), 0.3);
        // cutTo drops digits toward zero: 3.0000000000000004 becomes 3, and -9.999 becomes -9.99,
        // not -10.
        QCOMPARE(cutTo(0.30000000000000004 * 10, 0), 3.0);
        QCOMPARE(cutTo(-9.999, 2), -9.99);
        // -0.001 shown to two places gives "0.00", with no minus sign.
        QCOMPARE(fmtNum(-0.001, 2), QString(u"0.00"_s));
        QCOMPARE(fmtNum(1234.5, 2), QString(u"1234.50"_s));
    }
};

QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"
