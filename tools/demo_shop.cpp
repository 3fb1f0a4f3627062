// The demo shop: a small pharmacy and medical-device store with staff, settings, goods, batch stock,
// purchase history with moving-average and FIFO cost, and members. Everything is fixed data (no clock, no
// random numbers), so every run writes the same shop.
#include "tools/demo_shop.h"

#include <QDate>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/clock.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/pinyin.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// Fills an empty database with a demo shop inside one transaction. It inserts roles, operators,
// warehouses, salespeople, customers and a supplier, then settings, member levels, stored-value
// modes, recharge rules and members, then every stock batch, and last the goods rows. Goods are
// rows of kGoods addressed by position, and their numbers and barcodes are computed from that
// position. receipts() turns the table into dated, numbered batches, and buildDemoShop replays
// them month by month with a running quantity, value and moving average per goods and warehouse,
// which feeds the ledger, lot, batch, purchase, summary and stock tables. Goods rows need that
// replay's totals.
const QString kStore = QStringLiteral("100001"); // 门店仓, the till's warehouse
const QString kMain = QStringLiteral("100002");  // 总仓
const QString kStoreName = QStringLiteral("门店仓");
const QString kMainName = QStringLiteral("总仓");
const QString kSupplierSn = QStringLiteral("100001");
const QString kSupplierName = QStringLiteral("浙江康民医药有限公司");
const QString kShopName = QStringLiteral("康宁大药房");

// Decimal places the demo's parameters set: prices cs_xsws, quantities cs_cbjs, totals cs_jews.
constexpr int kPriceDec = 2;
constexpr int kQtyDec = 2;
constexpr int kTotalDec = 2;

// goodsBarcode appends the five digits of 10100 plus the goods position to the seven prefix
// digits, making the twelve digits that ean13 completes.
struct Maker {
    const char* name;
    const char* barcodePrefix; // 7 digits: country 69 + company
};

// Indexed by GoodsDef::maker, so reordering it changes each goods' maker name and barcode prefix.
const Maker kMakers[] = {
    {"江苏华康医疗器械有限公司", "6920356"},     // 0 injection and infusion
    {"浙江安健医用卫生材料有限公司", "6921873"}, // 1 dressings, masks, gloves
    {"上海瑞仁医疗科技有限公司", "6922145"},     // 2 oxygen, diagnostics
    {"广东德康电子医疗有限公司", "6923608"},     // 3 electronic devices
    {"北京利安健康科技有限公司", "6924417"},     // 4 supports, cold packs
    {"深圳宜康生物科技有限公司", "6925092"},     // 5 blood glucose
    {"江苏苏瑞康复器材有限公司", "6926731"},     // 6 rehabilitation
    {"四川恒康药业有限公司", "6927268"},         // 7 Chinese patent medicine
    {"吉林康源制药有限公司", "6928840"},         // 8 chemical medicine
    {"浙江海安消毒用品有限公司", "6929513"},     // 9 disinfectants
};

// One goods item. shelf: months from production to expiry, 0 = no expiry ("0000-00").
struct GoodsDef {
    // Also passed to nameInitials for the goods' g_jm column.
    const char* name;
    const char* unit;
    const char* model;
    // Index into kMakers; it picks both the maker's name and the barcode prefix.
    int maker;
    const char* kind; // g_yjlx: device class, or the kind of a non-device
    const char* reg;  // color_name: registration / approval number
    // Also chooses the size of the goods' batches through baseQty, and is the base of the level
    // prices g_sj1..g_sj5.
    double price;     // g_lsj = g_sj
    // Each batch's purchase price swings around this cost, and it is the fallback average cost for
    // goods with no store stock.
    double cost;      // g_jj
    // expiryOf counts the production month as the first month, so the expiry month is shelf − 1
    // months after it.
    int shelf;
    // Batches of sterile goods get a sterilisation batch number.
    bool sterile;
    // Batches of these goods get a UDI string built by udiOf.
    bool udi;
};

