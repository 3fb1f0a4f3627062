// Member lookup and selection: the lookup rules, expiry, the due bonus shown, repricing the basket, and the
// selling window's member key, panel and close button.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "counter/ui/posmainform.h"
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"
#include "fixture.h"
#include "members/memberselect.h"
#include "members/ui/posxs_selehy.h"
#include "messagelog.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Operator name used in three places: written into the session by shop(), stamped on every basket
// row by line(), and passed to selectMember by choose().
const QString kOp = QStringLiteral("收银员");
// Document number shared by the basket rows that line() inserts and by the selection that choose()
// runs, which is how a selection reaches those rows to reprice them.
const QString kDoc = QStringLiteral("XS25031010001");

// Thin wrapper over getFirstValue that keeps the demo-data lookups in sellingWindow short; the
// bound values default to none.
QString val(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p);
}

// Pins the clock to a moment given as yyyy-MM-dd HH:mm:ss. Expiry and bonus dates are judged
// against it. For example, shop() sets 2025-03-10, so 8003 (expiring 2025-03-10) still passes and
// 8004 (2025-03-09) is expired.
void at(const QString& moment)
{
    Clock::setFixed(QDateTime::fromString(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Levels L1 (0.9) and L2 (0.8); members: 8001 (level L1, mobile 13900000001, password "pw-1"),
// 8002 disabled, 8003 expiring today, 8004 expired yesterday. Goods G1 at 20 (special 15, member
// price 16 when switched on), G2 at 10, G3 at 50 with its own member-day rate 0.7.
void shop()
{
    // Resets the settings first so flags changed by an earlier test, such as memberDay, start from
    // their defaults again.
    params() = SystemParams{};
    params().cs_jews = QStringLiteral("2");
    params().cs_xsws = 2;
    at(QStringLiteral("2025-03-10 09:30:00"));
    session().curUserName = kOp;
    // Store 01 is the store code that choose() and the dialog pass in.
    insertRow(QStringLiteral("jxc_ckxx"),
              {{u"ck_sn"_s, u"01"_s}, {u"ck_name"_s, QStringLiteral("门店")}, {u"ck_pos"_s, 1}});
    insertRow(QStringLiteral("jxc_hyfl"),
              {{u"hl_sn"_s, u"L1"_s}, {u"hl_name"_s, QStringLiteral("银卡")}, {u"hl_zk"_s, 0.9}});
    insertRow(QStringLiteral("jxc_hyfl"),
              {{u"hl_sn"_s, u"L2"_s}, {u"hl_name"_s, QStringLiteral("金卡")}, {u"hl_zk"_s, 0.8}});
    // One member row: internal key, card number, mobile, password, level, status (1 enabled, 0 for
    // the disabled 8002) and expiry date, where an empty date means none.
    struct M {
        QString sn, bh, mobile, pwd, level;
        int status;
        QString expiry;
    };
    const M members[] = {
        {u"M1"_s, u"8001"_s, u"13900000001"_s, u"pw-1"_s, u"L1"_s, 1, u""_s},
        {u"M2"_s, u"8002"_s, u"13900000002"_s, u"pw"_s, u"L1"_s, 0, u""_s},
        {u"M3"_s, u"8003"_s, u"13900000003"_s, u"pw"_s, u"L2"_s, 1, u"2025-03-10"_s},
        {u"M4"_s, u"8004"_s, u"13900000004"_s, u"pw"_s, u"L2"_s, 1, u"2025-03-09"_s},
    };
    for (const M& m : members)
        insertRow(QStringLiteral("jxc_hyxx"), {{u"hy_sn"_s, m.sn},
                                               {u"hy_bh"_s, m.bh},
                                               {u"hy_name"_s, QStringLiteral("会员") + m.sn},
                                               {u"hy_jm"_s, QStringLiteral("HY") + m.sn},
                                               {u"hy_mobile"_s, m.mobile},
                                               {u"hy_tele"_s, u""_s},
                                               {u"hy_mm"_s, m.pwd},
                                               {u"hl_sn"_s, m.level},
                                               {u"hy_status"_s, m.status},
                                               {u"hy_dqrq"_s, m.expiry},
                                               {u"hy_jf"_s, 120.0},
                                               {u"hy_zhje"_s, 100.0}});
    // M5 is inserted without mobile, password or expiry, so lookup can check how an empty stored
    // password behaves.
    insertRow(QStringLiteral("jxc_hyxx"),
              {{u"hy_sn"_s, u"M5"_s}, {u"hy_bh"_s, u"8005"_s}, {u"hl_sn"_s, u"L1"_s}, {u"hy_status"_s, 1}});
    // Inserts one goods row with neutral defaults, then overlays the given extra columns. The
    // defaults are list and retail price equal, rate 1, no own member-day rate, special price off
    // and no per-level rate.
    auto goods = [](const QString& sn, double price, const QVariantMap& more) {
        QVariantMap v{{u"g_sn"_s, sn},         {u"g_name"_s, sn},  {u"g_sj"_s, price}, {u"g_lsj"_s, price},
                      {u"dw_name"_s, u"盒"_s}, {u"g_dzll"_s, 1.0}, {u"g_hyrdz"_s, 0},  {u"g_tjsp"_s, 0},
                      {u"g_tjqx"_s, 0},        {u"g_jy"_s, 0},     {u"g_dxdz"_s, 0},   {u"g_gdcbj"_s, 0}};
        // QVariantMap::insert replaces an existing key, so the extras win over the defaults; for
        // example G3's g_dzll 0.7 replaces 1.0.
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            v.insert(it.key(), it.value());
        insertRow(QStringLiteral("jxc_goods"), v);
    };
    goods(u"G1"_s, 20, {{u"g_tj"_s, 15}, {u"g_hyj"_s, 16}});
    goods(u"G2"_s, 10, {});
    goods(u"G3"_s, 50, {{u"g_hyrdz"_s, 1}, {u"g_dzll"_s, 0.7}});
}

// Adds a basket row for kDoc on this till and returns its id. The amount is qty*price*rate, so 3
// of G2 at 10 gives 30. A gift zeroes price, rate and amount and is tagged (赠品).
qint64 line(const QString& goods, double qty, double price, double rate = 1, bool gift = false)
{
    const double amount = gift ? 0 : qty * price * rate;
    return insertRow(QStringLiteral("jxc_lsxssp"), {{u"gl_djh"_s, kDoc},
                                                    {u"a_name"_s, kOp},
                                                    {u"ls_till"_s, tillId()},
                                                    {u"g_sn"_s, goods},
                                                    {u"dw_name"_s, u"盒"_s},
                                                    {u"g_zhxs"_s, 1.0},
                                                    {u"ls_sl"_s, qty},
                                                    {u"ls_dj"_s, gift ? 0 : price},
                                                    {u"ls_dzl"_s, gift ? 0.0 : rate},
                                                    {u"ls_dhdj"_s, gift ? 0 : price * rate},
                                                    {u"ls_zje"_s, amount},
                                                    {u"t_zp"_s, gift ? QStringLiteral("(赠品)") : QString(u""_s)}});
}

// price/rate/amount of a basket row
QString priced(qint64 id)
{
    // Formats the row as price/rate/amount, each rounded to 4 places, e.g. 10/0.9/27. A missing
    // row gives an empty string, which fails any comparison.
    QSqlQuery q = openSelect(QStringLiteral("select ls_dj,ls_dzl,ls_zje from jxc_lsxssp where id=?"), {id});
    if (!q.next())
        return QString();
    return numText(roundTo(q.value(0).toDouble(), 4)) + QLatin1Char('/') + numText(roundTo(q.value(1).toDouble(), 4)) +
           QLatin1Char('/') + numText(roundTo(q.value(2).toDouble(), 4));
}

// Selects a member for kDoc by kOp at store 01, passing number and password untrimmed; the
// blank-padded mobile case in lookup_data shows that selectMember does the trimming.
MemberSelectResult choose(const QString& number, const QString& password)
{
    return selectMember({number, password, kDoc, kOp, QStringLiteral("01")});
}

using test::OnModal;

} // namespace

// Each slot builds its own TestDb and shop data, so the slots share no rows; the settings and
// clock are reset by shop() or set by the slot itself.
class TstMemberSelect : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Keeps the application from quitting when the dialog or selling window is the last window
    // closed.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void lookup_data();
    void lookup();
    void panelAndDueBonus();
    void repricing();
    void memberDay();
    void dialogKeys();
    void sellingWindow();
};

void TstMemberSelect::lookup_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("found"); // card number, or the refusal
    // Refusal rows expect this exact message text; lookup tells the two kinds of rows apart by
    // whether the expected value starts with 8.
    const QString notFound = QString::fromUtf8(kMsgMemberNotFound);
    QTest::newRow("card") << u"8001"_s << u"pw-1"_s << u"8001"_s;
    QTest::newRow("mobile, blanks around") << u" 13900000001 "_s << u" pw-1 "_s << u"8001"_s;
    QTest::newRow("initials, any case") << u"hym1"_s << u"pw-1"_s << u"8001"_s;
    QTest::newRow("name") << u"会员M1"_s << u"pw-1"_s << u"8001"_s;
    QTest::newRow("wrong password") << u"13900000001"_s << u"pw"_s << notFound;
    QTest::newRow("no such member") << u"9999"_s << u"pw-1"_s << notFound;
    QTest::newRow("disabled") << u"8002"_s << u"pw"_s << notFound;
    // A quote in the key must not widen the match: the key is refused just like an unknown number.
    QTest::newRow("quote in the key") << u"8001' or '1'='1"_s << u"pw-1"_s << notFound;
    // 8005 has no stored password, so only an empty typed password selects it.
    QTest::newRow("no password on record, none typed") << u"8005"_s << u""_s << u"8005"_s;
    QTest::newRow("no password on record, one typed") << u"8005"_s << u"pw"_s << notFound;
    // Expiry is inclusive: a card expiring on the fixed date still selects, while one that expired
    // the day before gets its own expiry message instead of the not-found one.
    QTest::newRow("expires today") << u"8003"_s << u"pw"_s << u"8003"_s;
    QTest::newRow("expired yesterday") << u"8004"_s << u"pw"_s << QString::fromUtf8(kMsgMemberExpired);
}

