// Several tills on one database: each rings up and pays sales of the same goods and batches at the same time through
// the real lookup, basket and save, each on its own connection and with its own operator; afterwards numbers,
// stock, ledger, journal and receivables must agree, and refused sales must leave nothing behind.
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <barrier>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

const QString kWarehouse = QStringLiteral("100001"); // the demo shop's till warehouse
// Demo goods with their barcodes: a single-batch bandage (the scarce one), a single-batch needle
// and a syringe with two batches (the earliest expiry is sold).
const QString kScarce = QStringLiteral("10000013");
const QString kScarceCode = QStringLiteral("6921873101127");
const QString kNeedleCode = QStringLiteral("6920356101036");
const QString kSyringeCode = QStringLiteral("6920356101012");
constexpr int kTills = 4;

double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

struct BatchKey {
    QString goods, batch;
    bool operator<(const BatchKey& o) const { return goods != o.goods ? goods < o.goods : batch < o.batch; }
};

// What one batch and its goods hold.
struct Stock {
    double batch = 0, warehouse = 0, warehouseBase = 0, warehouseSold = 0, goods = 0, goodsSales = 0;
};
Stock stockOf(const BatchKey& k)
{
    Stock s;
    s.batch = num(u"select t_sl from jxc_tkc where ck_sn=? and g_sn=? and t_ph=?"_s, {kWarehouse, k.goods, k.batch});
    QSqlQuery q =
        openSelect(u"select kc_sl,kc_zsl,kc_xssl from jxc_kcsp where ck_sn=? and g_sn=?"_s, {kWarehouse, k.goods});
    if (q.next()) {
        s.warehouse = q.value(0).toDouble();
        s.warehouseBase = q.value(1).toDouble();
        s.warehouseSold = q.value(2).toDouble();
    }
    s.goods = num(u"select g_kc from jxc_goods where g_sn=?"_s, {k.goods});
    s.goodsSales = num(u"select g_xspl from jxc_goods where g_sn=?"_s, {k.goods});
    return s;
}

struct Sold {
    QString doc, op;
    int lines = 0;
    double due = 0;
};

// Each till's own record, merged after the threads end.
struct TillLog {
    std::vector<Sold> sold;
    std::map<BatchKey, double> units; // base units sold per batch
    std::map<QString, int> lines;     // sold lines per goods
    QStringList refusals;
    QStringList faults; // anything a till saw that must not happen
};

} // namespace

