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

using namespace till;

namespace {

void fixDay()
{
    Clock::setFixed(QDateTime(QDate(2024, 5, 3), QTime(10, 15)));
}

void addCashRow(const QString& number)
{
    insertRow("jxc_crk", {{"gl_djh", number}, {"a_name", "x"}});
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
    std::barrier<>* sync;
    QStringList numbers;
    int clashes = 0;
    QString error;

    void run()
    {
        try {
            Db::openExtra(name);
            Db::useForThisThread(name);
            for (int i = 0; i < count; ++i) {
                sync->arrive_and_wait(); // both have committed the previous round
                const QString proposed = newDocNumber(table, "gl_djh", prefix);
                sync->arrive_and_wait();
                Transaction tx;
                const QString used = claimDocNumber(table, {{"gl_djh", proposed}, {"a_name", name}});
                insertRow("jxc_log", {{"a_name", name}, {"log_note", used}});
                numbers << used;
                clashes += used != proposed;
                tx.commit();
            }
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            sync->arrive_and_drop(); // the other till goes on alone
        }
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
        QCOMPARE(newDocNumber("jxc_crk", "gl_djh", "RK"), QString("RK24050310001"));
        addCashRow("RK24050310001");
        QCOMPARE(newDocNumber("jxc_crk", "gl_djh", "RK"), QString("RK24050310002"));
        // other prefixes and days do not count; a gap is not filled
        addCashRow("CK24050310050");
        addCashRow("RK24050210077");
        addCashRow("RK24050310009");
        QCOMPARE(newDocNumber("jxc_crk", "gl_djh", "RK"), QString("RK24050310010"));
        QCOMPARE(newDocNumber("jxc_crk", "gl_djh", "CK"), QString("CK24050310051"));
        // an entry's own date
        QCOMPARE(newDocNumberForDate("jxc_crk", "gl_djh", "RK", "2024-05-02 23:59:59"), QString("RK24050210078"));
        QCOMPARE(newDocNumberForDate("jxc_hyxf", "gl_djh", "XF", "2023-12-31"), QString("XF23123110001"));
        QVERIFY_THROWS_EXCEPTION(TillError, newDocNumberForDate("jxc_hyxf", "gl_djh", "XF", "31.12.2023"));
    }

    void oddGreatestNumbers_data()
    {
        QTest::addColumn<QString>("greatest");
        QTest::addColumn<QString>("next");
        QTest::newRow("short") << "RK2405031234"
                               << "RK24050310001";
        QTest::newRow("all zeros") << "RK24050300000"
                                   << "RK24050310001";
        QTest::newRow("below 10000") << "RK24050309999"
                                     << "RK24050310001";
        QTest::newRow("10000") << "RK24050310000"
                               << "RK24050310001";
        QTest::newRow("ordinary") << "RK24050312345"
                                  << "RK24050312346";
        QTest::newRow("longer") << "RK2405031000512"
                                << "RK24050310006";
        QTest::newRow("not digits") << "RK240503ABCDE"
                                    << "RK24050310001";
    }
    void oddGreatestNumbers()
    {
        TestDb db;
        fixDay();
        QFETCH(QString, greatest);
        addCashRow(greatest);
        QTEST(newDocNumber("jxc_crk", "gl_djh", "RK"), "next");
    }

    void saleNumbersSeeBasketsAndPostedLines()
    {
        TestDb db;
        fixDay();
        insertRow("jxc_lsxsd", {{"gl_djh", "XS24050310003"}});
        QCOMPARE(newDocNumber("jxc_lsxsd", "gl_djh", "XS"), QString("XS24050310004"));
        insertRow("jxc_posxssp", {{"gl_djh", "XS24050310007"}});
        QCOMPARE(newDocNumber("jxc_lsxsd", "gl_djh", "XS"), QString("XS24050310008"));
        insertRow("jxc_lsxssptemp", {{"gl_djh", "XS24050310011"}});
        QCOMPARE(newDocNumber("jxc_lsxsd", "gl_djh", "XS"), QString("XS24050310012"));
        QCOMPARE(newDocNumber("jxc_lsxssp", "gl_djh", "XS"), QString("XS24050310012"));
        // only sales look there
        QCOMPARE(newDocNumber("jxc_xsthd", "gl_djh", "XT"), QString("XT24050310001"));
    }

    void takenNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("taken");
        QTest::newRow("own basket") << "XS24050310001" << false;
        QTest::newRow("other's basket") << "XS24050310002" << true;
        QTest::newRow("shared") << "XS24050310003" << true;
        QTest::newRow("nameless row") << "XS24050310004" << true;
        QTest::newRow("free") << "XS24050310005" << false;
        QTest::newRow("reserved sale") << "XS24050310006" << true;
        QTest::newRow("posted sale") << "XS24050310007" << true;
        QTest::newRow("own return") << "XT24050310001" << false;
        QTest::newRow("other's return") << "XT24050310002" << true;
        QTest::newRow("return elsewhere") << "XT24050310003" << false;
    }
    void takenNumbers()
    {
        TestDb db;
        session().curUserName = QString::fromUtf8("张三");
        const QString other = QString::fromUtf8("李四");
        for (const auto& [n, who] :
             std::initializer_list<std::pair<const char*, QString>>{{"XS24050310001", session().curUserName},
                                                                    {"XS24050310002", other},
                                                                    {"XS24050310003", session().curUserName},
                                                                    {"XS24050310003", other},
                                                                    {"XT24050310001", session().curUserName},
                                                                    {"XT24050310002", other}})
            insertRow(QString(n).startsWith("XS") ? "jxc_lsxssp" : "jxc_xsthsp", {{"gl_djh", n}, {"a_name", who}});
        insertRow("jxc_lsxssp", {{"gl_djh", "XS24050310004"}});
        insertRow("jxc_lsxssptemp", {{"gl_djh", "XS24050310006"}, {"a_name", session().curUserName}});
        insertRow("jxc_posxssp", {{"gl_djh", "XS24050310007"}, {"a_name", session().curUserName}});
        insertRow("jxc_posxssp", {{"gl_djh", "XT24050310003"}});
        QFETCH(QString, number);
        const QString table = number.startsWith("XS") ? "jxc_lsxssp" : "jxc_xsthsp";
        QTEST(isDocNumberTaken(table, "gl_djh", number), "taken");
    }

