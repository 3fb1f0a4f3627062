// till-db import run as a shop owner runs it: dry run, import, a second run that changes nothing, a refused file
// that writes nothing, and opening stock posted as a document.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "../imports/importfiles.h"
#include "checkout/payment.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "testdb.h"

using namespace Qt::StringLiterals;
using namespace till;
using namespace till::test;

namespace {

// Drives the built till-db tool as a child process and checks both its printed report and what
// reaches the database. The first test imports goods from a GB18030 CSV as a dry run, a real run
// and an unchanged repeat. It then imports opening stock from an xlsx sheet, which is first
// refused over one negative quantity and then posted into a named warehouse, and checks the
// wording for a missing sheet and an unknown warehouse. The second test creates a new SQLite shop,
// imports its files, rings up one sale in-process on the same file, then imports a delivery.
struct Run {
    int code = -1;
    QString out, err;
};

// Starts till-db from the directory in TILL_BUILD_DIR and waits up to 120 seconds. On a timeout
// the returned Run keeps code -1 and empty output, so the caller's exit-code check fails with an
// empty message. Both output streams are decoded as UTF-8, which the Chinese messages compared
// below depend on.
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

// getFirstValue takes the first column of the first row and toNum turns it into a double, so
// counts and quantities compare against literals such as 0.0 or 2.0.
double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

// Lets each table below read as one row per line; a cell may be a string or a double, so the xlsx
// files carry real numeric cells as well as text.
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
        // db.target() hands the same database to the child process; the warehouse 100002 expected
        // later is the one the demo shop names 总仓.
        TestDb db(TestDb::Demo);
        QTemporaryDir dir;
        // Goods numbers starting 4000000 match none of the demo goods (those start at 10000001),
        // so the count queries below see only these two rows.
        const QString goods = dir.filePath(u"goods.csv"_s);
        QVERIFY(writeTableFile(goods, FileFormat::Gb18030,
                               {row({u"商品编号"_s, u"条码"_s, u"商品名称"_s, u"零售价"_s}),
                                row({u"40000001"_s, u"6901234588881"_s, u"医用退热贴"_s, u"12"_s}),
                                row({u"40000002"_s, u"6901234588882"_s, u"医用冷敷贴"_s, u"19.8"_s})}));