// clang-format off
const GoodsDef kGoods[] = {
    {"一次性使用无菌注射器", "支", "5ml 带针", 0, "三类", "国械注准20193150327", 0.5, 0.28, 60, true, true},
    {"一次性使用无菌注射器", "支", "10ml 带针", 0, "三类", "国械注准20193150327", 0.8, 0.45, 60, true, true},
    {"一次性使用输液器", "支", "带针 0.55mm", 0, "三类", "国械注准20183140512", 1.5, 0.8, 60, true, true},
    {"一次性使用静脉输液针", "支", "0.7mm", 0, "三类", "国械注准20183140513", 0.6, 0.3, 60, true, true},
    {"一次性使用无菌导尿包", "套", "F14", 0, "二类", "苏械注准20202140876", 18, 8, 36, true, true},
    {"一次性使用吸氧管", "根", "双鼻塞式", 0, "二类", "苏械注准20192080445", 3, 1.2, 36, true, true},
    {"一次性使用雾化器", "套", "面罩式", 0, "二类", "苏械注准20192080446", 15, 6, 36, true, true},
    {"一次性使用医用口罩", "包", "17.5×9.5cm 10只", 1, "二类", "浙械注准20202140256", 5, 2.2, 24, false, false},
    {"医用外科口罩", "包", "17.5×9.5cm 10只", 1, "二类", "浙械注准20202140257", 12, 6, 24, true, false},
    {"医用防护口罩", "只", "N95 折叠式", 1, "二类", "浙械注准20202140311", 6, 3, 36, false, false},
    {"医用脱脂纱布块", "包", "7.5×7.5cm 8层 10片", 1, "二类", "浙械注准20182640102", 6, 2.5, 36, true, false},
    {"医用纱布绷带", "卷", "8cm×600cm", 1, "一类", "浙杭械备20150118号", 3, 1.2, 60, false, false},
    {"弹性绷带", "卷", "10cm×4.5m", 1, "一类", "浙杭械备20150119号", 12, 5, 60, false, false},
    {"创可贴", "盒", "72×19mm 100片", 1, "一类", "浙杭械备20160033号", 15, 6.5, 36, true, false},
    {"防水创可贴", "盒", "76×19mm 20片", 1, "一类", "浙杭械备20160034号", 9.8, 4, 36, true, false},
    {"医用棉签", "包", "10cm 50支", 1, "一类", "浙杭械备20170206号", 3, 1.1, 36, true, false},
    {"医用脱脂棉", "包", "50g", 1, "一类", "浙杭械备20170207号", 5, 2, 60, false, false},
    {"医用胶带", "卷", "1.25cm×9.1m", 1, "一类", "浙杭械备20180051号", 4.5, 1.8, 36, false, false},
    {"医用护理垫", "包", "60×90cm 10片", 1, "一类", "浙杭械备20180052号", 29, 13, 36, false, false},
    {"医用敷贴", "盒", "6×7cm 10片", 1, "二类", "浙械注准20192640318", 12, 5, 36, true, false},
    {"一次性使用换药包", "包", "基础型", 1, "二类", "浙械注准20192640319", 8, 3.2, 36, true, false},
    {"医用检查手套", "盒", "乳胶 M号 100只", 1, "二类", "浙械注准20192140520", 35, 18, 36, false, false},
    {"一次性使用灭菌橡胶外科手套", "副", "7.0号", 1, "二类", "浙械注准20192140521", 3.5, 1.5, 36, true, false},
    {"电子血压计", "台", "上臂式 YK-BPA1", 3, "二类", "粤械注准20192070215", 298, 165, 60, false, true},
    {"手腕式电子血压计", "台", "YK-BPW2", 3, "二类", "粤械注准20192070216", 199, 110, 60, false, true},
    {"血糖仪", "台", "YK-G100", 5, "二类", "粤械注准20202220331", 168, 88, 60, false, true},
    {"血糖试纸", "盒", "50片/盒", 5, "二类", "粤械注准20202400332", 128, 65, 18, false, true},
    {"一次性使用末梢采血针", "盒", "28G 100支", 5, "二类", "粤械注准20202150333", 25, 10, 36, true, true},
    {"医用电子体温计", "支", "YK-T11", 3, "二类", "粤械注准20182070127", 25, 11, 60, false, true},
    {"红外额温计", "台", "YK-F3", 3, "二类", "粤械注准20202070128", 129, 68, 60, false, true},
    {"水银体温计", "支", "三角型", 2, "二类", "沪械注准20152070009", 6, 2.5, 60, false, false},
    {"压缩式雾化器", "台", "YK-N2", 3, "二类", "粤械注准20192080219", 358, 200, 60, false, true},
    {"医用制氧机", "台", "3L 带雾化", 2, "二类", "沪械注准20182080101", 2680, 1700, 60, false, true},
    {"医用分子筛制氧机", "台", "5L", 2, "二类", "沪械注准20182080102", 3980, 2500, 60, false, true},
    {"听诊器", "副", "双面", 2, "一类", "沪械备20160021号", 45, 20, 60, false, false},
    {"医用冷敷贴", "盒", "5×12cm 4贴", 4, "二类", "京械注准20192640044", 19.8, 8.5, 24, false, false},
    {"医用冰袋", "个", "20×13cm", 4, "一类", "京械备20170087号", 10, 4, 36, false, false},
    {"医用固定带", "条", "腰部 L号", 4, "一类", "京械备20180012号", 89, 38, 60, false, false},
    {"颈托", "个", "充气式", 4, "一类", "京械备20180013号", 68, 28, 60, false, false},
    {"真空拔罐器", "套", "12罐", 4, "一类", "京械备20170090号", 68, 30, 60, false, false},
    {"颈椎牵引器", "台", "充气式", 6, "一类", "苏锡械备20160045号", 158, 75, 60, false, false},
    {"手动轮椅车", "台", "折叠式 铝合金", 6, "一类", "苏锡械备20150003号", 680, 390, 0, false, false},
    {"电动轮椅车", "台", "锂电池", 6, "二类", "苏械注准20192190118", 3680, 2300, 60, false, true},
    {"腋下拐杖", "副", "铝合金 可调", 6, "一类", "苏锡械备20150004号", 128, 60, 0, false, false},
    {"助行器", "台", "折叠 带轮", 6, "一类", "苏锡械备20150005号", 168, 85, 0, false, false},
    {"便携式七格药盒", "个", "七格", 4, "", "", 15, 4, 0, false, false},
    {"碘伏消毒液", "瓶", "100ml", 9, "消毒产品", "浙卫消证字(2018)第0021号", 6.5, 2.8, 24, false, false},
    {"医用酒精", "瓶", "75% 500ml", 9, "消毒产品", "浙卫消证字(2018)第0022号", 9.9, 4, 24, false, false},
    {"碘伏棉签", "盒", "8cm 20支", 9, "消毒产品", "浙卫消证字(2019)第0035号", 8, 3.5, 24, true, false},
    {"酒精消毒片", "盒", "6×6cm 100片", 9, "消毒产品", "浙卫消证字(2019)第0036号", 12, 5, 24, false, false},
    {"板蓝根颗粒", "盒", "10g×20袋", 7, "药品", "国药准字Z51021868", 15.8, 8.5, 36, false, false},
    {"感冒灵颗粒", "盒", "10g×9袋", 7, "药品", "国药准字Z51020577", 16.5, 9, 24, false, false},
    {"布洛芬缓释胶囊", "盒", "0.3g×20粒", 8, "药品", "国药准字H22025673", 18, 9.5, 36, false, false},
    {"维生素C片", "瓶", "0.1g×100片", 8, "药品", "国药准字H22021930", 3.5, 1.6, 24, false, false},
    {"藿香正气水", "盒", "10ml×10支", 7, "药品", "国药准字Z51021452", 12, 6, 36, false, false},
    {"复方甘草片", "瓶", "100片", 8, "药品", "国药准字H22021931", 6.8, 3, 36, false, false},
    {"阿莫西林胶囊", "盒", "0.25g×24粒", 8, "药品", "国药准字H22024876", 12, 5.8, 24, false, false},
    {"伤湿止痛膏", "盒", "7cm×10cm×10贴", 7, "药品", "国药准字Z51020915", 8.5, 3.6, 36, false, false},
    {"蒙脱石散", "盒", "3g×10袋", 8, "药品", "国药准字H22026551", 19.8, 10, 36, false, false},
    {"健胃消食片", "盒", "0.8g×32片", 7, "药品", "国药准字Z51022190", 12.5, 6, 36, false, false},
    {"开塞露", "支", "含甘油 20ml", 8, "药品", "国药准字H22022113", 2.5, 0.9, 24, false, false},
};
// clang-format on

constexpr int kGoodsCount = int(std::size(kGoods));

// Goods with a part to play, by their position in kGoods.
constexpr int kSyringe5 = 0;       // extra sale unit 盒 = 100 支
// Each constant is a row position in kGoods, so inserting or reordering rows there shifts which
// goods plays each part.
constexpr int kBandAid = 13;       // extra barcode with a note
constexpr int kCottonSwab = 15;    // the one expired batch
constexpr int kSurgicalMask = 8;   // per-level discounts
constexpr int kPlainMask = 7;      // gift
constexpr int kBpMonitor = 23;     // special price for a period, and member price in it
constexpr int kWristBp = 24;       // own member-day discount rate
constexpr int kGlucoseMeter = 25;  // member price only
constexpr int kTestStrips = 26;    // special points
constexpr int kForeheadTherm = 29; // special price without period
constexpr int kMercuryTherm = 30;  // disabled, still has stock
constexpr int kOxygen5L = 33;      // listed, never stocked
constexpr int kIcePack = 36;       // gift
constexpr int kPillBox = 45;       // gift with fixed cost
// Goods also stocked in the main warehouse.
const int kMainStocked[] = {0, 1, 7, 8, 21, 26, 32, 41};
// Goods with customer price levels g_sj1..g_sj5.
const int kPriceLevels[] = {0, 1, 2, 8, 21};

// Every text in the tables above is a UTF-8 C string and goes through here.
QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

// Position 0 gives 10000001 and the last row, 60, gives 10000061.
QString goodsSn(int i)
{
    return QString::number(10000001 + i);
}

// A 13-digit EAN with its check digit.
QString ean13(const QString& twelve)
{
    // Expects exactly twelve decimal digits. Weights alternate 1 and 3 from the first digit, and
    // the outer % 10 turns a remainder of 0 into check digit 0 instead of 10. For 692035610100 the
    // weighted sum is 65, so the check digit is (10 − 5) % 10 = 5, giving 6920356101005, goods 0's
    // barcode.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve.at(i).unicode() - '0') * (i % 2 ? 3 : 1);
    return twelve + QString::number((10 - sum % 10) % 10);
}

// Goods 0 of maker 0 gives prefix 6920356 plus 10100, completed to 6920356101005.
QString goodsBarcode(int i)
{
    return ean13(QLatin1String(kMakers[kGoods[i].maker].barcodePrefix) + QString::number(10100 + i));
}