    void lastNumberOfTheDay()
    {
        TestDb db;
        fixDay();
        addCashRow("RK24050399998");
        QCOMPARE(newDocNumber("jxc_crk", "gl_djh", "RK"), QString("RK24050399999"));
        addCashRow("RK24050399999");
        try {
            newDocNumber("jxc_crk", "gl_djh", "RK");
            QFAIL("a 100000th number was issued");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), QString::fromUtf8("当天的单据号已用完，不能再开新单据！"));
        }
        // claiming the last number when another till holds it refuses too, and writes nothing
        {
            Transaction tx;
            QVERIFY_THROWS_EXCEPTION(TillError, claimDocNumber("jxc_crk", {{"gl_djh", "RK24050399999"}}));
        }
        QCOMPARE(getFirstValue("select count(*) from jxc_crk"), QString("2"));
        QCOMPARE(getFirstValue("select max(length(gl_djh)) from jxc_crk"), QString("13"));
        // the next day starts again
        QCOMPARE(newDocNumberForDate("jxc_crk", "gl_djh", "RK", "2024-05-04"), QString("RK24050410001"));
    }

    void claimTakesTheNextFreeNumber()
    {
        TestDb db;
        fixDay();
        addCashRow("RK24050310001");
        addCashRow("RK24050310002");
        addCashRow("RK240503X"); // sorts above the others, so the greatest number proposes 10001 again
        QCOMPARE(newDocNumber("jxc_crk", "gl_djh", "RK"), QString("RK24050310001"));
        {
            Transaction tx;
            const QString used =
                claimDocNumber("jxc_crk", {{"gl_djh", "RK24050310001"}, {"crk_je", 5}, {"a_name", "a"}});
            QCOMPARE(used, QString("RK24050310003"));
            // the clashes did not spoil the transaction
            insertRow("jxc_log", {{"log_note", used}});
            tx.commit();
        }
        QCOMPARE(getFirstValue("select crk_je from jxc_crk where gl_djh=?", {"RK24050310003"}), QString("5"));
        QCOMPARE(getFirstValue("select count(*) from jxc_log"), QString("1"));
        // a free number is written as given
        {
            Transaction tx;
            QCOMPARE(claimDocNumber("jxc_crk", {{"gl_djh", "RK24050310020"}}), QString("RK24050310020"));
            tx.commit();
        }
        QVERIFY_THROWS_EXCEPTION(TillError, claimDocNumber("jxc_crk", {{"a_name", "no number"}}));
    }

    void tillsRacing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("cash in") << "jxc_crk"
                                 << "RK";
        QTest::newRow("sales") << "jxc_posxsd"
                               << "XS";
    }
    void tillsRacing()
    {
        TestDb db;
        fixDay();
        QFETCH(QString, table);
        QFETCH(QString, prefix);
        const int each = 50;
        std::barrier sync(2);
        Till a("till_a", table, prefix, each, &sync);
        Till b("till_b", table, prefix, each, &sync);
        QThread* ta = QThread::create([&a] { a.run(); });
        QThread* tb = QThread::create([&b] { b.run(); });
        ta->start();
        tb->start();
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
                QCOMPARE(getFirstValue(QString("select a_name from %1 where gl_djh=?").arg(table), {n}), t->name);
            }
        QCOMPARE(getFirstValue(QString("select count(*) from %1").arg(table)), QString::number(2 * each));
        QCOMPARE(getFirstValue("select count(*) from jxc_log"), QString::number(2 * each));
        for (int i = 1; i <= 2 * each; ++i)
            QVERIFY(all.contains(prefix + QString("240503%1").arg(10000 + i)));
    }

    void serialCodes()
    {
        TestDb db;
        QCOMPARE(newSerialCode("jxc_hyxx", "hy_sn"), QString("100001"));
        insertRow("jxc_hyxx", {{"hy_sn", "100001"}, {"hy_bh", "1"}});
        insertRow("jxc_hyxx", {{"hy_sn", "99999"}, {"hy_bh", "2"}}); // the greatest text
        insertRow("jxc_hyxx", {{"hy_sn", ""}, {"hy_bh", "3"}});
        insertRow("jxc_hyxx", {{"hy_bh", "4"}});
        QCOMPARE(newSerialCode("jxc_hyxx", "hy_sn"), QString("100002"));
        insertRow("jxc_hyxx", {{"hy_sn", "000100007"}, {"hy_bh", "5"}});
        QCOMPARE(newSerialCode("jxc_hyxx", "hy_sn"), QString("100008"));
        insertRow("jxc_hyxx", {{"hy_sn", "A0001"}, {"hy_bh", "6"}});
        QVERIFY_THROWS_EXCEPTION(TillError, newSerialCode("jxc_hyxx", "hy_sn"));
    }
};

QTEST_GUILESS_MAIN(TstDocNumber)
#include "tst_docnumber.moc"