void TstMemberSelect::lookup()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(QString, found);
    TestDb db;
    shop();
    // One plain line of G2 at 10, so every refusal can be checked to leave it at 10/1/10.
    const qint64 id = line(u"G2"_s, 1, 10);
    const MemberSelectResult r = choose(number, password);
    // Expected values starting with 8 are card numbers; anything else is a refusal text.
    if (found.startsWith(QLatin1String("8"))) {
        QVERIFY(r.ok());
        QCOMPARE(r.panel.hy_bh, found);
    } else {
        QCOMPARE(r.refusal, found);
        QCOMPARE(priced(id), QStringLiteral("10/1/10")); // nothing was repriced
    }
}

void TstMemberSelect::panelAndDueBonus()
{
    TestDb db;
    shop();
    // Monthly plan released last month (due), daily plan released today (not due), a monthly plan
    // whose remaining bonus no longer covers an instalment, and another member's due plan.
    auto plan = [](const QString& member, int kind, double left, double step, const QString& last) {
        insertRow(QStringLiteral("jxc_hyxf"), {{u"gl_djh"_s, u"XF250101"_s},
                                               {u"hy_sn"_s, member},
                                               {u"hs_zsfs"_s, kind},
                                               {u"hs_zsje"_s, left},
                                               {u"hs_myje"_s, step},
                                               {u"xf_zsrq"_s, last}});
    };
    plan(u"M1"_s, 2, 100, 50, u"2025-02-27"_s);
    plan(u"M1"_s, 4, 20, 2, u"2025-03-10"_s);
    plan(u"M1"_s, 2, 10, 25, u"2025-01-01"_s);
    plan(u"M3"_s, 2, 100, 30, u"2025-01-01"_s);
    // At 2025-03-10 only M1's first plan counts: the daily one was released today, the third has
    // 10 left against a 25 step, and the fourth belongs to M3.
    MemberPanel m = loadMemberPanel(QStringLiteral("8001"));
    QCOMPARE(m.hy_sn, QStringLiteral("M1"));
    QCOMPARE(m.hy_name, QStringLiteral("会员M1"));
    QCOMPARE(m.hl_name, QStringLiteral("银卡"));
    QCOMPARE(m.hl_zk, QStringLiteral("0.9"));
    QCOMPARE(m.hy_jf, QStringLiteral("120"));
    QCOMPARE(m.hy_zhye, QStringLiteral("150")); // 100 + the due monthly 50

    // The next day the daily plan is due as well: both instalments show.
    at(QStringLiteral("2025-03-11 08:00:00"));
    // On 2025-03-11 the daily plan adds its 2 as well: 100 + 50 + 2 = 152, with the monthly
    // instalment still counted once.
    QCOMPARE(loadMemberPanel(QStringLiteral("8001")).hy_zhye, QStringLiteral("152"));

    // A member whose level row is gone buys at full price instead of breaking the pricing.
    execSql(QStringLiteral("update jxc_hyxx set hl_sn='GONE' where hy_sn='M1'"));
    m = loadMemberPanel(QStringLiteral("8001"));
    QCOMPARE(m.hy_bh, QStringLiteral("8001"));
    QCOMPARE(m.hl_name, QString());
    // With no level row the name comes back empty and the rate falls back to 1.
    QCOMPARE(m.hl_zk, QStringLiteral("1"));
}