        // A dry run reports per row what it would do, counting file rows with the header as row 1,
        // so the second goods is row 3.
        Run r = tillDb({u"import"_s, db.target(), u"goods"_s, goods, u"--dry-run"_s});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(u"goods "_s + goods + u": 2 rows, GB18030\n"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"add row 3 40000002 医用冷敷贴\n"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"would add 2, would change 0, unchanged 0\ndry run: nothing was written\n"_s),
                 qPrintable(r.out));
        // The dry run must leave the table untouched: the count stays 0.
        QCOMPARE(num(u"select count(*) from jxc_goods where g_sn like '4000000%'"_s), 0.0);

        // The real run adds both rows; the second identical run at the next step finds every row
        // already present and still exits 0.
        r = tillDb({u"import"_s, db.target(), u"goods"_s, goods});
        QVERIFY2(r.code == 0 && r.out.contains(u"added 2, changed 0, unchanged 0\n"_s), qPrintable(r.out + r.err));
        QCOMPARE(num(u"select count(*) from jxc_goods where g_sn like '4000000%'"_s), 2.0);
        r = tillDb({u"import"_s, db.target(), u"goods"_s, goods});
        QVERIFY2(r.code == 0 && r.out.contains(u"nothing to change: all 2 rows are already in the database\n"_s),
                 qPrintable(r.out + r.err));

        // The second data row carries quantity -4 so that the first stock import is refused.
        const QString stock = dir.filePath(u"stock.xlsx"_s);
        QVERIFY(writeTableFile(stock, FileFormat::Xlsx,
                               {row({u"商品编号"_s, u"批号"_s, u"有效期"_s, u"数量"_s, u"进价"_s}),
                                row({u"40000001"_s, u"T1"_s, u"2028-01"_s, 30.0, 5.0}),
                                row({u"40000002"_s, u"T2"_s, u"2028-02"_s, -4.0, 8.0})},
                               "期初"));
        // Exit code 1 means the whole file is refused: even the valid T1 row is not written, which
        // the count of T1 lots checks next.
        r = tillDb({u"import"_s, db.target(), u"stock"_s, stock, u"--sheet"_s, u"期初"_s});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(u"refused row 3 column 数量 value \"-4\": 数量不能为负数\n"
                                "nothing was written: 1 rows refused\n"_s),
                 qPrintable(r.out));
        QCOMPARE(num(u"select count(*) from jxc_tkc where t_ph='T1'"_s), 0.0);

        // The same file again with the quantity made positive, so every row passes.
        QVERIFY(writeTableFile(stock, FileFormat::Xlsx,
                               {row({u"商品编号"_s, u"批号"_s, u"有效期"_s, u"数量"_s, u"进价"_s}),
                                row({u"40000001"_s, u"T1"_s, u"2028-01"_s, 30.0, 5.0}),
                                row({u"40000002"_s, u"T2"_s, u"2028-02"_s, 4.0, 8.0})},
                               "期初"));
        // --warehouse sends the stock to 总仓. The summary totals follow from the rows: quantity 30
        // + 4 = 34 and amount 30 × 5 + 4 × 8 = 150 + 32 = 182.
        r = tillDb({u"import"_s, db.target(), u"stock"_s, stock, u"--sheet"_s, u"期初"_s, u"--warehouse"_s, u"总仓"_s});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(u": 2 lines, quantity 34, amount 182 into 总仓 (100002)\n"_s), qPrintable(r.out));
        // Opening stock is posted as a QC document, the prefix the demo shop also uses for its
        // opening lots.
        QVERIFY2(r.out.contains(u"posted QC"_s), qPrintable(r.out));
        // The T1 lot lands in warehouse 100002 with all 30 units.
        QCOMPARE(num(u"select t_sl from jxc_tkc where t_ph='T1' and ck_sn='100002'"_s), 30.0);

        // A sheet that is not there, and an unknown warehouse, are said plainly.
        r = tillDb({u"import"_s, db.target(), u"stock"_s, stock, u"--sheet"_s, u"Sheet9"_s});
        // Errors go to stderr rather than stdout, and the missing-sheet message lists the sheets
        // the file does have.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"没有名为“Sheet9”的工作表（有：期初）"_s), qPrintable(r.err));
        // An unknown warehouse name fails with exit code 1 and the name quoted back.
        r = tillDb({u"import"_s, db.target(), u"delivery"_s, stock, u"--warehouse"_s, u"后仓"_s});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"仓库“后仓”不存在"_s), qPrintable(r.err));
    }

    // The README's way of starting a shop: a new shop, its goods, members and opening stock from
    // files, a sale at the till, then a delivery. (A SQLite file of its own on either run.)
    void startingAShop()
    {
        // A temporary directory of its own, so this shop shares nothing with the first test.
        QTemporaryDir dir;
        // QProcess passes the environment on, so the child tool sees this TILL_HOME, and so does
        // the in-process code later in the test.
        qputenv("TILL_HOME", dir.path().toLocal8Bit());
        const QString shop = dir.filePath(u"jxc.db"_s);
        Run r = tillDb({u"create"_s, shop, u"--shop"_s, u"仁和大药房"_s});
        QCOMPARE(r.code, 2); // a new shop needs the administrator's password
        // The password given here is read back from jxc_admin for admin once the imports are done.
        r = tillDb({u"create"_s, shop, u"--shop"_s, u"仁和大药房"_s, u"--password"_s, u"s3cret"_s});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));

        // The barcode is a numeric xlsx cell, so the import has to turn the double back into the
        // 13-digit barcode that the lookup by text finds later.
        const QString goods = dir.filePath(u"商品.xlsx"_s);
        QVERIFY(writeTableFile(
            goods, FileFormat::Xlsx,
            {row({u"商品编号"_s, u"条码"_s, u"商品名称"_s, u"规格"_s, u"单位"_s, u"零售价"_s, u"进价"_s}),
             row({u"1001"_s, 6901234577771.0, u"医用外科口罩"_s, u"10只"_s, u"包"_s, 12.0, 6.0})}));
        // The member's stored balance of 200 is checked against hy_zhje after the imports.
        const QString members = dir.filePath(u"会员.csv"_s);
        QVERIFY(writeTableFile(members, FileFormat::Gb18030,
                               {row({u"卡号"_s, u"姓名"_s, u"手机"_s, u"储值余额"_s}),
                                row({u"6600001"_s, u"林小红"_s, u"13500000001"_s, u"200"_s})}));
        // A CSV with a byte-order mark holding lot K260301: 50 units at cost 6.
        const QString stock = dir.filePath(u"期初库存.csv"_s);
        QVERIFY(writeTableFile(stock, FileFormat::CsvBom,
                               {row({u"商品编号"_s, u"批号"_s, u"生产日期"_s, u"有效期"_s, u"数量"_s, u"进价"_s}),
                                row({u"1001"_s, u"K260301"_s, u"2026-03-01"_s, u"2029-02"_s, u"50"_s, u"6"_s})}));
        // Goods are imported before the stock file that names goods 1001, and every kind must exit
        // 0.
        for (const auto& [kind, file] :
             {std::pair{u"goods"_s, goods}, std::pair{u"members"_s, members}, std::pair{u"stock"_s, stock}}) {
            r = tillDb({u"import"_s, shop, kind, file});
            QVERIFY2(r.code == 0, qPrintable(kind + u": "_s + r.out + r.err));
        }

        // The same shop file is opened in-process, with the session set to admin, user and role
        // 100001, before the till functions below run.
        Db::open(DbTarget::parse(shop));
        session().curUserName = u"admin"_s;
        session().curUserSn = u"100001"_s;
        session().curRoleSn = u"100001"_s;
        loadSystemParams();
        QCOMPARE(getFirstValue(u"select a_pwd from jxc_admin where a_name='admin'"_s), u"s3cret"_s);
        QCOMPARE(num(u"select hy_zhje from jxc_hyxx where hy_bh='6600001'"_s), 200.0);

        // A lookup by the barcode text in warehouse 100001 must find exactly the one imported
        // goods.
        const LookupResult found = setFilterGoods(u"6901234577771"_s, u"100001"_s);
        QCOMPARE(found.rows.size(), 1);
        RingUpInput in;
        // A fresh sale number in jxc_lsxsd on column gl_djh with prefix XS; the basket line
        // carries it on to the paid sale.
        in.docNumber = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
        in.operatorName = u"admin"_s;
        in.price.goods = found.rows.first();
        in.price.warehouseSn = u"100001"_s;
        // selectGoods puts one unit on the basket line; added() must hold before the sale is built
        // from that line's document number.
        const RingUpResult line = selectGoods(in);
        QVERIFY(line.added());
        PaidSale sale;
        sale.docNumber = line.line.docNumber;
        sale.operatorName = u"admin"_s;
        sale.salespersonSn = u"100001"_s;
        sale.warehouseSn = u"100001"_s;
        // The amount due is one unit at the imported retail price of 12, all of it paid in cash.
        sale.tenders[Tender::Cash] = basketAmountDue(sale.docNumber, u"admin"_s);
        QCOMPARE(sale.tenders[Tender::Cash], 12.0);
        // Saving the sale takes the unit from the opening lot, 50 → 49, at that lot's cost of 6.
        savePaidSale(sale);
        QCOMPARE(num(u"select t_sl from jxc_tkc where t_ph='K260301'"_s), 49.0);
        QCOMPARE(num(u"select ls_zcb from jxc_lsxssp where gl_djh=?"_s, {sale.docNumber}), 6.0); // the opening lot
        // The in-process connection is closed before the tool writes to the same file again.
        Db::close();

        // A delivery names its goods by barcode rather than by goods number: lot K260901, 20 units
        // at 6.5.
        const QString delivery = dir.filePath(u"到货单.xlsx"_s);
        QVERIFY(writeTableFile(delivery, FileFormat::Xlsx,
                               {row({u"条码"_s, u"批号"_s, u"有效期"_s, u"数量"_s, u"进价"_s}),
                                row({6901234577771.0, u"K260901"_s, u"2029-08"_s, 20.0, 6.5})}));
        r = tillDb({u"import"_s, shop, u"delivery"_s, delivery});
        // A delivery is posted as a JH document.
        QVERIFY2(r.code == 0 && r.out.contains(u"posted JH"_s), qPrintable(r.out + r.err));
        Db::open(DbTarget::parse(shop));
        // Goods stock is 50 opening − 1 sold + 20 delivered = 69.
        QCOMPARE(num(u"select g_kc from jxc_goods where g_sn='1001'"_s), 69.0);
        Db::close();
    }
};

QTEST_GUILESS_MAIN(TstTillDbImport)
#include "tst_till_db_import.moc"
