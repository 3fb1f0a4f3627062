// till-db import run as a shop owner runs it: dry run, import, a second run that changes nothing, a refused file
// that writes nothing, and opening stock posted as a document.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "../imports/importfiles.h"
#include "core/numbers.h"
#include "database/db.h"
#include "testdb.h"

using namespace Qt::StringLiterals;
using namespace till;
using namespace till::test;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

Run tillDb(const QStringList& args)
{
    QProcess p;
    p.start(QString::fromLocal8Bit(qgetenv("TILL_BUILD_DIR")) + u"/till-db"_s, args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

double num(const QString& sql)
{
    return toNum(getFirstValue(sql));
}

FileRow row(std::initializer_list<QVariant> cells)
{
    return FileRow(cells);
}

} // namespace

class TstTillDbImport : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void importFromTheCommandLine()
    {
        TestDb db(TestDb::Demo);
        QTemporaryDir dir;
        const QString goods = dir.filePath(u"goods.csv"_s);
        QVERIFY(writeTableFile(goods, FileFormat::Gb18030,
                               {row({u"商品编号"_s, u"条码"_s, u"商品名称"_s, u"零售价"_s}),
                                row({u"40000001"_s, u"6901234588881"_s, u"医用退热贴"_s, u"12"_s}),
                                row({u"40000002"_s, u"6901234588882"_s, u"医用冷敷贴"_s, u"19.8"_s})}));

        Run r = tillDb({u"import"_s, db.target(), u"goods"_s, goods, u"--dry-run"_s});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(u"goods "_s + goods + u": 2 rows, GB18030\n"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"add row 3 40000002 医用冷敷贴\n"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"would add 2, would change 0, unchanged 0\ndry run: nothing was written\n"_s),
                 qPrintable(r.out));
        QCOMPARE(num(u"select count(*) from jxc_goods where g_sn like '4000000%'"_s), 0.0);

        r = tillDb({u"import"_s, db.target(), u"goods"_s, goods});
        QVERIFY2(r.code == 0 && r.out.contains(u"added 2, changed 0, unchanged 0\n"_s), qPrintable(r.out + r.err));
        QCOMPARE(num(u"select count(*) from jxc_goods where g_sn like '4000000%'"_s), 2.0);
        r = tillDb({u"import"_s, db.target(), u"goods"_s, goods});
        QVERIFY2(r.code == 0 && r.out.contains(u"nothing to change: all 2 rows are already in the database\n"_s),
                 qPrintable(r.out + r.err));

        const QString stock = dir.filePath(u"stock.xlsx"_s);
        QVERIFY(writeTableFile(stock, FileFormat::Xlsx,
                               {row({u"商品编号"_s, u"批号"_s, u"有效期"_s, u"数量"_s, u"进价"_s}),
                                row({u"40000001"_s, u"T1"_s, u"2028-01"_s, 30.0, 5.0}),
                                row({u"40000002"_s, u"T2"_s, u"2028-02"_s, -4.0, 8.0})},
                               "期初"));
        r = tillDb({u"import"_s, db.target(), u"stock"_s, stock, u"--sheet"_s, u"期初"_s});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(u"refused row 3 column 数量 value \"-4\": 数量不能为负数\n"
                                "nothing was written: 1 rows refused\n"_s),
                 qPrintable(r.out));
        QCOMPARE(num(u"select count(*) from jxc_tkc where t_ph='T1'"_s), 0.0);

        QVERIFY(writeTableFile(stock, FileFormat::Xlsx,
                               {row({u"商品编号"_s, u"批号"_s, u"有效期"_s, u"数量"_s, u"进价"_s}),
                                row({u"40000001"_s, u"T1"_s, u"2028-01"_s, 30.0, 5.0}),
                                row({u"40000002"_s, u"T2"_s, u"2028-02"_s, 4.0, 8.0})},
                               "期初"));
        r = tillDb({u"import"_s, db.target(), u"stock"_s, stock, u"--sheet"_s, u"期初"_s, u"--warehouse"_s, u"总仓"_s});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(u": 2 lines, quantity 34, amount 182 into 总仓 (100002)\n"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"posted QC"_s), qPrintable(r.out));
        QCOMPARE(num(u"select t_sl from jxc_tkc where t_ph='T1' and ck_sn='100002'"_s), 30.0);

        // A sheet that is not there, and an unknown warehouse, are said plainly.
        r = tillDb({u"import"_s, db.target(), u"stock"_s, stock, u"--sheet"_s, u"Sheet9"_s});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"没有名为“Sheet9”的工作表（有：期初）"_s), qPrintable(r.err));
        r = tillDb({u"import"_s, db.target(), u"delivery"_s, stock, u"--warehouse"_s, u"后仓"_s});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"仓库“后仓”不存在"_s), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstTillDbImport)
#include "tst_till_db_import.moc"
