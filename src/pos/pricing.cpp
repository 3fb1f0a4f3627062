// Price, discount and cost of a new basket line, and the expiry rule for a chosen batch.
#include "pos/pricing.h"

#include <QDateTime>
#include <QSqlQuery>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/params.h"
#include "ledgers/stockengine.h"

namespace till {

// checkExpiry hands one of these two texts back in ExpiryCheck::message: the refusal when expired
// batches are refused, the question otherwise.
const char* const kExpiredRefuseText = "该批次商品已经过期，不能销售！";
const char* const kExpiredAskText = "该批次商品已经过期，确定继续销售吗?";

bool batchExpired(const QString& t_ph, const QString& t_yxq)
{
    // A batch without a number or an expiry, or with the zero month "0000-00", never counts as
    // expired, so checkExpiry answers Ok for it.
    if (t_ph.isEmpty() || t_yxq.isEmpty() || t_yxq == QLatin1String("0000-00"))
        return false;
    // "2024-05" > "2024-04-30" but not > "2024-05-31": the batch sells through its expiry month.
    return Clock::today().toString(QStringLiteral("yyyy-MM")) > t_yxq;
}

ExpiryCheck checkExpiry(const QString& t_ph, const QString& t_yxq)
{
    ExpiryCheck r;
    // A batch that is not expired keeps the default Ok verdict with an empty message.
    if (!batchExpired(t_ph, t_yxq))
        return r;
    if (params().expiredBatchesRefused()) {
        r.verdict = ExpiryVerdict::Refuse;
        r.message = QString::fromUtf8(kExpiredRefuseText);
    } else {
        r.verdict = ExpiryVerdict::Ask;
        r.message = QString::fromUtf8(kExpiredAskText);
    }
    return r;
}

double numberOrThrow(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Spaces around the number are tolerated, but an empty or blank text fails the conversion and
    // throws rather than reading as 0.
    if (!ok)
        throw TillError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

namespace {

// A unit without a usable factor counts as the base unit: a zero factor would sell without
// taking anything out of stock.
double factorFromText(const QString& v)
{
    const double k = toNum(v);
    // Any factor of 0 or below, e.g. from "0" or "-3", becomes 1, and "12" stays 12.
    return k > 0 ? k : 1.0;
}

QString noteFromText(const QString& note)
{
    // Empty stays empty; otherwise a space goes in front, e.g. "red" gives " red".
    return note.isEmpty() ? QString() : QLatin1Char(' ') + note;
}

} // namespace

double unitFactor(const QString& goodsSn, const QString& unit)
{
    // A separate lookup, which priceLine makes only when its combined read found no goods row.
    return factorFromText(
        getFirstValue(QStringLiteral("select g_zhxs from jxc_goodsdw where g_sn=? and dw_name=?"), {goodsSn, unit}));
}

QString barcodeNote(const QString& goodsSn, const QString& barcode)
{
    return noteFromText(
        getFirstValue(QStringLiteral("select g_tmbz from jxc_goodstm where g_sn=? and g_sptm=?"), {goodsSn, barcode}));
}

namespace {

QString roundedPrice(const QString& v)
{
    // Rounds to the price decimals cs_xsws and gives the result as text, e.g. 16.994 at 2 decimals
    // gives 16.99.
    return numText(roundTo(toNum(v), params().cs_xsws));
}

// The customer's type ("1000" unless customer price levels are on) and the price column it reads.
QString customerType(const QString& customerSn)
{
    if (!params().customerPriceLevels())
        return QStringLiteral("1000");
    return getFirstValue(QStringLiteral("select kt_sn from jxc_khxx where kh_sn=?"), {customerSn});
}

QString levelColumn(const QString& type)
{
    // The fourth character of the type picks the level: e.g. type "1003" reads g_sj3. Because of
    // this, the text spliced into the query is always g_sj or one of g_sj1 to g_sj5.
    if (type == QLatin1String("1000") || type.size() < 4)
        return QStringLiteral("g_sj");
    // Only the five level columns exist; any other type reads the plain sale price.
    const QChar level = type.at(3);
    if (level >= QLatin1Char('1') && level <= QLatin1Char('5'))
        return QStringLiteral("g_sj") + level;
    return QStringLiteral("g_sj");
}

QString levelPrice(const QString& type, const QString& goodsSn)
{
    return getFirstValue(QStringLiteral("select %1 from jxc_goods where g_sn=?").arg(levelColumn(type)), {goodsSn});
}

// "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm" or a bare date (its midnight); invalid otherwise.
QDateTime parseMoment(const QString& text)
{
    const QString t = text.trimmed();
    // The formats are tried in order and the first valid parse wins, including the ISO form with a
    // "T" between date and time.
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    // When no full format matches, only the first ten characters are read as a date, so
    // "2024-05-01 xyz" still gives that day's midnight.
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

} // namespace

QString lastSalePrice(const QString& customerSn, const QString& goodsSn)
{
    // The customer's newest quoted price in jxc_khbj wins. Without one, cs_xsdj decides what
    // follows, and the goods' g_sj is the last fallback.
    QString v =
        getFirstValue(QStringLiteral("select kb_bj from jxc_khbj where g_sn=? and kh_sn=? order by id desc limit 1"),
                      {goodsSn, customerSn});
    if (v.isEmpty()) {
        const QString xsdj = params().cs_xsdj;
        if (xsdj == QLatin1String("1")) {
            // The customer's latest non-gift line in the goods' own unit from a sale with
            // ls_status 1, newest sale date first, then the newest line.
            v = getFirstValue(QStringLiteral("select a.ls_dj from jxc_lsxssp a,jxc_lsxsd b,jxc_goods c "
                                             "where a.gl_djh=b.gl_djh and a.g_sn=c.g_sn and a.dw_name=c.dw_name "
                                             "and b.ls_status=1 and a.t_zp='' and b.kh_sn=? and a.g_sn=? "
                                             "order by b.ls_xsrq desc,a.id desc limit 1"),
                              {customerSn, goodsSn});
            if (v.isEmpty())
                v = levelPrice(customerType(customerSn), goodsSn);
        } else if (xsdj == QLatin1String("0")) {
            const QString type = customerType(customerSn);
            // Type "1000" is skipped because its column is g_sj, the same price the final fallback
            // reads.
            if (type != QLatin1String("1000"))
                v = levelPrice(type, goodsSn);
        }
    }
    if (v.isEmpty())
        v = getFirstValue(QStringLiteral("select g_sj from jxc_goods where g_sn=?"), {goodsSn});
    return roundedPrice(v);
}

QString lastSalePriceForUnit(const QString& customerSn, const QString& goodsSn, const QString& unit)
{
    QString v;
    // Unlike lastSalePrice, no quoted price is read, and only lines sold in `unit` count.
    if (params().cs_xsdj == QLatin1String("1"))
        v = getFirstValue(QStringLiteral("select a.ls_dj from jxc_lsxssp a,jxc_lsxsd b where a.gl_djh=b.gl_djh "
                                         "and a.dw_name=? and a.t_zp='' and b.ls_status=1 and b.kh_sn=? and a.g_sn=? "
                                         "order by b.ls_xsrq desc,a.id desc limit 1"),
                          {unit, customerSn, goodsSn});
    // Without a past price, the unit's own row in jxc_goodsdw gives the customer's level column,
    // not jxc_goods.
    if (v.isEmpty())
        v = getFirstValue(QStringLiteral("select %1 from jxc_goodsdw where g_sn=? and dw_name=?")
                              .arg(levelColumn(customerType(customerSn))),
                          {goodsSn, unit});
    return roundedPrice(v);
}

PricedLine priceLine(const PriceInput& in)
{
    const GoodsCandidate& g = in.goods;
    const SystemParams& p = params();
    PricedLine r;
    // A member is any non-empty member number. Member day is on only when the parameter is exactly
    // "1".
    const bool member = !in.memberNo.isEmpty();
    const bool memberDay = p.memberDay == QLatin1String("1");
    const QString today = todayText();
    // The goods' special-price and cost columns, the unit's factor, the barcode's note, the level
    // discount and the two cost lookups, in one read.
    QString levelDiscount = QStringLiteral("null");
    // The arguments are appended in the order their placeholders appear in the select: unit and
    // barcode, the level discount's key if any, the ledger's warehouse and day, the stock
    // warehouse, and finally g_sn.
    QVariantList args{g.dwname, g.sptm};
    // On member day the level discount column stays null, so no level discount is read that day.
    if (!memberDay) {
        if (member && !in.memberLevel.isEmpty()) {
            levelDiscount =
                QStringLiteral("(select x.hl_dxzk from jxc_dxdz x where x.hl_sn=? and x.g_sn=a.g_sn limit 1)");
            args << in.memberLevel;
        } else if (member) {
            levelDiscount = QStringLiteral("(select x.hl_dxzk from jxc_dxdz x,jxc_hyxx y where x.hl_sn=y.hl_sn and "
                                           "y.hy_bh=? and x.g_sn=a.g_sn limit 1)");
            args << in.memberNo;
        } else {
            levelDiscount =
                QStringLiteral("(select x.hl_dxzk from jxc_dxdz x where x.hl_sn='' and x.g_sn=a.g_sn limit 1)");
        }
    }
    // The cost lookups costFrom would make one after the other: the goods ledger's last average up to
    // today (unless the parameters skip it), else the warehouse stock row's cost.
    const bool skipLedger = p.costSkipsGoodsLedger();
    const QString stockCost =
        QStringLiteral("(select k.kc_cbj from jxc_kcsp k where k.ck_sn=? and k.g_sn=a.g_sn limit 1)");
    const QString cost =
        skipLedger ? stockCost
                   : QStringLiteral("coalesce((select l.gl_pjjj from jxc_goodslist l where l.ck_sn=? and l.g_sn=a.g_sn "
                                    "and l.gl_kdrq<=? order by l.gl_kdrq desc,l.id desc limit 1),%1)")
                         .arg(stockCost);
    if (!skipLedger)
        args << in.warehouseSn << today;
    // These two arguments fill the stock-cost subquery and the outer where clause, which come last
    // in the query.
    args << in.warehouseSn << g.g_sn;
    QSqlQuery s = openSelect(QStringLiteral("select g_tjsp,g_tjqx,g_ks,g_js,g_tj,g_hyj,g_gdcbj,g_jj,g_pjjj,"
                                            "(select d.g_zhxs from jxc_goodsdw d where d.g_sn=a.g_sn and d.dw_name=?),"
                                            "(select t.g_tmbz from jxc_goodstm t where t.g_sn=a.g_sn and t.g_sptm=?),"
                                            "%1,%2 from jxc_goods a where a.g_sn=?")
                                 .arg(levelDiscount, cost),
                             args);
    const bool found = s.next();
    // Columns 0 to 5 hold the special-price fields, 9 the factor, 10 the note, 11 the level
    // discount and 12 the cost. costColumns reads the cost columns from column 6 on.
    GoodsCostColumns costs = costColumns(s, found, 6);
    if (found) {
        costs.lookedUp = true;
        (skipLedger ? costs.stock : costs.ledger) = valueText(s.value(12));
    }

    // With extra sale units off the factor stays 1. The barcode note is only kept for a line in
    // the base unit.
    if (p.extraSaleUnits()) {
        r.unitFactor = found ? factorFromText(valueText(s.value(9))) : unitFactor(g.g_sn, g.dwname);
        if (r.unitFactor == 1.0)
            r.barcodeNote = found ? noteFromText(valueText(s.value(10))) : barcodeNote(g.g_sn, g.sptm);
    }

    double price = g.g_sj;
    r.retailPrice = g.g_lsj;
    if (p.cs_xsdj == QLatin1String("1"))
        price = toNum(lastSalePrice(in.customerSn, g.g_sn));
    // A line in an extra unit replaces both the goods' price and the customer's last price with
    // the unit's retail price and the unit's own proposal.
    if (r.unitFactor != 1.0) {
        r.retailPrice = toNum(getFirstValue(QStringLiteral("select g_lsj from jxc_goodsdw where dw_name=? and g_sn=?"),
                                            {g.dwname, g.g_sn}));
        price = toNum(lastSalePriceForUnit(in.customerSn, g.g_sn, g.dwname));
    }

    double q = 1;
    if (memberDay) {
        // Member day: the day's discount (or the goods' own) for members, nothing for others;
        // special prices and level discounts rest that day.
        if (member) {
            // Members start from the day's rate jf_hyrzk. A goods flagged for member day with a
            // rate other than 0 or 1 uses its own rate instead. Non-members keep 1.
            q = numberOrThrow(p.jf_hyrzk);
            const double d = toNum(
                getFirstValue(QStringLiteral("select g_dzll from jxc_goods where g_hyrdz<>0 and g_sn=?"), {g.g_sn}));
            if (d > 0 && d != 1.0)
                q = d;
        }
    } else {
        bool special = false;
        double sp = 0, mp = 0;
        // A special price applies only when g_tjsp is set. With g_tjqx 0 it has no time limit;
        // otherwise now must lie inclusively between two parseable bounds.
        if (found && s.value(0).toInt() != 0) {
            if (s.value(1).toInt() == 0) {
                special = true;
            } else {
                const QDateTime now = Clock::now();
                const QDateTime from = parseMoment(valueText(s.value(2)));
                const QDateTime to = parseMoment(valueText(s.value(3)));
                special = from.isValid() && to.isValid() && from <= now && now <= to;
            }
            if (special) {
                sp = s.value(4).toDouble();
                mp = s.value(5).toDouble();
            }
        }

        // The same level-discount lookup as the combined read, made separately when no goods row
        // was found.
        QString ld;
        if (found)
            ld = valueText(s.value(11));
        else if (member && !in.memberLevel.isEmpty())
            ld = getFirstValue(QStringLiteral("select hl_dxzk from jxc_dxdz where hl_sn=? and g_sn=?"),
                               {in.memberLevel, g.g_sn});
        else if (member)
            ld = getFirstValue(QStringLiteral("select a.hl_dxzk from jxc_dxdz a,jxc_hyxx b where a.hl_sn=b.hl_sn "
                                              "and b.hy_bh=? and a.g_sn=?"),
                               {in.memberNo, g.g_sn});
        else
            ld = getFirstValue(QStringLiteral("select hl_dxzk from jxc_dxdz where hl_sn='' and g_sn=?"), {g.g_sn});

        // Later steps win: the member rate, then the goods' own rate when the rate is still 1 and
        // the goods is not a member-day goods, then the level discount. E.g. member 0.9 with goods
        // 0.8 gives 0.9, and a level row of 0.7 gives 0.7.
        if (member)
            q = numberOrThrow(in.memberDiscount);
        if (g.g_dzll != 1.0 && q == 1.0 && !g.g_hyrdz)
            q = g.g_dzll;
        if (!ld.isEmpty())
            q = toNum(ld);

        // The special prices apply only without a level discount: g_hyj for members, g_tj for
        // others. A 0 means no special price. The discount resets to 1 because the price itself is
        // lowered.
        if (special && ld.isEmpty()) {
            // Special and member prices are per base unit: a line in an extra unit holds K of them.
            const auto perUnit = [&](double basePrice) {
                // E.g. g_hyj 2.5 with a unit factor of 12 and 2 decimals gives 30.00 per unit.
                return r.unitFactor == 1.0 ? basePrice : roundTo(basePrice * r.unitFactor, p.cs_xsws);
            };
            if (member && mp != 0) {
                price = perUnit(mp);
                q = 1;
            } else if (!member && sp != 0) {
                price = perUnit(sp);
                q = 1;
            }
        }
    }
    // A zero or negative rate, such as a level discount of "0", falls back to no discount.
    if (q <= 0)
        q = 1;
    r.price = price;
    r.discount = q;
    r.cost = costFrom(costs, g.g_sn, in.warehouseSn, today);
    return r;
}

} // namespace till