// Rounds to the price decimals; batch prices and moving averages go through it.
double r2(double v)
{
    return roundTo(v, kPriceDec);
}

// One batch received into a warehouse: by opening stock (u"qc"_s) or by purchase (u"cj"_s).
struct Receipt {
    // Position in kGoods.
    int goods = 0;
    // Warehouse number, kStore or kMain; it is also the second sort key and part of the document
    // key.
    QString ck;
    // Starts as "cj" in makeReceipt; receipts() switches opening lots to "qc", which later decides
    // the QC or JH document prefix and whether a purchase document is written.
    QString flag;
    // The first sort key, and the month in which buildDemoShop replays the batch.
    QDate date;
    double qty = 0;
    double price = 0;
    // expiry is "yyyy-MM" or "0000-00"; sterileBatch and udi stay empty unless the goods is
    // sterile or carries a UDI.
    QString batch, expiry, made, sterileBatch, udi;
    // Left empty by makeReceipt and filled by receipts() once every batch is sorted.
    QString doc;
};

// A production month of March with a shelf of 24 gives an expiry of February two years on; a shelf
// of 0 means no expiry.
QString expiryOf(const QDate& made, int shelf)
{
    if (shelf == 0)
        return QStringLiteral("0000-00");
    return made.addMonths(shelf - 1).toString(QStringLiteral("yyyy-MM"));
}

