// Held orders: hold and recall (numbers, member, another cashier, a second recall), deleting, the held-order list,
// the date shortcuts, the printed list and lines (PDF read back with pdftotext), the recall dialog and the selling
// window's hold and recall keys.
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "counter/mainform_logic.h"
#include "counter/ui/posmainform.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/tillid.h"
#include "fixture.h"
#include "messagelog.h"
#include "pos/heldorders.h"
#include "pos/ui/posxs_jg.h"
#include "report/ui/reportprint.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;
namespace fx = till::test;

namespace {

// The document number of the held sale. After holding it, the next number expected is
// XS25031010002, which the tests also use for a second order.
const QString kDoc = QStringLiteral("XS25031010001");
// The cashier logged in for most tests. Basket and held lines are keyed by this a_name.
const QString kOp = QStringLiteral("收银员");

// Goods G1 and G2, member 8001 (level L1 at 0.9, balance 50.5), the company row.
void shop()
{
    // M1's name 张三 is not set here but is expected in the recall and list checks, so it comes from
    // the fixture.
    fx::resetParams();
    fx::goods(QStringLiteral("G1"), QStringLiteral("阿莫西林胶囊"), QStringLiteral("690001"), 10);
    fx::goods(QStringLiteral("G2"), QStringLiteral("医用口罩"), QStringLiteral("690002"), 2.5);
    fx::memberLevel(QStringLiteral("L1"), QStringLiteral("金卡"), 0.9);
    fx::member(QStringLiteral("M1"), QStringLiteral("8001"), QStringLiteral("L1"));
    // The balance 50.5 is what recall hands back as hy_zhye.
    execSql(QStringLiteral("update jxc_hyxx set hy_zhje=50.5,hy_jf=120 where hy_sn='M1'"));
    // The company table is emptied before the row goes in, so the printed header and the
    // comAddress variable can only come from this row.
    execSql(QStringLiteral("delete from jxc_company"));
    insertRow(QStringLiteral("jxc_company"), {{u"c_name"_s, QStringLiteral("康宁大药房")},
                                              {u"c_tele"_s, u"0571-8888"_s},
                                              {u"c_lxr"_s, QStringLiteral("王经理")},
                                              {u"c_address"_s, QStringLiteral("中山南路1号")},
                                              {u"c_note"_s, QStringLiteral("谢谢")}});
}

// A basket row as ringing up leaves it; a gift has price 0 and the gift mark.
void basketLine(const QString& doc, const QString& op, const QString& goods, double price, double rate, double qty,
                const QString& batch, const QString& gift = QString())
{
    // One amount fills ls_zje, ls_zhje and ls_je. Rounding to 8 places removes floating-point
    // noise, so 10 × 0.9 × 3 gives 27, which the held total 32 (27 + 5 + 0) relies on.
    const double amount = roundTo(price * rate * qty, 8);
    // Cost is 4 per unit, and the base quantity is twice the quantity to match conversion factor
    // 2. Batch-based sterilisation numbers and UDIs make every carried column checkable after hold
    // and recall.
    insertRow(QStringLiteral("jxc_lsxssp"), {{u"gl_djh"_s, doc},
                                             {u"a_name"_s, op},
                                             {u"ls_till"_s, tillId()},
                                             {u"g_sn"_s, goods},
                                             {u"ls_dj"_s, price},
                                             {u"ls_dzl"_s, rate},
                                             {u"ls_sl"_s, qty},
                                             {u"ls_zje"_s, amount},
                                             {u"ls_zhje"_s, amount},
                                             {u"ls_je"_s, amount},
                                             {u"ls_cbj"_s, 4.0},
                                             {u"ls_zcb"_s, 4.0 * qty},
                                             {u"ls_lsj"_s, price},
                                             {u"ls_zsl"_s, qty * 2},
                                             {u"dw_name"_s, u"盒"_s},
                                             {u"g_sptm"_s, u"690001"_s},
                                             {u"g_zhxs"_s, 2.0},
                                             {u"t_zp"_s, gift},
                                             {u"g_tmbz"_s, u""_s},
                                             {u"t_ph"_s, batch},
                                             {u"t_yxq"_s, u"2027-06"_s},
                                             {u"t_scrq"_s, u"2025-01-02"_s},
                                             {u"t_mjph"_s, u"MJ"_s + batch},
                                             {u"t_udi"_s, u"UDI-"_s + batch}});
}

// Reads each row of a query as its cells rendered by valueText and joined with "|", so
// expectations read like "9|27|3|10|4".
QStringList rows(const QString& sql, const QVariantList& p = {})
{
    QStringList out;
    QSqlQuery q = openSelect(sql, p);
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << valueText(q.value(i));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Returns the first column of the first row as an int, for count(*) queries.
int count(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p).toInt();
}

// What a basket line carries through hold and recall.
QString lineColumns(const QString& table)
{
    // Both tables are read with the same 18 columns in the same order, with the ls_ and pos_
    // prefixes swapped, and by id. This lets the basket before holding and the lines after recall
    // compare as equal lists.
    return table == QLatin1String("jxc_lsxssp")
               ? QStringLiteral("select g_sn,ls_dj,ls_dzl,ls_sl,ls_zje,ls_cbj,ls_zcb,ls_lsj,ls_zsl,dw_name,g_sptm,"
                                "g_zhxs,t_zp,t_ph,t_yxq,t_scrq,t_mjph,t_udi from jxc_lsxssp where gl_djh=? and "
                                "a_name=? order by id")
               : QStringLiteral("select g_sn,pos_dj,pos_dzl,pos_sl,pos_zje,pos_cbj,pos_zcb,pos_lsj,pos_zsl,dw_name,"
                                "g_sptm,g_zhxs,t_zp,t_ph,t_yxq,t_scrq,t_mjph,t_udi from jxc_posxssp where gl_djh=? "
                                "and a_name=? order by id");
}

// Runs pdftotext with "-" so the text goes to standard output, waiting up to 30 seconds. On a
// timeout or non-zero exit it returns a marker that no expected text contains, so the checks fail
// rather than pass.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // All whitespace is removed because the layout splits and spaces text unpredictably. The
    // expected strings are written without spaces.
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

using test::OnModal;

} // namespace