void TstMemberSelect::repricing()
{
    TestDb db;
    shop();
    // Three lines on the one document: 3 of G2 at 10, 2 of G1 at 20 and one free G2.
    const qint64 plain = line(u"G2"_s, 3, 10);
    const qint64 special = line(u"G1"_s, 2, 20);
    const qint64 gift = line(u"G2"_s, 1, 10, 1, true);

    // Level discount on the ordinary line; the special price is off, so G1 takes the level rate too.
    QVERIFY(choose(u"8001"_s, u"pw-1"_s).ok());
    // The special price is off for G1 in shop(), so both paid lines take L1's 0.9: 3*10*0.9 = 27
    // and 2*20*0.9 = 36, while the gift stays at 0.
    QCOMPARE(priced(plain), QStringLiteral("10/0.9/27"));
    QCOMPARE(priced(special), QStringLiteral("20/0.9/36"));
    QCOMPARE(priced(gift), QStringLiteral("0/0/0"));

    // Special price on: a member price replaces the price at rate 1 ...
    execSql(QStringLiteral("update jxc_goods set g_tjsp=1,g_tjqx=0 where g_sn='G1'"));
    QVERIFY(choose(u"8001"_s, u"pw-1"_s).ok());
    // The member price 16 at rate 1 gives 2*16 = 32, and the level's 0.9 is not applied on top.
    QCOMPARE(priced(special), QStringLiteral("16/1/32"));
    // ... without one the level rate applies to the normal price.
    execSql(QStringLiteral("update jxc_goods set g_hyj=0 where g_sn='G1'"));
    QVERIFY(choose(u"8001"_s, u"pw-1"_s).ok());
    // With g_hyj cleared there is no member price, so the result is 2*20*0.9 = 36 again.
    QCOMPARE(priced(special), QStringLiteral("20/0.9/36"));

    // A per-level rate for the goods wins over the level and over the special price.
    execSql(QStringLiteral("update jxc_goods set g_dxdz=1 where g_sn='G2'"));
    // L1's own rate of 0.85 for G2 replaces the level's 0.9: 3*10*0.85 = 25.5.
    insertRow(QStringLiteral("jxc_dxdz"), {{u"g_sn"_s, u"G2"_s}, {u"hl_sn"_s, u"L1"_s}, {u"hl_dxzk"_s, 0.85}});
    QVERIFY(choose(u"8001"_s, u"pw-1"_s).ok());
    QCOMPARE(priced(plain), QStringLiteral("10/0.85/25.5"));

    // An empty number takes the member away: no discount, the special price for non-members, gifts stay free.
    const MemberSelectResult r = choose(QStringLiteral("  "), QString());
    QVERIFY(r.ok());
    QVERIFY(r.removed);
    // Non-member prices apply: G2 goes back to 3*10 = 30, and G1 takes its special 15 because the
    // special price is still on, 2*15 = 30.
    QCOMPARE(priced(plain), QStringLiteral("10/1/30"));
    QCOMPARE(priced(special), QStringLiteral("15/1/30"));
    QCOMPARE(priced(gift), QStringLiteral("0/0/0"));
}