QString udiOf(int goods, const QString& expiry, const QString& batch)
{
    // (01) takes a 14-digit number, so a 0 is put in front of the 13-digit barcode.
    QString udi = QStringLiteral("(01)0") + goodsBarcode(goods);
    if (expiry != QLatin1String("0000-00")) {
        const QDate d = QDate::fromString(expiry + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        // The first of the expiry month plus one month minus one day is that month's last day; an
        // expiry in a 30-day month ends in 30, and one in February of a non-leap year ends in 28.
        udi += QStringLiteral("(17)") + d.addMonths(1).addDays(-1).toString(QStringLiteral("yyMMdd"));
    }
    // The batch number always comes last, and goods without expiry have no (17) part.
    return udi + QStringLiteral("(10)") + batch;
}

// Cheap goods arrive in hundreds and costly ones in single digits: price 0.5 gives 500, 12 gives
// 60, 298 gives 8 and 2680 gives 3.
double baseQty(double price)
{
    if (price < 2)
        return 500;
    if (price < 10)
        return 120;
    if (price < 30)
        return 60;
    if (price < 150)
        return 20;
    if (price < 500)
        return 8;
    return 3;
}

// b is the batch's number within its goods; it picks the price swing and the batch suffix. The
// flag is always "cj", and the caller changes it for opening lots.
Receipt makeReceipt(int i, int b, const QString& ck, const QDate& date, const QDate& made, double qty)
{
    const GoodsDef& g = kGoods[i];
    // Cycles by b % 3: batch 0 at list cost, batch 1 at 5% less and batch 2 at 5% more. Cost 0.28
    // for batch 1 gives 0.266, which r2 rounds to 0.27.
    static const double kPriceSwing[] = {1.0, 0.95, 1.05};
    Receipt r;
    r.goods = i;
    r.ck = ck;
    r.flag = QStringLiteral("cj");
    r.date = date;
    r.qty = qty;
    r.price = r2(g.cost * kPriceSwing[b % 3]);
    r.made = fmtDate(made);
    // The production date as yyMMdd plus b + 1 padded to two digits, so the first batch ends in
    // 01.
    r.batch = made.toString(QStringLiteral("yyMMdd")) + QString::number(b + 1).rightJustified(2, QLatin1Char('0'));
    r.expiry = expiryOf(made, g.shelf);
    if (g.sterile)
        r.sterileBatch = QStringLiteral("M") + made.addDays(3).toString(QStringLiteral("yyMMdd"));
    if (g.udi)
        r.udi = udiOf(i, r.expiry, r.batch);
    return r;
}

// Every batch the shop received this year, oldest first.
std::vector<Receipt> receipts()
{
    // Batches are kept in a vector so they can be sorted, and the document numbers handed out
    // afterwards follow date order.
    std::vector<Receipt> out;
    for (int i = 0; i < kGoodsCount; ++i) {
        // kOxygen5L gets no batch at all, so it has a goods row but no stock rows.
        if (i == kOxygen5L)
            continue;
        // One to three batches per goods by i % 3; goods 23 gets 1 + 2 = 3, and the cotton swab is
        // held at 2.
        const int batches = i == kCottonSwab ? 2 : 1 + i % 3;
        const double q = baseQty(kGoods[i].price);
        for (int b = 0; b < batches; ++b) {
            // the first lot of some goods was counted as opening stock when the books started here
            const bool opening = b == 0 && (i % 4 == 0 || i == kCottonSwab);
            // Opening lots are dated the year's first day. Others fall in month 1 + 3b + i % 5 on
            // day 3 + (i × 7 + b × 5) % 24, so the month is at most 11 and the day lies between 3
            // and 26. For goods 23, batch 2, that is month 10, day 3 + 171 % 24 = 6.
            const QDate date = opening ? QDate(2026, 1, 1) : QDate(2026, 1 + 3 * b + i % 5, 3 + (i * 7 + b * 5) % 24);
            // Production lies 2 to 7 months before receipt, minus 0 to 19 days.
            QDate made = date.addMonths(-(2 + (i + b) % 6)).addDays(-((i * 3 + b) % 20));
            // Each later batch is smaller by a quarter of the base, rounded down: base 60 gives
            // 60, 45, 30, and base 3 stays 3 because floor(0.75) is 0.
            double qty = q - b * std::floor(q / 4);
            // This case is batch 0 of the cotton swab, which is also an opening lot; its fixed
            // production date makes its expiry independent of its receipt date.
            if (i == kCottonSwab && b == 0) {
                // an old lot that has run past its expiry (2025-06) but is still on the shelf
                made = QDate(2022, 7, 18);
                qty = 8;
            }
            // makeReceipt has already set expiry, sterile batch and UDI from made, so the override
            // above must come before this call.
            Receipt r = makeReceipt(i, b, kStore, date, made, qty);
            if (opening)
                r.flag = QStringLiteral("qc");
            out.push_back(r);
        }
    }
    // The goods in kMainStocked also get one lot in the main warehouse, built as batch 2 (price at
    // +5%) with twice the base quantity, received on the 10th of month 2 + i % 5, three months
    // after production.
    for (int i : kMainStocked) {
        const QDate date(2026, 2 + i % 5, 10);
        const QDate made = date.addMonths(-3);
        Receipt r = makeReceipt(i, 2, kMain, date, made, baseQty(kGoods[i].price) * 2);
        // The main-warehouse batch ends in "Z1" instead of a sequence number.
        r.batch = made.toString(QStringLiteral("yyMMdd")) + QStringLiteral("Z1");
        // The UDI is rebuilt because makeReceipt built it from the replaced batch number.
        if (kGoods[i].udi)
            r.udi = udiOf(i, r.expiry, r.batch);
        out.push_back(r);
    }
    // Batches are sorted by date, then warehouse number as text (store 100001 before main 100002),
    // then goods position; stable_sort keeps the generation order for full ties. The replay, its
    // running averages and the month loop all rely on this order.
    std::stable_sort(out.begin(), out.end(), [](const Receipt& a, const Receipt& b) {
        if (a.date != b.date)
            return a.date < b.date;
        if (a.ck != b.ck)
            return a.ck < b.ck;
        return a.goods < b.goods;
    });
    // One document per day, warehouse and kind: u"JH"_s purchases, u"QC"_s opening stock.
    QMap<QString, int> perDay;
    // Keyed by prefix, day and warehouse; perDay counts documents per prefix and day, so on a day
    // with purchases in both warehouses the store's document ends in 10001 and the main
    // warehouse's in 10002.
    QMap<QString, QString> docOf;
    for (Receipt& r : out) {
        const QString prefix = r.flag == QLatin1String("qc") ? QStringLiteral("QC") : QStringLiteral("JH");
        const QString key = prefix + r.date.toString(QStringLiteral("yyMMdd")) + r.ck;
        // Only the first batch of a key takes a new number; later batches of the same day, kind
        // and warehouse share it.
        if (!docOf.contains(key)) {
            const QString day = prefix + r.date.toString(QStringLiteral("yyMMdd"));
            docOf[key] = day + QString::number(10001 + perDay[day]++);
        }
        r.doc = docOf[key];
    }
    return out;
}

// Running stock of one goods in one warehouse, kept the way the goods ledger recomputes it.
struct Running {
    // Quantity rounded to the quantity decimals after each receipt.
    double qty = 0;
    // Stock value, recomputed from the rounded average rather than summed from amounts.
    double value = 0;
    // Moving average cost, rounded to the price decimals.
    double average = 0;
};

void insertStaffAndPlaces()
{
    // Roles: 40 rights each; xsgl position 20 lets the operator use the till, qtcz position 9 shows amounts.
    auto rights = [](std::initializer_list<int> on) {
        // Positions are 1-based, so rights({1}) is "1" followed by 39 zeros; a position outside
        // 1..40 would index out of range.
        QString s(40, QLatin1Char('0'));
        for (int p : on)
            s[p - 1] = QLatin1Char('1');
        return s;
    };
    const QString all(40, QLatin1Char('1'));
    insertRow(u"jxc_role"_s, {{u"r_sn"_s, u"100001"_s}, {u"xsgl"_s, all}, {u"qtcz"_s, all}});
    // Role 100002 has till position 20 in xsgl and only position 1 in qtcz, so it sells without
    // seeing amounts; role 100003 has both.
    insertRow(u"jxc_role"_s, {{u"r_sn"_s, u"100002"_s}, {u"xsgl"_s, rights({1, 2, 20})}, {u"qtcz"_s, rights({1})}});
    insertRow(
        u"jxc_role"_s,
        {{u"r_sn"_s, u"100003"_s}, {u"xsgl"_s, rights({1, 2, 3, 4, 5, 10, 20, 21})}, {u"qtcz"_s, rights({1, 2, 9})}});

    struct Op {
        const char* sn;
        const char* name;
        const char* pwd;
        const char* role;
        int pos;
        double limit;
        int disabled;
    };
    const Op ops[] = {
        {"100001", "admin", "admin", "100001", 1, 5, 0},
        {"100002", "收银员", "1234", "100002", 0, 1, 0},
        {"100003", "店长", "8888", "100003", 1, 10, 0},
        {"100004", "停用员工", "1234", "100002", 0, 1, 1},
    };
    for (const Op& o : ops)
        insertRow(u"jxc_admin"_s, {{u"a_sn"_s, u8(o.sn)},
                                   {u"a_name"_s, u8(o.name)},
                                   {u"a_pwd"_s, u8(o.pwd)},
                                   {u"r_sn"_s, u8(o.role)},
                                   {u"a_pos"_s, o.pos},
                                   {u"a_zreoje"_s, o.limit},
                                   {u"a_jyt"_s, o.disabled}});

    // The store warehouse is the default, and ck_asn lists operators 100001 to 100003; the main
    // warehouse lists only 100001, and operator 100004 is in neither list.
    insertRow(u"jxc_ckxx"_s, {{u"ck_sn"_s, kStore},
                              {u"ck_name"_s, kStoreName},
                              {u"ck_pos"_s, 1},
                              {u"ck_default"_s, 1},
                              {u"ck_asn"_s, u"100001,100002,100003"_s}});
    insertRow(u"jxc_ckxx"_s, {{u"ck_sn"_s, kMain},
                              {u"ck_name"_s, kMainName},
                              {u"ck_pos"_s, 0},
                              {u"ck_default"_s, 0},
                              {u"ck_asn"_s, u"100001"_s}});

    // The first salesperson by id is the default one.
    const char* sellers[] = {"张丽", "李娜", "王强"};
    // Salespeople get numbers 100001 to 100003 in the order of the sellers array.
    for (int i = 0; i < 3; ++i)
        insertRow(u"jxc_user"_s, {{u"u_sn"_s, QString::number(100001 + i)},
                                  {u"u_name"_s, u8(sellers[i])},
                                  {u"u_xs"_s, 1},
                                  {u"u_jy"_s, 0},
                                  {u"ck_sn"_s, u"-1"_s},
                                  {u"u_xspl"_s, 0.0}});

    // The default customer is of type 1000, the clinic below of type 1002.
    insertRow(u"jxc_khxx"_s, {{u"kh_sn"_s, u"100001"_s},
                              {u"kh_name"_s, u"零售客户"_s},
                              {u"kh_default"_s, 1},
                              {u"kh_forbid"_s, 0},
                              {u"kh_lwje"_s, 0.0},
                              {u"kt_sn"_s, u"1000"_s}});
    // Customer type 1002 prices from level 2 (g_sj2).
    insertRow(u"jxc_khxx"_s, {{u"kh_sn"_s, u"100002"_s},
                              {u"kh_name"_s, u"仁心社区诊所"_s},
                              {u"kh_default"_s, 0},
                              {u"kh_forbid"_s, 0},
                              {u"kh_lwje"_s, 0.0},
                              {u"kt_sn"_s, u"1002"_s}});
    // This row carries no supplier name; the ledger rows below write kSupplierName next to
    // kSupplierSn.
    insertRow(u"jxc_ghsxx"_s,
              {{u"ghs_sn"_s, kSupplierSn}, {u"ghs_default"_s, 1}, {u"ghs_forbid"_s, 0}, {u"ghs_lwje"_s, 0.0}});
}

void insertSettings()
{
    insertRow(u"jxc_company"_s, {{u"c_name"_s, u"康宁大药房（中山南路店）"_s},
                                 {u"c_jc"_s, kShopName},
                                 {u"c_tele"_s, u"0571-87654321"_s},
                                 {u"c_lxr"_s, u"王建国"_s},
                                 {u"c_address"_s, u"浙江省杭州市上城区中山南路188号"_s},
                                 {u"c_note"_s, u"医疗器械经营许可证：浙杭药监械经营许20190123号"_s}});

    // cs_xsws and cs_cbjs come from kPriceDec and kQtyDec, but cs_jews is the literal "2", so it
    // stays equal to kTotalDec only while both are edited together.
    insertRow(u"jxc_xtcs"_s, {{u"cs_xsdj"_s, u"0"_s},  {u"cs_kc"_s, u"0"_s},           {u"cs_posdj"_s, u"1"_s},
                              {u"cs_hbfh"_s, u""_s},   {u"cs_cs004"_s, u"1"_s},        {u"cs_cs008"_s, u"0"_s},
                              {u"cs_cs009"_s, u"0"_s}, {u"cs_cs013"_s, u"0"_s},        {u"cs_cs014"_s, u"1"_s},
                              {u"cs_cs017"_s, u"0"_s}, {u"cs_tjcyjf"_s, u"1"_s},       {u"cs_posfkws"_s, u"2"_s},
                              {u"cs_zjews"_s, u"1"_s}, {u"cs_jews"_s, u"2"_s},         {u"cs_xsws"_s, kPriceDec},
                              {u"cs_cbjs"_s, kQtyDec}, {u"cs_kp"_s, u"0"_s},           {u"cs_spck"_s, u"0"_s},
                              {u"cs_sms"_s, u"0"_s},   {u"cs_zdzk"_s, u"0.5"_s},       {u"cs_possk"_s, u"0"_s},
                              {u"cs_fzdw"_s, u"1"_s},  {u"cs_poshooktoday"_s, u"1"_s}, {u"cs_shtc"_s, u"0"_s},
                              {u"cs_cgyh"_s, u"0"_s},  {u"cs_xsjgts"_s, u"0"_s},       {u"cs_cs031"_s, 4},
                              {u"cs_cs032"_s, u"1"_s}, {u"cs_cs027"_s, u"0"_s}});

    // A point per yuan spent, double points on the birthday, members' day on the 8th at 95 %.
    insertRow(u"jxc_jfsz"_s, {{u"jf_jfgz"_s, u"1"_s},
                              {u"jf_mfje"_s, u"1"_s},
                              {u"jf_dbjf"_s, u"0"_s},
                              {u"jf_dbrq1"_s, u""_s},
                              {u"jf_dbrq2"_s, u""_s},
                              {u"jf_yelj"_s, u"0"_s},
                              {u"jf_icktype"_s, u"1"_s},
                              {u"jf_srjflx"_s, u"0"_s},
                              {u"jf_srjfbs"_s, u"2"_s},
                              {u"jf_srjfts"_s, u"0"_s},
                              {u"jf_hyr"_s, u"1"_s},
                              {u"jf_hyr1"_s, u""_s},
                              {u"jf_hyr2"_s, u""_s},
                              {u"jf_hyrmy1"_s, u"08"_s},
                              {u"jf_hyrmy2"_s, u"08"_s},
                              {u"jf_hyrzk"_s, u"0.95"_s}});

    // The braced placeholders in the two templates are stored as literal text.
    insertRow(u"jxc_smscs"_s,
              {{u"sms_sign"_s, kShopName},
               {u"sms_user"_s, u"kangning"_s},
               {u"sms_pwd"_s, u"kn2026sms"_s},
               {u"sms_host"_s, u"127.0.0.1:8765"_s},
               {u"sms_cznote"_s,
                u"尊敬的{hyname}会员，您的会员卡{hybh}已充值{czje}元，赠送积分{bcjf}分，卡内余额{czkje}元，"_s
                u"当前积分{zjf}分。"_s},
               {u"sms_xfnote"_s,
                u"尊敬的{hyname}会员，您本次消费{xfje}元，获得积分{bcjf}分，卡内余额{czkje}元，当前积分{zjf}"_s
                u"分，感谢您的光临！"_s}});

    insertRow(u"jxc_poscs"_s, {{u"pos_qxjk"_s, 0},
                               {u"pos_jkzl"_s, 0},
                               {u"pos_kxjk"_s, 0},
                               {u"pos_tmlx"_s, 0},
                               {u"pos_jews"_s, 0},
                               {u"pos_djws"_s, 0},
                               {u"pos_zlws"_s, 0},
                               {u"pos_jzqz"_s, u""_s},
                               {u"pos_jsqz"_s, u""_s},
                               {u"pos_dkqx"_s, u"0"_s}});

    // The receipt title reuses kShopName, as the SMS signature does.
    insertRow(u"jxc_posprint"_s, {{u"pp_zjdy"_s, 1},
                                  {u"pp_fs"_s, u"1"_s},
                                  {u"pp_kd"_s, 0},
                                  {u"pp_bt1"_s, kShopName},
                                  {u"pp_bt2"_s, u"中山南路店 电话：0571-87654321"_s},
                                  {u"pp_jz1"_s, u"药品及医疗器械售出后非质量问题不予退换"_s},
                                  {u"pp_jz2"_s, u"请妥善保管小票，谢谢惠顾，祝您健康！"_s},
                                  {u"pp_khs"_s, u"5"_s},
                                  {u"pp_dyfs"_s, 1},
                                  {u"pp_dyj"_s, 0},
                                  {u"pp_bzxx"_s, 0},
                                  {u"pp_dkqx"_s, 0},
                                  {u"pp_zdqz"_s, 0},
                                  {u"pp_xfjf"_s, 1},
                                  {u"pp_fkfs"_s, 1},
                                  {u"pp_jedx"_s, 0}});

    insertRow(u"jxc_posfont"_s, {{u"font_size"_s, u"14"_s}});

    // The selling window's default keys (Windows virtual-key codes).
    const std::pair<const char*, int> keys[] = {
        {"付款结账", 187}, {"修改折扣", 118}, {"修改数量", 115}, {"删除当前", 46},
        {"删除全部", 34},  {"选择会员", 113}, {"打开钱箱", 117}, {"挂单", 119},
        {"解挂", 120},     {"锁定屏幕", 121}, {"浏览图片", 122}, {"设为赠品", 123},
    };
    // Each name and key code pair becomes one jxc_gnb row, with the codes stored as given.
    for (const auto& [name, code] : keys)
        insertRow(u"jxc_gnb"_s, {{u"gn_name"_s, u8(name)}, {u"gn_jz"_s, code}});
}

void insertMembers()
{
    struct Level {
        const char* sn;
        const char* name;
        double rate, low, high;
    };
    const Level levels[] = {
        {"100001", "普通会员", 0.98, 0, 999},
        {"100002", "银卡会员", 0.95, 1000, 4999},
        {"100003", "金卡会员", 0.9, 5000, 99999999},
    };
    // The low and high bounds go to hl_jfxx and hl_jfsx, and the three ranges meet without a gap.
    // Each member's hy_jf below lies inside its level's range, such as 1850 for level 100002 in
    // 1000–4999.
    for (const Level& l : levels)
        insertRow(u"jxc_hyfl"_s, {{u"hl_sn"_s, u8(l.sn)},
                                  {u"hl_name"_s, u8(l.name)},
                                  {u"hl_zk"_s, l.rate},
                                  {u"hl_jfxx"_s, l.low},
                                  {u"hl_jfsx"_s, l.high}});

    // Mode 100001: a recharge is credited ×1.05, and every full 100 spent puts 1 back on the card.
    // Mode 100002: recharges take their bonus from the rule table below.
    insertRow(u"jxc_hyyh"_s, {{u"hh_sn"_s, u"100001"_s},
                              {u"hh_name"_s, u"储值九五折"_s},
                              {u"hh_zl"_s, 0.0},
                              {u"hh_yh1"_s, 1.05},
                              {u"hh_yh2"_s, 100.0},
                              {u"hh_yh3"_s, 1.0}});
    insertRow(u"jxc_hyyh"_s, {{u"hh_sn"_s, u"100002"_s},
                              {u"hh_name"_s, u"充值送礼"_s},
                              {u"hh_zl"_s, 2.0},
                              {u"hh_yh1"_s, 1.0},
                              {u"hh_yh2"_s, 0.0},
                              {u"hh_yh3"_s, 0.0}});

    struct Rule {
        double amount, bonus, instalment;
        int kind;
        const char* text;
        const char* note;
    };
    // One rule for each hs_zsfs value from 0 to 4. Bonus divided by instalment gives the number of
    // payouts: 60 / 10 = 6 months, 150 / 25 = 6 months, 30 / 1 = 30 days and 20 / 2 = 10 days; the
    // immediate rule has instalment 0.
    const Rule rules[] = {
        {100, 10, 0, 0, "充值后立即全额赠送", "充值100元立即赠送10元"},
        {500, 60, 10, 1, "按月赠送（登录到账）", "充值500元赠送60元，每月到账10元"},
        {1000, 150, 25, 2, "按月赠送（消费到账）", "充值1000元赠送150元，每月首次消费到账25元"},
        {300, 30, 1, 3, "按天赠送（登录到账）", "充值300元赠送30元，每天到账1元"},
        {200, 20, 2, 4, "按天赠送（消费到账）", "充值200元赠送20元，每天首次消费到账2元"},
    };
    for (const Rule& r : rules)
        insertRow(u"jxc_hyczzs"_s, {{u"hs_czje"_s, r.amount},
                                    {u"hs_zsje"_s, r.bonus},
                                    {u"hs_myje"_s, r.instalment},
                                    {u"hs_zsfs"_s, r.kind},
                                    {u"hs_txt"_s, u8(r.text)},
                                    {u"hs_note"_s, u8(r.note)}});

    struct Member {
        const char* name;
        const char* sex;
        const char* mobile;
        const char* pwd;
        const char* level;
        const char* mode;
        double points, totalPoints, spent, balance;
        int visits;
        const char* birthday;
        const char* joined;
    };
    const Member members[] = {
        {"陈晓梅", "女", "13912340001", "123456", "100003", "100001", 5620, 6820, 6820.5, 500, 46, "1968-05-12",
         "2026-01-06"},
        {"刘建华", "男", "13912340002", "123456", "100002", "100002", 1850, 2350, 2351.8, 1200, 21, "1975-09-23",
         "2026-01-15"},
        {"王秀英", "女", "13912340003", "123456", "100001", "100001", 320, 320, 320.6, 0, 5, "1952-03-02",
         "2026-03-20"},
        {"赵国庆", "男", "13912340004", "123456", "100001", "100001", 86, 86, 86.9, 88, 2, "1990-10-01", "2026-06-18"},
        {"孙丽娟", "女", "13912340005", "", "100002", "100002", 1200, 1200, 1200.3, 300, 9, "1983-07-30", "2026-02-27"},
    };
    // The loop bound of 5 must match the size of members. Member numbers run from 100001 and card
    // numbers from 8800001 in array order.
    for (int i = 0; i < 5; ++i) {
        const Member& m = members[i];
        const QString name = u8(m.name);
        // hy_jm is derived with nameInitials, the same function used for goods' g_jm, and only
        // members with a stored balance get the carry-over note.
        insertRow(u"jxc_hyxx"_s, {{u"hy_sn"_s, QString::number(100001 + i)},
                                  {u"hy_bh"_s, QString::number(8800001 + i)},
                                  {u"hy_name"_s, name},
                                  {u"hy_jm"_s, nameInitials(name)},
                                  {u"hy_sex"_s, u8(m.sex)},
                                  {u"hy_mobile"_s, u8(m.mobile)},
                                  {u"hy_tele"_s, u""_s},
                                  {u"hy_mm"_s, u8(m.pwd)},
                                  {u"hl_sn"_s, u8(m.level)},
                                  {u"hh_sn"_s, u8(m.mode)},
                                  {u"hy_jf"_s, m.points},
                                  {u"hy_zjf"_s, m.totalPoints},
                                  {u"hy_zje"_s, m.spent},
                                  {u"hy_zhje"_s, m.balance},
                                  {u"hy_ye"_s, 0.0},
                                  {u"hy_cs"_s, double(m.visits)},
                                  {u"hy_cg"_s, 0.0},
                                  {u"hy_syje"_s, 0.0},
                                  {u"hy_xjsyje"_s, 0.0},
                                  {u"hy_status"_s, 1},
                                  {u"hy_sj"_s, 1},
                                  {u"hy_qx"_s, 1},
                                  {u"hy_dqrq"_s, u"2099-12-31"_s},
                                  {u"hy_jrrq"_s, u8(m.joined)},
                                  {u"hy_sr"_s, u8(m.birthday)},
                                  {u"hy_fsn"_s, u""_s},
                                  {u"hy_email"_s, u""_s},
                                  {u"hy_address"_s, u"浙江省杭州市上城区"_s},
                                  {u"hy_dwzy"_s, u""_s},
                                  {u"hy_zjlx"_s, u"身份证"_s},
                                  {u"hy_zjhm"_s, u""_s},
                                  {u"hy_qtxx"_s, u""_s},
                                  {u"hy_note"_s, m.balance > 0 ? u"储值余额自旧系统结转"_s : u""_s}});
    }
}

// stockOf holds each goods' stock summed over both warehouses, and averageOf holds the store
// warehouse's moving average only. A goods absent from them, which here is only kOxygen5L, gets
// stock 0 and its list cost as average.
void insertGoods(const QMap<int, double>& stockOf, const QMap<int, double>& averageOf)
{
    for (int i = 0; i < kGoodsCount; ++i) {
        const GoodsDef& g = kGoods[i];
        const QString name = u8(g.name);
        QVariantMap row{{u"g_sn"_s, goodsSn(i)},
                        {u"g_name"_s, name},
                        {u"g_jm"_s, nameInitials(name)},
                        {u"g_sptm"_s, goodsBarcode(i)},
                        {u"dw_name"_s, u8(g.unit)},
                        {u"gg_name"_s, u8(g.model)},
                        {u"g_sccs"_s, u8(kMakers[g.maker].name)},
                        {u"color_name"_s, u8(g.reg)},
                        {u"g_yjlx"_s, u8(g.kind)},
                        {u"g_lsj"_s, g.price},
                        {u"g_sj"_s, g.price},
                        {u"g_jj"_s, g.cost},
                        {u"g_pjjj"_s, averageOf.value(i, g.cost)},
                        {u"g_kc"_s, stockOf.value(i, 0)},
                        {u"g_jy"_s, 0},
                        {u"g_sy"_s, 1},
                        {u"g_dzll"_s, 1.0},
                        // medicines keep their price on members' day discounts of their own
                        {u"g_hyrdz"_s, QLatin1String(g.kind) == QLatin1String("药品") ? 0 : 1},
                        {u"g_hyj"_s, 0.0},
                        {u"g_tj"_s, 0.0},
                        {u"g_tjsp"_s, 0},
                        {u"g_tjqx"_s, 0},
                        {u"g_dxdz"_s, 0},
                        {u"g_gdcbj"_s, 0},
                        {u"g_iszp"_s, 0},
                        {u"g_zpjf"_s, 0.0},
                        {u"g_tssp"_s, 0},
                        {u"g_tsjf"_s, 0.0},
                        {u"g_xspl"_s, 0.0}};
        // Every goods writes the five level prices as 0 first. Those in kPriceLevels then get
        // price × (1 − 0.04k): the surgical mask at 12 gives 11.52, 11.04, 10.56, 10.08 and 9.6.
        for (int k = 1; k <= 5; ++k)
            row.insert(QStringLiteral("g_sj%1").arg(k), 0.0);
        if (std::find(std::begin(kPriceLevels), std::end(kPriceLevels), i) != std::end(kPriceLevels))
            for (int k = 1; k <= 5; ++k)
                row.insert(QStringLiteral("g_sj%1").arg(k), r2(g.price * (1 - 0.04 * k)));
        // Each case overrides defaults from the row above for one goods. Special prices turn on
        // g_tjsp, but only the blood pressure monitor sets g_tjqx and the g_ks/g_js window, which
        // is the difference from the forehead thermometer's price without a period.
        switch (i) {
        case kBpMonitor:
            row.insert(u"g_tjsp"_s, 1);
            row.insert(u"g_tjqx"_s, 1);
            row.insert(u"g_tj"_s, 258.0);
            row.insert(u"g_hyj"_s, 248.0);
            row.insert(u"g_ks"_s, u"2026-12-01 00:00:00"_s);
            row.insert(u"g_js"_s, u"2027-01-31 23:59:59"_s);
            break;
        case kForeheadTherm:
            row.insert(u"g_tjsp"_s, 1);
            row.insert(u"g_tj"_s, 99.0);
            break;
        case kGlucoseMeter:
            row.insert(u"g_tjsp"_s, 1);
            row.insert(u"g_hyj"_s, 148.0);
            break;
        case kWristBp:
            row.insert(u"g_dzll"_s, 0.9);
            break;
        // g_dxdz turns on the per-level rates written to jxc_dxdz at the end of this function.
        case kSurgicalMask:
            row.insert(u"g_dxdz"_s, 1);
            break;
        case kTestStrips:
            row.insert(u"g_tssp"_s, 1);
            row.insert(u"g_tsjf"_s, 5.0);
            break;
        // Disabled with g_jy, yet its receipts were replayed like any other, so it keeps stock
        // rows.
        case kMercuryTherm:
            row.insert(u"g_jy"_s, 1);
            break;
        case kPlainMask:
            row.insert(u"g_iszp"_s, 1);
            row.insert(u"g_zpjf"_s, 100.0);
            break;
        case kIcePack:
            row.insert(u"g_iszp"_s, 1);
            row.insert(u"g_zpjf"_s, 200.0);
            break;
        // The only gift that also sets g_gdcbj.
        case kPillBox:
            row.insert(u"g_iszp"_s, 1);
            row.insert(u"g_zpjf"_s, 150.0);
            row.insert(u"g_gdcbj"_s, 1);
            break;
        default:
            break;
        }
        insertRow(u"jxc_goods"_s, row);
    }

    // The 5 ml syringe also sells by the box of 100, with its own barcode and price.
    {
        // The box's level prices follow the same 4% steps: 45 gives 43.2, 41.4, 39.6, 37.8 and 36.
        const double boxPrice = 45;
        // The extra barcodes use 20100 plus the goods position, the way main barcodes use 10100
        // plus it: 20100 for the syringe and 20113 for the band-aid below.
        QVariantMap unit{
            {u"g_sn"_s, goodsSn(kSyringe5)},
            {u"dw_name"_s, u"盒"_s},
            {u"g_sptm"_s, ean13(QLatin1String(kMakers[kGoods[kSyringe5].maker].barcodePrefix) + u"20100"_s)},
            {u"g_zhxs"_s, 100.0},
            {u"g_lsj"_s, boxPrice},
            {u"g_sj"_s, boxPrice}};
        for (int k = 1; k <= 5; ++k)
            unit.insert(QStringLiteral("g_sj%1").arg(k), r2(boxPrice * (1 - 0.04 * k)));
        insertRow(u"jxc_goodsdw"_s, unit);
    }
    // The band-aids' new packaging carries a barcode of its own.
    insertRow(u"jxc_goodstm"_s,
              {{u"g_sn"_s, goodsSn(kBandAid)},
               {u"g_sptm"_s, ean13(QLatin1String(kMakers[kGoods[kBandAid].maker].barcodePrefix) + u"20113"_s)},
               {u"g_tmbz"_s, u"(新包装)"_s}});
    // Surgical masks: a discount for every level, and one for customers without a card.
    const std::pair<const char*, double> maskRates[] = {{"", 0.95}, {"100001", 0.9}, {"100002", 0.85}, {"100003", 0.8}};
    // The level with an empty number is the rate for customers without a card; the other three
    // match the member levels.
    for (const auto& [level, rate] : maskRates)
        insertRow(u"jxc_dxdz"_s, {{u"g_sn"_s, goodsSn(kSurgicalMask)}, {u"hl_sn"_s, u8(level)}, {u"hl_dxzk"_s, rate}});
}

} // namespace

