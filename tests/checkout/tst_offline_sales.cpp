// Sales paid while the till is offline: numbers from the blocks the server kept for the till, the queue in the
// till's copy, and the hand-over that posts each sale on the server once, clears the basket the server still held
// and takes short batches where stock is left; returns of those sales taken offline and handed over after them.
#include <QtTest>

#include <memory>

#include "cashsale.h"
#include "checkout/offlinesale.h"
#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/offlinetill.h"
#include "database/schema.h"
#include "database/tillid.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "returns/offlinereturn.h"
#include "returns/returnentry.h"
#include "testdb.h"
#include "tools/demo_shop.h"

using namespace Qt::StringLiterals;
using namespace till;
using namespace till::test;

namespace {

const QString kWarehouse = u"100001"_s;
const QString kCashier = u"收银员"_s;
const QString kScarce = u"10000013"_s; // one batch
const QString kScarceCode = u"6921873101127"_s;
const QString kSyringeCode = u"6920356101012"_s; // two batches: the earliest expiry is sold

double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

// Runs `f` on the till's offline copy and comes back to the server.
template <class F> auto offline(F f)
{
    Db::useForThisThread(QLatin1String(kOfflineConnection));
    struct Back {
        ~Back() { Db::useForThisThread(QString()); }
    } back;
    return f();
}

double batchStock(const QString& goods, const QString& batch)
{
    return num(u"select t_sl from jxc_tkc where ck_sn=? and g_sn=? and t_ph=?"_s, {kWarehouse, goods, batch});
}

} // namespace

