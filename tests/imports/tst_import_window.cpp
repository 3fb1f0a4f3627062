// The import window driven by keys: the check's grid (refused rows red with their reason), F5 writing a clean file,
// the question before posting a delivery list a second time, and the system menu's supervisor entries.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "core/clock.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/params.h"
#include "fixture.h"
#include "importfiles.h"
#include "imports/ui/spdr.h"
#include "shell/ui/posxs_login.h"
#include "testdb.h"

using namespace Qt::StringLiterals;
using namespace till;
using namespace till::test;

namespace {

double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

FileRow row(std::initializer_list<QVariant> cells)
{
    return FileRow(cells);
}

QString cell(const QTableWidget* g, int r, int c)
{
    return g->item(r, c) ? g->item(r, c)->text() : QString();
}

bool red(const QTableWidget* g, int r)
{
    return g->item(r, 0)->foreground().color() == QColor(Qt::red);
}

} // namespace

class TstImportWindow : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void cleanup() { TF_Spdr::setFileChooser({}); }

    // Goods: a file with a refused row shows it red and writes nothing on F5; once the file is
    // put right, F5 imports it, and a second F5 does not import again.
    void goodsFile()
    {
        TestDb db(TestDb::Demo);
        TestDb::loginAs(u"店长"_s);
        loadSystemParams();
        MessageLog boxes;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"goods.xlsx"_s);
        QVERIFY(writeTableFile(path, FileFormat::Xlsx,
                               {row({u"商品编号"_s, u"条码"_s, u"商品名称"_s, u"零售价"_s}),
                                row({u"30000001"_s, u"6901234599991"_s, u"医用棉签"_s, 3.5}),
                                row({u"30000002"_s, u"6901234599991"_s, u"医用纱布"_s, 6.0})}));
        TF_Spdr w(false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TF_Spdr::setFileChooser([&] { return path; });
        QTest::keyClick(&w, Qt::Key_F2); // choose the file: it is checked at once
        QCOMPARE(w.cxGrid->rowCount(), 2);
        QCOMPARE(cell(w.cxGrid, 0, 1), u"新增"_s);
        QVERIFY(!red(w.cxGrid, 0));
        QCOMPARE(cell(w.cxGrid, 1, 0), u"3"_s);
        QCOMPARE(cell(w.cxGrid, 1, 1), u"拒绝"_s);
        QCOMPARE(cell(w.cxGrid, 1, 4), u"条码：条码已用于第2行的商品"_s);
        QVERIFY(red(w.cxGrid, 1));
        QVERIFY(w.cxGridFooter->text().contains(u"拒绝：1"_s));

        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(boxes.texts.value(0), u"有1行被拒绝（红色行），不能导入！\r\n请改正文件后重新检查。"_s);
        QCOMPARE(num(u"select count(*) from jxc_goods where g_sn like '3000000%'"_s), 0.0);

        QVERIFY(writeTableFile(path, FileFormat::Xlsx,
                               {row({u"商品编号"_s, u"条码"_s, u"商品名称"_s, u"零售价"_s}),
                                row({u"30000001"_s, u"6901234599991"_s, u"医用棉签"_s, 3.5}),
                                row({u"30000002"_s, u"6901234599992"_s, u"医用纱布"_s, 6.0})}));
        boxes.clear();
        QTest::keyClick(&w, Qt::Key_F3);
        QVERIFY(!red(w.cxGrid, 1));
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(boxes.texts.value(0), u"导入成功：新增2，修改0，不变0。"_s);
        QCOMPARE(num(u"select count(*) from jxc_goods where g_sn like '3000000%'"_s), 2.0);
        QCOMPARE(num(u"select g_lsj from jxc_goods where g_sn='30000002'"_s), 6.0);
        boxes.clear();
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(boxes.texts.value(0), u"该文件已经导入。"_s);

        // Checked again it is the same as the database.
        boxes.clear();
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(cell(w.cxGrid, 0, 1), u"不变"_s);
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(boxes.texts.value(0), u"文件中的资料与现有资料相同，没有需要导入的内容。"_s);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // Deliveries go into the warehouse chosen in the window; posting the same list again asks first.
    void deliveryTwice()
    {
        TestDb db(TestDb::Demo);
        TestDb::loginAs(u"店长"_s);
        loadSystemParams();
        MessageLog boxes;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"delivery.csv"_s);
        QVERIFY(writeTableFile(path, FileFormat::Gb18030,
                               {row({u"商品编号"_s, u"批号"_s, u"有效期"_s, u"数量"_s, u"进价"_s}),
                                row({u"10000001"_s, u"W1"_s, u"2029-05"_s, u"40"_s, u"0.3"_s})}));
        TF_Spdr w(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.comKind->currentText(), u"到货入库"_s);
        QCOMPARE(w.comCk->currentData().toString(), u"100001"_s); // the till's warehouse first
        w.comCk->setCurrentIndex(w.comCk->findData(u"100002"_s));
        w.tfile->setText(path);
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(cell(w.cxGrid, 0, 1), u"到货"_s);
        QTest::keyClick(&w, Qt::Key_F5);
        QVERIFY2(boxes.texts.value(0).startsWith(u"入库成功：JH"_s), qPrintable(boxes.texts.value(0)));
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn='10000001' and ck_sn='100002' and t_ph='W1'"_s), 40.0);

        // The same list again: the check says so; F5 asks, "No" writes nothing, "Yes" posts it again.
        boxes.clear();
        QTest::keyClick(&w, Qt::Key_F3);
        QVERIFY(w.cxGridFooter->text().contains(u"该文件已作为单据"_s));
        boxes.answers = {Answer::No};
        QTest::keyClick(&w, Qt::Key_F5);
        QVERIFY(boxes.texts.value(0).startsWith(u"该文件已作为单据“JH"_s));
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn='10000001' and ck_sn='100002' and t_ph='W1'"_s), 40.0);
        boxes.clear();
        boxes.answers = {Answer::Yes};
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY(boxes.texts.value(1).startsWith(u"入库成功：JH"_s));
        QCOMPARE(num(u"select t_sl from jxc_tkc where g_sn='10000001' and ck_sn='100002' and t_ph='W1'"_s), 80.0);
    }

    // The entries ask a supervisor first; refused, the window does not open.
    void supervisorFirst()
    {
        TestDb db(TestDb::Demo);
        TestDb::loginAs(u"收银员"_s);
        loadSystemParams();
        QWidget owner;
        owner.show();
        QString caption;
        bool windowOpened = false;
        {
            OnModal watch([&](QWidget* dlg) {
                caption = dlg->windowTitle();
                // Refused: leave the authorization.
                QTest::keyClick(dlg, Qt::Key_Escape);
            });
            auto second = whenModal<TF_Spdr>(
                [&](TF_Spdr* w) {
                    windowOpened = true;
                    w->reject();
                },
                1500);
            openDeliveryReceipt(&owner);
            second.stop();
        }
        QCOMPARE(caption, u"到货入库-柜长授权"_s);
        QVERIFY(!windowOpened);
    }
};

QTEST_MAIN(TstImportWindow)
#include "tst_import_window.moc"
