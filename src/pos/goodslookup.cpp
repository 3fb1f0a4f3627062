// Goods lookup of the selling window: the entry-box rules and the batch candidates of a typed or scanned text.
#include "pos/goodslookup.h"

#include <QSqlQuery>
#include <algorithm>

#include "core/cleantext.h"
#include "core/error.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "database/params.h"
#include "pos/pricing.h"

namespace till {

const char* const kCandidateCaptions[13] = {"商品编号", "商品名称", "单位",     "商品规格", "注册证号",
                                            "生产厂商", "售价",     "当前库存", "生产批号", "生产日期",
                                            "有效期至", "UDI编号",  "灭菌批号"};
const char* const kNoWarehouseText = "请添加仓库信息！";
const char* const kNothingFoundText = "仓库里没有所查询的商品信息，请重新输入！";

bool isSwallowedEntryChar(QChar c)
{
    switch (c.unicode()) {
    case 0x21:
    case 0x22:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x2C:
    case 0x3D:
    case 0x3F:
    case 0x40:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x5E:
        return true;
    default:
        return false;
    }
}

QString filterEntryText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (isSwallowedEntryChar(c))
            continue;
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 0x20);
        out.append(c);
    }
    return out;
}

QString entryKey(const QString& boxText)
{
    QString key = boxText.trimmed();
    const int comma = key.indexOf(QStringLiteral("，"));
    if (comma >= 0)
        key = key.left(comma).trimmed();
    return key;
}

namespace {

// Candidate columns; the unit and barcode depend on the path. Columns are listed (not a.*) so the
// row reads the same on both backends.
QString candidateHead(const QString& unitExpr, const QString& barcodeExpr, bool distinct)
{
    return QStringLiteral("select %1a.g_sn,a.g_name,%2 as dwname,a.gg_name,a.color_name,a.g_sccs,a.g_sj,c.t_sl,"
                          "c.t_ph,c.t_scrq,c.t_yxq,c.t_udi,c.t_mjph,%3 as sptm,a.dw_name,a.g_lsj,a.g_dzll,a.g_hyrdz ")
        .arg(distinct ? QStringLiteral("distinct ") : QString(), unitExpr, barcodeExpr);
}

GoodsCandidate readCandidate(const QSqlQuery& q, int at)
{
    GoodsCandidate c;
    c.g_sn = valueText(q.value(at + 0));
    c.g_name = valueText(q.value(at + 1));
    c.dwname = valueText(q.value(at + 2));
    c.gg_name = valueText(q.value(at + 3));
    c.color_name = valueText(q.value(at + 4));
    c.g_sccs = valueText(q.value(at + 5));
    c.g_sj = q.value(at + 6).toDouble();
    c.t_sl = q.value(at + 7).toDouble();
    c.t_ph = valueText(q.value(at + 8));
    c.t_scrq = valueText(q.value(at + 9));
    c.t_yxq = valueText(q.value(at + 10));
    c.t_udi = valueText(q.value(at + 11));
    c.t_mjph = valueText(q.value(at + 12));
    c.sptm = valueText(q.value(at + 13));
    c.dw_name = valueText(q.value(at + 14));
    c.g_lsj = q.value(at + 15).toDouble();
    c.g_dzll = q.value(at + 16).toDouble();
    c.g_hyrdz = q.value(at + 17).toInt() != 0;
    return c;
}

QList<GoodsCandidate> readCandidates(QSqlQuery q)
{
    QList<GoodsCandidate> rows;
    while (q.next())
        rows.append(readCandidate(q, 0));
    return rows;
}

} // namespace

int goodsKeyLength()
{
    return std::max({textWidth(QStringLiteral("jxc_goods"), QStringLiteral("g_name")),
                     textWidth(QStringLiteral("jxc_goods"), QStringLiteral("g_sptm")),
                     textWidth(QStringLiteral("jxc_goods"), QStringLiteral("g_sn"))});
}

int bindableRow(const QList<GoodsCandidate>& rows)
{
    if (rows.isEmpty())
        return 0;
    // Rows come per goods, earliest expiry first: the first goods' rows are the ones a scan means.
    // Selling an expired batch while a valid one is on the shelf is never what the cashier wants.
    const QString& goods = rows.first().g_sn;
    const QString& unit = rows.first().dwname;
    int withoutStock = -1;
    for (int i = 0; i < rows.size() && rows.at(i).g_sn == goods; ++i) {
        const GoodsCandidate& c = rows.at(i);
        if (c.dwname != unit || batchExpired(c.t_ph, c.t_yxq))
            continue;
        if (c.t_sl > 0)
            return i;
        if (withoutStock < 0)
            withoutStock = i;
    }
    return withoutStock >= 0 ? withoutStock : 0;
}

