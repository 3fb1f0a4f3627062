// Document numbers, claiming them against other tills, and serial codes.
#include <QSet>
#include <QSqlDatabase>
#include <QThread>
#include <QtTest>
#include <barrier>

#include "core/clock.h"
#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

void fixDay()
{
    // Fixes the clock so that today's numbers carry 240503 after the prefix.
    Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 15)));
}

void addCashRow(const QString& number)
{
    insertRow(u"jxc_crk"_s, {{u"gl_djh"_s, number}, {u"a_name"_s, u"x"_s}});
}

// One till on its own connection writing `count` documents. Each number is proposed before
// the transaction starts (as a sale is numbered when it begins) and claimed when the head is
// written. Both tills propose at the same moment, so each round the two propose the same
// number and one of them must move on.
struct Till {
    Till(const QString& name, const QString& table, const QString& prefix, int count, std::barrier<>* sync)
        : name(name), table(table), prefix(prefix), count(count), sync(sync)
    {
    }
    QString name, table, prefix;
    int count;
    // The barrier is shared by both tills, and it lines up their rounds.
    std::barrier<>* sync;
    QStringList numbers;
    // Counts the rounds in which claimDocNumber wrote a number other than the one proposed.
    int clashes = 0;
    QString error;

    void run()
    {
        try {
            Db::openExtra(name);
            Db::useForThisThread(name);
            for (int i = 0; i < count; ++i) {
                sync->arrive_and_wait(); // both have committed the previous round
                const QString proposed = newDocNumber(table, u"gl_djh"_s, prefix);
                // The second wait makes both tills propose before either one claims, so both
                // propose the same number.
                sync->arrive_and_wait();
                Transaction tx;
                const QString used = claimDocNumber(table, {{u"gl_djh"_s, proposed}, {u"a_name"_s, name}});
                insertRow(u"jxc_log"_s, {{u"a_name"_s, name}, {u"log_note"_s, used}});
                numbers << used;
                clashes += used != proposed;
                tx.commit();
            }
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            sync->arrive_and_drop(); // the other till goes on alone
        }
        // The thread's connection is released and removed, so the next data row can open a
        // connection under the same name.
        Db::useForThisThread(QString());
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
};

} // namespace