class TstHeldOrders : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Closing dialogs and the selling window in tests must not quit the application when the last
    // window goes.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Each test may fix the clock with fx::at. Clearing it after every test keeps a fixed time
    // from carrying into the next.
    void cleanup() { Clock::clearFixed(); }

    void holdAndRecallByAnotherCashier()
    {
        TestDb db;
        shop();
        fx::login(kOp);
        // Held just before midnight: dated by the day alone.
        fx::at(QStringLiteral("2025-03-10 23:59:30"));
        basketLine(kDoc, kOp, u"G1"_s, 10, 0.9, 3, u"B1"_s);
        basketLine(kDoc, kOp, u"G2"_s, 2.5, 1, 2, u"B2"_s);
        basketLine(kDoc, kOp, u"G2"_s, 0, 1, 1, u"B2"_s, QStringLiteral("(赠品)"));
        // Another cashier's basket under the same number is not part of this sale.
        basketLine(kDoc, QStringLiteral("乙"), u"G1"_s, 10, 1, 1, u"B1"_s);
        const QStringList basket = rows(lineColumns(u"jxc_lsxssp"_s), {kDoc, kOp});

        // The fields are document, cashier, salesperson u_sn, warehouse ck_sn and member card. The
        // card 8001 is stored as the member key M1.
        const HoldResult held = holdSale({kDoc, kOp, u"U1"_s, u"01"_s, u"8001"_s});
        QCOMPARE(held.docNumber, kDoc);
        // Three lines are held. The fourth basket line under this number belongs to 乙 and stays
        // behind.
        QCOMPARE(held.lines, 3);
        // pos_yfje 32 is 27 + 5 + 0 for the gift, and nothing is paid yet. pos_note "gd" marks a
        // held order, which the later queries filter on.
        QCOMPARE(rows(u"select hy_sn,pos_xsrq,pos_yfje,pos_sfje,pos_note,a_name,u_sn,ck_sn from jxc_posxsd"_s),
                 QStringList{u"M1|2025-03-10|32|0|gd|收银员|U1|01"_s});
        // Lines in basket order with every column, prices, discounts and batches as they were.
        QCOMPARE(rows(lineColumns(u"jxc_posxssp"_s), {kDoc, kOp}), basket);
        // Holding moves the lines out of the basket table, for this cashier only.
        QCOMPARE(count(u"select count(*) from jxc_lsxssp where a_name=?"_s, {kOp}), 0);
        QCOMPARE(count(u"select count(*) from jxc_lsxssp where a_name='乙'"_s), 1);
        // The next sale gets a number after the held one.
        QCOMPARE(newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s), QStringLiteral("XS25031010002"));

        // Recalled the next morning at another till by another cashier: the lines are hers now.
        fx::at(QStringLiteral("2025-03-11 08:00:00"));
        const QString other = QStringLiteral("丙");
        // Recall writes the lines back into the basket under the recalling cashier's name.
        const RecallResult back = recallHeldSale(kDoc, other);
        QCOMPARE(back.lines, 3);
        QCOMPARE(rows(lineColumns(u"jxc_lsxssp"_s), {kDoc, other}), basket);
        // Recall also fills derived columns. For G1 at price 10, rate 0.9 and quantity 3: ls_dhdj
        // is 9, ls_je 27, ls_cksl 3, ls_taxdj the price 10, and ls_cbj2 the cost 4. The gift line
        // gets 0|0|1|0|4.
        QCOMPARE(rows(u"select ls_dhdj,ls_je,ls_cksl,ls_taxdj,ls_cbj2 from jxc_lsxssp where a_name=? order by id"_s,
                      {other}),
                 QStringList({u"9|27|3|10|4"_s, u"2.5|5|2|2.5|4"_s, u"0|0|1|0|4"_s}));
        // After recall, neither the header nor the lines of the held order remain.
        QCOMPARE(count(u"select count(*) from jxc_posxsd"_s), 0);
        QCOMPARE(count(u"select count(*) from jxc_posxssp"_s), 0);
        // The member comes back with the sale.
        QCOMPARE(back.member.hy_bh, QStringLiteral("8001"));
        QCOMPARE(back.member.hy_name, QStringLiteral("张三"));
        // Member data come back as text: rate "0.9" and balance "50.5".
        QCOMPARE(back.member.hl_zk, QStringLiteral("0.9"));
        QCOMPARE(back.member.hy_zhye, QStringLiteral("50.5"));

        // A second recall of the same order (another till was quicker) takes nothing.
        try {
            // The order is gone, so this recall must fail with the notice and add no basket lines.
            recallHeldSale(kDoc, kOp);
            QFAIL("a recalled order was recalled twice");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), QStringLiteral("该挂单已被解挂或删除！"));
        }
        QCOMPARE(count(u"select count(*) from jxc_lsxssp where a_name=?"_s, {kOp}), 0);
    }

    void holdEdgeCases()
    {
        TestDb db;
        shop();
        fx::login(kOp);
        fx::at(QStringLiteral("2025-03-10 10:00:00"));
        // An empty basket holds nothing.
        QCOMPARE(holdSale({kDoc, kOp, u"U1"_s, u"01"_s, u""_s}).lines, 0);
        QCOMPARE(count(u"select count(*) from jxc_posxsd"_s), 0);

        // Without member and salesperson: empty keys, not NULL. The total follows the total decimals.
        basketLine(kDoc, kOp, u"G1"_s, 3.333, 1, 1, u"B1"_s);
        // "-1" for the salesperson and "" for the member are both stored as empty strings. The
        // query below excludes NULLs to show this.
        const HoldResult a = holdSale({kDoc, kOp, u"-1"_s, u"01"_s, u""_s});
        QCOMPARE(a.docNumber, kDoc);
        // The single line of 3.333 gives a header total of 3.33.
        QCOMPARE(rows(u"select hy_sn,u_sn,pos_yfje from jxc_posxsd where gl_djh=? and hy_sn is not null and u_sn is "_s
                      u"not null"_s,
                      {kDoc}),
                 QStringList{u"||3.33"_s});

        // A basket whose number another sale holds already is held under a fresh number.
        basketLine(kDoc, QStringLiteral("乙"), u"G2"_s, 2.5, 1, 4, u"B2"_s);
        // kDoc is already held by 收银员, so 乙's basket under the same number is held as
        // XS25031010002, and both baskets end up empty.
        const HoldResult b = holdSale({kDoc, QStringLiteral("乙"), u"U1"_s, u"01"_s, u""_s});
        QCOMPARE(b.docNumber, QStringLiteral("XS25031010002"));
        QCOMPARE(rows(u"select gl_djh,a_name,pos_yfje from jxc_posxsd order by id"_s),
                 QStringList({u"XS25031010001|收银员|3.33"_s, u"XS25031010002|乙|10"_s}));
        QCOMPARE(rows(u"select gl_djh,a_name,pos_sl from jxc_posxssp order by id"_s),
                 QStringList({u"XS25031010001|收银员|1"_s, u"XS25031010002|乙|4"_s}));
        QCOMPARE(count(u"select count(*) from jxc_lsxssp"_s), 0);

        // Deleting takes only a held order: a stored sale under a number is never touched.
        insertRow(u"jxc_posxsd"_s, {{u"gl_djh"_s, u"XS25031010009"_s}, {u"a_name"_s, kOp}, {u"pos_note"_s, u""_s}});
        insertRow(u"jxc_posxssp"_s, {{u"gl_djh"_s, u"XS25031010009"_s}, {u"a_name"_s, kOp}, {u"g_sn"_s, u"G1"_s}});
        // The header with an empty pos_note is a stored sale. deleteHeldSale refuses it, returns
        // false and leaves its line in place.
        QVERIFY(!deleteHeldSale(u"XS25031010009"_s));
        QCOMPARE(count(u"select count(*) from jxc_posxssp where gl_djh='XS25031010009'"_s), 1);
        // Deleting a held order removes its header and lines. A second delete of the same number
        // returns false.
        QVERIFY(deleteHeldSale(kDoc));
        QCOMPARE(rows(u"select gl_djh from jxc_posxsd where pos_note='gd'"_s), QStringList{u"XS25031010002"_s});
        QCOMPARE(count(u"select count(*) from jxc_posxssp where gl_djh=?"_s, {kDoc}), 0);
        QVERIFY(!deleteHeldSale(kDoc));
    }

    void heldList()
    {
        TestDb db;
        shop();
        insertRow(u"jxc_hyxx"_s,
                  {{u"hy_sn"_s, u"M2"_s}, {u"hy_bh"_s, u"A9002"_s}, {u"hy_name"_s, QStringLiteral("李四")}});
        // Inserts held headers directly, each with pos_note "gd" and a payable amount of 10.
        auto held = [](const QString& doc, const QString& day, const QString& member, const QString& op) {
            insertRow(u"jxc_posxsd"_s, {{u"gl_djh"_s, doc},
                                        {u"pos_xsrq"_s, day},
                                        {u"hy_sn"_s, member},
                                        {u"a_name"_s, op},
                                        {u"pos_note"_s, u"gd"_s},
                                        {u"pos_yfje"_s, 10}});
        };
        held(u"XS25031010001"_s, u"2025-03-10"_s, u"M1"_s, kOp);
        held(u"XS25031010002"_s, u"2025-03-10"_s, u""_s, QStringLiteral("乙"));
        held(u"XS25031010003"_s, u"2025-03-10"_s, u"M2"_s, QStringLiteral("乙"));
        held(u"XS25030910001"_s, u"2025-03-09"_s, u"M1"_s, kOp);
        // A stored sale of the day is no held order.
        insertRow(
            u"jxc_posxsd"_s,
            {{u"gl_djh"_s, u"XS25031010004"_s}, {u"pos_xsrq"_s, u"2025-03-10 09:00:00"_s}, {u"hy_sn"_s, u"M1"_s}});

        auto list = [](const QDate& from, const QDate& to, const QString& key) {
            QStringList docs;
            // The list query and its parameters are built separately. The result columns gl_djh,
            // hybh and hyname give "doc/card/name".
            QSqlQuery q = openSelect(heldListSql(), heldListParams(from, to, key));
            while (q.next())
                docs << q.value(QStringLiteral("gl_djh")).toString() + u"/"_s +
                            q.value(QStringLiteral("hybh")).toString() + u"/"_s +
                            q.value(QStringLiteral("hyname")).toString();
            return docs;
        };
        // The day's list holds every cashier's orders, with empty card and name for an order
        // without a member. XS25031010004, which has no gd mark, is not among them.
        const QDate day(2025, 3, 10);
        // Every operator's held orders of the day, without member too.
        QCOMPARE(list(day, day, u""_s),
                 QStringList({u"XS25031010001/8001/张三"_s, u"XS25031010002//"_s, u"XS25031010003/A9002/李四"_s}));
        // The key is trimmed, and over two days 8001 finds the member's order on each day.
        QCOMPARE(list(day.addDays(-1), day, u"  8001 "_s),
                 QStringList({u"XS25031010001/8001/张三"_s, u"XS25030910001/8001/张三"_s}));
        // A name fragment, and a card fragment in a different case, both find member M2.
        QCOMPARE(list(day, day, QStringLiteral("李")), QStringList{u"XS25031010003/A9002/李四"_s});
        QCOMPARE(list(day, day, QStringLiteral("a90")), QStringList{u"XS25031010003/A9002/李四"_s});
        // Wildcards are looked for as themselves.
        QCOMPARE(list(day, day, QStringLiteral("_")), QStringList());
        QCOMPARE(list(QDate(2025, 3, 11), QDate(2025, 3, 11), u""_s), QStringList());
        // Longer than any member name or card number: said so, in Chinese.
        try {
            // A key over 32 characters is refused. Exactly 32 percent signs are accepted and,
            // taken literally, match nothing.
            till::heldList(day, day, QString(100000, u'%'));
            QFAIL("a too long search must be refused");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), QString(u"查询内容太长，最多只能输入32个字，请重新输入！"_s));
        }
        QCOMPARE(till::heldList(day, day, QString(32, u'%')).size(), 0);

        // The lines of one order with the goods name and the price after discount.
        insertRow(u"jxc_posxssp"_s, {{u"gl_djh"_s, u"XS25031010001"_s},
                                     {u"g_sn"_s, u"G1"_s},
                                     {u"pos_dj"_s, 10},
                                     {u"pos_dzl"_s, 0.9},
                                     {u"pos_sl"_s, 2},
                                     {u"pos_zje"_s, 18},
                                     {u"t_zp"_s, u""_s}});
        insertRow(u"jxc_posxssp"_s, {{u"gl_djh"_s, u"XS25031010001"_s},
                                     {u"g_sn"_s, u"G2"_s},
                                     {u"pos_dj"_s, 0},
                                     {u"pos_dzl"_s, 1},
                                     {u"pos_sl"_s, 1},
                                     {u"pos_zje"_s, 0},
                                     {u"t_zp"_s, QStringLiteral("(赠品)")}});
        // heldDetailSql takes the document number as its parameter. The gift's name gets "(赠品)"
        // appended, and dhdj is price times rate: 10 × 0.9 = 9 for G1, and 0 for the gift.
        QCOMPARE(rows(u"select g_name,dhdj from ("_s + heldDetailSql() + u") x"_s, {u"XS25031010001"_s}),
                 QStringList({u"阿莫西林胶囊|9"_s, u"医用口罩(赠品)|0"_s}));
    }

    void purgeAtStartKeepsTodayAndStoredSales()
    {
        TestDb db;
        shop();
        fx::login(kOp);
        // Held at 23:59:30 on the 9th, this order is dated the 9th.
        fx::at(QStringLiteral("2025-03-09 23:59:30"));
        basketLine(u"XS25030910001"_s, kOp, u"G1"_s, 10, 1, 1, u"B1"_s);
        holdSale({u"XS25030910001"_s, kOp, u""_s, u"01"_s, u""_s});
        // Yesterday's stored sale with its lines.
        insertRow(
            u"jxc_posxsd"_s,
            {{u"gl_djh"_s, u"XS25030910002"_s}, {u"pos_xsrq"_s, u"2025-03-09 10:00:00"_s}, {u"pos_note"_s, u""_s}});
        // Yesterday's stored sale has no gd mark, so the purge must spare it and its line.
        insertRow(u"jxc_posxssp"_s, {{u"gl_djh"_s, u"XS25030910002"_s}, {u"g_sn"_s, u"G1"_s}});
        fx::at(QStringLiteral("2025-03-10 00:00:10"));
        basketLine(kDoc, kOp, u"G2"_s, 2.5, 1, 1, u"B2"_s);
        holdSale({kDoc, kOp, u""_s, u"01"_s, u""_s});

        // With the switch at "0" yesterday's order is still there to list and recall.
        const QDate yesterday(2025, 3, 9);
        // heldOrderPurgeOn("0") is false, and without a purge yesterday's held order can still be
        // listed.
        QVERIFY(!heldOrderPurgeOn(u"0"_s));
        QCOMPARE(openSelect(heldListSql(), heldListParams(yesterday, yesterday, u""_s)).next(), true);
        // Purged: yesterday's held order goes with its lines, today's and the stored sale stay.
        QCOMPARE(purgeHeldOrders(todayText()), 1);
        QCOMPARE(rows(u"select gl_djh from jxc_posxsd order by id"_s), QStringList({u"XS25030910002"_s, kDoc}));
        QCOMPARE(rows(u"select distinct gl_djh from jxc_posxssp order by gl_djh"_s),
                 QStringList({u"XS25030910002"_s, kDoc}));
    }

    void dateShortcuts_data()
    {
        QTest::addColumn<int>("shortcut");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // Every range is taken from 2025-03-10. Seven days reach back to 03-03, "last month" runs
        // from 1 February to today, the previous month is February whole (28 days in 2025), and
        // all time spans 2000-01-01 to 9999-12-31.
        const QDate t(2025, 3, 10);
        QTest::newRow("today") << int(DateShortcut::Today) << t << t;
        QTest::newRow("yesterday") << int(DateShortcut::Yesterday) << QDate(2025, 3, 9) << QDate(2025, 3, 9);
        QTest::newRow("day before") << int(DateShortcut::DayBefore) << QDate(2025, 3, 8) << QDate(2025, 3, 8);
        QTest::newRow("seven days") << int(DateShortcut::LastSevenDays) << QDate(2025, 3, 3) << t;
        QTest::newRow("last month") << int(DateShortcut::LastMonth) << QDate(2025, 2, 1) << t;
        QTest::newRow("this month") << int(DateShortcut::ThisMonth) << QDate(2025, 3, 1) << t;
        QTest::newRow("previous month") << int(DateShortcut::PreviousMonth) << QDate(2025, 2, 1) << QDate(2025, 2, 28);
        QTest::newRow("all time") << int(DateShortcut::AllTime) << QDate(2000, 1, 1) << QDate(9999, 12, 31);
    }

    void dateShortcuts()
    {
        QFETCH(int, shortcut);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The shortcut travels through the data table as an int and is cast back.
        const DateRange r = dateShortcutRange(DateShortcut(shortcut), QDate(2025, 3, 10));
        QCOMPARE(r.from, from);
        QCOMPARE(r.to, to);
        // January: the previous month is last year's December.
        const DateRange jan = dateShortcutRange(DateShortcut::PreviousMonth, QDate(2025, 1, 15));
        QCOMPARE(jan.from, QDate(2024, 12, 1));
        QCOMPARE(jan.to, QDate(2024, 12, 31));
    }

    void printedListAndLines()
    {
        TestDb db;
        shop();
        fx::login(kOp);
        fx::at(QStringLiteral("2025-03-10 10:00:00"));
        basketLine(kDoc, kOp, u"G1"_s, 10, 0.9, 3, u"B1"_s);
        basketLine(kDoc, kOp, u"G2"_s, 2.5, 1, 2, u"B2"_s);
        holdSale({kDoc, kOp, u"U1"_s, u"01"_s, u"8001"_s});
        basketLine(u"XS25031010002"_s, kOp, u"G2"_s, 2.5, 1, 4, u"B2"_s);
        holdSale({u"XS25031010002"_s, kOp, u"U1"_s, u"01"_s, u""_s});
        const QDate day(2025, 3, 10);

        // The shipped templates, and the built-in ones when the folder has none.
        for (bool shipped : {true, false}) {
            if (!shipped) {
                QFile::remove(db.home() + u"/report/posjghzb.html"_s);
                QFile::remove(db.home() + u"/report/posjgmxb.html"_s);
            }
            QCOMPARE(heldReportTemplate(HeldReport::Summary).origin().endsWith(u"(built-in)"_s), !shipped);
            const QString summaryPdf = db.home() + QStringLiteral("/summary.pdf");
            // The summary covers both orders of the day: 32 + 10 = 42.
            writeReportPdf(heldReport(HeldReport::Summary, day, day, u""_s, u""_s), summaryPdf);
            const QString summary = pdfText(summaryPdf);
            for (const char* expected : {"康宁大药房", "挂单汇总表", "2025-03-10至2025-03-10", "XS25031010001", "8001",
                                         "张三", "32.00", "XS25031010002", "10.00", "42.00", "0571-8888", "王经理"})
                QVERIFY2(summary.contains(QString::fromUtf8(expected)), expected);

            const QString detailPdf = db.home() + QStringLiteral("/detail.pdf");
            // The detail report is for kDoc only. Its G1 line shows rate 0.90, price after
            // discount 9.00 and line total 27.00, and the order total is 32.00.
            writeReportPdf(heldReport(HeldReport::Detail, day, day, u""_s, kDoc), detailPdf);
            const QString detail = pdfText(detailPdf);
            for (const char* expected :
                 {"挂单明细表", "XS25031010001", "阿莫西林胶囊", "医用口罩", "9.00", "27.00", "0.90", "32.00"})
                QVERIFY2(detail.contains(QString::fromUtf8(expected)), expected);
            QVERIFY(!detail.contains(QStringLiteral("XS25031010002")));
        }
        // The summary lists what the search lists: a member key narrows it.
        const ReportData narrowed = heldReportData(HeldReport::Summary, day, day, u"8001"_s, u""_s);
        QCOMPARE(narrowed.lines.size(), 1);
        QCOMPARE(narrowed.variables.value(u"comAddress"_s), QStringLiteral("中山南路1号"));
    }

    void recallDialog()
    {
        TestDb db;
        shop();
        fx::login(kOp);
        fx::at(QStringLiteral("2025-03-10 10:00:00"));
        basketLine(kDoc, kOp, u"G1"_s, 10, 0.9, 3, u"B1"_s);
        basketLine(kDoc, kOp, u"G2"_s, 2.5, 1, 2, u"B2"_s);
        holdSale({kDoc, kOp, u"U1"_s, u"01"_s, u"8001"_s});
        basketLine(u"XS25031010002"_s, kOp, u"G2"_s, 2.5, 1, 4, u"B2"_s);
        holdSale({u"XS25031010002"_s, kOp, u"U1"_s, u"01"_s, u""_s});
        // A third order is held on the 9th, outside today's default range.
        fx::at(QStringLiteral("2025-03-09 10:00:00"));
        basketLine(u"XS25030910001"_s, kOp, u"G1"_s, 10, 1, 1, u"B1"_s);
        holdSale({u"XS25030910001"_s, kOp, u"U1"_s, u"01"_s, u""_s});
        // The dialog opens at 18:00 on the 10th, so both dates default to that day and only two
        // orders show.
        fx::at(QStringLiteral("2025-03-10 18:00:00"));
        // Message boxes are logged instead of shown. Answers are taken from the queue, with No as
        // the default.
        MessageLog boxes(Answer::No, MessageLog::Unqueued::Warn);

        TF_Posxs_Jg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("解挂"));
        QCOMPARE(dlg.tdate1->date(), QDate(2025, 3, 10));
        QCOMPARE(dlg.tdate2->date(), QDate(2025, 3, 10));
        QCOMPARE(dlg.cxGrid->rowCount(), 2);
        QCOMPARE(dlg.cxGrid->item(0, 0)->text(), kDoc);
        QCOMPARE(dlg.cxGrid->item(0, 2)->text(), QStringLiteral("8001"));
        QCOMPARE(dlg.cxGrid->item(0, 3)->text(), QStringLiteral("张三"));
        QVERIFY(dlg.cxGridFooter->text().contains(QStringLiteral("记录数：2")));
        QVERIFY(dlg.cxGridFooter->text().contains(QStringLiteral("42")));
        // The first order is current on opening, so the detail grid already shows its two lines.
        QCOMPARE(dlg.Label1->text(), QStringLiteral("单据 XS25031010001 的详细信息"));
        QCOMPARE(dlg.cxGrid1->rowCount(), 2);
        QCOMPARE(dlg.cxGrid1->item(0, 1)->text(), QStringLiteral("阿莫西林胶囊"));
        QCOMPARE(dlg.cxGrid1->item(0, 3)->text(), QStringLiteral("0.90"));
        QVERIFY(dlg.cxGrid1Footer->text().contains(QStringLiteral("记录数：2")));

        // A click on the second order shows its lines.
        dlg.cxGrid->setCurrentCell(1, 1);
        QCOMPARE(dlg.Label1->text(), QStringLiteral("单据 XS25031010002 的详细信息"));
        QCOMPARE(dlg.cxGrid1->rowCount(), 1);

        // The key box keeps lower case, swallows quotes, and Enter searches.
        QTest::keyClicks(dlg.tkey, QStringLiteral("8'0%01"));
        QCOMPARE(dlg.tkey->text(), QStringLiteral("8001"));
        QTest::keyClick(dlg.tkey, Qt::Key_Return);
        QCOMPARE(dlg.cxGrid->rowCount(), 1);
        dlg.tkey->clear();
        // F2 with an empty key searches again and brings both orders back.
        QTest::keyClick(dlg.tkey, Qt::Key_F2);
        QCOMPARE(dlg.cxGrid->rowCount(), 2);

        // Date shortcuts set both dates and search at once.
        QAction* yesterday = dlg.PopupMenu_Date->actions().at(1);
        QCOMPARE(yesterday->text(), QStringLiteral("昨天(&U)"));
        yesterday->trigger();
        QCOMPARE(dlg.tdate1->date(), QDate(2025, 3, 9));
        QCOMPARE(dlg.tdate2->date(), QDate(2025, 3, 9));
        QCOMPARE(dlg.cxGrid->rowCount(), 1);
        dlg.PopupMenu_Date->actions().at(0)->trigger();
        QCOMPARE(dlg.cxGrid->rowCount(), 2);

        // Printing the summary shows a preview of it.
        QString seen;
        // OnModal handles the modal that opens during the call. A print preview is recorded by its
        // title and rejected so the test can continue.
        OnModal closePreview([&seen](QWidget* m) {
            if (auto* p = qobject_cast<QPrintPreviewDialog*>(m)) {
                seen = p->windowTitle();
                p->reject();
            }
        });
        dlg.btnPrinHzClick();
        // The preview title is the template name, posjghzb.
        QCOMPARE(seen, QStringLiteral("posjghzb"));

        // F3 asks first; No keeps the order, Yes deletes it.
        dlg.cxGrid->setCurrentCell(1, 0);
        boxes.answers = {Answer::No};
        QTest::keyClick(dlg.cxGrid, Qt::Key_F3);
        QCOMPARE(boxes.texts, QStringList{u"您确定要删除单据信息吗！"_s});
        QCOMPARE(dlg.cxGrid->rowCount(), 2);
        boxes.answers = {Answer::Yes};
        QTest::keyClick(dlg.cxGrid, Qt::Key_F3);
        QCOMPARE(dlg.cxGrid->rowCount(), 1);
        QCOMPARE(count(u"select count(*) from jxc_posxssp where gl_djh='XS25031010002'"_s), 0);
        QCOMPARE(dlg.Label1->text(), QStringLiteral("单据 XS25031010001 的详细信息"));

        // An order another till recalled meanwhile: the notice, and the list shows what is left.
        insertRow(u"jxc_posxsd"_s,
                  {{u"gl_djh"_s, u"XS25031010007"_s}, {u"pos_xsrq"_s, u"2025-03-10"_s}, {u"pos_note"_s, u"gd"_s}});
        dlg.btnSearch2Click();
        QCOMPARE(dlg.cxGrid->rowCount(), 2);
        dlg.cxGrid->setCurrentCell(1, 0);
        // It is then deleted outside the dialog, as another till would do. F5 on it shows the
        // notice, keeps the dialog open and refreshes the list to the one order left.
        QVERIFY(deleteHeldSale(u"XS25031010007"_s));
        boxes.clear();
        QTest::keyClick(dlg.cxGrid, Qt::Key_F5);
        QCOMPARE(boxes.texts, QStringList{u"该挂单已被解挂或删除！"_s});
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.cxGrid->rowCount(), 1);
        boxes.clear();

        // F5 recalls the focused order and closes.
        QTest::keyClick(dlg.cxGrid, Qt::Key_F5);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(dlg.hasRecalled());
        QCOMPARE(dlg.recalled().docNumber, kDoc);
        QCOMPARE(count(u"select count(*) from jxc_lsxssp where gl_djh=? and a_name=?"_s, {kDoc, kOp}), 2);
    }

    void holdAndRecallKeysInTheSellingWindow()
    {
        // The demo database supplies the goods of the scanned barcode and the member read below.
        TestDb db(TestDb::Demo);
        fx::at(QStringLiteral("2026-12-11 10:00:00"));
        TestDb::loginAs(QStringLiteral("收银员"));
        MessageLog boxes(Answer::No, MessageLog::Unqueued::Warn);
        // A held order of another cashier with a demo member.
        const QString member = getFirstValue(u"select hy_bh from jxc_hyxx order by id limit 1"_s);
        const QString memberName = getFirstValue(u"select hy_name from jxc_hyxx order by id limit 1"_s);
        const QString memberBalance = getFirstValue(u"select hy_zhje from jxc_hyxx order by id limit 1"_s);
        const QString otherDoc = QStringLiteral("XS26121110050");
        // 乙's held line has price 0.5 at rate 0.8 for 10 units, giving 4, the total expected after
        // recall.
        basketLine(otherDoc, QStringLiteral("乙"), u"10000001"_s, 0.5, 0.8, 10, u"25110101"_s);
        holdSale({otherDoc, QStringLiteral("乙"), u""_s, u"100001"_s, member});

        auto w = std::make_unique<TF_PosMainForm>();
        w->resize(1200, 800);
        w->show();
        QTRY_VERIFY(w->activated());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const QString first = w->documentNumber();
        // Document numbers compare as text. The window's first number must come after the held
        // one.
        QVERIFY(first > otherDoc);

        // F8 on an empty basket does nothing.
        QTest::keyClick(w->tbh, Qt::Key_F8);
        QVERIFY(boxes.texts.isEmpty());

        // Ring up a syringe, hold it: a new sale starts under the next number.
        QTest::keyClicks(w->tbh, u"6920356101005"_s);
        QTest::keyClick(w->tbh, Qt::Key_Return);
        QCOMPARE(w->Q_Posxs->rowCount(), 1);
        // Recall is refused while selling.
        QTest::keyClick(w->tbh, Qt::Key_F9);
        QCOMPARE(boxes.texts, QStringList{u"系统处于销售状态，不能解挂！"_s});
        boxes.clear();
        // Holding clears the basket, moves to a larger number and puts the window back to waiting
        // for a sale. The held line sits in jxc_posxssp under the old number.
        QTest::keyClick(w->tbh, Qt::Key_F8);
        QCOMPARE(boxes.texts, QStringList{u"挂单成功！"_s});
        boxes.clear();
        QCOMPARE(w->Q_Posxs->rowCount(), 0);
        QVERIFY(w->documentNumber() > first);
        QCOMPARE(w->pos_Status->text(), QStringLiteral("待销售状态"));
        QCOMPARE(count(u"select count(*) from jxc_posxssp where gl_djh=?"_s, {first}), 1);

        // F9 opens the recall dialog; the other cashier's order with the member comes back.
        OnModal recall([&](QWidget* m) {
            auto* d = qobject_cast<TF_Posxs_Jg*>(m);
            QVERIFY(d);
            QCOMPARE(d->cxGrid->rowCount(), 2);
            QCOMPARE(d->cxGrid->item(0, 0)->text(), otherDoc);
            QTest::keyClick(d->cxGrid, Qt::Key_F5);
        });
        // F9 opens the recall dialog modally. The handler above checks both held orders, with 乙's
        // listed first, and recalls it with F5.
        QTest::keyClick(w->tbh, Qt::Key_F9);
        // QTRY waits until the recall has reached the window after the dialog closes.
        QTRY_COMPARE(w->documentNumber(), otherDoc);
        QCOMPARE(w->Q_Posxs->rowCount(), 1);
        QCOMPARE(w->hjje->text(), QStringLiteral("4.00"));
        QCOMPARE(w->pos_Status->text(), QStringLiteral("销售状态"));
        // With a member, the first bottom panel shows and the second is hidden. After the recall
        // without a member below, it is the other way round.
        QVERIFY(w->RzPanel_Bottom1->isVisible());
        QVERIFY(!w->RzPanel_Bottom2->isVisible());
        QCOMPARE(w->hy_bh->text(), member);
        QCOMPARE(w->hy_name->text(), memberName);
        // The payable balance equals the one shown and is at least the member's stored balance.
        QCOMPARE(w->openSale().payableBalance(), w->hy_zhye->text());
        QVERIFY(toNum(w->openSale().payableBalance()) >= toNum(memberBalance));
        // The recalled line keeps its held price and discount.
        QCOMPARE(rows(u"select ls_dj,ls_dzl,ls_sl,ls_zje,a_name from jxc_lsxssp where gl_djh=?"_s, {otherDoc}),
                 QStringList{u"0.5|0.8|10|4|收银员"_s});
        QVERIFY(boxes.texts.isEmpty());

        // The menu entry opens the same recall: refused while the recalled sale is open.
        w->N5->trigger();
        QCOMPARE(boxes.texts, QStringList{u"系统处于销售状态，不能解挂！"_s});
        boxes.clear();

        // Held again: member cleared, and the cashier's own held order (no member) comes back
        // through the menu without the member of the sale before.
        QTest::keyClick(w->tbh, Qt::Key_F8);
        QCOMPARE(boxes.texts, QStringList{u"挂单成功！"_s});
        boxes.clear();
        QVERIFY(w->hy_bh->text().isEmpty());
        // This time the dialog's row 0 is the cashier's own order, and it is recalled through the
        // dialog's save button.
        OnModal recallOwn([&](QWidget* m) {
            auto* d = qobject_cast<TF_Posxs_Jg*>(m);
            QVERIFY(d);
            d->cxGrid->setCurrentCell(0, 0);
            QCOMPARE(d->currentDocument(), first);
            d->btnSave->click();
        });
        w->N5->trigger();
        QTRY_COMPARE(w->documentNumber(), first);
        QCOMPARE(w->Q_Posxs->rowCount(), 1);
        QVERIFY(!w->RzPanel_Bottom1->isVisible());
        QVERIFY(w->RzPanel_Bottom2->isVisible());
        // Without a member there is no payable balance.
        QVERIFY(w->openSale().payableBalance().isEmpty());
        QVERIFY(boxes.texts.isEmpty());

        // Leaving the window drops the open lines but keeps the other held order.
        boxes.answers = {Answer::No, Answer::Yes};
        w->close();
        QCOMPARE(count(u"select count(*) from jxc_posxsd where pos_note='gd'"_s), 1);
    }
};

QTEST_MAIN(TstHeldOrders)
#include "tst_heldorders.moc"