class TstSeveralTills : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void sameGoodsAtOnce_data()
    {
        QTest::addColumn<QString>("negativeStock"); // cs_kc
        QTest::addColumn<double>("scarceStock");    // the bandage batch's units at the start
        QTest::addColumn<int>("rounds");            // sales per till
        QTest::addColumn<int>("scarcePerSale");     // bandage scans per sale
        QTest::addColumn<int>("operators");         // the tills share them round
        QTest::newRow("plenty of stock") << u"0"_s << 60.0 << 5 << 1 << kTills;
        QTest::newRow("plenty of stock, negative stock allowed") << u"1"_s << 60.0 << 5 << 1 << kTills;
        // 4 tills want 8 of 5: two sales go through, two are refused at the save; then 1 is
        // left and all four are refused before payment.
        QTest::newRow("a few units left") << u"0"_s << 5.0 << 2 << 2 << kTills;
        // Two tills under each operator post at once.
        QTest::newRow("two tills per operator") << u"0"_s << 60.0 << 5 << 1 << 2;
    }

    void sameGoodsAtOnce()
    {
        QFETCH(QString, negativeStock);
        QFETCH(double, scarceStock);
        QFETCH(int, rounds);
        QFETCH(int, scarcePerSale);
        QFETCH(int, operators);

        TestDb db(TestDb::Demo);
        loadSystemParams();
        params().cs_kc = negativeStock;
        Clock::setFixed(QDateTime(QDate(2027, 3, 10), QTime(10, 0)));
        const bool negativeAllowed = textIsOn(negativeStock);
        execSql(u"update jxc_tkc set t_sl=? where ck_sn=? and g_sn=?"_s, {scarceStock, kWarehouse, kScarce});

        struct Till {
            QString op, sn, seller;
        };
        std::vector<Till> tills;
        for (int t = 0; t < kTills; ++t) {
            const int person = t % operators;
            Till till{QStringLiteral("收银%1号").arg(person + 1), QString::number(200001 + person),
                      QString::number(100001 + t % 3)};
            if (t == person)
                insertRow(u"jxc_admin"_s, {{u"a_sn"_s, till.sn},
                                           {u"a_name"_s, till.op},
                                           {u"a_pwd"_s, u"1"_s},
                                           {u"r_sn"_s, u"100002"_s},
                                           {u"a_pos"_s, 0},
                                           {u"a_zreoje"_s, 1.0},
                                           {u"a_jyt"_s, 0}});
            tills.push_back(till);
        }
        const QStringList scans = [&] {
            QStringList s;
            for (int i = 0; i < scarcePerSale; ++i)
                s << kScarceCode;
            return s << kNeedleCode << kSyringeCode << kNeedleCode;
        }();

        // The batches the scans will take, and what they and their goods hold before.
        std::map<BatchKey, Stock> before;
        BatchKey scarce;
        for (const QString& code : scans) {
            const LookupResult r = setFilterGoods(code, kWarehouse);
            QVERIFY(r.autoPick());
            const BatchKey k{r.rows.first().g_sn, r.rows.first().t_ph};
            before[k] = stockOf(k);
            if (code == kScarceCode)
                scarce = k;
        }
        const double sellerCount = num(u"select sum(u_xspl) from jxc_user"_s);

        std::barrier paid(kTills), rungUp(kTills);
        std::vector<TillLog> logs(static_cast<size_t>(kTills));
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < kTills; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                const Till& till = tills[size_t(t)];
                TillLog& log = logs[size_t(t)];
                const QString connection = QStringLiteral("till%1").arg(t);
                Db::openExtra(connection);
                Db::useForThisThread(connection);
                Session own;
                own.curUserName = till.op;
                own.curUserSn = till.sn;
                own.curRoleSn = QStringLiteral("100002");
                own.tillId = QStringLiteral("till-%1").arg(t + 1);
                useSessionForThisThread(&own);
                for (int round = 0; round < rounds; ++round) {
                    QString doc;
                    int lines = 0;
                    std::map<BatchKey, double> units;
                    std::map<QString, int> goodsLines;
                    QString refusal;
                    try {
                        // setInitValue's number, then one scan after another as the window does them
                        doc = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
                        for (const QString& code : scans) {
                            const LookupResult r = setFilterGoods(code, kWarehouse);
                            if (!r.autoPick()) {
                                log.faults << QStringLiteral("nothing found for %1").arg(code);
                                continue;
                            }
                            RingUpInput in;
                            in.docNumber = doc;
                            in.operatorName = till.op;
                            in.price.goods = r.rows.first();
                            in.price.warehouseSn = kWarehouse;
                            const RingUpResult added = selectGoods(in);
                            if (!added.added()) {
                                log.faults << QStringLiteral("not added: %1").arg(code);
                                continue;
                            }
                            doc = added.line.docNumber;
                            ++lines;
                            units[{in.price.goods.g_sn, in.price.goods.t_ph}] += 1;
                            ++goodsLines[in.price.goods.g_sn];
                        }
                        // posFk's checks while every till still holds its basket
                        refusal = checkBeforePayment(doc, kWarehouse).refusal;
                    } catch (const TillError& e) {
                        log.faults << QStringLiteral("ringing up: ") + e.message();
                    }
                    rungUp.arrive_and_wait();
                    try {
                        if (refusal.isEmpty()) {
                            PaidSale sale;
                            sale.docNumber = doc;
                            sale.operatorName = till.op;
                            sale.salespersonSn = till.seller;
                            sale.warehouseSn = kWarehouse;
                            const double due = basketAmountDue(doc, till.op);
                            sale.tenders[Tender::Cash] = due + 10;
                            try {
                                const SavedSale saved = savePaidSale(sale);
                                // The basket claimed its number with its first row: the sale keeps it.
                                if (saved.docNumber != doc)
                                    log.faults << QStringLiteral("rung up under %1, stored under %2")
                                                      .arg(doc, saved.docNumber);
                                log.sold.push_back({saved.docNumber, till.op, lines, due});
                                for (const auto& [k, n] : units)
                                    log.units[k] += n;
                                for (const auto& [g, n] : goodsLines)
                                    log.lines[g] += n;
                            } catch (const TillError& e) {
                                refusal = e.message();
                                // a refused save writes nothing and keeps the basket to be paid again
                                for (const char* table : {"jxc_posxsd", "jxc_lsxsd", "jxc_posxssp", "jxc_goodslist",
                                                          "jxc_xjyh", "jxc_ysyfk"}) {
                                    const double n = num(QStringLiteral("select count(*) from %1 where gl_djh=? and "
                                                                        "a_name=?")
                                                             .arg(QLatin1String(table)),
                                                         {doc, till.op});
                                    if (n != 0)
                                        log.faults << QStringLiteral("refused %1 left %2 rows in %3")
                                                          .arg(doc)
                                                          .arg(n)
                                                          .arg(QLatin1String(table));
                                }
                                if (num(u"select count(*) from jxc_lsxssp where gl_djh=? and a_name=?"_s,
                                        {doc, till.op}) != lines)
                                    log.faults << QStringLiteral("refused %1 lost its basket").arg(doc);
                            }
                        }
                        if (!refusal.isEmpty()) {
                            log.refusals << refusal;
                            delAllRec(doc, till.op); // the cashier clears the basket
                        }
                    } catch (const TillError& e) {
                        log.faults << QStringLiteral("paying: ") + e.message();
                    }
                    paid.arrive_and_wait();
                }
                useSessionForThisThread(nullptr);
                Db::useForThisThread(QString());
                QSqlDatabase::database(connection, false).close();
                QSqlDatabase::removeDatabase(connection);
            }));
            threads.back()->start();
        }
        for (auto& th : threads)
            QVERIFY(th->wait(600000));

        // What must have happened: each round every till either sells or is refused, the
        // scarce batch deciding (with negative stock refused) how many sales it can carry.
        int expectSold = 0, expectRefused = 0;
        double left = scarceStock;
        for (int r = 0; r < rounds; ++r) {
            QVERIFY2(negativeAllowed || left > 0, "the fixture must not run the scarce batch empty before a round");
            const int fit = negativeAllowed ? kTills : std::min(kTills, int(left / scarcePerSale));
            const bool precheckRefuses = !negativeAllowed && left < scarcePerSale;
            const int sold = precheckRefuses ? 0 : fit;
            expectSold += sold;
            expectRefused += kTills - sold;
            left -= sold * scarcePerSale;
        }

        std::vector<Sold> sold;
        std::map<BatchKey, double> units;
        std::map<QString, int> goodsLines;
        QStringList refusals;
        for (const TillLog& log : logs) {
            QCOMPARE(log.faults, QStringList());
            sold.insert(sold.end(), log.sold.begin(), log.sold.end());
            for (const auto& [k, n] : log.units)
                units[k] += n;
            for (const auto& [g, n] : log.lines)
                goodsLines[g] += n;
            refusals += log.refusals;
        }
        // only the scarce batch refuses a sale (any other failure shows here with its text)
        for (const QString& r : refusals)
            QCOMPARE(r, batchStockText(kScarce));
        QCOMPARE(int(sold.size()), expectSold);
        QCOMPARE(refusals.size(), expectRefused);

        // Every number once, heads and lines under it of the operator who sold it.
        QSet<QString> numbers;
        for (const Sold& s : sold)
            numbers.insert(s.doc);
        QCOMPARE(int(numbers.size()), int(sold.size()));
        QCOMPARE(num(u"select count(*) from jxc_posxsd"_s), double(sold.size()));
        QCOMPARE(num(u"select count(distinct gl_djh) from jxc_posxsd"_s), double(sold.size()));
        QCOMPARE(num(u"select count(*) from jxc_lsxsd"_s), double(sold.size()));
        for (const Sold& s : sold) {
            const QVariantList p{s.doc, s.op};
            QCOMPARE(num(u"select count(*) from jxc_posxsd where gl_djh=? and a_name=?"_s, p), 1.0);
            QCOMPARE(num(u"select count(*) from jxc_lsxsd where gl_djh=? and a_name=?"_s, p), 1.0);
            QCOMPARE(num(u"select count(*) from jxc_lsxssp where gl_djh=? and a_name=?"_s, p), double(s.lines));
            QCOMPARE(num(u"select count(*) from jxc_lsxssp where gl_djh=?"_s, {s.doc}), double(s.lines));
            QCOMPARE(num(u"select count(*) from jxc_posxssp where gl_djh=? and a_name=?"_s, p), double(s.lines));
            QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_flag='xs' and gl_djh=? and a_name=?"_s, p),
                     double(s.lines));
            QCOMPARE(num(u"select count(*) from jxc_xjyh where gl_djh=? and a_name=?"_s, p), 1.0);
            QCOMPARE(num(u"select count(*) from jxc_ysyfk where gl_djh=? and a_name=?"_s, p), 1.0);
            // the amounts agree from the basket to the journal
            QCOMPARE(roundTo(num(u"select sum(ls_zje) from jxc_lsxssp where gl_djh=?"_s, {s.doc}), 2), s.due);
            QCOMPARE(roundTo(num(u"select sum(pos_zje) from jxc_posxssp where gl_djh=?"_s, {s.doc}), 2), s.due);
            QCOMPARE(num(u"select pos_yfje from jxc_posxsd where gl_djh=?"_s, {s.doc}), s.due);
            QCOMPARE(num(u"select ls_sfje from jxc_lsxsd where gl_djh=?"_s, {s.doc}), s.due);
            QCOMPARE(num(u"select xj_je from jxc_xjyh where gl_djh=?"_s, {s.doc}), s.due);
            QCOMPARE(roundTo(num(u"select sum(gl_je) from jxc_goodslist where gl_djh=?"_s, {s.doc}), 2), s.due);
        }
        // nothing half-posted, no basket left behind
        QCOMPARE(num(u"select count(*) from jxc_lsxsd a where not exists (select 1 from jxc_posxsd b where "_s
                     u"b.gl_djh=a.gl_djh) or not exists (select 1 from jxc_xjyh c where c.gl_djh=a.gl_djh) or not "_s
                     u"exists (select 1 from jxc_ysyfk d where d.gl_djh=a.gl_djh) or not exists (select 1 from "_s
                     u"jxc_goodslist e where e.gl_djh=a.gl_djh)"_s),
                 0.0);
        QCOMPARE(num(u"select count(*) from jxc_lsxssp a where not exists (select 1 from jxc_lsxsd b where "_s
                     u"b.gl_djh=a.gl_djh)"_s),
                 0.0);
        QCOMPARE(num(u"select count(*) from jxc_posxssp a where not exists (select 1 from jxc_posxsd b where "_s
                     u"b.gl_djh=a.gl_djh)"_s),
                 0.0);

        // Stock on every level is the opening stock less what was sold; never below zero when
        // negative stock is refused.
        for (const auto& [k, was] : before) {
            const double n = units[k];
            const Stock now = stockOf(k);
            QCOMPARE(now.batch, was.batch - n);
            QCOMPARE(now.warehouse, was.warehouse - n);
            QCOMPARE(now.warehouseBase, was.warehouseBase - n);
            QCOMPARE(now.warehouseSold, was.warehouseSold + n);
            QCOMPARE(now.goods, was.goods - n);
            QCOMPARE(now.goodsSales, was.goodsSales + goodsLines[k.goods]);
            if (!negativeAllowed)
                QVERIFY(now.batch >= 0);
            // the sale rows of the goods ledger chain their running quantities, one after another
            QSqlQuery q = openSelect(u"select gl_sqsl,gl_sl,gl_kc from jxc_goodslist where g_sn=? and ck_sn=? and "_s
                                     u"gl_flag='xs' and gl_kdrq>=? order by gl_kdrq,id"_s,
                                     {k.goods, kWarehouse, todayText()});
            double running = was.warehouseBase;
            int rows = 0;
            while (q.next()) {
                QCOMPARE(q.value(0).toDouble(), running);
                running -= q.value(1).toDouble();
                QCOMPARE(q.value(2).toDouble(), running);
                ++rows;
            }
            QCOMPARE(rows, goodsLines[k.goods]);
            QCOMPARE(running, now.warehouseBase);
        }
        QCOMPARE(stockOf(scarce).batch, left);
        // payment and posting each count the salesperson's sale
        QCOMPARE(num(u"select sum(u_xspl) from jxc_user"_s), sellerCount + 2.0 * expectSold);

        // The cash journal's and the receivables' running balances are the running sums of their
        // rows in (date, id) order.
        double cash = 0;
        QSqlQuery q = openSelect(u"select xj_je,xj_ljje from jxc_xjyh where xj_chk='1' and xj_kmmc='现金' order by "_s
                                 u"xj_rq,id"_s);
        int rows = 0;
        while (q.next()) {
            cash += q.value(0).toDouble();
            QCOMPARE(roundTo(q.value(1).toDouble(), 4), roundTo(cash, 4));
            ++rows;
        }
        QCOMPARE(rows, int(sold.size()));
        double due = 0;
        for (const Sold& s : sold)
            due += s.due;
        QCOMPARE(roundTo(cash, 4), roundTo(due, 4));
        double owed = 0;
        q = openSelect(u"select k_qcje,k_yfje,k_sfje,k_ljje from jxc_ysyfk where k_type='kh' and k_ghskh='100001' "_s
                       u"order by k_rq,id"_s);
        rows = 0;
        while (q.next()) {
            owed += q.value(0).toDouble() + q.value(1).toDouble() - q.value(2).toDouble();
            QCOMPARE(roundTo(q.value(3).toDouble(), 4), roundTo(owed, 4));
            ++rows;
        }
        QCOMPARE(rows, int(sold.size()));
        QCOMPARE(num(u"select kh_lwje from jxc_khxx where kh_sn='100001'"_s), roundTo(owed, 4));
    }
};

QTEST_GUILESS_MAIN(TstSeveralTills)
#include "tst_several_tills.moc"
