// Ringing up through the selling window on the demo shop: scans, candidates, line edits, gifts, deletes, totals and
// the pole display, driven with keys offscreen.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/boxkeys.h"
#include "core/ui/messages.h"
#include "counter/ui/posmainform.h"
#include "database/db.h"
#include "database/params.h"
#include "devices/poscs.h"
#include "fixture.h"
#include "members/ui/posxs_selehy.h"
#include "messagelog.h"
#include "ptypair.h"
#include "shell/ui/posxs_login.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::PtyPair;

namespace {

// The demo shop's own day: its history ends before it, the cotton swabs' first batch expired long ago.
const QString kToday = QStringLiteral("2026-12-11 10:00:00");

// Every message box the window shows; questions take the answers the test queues, in order, and one
// nobody expected is answered No with a warning.
struct Boxes : test::MessageLog {
    Boxes() : MessageLog(Answer::No, Unqueued::Warn) {}
};

// A key as the cashier presses it: to whatever has the focus in the window.
void key(TF_PosMainForm& w, Qt::Key k)
{
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &w)
        target = w.tbh;
    QTest::keyClick(target, k);
}

// A scanner: the code's characters, then Enter, into the entry box.
void scan(TF_PosMainForm& w, const QString& code)
{
    QTest::keyClicks(w.tbh, code);
    QTest::keyClick(w.tbh, Qt::Key_Return);
}

// Keys as the window system delivers them, at a scanner's pace: to the window that has the keys there ("\n" is
// Enter), stamped with the time they come.
void typeInto(QWidget* window, const QString& text)
{
    for (QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        else
            QTest::keyClick(window->windowHandle(), char(c.unicode()));
    }
}

// The goods of the basket's lines, in their order.
QStringList goodsOf(const TF_PosMainForm& w)
{
    QStringList goods;
    QSqlQuery q = openSelect(u"select g_sn from jxc_lsxssp where gl_djh=? and a_name=? order by id"_s,
                             {w.documentNumber(), session().curUserName});
    while (q.next())
        goods << valueText(q.value(0));
    return goods;
}

// Chinese text reaches the entry box through the input method.
void typeChinese(QWidget* target, const QString& text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(target, &e);
}

// A click and a double click on a candidate row, scrolled into view.
void doubleClickCandidate(TF_PosMainForm& w, int row)
{
    QTableView* list = w.candidates->view();
    const QModelIndex at = list->model()->index(row, 1);
    list->scrollTo(at);
    QTRY_VERIFY(list->viewport()->rect().contains(list->visualRect(at).center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
}

void clickRow(TF_PosMainForm& w, int row)
{
    QTableView* grid = w.cxGrid2;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 1)).center());
}

QString cell(TF_PosMainForm& w, int row, const char* field)
{
    return w.Q_Posxs->data(w.Q_Posxs->index(row, BasketModel::columnOf(QLatin1String(field))), Qt::DisplayRole)
        .toString();
}

// One basket row as text, the columns a line carries from the lookup and the edits.
QString lineOf(qint64 id)
{
    QSqlQuery q = openSelect(
        u"select g_sn,dw_name,g_sptm,g_zhxs,ls_zsl,ls_sl,ls_cksl,ls_dj,ls_dzl,ls_dhdj,ls_je,ls_zje,ls_zhje,ls_taxdj,"_s
        u"ls_lsj,t_ph,t_yxq,t_scrq,t_mjph,t_udi,t_zp,g_tmbz from jxc_lsxssp where id=?"_s,
        {id});
    if (!q.next())
        return QStringLiteral("<gone>");
    QStringList parts;
    for (int i = 0; i < 22; ++i)
        parts << valueText(q.value(i));
    return parts.join(QLatin1Char('|'));
}

QList<qint64> basketIds(const TF_PosMainForm& w)
{
    QList<qint64> ids;
    QSqlQuery q = openSelect(u"select id from jxc_lsxssp where gl_djh=? and a_name=? order by id"_s,
                             {w.documentNumber(), session().curUserName});
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

// The batch columns of a demo batch, as a line copies them.
QString batchOf(const QString& goods, const QString& batch)
{
    QSqlQuery q =
        openSelect(u"select t_ph,t_yxq,t_scrq,t_mjph,t_udi from jxc_tkc where g_sn=? and t_ph=?"_s, {goods, batch});
    if (!q.next())
        return QStringLiteral("<no batch>");
    QStringList parts;
    for (int i = 0; i < 5; ++i)
        parts << valueText(q.value(i));
    return parts.join(QLatin1Char('|'));
}

// Cost per base unit of the till's warehouse today: the last ledger row's moving average.
double ledgerCost(const QString& goods)
{
    return toNum(getFirstValue(u"select gl_pjjj from jxc_goodslist where ck_sn='100001' and g_sn=? order by "_s
                               u"gl_kdrq desc,id desc limit 1"_s,
                               {goods}));
}

} // namespace

class TstRingUpWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TF_PosMainForm> openTill()
    {
        Clock::setFixed(QDateTime::fromString(kToday, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        TestDb::loginAs(QStringLiteral("收银员"));
        auto w = std::make_unique<TF_PosMainForm>();
        w->resize(1200, 800);
        w->show();
        [&] {
            QTRY_VERIFY(w->activated());
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
        }();
        return w;
    }

  private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cleanup() { Clock::clearFixed(); }

    void scanEditGiftAndDelete()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        // The pole display hangs on COM1, a pseudo-terminal here.
        PtyPair pty;
        QVERIFY(pty.ready());
        QDir().mkpath(db.home() + u"/data"_s);
        QFile conf(db.home() + u"/data/ports.conf"_s);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("COM1=" + QFile::encodeName(pty.a()) + "\n");
        conf.close();
        execSql(u"update jxc_poscs set pos_kxjk=1"_s);
        auto w = openTill();
        QCOMPARE(w->documentNumber(), QStringLiteral("XS26121110001"));
        const QString syringeBatch = batchOf(u"10000001"_s, u"25110101"_s);
        const double syringeCost = ledgerCost(u"10000001"_s);
        QVERIFY(syringeCost > 0);

        // 1. The syringe by its main barcode (unit 支): one batch, taken at once.
        scan(*w, u"6920356101005"_s);
        QVERIFY(boxes.texts.isEmpty());
        QList<qint64> ids = basketIds(*w);
        QCOMPARE(ids.size(), 1);
        QCOMPARE(lineOf(ids[0]),
                 u"10000001|支|6920356101005|1|1|1|1|0.5|1|0.5|0.5|0.5|0.5|0.5|0.5|"_s + syringeBatch + u"||"_s);
        QCOMPARE(w->hjje->text(), QStringLiteral("0.50"));
        QCOMPARE(w->pos_Status->text(), QStringLiteral("销售状态"));
        QVERIFY(!w->comCk->isEnabled());
        QCOMPARE(w->tbh->text(), QString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));
        QVERIFY(!w->RzPanel_Goods->isVisible());
        QCOMPARE(w->Q_Posxs->focusedRow(), 0);

        // 2. The box of 100 by its unit barcode: the unit's price and factor, the same batch.
        scan(*w, u"6920356201002"_s);
        ids = basketIds(*w);
        QCOMPARE(ids.size(), 2);
        QCOMPARE(lineOf(ids[1]),
                 u"10000001|盒|6920356201002|100|100|1|1|45|1|45|45|45|45|45|45|"_s + syringeBatch + u"||"_s);
        QCOMPARE(toNum(getFirstValue(u"select ls_cbj2 from jxc_lsxssp where id=?"_s, {ids[1]})), syringeCost);
        QCOMPARE(toNum(getFirstValue(u"select ls_cbj from jxc_lsxssp where id=?"_s, {ids[1]})),
                 roundTo(syringeCost * 100, 8));
        QCOMPARE(w->hjje->text(), QStringLiteral("45.50"));
        QCOMPARE(w->Q_Posxs->focusedRow(), 1);
        QCOMPARE(cell(*w, 1, "g_name"), QStringLiteral("一次性使用无菌注射器"));

        // 3. Part of a name: the batches of the surgical masks are offered, earliest expiry first,
        // and the focus goes into the candidate grid.
        typeChinese(w->tbh, QStringLiteral("外科口罩"));
        QCOMPARE(w->tbh->text(), QStringLiteral("外科口罩"));
        QTest::keyClick(w->tbh, Qt::Key_Return);
        QVERIFY(w->RzPanel_Goods->isVisible());
        QCOMPARE(w->tbh->text(), QString());
        QTableView* list = w->candidates->view();
        QCOMPARE(list->model()->rowCount(), 3);
        QStringList offered;
        for (int r = 0; r < 3; ++r)
            offered << list->model()->index(r, 8).data().toString() + u"/"_s +
                           list->model()->index(r, 10).data().toString();
        QCOMPARE(offered, QStringList({u"25082801/2027-07"_s, u"26021102/2028-01"_s, u"26041503/2028-03"_s}));
        QCOMPARE(list->model()->index(0, 6).data().toString(), QStringLiteral("12.00"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QCOMPARE(basketIds(*w).size(), 2);
        // Esc in the candidate grid closes the list, without a question; the sale goes on.
        key(*w, Qt::Key_Escape);
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(!w->RzPanel_Goods->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));
        QCOMPARE(basketIds(*w).size(), 2);
        // Looked up again, the cashier picks the second batch with Enter; the shop's non-member rate 0.95 applies.
        typeChinese(w->tbh, QStringLiteral("外科口罩"));
        QTest::keyClick(w->tbh, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        key(*w, Qt::Key_Down);
        key(*w, Qt::Key_Return);
        ids = basketIds(*w);
        QCOMPARE(ids.size(), 3);
        QCOMPARE(lineOf(ids[2]), u"10000009|包|6921873101080|1|1|1|1|12|0.95|11.4|11.4|11.4|11.4|12|12|"_s +
                                     batchOf(u"10000009"_s, u"26021102"_s) + u"||"_s);
        QVERIFY(!w->RzPanel_Goods->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));
        QCOMPARE(w->Q_Posxs->focusedRow(), 2);
        QCOMPARE(w->hjje->text(), QStringLiteral("56.90"));

        // 4. Quantity (F4) of the first line: only the quantity is open, Enter stores it.
        clickRow(*w, 0);
        key(*w, Qt::Key_F4);
        LineEditPanel* panel = w->RzPanel_Spsl;
        QVERIFY(panel->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel->xslEdit()));
        QCOMPARE(panel->xslEdit()->selectedText(), QStringLiteral("1.00"));
        QVERIFY(!panel->spdjEdit()->isEnabled());
        QVERIFY(!panel->dzlEdit()->isEnabled());
        QCOMPARE(panel->spyjEdit()->text(), QStringLiteral("0.50"));
        QTest::keyClicks(panel->xslEdit(), u"20"_s);
        key(*w, Qt::Key_Return);
        QVERIFY(!panel->isVisible());
        QCOMPARE(lineOf(ids[0]),
                 u"10000001|支|6920356101005|1|1|20|20|0.5|1|0.5|10|10|10|0.5|0.5|"_s + syringeBatch + u"||"_s);
        QCOMPARE(w->hjje->text(), QStringLiteral("66.40"));
        QCOMPARE(w->Q_Posxs->focusedRow(), 0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));

        // 5. The masks become a gift (F12).
        clickRow(*w, 2);
        key(*w, Qt::Key_F12);
        QCOMPARE(lineOf(ids[2]), u"10000009|包|6921873101080|1|1|1|1|0|0.95|0|0|0|0|0|12|"_s +
                                     batchOf(u"10000009"_s, u"26021102"_s) + u"|(赠品)|"_s);
        QCOMPARE(cell(*w, 2, "g_name"), QStringLiteral("医用外科口罩(赠品)"));
        QCOMPARE(w->hjje->text(), QStringLiteral("55.00"));
        QCOMPARE(w->Q_Posxs->focusedRow(), 2);

        // 6. Price and discount (F7) of the box: 0.9 over the whole order (F8); F7 inside the panel
        // only toggles the permanent price box.
        clickRow(*w, 1);
        key(*w, Qt::Key_F7);
        QVERIFY(panel->isVisible());
        QVERIFY(boxes.texts.isEmpty()); // cs_posdj is on: no supervisor
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel->dzlEdit()));
        QTest::keyClicks(panel->dzlEdit(), u"0.9"_s);
        QCOMPARE(panel->spdjEdit()->text(), QStringLiteral("40.50"));
        key(*w, Qt::Key_F7);
        QVERIFY(panel->chkDj()->isChecked());
        key(*w, Qt::Key_F7);
        QVERIFY(!panel->chkDj()->isChecked());
        key(*w, Qt::Key_F8);
        QVERIFY(panel->chkZdzk()->isChecked());
        key(*w, Qt::Key_F5);
        QVERIFY(!panel->isVisible());
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(lineOf(ids[1]),
                 u"10000001|盒|6920356201002|100|100|1|1|45|0.9|40.5|40.5|40.5|40.5|45|45|"_s + syringeBatch + u"||"_s);
        QCOMPARE(lineOf(ids[0]),
                 u"10000001|支|6920356101005|1|1|20|20|0.5|0.9|0.45|9|9|10|0.5|0.5|"_s + syringeBatch + u"||"_s);
        QCOMPARE(lineOf(ids[2]), u"10000009|包|6921873101080|1|1|1|1|0|0.9|0|0|0|0|0|12|"_s +
                                     batchOf(u"10000009"_s, u"26021102"_s) + u"|(赠品)|"_s);
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='10000001'"_s), QStringLiteral("0.5"));
        QCOMPARE(w->hjje->text(), QStringLiteral("49.50"));
        QCOMPARE(w->Q_Posxs->focusedRow(), 1);

        // The grid, its footer and the candidate prices in the shop's formats.
        QCOMPARE(cell(*w, 0, "ls_dj"), QStringLiteral("0.50"));
        QCOMPARE(cell(*w, 0, "ls_dhdj"), QStringLiteral("0.45"));
        QCOMPARE(cell(*w, 0, "ls_sl"), QStringLiteral("20.00"));
        QCOMPARE(cell(*w, 0, "ls_zje"), QStringLiteral("9.00"));
        QCOMPARE(cell(*w, 1, "ls_dzl"), QStringLiteral("0.9"));
        QCOMPARE(w->basketFooter->cellText(BasketModel::columnOf(u"ls_zje"_s)), QStringLiteral("49.50"));
        QCOMPARE(w->basketFooter->cellText(BasketModel::columnOf(u"ls_sl"_s)), QStringLiteral("22.00"));
        QCOMPARE(w->basketFooter->cellText(BasketModel::columnOf(u"g_name"_s)), QStringLiteral("3"));

        // 7. Delete the focused line (Delete): the last line is focused next.
        key(*w, Qt::Key_Delete);
        QCOMPARE(basketIds(*w), QList<qint64>({ids[0], ids[2]}));
        QCOMPARE(w->hjje->text(), QStringLiteral("9.00"));
        QCOMPARE(w->Q_Posxs->focusedRow(), 1);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("销售状态"));

        // 8. Delete all (Page Down) after the question.
        boxes.answers = {Answer::Yes};
        key(*w, Qt::Key_PageDown);
        QCOMPARE(boxes.texts, QStringList({u"您确定要删除所有信息吗！"_s}));
        QVERIFY(basketIds(*w).isEmpty());
        QCOMPARE(w->Q_Posxs->rowCount(), 0);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
        QCOMPARE(w->hjje->text(), QStringLiteral("0.00"));
        QVERIFY(w->comCk->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));

        // The pole display followed every total, and shows 0.00 for the empty basket.
        QCOMPARE(pty.amounts(), QStringList({u"0.00"_s, u"0.5"_s, u"45.5"_s, u"56.9"_s, u"66.4"_s, u"55"_s, u"49.5"_s,
                                             u"9"_s, u"0.00"_s}));
    }

    void entryBox()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();

        // Typed keys: the swallowed characters never arrive, letters turn upper case; "=" is the
        // pay key, which does nothing with an empty basket, and the box swallows it.
        QTest::keyClicks(w->tbh, u"gm!\"%&',?@[\\]^l=kl"_s);
        QCOMPARE(w->tbh->text(), QStringLiteral("GMLKL"));
        // The initials find the one batch of the cold granules, taken at once.
        QTest::keyClick(w->tbh, Qt::Key_Return);
        QList<qint64> ids = basketIds(*w);
        QCOMPARE(ids.size(), 1);
        QCOMPARE(getFirstValue(u"select g_sn||'/'||t_ph from jxc_lsxssp where id=?"_s, {ids[0]}),
                 QStringLiteral("10000052/25091101"));

        // Pasted text follows the same rule; the look-up stops at a full-width comma.
        QGuiApplication::clipboard()->setText(QStringLiteral("6927268101512，'abc"));
        w->tbh->paste();
        QCOMPARE(w->tbh->text(), QStringLiteral("6927268101512，ABC"));
        QTest::keyClick(w->tbh, Qt::Key_Return);
        ids = basketIds(*w);
        QCOMPARE(ids.size(), 2); // the same goods and batch twice: two lines
        QCOMPARE(getFirstValue(u"select g_sn||'/'||t_ph from jxc_lsxssp where id=?"_s, {ids[1]}),
                 QStringLiteral("10000052/25091101"));
        QVERIFY(boxes.texts.isEmpty());

        // An extra barcode carries its note after the name.
        scan(*w, u"6921873201131"_s);
        ids = basketIds(*w);
        QCOMPARE(ids.size(), 3);
        QCOMPARE(cell(*w, 2, "g_name"), QStringLiteral("创可贴 (新包装)"));

        // Nothing found, a disabled goods, a goods never stocked: the notice, the basket unchanged.
        for (const char* code : {"ZZZ999", "6922145101302", "6922145101333"}) {
            boxes.texts.clear();
            scan(*w, QLatin1String(code));
            QCOMPARE(boxes.texts, QStringList({u"仓库里没有所查询的商品信息，请重新输入！"_s}));
            QCOMPARE(basketIds(*w).size(), 3);
            QCOMPARE(w->tbh->text(), QString());
            QVERIFY(!w->RzPanel_Goods->isVisible());
        }
        // A 100,000-character paste fits no goods name: said so in Chinese, not in SQLite's English.
        boxes.texts.clear();
        QGuiApplication::clipboard()->setText(QString(100000, u'a'));
        w->tbh->paste();
        QCOMPARE(w->tbh->text().size(), 256);
        QTest::keyClick(w->tbh, Qt::Key_Return);
        QCOMPARE(boxes.texts, QStringList({u"查询内容太长，最多只能输入128个字，请重新输入！"_s}));
        QCOMPARE(basketIds(*w).size(), 3);
        // Enter on an empty box or blanks looks nothing up.
        boxes.texts.clear();
        QTest::keyClicks(w->tbh, u"   "_s);
        QTest::keyClick(w->tbh, Qt::Key_Return);
        QVERIFY(boxes.texts.isEmpty());

        // Candidates go away when the entry box gets the focus back; a double click picks one.
        scan(*w, u"YCXSYSYQ"_s); // the infusion set's initials: three batches
        QVERIFY(w->RzPanel_Goods->isVisible());
        w->tbh->setFocus();
        QVERIFY(!w->RzPanel_Goods->isVisible());
        scan(*w, u"YCXSYSYQ"_s);
        doubleClickCandidate(*w, 2);
        ids = basketIds(*w);
        QCOMPARE(ids.size(), 4);
        QCOMPARE(getFirstValue(u"select g_sn||'/'||t_ph from jxc_lsxssp where id=?"_s, {ids[3]}),
                 QStringLiteral("10000003/26022303"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));
        QVERIFY(!w->RzPanel_Goods->isVisible());
    }

    void numberTakenByAnotherTill()
    {
        // Another till rang up a line under the number this window shows: the first scan moves
        // the sale to a fresh number, which the window shows from then on.
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        const QString shown = w->documentNumber();
        insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, shown},
                                    {u"a_name"_s, u"店长"_s},
                                    {u"g_sn"_s, u"10000052"_s},
                                    {u"ls_sl"_s, 1.0},
                                    {u"ls_zje"_s, 16.5},
                                    {u"t_zp"_s, u""_s},
                                    {u"g_tmbz"_s, u""_s}});
        scan(*w, u"6927268101512"_s);
        QVERIFY(boxes.texts.isEmpty());
        const QString moved = w->documentNumber();
        QVERIFY(moved != shown);
        QVERIFY(moved.startsWith(u"XS261211"_s));
        QCOMPARE(w->gldjh->text(), moved);
        QCOMPARE(w->Q_Posxs->rowCount(), 1);
        QCOMPARE(w->hjje->text(), QStringLiteral("16.50"));
        scan(*w, u"6927268101512"_s);
        QCOMPARE(w->documentNumber(), moved);
        QCOMPARE(basketIds(*w).size(), 2);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {shown}), QStringLiteral("1"));
        QCOMPARE(w->hjje->text(), QStringLiteral("33.00"));
    }

    void expiredBatch_data()
    {
        QTest::addColumn<QString>("cs_cs017");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("added");
        QTest::newRow("refused") << u"1"_s << QList<Answer>{} << u"该批次商品已经过期，不能销售！"_s << false;
        QTest::newRow("asked, no") << u"0"_s << QList<Answer>{Answer::No} << u"该批次商品已经过期，确定继续销售吗?"_s
                                   << false;
        QTest::newRow("asked, yes") << u"0"_s << QList<Answer>{Answer::Yes} << u"该批次商品已经过期，确定继续销售吗?"_s
                                    << true;
    }

    void expiredBatch()
    {
        QFETCH(QString, cs_cs017);
        QFETCH(QList<Answer>, answers);
        QFETCH(QString, message);
        QFETCH(bool, added);
        TestDb db(TestDb::Demo);
        execSql(u"update jxc_xtcs set cs_cs017=?"_s, {cs_cs017});
        Boxes boxes;
        auto w = openTill();
        // While a batch that is not expired has stock, the scan binds it without a word.
        scan(*w, u"6921873101158"_s);
        QVERIFY(boxes.texts.isEmpty());
        QList<qint64> first = basketIds(*w);
        QCOMPARE(first.size(), 1);
        QCOMPARE(getFirstValue(u"select t_ph||'/'||t_yxq from jxc_lsxssp where id=?"_s, {first[0]}),
                 QStringLiteral("25101102/2028-09"));
        delCurrRec(first[0]);
        w->openGridViewData(w->documentNumber());
        w->updateBottomHjje();
        // Only the batch that expired in 2025-06 is left: now the expiry rule speaks.
        execSql(u"update jxc_tkc set t_sl=0 where g_sn=(select g_sn from jxc_goods where g_sptm='6921873101158') "_s
                u"and t_yxq='2028-09'"_s);
        boxes.answers = answers;
        scan(*w, u"6921873101158"_s);
        QCOMPARE(boxes.texts, QStringList({message}));
        QList<qint64> ids = basketIds(*w);
        QCOMPARE(ids.size(), added ? 1 : 0);
        if (added) {
            QCOMPARE(getFirstValue(u"select t_ph||'/'||t_yxq from jxc_lsxssp where id=?"_s, {ids[0]}),
                     QStringLiteral("22071801/2025-06"));
            QCOMPARE(w->hjje->text(), QStringLiteral("3.00"));
            return;
        }
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
        QCOMPARE(w->hjje->text(), QStringLiteral("0.00"));
    }

    // The keys of a busy counter: Up/Down move the line while the entry box keeps the focus, Delete
    // edits typed text, typing over the candidate list is a new lookup, the menu key opens the system
    // menu, and a quantity beyond the batch's stock or the grid is refused where it is typed.
    void cashierKeys()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        scan(*w, u"6920356101005"_s);
        scan(*w, u"6921873101080"_s);
        QCOMPARE(basketIds(*w).size(), 2);
        QCOMPARE(w->Q_Posxs->focusedRow(), 1);

        key(*w, Qt::Key_Up);
        QCOMPARE(w->Q_Posxs->focusedRow(), 0);
        key(*w, Qt::Key_Up); // stays on the first line
        QCOMPARE(w->Q_Posxs->focusedRow(), 0);
        key(*w, Qt::Key_Down);
        QCOMPARE(w->Q_Posxs->focusedRow(), 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));
        // A click on a line chooses it and leaves the keys in the entry box.
        clickRow(*w, 0);
        QCOMPARE(w->Q_Posxs->focusedRow(), 0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));

        // With text in the box Delete and Backspace edit it; the lines stay.
        QTest::keyClicks(w->tbh, u"6920"_s);
        key(*w, Qt::Key_Home);
        key(*w, Qt::Key_Delete);
        key(*w, Qt::Key_End);
        key(*w, Qt::Key_Backspace);
        QCOMPARE(w->tbh->text(), QStringLiteral("92"));
        QCOMPARE(basketIds(*w).size(), 2);
        QVERIFY(boxes.texts.isEmpty());
        w->tbh->clear();

        // A scan over an open candidate list is looked up; the highlighted candidate is not taken.
        typeChinese(w->tbh, QStringLiteral("外科口罩"));
        QTest::keyClick(w->tbh, Qt::Key_Return);
        QTableView* list = w->candidates->view();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QVERIFY(w->RzPanel_Goods->height() >= w->candidates->heightForRows(5));
        for (const QChar c : QStringLiteral("6920356101005")) // each key to where the focus is
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        key(*w, Qt::Key_Return);
        QList<qint64> ids = basketIds(*w);
        QCOMPARE(ids.size(), 3);
        QCOMPARE(getFirstValue(u"select g_sn from jxc_lsxssp where id=?"_s, {ids[2]}), QStringLiteral("10000001"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->tbh));

        // The system menu from the keyboard, named in the legend; the context menu the window system
        // sends after the menu key is no edit menu of the entry box; the mnemonic picks the entry.
        QCOMPARE(w->xtgn->text(), QStringLiteral("Menu"));
        QTest::keyClick(w->windowHandle(), Qt::Key_Menu);
        QTRY_VERIFY(w->PopupMenu_Set->isVisible());
        QContextMenuEvent fromKey(QContextMenuEvent::Keyboard, QPoint(2, 2), w->tbh->mapToGlobal(QPoint(2, 2)));
        QVERIFY(QCoreApplication::sendEvent(w->tbh, &fromKey));
        QCOMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(w->PopupMenu_Set));
        QString authorization;
        test::whenModal<TF_Posxs_Login>([&](TF_Posxs_Login* dlg) {
            authorization = dlg->windowTitle();
            dlg->btnCancelClick();
        });
        QTest::keyClick(w->PopupMenu_Set->windowHandle(), Qt::Key_X);
        QTRY_COMPARE(authorization, QStringLiteral("退货-柜长授权"));
        QVERIFY(!w->PopupMenu_Set->isVisible());

        // F4 on the first syringe line: both syringe lines draw on one batch.
        const double stock = toNum(getFirstValue(
            u"select t_sl from jxc_tkc where g_sn='10000001' and ck_sn='100001' and t_ph=(select t_ph from jxc_lsxssp "_s
            u"where id=?)"_s,
            {ids[0]}));
        QVERIFY(stock > 2);
        clickRow(*w, 0);
        LineEditPanel* panel = w->RzPanel_Spsl;
        const struct {
            double qty;
            const char* refusal;
        } tries[] = {
            {stock, "：不能销售！"},                     // with the other line, one more than the batch holds
            {100000, "数量不能大于99999，请重新输入！"}, // more than the grid shows
        };
        for (const auto& t : tries) {
            key(*w, Qt::Key_F4);
            QVERIFY(panel->isVisible());
            panel->xslEdit()->selectAll();
            QTest::keyClicks(panel->xslEdit(), numText(t.qty));
            key(*w, Qt::Key_Return);
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts[0].endsWith(QString::fromUtf8(t.refusal)), qPrintable(boxes.texts[0]));
            boxes.texts.clear();
            QVERIFY(panel->isVisible());
            QCOMPARE(getFirstValue(u"select ls_sl from jxc_lsxssp where id=?"_s, {ids[0]}).toDouble(), 1.0);
            key(*w, Qt::Key_Escape);
            QVERIFY(!panel->isVisible());
        }
        key(*w, Qt::Key_F4);
        panel->xslEdit()->selectAll();
        QTest::keyClicks(panel->xslEdit(), numText(stock - 1)); // exactly the batch
        key(*w, Qt::Key_Return);
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(getFirstValue(u"select ls_sl from jxc_lsxssp where id=?"_s, {ids[0]}).toDouble(), stock - 1);

        // Leaving, the cashier drops the lines but stays: the window shows the empty sale at once.
        boxes.answers = {Answer::No, Answer::No};
        key(*w, Qt::Key_Escape);
        QCOMPARE(boxes.texts, QStringList({u"所选商品还未保存，是否保存？"_s, u"是否要退出POS系统？"_s}));
        QVERIFY(w->isVisible());
        QVERIFY(basketIds(*w).isEmpty());
        QCOMPARE(w->hjje->text(), QStringLiteral("0.00"));
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
    }

    // Scans at a scanner's pace while a box that one of them opened is up: those still reaching the selling
    // window and those reaching the box are all rung up once it has gone, in the order scanned; a scan's own
    // Enter never answers the box, the cashier's key does.
    void keysBehindBoxes_data()
    {
        QTest::addColumn<QString>("code");     // the scan that opens the box
        QTest::addColumn<QString>("cs_cs017"); // expired batches refused
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("answer"); // the cashier's key, after reading the box
        QTest::addColumn<bool>("added"); // the scan rings up a line after all
        const QString nothing = u"仓库里没有所查询的商品信息，请重新输入！"_s;
        const QString ask = u"该批次商品已经过期，确定继续销售吗?"_s;
        QTest::newRow("unknown code") << u"6900000000017"_s << u"0"_s << nothing << int(Qt::Key_Return) << false;
        QTest::newRow("disabled goods") << u"6922145101302"_s << u"0"_s << nothing << int(Qt::Key_Return) << false;
        QTest::newRow("only expired, Enter: No") << u"6921873101158"_s << u"0"_s << ask << int(Qt::Key_Return) << false;
        QTest::newRow("only expired, N") << u"6921873101158"_s << u"0"_s << ask << int(Qt::Key_N) << false;
        QTest::newRow("only expired, Y") << u"6921873101158"_s << u"0"_s << ask << int(Qt::Key_Y) << true;
        QTest::newRow("only expired, refused")
            << u"6921873101158"_s << u"1"_s << u"该批次商品已经过期，不能销售！"_s << int(Qt::Key_Return) << false;
    }
    void keysBehindBoxes()
    {
        QFETCH(QString, code);
        QFETCH(QString, cs_cs017);
        QFETCH(QString, said);
        QFETCH(int, answer);
        QFETCH(bool, added);
        TestDb db(TestDb::Demo);
        execSql(u"update jxc_xtcs set cs_cs017=?"_s, {cs_cs017});
        execSql(u"update jxc_tkc set t_sl=0 where g_sn=(select g_sn from jxc_goods where g_sptm='6921873101158') "_s
                u"and t_yxq>'2026-12'"_s);
        auto w = openTill();
        QString text;
        bool openAfterScans = false;
        test::whenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            typeInto(w.get(), u"6920356101012\n6920356101029\n"_s); // the selling window still has the keys
            typeInto(box, u"6920356101036\n"_s);
            QTest::qWait(300);
            openAfterScans = box->isVisible();
            QTest::keyClick(box->windowHandle(), Qt::Key(answer), {}, 200);
        });
        typeInto(w.get(), u"6920356101005\n"_s + code + u"\n"_s);
        QVERIFY(openAfterScans);
        QCOMPARE(text, said);
        QStringList expected{u"10000001"_s, u"10000002"_s, u"10000003"_s, u"10000004"_s};
        if (added)
            expected.insert(1, u"10000016"_s);
        QTRY_COMPARE(goodsOf(*w), expected);
        QCOMPARE(w->tbh->text(), QString());
        QCOMPARE(openBox(), nullptr);
    }

    // Keys typed into a box over another window (a password over the log-in, say) are no scan.
    void keysIntoABoxOverAnotherWindow()
    {
        TestDb db(TestDb::Demo);
        auto w = openTill();
        QDialog other(w.get());
        other.show();
        test::whenModal<QMessageBox>([](QMessageBox* box) {
            typeInto(box, u"6920356101005\n"_s);
            QTest::keyClick(box->windowHandle(), Qt::Key_Return, {}, 200);
        });
        showNotice(&other, QStringLiteral("用户密码不正确，请重新输入！"));
        QTest::qWait(200);
        QVERIFY(basketIds(*w).isEmpty());
    }

    // A member sale, a recall and the next sale leave the window's size, its columns and fonts as they were.
    void layoutKeptAcrossSales()
    {
        TestDb db(TestDb::Demo);
        Boxes boxes;
        auto w = openTill();
        const QSize size = w->size();
        const auto columns = [&] {
            QList<int> widths;
            for (int c = 0; c < w->Q_Posxs->columnCount(); ++c)
                widths << w->cxGrid2->columnWidth(c);
            return widths;
        };
        const QList<int> empty = columns();
        const QRect entry = w->tbh->geometry();
        const QFont cells = w->cxGrid2->font();
        const QFont captions = w->cxGrid2->horizontalHeader()->font();
        const auto same = [&](const char* after) {
            QVERIFY2(w->size() == size, after);
            QVERIFY2(columns() == empty, after);
            QVERIFY2(w->tbh->geometry() == entry, after);
            QVERIFY2(w->cxGrid2->font() == cells && w->cxGrid2->horizontalHeader()->font() == captions, after);
            QVERIFY2(!w->cxGrid2->horizontalScrollBar()->isVisible(), after);
        };
        test::whenModal<TF_Posxs_SeleHy>([](TF_Posxs_SeleHy* s) {
            QTest::keyClicks(s->tbh, u"8800004"_s);
            QTest::keyClicks(s->tpwd, u"123456"_s);
            QTest::keyClick(s, Qt::Key_F5);
        });
        key(*w, Qt::Key_F2);
        QVERIFY(w->RzPanel_Bottom1->isVisible());
        same("the member panel");
        // Every column in sight, the goods name whole while the UDI gives way, the footer's caption whole.
        const auto fits = [&](const char* when) {
            int used = 0;
            for (int c = 0; c < w->Q_Posxs->columnCount(); ++c)
                if (!w->cxGrid2->isColumnHidden(c))
                    used += w->cxGrid2->columnWidth(c);
            QVERIFY2(used <= w->cxGrid2->viewport()->width(), when);
            const int name = BasketModel::columnOf(u"g_name"_s);
            const QVariant shrunk =
                w->Q_Posxs->rowCount() > 0 ? w->Q_Posxs->index(0, name).data(Qt::FontRole) : QVariant();
            const QFontMetrics cells(shrunk.isValid() ? shrunk.value<QFont>() : w->cxGrid2->font());
            for (int r = 0; r < w->Q_Posxs->rowCount(); ++r)
                QVERIFY2(cells.horizontalAdvance(w->Q_Posxs->index(r, name).data().toString()) <
                             w->cxGrid2->columnWidth(name),
                         when);
            QCOMPARE(w->basketFooter->cellText(0), u"记录数："_s);
            QVERIFY2(QFontMetrics(w->basketFooter->font()).horizontalAdvance(u"记录数："_s) <=
                         w->cxGrid2->columnWidth(0) - 6,
                     when);
        };
        fits("an empty basket");
        scan(*w, u"6920356101005"_s);
        scan(*w, u"6921873101226"_s); // the longest name of the shop
        fits("a basket");
        key(*w, Qt::Key_F8); // held: a new sale starts
        QCOMPARE(boxes.texts.size(), 1);
        same("holding a member sale");
        test::whenModal<QDialog>([](QDialog* d) { QTest::keyClick(d, Qt::Key_F5); });
        key(*w, Qt::Key_F9);
        QCOMPARE(basketIds(*w).size(), 2);
        QVERIFY(w->RzPanel_Bottom1->isVisible());
        QCOMPARE(w->size(), size);
        boxes.answers = {Answer::Yes};
        key(*w, Qt::Key_PageDown);
        QVERIFY(basketIds(*w).isEmpty());
        w->setInitValue();
        QVERIFY(w->RzPanel_Bottom2->isVisible());
        same("the next sale");
    }

    // One price gate at the counter: without cs_posdj a gift needs a supervisor as F7 does; the
    // permanent price always does; drawer, deletions and authorizations are on record.
    void priceGateAndRecordAtTheCounter()
    {
        TestDb db(TestDb::Demo);
        execSql(u"update jxc_xtcs set cs_posdj='0'"_s);
        // The drawer on LPT1, a pseudo-terminal here.
        PtyPair drawer;
        QVERIFY(drawer.ready());
        QDir().mkpath(db.home() + u"/data"_s);
        QFile conf(db.home() + u"/data/ports.conf"_s);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("LPT1=" + QFile::encodeName(drawer.a()) + "\n");
        conf.close();
        execSql(u"update jxc_poscs set pos_qxjk=2"_s);
        Boxes boxes;
        auto w = openTill();
        const QString doc = w->documentNumber();
        scan(*w, u"6927268101512"_s);
        scan(*w, u"6920356101005"_s);
        const QList<qint64> ids = basketIds(*w);
        QCOMPARE(ids.size(), 2);
        const QString before = lineOf(ids[0]);

        QStringList captions;
        auto answer = [&captions](const QString& password) {
            test::whenModal<TF_Posxs_Login>([&captions, password](TF_Posxs_Login* dlg) {
                captions << dlg->windowTitle();
                if (password.isEmpty()) {
                    dlg->btnCancelClick();
                    return;
                }
                dlg->comAdmin->setCurrentIndex(dlg->comAdmin->findText(QStringLiteral("店长")));
                dlg->tpwd->setText(password);
                dlg->btnOKClick();
            });
        };
        const qint64 logStart = getFirstValue(u"select coalesce(max(id),0) from jxc_log"_s).toLongLong();
        auto notes = [logStart] {
            QStringList out;
            QSqlQuery q = openSelect(u"select a_name,log_note from jxc_log where id>? order by id"_s, {logStart});
            while (q.next())
                out << valueText(q.value(0)) + u":"_s + valueText(q.value(1));
            return out;
        };

        // F12 refused: the line keeps its price. Authorized: a gift, on record with the supervisor.
        clickRow(*w, 0);
        answer(QString());
        key(*w, Qt::Key_F12);
        QCOMPARE(captions, QStringList{u"设为赠品-柜长授权"_s});
        QCOMPARE(lineOf(ids[0]), before);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        answer(u"8888"_s);
        key(*w, Qt::Key_F12);
        QCOMPARE(captions.size(), 2);
        QCOMPARE(lineOf(ids[0]).section(u'|', 20, 20), QStringLiteral("(赠品)"));
        QCOMPARE(w->hjje->text(), QStringLiteral("0.50"));
        // A gift already: F12 again asks nobody and changes nothing.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        key(*w, Qt::Key_F12);
        QCOMPARE(captions.size(), 2);

        // The drawer key outside a payment: the pulse, and a line naming the open sale.
        key(*w, Qt::Key_F6);
        QCOMPARE(drawer.read(5).toHex(), QByteArray("1b70003f3f"));

        // The drawer as payment starts, and the payment left without a sale: on record as well.
        poscs().pos_dkqx = u"1"_s;
        test::whenModal([](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
        key(*w, Qt::Key_F5);
        QCOMPARE(drawer.read(5).toHex(), QByteArray("1b70003f3f"));
        poscs().pos_dkqx = u"0"_s;
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        // Delete the focused line: on record with its number and amounts.
        clickRow(*w, 1);
        key(*w, Qt::Key_Delete);
        QCOMPARE(basketIds(*w), QList<qint64>{ids[0]});

        const QString gift = u"收银员:设为赠品：单号%1，商品%2，数量1，金额%3→0，授权柜长：店长"_s.arg(
            doc, before.section(u'|', 0, 0), numText(toNum(before.section(u'|', 11, 11))));
        QCOMPARE(notes(), QStringList({gift, u"收银员:打开钱箱（非收款）：当前单号"_s + doc,
                                       u"收银员:打开钱箱（付款未完成）：当前单号"_s + doc,
                                       u"收银员:删除商品：单号%1，商品10000001，数量1，金额0.5"_s.arg(doc)}));

        // With the discount right on the till F7 opens at once, yet the permanent price asks.
        params().cs_posdj = u"1"_s;
        scan(*w, u"6920356101005"_s);
        const qint64 syringe = basketIds(*w).last();
        clickRow(*w, 1);
        key(*w, Qt::Key_F7);
        LineEditPanel* panel = w->RzPanel_Spsl;
        QVERIFY(panel->isVisible());
        QCOMPARE(captions.size(), 2);
        panel->spdjEdit()->setFocus();
        panel->spdjEdit()->selectAll();
        QTest::keyClicks(panel->spdjEdit(), u"0.6"_s);
        key(*w, Qt::Key_F7);
        QVERIFY(panel->chkDj()->isChecked());
        answer(QString());
        key(*w, Qt::Key_F5);
        QCOMPARE(captions.last(), QStringLiteral("永久改价-柜长授权"));
        QVERIFY(panel->isVisible());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='10000001'"_s), QStringLiteral("0.5"));
        answer(u"8888"_s);
        key(*w, Qt::Key_F5);
        QVERIFY(!panel->isVisible());
        QCOMPARE(captions.size(), 4);
        QCOMPARE(getFirstValue(u"select g_sj from jxc_goods where g_sn='10000001'"_s), QStringLiteral("0.6"));
        QCOMPARE(lineOf(syringe).section(u'|', 9, 9), QStringLiteral("0.6"));
        QCOMPARE(notes().last(),
                 u"收银员:永久改变商品价格：商品10000001，售价0.5→0.6，单号%1，授权柜长：店长"_s.arg(doc));
        QVERIFY(boxes.texts.isEmpty());
    }

    void priceEditNeedsSupervisor()
    {
        // Without cs_posdj every price edit asks a supervisor first ("修改售价-柜长授权").
        TestDb db(TestDb::Demo);
        execSql(u"update jxc_xtcs set cs_posdj='0'"_s);
        Boxes boxes;
        auto w = openTill();
        scan(*w, u"6927268101512"_s);
        QCOMPARE(basketIds(*w).size(), 1);
        const qint64 id = basketIds(*w).at(0);

        QStringList captions;
        auto answerAuthorization = [&](const QString& password) {
            test::whenModal<TF_Posxs_Login>([&captions, password](TF_Posxs_Login* dlg) {
                captions << dlg->windowTitle();
                if (password.isEmpty()) {
                    dlg->btnCancelClick();
                    return;
                }
                dlg->comAdmin->setCurrentIndex(dlg->comAdmin->findText(QStringLiteral("店长")));
                dlg->tpwd->setText(password);
                dlg->btnOKClick();
            });
        };
        // Refused: no panel, the entry box keeps what was typed.
        w->tbh->setText(u"12"_s);
        answerAuthorization(QString());
        key(*w, Qt::Key_F7);
        QCOMPARE(captions, QStringList({u"修改售价-柜长授权"_s}));
        QVERIFY(!w->RzPanel_Spsl->isVisible());
        QCOMPARE(w->tbh->text(), QStringLiteral("12"));
        QVERIFY(TF_Posxs_Login::instance(w.get())->authorizedBy().isEmpty());

        // Authorized: the panel opens on price and discount; a typed price becomes the list price.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        answerAuthorization(QStringLiteral("8888"));
        key(*w, Qt::Key_F7);
        QCOMPARE(captions.size(), 2);
        QCOMPARE(TF_Posxs_Login::instance(w.get())->authorizedBy(), QStringLiteral("店长"));
        LineEditPanel* panel = w->RzPanel_Spsl;
        QVERIFY(panel->isVisible());
        QVERIFY(panel->spdjEdit()->isEnabled());
        QCOMPARE(w->tbh->text(), QString());
        QVERIFY(!w->lineEditMode);
        panel->spdjEdit()->setFocus();
        panel->spdjEdit()->selectAll();
        QTest::keyClicks(panel->spdjEdit(), u"15"_s);
        QCOMPARE(panel->dzlEdit()->text(), QStringLiteral("1.00"));
        key(*w, Qt::Key_F5);
        QVERIFY(!panel->isVisible());
        QCOMPARE(lineOf(id).section(u'|', 7, 11), QStringLiteral("15|1|15|15|15"));
        QCOMPARE(w->hjje->text(), QStringLiteral("15.00"));

        // A refusal inside the panel keeps it open with nothing stored.
        key(*w, Qt::Key_F4);
        QVERIFY(panel->isVisible());
        QTest::keyClicks(panel->xslEdit(), u"0"_s);
        key(*w, Qt::Key_F5);
        QCOMPARE(boxes.texts, QStringList({u"数量必须大于0，请重新输入！"_s}));
        QVERIFY(panel->isVisible());
        QCOMPARE(getFirstValue(u"select ls_sl from jxc_lsxssp where id=?"_s, {id}), QStringLiteral("1"));
        key(*w, Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        QVERIFY(w->isVisible());
    }
};

QTEST_MAIN(TstRingUpWindow)
#include "tst_ringup_window.moc"
