// A shop file that was read-only when the till started: made writable with the files the engine keeps beside it,
// and the first sale stored. Run as a user that file modes bind (as root the suite runs itself again as nobody).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checkout/payment.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "database/schema.h"
#include "database/shopfile.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "tools/demo_shop.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

const QString kWarehouse = QStringLiteral("100001");
const QString kCashier = QStringLiteral("收银员");
constexpr uid_t kNobody = 65534;

bool writable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

class TstReadOnlyStart : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void readOnlyFileStartsAndSells()
    {
        if (::geteuid() == 0) {
            // Root writes through any file mode, so the fault cannot show: the same test runs as nobody.
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                    ::_exit(77);
            });
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"HOME"_s, QDir::tempPath());
            child.setProcessEnvironment(env);
            // The build may stand in a folder only root can enter: nobody runs a copy of this test.
            QTemporaryDir bin;
            QVERIFY(bin.isValid());
            QVERIFY(QFile::setPermissions(bin.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadOther | QFile::ExeOther));
            const QString program = bin.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
            child.setWorkingDirectory(QDir::tempPath());
            child.start(program, {u"readOnlyFileStartsAndSells"_s});
            QVERIFY(child.waitForFinished(120000));
            if (child.exitCode() == 77)
                QSKIP("cannot run as nobody here");
            QCOMPARE(child.exitCode(), 0);
            return;
        }

        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("TILL_HOME", home.path().toLocal8Bit());
        QVERIFY(QDir(home.path()).mkpath(u"data"_s));
        const QString file = home.path() + u"/data/jxc.db"_s;
        createShopDatabase(DbTarget::parse(file));
        buildDemoShop();
        Db::close();
        QVERIFY(!QFileInfo::exists(file + u"-shm"_s));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QCOMPARE(modeOf(file), 0444);
        QVERIFY(!writable(file));

        // The start as the splash runs it: the read-only look at the file, then the connection that writes.
        ShopFileCheck check;
        inspectShopFile(file, check);
        if (QFileInfo::exists(file + u"-shm"_s))
            qInfo("the look left %s-shm with mode %o", qPrintable(file), modeOf(file + u"-shm"_s));
        check.inspected = true;
        Db::openShop(DbTarget::parse(file), check);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString f = file + QLatin1String(suffix);
            QVERIFY2(!QFileInfo::exists(f) || writable(f), qPrintable(f));
        }

        QSqlQuery op = openSelect(u"select a_name,a_sn,r_sn from jxc_admin where a_name=?"_s, {kCashier});
        QVERIFY(op.next());
        session().curUserName = op.value(0).toString();
        session().curUserSn = op.value(1).toString();
        session().curRoleSn = op.value(2).toString();
        op = QSqlQuery();
        loadSystemParams();
        QString doc = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
        const LookupResult r = setFilterGoods(u"6920356101036"_s, kWarehouse);
        QVERIFY(r.autoPick());
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = kCashier;
        in.price.goods = r.rows.first();
        in.price.warehouseSn = kWarehouse;
        const RingUpResult added = selectGoods(in);
        QVERIFY(added.added());
        PaidSale sale;
        sale.docNumber = added.line.docNumber;
        sale.operatorName = kCashier;
        sale.warehouseSn = kWarehouse;
        sale.salespersonSn = u"100001"_s;
        sale.tenders[Tender::Cash] = basketAmountDue(sale.docNumber, kCashier);
        const SavedSale saved = savePaidSale(sale);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_posxsd where gl_djh=?"_s, {saved.docNumber}), u"1"_s);
        QCOMPARE(getFirstValue(u"select count(*) from jxc_goodslist where gl_djh=?"_s, {saved.docNumber}), u"1"_s);
        Db::close();
    }
};

QTEST_GUILESS_MAIN(TstReadOnlyStart)
#include "tst_readonly_start.moc"