void buildDemoShop()
{
    // Everything below runs in this one transaction, and nothing is committed unless the commit at
    // the end is reached.
    Transaction tx;
    // The count comes back as text, so "0" passes while any count from 1 up starts with another
    // digit and throws.
    if (!getFirstValue(QStringLiteral("select count(*) from jxc_admin")).startsWith(QLatin1Char('0')))
        throw TillError(QStringLiteral("the database already holds a shop; the demo shop needs an empty one"));

    insertStaffAndPlaces();
    insertSettings();
    insertMembers();

    // Receive every batch in date order, keeping each goods' running stock and moving average per
    // warehouse exactly as the goods ledger recomputes it, and the month summaries as the months close.
    const std::vector<Receipt> all = receipts();
    // Keyed by goods position and warehouse number; each receipt updates only its own pair.
    QMap<QPair<int, QString>, Running> running;
    // Makes a purchase document get one jxc_jhd header however many lines it has.
    QSet<QString> purchaseDocs;
    auto monthOf = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); };
    size_t next = 0;
    // Months 1 to 11 in order; next moves through all only while the receipt's month equals the
    // current one.
    for (int month = 1; month <= 11; ++month) {
        const QString monthText = QStringLiteral("2026-%1").arg(month, 2, 10, QLatin1Char('0'));
        // Only purchases ("cj") count toward a month's bought quantity and amount; opening lots do
        // not.
        QMap<QString, std::pair<double, double>> boughtIn; // warehouse -> quantity, amount
        for (; next < all.size() && monthOf(all[next].date) == monthText; ++next) {
            const Receipt& r = all[next];
            const GoodsDef& g = kGoods[r.goods];
            const QString name = u8(g.name);
            // Every receipt is stamped 09:30 on its date.
            const QString dateTime = fmtDateTime(QDateTime(r.date, QTime(9, 30)));
            // Amount is quantity × price rounded to the total decimals, e.g. 45 × 5.7 = 256.5.
            const double amount = roundTo(r.qty * r.price, kTotalDec);
            Running& run = running[{r.goods, r.ck}];
            const double before = run.qty, valueBefore = run.value;
            // The moving average is (old value + amount) / new quantity. A batch of 60 at 6 (value
            // 360) followed by 45 at 5.7 gives 616.5 / 105 = 5.8714, so the average is 5.87 and
            // the value becomes 5.87 × 105 = 616.35, not the 616.5 that was paid.
            run.qty = roundTo(run.qty + r.qty, kQtyDec);
            run.average = std::fabs(r2((valueBefore + amount) / run.qty));
            run.value = roundTo(run.average * run.qty, kTotalDec);
            // The ledger row keeps the state before the receipt in gl_sqsl and gl_sqje and the
            // state after it in gl_kc, gl_kczje, gl_pjjj and gl_dqkc.
            const qint64 ledgerId =
                insertRow(u"jxc_goodslist"_s, {{u"gl_flag"_s, r.flag},
                                               {u"gl_djh"_s, r.doc},
                                               {u"gl_djh2"_s, u""_s},
                                               {u"gl_kdrq"_s, dateTime},
                                               {u"g_sn"_s, goodsSn(r.goods)},
                                               {u"g_name"_s, name},
                                               {u"g_jm"_s, nameInitials(name)},
                                               {u"dw_name"_s, u8(g.unit)},
                                               {u"gg_name"_s, u8(g.model)},
                                               {u"color_name"_s, u8(g.reg)},
                                               {u"ck_sn"_s, r.ck},
                                               {u"ck_name"_s, r.ck == kStore ? kStoreName : kMainName},
                                               {u"ghs_sn"_s, kSupplierSn},
                                               {u"ghs_name"_s, kSupplierName},
                                               {u"a_name"_s, u"admin"_s},
                                               {u"u_name"_s, u""_s},
                                               {u"gl_checker"_s, u"admin"_s},
                                               {u"gl_chkrq"_s, dateTime},
                                               {u"gl_sl"_s, r.qty},
                                               {u"gl_sysl"_s, r.qty},
                                               {u"gl_dj"_s, r.price},
                                               {u"gl_taxdj"_s, r.price},
                                               {u"gl_cbj"_s, r.price},
                                               {u"gl_lsj"_s, g.price},
                                               {u"gl_dzl"_s, 1.0},
                                               {u"gl_je"_s, amount},
                                               {u"gl_zje"_s, amount},
                                               {u"gl_zcb"_s, amount},
                                               {u"gl_tax"_s, 0.0},
                                               {u"gl_taxje"_s, 0.0},
                                               {u"gl_lr"_s, 0.0},
                                               {u"gl_sqsl"_s, before},
                                               {u"gl_sqje"_s, valueBefore},
                                               {u"gl_kc"_s, run.qty},
                                               {u"gl_kczje"_s, run.value},
                                               {u"gl_pjjj"_s, run.average},
                                               {u"gl_dqkc"_s, run.qty},
                                               {u"gl_fdmc"_s, u""_s},
                                               {u"gl_note"_s, u""_s},
                                               {u"gl_bz"_s, u""_s},
                                               {u"gl_bz2"_s, u""_s},
                                               {u"t_ph"_s, r.batch},
                                               {u"t_yxq"_s, r.expiry},
                                               {u"t_scrq"_s, r.made},
                                               {u"t_mjph"_s, r.sterileBatch},
                                               {u"t_udi"_s, r.udi}});
            // id2 is set to the row's own id, which is known only after the insert; the lot row
            // below points back through the same id.
            execSql(QStringLiteral("update jxc_goodslist set id2=? where id=?"), {double(ledgerId), ledgerId});
            // the lot first-in-first-out cost consumes
            insertRow(u"jxc_rklist"_s, {{u"gl_flag"_s, r.flag},
                                        {u"gl_djh"_s, r.doc},
                                        {u"gl_kdrq"_s, fmtDate(r.date)},
                                        {u"g_sn"_s, goodsSn(r.goods)},
                                        {u"ck_sn"_s, r.ck},
                                        {u"gl_sl"_s, r.qty},
                                        {u"gl_sysl"_s, r.qty},
                                        {u"gl_dj"_s, r.price},
                                        {u"gl_zje"_s, amount},
                                        {u"gl_dqkc"_s, run.qty},
                                        {u"id2"_s, int(ledgerId)}});
            // One batch-stock row per receipt, holding the full quantity received.
            insertRow(u"jxc_tkc"_s, {{u"ck_sn"_s, r.ck},
                                     {u"g_sn"_s, goodsSn(r.goods)},
                                     {u"t_ph"_s, r.batch},
                                     {u"t_yxq"_s, r.expiry},
                                     {u"t_scrq"_s, r.made},
                                     {u"t_mjph"_s, r.sterileBatch},
                                     {u"t_udi"_s, r.udi},
                                     {u"t_sl"_s, r.qty},
                                     {u"t_jhrq"_s, fmtDate(r.date)}});
            // Only purchases get purchase documents: one header per document number and one price
            // line per receipt.
            if (r.flag == QLatin1String("cj")) {
                if (!purchaseDocs.contains(r.doc)) {
                    purchaseDocs.insert(r.doc);
                    insertRow(u"jxc_jhd"_s, {{u"j_sn"_s, r.doc}, {u"j_jhrq"_s, fmtDate(r.date)}, {u"j_status"_s, 1.0}});
                }
                insertRow(u"jxc_jhsp"_s, {{u"j_sn"_s, r.doc}, {u"g_sn"_s, goodsSn(r.goods)}, {u"jh_dj"_s, r.price}});
                boughtIn[r.ck].first += r.qty;
                boughtIn[r.ck].second += amount;
            }
        }
        // After each month, one summary row per warehouse sums every running entry of that
        // warehouse, including goods with no receipt that month. A warehouse with no stock yet
        // still gets a row of zeros, and the sales columns stay 0 because no sales are replayed.
        for (const QString& ck : {kStore, kMain}) {
            double qty = 0, value = 0;
            for (auto it = running.cbegin(); it != running.cend(); ++it)
                if (it.key().second == ck) {
                    qty += it->qty;
                    value += it->value;
                }
            insertRow(u"jxc_kcjs"_s, {{u"ck_sn"_s, ck},
                                      {u"js_rq"_s, monthText},
                                      {u"js_sl"_s, roundTo(qty, kQtyDec)},
                                      {u"js_zje"_s, roundTo(value, kTotalDec)},
                                      {u"js_cgsl"_s, roundTo(boughtIn[ck].first, kQtyDec)},
                                      {u"js_cgje"_s, roundTo(boughtIn[ck].second, kTotalDec)},
                                      {u"js_xssl"_s, 0.0},
                                      {u"js_xsje"_s, 0.0},
                                      {u"js_xscb"_s, 0.0},
                                      {u"js_xslr"_s, 0.0}});
        }
    }
    // A receipt dated after month 11 is never consumed, so next stops short and the build throws
    // inside the uncommitted transaction.
    if (next != all.size())
        throw TillError(QStringLiteral("demo shop: a receipt falls outside January to November 2026"));

    QMap<int, double> stockOf, averageOf;
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        // One stock row per goods and warehouse that received anything, with the moving average as
        // kc_cbj.
        insertRow(u"jxc_kcsp"_s, {{u"ck_sn"_s, it.key().second},
                                  {u"g_sn"_s, goodsSn(it.key().first)},
                                  {u"kc_sl"_s, it->qty},
                                  {u"kc_zsl"_s, it->qty},
                                  {u"kc_xssl"_s, 0.0},
                                  {u"kc_cbj"_s, it->average}});
        stockOf[it.key().first] += it->qty;
        // Every goods in kMainStocked also has store receipts, so each stocked goods gets the
        // store average here.
        if (it.key().second == kStore)
            averageOf[it.key().first] = it->average;
    }
    // Every warehouse owns a stock row of the pseudo goods.
    for (const QString& ck : {kStore, kMain})
        insertRow(u"jxc_kcsp"_s, {{u"ck_sn"_s, ck},
                                  {u"g_sn"_s, u"00000000"_s},
                                  {u"kc_sl"_s, 0.0},
                                  {u"kc_zsl"_s, 0.0},
                                  {u"kc_xssl"_s, 0.0},
                                  {u"kc_cbj"_s, 0.0}});
    // Goods rows are written last because their stock and average cost come from the replay above.
    insertGoods(stockOf, averageOf);
    tx.commit();
}

} // namespace till