void TstMemberSelect::memberDay()
{
    TestDb db;
    shop();
    // Member day on, with 0.95 as the general member-day rate.
    params().memberDay = QStringLiteral("1");
    params().jf_hyrzk = QStringLiteral("0.95");
    const qint64 plain = line(u"G2"_s, 2, 10);
    const qint64 own = line(u"G3"_s, 1, 50);
    const qint64 gift = line(u"G2"_s, 1, 10, 1, true);
    QVERIFY(choose(u"8001"_s, u"pw-1"_s).ok());
    // G2 has no own member-day rate, so the general 0.95 applies instead of L1's 0.9: 2*10*0.95 =
    // 19. G3 uses its own 0.7: 50*0.7 = 35.
    QCOMPARE(priced(plain), QStringLiteral("10/0.95/19"));
    QCOMPARE(priced(own), QStringLiteral("50/0.7/35"));
    // A gift stays a gift on a member day.
    QCOMPARE(priced(gift), QStringLiteral("0/0/0"));
    // Removing the member restores list prices: 2*10 = 20 for G2 and 50 for G3.
    QVERIFY(choose(QString(), QString()).removed);
    QCOMPARE(priced(plain), QStringLiteral("10/1/20"));
    QCOMPARE(priced(own), QStringLiteral("50/1/50"));
}