class TstDocNumber : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void runningNumbers()
    {
        TestDb db;
        fixDay();
        // A number is the prefix, then yymmdd, then a five-digit count that starts at 10001: RK +
        // 240503 + 10001.
        QCOMPARE(newDocNumber(u"jxc_crk"_s, u"gl_djh"_s, u"RK"_s), QString(u"RK24050310001"_s));
        addCashRow(u"RK24050310001"_s);
        QCOMPARE(newDocNumber(u"jxc_crk"_s, u"gl_djh"_s, u"RK"_s), QString(u"RK24050310002"_s));
        // other prefixes and days do not count; a gap is not filled
        addCashRow(u"CK24050310050"_s);
        addCashRow(u"RK24050210077"_s);
        addCashRow(u"RK24050310009"_s);
        // Only today's RK numbers count: the greatest, 10009, gives 10010. CK keeps its own series
        // (10050 gives 10051), and the 240502 row is ignored.
        QCOMPARE(newDocNumber(u"jxc_crk"_s, u"gl_djh"_s, u"RK"_s), QString(u"RK24050310010"_s));
        QCOMPARE(newDocNumber(u"jxc_crk"_s, u"gl_djh"_s, u"CK"_s), QString(u"CK24050310051"_s));
        // an entry's own date
        QCOMPARE(newDocNumberForDate(u"jxc_crk"_s, u"gl_djh"_s, u"RK"_s, u"2024-05-02 23:59:59"_s),
                 QString(u"RK24050210078"_s));
        QCOMPARE(newDocNumberForDate(u"jxc_hyxf"_s, u"gl_djh"_s, u"XF"_s, u"2023-12-31"_s),
                 QString(u"XF23123110001"_s));
        // A date not written as yyyy-mm-dd is refused with an error.
        QVERIFY_THROWS_EXCEPTION(TillError, newDocNumberForDate(u"jxc_hyxf"_s, u"gl_djh"_s, u"XF"_s, u"31.12.2023"_s));
    }

    void oddGreatestNumbers_data()
    {
        QTest::addColumn<QString>("greatest");
        QTest::addColumn<QString>("next");
        // A greatest number that is too short, all zeros, at or below 10000, or not digits starts
        // the day again at 10001.
        QTest::newRow("short") << u"RK2405031234"_s << u"RK24050310001"_s;
        QTest::newRow("all zeros") << u"RK24050300000"_s << u"RK24050310001"_s;
        QTest::newRow("below 10000") << u"RK24050309999"_s << u"RK24050310001"_s;
        QTest::newRow("10000") << u"RK24050310000"_s << u"RK24050310001"_s;
        QTest::newRow("ordinary") << u"RK24050312345"_s << u"RK24050312346"_s;
        // Only the five digits after the date are read: "10005" from the longer text gives 10006.
        QTest::newRow("longer") << u"RK2405031000512"_s << u"RK24050310006"_s;
        QTest::newRow("not digits") << u"RK240503ABCDE"_s << u"RK24050310001"_s;
    }
    void oddGreatestNumbers()
    {
        TestDb db;
        fixDay();
        QFETCH(QString, greatest);
        addCashRow(greatest);
        QTEST(newDocNumber(u"jxc_crk"_s, u"gl_djh"_s, u"RK"_s), "next");
    }

    void saleNumbersSeeBasketsAndPostedLines()
    {
        TestDb db;
        fixDay();
        insertRow(u"jxc_lsxsd"_s, {{u"gl_djh"_s, u"XS24050310003"_s}});
        // A sale number also looks at jxc_posxssp and jxc_lsxssptemp, so each insert there raises
        // the next number (10007 gives 10008, 10011 gives 10012).
        QCOMPARE(newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s), QString(u"XS24050310004"_s));
        insertRow(u"jxc_posxssp"_s, {{u"gl_djh"_s, u"XS24050310007"_s}});
        QCOMPARE(newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s), QString(u"XS24050310008"_s));
        insertRow(u"jxc_lsxssptemp"_s, {{u"gl_djh"_s, u"XS24050310011"_s}});
        QCOMPARE(newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s), QString(u"XS24050310012"_s));
        // Asking from the line table jxc_lsxssp sees the same three tables and answers the same
        // 10012.
        QCOMPARE(newDocNumber(u"jxc_lsxssp"_s, u"gl_djh"_s, u"XS"_s), QString(u"XS24050310012"_s));
        // only sales look there
        QCOMPARE(newDocNumber(u"jxc_xsthd"_s, u"gl_djh"_s, u"XT"_s), QString(u"XT24050310001"_s));
    }

    void takenNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("taken");
        QTest::newRow("own basket") << u"XS24050310001"_s << false;
        QTest::newRow("other's basket") << u"XS24050310002"_s << true;
        QTest::newRow("shared") << u"XS24050310003"_s << true;
        QTest::newRow("nameless row") << u"XS24050310004"_s << true;
        QTest::newRow("free") << u"XS24050310005"_s << false;
        QTest::newRow("reserved sale") << u"XS24050310006"_s << true;
        QTest::newRow("posted sale") << u"XS24050310007"_s << true;
        QTest::newRow("own return") << u"XT24050310001"_s << false;
        QTest::newRow("other's return") << u"XT24050310002"_s << true;
        QTest::newRow("return elsewhere") << u"XT24050310003"_s << false;
    }
    void takenNumbers()
    {
        TestDb db;
        // Ownership is judged against the current user's name, stored in the session.
        session().curUserName = QString::fromUtf8("张三");
        const QString other = QString::fromUtf8("李四");
        for (const auto& [n, who] :
             std::initializer_list<std::pair<QString, QString>>{{u"XS24050310001"_s, session().curUserName},
                                                                {u"XS24050310002"_s, other},
                                                                {u"XS24050310003"_s, session().curUserName},
                                                                {u"XS24050310003"_s, other},
                                                                {u"XT24050310001"_s, session().curUserName},
                                                                {u"XT24050310002"_s, other}})
            insertRow(QString(n).startsWith(u"XS"_s) ? u"jxc_lsxssp"_s : u"jxc_xsthsp"_s,
                      {{u"gl_djh"_s, n}, {u"a_name"_s, who}});
        // A line with no a_name counts as someone else's, so it takes its number.
        insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, u"XS24050310004"_s}});
        // Reserved or posted rows take their number even when they carry the current user's name.
        insertRow(u"jxc_lsxssptemp"_s, {{u"gl_djh"_s, u"XS24050310006"_s}, {u"a_name"_s, session().curUserName}});
        insertRow(u"jxc_posxssp"_s, {{u"gl_djh"_s, u"XS24050310007"_s}, {u"a_name"_s, session().curUserName}});
        // This row sits in a sale table, so it does not take XT24050310003 for the returns table.
        insertRow(u"jxc_posxssp"_s, {{u"gl_djh"_s, u"XT24050310003"_s}});
        QFETCH(QString, number);
        const QString table = number.startsWith(u"XS"_s) ? u"jxc_lsxssp"_s : u"jxc_xsthsp"_s;
        QTEST(isDocNumberTaken(table, u"gl_djh"_s, number), "taken");
    }

    void lastNumberOfTheDay()
    {
        TestDb db;
        fixDay();
        addCashRow(u"RK24050399998"_s);
        // 99999 is the last five-digit count of a day. Once it is used, newDocNumber raises
        // instead of issuing 100000.
        QCOMPARE(newDocNumber(u"jxc_crk"_s, u"gl_djh"_s, u"RK"_s), QString(u"RK24050399999"_s));
        addCashRow(u"RK24050399999"_s);
        try {
            newDocNumber(u"jxc_crk"_s, u"gl_djh"_s, u"RK"_s);
            QFAIL("a 100000th number was issued");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), QString::fromUtf8("当天的单据号已用完，不能再开新单据！"));
        }
        // claiming the last number when another till holds it refuses too, and writes nothing
        {
            Transaction tx;
            // The only candidate left is taken and none follows it, so the claim raises. The guard
            // is then dropped without a commit.
            QVERIFY_THROWS_EXCEPTION(TillError, claimDocNumber(u"jxc_crk"_s, {{u"gl_djh"_s, u"RK24050399999"_s}}));
        }
        QCOMPARE(getFirstValue(u"select count(*) from jxc_crk"_s), QString(u"2"_s));
        // The greatest length is still 13, so no six-digit count was ever written.
        QCOMPARE(getFirstValue(u"select max(length(gl_djh)) from jxc_crk"_s), QString(u"13"_s));
        // the next day starts again
        QCOMPARE(newDocNumberForDate(u"jxc_crk"_s, u"gl_djh"_s, u"RK"_s, u"2024-05-04"_s), QString(u"RK24050410001"_s));
    }

    void claimTakesTheNextFreeNumber()
    {
        TestDb db;
        fixDay();
        addCashRow(u"RK24050310001"_s);
        addCashRow(u"RK24050310002"_s);
        addCashRow(u"RK240503X"_s); // sorts above the others, so the greatest number proposes 10001 again
        QCOMPARE(newDocNumber(u"jxc_crk"_s, u"gl_djh"_s, u"RK"_s), QString(u"RK24050310001"_s));
        {
            Transaction tx;
            // 10001 and 10002 are taken, so the claim walks on to 10003 and writes the row there
            // with its other fields.
            const QString used = claimDocNumber(
                u"jxc_crk"_s, {{u"gl_djh"_s, u"RK24050310001"_s}, {u"crk_je"_s, 5}, {u"a_name"_s, u"a"_s}});
            QCOMPARE(used, QString(u"RK24050310003"_s));
            // the clashes did not spoil the transaction
            insertRow(u"jxc_log"_s, {{u"log_note"_s, used}});
            tx.commit();
        }
        QCOMPARE(getFirstValue(u"select crk_je from jxc_crk where gl_djh=?"_s, {u"RK24050310003"_s}), QString(u"5"_s));
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log"_s), QString(u"1"_s));
        // a free number is written as given
        {
            Transaction tx;
            QCOMPARE(claimDocNumber(u"jxc_crk"_s, {{u"gl_djh"_s, u"RK24050310020"_s}}), QString(u"RK24050310020"_s));
            tx.commit();
        }
        // A row without gl_djh gives the claim no number to start from, so it raises.
        QVERIFY_THROWS_EXCEPTION(TillError, claimDocNumber(u"jxc_crk"_s, {{u"a_name"_s, u"no number"_s}}));
    }

    void tillsRacing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("cash in") << u"jxc_crk"_s << u"RK"_s;
        QTest::newRow("sales") << u"jxc_posxsd"_s << u"XS"_s;
    }
    void tillsRacing()
    {
        TestDb db;
        fixDay();
        QFETCH(QString, table);
        QFETCH(QString, prefix);
        // Each till writes 50 documents; the barrier holds exactly these two threads.
        const int each = 50;
        std::barrier sync(2);
        Till a(u"till_a"_s, table, prefix, each, &sync);
        Till b(u"till_b"_s, table, prefix, each, &sync);
        QThread* ta = QThread::create([&a] { a.run(); });
        QThread* tb = QThread::create([&b] { b.run(); });
        ta->start();
        tb->start();
        // Each thread gets up to 300 seconds; a QVERIFY failure here means a till hung.
        QVERIFY(ta->wait(300000));
        QVERIFY(tb->wait(300000));
        delete ta;
        delete tb;
        QCOMPARE(a.error, QString());
        QCOMPARE(b.error, QString());
        QCOMPARE(a.numbers.size(), each);
        QCOMPARE(b.numbers.size(), each);
        QCOMPARE(a.clashes + b.clashes, each); // one of the two lost every round
        // every claimed number is its till's own row, and together they run without a gap
        QSet<QString> all;
        for (const Till* t : {&a, &b})
            for (const QString& n : t->numbers) {
                QVERIFY2(!all.contains(n), qPrintable(n));
                all.insert(n);
                QCOMPARE(getFirstValue(QString(u"select a_name from %1 where gl_djh=?"_s).arg(table), {n}), t->name);
            }
        QCOMPARE(getFirstValue(QString(u"select count(*) from %1"_s).arg(table)), QString::number(2 * each));
        QCOMPARE(getFirstValue(u"select count(*) from jxc_log"_s), QString::number(2 * each));
        // With 100 documents and no gaps, the counts 10001 to 10100 must all be present.
        for (int i = 1; i <= 2 * each; ++i)
            QVERIFY(all.contains(prefix + QString(u"240503%1"_s).arg(10000 + i)));
    }

    void serialCodes()
    {
        TestDb db;
        // An empty table starts serial codes at 100001.
        QCOMPARE(newSerialCode(u"jxc_hyxx"_s, u"hy_sn"_s), QString(u"100001"_s));
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"100001"_s}, {u"hy_bh"_s, u"1"_s}});
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"99999"_s}, {u"hy_bh"_s, u"2"_s}}); // the greatest text
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u""_s}, {u"hy_bh"_s, u"3"_s}});
        insertRow(u"jxc_hyxx"_s, {{u"hy_bh"_s, u"4"_s}});
        // "99999" sorts highest as text, but the greatest value is 100001, so 100002 follows. The
        // empty and missing codes add nothing.
        QCOMPARE(newSerialCode(u"jxc_hyxx"_s, u"hy_sn"_s), QString(u"100002"_s));
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"000100007"_s}, {u"hy_bh"_s, u"5"_s}});
        // Leading zeros are read away: 000100007 is 100007, so 100008 follows.
        QCOMPARE(newSerialCode(u"jxc_hyxx"_s, u"hy_sn"_s), QString(u"100008"_s));
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, u"A0001"_s}, {u"hy_bh"_s, u"6"_s}});
        // A code with letters makes the next code impossible to work out, so it raises.
        QVERIFY_THROWS_EXCEPTION(TillError, newSerialCode(u"jxc_hyxx"_s, u"hy_sn"_s));
    }
};

QTEST_GUILESS_MAIN(TstDocNumber)
#include "tst_docnumber.moc"
