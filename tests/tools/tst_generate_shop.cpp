// The generated benchmark shop: COPY stores what bound values store, a small generated shop holds what its
// rules say (stock, running quantities, indexes, statistics), and PostgreSQL and SQLite get the same shop.
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "database/catalogue.h"
#include "database/db.h"
#include "database/schema.h"
#include "testdb.h"
#include "tools/generate_shop.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Rows as text, a value each: NULL marked, numbers to 6 places (SQLite's real and PostgreSQL's numeric
// give the same number in different text).
QList<QStringList> rowsOf(const QString& sql)
{
    QList<QStringList> out;
    QSqlQuery q = openSelect(sql);
    while (q.next()) {
        QStringList row;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) {
            if (r.fieldName(i).compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
                continue;
            const QVariant v = q.value(i);
            bool number = false;
            const double d = v.toString().toDouble(&number);
            row << (v.isNull() ? u"<null>"_s : number ? QString::number(d, 'f', 6) : v.toString());
        }
        out << row;
    }
    return out;
}

// The generated rows of each table the generator fills (the demo shop's masters left out).
const char* const kGeneratedRows[][2] = {
    {"jxc_goods", "g_sn like '2%'"},
    {"jxc_tkc", "g_sn like '2%'"},
    {"jxc_kcsp", "g_sn like '2%'"},
    {"jxc_hyxx", "hy_sn like '2%'"},
    {"jxc_goodslist", "g_sn like '2%'"},
    {"jxc_lsxssp", "g_sn like '2%'"},
    {"jxc_posxssp", "g_sn like '2%'"},
    {"jxc_lsxsd", "gl_djh in (select gl_djh from jxc_lsxssp where g_sn like '2%')"},
    {"jxc_posxsd", "gl_djh in (select gl_djh from jxc_lsxssp where g_sn like '2%')"},
    {"jxc_xjyh", "gl_djh in (select gl_djh from jxc_lsxssp where g_sn like '2%')"},
    {"jxc_ysyfk", "gl_djh in (select gl_djh from jxc_lsxssp where g_sn like '2%')"},
};

QMap<QString, QList<QStringList>> generatedRows()
{
    QMap<QString, QList<QStringList>> out;
    for (const auto& t : kGeneratedRows)
        out.insert(
            QLatin1String(t[0]),
            rowsOf(
                QStringLiteral("select * from %1 where %2 order by id").arg(QLatin1String(t[0]), QLatin1String(t[1]))));
    return out;
}

int count(const QString& sql)
{
    return getFirstValue(sql).toInt();
}

const GenerateSizes kSmall = GenerateSizes::forGoods(200); // 100 members, 10 sales a day for a year

} // namespace

