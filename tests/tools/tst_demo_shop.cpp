// The demo shop: the facts the till, the README and other tests rely on, and that its stock and cost agree.
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/lookups.h"
#include "database/params.h"
#include "database/pinyin.h"
#include "database/schema.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {
// Converts the first column of the first row with QVariant::toInt, so a NULL result, such as a sum
// over no rows, reads as 0.
int count(const QString& sql, const QVariantList& params = {})
{
    return getFirstValue(sql, params).toInt();
}
// Sums and prices go through toNum and are compared as doubles; QCOMPARE on doubles uses a fuzzy
// comparison.
double num(const QString& sql, const QVariantList& params = {})
{
    return toNum(getFirstValue(sql, params));
}
// All rows first: on PostgreSQL a query still being read is lost when another one runs.
QList<QVariantList> rows(const QString& sql, const QVariantList& params = {})
{
    // The column count is read from each row's record, so any select shape works; an empty result
    // gives an empty list.
    QList<QVariantList> out;
    QSqlQuery q = openSelect(sql, params);
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}
} // namespace

// Each slot builds its own demo database through TestDb, so the slots do not rely on each other's
// order or changes.
class TstDemoShop : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void staffPlacesAndSettings()
    {
        TestDb db(TestDb::Demo);
        // Checked first, so a schema gap fails here and not as a query error further down.
        QVERIFY(missingFromCatalogue().isEmpty());

        // The three logins of the README, their rights and supervisor flags.
        struct Login {
            const char* name;
            const char* pwd;
            bool supervisor, amounts;
        };
        // Each login must exist exactly once among enabled rows (a_jyt=0) with that password;
        // amounts is the expected answer of hasRight for qtcz 9, which only the cashier lacks.
        for (const Login& l : {Login{"admin", "admin", true, true}, Login{"收银员", "1234", false, false},
                               Login{"店长", "8888", true, true}}) {
            const QString name = QString::fromUtf8(l.name);
            QCOMPARE(count(u"select count(*) from jxc_admin where a_name=? and a_pwd=? and a_jyt=0"_s,
                           {name, QString::fromUtf8(l.pwd)}),
                     1);
            // Must come before hasRight, since the rights are read for whoever is logged in.
            TestDb::loginAs(name);
            // The login name is the failure message, so a failing row shows which login broke.
            QVERIFY2(hasRight(u"xsgl"_s, 20), l.name);
            QCOMPARE(hasRight(u"qtcz"_s, 9), l.amounts);
            QCOMPARE(count(u"select count(*) from jxc_admin where a_name=? and a_pos<>0"_s, {name}),
                     l.supervisor ? 1 : 0);
        }
        QCOMPARE(getFirstValue(u"select a_sn from jxc_admin where r_sn='100001' and a_name='admin'"_s),
                 QString(u"100001"_s));
        // getFirstValue returns only the first matching row, so this checks that row's name, not
        // that exactly one staff member is disabled.
        QCOMPARE(getFirstValue(u"select a_name from jxc_admin where a_jyt<>0"_s), QString(u"停用员工"_s));

        QCOMPARE(getFirstValue(u"select ck_name from jxc_ckxx where ck_pos<>0"_s), QString(u"门店仓"_s));
        QCOMPARE(defaultWarehouseName(), QString(u"门店仓"_s));
        QCOMPARE(defaultCustomerSn(), QString(u"100001"_s));
        QCOMPARE(defaultCustomerName(), QString(u"零售客户"_s));
        QCOMPARE(defaultSupplierSn(), QString(u"100001"_s));
        QCOMPARE(defaultUserName(), QString(u"张丽"_s));
        // Three entries come back for u_xs when the second argument is empty.
        QCOMPARE(fillUserList(u"u_xs"_s, QString()).size(), 3);

        // Every one-row settings table has its row; skins start empty.
        for (const char* table :
             {"jxc_company", "jxc_xtcs", "jxc_jfsz", "jxc_smscs", "jxc_poscs", "jxc_posprint", "jxc_posfont"})
            QVERIFY2(count(QString(u"select count(*) from %1"_s).arg(QLatin1String(table))) == 1, table);
        QCOMPARE(count(u"select count(*) from jxc_skin"_s), 0);
        // Fixed before loadSystemParams, so any date the load depends on is known; the memberDay
        // check below is read with this date in place.
        Clock::setFixed(QDateTime(QDate(2026, 12, 8), QTime(10, 0)));
        loadSystemParams();
        QCOMPARE(params().c_jc, QString(u"康宁大药房"_s));
        QCOMPARE(params().cs_xsws, 2);
        // cs_xsws is compared as an int and cs_jews as text, so their types differ even though
        // both hold 2.
        QCOMPARE(params().cs_jews, QString(u"2"_s));
        QCOMPARE(params().memberDay, QString(u"1"_s)); // the 8th
        QCOMPARE(ensureFontSize(), 12);

        // The default hotkeys.
        const QList<QPair<QString, int>> keys = {{u"付款结账"_s, 187}, {u"修改折扣"_s, 118}, {u"修改数量"_s, 115},
                                                 {u"删除当前"_s, 46},  {u"删除全部"_s, 34},  {u"选择会员"_s, 113},
                                                 {u"打开钱箱"_s, 117}, {u"挂单"_s, 119},     {u"解挂"_s, 120},
                                                 {u"锁定屏幕"_s, 121}, {u"浏览图片"_s, 122}, {u"设为赠品"_s, 123}};
        // The row count equals the size of the keys list, so the loop covers every row of jxc_gnb.
        QCOMPARE(count(u"select count(*) from jxc_gnb"_s), 12);
        for (const auto& [name, code] : keys)
            QCOMPARE(getFirstValue(u"select gn_jz from jxc_gnb where gn_name=?"_s, {name}), QString::number(code));
    }

    void goodsAndPrices()
    {
        TestDb db(TestDb::Demo);
        // The set only detects duplicate goods codes; the size check after the loop turns a
        // duplicate into a failure.
        QSet<QString> codes;
        const QList<QVariantList> goods = rows(u"select g_sn,g_name,g_jm from jxc_goods"_s);
        for (const QVariantList& g : goods) {
            codes.insert(g[0].toString());
            QVERIFY(QRegularExpression(u"^[0-9]{8}$"_s).match(g[0].toString()).hasMatch());
            // Each goods' g_jm must be exactly what nameInitials computes from its g_name.
            QCOMPARE(g[2].toString(), nameInitials(g[1].toString()));
        }
        QVERIFY(goods.size() >= 55 && codes.size() == goods.size());

        // Every barcode, of goods, extra units and extra barcodes, is unique and EAN-13 shaped.
        QStringList barcodes;
        // Barcodes from all three tables go into one list, so a barcode repeated across tables
        // fails as well as one repeated within a table.
        for (const char* table : {"jxc_goods", "jxc_goodsdw", "jxc_goodstm"})
            for (const QVariantList& b : rows(QString(u"select g_sptm from %1"_s).arg(QLatin1String(table))))
                barcodes << b[0].toString();
        // The set is smaller than the list exactly when some barcode appears twice.
        QCOMPARE(QSet<QString>(barcodes.begin(), barcodes.end()).size(), barcodes.size());
        for (const QString& b : barcodes)
            QVERIFY2(QRegularExpression(u"^69[0-9]{11}$"_s).match(b).hasMatch(), qPrintable(b));

        // The goods other tests and the README name.
        QCOMPARE(getFirstValue(u"select a.g_name from jxc_goods a,jxc_goodsdw d where a.g_sn=d.g_sn and d.g_zhxs=100 "_s
                               u"and d.dw_name='盒' and d.g_sj>0"_s),
                 QString(u"一次性使用无菌注射器"_s));
        QCOMPARE(getFirstValue(u"select a.g_name from jxc_goods a,jxc_goodstm t where a.g_sn=t.g_sn and t.g_tmbz=?"_s,
                               {u"(新包装)"_s}),
                 QString(u"创可贴"_s));
        // The same literal is bound as both bounds, so the promotion's g_ks must be at or before
        // it and g_js at or after it.
        const QString today = u"2026-12-11 10:00:00"_s;
        QCOMPARE(
            getFirstValue(u"select g_name from jxc_goods where g_tjsp<>0 and g_tjqx<>0 and g_tj>0 and g_ks<=? and "_s
                          u"g_js>=?"_s,
                          {today, today}),
            QString(u"电子血压计"_s));
        // This goods and the one above are told apart only by g_tjqx.
        QCOMPARE(getFirstValue(u"select g_name from jxc_goods where g_tjsp<>0 and g_tjqx=0 and g_tj>0"_s),
                 QString(u"红外额温计"_s));
        QCOMPARE(getFirstValue(u"select g_name from jxc_goods where g_tjsp<>0 and g_tj=0 and g_hyj>0"_s),
                 QString(u"血糖仪"_s));
        QCOMPARE(getFirstValue(u"select hl_dxzk from jxc_dxdz a,jxc_goods b where a.g_sn=b.g_sn and b.g_dxdz<>0 and "_s
                               u"a.hl_sn=''"_s),
                 QString(u"0.95"_s));
        // Three goods must have g_iszp and g_sy set and a positive g_zpjf.
        QCOMPARE(count(u"select count(*) from jxc_goods where g_iszp<>0 and g_zpjf>0 and g_sy<>0"_s), 3);
    }

    void stockAndCost()
    {
        TestDb db(TestDb::Demo);
        // Warehouse stock is the sum of its batches, and goods stock the sum over warehouses.
        const QList<QVariantList> stock =
            rows(u"select ck_sn,g_sn,kc_sl,kc_cbj from jxc_kcsp where g_sn<>'00000000'"_s);
        for (const QVariantList& k : stock) {
            const QVariantList key = {k[0], k[1]};
            const double sl = k[2].toDouble();
            QVERIFY(sl > 0);
            // Each warehouse row must equal both the sum of its batch quantities and the sum of
            // gl_sysl in jxc_rklist.
            QCOMPARE(num(u"select sum(t_sl) from jxc_tkc where ck_sn=? and g_sn=?"_s, key), sl);
            QCOMPARE(num(u"select sum(gl_sysl) from jxc_rklist where ck_sn=? and g_sn=?"_s, key), sl);
            // the ledger's last row holds the stock and the moving average the warehouse row shows
            const QList<QVariantList> last = rows(u"select gl_kc,gl_pjjj from jxc_goodslist where ck_sn=? and g_sn=? "_s
                                                  u"order by gl_kdrq desc,id desc limit 1"_s,
                                                  key);
            QCOMPARE(last.size(), 1);
            QCOMPARE(last[0][0].toDouble(), sl);
            QCOMPARE(last[0][1].toDouble(), k[3].toDouble());
        }
        QVERIFY(stock.size() > 60);
        QCOMPARE(count(u"select count(*) from jxc_kcsp where g_sn='00000000'"_s), 2);
        // Goods with no jxc_kcsp rows get a NULL sum, the comparison is then NULL, and they are
        // not counted here.
        QCOMPARE(count(u"select count(*) from jxc_goods a where g_kc<>(select sum(kc_sl) from jxc_kcsp b where "_s
                       u"b.g_sn=a.g_sn)"_s),
                 0);
        QCOMPARE(count(u"select count(*) from jxc_goods a where not exists (select 1 from jxc_tkc b where "_s
                       u"b.g_sn=a.g_sn)"_s),
                 1); // the 5 L oxygen concentrator, listed but never stocked

        // Each ledger row starts where the one before it ended, and its value is stock × average.
        QString prevKey;
        double prevQty = 0, prevValue = 0;
        // Sorting by warehouse, goods, date and id keeps each pair's ledger rows together and in
        // the order they were entered.
        for (const QVariantList& l : rows(u"select ck_sn,g_sn,gl_sqsl,gl_sqje,gl_kc,gl_kczje,gl_pjjj,gl_flag from "_s
                                          u"jxc_goodslist order by ck_sn,g_sn,gl_kdrq,id"_s)) {
            const QString key = l[0].toString() + u"/"_s + l[1].toString();
            // A new warehouse/goods pair starts from zero, so its first row must have zero opening
            // quantity and value.
            if (key != prevKey)
                prevQty = prevValue = 0;
            QCOMPARE(l[2].toDouble(), prevQty);
            QCOMPARE(l[3].toDouble(), prevValue);
            // For example, gl_kc 10 with gl_pjjj 3.456 needs gl_kczje 34.56 after rounding to 2
            // places.
            QCOMPARE(l[5].toDouble(), roundTo(l[4].toDouble() * l[6].toDouble(), 2));
            QVERIFY(QStringList({u"cj"_s, u"qc"_s}).contains(l[7].toString()));
            // The closing quantity and value become the next row's expected opening values.
            prevKey = key;
            prevQty = l[4].toDouble();
            prevValue = l[5].toDouble();
        }
        // Purchases are confirmed purchase documents; their numbers have the 13-character form.
        QCOMPARE(count(u"select count(*) from jxc_goodslist a where gl_flag='cj' and not exists (select 1 from "_s
                       u"jxc_jhsp b,jxc_jhd c where b.j_sn=c.j_sn and c.j_status=1 and b.j_sn=a.gl_djh and "_s
                       u"b.g_sn=a.g_sn and b.jh_dj=a.gl_dj)"_s),
                 0);
        QCOMPARE(count(u"select count(*) from jxc_goodslist where length(gl_djh)<>13"_s), 0);
        // js_rq is matched with LIKE, so the year is checked against the start of its text.
        QCOMPARE(count(u"select count(*) from jxc_kcjs where ck_sn='100001' and js_rq like '2026-%'"_s), 11);

        // Exactly one batch with stock is past its expiry month; a few batches never expire.
        QCOMPARE(count(u"select count(*) from jxc_tkc where t_sl>0 and t_yxq<>'0000-00' and t_yxq<'2026-12'"_s), 1);
        // Unlike the count above, this ignores t_sl, so it names the first expired batch whatever
        // its stock.
        QCOMPARE(
            getFirstValue(u"select b.g_name from jxc_tkc a,jxc_goods b where a.g_sn=b.g_sn and a.t_yxq<'2026-12' "_s
                          u"and a.t_yxq<>'0000-00'"_s),
            QString(u"医用棉签"_s));
        // '0000-00' sorts before '2026-12' as text, which is why the expiry checks above must
        // exclude it.
        QVERIFY(count(u"select count(*) from jxc_tkc where t_yxq='0000-00'"_s) >= 2);
        QCOMPARE(count(u"select count(*) from jxc_tkc where t_ph='' or t_scrq='' or t_jhrq is null"_s), 0);
        // At least one batch has a t_mjph and a t_udi beginning '(01)0'.
        QVERIFY(count(u"select count(*) from jxc_tkc where t_mjph<>'' and t_udi like '(01)0%'"_s) > 0);
        // The second warehouse, 100002, holds at least five batches.
        QVERIFY(count(u"select count(*) from jxc_tkc where ck_sn='100002'"_s) >= 5);
    }

    void members()
    {
        TestDb db(TestDb::Demo);
        // hy_dqrq is compared as text against the date, so five active members expire after 2090.
        QCOMPARE(count(u"select count(*) from jxc_hyxx where hy_status<>0 and hy_dqrq>'2090-01-01'"_s), 5);
        for (const QVariantList& m : rows(u"select hy_name,hy_jm,hy_zjf,hl_sn,hy_bh,hy_mobile from jxc_hyxx"_s)) {
            QCOMPARE(m[1].toString(), nameInitials(m[0].toString()));
            // the stored level is the one the points earned so far fall in
            QCOMPARE(getFirstValue(u"select hl_sn from jxc_hyfl where hl_jfxx<=? and hl_jfsx>=?"_s, {m[2], m[2]}),
                     m[3].toString());
            // Member numbers start with 88, and mobile numbers are 11 characters.
            QVERIFY(m[4].toString().startsWith(u"88"_s) && m[5].toString().size() == 11);
        }
        QCOMPARE(count(u"select count(*) from jxc_hyfl"_s), 3);
        QCOMPARE(count(u"select count(*) from jxc_hyyh where hh_zl=2"_s), 1);
        // Five distinct hs_zsfs values must appear in jxc_hyczzs.
        QCOMPARE(count(u"select count(distinct hs_zsfs) from jxc_hyczzs"_s), 5);
        // The member number with its password must resolve to this member.
        QCOMPARE(getFirstValue(u"select hy_name from jxc_hyxx where hy_bh='8800001' and hy_mm='123456'"_s),
                 QString(u"陈晓梅"_s));
    }
};

// The test runs without a GUI application, since no slot opens a window.
QTEST_GUILESS_MAIN(TstDemoShop)
#include "tst_demo_shop.moc"