LookupResult setFilterGoods(const QString& key, const QString& warehouseSn)
{
    if (warehouseSn.isEmpty())
        throw TillError(QString::fromUtf8(kNoWarehouseText));
    // Nothing longer than the longest text it is compared with (the goods name) can match.
    checkSearchKey(key, goodsKeyLength());
    LookupResult r;
    if (key.isEmpty())
        return r;

    // Without "selling without stock" only batches with stock are offered; earliest expiry first.
    const QString stock = params().negativeStockAllowed() ? QString() : QStringLiteral(" and c.t_sl>0");
    const QString tail = stock + QStringLiteral(" order by a.g_sn,c.t_yxq");
    // "cross join" keeps the barcode's table as the outer loop on SQLite whatever statistics the
    // shop file has (without them the warehouse's batch index looked cheaper and every batch was
    // read); PostgreSQL plans it like any inner join.
    const QString live = QStringLiteral(" a.g_sn=c.g_sn and a.g_sn<>'00000000' and a.g_jy=0 and c.ck_sn=? ");

    // The barcode paths in one read, each part tagged with its path, the first path that finds rows
    // winning: a unit's own barcode (that unit), one of the goods' extra barcodes (the base unit), the
    // main barcode (every batch).
    QStringList parts;
    QVariantList args;
    if (params().extraSaleUnits()) {
        parts << QStringLiteral("select 1 as path,") +
                     candidateHead(QStringLiteral("d.dw_name"), QStringLiteral("d.g_sptm"), false).mid(7) +
                     QStringLiteral("from jxc_goodsdw d cross join jxc_goods a cross join jxc_tkc c where") + live +
                     QStringLiteral("and a.g_sn=d.g_sn and d.g_sptm=?") + stock;
        args << warehouseSn << key;
    }
    parts << QStringLiteral("select 2 as path,") +
                 candidateHead(QStringLiteral("a.dw_name"), QStringLiteral("d.g_sptm"), false).mid(7) +
                 QStringLiteral("from jxc_goodstm d cross join jxc_goods a cross join jxc_tkc c where") + live +
                 QStringLiteral("and a.g_sn=d.g_sn and d.g_sptm=?") + stock;
    parts << QStringLiteral("select distinct 3 as path,") +
                 candidateHead(QStringLiteral("a.dw_name"), QStringLiteral("a.g_sptm"), false).mid(7) +
                 QStringLiteral("from jxc_goods a cross join jxc_tkc c where") + live +
                 QStringLiteral("and a.g_sptm=?") + stock;
    args << warehouseSn << key << warehouseSn << key;
    int path = 0;
    {
        // Per path by goods, earliest expiry first (columns 2 and 12 are a.g_sn and c.t_yxq).
        QSqlQuery q = openSelect(parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by 1,2,12"), args);
        while (q.next()) {
            const int p = q.value(0).toInt();
            if (path != 0 && p != path)
                break;
            path = p;
            r.rows.append(readCandidate(q, 1));
        }
    }
    if (path == 1 || path == 2) {
        r.path = path == 1 ? LookupPath::UnitBarcode : LookupPath::ExtraBarcode;
        // One batch of the barcode's goods, as the single-row query always gave, now chosen by expiry.
        r.rows = {r.rows.at(bindableRow(r.rows))};
        r.exactBarcode = true;
        return r;
    }
    if (path == 3) {
        r.path = LookupPath::MainBarcode;
        r.pickRow = bindableRow(r.rows);
        r.exactBarcode = true;
        return r;
    }
    // Some goods has the text as its barcode, though no batch of it can be sold here.
    r.exactBarcode =
        !getFirstValue(QStringLiteral("select g_sptm from jxc_goods where g_sptm=? limit 1"), {key}).isEmpty();
    // Anything containing the text; % and _ typed by the cashier match themselves.
    const QString like = likeContains(key);
    const QString esc = QString::fromLatin1(kLikeEscape);
    r.rows =
        readCandidates(openSelect(candidateHead(QStringLiteral("a.dw_name"), QStringLiteral("a.g_sptm"), true) +
                                      QStringLiteral("from jxc_goods a cross join jxc_tkc c where") + live +
                                      QStringLiteral("and (a.g_sn like ?%1 or a.g_name like ?%1 or a.g_jm like ?%1 "
                                                     "or a.g_sptm like ?%1)")
                                          .arg(esc) +
                                      tail,
                                  {warehouseSn, like, like, like, like}));
    if (!r.rows.isEmpty())
        r.path = LookupPath::Contains;
    return r;
}

} // namespace till
