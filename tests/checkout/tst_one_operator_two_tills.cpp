// One operator logged in on two tills at once: each till keeps its own basket although both show
// the same number, each pays only its own goods, and emptying one till's basket never touches the
// lines of the sale the other till paid.
#include <QSqlQuery>
#include <QtTest>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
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

namespace {

const QString kWarehouse = QStringLiteral("100001");
const QString kCashier = QStringLiteral("收银员");
const QString kNeedleCode = QStringLiteral("6920356101036");
const QString kSyringeCode = QStringLiteral("6920356101012");

double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

// One till: its own connection and session, the same operator.
struct Till {
    QString connection;
    Session session;
    QString doc;
};

// Runs `f` as till `t` (its connection, its session values).
template <typename F> auto as(Till& t, F f)
{
    Db::useForThisThread(t.connection);
    useSessionForThisThread(&t.session);
    struct Back {
        ~Back()
        {
            useSessionForThisThread(nullptr);
            Db::useForThisThread(QString());
        }
    } back;
    return f();
}

QString scan(Till& t, const QString& code)
{
    const LookupResult r = setFilterGoods(code, kWarehouse);
    if (!r.autoPick())
        throw TillError(QStringLiteral("nothing found for ") + code);
    RingUpInput in;
    in.docNumber = t.doc;
    in.operatorName = kCashier;
    in.price.goods = r.rows.first();
    in.price.warehouseSn = kWarehouse;
    const RingUpResult added = selectGoods(in);
    if (!added.added())
        throw TillError(QStringLiteral("not added: ") + code);
    t.doc = added.line.docNumber;
    return r.rows.first().g_sn;
}

SavedSale pay(Till& t)
{
    PaidSale sale;
    sale.docNumber = t.doc;
    sale.operatorName = kCashier;
    sale.salespersonSn = QStringLiteral("100001");
    sale.warehouseSn = kWarehouse;
    sale.tenders[Tender::Cash] = basketAmountDue(t.doc, kCashier) + 5;
    return savePaidSale(sale);
}

} // namespace

class TstOneOperatorTwoTills : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void eachTillKeepsItsOwnSale()
    {
        TestDb db(TestDb::Demo);
        TestDb::loginAs(kCashier);
        loadSystemParams();
        Clock::setFixed(QDateTime(QDate(2027, 3, 10), QTime(10, 0)));

        Till a{QStringLiteral("tillA"), session(), QString()};
        Till b{QStringLiteral("tillB"), session(), QString()};
        a.session.tillId = QStringLiteral("till-a");
        b.session.tillId = QStringLiteral("till-b");
        Db::openExtra(a.connection);
        Db::openExtra(b.connection);

        // Both tills start a sale: neither number is claimed yet, so both show the same one.
        a.doc = as(a, [] { return newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s); });
        b.doc = as(b, [] { return newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s); });
        QCOMPARE(a.doc, b.doc);
        const QString aGoods = as(a, [&] { return scan(a, kNeedleCode); });
        const QString bGoods = as(b, [&] { return scan(b, kSyringeCode); });
        QCOMPARE(as(a, [&] { return loadBasket(a.doc, kCashier).size(); }), 1);
        QCOMPARE(as(b, [&] { return loadBasket(b.doc, kCashier).size(); }), 1);
        const double aDue = as(a, [&] { return basketAmountDue(a.doc, kCashier); });
        const double bDue = as(b, [&] { return basketAmountDue(b.doc, kCashier); });

        // Till A pays: its customer pays for its own goods only.
        const SavedSale paidA = as(a, [&] { return pay(a); });
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {paidA.docNumber}), 1.0);
        QCOMPARE(getFirstValue(u"select g_sn from jxc_lsxssp where gl_djh=?"_s, {paidA.docNumber}), aGoods);
        QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_djh=?"_s, {paidA.docNumber}), 1.0);
        QCOMPARE(num(u"select ls_sfje from jxc_lsxsd where gl_djh=?"_s, {paidA.docNumber}), aDue);

        // Till B still has its line; emptying it (Page Down) leaves A's posted lines alone.
        QCOMPARE(as(b, [&] { return loadBasket(b.doc, kCashier).size(); }), 1);
        as(b, [&] { delAllRec(b.doc, kCashier); });
        QCOMPARE(as(b, [&] { return loadBasket(b.doc, kCashier).size(); }), 0);
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {paidA.docNumber}), 1.0);

        // B rings the goods up again under the same number and pays: no "already paid", a number of
        // its own, its own goods.
        as(b, [&] { scan(b, kSyringeCode); });
        const SavedSale paidB = as(b, [&] { return pay(b); });
        QVERIFY(paidB.docNumber != paidA.docNumber);
        QCOMPARE(getFirstValue(u"select g_sn from jxc_lsxssp where gl_djh=?"_s, {paidB.docNumber}), bGoods);
        QCOMPARE(num(u"select ls_sfje from jxc_lsxsd where gl_djh=?"_s, {paidB.docNumber}), bDue);
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {paidA.docNumber}), 1.0);
        QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_djh in (?,?)"_s, {paidA.docNumber, paidB.docNumber}),
                 2.0);
        // Paid lines are no longer anybody's basket.
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where coalesce(ls_till,'')<>''"_s), 0.0);

        Clock::clearFixed();
        for (const QString& c : {a.connection, b.connection}) {
            QSqlDatabase::database(c, false).close();
            QSqlDatabase::removeDatabase(c);
        }
    }

    // B pays while its basket still shares the number A has just paid under: B's sale moves to a
    // fresh number instead of being refused as paid, and A's sale keeps exactly its own lines.
    void secondTillPaysUnderTheSameNumber()
    {
        TestDb db(TestDb::Demo);
        TestDb::loginAs(kCashier);
        loadSystemParams();
        Clock::setFixed(QDateTime(QDate(2027, 3, 10), QTime(10, 0)));
        Till a{QStringLiteral("tillA"), session(), QString()};
        Till b{QStringLiteral("tillB"), session(), QString()};
        a.session.tillId = QStringLiteral("till-a");
        b.session.tillId = QStringLiteral("till-b");
        Db::openExtra(a.connection);
        Db::openExtra(b.connection);
        a.doc = b.doc = as(a, [] { return newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s); });
        as(a, [&] { scan(a, kNeedleCode); });
        as(b, [&] { scan(b, kSyringeCode); });
        as(b, [&] { scan(b, kSyringeCode); });
        const SavedSale paidA = as(a, [&] { return pay(a); });
        const SavedSale paidB = as(b, [&] { return pay(b); });
        QVERIFY(paidB.docNumber != paidA.docNumber);
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {paidA.docNumber}), 1.0);
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {paidB.docNumber}), 2.0);
        QCOMPARE(num(u"select sum(gl_sl) from jxc_goodslist where gl_djh=?"_s, {paidB.docNumber}), 2.0);
        // A's till, asked to pay its (now empty) basket again, says it was paid.
        bool refused = false;
        try {
            as(a, [&] { return pay(a); });
        } catch (const TillError& e) {
            refused = e.message() == QString::fromUtf8(kMsgAlreadyPaid);
        }
        QVERIFY(refused);
        Clock::clearFixed();
        for (const QString& c : {a.connection, b.connection}) {
            QSqlDatabase::database(c, false).close();
            QSqlDatabase::removeDatabase(c);
        }
    }
};

QTEST_GUILESS_MAIN(TstOneOperatorTwoTills)
#include "tst_one_operator_two_tills.moc"
