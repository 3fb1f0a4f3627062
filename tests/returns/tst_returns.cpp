// Customer returns on the demo shop: loading a posted sale, the refund, and the posting followed through every table.
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>

#include <barrier>
#include <cmath>
#include <memory>

#include "checkout/payment.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "database/tillid.h"
#include "ledgers/memberposting.h"
#include "ledgers/stockengine.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"
#include "returns/returnentry.h"
#include "returns/returnposting.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

const QString kWarehouse = QStringLiteral("100001");
const QString kCashier = QStringLiteral("收银员");
const QString kPiece = QStringLiteral("6920356101005"); // syringe by the piece, 0.50
const QString kBox = QStringLiteral("6920356201002");   // a box of 100 syringes, 45.00
const QString kMeter = QStringLiteral("6923608101235"); // blood pressure meter, 258.00

double num(const QString& sql, const QVariantList& p = {})
{
    return toNum(getFirstValue(sql, p));
}

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Rings up the scans and pays the sale; answers its number.
QString sell(const QStringList& scans, const Tenders& tenders, double rounding = 0, const QString& member = QString(),
             const QString& op = kCashier)
{
    QString doc = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
    for (const QString& code : scans) {
        const LookupResult r = setFilterGoods(code, kWarehouse);
        if (r.rows.isEmpty())
            qFatal("no goods for %s", qPrintable(code));
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = op;
        in.price.goods = r.rows.first();
        in.price.warehouseSn = kWarehouse;
        const RingUpResult added = selectGoods(in);
        if (!added.added())
            qFatal("not rung up: %s", qPrintable(code));
        doc = added.line.docNumber;
    }
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = op;
    sale.salespersonSn = QStringLiteral("100001");
    sale.warehouseSn = kWarehouse;
    sale.memberNumber = member;
    sale.tenders = tenders;
    sale.rounding = rounding;
    return savePaidSale(sale).docNumber;
}

Tenders cash(double amount)
{
    Tenders t;
    t[Tender::Cash] = amount;
    return t;
}

// Six amounts in the order of the tenders.
Tenders tenders(const QList<double>& six)
{
    Tenders t;
    for (int i = 0; i < kTenderCount && i < six.size(); ++i)
        t.amount[size_t(i)] = six.at(i);
    return t;
}

// A member's sale paid `card` from the stored value and the rest in cash; answers its number.
QString sellByCard(const QStringList& scans, const QString& member, double card)
{
    QString doc = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
    for (const QString& code : scans) {
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = kCashier;
        in.price.goods = setFilterGoods(code, kWarehouse).rows.first();
        in.price.warehouseSn = kWarehouse;
        doc = selectGoods(in).line.docNumber;
    }
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = kCashier;
    sale.salespersonSn = QStringLiteral("100001");
    sale.warehouseSn = kWarehouse;
    sale.memberNumber = member;
    sale.tenders[Tender::StoredValue] = card;
    sale.tenders[Tender::Cash] = roundTo(basketAmountDue(doc, kCashier) - card, 2);
    return savePaidSale(sale).docNumber;
}

// What the sale and the return move, read the same way before and after.
struct Figures {
    QMap<QString, double> values;
    static Figures take(const QString& member = QString())
    {
        Figures f;
        QSqlQuery b =
            openSelect(QStringLiteral("select g_sn,t_ph,t_sl from jxc_tkc where ck_sn=? order by id"), {kWarehouse});
        while (b.next())
            f.values[QStringLiteral("batch ") + b.value(0).toString() + QLatin1Char('|') + b.value(1).toString()] =
                roundTo(b.value(2).toDouble(), 6);
        QSqlQuery k = openSelect(
            QStringLiteral("select g_sn,kc_sl,kc_zsl,kc_xssl from jxc_kcsp where ck_sn=? order by g_sn"), {kWarehouse});
        while (k.next())
            for (int i = 1; i <= 3; ++i)
                f.values[QStringLiteral("stock%1 ").arg(i) + k.value(0).toString()] = roundTo(k.value(i).toDouble(), 6);
        QSqlQuery g = openSelect(QStringLiteral("select g_sn,g_kc from jxc_goods order by g_sn"));
        while (g.next())
            f.values[QStringLiteral("goods ") + g.value(0).toString()] = roundTo(g.value(1).toDouble(), 6);
        f.values[QStringLiteral("cash")] = roundTo(
            num(QStringLiteral("select xj_ljje from jxc_xjyh where xj_kmmc=? order by xj_rq desc,id desc limit 1"),
                {s("现金")}),
            2);
        f.values[QStringLiteral("receivable")] =
            num(QStringLiteral("select kh_lwje from jxc_khxx where kh_sn='100001'"));
        if (!member.isEmpty()) {
            QSqlQuery m = openSelect(
                QStringLiteral("select hy_jf,hy_zjf,hy_zhje,hy_zje,hy_cs,hl_sn from jxc_hyxx where hy_bh=?"), {member});
            if (m.next()) {
                for (int i = 0; i < 5; ++i)
                    f.values[QStringLiteral("member%1").arg(i)] = roundTo(m.value(i).toDouble(), 6);
                f.values[QStringLiteral("level ") + m.value(5).toString()] = 1;
            }
        }
        return f;
    }
};

// Every row of the tables a confirmation writes, as text: equal before and after means nothing changed.
QString snapshot()
{
    QString out;
    for (const char* table : {"jxc_posxsd", "jxc_posxssp", "jxc_xsthd", "jxc_xsthsp", "jxc_hyxx", "jxc_xjyh",
                              "jxc_ysyfk", "jxc_fpdjb", "jxc_goodslist", "jxc_kcsp", "jxc_goods", "jxc_tkc",
                              "jxc_rklist", "jxc_cklist", "jxc_kcjs", "jxc_log", "jxc_user", "jxc_khxx"}) {
        QSqlQuery q = openSelect(QStringLiteral("select * from %1 order by id").arg(QLatin1String(table)));
        while (q.next()) {
            const QSqlRecord r = q.record();
            out += QLatin1String(table);
            for (int i = 0; i < r.count(); ++i)
                out += QLatin1Char('|') + valueText(r.value(i));
            out += QLatin1Char('\n');
        }
    }
    return out;
}