void TstMemberSelect::dialogKeys()
{
    TestDb db;
    shop();
    // Records the texts and titles of the message boxes shown during the test.
    test::MessageLog boxes;
    const qint64 id = line(u"G2"_s, 1, 10);
    TF_Posxs_SeleHy dlg(kDoc, QStringLiteral("01"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("选择会员"));
    QVERIFY(dlg.selection().panel.hy_bh.isEmpty()); // nothing chosen as the dialog opens
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.tbh));
    QTest::keyClicks(dlg.tbh, QStringLiteral("13900000001"));
    // Return in the number field moves focus to the password field, which is masked.
    QTest::keyClick(dlg.tbh, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.tpwd));
    QCOMPARE(dlg.tpwd->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dlg.tpwd, QStringLiteral("wrong"));
    // F5 confirms. A wrong password shows the not-found message once and leaves the dialog open
    // with nothing selected.
    QTest::keyClick(dlg.tpwd, Qt::Key_F5);
    QCOMPARE(boxes.texts, QStringList{QString::fromUtf8(kMsgMemberNotFound)});
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("系统提示")});
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.selection().panel.hy_zhye.isEmpty());

    dlg.tpwd->clear();
    QTest::keyClicks(dlg.tpwd, QStringLiteral("pw-1"));
    QTest::keyClick(dlg.tpwd, Qt::Key_F5);
    // The right password accepts the dialog and loads the panel with balance 100, since no bonus
    // plans exist here. It also reprices the G2 line to 10*0.9 = 9.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.selection().panel.hy_bh, QStringLiteral("8001"));
    QCOMPARE(dlg.selection().panel.hy_zhye, QStringLiteral("100"));
    QCOMPARE(priced(id), QStringLiteral("10/0.9/9"));
}