class OfflineSales : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> db_;
    NumberBlock block_;

  private Q_SLOTS:
    void init()
    {
        db_ = std::make_unique<TestDb>(TestDb::Demo);
        Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
        TestDb::loginAs(kCashier);
        // The till's copy: the same shop, built beside the server.
        QFile(offlineCopyPath()).open(QIODevice::WriteOnly); // an empty file, made a shop below
        Db::openNamed(QLatin1String(kOfflineConnection), DbTarget::parse(offlineCopyPath()));
        offline([] {
            createCatalogue();
            buildDemoShop();
            return 0;
        });
        block_ = claimNumberBlock(tillId(), Clock::today(), 50);
        offline([this] {
            keepNumberBlock(block_);
            return 0;
        });
    }

    void cleanup()
    {
        Db::closeNamed(QLatin1String(kOfflineConnection));
        db_.reset();
    }

    // Blocks come from the top of the day downwards; online numbers stay below every block and a block is
    // refused once the online numbers come near.
    void blocksStayAboveOnlineNumbers()
    {
        QCOMPARE(block_.first, u"XS26121399950"_s);
        QCOMPARE(block_.last, u"XS26121399999"_s);
        const NumberBlock second = claimNumberBlock(u"another till"_s, Clock::today(), 100);
        QCOMPARE(second.first, u"XS26121399850"_s);
        QCOMPARE(second.last, u"XS26121399949"_s);
        QCOMPARE(freeBlockNumbers(tillId(), Clock::today()), 50);

        // A sale of the block on the server leaves online numbering where it was.
        const QString before = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
        offline([] { return sellDemoGoods({kScarceCode}); });
        const HandOverResult r = handOverNextOfflineSale();
        QVERIFY2(r.kind == HandOverResult::Posted, qPrintable(r.error));
        QCOMPARE(newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s), before);
        QCOMPARE(freeBlockNumbers(tillId(), Clock::today()), 49);

        // Online numbers within reach of the blocks: no further block.
        insertRow(u"jxc_lsxsd"_s, {{u"gl_djh"_s, u"XS26121398900"_s}, {u"ls_xsrq"_s, u"2026-12-13"_s}});
        QVERIFY(!claimNumberBlock(tillId(), Clock::today(), 50).valid());
    }

    // A sale paid offline takes the block's first number, refuses stored value, waits in the queue, and the
    // server posts it once however often it is handed over; the basket the server held for the till goes.
    void offlineSalePostedOnce()
    {
        bool refused = false;
        try {
            offline([] { return sellDemoGoods({kScarceCode}, 1); });
        } catch (const TillError& e) {
            refused = e.message() == QString::fromUtf8(kMsgOfflineStoredValue);
        }
        QVERIFY(refused);
        offline([] {
            execSql(u"delete from jxc_lsxssp"_s);
            return 0;
        });
        const QString doc = offline([] { return sellDemoGoods({kScarceCode, kSyringeCode}); });
        QCOMPARE(doc, block_.first);
        QCOMPARE(offline([] { return waitingOfflineSaleCount(); }), 1);

        // The basket this till had on the server when the server went away.
        insertRow(u"jxc_lsxssp"_s, {{u"gl_djh"_s, u"XS26121310001"_s},
                                    {u"g_sn"_s, kScarce},
                                    {u"ls_sl"_s, 1},
                                    {u"a_name"_s, kCashier},
                                    {u"ls_till"_s, tillId()}});
        const double scarceBefore =
            num(u"select sum(t_sl) from jxc_tkc where ck_sn=? and g_sn=?"_s, {kWarehouse, kScarce});
        const HandOverResult r = handOverNextOfflineSale();
        QVERIFY2(r.kind == HandOverResult::Posted, qPrintable(r.error));
        QCOMPARE(r.docNumber, doc);
        QVERIFY(r.conflict.isEmpty());
        QCOMPARE(getFirstValue(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {doc}), u"1"_s);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_posxssp where gl_djh=?"_s, {doc}), u"2"_s);
        QCOMPARE(getFirstValue(u"select ls_sfje from jxc_lsxsd where gl_djh=?"_s, {doc}).isEmpty(), false);
        QVERIFY(num(u"select count(*) from jxc_goodslist where gl_djh=?"_s, {doc}) >= 2);
        QCOMPARE(num(u"select sum(t_sl) from jxc_tkc where ck_sn=? and g_sn=?"_s, {kWarehouse, kScarce}),
                 scarceBefore - 1);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_lsxssp where ls_till=?"_s, {tillId()}), u"0"_s);
        QCOMPARE(getFirstValue(u"select a_name from jxc_posxsd where gl_djh=?"_s, {doc}), kCashier);
        QCOMPARE(offline([] { return waitingOfflineSaleCount(); }), 0);

        // The answer was lost: the till sends the sale again, the server keeps the one it has.
        offline([] { return execSql(u"update pos_offline_queue set os_sent=0"_s); });
        QCOMPARE(handOverNextOfflineSale().kind, HandOverResult::AlreadyPosted);
        QCOMPARE(handOverNextOfflineSale().kind, HandOverResult::NothingWaiting);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {doc}), u"1"_s);
        QCOMPARE(getFirstValue(u"select count(*) from pos_offline_sale"_s), u"1"_s);
        QCOMPARE(num(u"select sum(t_sl) from jxc_tkc where ck_sn=? and g_sn=?"_s, {kWarehouse, kScarce}),
                 scarceBefore - 1);
        QVERIFY(offlineConflicts().isEmpty());
    }

    // Offline, only a sale made offline can be returned; the return is posted into the copy, refuses the
    // stored value, waits behind its sale, and the server posts it once, with its lines, tenders and time.
    void offlineReturnOfAnOfflineSale()
    {
        const QString sale = offline([] { return sellDemoGoods({kScarceCode, kSyringeCode}); });
        const QString syringe =
            offline([] { return getFirstValue(u"select g_sn from jxc_lsxssp where g_sn<>? limit 1"_s, {kScarce}); });
        const double syringeBefore =
            num(u"select sum(t_sl) from jxc_tkc where ck_sn=? and g_sn=?"_s, {kWarehouse, syringe});
        Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(10, 5)));
        const auto [returned, refund] = offline([&] {
            const QString other = loadSale(startReturn(kCashier), u"XS26121310001"_s, kCashier).refusal;
            [&] { QCOMPARE(other, QString::fromUtf8(kMsgOfflineReturnOnlyOwnSales)); }();
            const SaleLoad load = loadSale(startReturn(kCashier), sale, kCashier);
            [&] { QVERIFY2(load.refusal.isEmpty(), qPrintable(load.refusal)); }();
            for (const ReturnLine& l : returnLines(load.returnNumber, kCashier))
                if (l.g_sn == kScarce)
                    deleteReturnLine(load.returnNumber, kCashier, l.id);
            ReturnConfirmation c;
            c.returnNumber = load.returnNumber;
            c.operatorName = kCashier;
            c.sale = load.sale;
            c.supervisor = u"店长"_s;
            const double refund = planRefund(load.returnNumber, kCashier).refund;
            c.tenders[Tender::StoredValue] = refund;
            QString refusal;
            try {
                confirmReturn(c);
            } catch (const TillError& e) {
                refusal = e.message();
            }
            [&] { QCOMPARE(refusal, QString::fromUtf8(kMsgOfflineStoredValueRefund)); }();
            c.tenders = Tenders();
            c.tenders[Tender::Cash] = refund;
            return std::make_pair(confirmReturn(c).returnNumber, refund);
        });
        QCOMPARE(offline([] { return waitingOfflineSaleCount(); }), 2);

        HandOverResult r = handOverNextOfflineSale(QString(), postOfflineReturnOnServer);
        QVERIFY2(r.kind == HandOverResult::Posted && r.docNumber == sale, qPrintable(r.error));
        r = handOverNextOfflineSale(QString(), postOfflineReturnOnServer);
        QVERIFY2(r.kind == HandOverResult::Posted, qPrintable(r.error));
        const QString onServer = r.docNumber;
        QCOMPARE(getFirstValue(u"select count(*) from jxc_xsthd where gl_djhxs=?"_s, {sale}), u"1"_s);
        QCOMPARE(getFirstValue(u"select g_sn from jxc_xsthsp where gl_djh=?"_s, {onServer}), syringe);
        QCOMPARE(num(u"select count(*) from jxc_xsthsp where gl_djh=?"_s, {onServer}), 1.0);
        QCOMPARE(num(u"select pos_xj from jxc_posxsd where gl_djh=?"_s, {onServer}), -refund);
        QCOMPARE(getFirstValue(u"select pos_xsrq from jxc_posxsd where gl_djh=?"_s, {onServer}),
                 u"2026-12-13 10:05:00"_s);
        QCOMPARE(getFirstValue(u"select th_checker from jxc_xsthd where gl_djh=?"_s, {onServer}), u"店长"_s);
        QCOMPARE(num(u"select sum(t_sl) from jxc_tkc where ck_sn=? and g_sn=?"_s, {kWarehouse, syringe}),
                 syringeBefore);
        QCOMPARE(getFirstValue(u"select gl_djh from pos_offline_sale where gl_djh=?"_s, {onServer}), onServer);
        QVERIFY(!returned.isEmpty());

        // Sent again after a lost answer: the server keeps the return it has.
        offline([] { return execSql(u"update pos_offline_queue set os_sent=0"_s); });
        QCOMPARE(handOverNextOfflineSale(QString(), postOfflineReturnOnServer).kind, HandOverResult::AlreadyPosted);
        QCOMPARE(handOverNextOfflineSale(QString(), postOfflineReturnOnServer).kind, HandOverResult::AlreadyPosted);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_xsthd where gl_djhxs=?"_s, {sale}), u"1"_s);
        QCOMPARE(num(u"select sum(t_sl) from jxc_tkc where ck_sn=? and g_sn=?"_s, {kWarehouse, syringe}),
                 syringeBefore);
    }

    // What the server shows short is taken all the same: on the batch of the earliest expiry that holds the line,
    // or below zero; the sale is listed as a conflict.
    void shortBatchesTakenAndListed()
    {
        const QString doc = offline([] { return sellDemoGoods({kScarceCode, kSyringeCode}); });
        const QString scarceBatch =
            offline([] { return getFirstValue(u"select t_ph from jxc_lsxssp where g_sn=?"_s, {kScarce}); });
        const QString syringe =
            offline([] { return getFirstValue(u"select g_sn from jxc_lsxssp where g_sn<>?"_s, {kScarce}); });
        const QString syringeBatch =
            offline([&] { return getFirstValue(u"select t_ph from jxc_lsxssp where g_sn=?"_s, {syringe}); });
        // Meanwhile the other tills sold the last units of both batches.
        execSql(u"update jxc_tkc set t_sl=0 where ck_sn=? and g_sn=? and t_ph=?"_s, {kWarehouse, kScarce, scarceBatch});
        execSql(u"update jxc_tkc set t_sl=0 where ck_sn=? and g_sn=? and t_ph=?"_s,
                {kWarehouse, syringe, syringeBatch});
        const QString otherBatch =
            getFirstValue(u"select t_ph from jxc_tkc where ck_sn=? and g_sn=? and t_sl>0 order by t_yxq limit 1"_s,
                          {kWarehouse, syringe});
        QVERIFY(!otherBatch.isEmpty());
        const double otherBefore = batchStock(syringe, otherBatch);

        const HandOverResult r = handOverNextOfflineSale();
        QVERIFY2(r.kind == HandOverResult::Posted, qPrintable(r.error));
        QCOMPARE(batchStock(kScarce, scarceBatch), -1.0);
        QCOMPARE(batchStock(syringe, syringeBatch), 0.0);
        QCOMPARE(batchStock(syringe, otherBatch), otherBefore - 1);
        QCOMPARE(getFirstValue(u"select t_ph from jxc_posxssp where gl_djh=? and g_sn=?"_s, {doc, syringe}),
                 otherBatch);
        const QList<OfflineConflict> conflicts = offlineConflicts();
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(conflicts.first().docNumber, doc);
        QVERIFY(conflicts.first().note.contains(otherBatch));
        QVERIFY(conflicts.first().note.contains(scarceBatch));
    }

    // Two tills offline at once sell the last unit of the same batch: both sales reach the server once, under their
    // own numbers; the second to arrive takes the batch below zero and is listed.
    void twoTillsSellTheLastUnit()
    {
        const QString tillA = tillId();
        const QString tillB = u"second till"_s;
        const NumberBlock blockB = claimNumberBlock(tillB, Clock::today(), 50);
        const QString copyB = db_->home() + u"/data/offline-b.db"_s;
        QFile(copyB).open(QIODevice::WriteOnly);
        const QString scarceBatch =
            getFirstValue(u"select t_ph from jxc_tkc where ck_sn=? and g_sn=? and t_sl>0"_s, {kWarehouse, kScarce});
        const auto lastUnit = [&] {
            return execSql(u"update jxc_tkc set t_sl=1 where ck_sn=? and g_sn=?"_s, {kWarehouse, kScarce});
        };
        lastUnit();
        offline(lastUnit);
        const QString docA = offline([] { return sellDemoGoods({kScarceCode}); });

        // The second till's copy and session.
        Db::closeNamed(QLatin1String(kOfflineConnection));
        Db::openNamed(QLatin1String(kOfflineConnection), DbTarget::parse(copyB));
        session().tillId = tillB;
        const QString docB = offline([&] {
            createCatalogue();
            buildDemoShop();
            keepNumberBlock(blockB);
            lastUnit();
            return sellDemoGoods({kScarceCode});
        });
        QCOMPARE(docB, blockB.first);
        QVERIFY(docA != docB);
        HandOverResult r = handOverNextOfflineSale();
        QVERIFY2(r.kind == HandOverResult::Posted, qPrintable(r.error));
        QVERIFY(r.conflict.isEmpty());
        QCOMPARE(batchStock(kScarce, scarceBatch), 0.0);

        Db::closeNamed(QLatin1String(kOfflineConnection));
        Db::openNamed(QLatin1String(kOfflineConnection), DbTarget::parse(offlineCopyPath()));
        session().tillId = tillA;
        r = handOverNextOfflineSale();
        QVERIFY2(r.kind == HandOverResult::Posted, qPrintable(r.error));
        QVERIFY(r.conflict.contains(scarceBatch));
        QCOMPARE(batchStock(kScarce, scarceBatch), -1.0);
        for (const QString& doc : {docA, docB})
            QCOMPARE(getFirstValue(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {doc}), u"1"_s);
        QCOMPARE(getFirstValue(u"select os_till from pos_offline_sale where gl_djh=?"_s, {docB}), tillB);
        const QList<OfflineConflict> conflicts = offlineConflicts();
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(conflicts.first().docNumber, docA);
        QCOMPARE(conflicts.first().till, tillA);
    }
};

QTEST_MAIN(OfflineSales)
#include "tst_offline_sales.moc"