ReturnConfirmation confirmation(const QString& number, const SaleLoad& load, const Tenders& tenders,
                                const QString& op = kCashier)
{
    ReturnConfirmation c;
    c.returnNumber = number;
    c.operatorName = op;
    c.sale = load.sale;
    c.tenders = tenders;
    c.supervisor = QStringLiteral("店长");
    return c;
}

// Loads the sale into a new return of the current operator and answers the load.
SaleLoad loadNew(const QString& sale, const QString& op = kCashier)
{
    return loadSale(startReturn(op), sale, op);
}

} // namespace

class TstReturns : public QObject {
    Q_OBJECT

    void openShop(TestDb&)
    {
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 30, 0)));
        TestDb::loginAs(kCashier);
        loadSystemParams();
    }

  private Q_SLOTS:
    void cleanup() { Clock::clearFixed(); }

    // The sale search is a LIKE over numbers, names and card numbers: a key longer than any of
    // them is refused in Chinese before it reaches the database.
    void tooLongSaleSearch()
    {
        TestDb db;
        const QDate day(2026, 12, 11);
        try {
            searchSales({day, day, QString(100000, u'%')});
            QFAIL("a too long search must be refused");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), QString(u"查询内容太长，最多只能输入32个字，请重新输入！"_s));
        }
        QVERIFY(searchSales({day, day, QString(32, u'x')}).isEmpty());
    }

    // The refund is the lines' sum rounded up by one step of the payment decimals.
    void refundRounding_data()
    {
        QTest::addColumn<double>("lines");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("refund");
        QTest::newRow("0: a fraction takes the next unit") << 12.30 << 0 << 13.0;
        QTest::newRow("0: whole stays") << 12.00 << 0 << 12.0;
        QTest::newRow("1: tenths") << 12.34 << 1 << 12.4;
        QTest::newRow("2: cents") << 12.341 << 2 << 12.35;
        QTest::newRow("2: already cents") << 12.34 << 2 << 12.34;
        QTest::newRow("2: float noise is no fraction") << 0.1 + 0.2 << 2 << 0.3;
        QTest::newRow("3: one thousandth, not a cent") << 12.3411 << 3 << 12.342;
        QTest::newRow("4: one ten-thousandth") << 1.00001 << 4 << 1.0001;
        QTest::newRow("nothing") << 0.0 << 2 << 0.0;
    }
    void refundRounding()
    {
        QFETCH(double, lines);
        QFETCH(int, decimals);
        QFETCH(double, refund);
        QCOMPARE(roundRefund(lines, decimals), refund);
    }

    // The refund dialog's rules: negative tenders and a card above the refund are refused, the
    // card follows the refund, more than the refund is change.
    void refundForm()
    {
        RefundForm f = RefundForm::open(80, true);
        QCOMPARE(f.tenders[Tender::Cash], 80.0);
        QVERIFY(refundRefusal(f).isEmpty());
        f.tenders[Tender::Cash] = 100;
        QCOMPARE(f.changeText(), QString(u"20.00"_s));
        QVERIFY(refundRefusal(f).isEmpty());
        f.tenders[Tender::Cash] = 0;
        f.tenders[Tender::StoredValue] = 95;
        f.tenderChanged(Tender::StoredValue);
        QCOMPARE(f.tenders[Tender::StoredValue], 80.0);
        f.tenders[Tender::StoredValue] = 90; // set without the typing rule
        QVERIFY(!refundRefusal(f).isEmpty());
        f.tenders[Tender::StoredValue] = 50;
        QCOMPARE(refundRefusal(f), QString::fromUtf8(kMsgShortPayment));
        f.tenders[Tender::Cash] = 40;
        f.tenders[Tender::Bank] = -10;
        QCOMPARE(refundRefusal(f), QString::fromUtf8(kMsgNegativeTender));

        RefundForm noMember = RefundForm::open(80, false);
        noMember.tenders[Tender::StoredValue] = 10;
        QCOMPARE(refundRefusal(noMember), QString::fromUtf8(kMsgCardWithoutMember));
        noMember.tenderChanged(Tender::StoredValue);
        QCOMPARE(noMember.tenders[Tender::StoredValue], 0.0);
    }

    // The refund preset: the stored value first as far as the sale has it left, then the other
    // tenders in proportion to what each has left, cash last; what no tender has left is cash.
    void refundPreset_data()
    {
        QTest::addColumn<double>("refund");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QList<double>>("left"); // cash, stored value, bank, insurance, WeChat, Alipay
        QTest::addColumn<QList<double>>("preset");
        QTest::newRow("stored value first") << 115.2 << true << QList<double>{163.2, 200} << QList<double>{0, 115.2};
        QTest::newRow("what it has left, then cash")
            << 248.0 << true << QList<double>{163.2, 84.8} << QList<double>{163.2, 84.8};
        QTest::newRow("the sale's proportions")
            << 50.0 << false << QList<double>{100, 0, 60, 0, 40} << QList<double>{25, 0, 15, 0, 10};
        QTest::newRow("cash takes the cents")
            << 10.0 << false << QList<double>{10, 0, 10, 0, 0, 10} << QList<double>{3.34, 0, 3.33, 0, 0, 3.33};
        QTest::newRow("no cash on the sale: the cent goes to a card")
            << 10.0 << false << QList<double>{0, 0, 10, 0, 10, 10} << QList<double>{0, 0, 3.34, 0, 3.33, 3.33};
        QTest::newRow("no member: the stored value stays")
            << 30.0 << false << QList<double>{50, 50} << QList<double>{30};
        QTest::newRow("beyond every tender: cash") << 15.0 << true << QList<double>{10} << QList<double>{15};
    }
    void refundPreset()
    {
        QFETCH(double, refund);
        QFETCH(bool, member);
        QFETCH(QList<double>, left);
        QFETCH(QList<double>, preset);
        const Tenders got = presetRefund(refund, tenders(left), member);
        const Tenders want = tenders(preset);
        QCOMPARE(QList<double>(got.amount.begin(), got.amount.end()),
                 QList<double>(want.amount.begin(), want.amount.end()));
        const RefundForm f = RefundForm::open(refund, member, tenders(left));
        QCOMPARE(f.change(), 0.0);
        QVERIFY(refundRefusal(f).isEmpty());
    }

    // A sale paid partly from the stored value, returned in two parts: each refund goes back to
    // the stored value first and then to cash, never beyond what each took; the stored value is
    // credited back in full and no more cash goes out than came in. Cash beyond that is refused
    // until the cashier accepts it.
    void refundFollowsTheTenders()
    {
        TestDb db(TestDb::Demo);
        openShop(db);
        const QString member = QStringLiteral("8800002"); // no spending reward on the card
        const QString memberSn = getFirstValue(u"select hy_sn from jxc_hyxx where hy_bh=?"_s, {member});
        const double balanceBefore = num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {memberSn});
        const QString sale = sellByCard({kMeter, kBox, kPiece}, member, 200);
        const double paid = num(u"select pos_sfje from jxc_posxsd where gl_djh=?"_s, {sale});
        const double cashTaken = num(u"select pos_xj from jxc_posxsd where gl_djh=?"_s, {sale});
        QVERIFY(cashTaken > 0);
        QCOMPARE(num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {memberSn}), balanceBefore - 200);

        // First the box: within what the stored value paid, all of it goes back there.
        SaleLoad load = loadNew(sale);
        QList<ReturnLine> lines = returnLines(load.returnNumber, kCashier);
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < lines.size(); ++i)
            if (i != 1)
                deleteReturnLine(load.returnNumber, kCashier, lines[i].id);
        const double first = planRefund(load.returnNumber, kCashier).refund;
        QVERIFY(first > 0 && first < 200);
        RefundRoom room = refundRoom(sale);
        QCOMPARE(room.left[Tender::StoredValue], 200.0);
        QCOMPARE(room.left[Tender::Cash], cashTaken);
        RefundForm form = RefundForm::open(first, true, room.left);
        QCOMPARE(form.tenders[Tender::StoredValue], first);
        QCOMPARE(form.tenders[Tender::Cash], 0.0);
        PostedReturn posted = confirmReturn(confirmation(load.returnNumber, load, form.tenders));
        QCOMPARE(num(u"select pos_czk from jxc_posxsd where gl_djh=?"_s, {posted.returnNumber}), -first);
        QCOMPARE(num(u"select pos_xj from jxc_posxsd where gl_djh=?"_s, {posted.returnNumber}), 0.0);
        QCOMPARE(roundTo(num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {memberSn}), 2),
                 roundTo(balanceBefore - 200 + first, 2));

        // Then the rest: what the stored value has left, and the cash the sale took.
        load = loadNew(sale);
        QCOMPARE(returnLines(load.returnNumber, kCashier).size(), 2);
        const double second = planRefund(load.returnNumber, kCashier).refund;
        QCOMPARE(roundTo(first + second, 2), paid);
        room = refundRoom(sale);
        QCOMPARE(room.refunded[Tender::StoredValue], first);
        form = RefundForm::open(second, true, room.left);
        QCOMPARE(form.tenders[Tender::StoredValue], roundTo(200 - first, 2));
        QCOMPARE(form.tenders[Tender::Cash], cashTaken);
        QVERIFY(!form.cashAboveSale());

        // All of it in cash turns stored value into cash: asked, and refused without a Yes.
        RefundForm allCash = form;
        allCash.tenders = cash(second);
        QVERIFY(allCash.cashAboveSale());
        QCOMPARE(allCash.cashQuestion(),
                 s("现金退款 %1 元超过该销售单可退的现金 %2 元（销售收取的现金减去已退的现金），确定用现金退款吗？")
                     .arg(fmtNum(second, 2), fmtNum(cashTaken, 2)));
        const QString before = snapshot();
        try {
            confirmReturn(confirmation(load.returnNumber, load, allCash.tenders));
            QFAIL("more cash refunded than the sale took");
        } catch (const TillError& e) {
            QVERIFY2(e.message().contains(s("请重新确认退款")), qPrintable(e.message()));
        }
        QCOMPARE(snapshot(), before);

        posted = confirmReturn(confirmation(load.returnNumber, load, form.tenders));
        QCOMPARE(num(u"select pos_xj from jxc_posxsd where gl_djh=?"_s, {posted.returnNumber}), -cashTaken);
        // The stored value is back where it was before the sale; the cash out equals the cash in.
        QCOMPARE(roundTo(num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {memberSn}), 2), balanceBefore);
        QCOMPARE(roundTo(num(u"select sum(pos_xj) from jxc_posxsd a,jxc_xsthd b where a.gl_djh=b.gl_djh and "_s
                             u"b.gl_djhxs=?"_s,
                             {sale}),
                         2),
                 -cashTaken);
        room = refundRoom(sale);
        for (double left : room.left.amount)
            QCOMPARE(left, 0.0);

        // Accepted, more cash than the sale took goes out (a sale of its own, all to cash).
        const QString other = sellByCard({kMeter}, member, 100);
        load = loadNew(other);
        ReturnConfirmation c =
            confirmation(load.returnNumber, load, cash(planRefund(load.returnNumber, kCashier).refund));
        c.cashAboveSaleAccepted = true;
        const double balance = num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {memberSn});
        posted = confirmReturn(c);
        QCOMPARE(num(u"select pos_czk from jxc_posxsd where gl_djh=?"_s, {posted.returnNumber}), 0.0);
        QCOMPARE(num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {memberSn}), balance);
    }

    // A member's sale of three lines (a piece, a box of 100 and a meter) returned whole: every
    // table the posting writes, and everything back where it was before the sale.
    void wholeReturnRowByRow_data()
    {
        QTest::addColumn<QString>("lots"); // cs_cs032
        QTest::newRow("first-in-first-out lots") << u"1"_s;
        QTest::newRow("moving average only") << u"0"_s;
    }
    void wholeReturnRowByRow()
    {
        QFETCH(QString, lots);
        TestDb db(TestDb::Demo);
        openShop(db);
        params().cs_cs032 = lots;
        const QString member = QStringLiteral("8800001");
        const Figures before = Figures::take(member);
        const double sellerBefore = num(u"select u_xspl from jxc_user where u_sn='100001'"_s);

        Tenders paid;
        paid[Tender::Cash] = 200;
        paid[Tender::StoredValue] = 103;
        const QString sale = sell({kPiece, kBox, kMeter}, paid, 0.5, member);
        const double points = num(u"select pos_bcjf from jxc_posxsd where gl_djh=?"_s, {sale});
        QVERIFY(points > 0);
        QVERIFY(Figures::take(member).values != before.values);

        const QString number = startReturn(kCashier);
        QCOMPARE(number, QString(u"XT26121110001"_s));
        const SaleLoad load = loadSale(number, QStringLiteral(" ") + sale + QStringLiteral(" "), kCashier);
        QVERIFY2(load.refusal.isEmpty(), qPrintable(load.refusal));
        QCOMPARE(load.returnNumber, number);
        QCOMPARE(load.lines, 3);
        QCOMPARE(load.sale.memberNumber, member);
        QCOMPARE(load.sale.warehouseSn, kWarehouse);
        const QList<ReturnLine> lines = returnLines(number, kCashier);
        QCOMPARE(lines.size(), 3);
        for (const ReturnLine& l : lines)
            QCOMPARE(l.th_sl, l.th_zhje);

        const RefundPlan plan = planRefund(number, kCashier);
        QCOMPARE(plan.refund, 303.0); // what was paid, rounding-off and all
        QCOMPARE(plan.saleNumber, sale);

        Tenders back;
        back[Tender::Cash] = 200;
        back[Tender::StoredValue] = 103;
        const PostedReturn posted = confirmReturn(confirmation(number, load, back));
        QCOMPARE(posted.returnNumber, number);
        QCOMPARE(posted.refund, 303.0);
        QCOMPARE(posted.change, 0.0);

        // Return lines: handed over to the posted return, each pointing at its sold line.
        QCOMPARE(num(u"select count(*) from jxc_xsthsp where gl_djh=? and th_till=''"_s, {number}), 3.0);
        QCOMPARE(num(u"select count(*) from jxc_xsthsp where th_till<>''"_s), 0.0);
        QCOMPARE(roundTo(num(u"select sum(th_zje) from jxc_xsthsp where gl_djh=?"_s, {number}), 2), 303.0);
        QCOMPARE(num(u"select count(*) from jxc_xsthsp a,jxc_lsxssp b where a.th_lsid=b.id and b.gl_djh=? and "_s
                     u"a.th_sl=b.ls_sl and a.th_zhje=b.ls_sl and a.th_zsl=b.ls_zsl and a.g_sn=b.g_sn and a.gl_djh=?"_s,
                     {sale, number}),
                 3.0);

        // Return head.
        QSqlQuery h =
            openSelect(u"select gl_djhxs,hy_sn,kh_sn,ck_sn,u_sn,th_xsrq,th_yfje,th_sfje,th_fpje,a_name,"_s
                       u"th_status,th_checker,th_chkrq,th_jsfs,th_kmmc,th_qk,th_lr from jxc_xsthd where gl_djh=?"_s,
                       {number});
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toString(), sale);
        QCOMPARE(h.value(1).toString(), QString(u"100001"_s));
        QCOMPARE(h.value(2).toString(), QString(u"100001"_s));
        QCOMPARE(h.value(3).toString(), kWarehouse);
        QCOMPARE(h.value(4).toString(), QString(u"100001"_s));
        QCOMPARE(h.value(5).toString(), QString(u"2026-12-11"_s));
        QCOMPARE(h.value(6).toDouble(), -303.0);
        QCOMPARE(h.value(7).toDouble(), -303.0);
        QCOMPARE(h.value(8).toDouble(), -303.0);
        QCOMPARE(h.value(9).toString(), kCashier);
        QCOMPARE(h.value(10).toInt(), 1);
        QCOMPARE(h.value(11).toString(), s("店长")); // the supervisor who authorized it, not the cashier
        QCOMPARE(h.value(12).toString().left(10), QString(u"2026-12-11"_s));
        QCOMPARE(h.value(13).toString(), QString(u"1"_s));
        QCOMPARE(h.value(14).toString(), s("现金"));
        QCOMPARE(h.value(15).toDouble(), 1.0);
        const double lr = h.value(16).toDouble();
        // The profit taken back is the sale's (before the lots reprice the return's lines).
        QCOMPARE(roundTo(lr, 4),
                 roundTo(-num(u"select sum(ls_je-ls_zcb) from jxc_lsxssp where gl_djh=?"_s, {sale}), 4));

        // The negative POS document.
        QSqlQuery p =
            openSelect(u"select pos_yfje,pos_sfje,pos_xj,pos_czk,pos_yhk,pos_zlje,pos_mlje,pos_zffs,pos_bcjf,"_s
                       u"pos_jfye,hy_sn,pos_xsrq,a_name from jxc_posxsd where gl_djh=?"_s,
                       {number});
        QVERIFY(p.next());
        QCOMPARE(p.value(0).toDouble(), -303.0);
        QCOMPARE(p.value(1).toDouble(), -303.0);
        QCOMPARE(p.value(2).toDouble(), -200.0);
        QCOMPARE(p.value(3).toDouble(), -103.0);
        QCOMPARE(p.value(4).toDouble(), 0.0);
        QCOMPARE(p.value(5).toDouble(), 0.0);
        QCOMPARE(p.value(6).toDouble(), 0.0);
        QCOMPARE(p.value(7).toInt(), 1);
        QCOMPARE(p.value(8).toDouble(), -points);
        QCOMPARE(p.value(9).toDouble(), -num(u"select pos_jfye from jxc_posxsd where gl_djh=?"_s, {sale}));
        QCOMPARE(p.value(10).toString(), QString(u"100001"_s));
        QCOMPARE(p.value(11).toString(), QString(u"2026-12-11 10:30:00"_s));
        QCOMPARE(p.value(12).toString(), kCashier);
        QCOMPARE(num(u"select count(*) from jxc_posxssp where gl_djh=? and pos_sl<0 and pos_zje<0"_s, {number}), 3.0);
        QCOMPARE(roundTo(num(u"select sum(pos_zje) from jxc_posxssp where gl_djh=?"_s, {number}), 2), -303.0);
        QCOMPARE(num(u"select sum(pos_zsl) from jxc_posxssp where gl_djh=?"_s, {number}),
                 -num(u"select sum(pos_zsl) from jxc_posxssp where gl_djh=?"_s, {sale}));

        // Cash journal and receivables.
        QSqlQuery j = openSelect(
            u"select xj_je,xj_ljje,xj_dlx,xj_kmmc,xj_rq,a_name,xj_chk from jxc_xjyh where gl_djh=?"_s, {number});
        QVERIFY(j.next());
        QCOMPARE(j.value(0).toDouble(), -303.0);
        QCOMPARE(roundTo(j.value(1).toDouble(), 2), before.values.value(u"cash"_s));
        QCOMPARE(j.value(2).toString(), s("顾客退货"));
        QCOMPARE(j.value(3).toString(), s("现金"));
        QCOMPARE(j.value(4).toString(), QString(u"2026-12-11"_s));
        QCOMPARE(j.value(5).toString(), kCashier);
        QCOMPARE(j.value(6).toString(), QString(u"1"_s));
        QSqlQuery k = openSelect(
            u"select k_yfje,k_sfje,k_ljje,k_djlx,k_djtxt,k_type,k_fkfs from jxc_ysyfk where gl_djh=?"_s, {number});
        QVERIFY(k.next());
        QCOMPARE(k.value(0).toDouble(), -303.0);
        QCOMPARE(k.value(1).toDouble(), -303.0);
        QCOMPARE(k.value(2).toDouble(), before.values.value(u"receivable"_s));
        QCOMPARE(k.value(3).toString(), QString(u"XT"_s));
        QCOMPARE(k.value(4).toString(), s("顾客退货单"));
        QCOMPARE(k.value(5).toString(), QString(u"kh"_s));
        QCOMPARE(k.value(6).toString(), s("现金"));
        QCOMPARE(num(u"select count(*) from jxc_fpdjb where gl_djh=?"_s, {number}), 0.0); // cs_kp off

        // Goods ledger: 'xt' rows in base units, negative, priced and costed per base unit.
        QSqlQuery g = openSelect(
            u"select a.g_sn,a.gl_sl,a.gl_zje,a.gl_dj,a.gl_cbj,a.gl_zcb,a.gl_sysl,a.gl_kczje,a.gl_je,"_s
            u"a.gl_lr,a.gl_fdmc,a.ghs_sn,a.gl_checker,a.gl_chkrq,b.th_zsl,b.th_zje,b.th_dj,b.th_cbj,"_s
            u"b.g_zhxs,b.th_zcb,b.th_sl,b.th_je from jxc_goodslist a,jxc_xsthsp b where "_s
            u"a.gl_djh=b.gl_djh and a.g_sn=b.g_sn and a.t_ph=b.t_ph and a.gl_sysl=b.th_sl and a.gl_sl=-b.th_zsl and "_s
            u"a.gl_flag='xt' and a.gl_djh=? order by a.id"_s,
            {number});
        int rows = 0;
        while (g.next()) {
            ++rows;
            const double f = g.value(18).toDouble();
            QCOMPARE(g.value(1).toDouble(), -g.value(14).toDouble());
            QCOMPARE(g.value(2).toDouble(), -g.value(15).toDouble());
            QCOMPARE(roundTo(g.value(3).toDouble(), 6), roundTo(g.value(16).toDouble() / f, 6));
            QCOMPARE(roundTo(g.value(4).toDouble(), 6), roundTo(g.value(17).toDouble() / f, 6));
            QCOMPARE(g.value(5).toDouble(), -g.value(19).toDouble());
            QCOMPARE(g.value(6).toDouble(), g.value(20).toDouble());
            QCOMPARE(g.value(8).toDouble(), -g.value(21).toDouble());
            QCOMPARE(roundTo(g.value(9).toDouble(), 6), roundTo(g.value(19).toDouble() - g.value(21).toDouble(), 6));
            QCOMPARE(g.value(10).toString(), QString(u"99"_s));
            QCOMPARE(g.value(11).toString(), QString(u"100001"_s));
            QCOMPARE(g.value(12).toString(), kCashier);
            QCOMPARE(g.value(13).toString().left(10), QString(u"2026-12-11"_s));
        }
        QCOMPARE(rows, 3);
        QCOMPARE(roundTo(num(u"select sum(gl_zje) from jxc_goodslist where gl_djh=?"_s, {number}), 2), -303.0);

        if (lots == QLatin1String("1")) {
            // Each line a new lot, costed per base unit at the last purchase price.
            QSqlQuery r = openSelect(u"select a.gl_dj,a.gl_sl,a.gl_sysl,a.gl_zje,a.ck_sn,a.gl_kdrq,b.th_cbj,b.g_zhxs,"_s
                                     u"b.th_zsl,b.th_zcb from jxc_rklist a,jxc_xsthsp b where a.gl_djh=b.gl_djh and "_s
                                     u"a.id2=b.id and a.gl_flag='xt' and a.gl_djh=? order by a.id"_s,
                                     {number});
            int lotRows = 0;
            while (r.next()) {
                ++lotRows;
                QCOMPARE(roundTo(r.value(0).toDouble(), 6), roundTo(r.value(6).toDouble() / r.value(7).toDouble(), 6));
                QCOMPARE(r.value(1).toDouble(), r.value(8).toDouble());
                QCOMPARE(r.value(2).toDouble(), r.value(8).toDouble());
                QCOMPARE(roundTo(r.value(3).toDouble(), 6), roundTo(r.value(0).toDouble() * r.value(1).toDouble(), 6));
                QCOMPARE(r.value(4).toString(), kWarehouse);
                QCOMPARE(r.value(5).toString(), QString(u"2026-12-11"_s));
            }
            QCOMPARE(lotRows, 3);
            // The box and the piece are the same goods at one purchase price per base unit.
            QCOMPARE(num(u"select count(distinct round(gl_dj,6)) from jxc_rklist where gl_djh=? and g_sn='10000001'"_s,
                         {number}),
                     1.0);
        } else {
            // Without lots every line comes back at the cost it was sold at, per base unit.
            QCOMPARE(num(u"select count(*) from jxc_goodslist a,jxc_goodslist b where a.gl_djh=? and b.gl_djh=? and "_s
                         u"a.g_sn=b.g_sn and a.gl_sysl=b.gl_sysl and round(a.gl_cbj,6)=round(b.gl_cbj,6) and "_s
                         u"a.gl_sl=-b.gl_sl and a.gl_flag='xt' and b.gl_flag='xs'"_s,
                         {number, sale}),
                     3.0);
            QCOMPARE(num(u"select count(*) from jxc_rklist where gl_djh=?"_s, {number}), 0.0);
        }

        // Log, salesperson, month rows.
        QCOMPARE(getFirstValue(u"select log_note from jxc_log where log_note like ? order by id desc limit 1"_s,
                               {s("审核顾客退货单%")}),
                 s("审核顾客退货单%1，共3种商品").arg(number));
        QCOMPARE(getFirstValue(u"select a_name||':'||log_note from jxc_log order by id desc limit 1"_s),
                 s("%1:顾客退货：单号%2，原销售单%3，退款303，授权柜长：店长").arg(kCashier, number, sale));
        QCOMPARE(num(u"select u_xspl from jxc_user where u_sn='100001'"_s), sellerBefore + 3);
        QSqlQuery m =
            openSelect(u"select js_sl,js_zje from jxc_kcjs where ck_sn=? and js_rq='2026-12'"_s, {kWarehouse});
        QVERIFY(m.next());
        QCOMPARE(roundTo(m.value(0).toDouble(), 4),
                 roundTo(num(u"select sum(kc_sl) from jxc_kcsp where ck_sn=?"_s, {kWarehouse}), 4));

        // Stock, batches, cash balance and the member's points, spending, visits and stored value as before the sale.
        const Figures after = Figures::take(member);
        for (auto it = before.values.constBegin(); it != before.values.constEnd(); ++it)
            QVERIFY2(after.values.value(it.key()) == it.value(), qPrintable(QStringLiteral("%1: %2 before, %3 after")
                                                                                .arg(it.key())
                                                                                .arg(it.value())
                                                                                .arg(after.values.value(it.key()))));

        // The sale is returned in full now.
        const SaleLoad again = loadNew(sale);
        QCOMPARE(again.refusal, QString::fromUtf8(kMsgSaleFullyReturned));
    }

    // One of three units and one of two lines, then the rest; a sale paid with a rounding line.
    void partialReturns()
    {
        TestDb db(TestDb::Demo);
        openShop(db);
        params().cs_xsjgts = QStringLiteral("1"); // the rounding-off is a line of the pseudo goods
        const Figures before = Figures::take();
        // 3 syringes (1.50) and the meter (258.00), 0.30 written off: 259.20 paid.
        const QString sale = sell({kPiece, kPiece, kPiece, kMeter}, cash(259.2), 0.3);
        QCOMPARE(num(u"select count(*) from jxc_lsxssp where gl_djh=? and g_sn='00000000'"_s, {sale}), 1.0);

        SaleLoad load = loadNew(sale);
        QVERIFY(load.refusal.isEmpty());
        // Three scans of one batch are three lines; the rounding line is never loaded.
        QList<ReturnLine> lines = returnLines(load.returnNumber, kCashier);
        QCOMPARE(lines.size(), 4);
        for (const ReturnLine& l : lines)
            QVERIFY(l.g_sn != QLatin1String("00000000"));
        QCOMPARE(planRefund(load.returnNumber, kCashier).refund, 259.2);

        // Keep one syringe line and lower nothing else: delete the other two syringes and the meter.
        for (int i = 1; i < lines.size(); ++i)
            deleteReturnLine(load.returnNumber, kCashier, lines[i].id);
        lines = returnLines(load.returnNumber, kCashier);
        QCOMPARE(lines.size(), 1);
        QVERIFY_THROWS_EXCEPTION(TillError, setLineQuantity(load.returnNumber, kCashier, lines[0].id, 0));
        QVERIFY_THROWS_EXCEPTION(TillError, setLineQuantity(load.returnNumber, kCashier, lines[0].id, 2));
        // Its share of what was paid: 0.50 × 259.20 / 259.50, rounded up to the cent.
        RefundPlan plan = planRefund(load.returnNumber, kCashier);
        QCOMPARE(plan.linesTotal, 0.5);
        QCOMPARE(plan.refund, 0.5);
        PostedReturn first = confirmReturn(confirmation(load.returnNumber, load, cash(0.5)));
        QCOMPARE(first.refund, 0.5);

        // The rest: the two other syringes and the meter, of which one line is lowered to nothing
        // left over; a second load offers only what is left.
        load = loadNew(sale);
        QVERIFY(load.refusal.isEmpty());
        lines = returnLines(load.returnNumber, kCashier);
        QCOMPARE(lines.size(), 3);
        const PostedReturn second = confirmReturn(confirmation(load.returnNumber, load, cash(300)));
        // Together the returns refund exactly what was paid, and the lines, heads, ledger and journal agree.
        QCOMPARE(roundTo(first.refund + second.refund, 2), 259.2);
        QCOMPARE(second.change, roundTo(300 - second.refund, 2));
        for (const QString& n : {first.returnNumber, second.returnNumber}) {
            const double head = num(u"select th_sfje from jxc_xsthd where gl_djh=?"_s, {n});
            QCOMPARE(roundTo(num(u"select sum(th_zje) from jxc_xsthsp where gl_djh=?"_s, {n}), 2), -head);
            QCOMPARE(roundTo(num(u"select sum(gl_zje) from jxc_goodslist where gl_djh=?"_s, {n}), 2), head);
            QCOMPARE(num(u"select xj_je from jxc_xjyh where gl_djh=?"_s, {n}), head);
            QCOMPARE(num(u"select pos_sfje from jxc_posxsd where gl_djh=?"_s, {n}), head);
            QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_djh=? and g_sn='00000000'"_s, {n}), 0.0);
        }
        QCOMPARE(loadNew(sale).refusal, QString::fromUtf8(kMsgSaleFullyReturned));
        const Figures after = Figures::take();
        for (const QString& key : before.values.keys())
            if (key.startsWith(QLatin1String("batch")) || key.startsWith(QLatin1String("stock")) ||
                key.startsWith(QLatin1String("goods")) || key == QLatin1String("cash"))
                QVERIFY2(after.values.value(key) == before.values.value(key), qPrintable(key));
    }

    // A return made among the day's sales takes its place after them in the goods ledger where
    // sales keep their time: the running stock and moving average it leaves equal a full walk of
    // the goods' rows from the first, and the last row's stock is the warehouse's.
    void returnDatedAmongTheDaysSales_data()
    {
        QTest::addColumn<QString>("keepsTime");
        QTest::addColumn<QString>("returnDate");
        QTest::newRow("sales keep their time") << u"1"_s << u"2026-12-11 10:50:00"_s;
        QTest::newRow("sales dated by day") << u"0"_s << u"2026-12-11"_s;
    }
    void returnDatedAmongTheDaysSales()
    {
        QFETCH(QString, keepsTime);
        QFETCH(QString, returnDate);
        TestDb db(TestDb::Demo);
        openShop(db);
        params().cs_cs014 = keepsTime;
        const QString sale = sell({kPiece, kPiece, kPiece}, cash(10));
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 40, 0)));
        sell({kPiece, kPiece}, cash(10));
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 50, 0)));
        const SaleLoad load = loadNew(sale);
        QVERIFY(load.refusal.isEmpty());
        const QList<ReturnLine> lines = returnLines(load.returnNumber, kCashier);
        for (int i = 1; i < lines.size(); ++i)
            deleteReturnLine(load.returnNumber, kCashier, lines[i].id);
        const PostedReturn back = confirmReturn(confirmation(load.returnNumber, load, cash(0.5)));
        Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(11, 0, 0)));
        sell({kPiece}, cash(10));

        QCOMPARE(getFirstValue(u"select gl_kdrq from jxc_goodslist where gl_djh=?"_s, {back.returnNumber}), returnDate);
        const QString goods = getFirstValue(u"select g_sn from jxc_goodslist where gl_djh=?"_s, {sale});
        const auto rows = [&goods] {
            QStringList out;
            QSqlQuery q = openSelect(u"select id,gl_flag,gl_sqsl,gl_sqje,gl_pjjj,gl_kc,gl_kczje from jxc_goodslist "
                                     "where g_sn=? and ck_sn=? order by gl_kdrq,id"_s,
                                     {goods, kWarehouse});
            while (q.next()) {
                QStringList r;
                for (int c = 0; c < 7; ++c)
                    r << (c < 2 ? q.value(c).toString() : QString::number(toNum(q.value(c).toString()), 'f', 6));
                out << r.join(u' ');
            }
            return out;
        };
        const QStringList kept = rows();
        QVERIFY(kept.size() > 6);
        recalcMovingAverage(kept.first().section(u' ', 0, 0).toLongLong());
        QCOMPARE(rows(), kept);
        QCOMPARE(toNum(kept.last().section(u' ', 5, 5)),
                 num(u"select kc_sl from jxc_kcsp where g_sn=? and ck_sn=?"_s, {goods, kWarehouse}));
    }

    // A lowered line refunds its share; what is left of it can be returned later, and no more.
    void secondReturnLimitedToWhatIsLeft()
    {
        TestDb db(TestDb::Demo);
        openShop(db);
        params().cs_kc = QStringLiteral("1"); // the box batch need not hold 300 syringes
        // The box of 100 (45.00) three times as one line of quantity 3, and the meter.
        QString sale = newDocNumber(u"jxc_lsxsd"_s, u"gl_djh"_s, u"XS"_s);
        {
            const LookupResult r = setFilterGoods(kBox, kWarehouse);
            RingUpInput in;
            in.docNumber = sale;
            in.operatorName = kCashier;
            in.price.goods = r.rows.first();
            in.price.warehouseSn = kWarehouse;
            const RingUpResult added = selectGoods(in);
            QVERIFY(added.added());
            sale = added.line.docNumber;
            execSql(u"update jxc_lsxssp set ls_sl=3,ls_zje=ls_dj*ls_dzl*3 where id=?"_s, {added.line.id});
        }
        PaidSale ps;
        ps.docNumber = sale;
        ps.operatorName = kCashier;
        ps.salespersonSn = u"100001"_s;
        ps.warehouseSn = kWarehouse;
        ps.tenders = cash(135);
        savePaidSale(ps);

        SaleLoad load = loadNew(sale);
        QList<ReturnLine> lines = returnLines(load.returnNumber, kCashier);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].th_sl, 3.0);
        setLineQuantity(load.returnNumber, kCashier, lines[0].id, 1);
        lines = returnLines(load.returnNumber, kCashier);
        QCOMPARE(lines[0].th_sl, 1.0);
        QCOMPARE(lines[0].th_zje, 45.0);
        const PostedReturn first = confirmReturn(confirmation(load.returnNumber, load, cash(45)));
        // The returned box is 100 base units back in stock at its per-base-unit cost.
        QCOMPARE(num(u"select gl_sl from jxc_goodslist where gl_djh=? and gl_flag='xt'"_s, {first.returnNumber}),
                 -100.0);

        load = loadNew(sale);
        lines = returnLines(load.returnNumber, kCashier);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].th_sl, 2.0);   // what is left
        QCOMPARE(lines[0].th_zhje, 3.0); // the sold quantity, shown as it was
        try {
            setLineQuantity(load.returnNumber, kCashier, lines[0].id, 3);
            QFAIL("three boxes accepted where two are left");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), aboveReturnableMessage(2));
        }
        // A row changed behind the window's back is refused by the posting all the same.
        execSql(u"update jxc_xsthsp set th_sl=3 where id=?"_s, {lines[0].id});
        const QString before = snapshot();
        QVERIFY_THROWS_EXCEPTION(TillError, confirmReturn(confirmation(load.returnNumber, load, cash(135))));
        QCOMPARE(snapshot(), before);
        // A return nobody authorized is refused before anything is written.
        execSql(u"update jxc_xsthsp set th_sl=2 where id=?"_s, {lines[0].id});
        const QString unchanged = snapshot();
        ReturnConfirmation unauthorized = confirmation(load.returnNumber, load, cash(90));
        unauthorized.supervisor.clear();
        try {
            confirmReturn(unauthorized);
            QFAIL("a return without a supervisor must be refused");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), s("顾客退货需要柜长授权！"));
        }
        QCOMPARE(snapshot(), unchanged);
    }

    // Refusals: held orders and unknown numbers are no sale; a sale that released a recharge
    // bonus is refused and the return already loaded stays as it was.
    void refusedLoads()
    {
        TestDb db(TestDb::Demo);
        openShop(db);
        const QString sale = sell({kPiece, kMeter}, cash(258.5));
        const QString other = sell({kMeter}, cash(258));
        execSql(u"update jxc_posxsd set pos_zftype='1' where gl_djh=?"_s, {other});
        const QString held = QStringLiteral("XS26121119999");
        insertRow(
            u"jxc_posxsd"_s,
            {{u"gl_djh"_s, held}, {u"a_name"_s, kCashier}, {u"pos_note"_s, u"gd"_s}, {u"pos_xsrq"_s, u"2026-12-11"_s}});

        const QString number = startReturn(kCashier);
        const SaleLoad load = loadSale(number, sale, kCashier);
        QVERIFY(load.refusal.isEmpty());
        const QString rows = snapshot();

        const SaleLoad bonus = loadSale(number, other, kCashier);
        QCOMPARE(bonus.refusal, QString::fromUtf8(kMsgBonusSale));
        QVERIFY(!bonus.clearSaleFields);
        const SaleLoad none = loadSale(number, u"XS00000000000"_s, kCashier);
        QCOMPARE(none.refusal, QString::fromUtf8(kMsgSaleNotFound));
        QVERIFY(none.clearSaleFields);
        QCOMPARE(loadSale(number, held, kCashier).refusal, QString::fromUtf8(kMsgSaleNotFound));
        QCOMPARE(snapshot(), rows);
        QCOMPARE(returnLines(number, kCashier).size(), 2);

        // The return head of a posted return lists no lines to take back.
        const PostedReturn posted = confirmReturn(confirmation(number, load, cash(258.5)));
        const QString next = startReturn(kCashier);
        const SaleLoad xt = loadSale(next, posted.returnNumber, kCashier);
        QVERIFY(xt.refusal.isEmpty());
        QCOMPARE(xt.lines, 0);
    }

    // Two tills of one operator return the same sale at the same moment: both load it, one
    // posts, the other is refused inside its transaction and keeps its rows. Neither sees,
    // deletes or posts the other's rows.
    void twoTillsReturnTheSameSale()
    {
        TestDb db(TestDb::Demo);
        openShop(db);
        const QString sale = sell({kPiece, kBox, kMeter}, cash(303.5));
        const Figures sold = Figures::take();

        struct Outcome {
            QString number, refusal, otherRowsSeen;
            int lines = 0;
            bool posted = false;
        };
        Outcome outcome[2];
        std::barrier started(2), loaded(2), done(2);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                const QString connection = QStringLiteral("till%1").arg(t);
                Db::openExtra(connection);
                Db::useForThisThread(connection);
                Session own;
                own.curUserName = kCashier;
                own.curUserSn = QStringLiteral("100002");
                own.tillId = QStringLiteral("till-%1").arg(t);
                useSessionForThisThread(&own);
                Outcome& o = outcome[t];
                try {
                    QString number = startReturn(kCashier);
                    started.arrive_and_wait();
                    const SaleLoad load = loadSale(number, sale, kCashier);
                    o.number = load.returnNumber;
                    o.lines = returnLines(o.number, kCashier).size();
                    loaded.arrive_and_wait();
                    // The other till's rows: out of reach of this till's routines.
                    const Outcome& other = outcome[1 - t];
                    if (!returnLines(other.number, kCashier).isEmpty() && other.number != o.number)
                        o.otherRowsSeen = other.number;
                    try {
                        confirmReturn(confirmation(o.number, load, cash(303.5)));
                        o.posted = true;
                    } catch (const TillError& e) {
                        o.refusal = e.message();
                    }
                } catch (const std::exception& e) {
                    o.refusal = QStringLiteral("fault: ") + QString::fromLocal8Bit(e.what());
                }
                done.arrive_and_wait();
                useSessionForThisThread(nullptr);
                Db::useForThisThread(QString());
                QSqlDatabase::database(connection, false).close();
                QSqlDatabase::removeDatabase(connection);
            }));
            threads.back()->start();
        }
        for (auto& th : threads)
            QVERIFY(th->wait(120000));

        QVERIFY(outcome[0].number != outcome[1].number);
        QCOMPARE(outcome[0].lines, 3);
        QCOMPARE(outcome[1].lines, 3);
        QVERIFY(outcome[0].otherRowsSeen.isEmpty());
        QVERIFY(outcome[1].otherRowsSeen.isEmpty());
        QVERIFY2(int(outcome[0].posted) + int(outcome[1].posted) == 1,
                 qPrintable(outcome[0].refusal + QLatin1String(" / ") + outcome[1].refusal));
        const Outcome& refused = outcome[0].posted ? outcome[1] : outcome[0];
        QVERIFY2(refused.refusal.contains(s("可退数量")), qPrintable(refused.refusal));
        // One return posted; the refused till's rows still wait under its number.
        QCOMPARE(num(u"select count(*) from jxc_xsthd"_s), 1.0);
        QCOMPARE(num(u"select count(*) from jxc_xsthsp where gl_djh=? and th_till<>''"_s, {refused.number}), 3.0);
        QCOMPARE(Figures::take().values.value(u"goods 10000024"_s), sold.values.value(u"goods 10000024"_s) + 1);
    }

    // A failure at the last step (the month rows) leaves the database exactly as before and the
    // rows ready to be confirmed again.
    void injectedFailureLeavesNothing()
    {
        TestDb db(TestDb::Demo);
        openShop(db);
        const QString sale = sell({kPiece, kMeter}, cash(258.5), 0, QStringLiteral("8800003"));
        const SaleLoad load = loadNew(sale);
        QVERIFY(load.refusal.isEmpty());
        if (db.postgres()) {
            execSql(u"create function till_test_fail() returns trigger as $$ begin raise exception 'injected'; end; "_s
                    u"$$ language plpgsql"_s);
            execSql(u"create trigger till_test_fail before update on jxc_kcjs for each row execute function "_s
                    u"till_test_fail()"_s);
        } else {
            execSql(
                u"create trigger till_test_fail before update on jxc_kcjs begin select raise(abort,'injected'); end"_s);
        }
        const QString before = snapshot();
        QVERIFY_THROWS_EXCEPTION(TillError, confirmReturn(confirmation(load.returnNumber, load, cash(258.5))));
        QCOMPARE(snapshot(), before);
        QCOMPARE(returnLines(load.returnNumber, kCashier).size(), 2);

        execSql(u"drop trigger till_test_fail"_s + QString(db.postgres() ? u" on jxc_kcjs"_s : u""_s));
        const PostedReturn posted = confirmReturn(confirmation(load.returnNumber, load, cash(258.5)));
        QCOMPARE(posted.refund, 258.5);
        QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_djh=?"_s, {posted.returnNumber}), 2.0);
    }
};

QTEST_GUILESS_MAIN(TstReturns)
#include "tst_returns.moc"