void TstMemberSelect::sellingWindow()
{
    // Runs on the demo data set; the member, level rate and goods are looked up from it rather
    // than created.
    TestDb db(TestDb::Demo);
    test::MessageLog boxes;
    // Fixes the clock at 10:00 on today's date, so dates in the demo data still compare against
    // the real day.
    Clock::setFixed(QDateTime(QDate::currentDate(), QTime(10, 0, 0)));
    TestDb::loginAs(QStringLiteral("收银员"));
    auto w = std::make_unique<TF_PosMainForm>();
    w->resize(1024, 700);
    w->show();
    // Waits until the window reports itself activated before sending keys to it.
    QTRY_VERIFY(w->activated());
    const QString card = val(QStringLiteral("select hy_bh from jxc_hyxx where hl_sn='100003' order by id limit 1"));
    const QString rate = val(QStringLiteral("select hl_zk from jxc_hyfl where hl_sn='100003'"));
    QVERIFY(!card.isEmpty());

    // The close button with no member and an empty basket: the bottom panel goes, F1 brings the legend back.
    auto answer = [](const QString& number, const QString& password) {
        return [number, password](QWidget* m) {
            auto* d = qobject_cast<TF_Posxs_SeleHy*>(m);
            QVERIFY(d);
            d->tbh->setText(number);
            d->tpwd->setText(password);
            QTest::keyClick(d->tpwd, Qt::Key_F5);
        };
    };
    {
        // The handler answers the dialog that F2 opens with the demo card and password.
        OnModal on(answer(card, QStringLiteral("123456")));
        QTest::keyClick(w->tbh, Qt::Key_F2); // the demo shop's "选择会员" key
    }
    QCOMPARE(w->hy_bh->text(), card);
    QCOMPARE(w->hl_zk->text(), rate);
    // With a member chosen, the member panel shows while the legend panel and its help button are
    // hidden; the balance shown comes from the open sale.
    QVERIFY(w->RzPanel_Bottom1->isVisible());
    QVERIFY(!w->RzPanel_Bottom2->isVisible());
    QVERIFY(!w->btnHelp1->isVisible());
    QCOMPARE(w->hy_zhye->text(), w->openSale().payableBalance());
    QCOMPARE(w->memberNumber(), card);

    // A line rung up now carries the member's rate; the panel cannot be closed while selling.
    const QString goods = val(QStringLiteral("select g_sn from jxc_goods where g_sn<>'00000000' and g_dxdz=0 and "
                                             "g_tjsp=0 and g_hyrdz=0 and g_sj>0 order by g_sn limit 1"));
    QVERIFY(!goods.isEmpty());
    // A line for 2 at 1 is written straight into the window's document and then loaded into the
    // grid.
    insertRow(QStringLiteral("jxc_lsxssp"),
              {{u"gl_djh"_s, w->documentNumber()},
               {u"a_name"_s, session().curUserName},
               {u"ls_till"_s, tillId()},
               {u"g_sn"_s, goods},
               {u"dw_name"_s, val(u"select dw_name from jxc_goods where g_sn=?"_s, {goods})},
               {u"g_zhxs"_s, 1.0},
               {u"ls_sl"_s, 2.0},
               {u"ls_dj"_s, 1.0},
               {u"ls_dzl"_s, 1.0},
               {u"ls_zje"_s, 2.0},
               {u"t_zp"_s, u""_s}});
    w->openGridViewData(w->documentNumber());
    // Closing while the basket holds a line is refused with a message, and the member is kept.
    w->btnClose->click();
    QCOMPARE(boxes.texts.last(), QString::fromUtf8(kMsgPanelWhileSelling));
    QCOMPARE(w->hy_bh->text(), card);

    // Esc in the dialog keeps the member but shows the legend (the balance was cleared on opening).
    {
        // Esc dismisses the dialog without making a choice.
        OnModal on([](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
        QTest::keyClick(w->tbh, Qt::Key_F2);
    }
    QCOMPARE(w->hy_bh->text(), card);
    QVERIFY(w->RzPanel_Bottom2->isVisible());
    QVERIFY(w->openSale().payableBalance().isEmpty());

    // Taking the member away reprices the line for non-members and clears the panel.
    {
        // An empty number and password remove the member.
        OnModal on(answer(QString(), QString()));
        QTest::keyClick(w->tbh, Qt::Key_F2);
    }
    QCOMPARE(w->hy_bh->text(), QString());
    QCOMPARE(w->hl_zk->text(), QString());
    // The line is repriced to 2 at the list price g_sj, rounded to 2 places, and the total field
    // shows the same amount.
    const double price = toNum(val(u"select g_sj from jxc_goods where g_sn=?"_s, {goods}));
    QCOMPARE(toNum(val(u"select ls_zje from jxc_lsxssp where gl_djh=?"_s, {w->documentNumber()})),
             roundTo(2 * price, 2));
    QCOMPARE(w->hjje->text(), fmtNum(roundTo(2 * price, 2), 2));

    // With the basket empty the close button takes the member away and hides the bottom panel.
    {
        OnModal on(answer(card, QStringLiteral("123456")));
        QTest::keyClick(w->tbh, Qt::Key_F2);
    }
    // The member is chosen again and the basket emptied, so that close now takes the member away.
    execSql(u"delete from jxc_lsxssp where gl_djh=?"_s, {w->documentNumber()});
    w->openGridViewData(w->documentNumber());
    w->btnClose->click();
    QCOMPARE(w->hy_bh->text(), QString());
    QVERIFY(w->openSale().payableBalance().isEmpty());
    QVERIFY(!w->RzPanel_Bottom->isVisible());
    QVERIFY(w->btnHelp2->isVisible());
    // F1 brings the legend panel back.
    QTest::keyClick(w->tbh, Qt::Key_F1);
    QVERIFY(w->RzPanel_Bottom2->isVisible());
    w->hide();
}

// Creates the QApplication that the widgets need and runs every private slot in declaration order.
QTEST_MAIN(TstMemberSelect)
#include "tst_memberselect.moc"