class TstGenerateShop : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // On PostgreSQL the rows go by COPY; every value must come back as a bound insert stores it.
    void copyStoresWhatBindingStores()
    {
        TestDb db;
        const QStringList cols{u"g_sn"_s, u"g_name"_s, u"g_lsj"_s, u"g_jy"_s};
        const QList<QVariantList> values{
            {u"tab\there"_s, 0.1 + 0.2, 1},
            {u"line\nend\r"_s, 1e6, 0},
            {u"back\\slash \\N"_s, -1234567.125, -3},
            {u""_s, 12.34, 0},
            {QString(), 1e-7, 0},
            {u"会员名 \"quoted\" 'single'"_s, 3.0, 2},
        };
        {
            Transaction tx;
            BulkInsert bulk(u"jxc_goods"_s, cols);
            for (int i = 0; i < values.size(); ++i)
                bulk.add(QVariantList{u"C%1"_s.arg(i)} + values[i]);
            bulk.flush();
            QCOMPARE(bulk.rowsWritten(), qint64(values.size()));
            for (int i = 0; i < values.size(); ++i)
                execSql(u"insert into jxc_goods (g_sn,g_name,g_lsj,g_jy) values (?,?,?,?)"_s,
                        QVariantList{u"B%1"_s.arg(i)} + values[i]);
            tx.commit();
        }
        const auto read = [](const char* prefix) {
            QList<QVariantList> out;
            QSqlQuery q = openSelect(u"select g_name,g_lsj,g_jy from jxc_goods where g_sn like ? order by g_sn"_s,
                                     {QLatin1String(prefix) + u"%"_s});
            while (q.next())
                out << QVariantList{q.value(0).isNull() ? u"<null>"_s : q.value(0).toString(), q.value(1).toString(),
                                    q.value(2).toString()};
            return out;
        };
        const QList<QVariantList> copied = read("C"), bound = read("B");
        QCOMPARE(copied.size(), values.size());
        QCOMPARE(copied, bound);
    }

    void smallShopHoldsWhatItsRulesSay()
    {
        TestDb db;
        generateLargeShop(kSmall);
        const int sales = kSmall.salesPerDay * kSmall.days, lines = sales * kSmall.linesPerSale;
        QCOMPARE(count(u"select count(*) from jxc_goods where g_sn like '2%'"_s), kSmall.goods);
        QCOMPARE(count(u"select count(*) from jxc_tkc where g_sn like '2%'"_s), kSmall.goods * kSmall.batchesPerGoods);
        QCOMPARE(count(u"select count(*) from jxc_hyxx where hy_sn like '2%'"_s), kSmall.members);
        QCOMPARE(count(u"select count(*) from jxc_lsxsd where gl_djh in (select gl_djh from jxc_lsxssp where g_sn "
                       "like '2%')"_s),
                 sales);
        QCOMPARE(count(u"select count(*) from jxc_goodslist where g_sn like '2%'"_s), lines + kSmall.goods);
        // Goods, warehouse and batch stock agree, and the goods ledger's last running quantity is the stock.
        QCOMPARE(
            count(u"select count(*) from jxc_goods g where g.g_sn like '2%' and (g.g_kc<>(select sum(t_sl) from "
                  "jxc_tkc t where t.g_sn=g.g_sn) or g.g_kc<>(select kc_sl from jxc_kcsp k where k.g_sn=g.g_sn) "
                  "or g.g_kc<>(select gl_kc from jxc_goodslist l where l.g_sn=g.g_sn order by l.id desc limit 1))"_s),
            0);
        // Every row's running quantity is the one before less what it sold.
        QCOMPARE(count(u"select count(*) from jxc_goodslist l where l.gl_flag='xs' and l.g_sn like '2%' and "
                       "l.gl_sqsl<>(select p.gl_kc from jxc_goodslist p where p.g_sn=l.g_sn and p.id<l.id order by "
                       "p.id desc limit 1)"_s),
                 0);
        QCOMPARE(count(u"select count(*) from jxc_goodslist where gl_flag='xs' and gl_kc<>gl_sqsl-gl_sl"_s), 0);
        QVERIFY(missingFromCatalogue().isEmpty());
        if (db.postgres()) {
            // The indexes dropped for the load are all there again, and the statistics are taken.
            QCOMPARE(count(u"select count(*) from pg_indexes where schemaname=current_schema() and indexname like "
                           "'ix\\_%'"_s),
                     int(catalogueIndexDdl(true).size()));
            QVERIFY(count(u"select count(*) from pg_stats where tablename='jxc_goodslist'"_s) > 0);
        } else {
            QVERIFY(count(u"select count(*) from sqlite_stat1 where tbl='jxc_goodslist'"_s) > 0);
        }
    }

    // The benchmark compares the backends on the same shop: the PostgreSQL one (COPY) holds the rows the SQLite
    // one (bound inserts) holds, in the same order.
    void sameShopOnBothBackends()
    {
        if (testPgServer().isEmpty())
            QSKIP("needs TILL_TEST_PG");
        QMap<QString, QList<QStringList>> onSqlite;
        {
            QTemporaryDir dir;
            createShopDatabase(DbTarget::parse(dir.filePath(u"gen.db"_s)));
            generateLargeShop(kSmall);
            onSqlite = generatedRows();
            Db::close();
        }
        TestDb db;
        QVERIFY(db.postgres());
        generateLargeShop(kSmall);
        const QMap<QString, QList<QStringList>> onPostgres = generatedRows();
        for (auto it = onSqlite.cbegin(); it != onSqlite.cend(); ++it) {
            const QList<QStringList>& pg = onPostgres[it.key()];
            QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
            QCOMPARE(pg.size(), it.value().size());
            for (qsizetype i = 0; i < pg.size(); ++i)
                QVERIFY2(pg[i] == it.value()[i],
                         qPrintable(u"%1 row %2: %3 | %4"_s.arg(it.key(), QString::number(i), pg[i].join(u","_s),
                                                                it.value()[i].join(u","_s))));
        }
    }
};

QTEST_MAIN(TstGenerateShop)
#include "tst_generate_shop.moc"
