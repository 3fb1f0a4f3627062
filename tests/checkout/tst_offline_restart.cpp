// The server stops and starts again while a till hands over the sales it made offline: every sale reaches the
// server exactly once, whole, however the stops fall among the hand-overs' transactions.
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

#include "cashsale.h"
#include "checkout/offlinesale.h"
#include "checkout/payment.h"
#include "core/clock.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/offlinetill.h"
#include "database/schema.h"
#include "database/tillid.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "privateserver.h"
#include "tools/demo_shop.h"

using namespace Qt::StringLiterals;
using namespace till;

namespace {

// Starts a private PostgreSQL server, builds a shop on it and a till's offline copy holding forty
// cash sales, then hands those sales over on a worker thread while the main thread halts and
// resumes the server up to three times. Before each halt the main thread waits for two more
// postings, so the stops fall between and during hand-overs. The worker retries after each
// ServerLost answer. Afterwards nothing may wait in the copy's queue, and every sale must be on
// the server once, with as many lines as it has in the copy.
const QString kOffline = QString::fromLatin1(kOfflineConnection);
const QStringList kCodes = {u"6921873101127"_s, u"6920356101012"_s, u"6920356101036"_s};

// One to three of the codes by the sale's serial, rung up and paid in cash.
QString sellInCash(int serial)
{
    QStringList codes;
    // For example, serial 4 gives 4 % 3 = 1, so two codes, at indexes (4+0) % 3 = 1 and (4+1) % 3
    // = 2.
    for (int i = 0; i <= serial % 3; ++i)
        codes << kCodes.at((serial + i) % kCodes.size());
    return till::test::sellDemoGoods(codes);
}

int count(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p).toInt();
}

} // namespace

class TstOfflineRestart : public QObject {
    Q_OBJECT
    PrivateServer server_;

  private Q_SLOTS:
    void initTestCase()
    {
        if (!server_.start())
            QSKIP("no PostgreSQL server programs on this machine");
    }

    void serverStopsWhileHandingOver()
    {
        QTemporaryDir home;
        qputenv("TILL_HOME", home.path().toLocal8Bit());
        QDir(home.path()).mkpath(u"data"_s);
        Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
        const DbTarget shop = server_.target(u"shop"_s);
        createShopDatabase(shop);
        buildDemoShop();
        execSql(u"update jxc_xtcs set cs_kc='1'"_s); // stock may run out over many sales
        session().curUserName = u"收银员"_s;
        session().tillId = u"till restarted under"_s;

        // The till's copy, its numbers, and the sales it made while the server was gone.
        QFile(offlineCopyPath()).open(QIODevice::WriteOnly);
        Db::openNamed(kOffline, DbTarget::parse(offlineCopyPath()));
        // Claimed while this thread still uses the server connection; the switch to the copy comes
        // on the next line.
        const NumberBlock block = claimNumberBlock(tillId(), Clock::today(), 200);
        Db::useForThisThread(kOffline);
        createCatalogue();
        buildDemoShop();
        execSql(u"update jxc_xtcs set cs_kc='1'"_s);
        // Kept in the copy, so the forty offline sales below draw their numbers from this block of
        // 200.
        keepNumberBlock(block);
        QStringList sold;
        for (int i = 0; i < 40; ++i)
            sold << sellInCash(i);
        Db::useForThisThread(QString());
        Db::closeNamed(kOffline);

        // The hand-over runs on a thread of its own, as steady as the till's ticks; the server stops under it.
        std::atomic<int> posted = 0, lost = 0;
        std::atomic<bool> done = false;
        QString refused;
        // The worker opens its own named connections because a Qt SQL connection belongs to the
        // thread that made it. The loop ends when nothing waits, on a refusal, or after 120
        // seconds.
        QThread* worker = QThread::create([&] {
            Db::openNamed(u"server"_s, shop);
            Db::openNamed(kOffline, DbTarget::parse(offlineCopyPath()));
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 120000) {
                const HandOverResult r = handOverNextOfflineSale(u"server"_s);
                if (r.kind == HandOverResult::NothingWaiting)
                    break;
                // A stopped server is waited out for 100 ms and the same loop tries again; the
                // count must be above zero at the end, proving a stop met a hand-over.
                if (r.kind == HandOverResult::ServerLost) {
                    ++lost;
                    QThread::msleep(100);
                } else if (r.kind == HandOverResult::Refused) {
                    refused = r.docNumber + u": "_s + r.error;
                    break;
                } else {
                    ++posted;
                }
            }
            Db::closeNamed(kOffline);
            Db::closeNamed(u"server"_s);
            done = true;
        });
        worker->start();
        // The posted count is read from the atomic once per stop, so each halt waits for two
        // further postings. It skips ahead if the worker has already finished.
        for (int stop = 0; stop < 3 && !done; ++stop) {
            const int before = posted;
            while (!done && posted < before + 2)
                QThread::msleep(5);
            QVERIFY(server_.halt());
            QThread::msleep(300);
            QVERIFY(server_.resume());
        }
        worker->wait();
        delete worker;
        // refused is written only by the worker, and is read here only after wait() has joined it.
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QVERIFY(lost > 0);

        // The line counts are read from the copy before it closes, so they can be compared with
        // the server's rows below.
        Db::openNamed(kOffline, DbTarget::parse(offlineCopyPath()));
        Db::useForThisThread(kOffline);
        QCOMPARE(count(u"select count(*) from pos_offline_queue where os_sent=0"_s), 0);
        QMap<QString, int> lines;
        for (const QString& doc : sold)
            lines[doc] = count(u"select count(*) from jxc_posxssp where gl_djh=?"_s, {doc});
        Db::useForThisThread(QString());
        Db::closeNamed(kOffline);
        // One pos_offline_sale row per sale on the server shows that no retried hand-over was
        // posted twice.
        QCOMPARE(count(u"select count(*) from pos_offline_sale"_s), int(sold.size()));
        for (const QString& doc : sold) {
            QVERIFY2(count(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {doc}) == 1, qPrintable(doc));
            QVERIFY2(count(u"select count(*) from jxc_lsxsd where gl_djh=?"_s, {doc}) == 1, qPrintable(doc));
            QCOMPARE(count(u"select count(*) from jxc_posxssp where gl_djh=?"_s, {doc}), lines.value(doc));
            QVERIFY2(count(u"select count(*) from jxc_goodslist where gl_djh=?"_s, {doc}) >= 1, qPrintable(doc));
        }
        qInfo("%d sales handed over, %d hand-overs met the stopped server", int(sold.size()), int(lost));
        Db::close();
        Clock::clearFixed();
    }
};

QTEST_MAIN(TstOfflineRestart)
#include "tst_offline_restart.moc"
