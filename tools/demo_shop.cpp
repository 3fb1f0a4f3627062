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

namespace till {

namespace {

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

struct Maker {
    const char* name;
    const char* barcodePrefix; // 7 digits: country 69 + company
};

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
    const char* name;
    const char* unit;
    const char* model;
    int maker;
    const char* kind; // g_yjlx: device class, or the kind of a non-device
    const char* reg;  // color_name: registration / approval number
    double price;     // g_lsj = g_sj
    double cost;      // g_jj
    int shelf;
    bool sterile;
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

QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

QString goodsSn(int i)
{
    return QString::number(10000001 + i);
}

// A 13-digit EAN with its check digit.
QString ean13(const QString& twelve)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve.at(i).unicode() - '0') * (i % 2 ? 3 : 1);
    return twelve + QString::number((10 - sum % 10) % 10);
}

QString goodsBarcode(int i)
{
    return ean13(QLatin1String(kMakers[kGoods[i].maker].barcodePrefix) + QString::number(10100 + i));
}

double r2(double v)
{
    return roundTo(v, kPriceDec);
}

// One batch received into a warehouse: by opening stock ("qc") or by purchase ("cj").
struct Receipt {
    int goods = 0;
    QString ck;
    QString flag;
    QDate date;
    double qty = 0;
    double price = 0;
    QString batch, expiry, made, sterileBatch, udi;
    QString doc;
};

QString expiryOf(const QDate& made, int shelf)
{
    if (shelf == 0)
        return QStringLiteral("0000-00");
    return made.addMonths(shelf - 1).toString(QStringLiteral("yyyy-MM"));
}

QString udiOf(int goods, const QString& expiry, const QString& batch)
{
    QString udi = QStringLiteral("(01)0") + goodsBarcode(goods);
    if (expiry != QLatin1String("0000-00")) {
        const QDate d = QDate::fromString(expiry + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        udi += QStringLiteral("(17)") + d.addMonths(1).addDays(-1).toString(QStringLiteral("yyMMdd"));
    }
    return udi + QStringLiteral("(10)") + batch;
}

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

Receipt makeReceipt(int i, int b, const QString& ck, const QDate& date, const QDate& made, double qty)
{
    const GoodsDef& g = kGoods[i];
    static const double kPriceSwing[] = {1.0, 0.95, 1.05};
    Receipt r;
    r.goods = i;
    r.ck = ck;
    r.flag = QStringLiteral("cj");
    r.date = date;
    r.qty = qty;
    r.price = r2(g.cost * kPriceSwing[b % 3]);
    r.made = fmtDate(made);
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
    std::vector<Receipt> out;
    for (int i = 0; i < kGoodsCount; ++i) {
        if (i == kOxygen5L)
            continue;
        const int batches = i == kCottonSwab ? 2 : 1 + i % 3;
        const double q = baseQty(kGoods[i].price);
        for (int b = 0; b < batches; ++b) {
            // the first lot of some goods was counted as opening stock when the books started here
            const bool opening = b == 0 && (i % 4 == 0 || i == kCottonSwab);
            const QDate date = opening ? QDate(2026, 1, 1) : QDate(2026, 1 + 3 * b + i % 5, 3 + (i * 7 + b * 5) % 24);
            QDate made = date.addMonths(-(2 + (i + b) % 6)).addDays(-((i * 3 + b) % 20));
            double qty = q - b * std::floor(q / 4);
            if (i == kCottonSwab && b == 0) {
                // an old lot that has run past its expiry (2025-06) but is still on the shelf
                made = QDate(2022, 7, 18);
                qty = 8;
            }
            Receipt r = makeReceipt(i, b, kStore, date, made, qty);
            if (opening)
                r.flag = QStringLiteral("qc");
            out.push_back(r);
        }
    }
    for (int i : kMainStocked) {
        const QDate date(2026, 2 + i % 5, 10);
        const QDate made = date.addMonths(-3);
        Receipt r = makeReceipt(i, 2, kMain, date, made, baseQty(kGoods[i].price) * 2);
        r.batch = made.toString(QStringLiteral("yyMMdd")) + QStringLiteral("Z1");
        if (kGoods[i].udi)
            r.udi = udiOf(i, r.expiry, r.batch);
        out.push_back(r);
    }
    std::stable_sort(out.begin(), out.end(), [](const Receipt& a, const Receipt& b) {
        if (a.date != b.date)
            return a.date < b.date;
        if (a.ck != b.ck)
            return a.ck < b.ck;
        return a.goods < b.goods;
    });
    // One document per day, warehouse and kind: "JH" purchases, "QC" opening stock.
    QMap<QString, int> perDay;
    QMap<QString, QString> docOf;
    for (Receipt& r : out) {
        const QString prefix = r.flag == QLatin1String("qc") ? QStringLiteral("QC") : QStringLiteral("JH");
        const QString key = prefix + r.date.toString(QStringLiteral("yyMMdd")) + r.ck;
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
    double qty = 0;
    double value = 0;
    double average = 0;
};

void insertStaffAndPlaces()
{
    // Roles: 40 rights each; xsgl position 20 lets the operator use the till, qtcz position 9 shows amounts.
    auto rights = [](std::initializer_list<int> on) {
        QString s(40, QLatin1Char('0'));
        for (int p : on)
            s[p - 1] = QLatin1Char('1');
        return s;
    };
    const QString all(40, QLatin1Char('1'));
    insertRow("jxc_role", {{"r_sn", "100001"}, {"xsgl", all}, {"qtcz", all}});
    insertRow("jxc_role", {{"r_sn", "100002"}, {"xsgl", rights({1, 2, 20})}, {"qtcz", rights({1})}});
    insertRow("jxc_role",
              {{"r_sn", "100003"}, {"xsgl", rights({1, 2, 3, 4, 5, 10, 20, 21})}, {"qtcz", rights({1, 2, 9})}});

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
        insertRow("jxc_admin", {{"a_sn", u8(o.sn)},
                                {"a_name", u8(o.name)},
                                {"a_pwd", u8(o.pwd)},
                                {"r_sn", u8(o.role)},
                                {"a_pos", o.pos},
                                {"a_zreoje", o.limit},
                                {"a_jyt", o.disabled}});

    insertRow("jxc_ckxx", {{"ck_sn", kStore},
                           {"ck_name", kStoreName},
                           {"ck_pos", 1},
                           {"ck_default", 1},
                           {"ck_asn", "100001,100002,100003"}});
    insertRow("jxc_ckxx",
              {{"ck_sn", kMain}, {"ck_name", kMainName}, {"ck_pos", 0}, {"ck_default", 0}, {"ck_asn", "100001"}});

    // The first salesperson by id is the default one.
    const char* sellers[] = {"张丽", "李娜", "王强"};
    for (int i = 0; i < 3; ++i)
        insertRow("jxc_user", {{"u_sn", QString::number(100001 + i)},
                               {"u_name", u8(sellers[i])},
                               {"u_xs", 1},
                               {"u_jy", 0},
                               {"ck_sn", "-1"},
                               {"u_xspl", 0.0}});

    insertRow("jxc_khxx", {{"kh_sn", "100001"},
                           {"kh_name", "零售客户"},
                           {"kh_default", 1},
                           {"kh_forbid", 0},
                           {"kh_lwje", 0.0},
                           {"kt_sn", "1000"}});
    // Customer type 1002 prices from level 2 (g_sj2).
    insertRow("jxc_khxx", {{"kh_sn", "100002"},
                           {"kh_name", "仁心社区诊所"},
                           {"kh_default", 0},
                           {"kh_forbid", 0},
                           {"kh_lwje", 0.0},
                           {"kt_sn", "1002"}});
    insertRow("jxc_ghsxx", {{"ghs_sn", kSupplierSn}, {"ghs_default", 1}, {"ghs_forbid", 0}, {"ghs_lwje", 0.0}});
}

void insertSettings()
{
    insertRow("jxc_company", {{"c_name", "康宁大药房（中山南路店）"},
                              {"c_jc", kShopName},
                              {"c_tele", "0571-87654321"},
                              {"c_lxr", "王建国"},
                              {"c_address", "浙江省杭州市上城区中山南路188号"},
                              {"c_note", "医疗器械经营许可证：浙杭药监械经营许20190123号"}});

    insertRow("jxc_xtcs", {{"cs_xsdj", "0"},  {"cs_kc", "0"},     {"cs_posdj", "1"},        {"cs_hbfh", ""},
                           {"cs_cs004", "1"}, {"cs_cs008", "0"},  {"cs_cs009", "0"},        {"cs_cs013", "0"},
                           {"cs_cs014", "1"}, {"cs_cs017", "0"},  {"cs_tjcyjf", "1"},       {"cs_posfkws", "2"},
                           {"cs_zjews", "1"}, {"cs_jews", "2"},   {"cs_xsws", kPriceDec},   {"cs_cbjs", kQtyDec},
                           {"cs_kp", "0"},    {"cs_spck", "0"},   {"cs_sms", "0"},          {"cs_zdzk", "0.5"},
                           {"cs_possk", "0"}, {"cs_fzdw", "1"},   {"cs_poshooktoday", "1"}, {"cs_shtc", "0"},
                           {"cs_cgyh", "0"},  {"cs_xsjgts", "0"}, {"cs_cs031", 4},          {"cs_cs032", "1"},
                           {"cs_cs027", "0"}});

    // A point per yuan spent, double points on the birthday, members' day on the 8th at 95 %.
    insertRow("jxc_jfsz", {{"jf_jfgz", "1"},
                           {"jf_mfje", "1"},
                           {"jf_dbjf", "0"},
                           {"jf_dbrq1", ""},
                           {"jf_dbrq2", ""},
                           {"jf_yelj", "0"},
                           {"jf_icktype", "1"},
                           {"jf_srjflx", "0"},
                           {"jf_srjfbs", "2"},
                           {"jf_srjfts", "0"},
                           {"jf_hyr", "1"},
                           {"jf_hyr1", ""},
                           {"jf_hyr2", ""},
                           {"jf_hyrmy1", "08"},
                           {"jf_hyrmy2", "08"},
                           {"jf_hyrzk", "0.95"}});

    insertRow(
        "jxc_smscs",
        {{"sms_sign", kShopName},
         {"sms_user", "kangning"},
         {"sms_pwd", "kn2026sms"},
         {"sms_host", "127.0.0.1:8765"},
         {"sms_cznote", "尊敬的{hyname}会员，您的会员卡{hybh}已充值{czje}元，赠送积分{bcjf}分，卡内余额{czkje}元，"
                        "当前积分{zjf}分。"},
         {"sms_xfnote", "尊敬的{hyname}会员，您本次消费{xfje}元，获得积分{bcjf}分，卡内余额{czkje}元，当前积分{zjf}"
                        "分，感谢您的光临！"}});

    insertRow("jxc_poscs", {{"pos_qxjk", 0},
                            {"pos_jkzl", 0},
                            {"pos_kxjk", 0},
                            {"pos_tmlx", 0},
                            {"pos_jews", 0},
                            {"pos_djws", 0},
                            {"pos_zlws", 0},
                            {"pos_jzqz", ""},
                            {"pos_jsqz", ""},
                            {"pos_dkqx", "0"}});

    insertRow("jxc_posprint", {{"pp_zjdy", 1},
                               {"pp_fs", "1"},
                               {"pp_kd", 0},
                               {"pp_bt1", kShopName},
                               {"pp_bt2", "中山南路店 电话：0571-87654321"},
                               {"pp_jz1", "药品及医疗器械售出后非质量问题不予退换"},
                               {"pp_jz2", "请妥善保管小票，谢谢惠顾，祝您健康！"},
                               {"pp_khs", "5"},
                               {"pp_dyfs", 1},
                               {"pp_dyj", 0},
                               {"pp_bzxx", 0},
                               {"pp_dkqx", 0},
                               {"pp_zdqz", 0},
                               {"pp_xfjf", 1},
                               {"pp_fkfs", 1},
                               {"pp_jedx", 0}});

    insertRow("jxc_posfont", {{"font_size", "14"}});

    // The selling window's default keys (Windows virtual-key codes).
    const std::pair<const char*, int> keys[] = {
        {"付款结账", 187}, {"修改折扣", 118}, {"修改数量", 115}, {"删除当前", 46},
        {"删除全部", 34},  {"选择会员", 113}, {"打开钱箱", 117}, {"挂单", 119},
        {"解挂", 120},     {"锁定屏幕", 121}, {"浏览图片", 122}, {"设为赠品", 123},
    };
    for (const auto& [name, code] : keys)
        insertRow("jxc_gnb", {{"gn_name", u8(name)}, {"gn_jz", code}});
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
    for (const Level& l : levels)
        insertRow(
            "jxc_hyfl",
            {{"hl_sn", l.sn}, {"hl_name", u8(l.name)}, {"hl_zk", l.rate}, {"hl_jfxx", l.low}, {"hl_jfsx", l.high}});

    // Mode 100001: a recharge is credited ×1.05, and every full 100 spent puts 1 back on the card.
    // Mode 100002: recharges take their bonus from the rule table below.
    insertRow("jxc_hyyh", {{"hh_sn", "100001"},
                           {"hh_name", "储值九五折"},
                           {"hh_zl", 0.0},
                           {"hh_yh1", 1.05},
                           {"hh_yh2", 100.0},
                           {"hh_yh3", 1.0}});
    insertRow("jxc_hyyh", {{"hh_sn", "100002"},
                           {"hh_name", "充值送礼"},
                           {"hh_zl", 2.0},
                           {"hh_yh1", 1.0},
                           {"hh_yh2", 0.0},
                           {"hh_yh3", 0.0}});

    struct Rule {
        double amount, bonus, instalment;
        int kind;
        const char* text;
        const char* note;
    };
    const Rule rules[] = {
        {100, 10, 0, 0, "充值后立即全额赠送", "充值100元立即赠送10元"},
        {500, 60, 10, 1, "按月赠送（登录到账）", "充值500元赠送60元，每月到账10元"},
        {1000, 150, 25, 2, "按月赠送（消费到账）", "充值1000元赠送150元，每月首次消费到账25元"},
        {300, 30, 1, 3, "按天赠送（登录到账）", "充值300元赠送30元，每天到账1元"},
        {200, 20, 2, 4, "按天赠送（消费到账）", "充值200元赠送20元，每天首次消费到账2元"},
    };
    for (const Rule& r : rules)
        insertRow("jxc_hyczzs", {{"hs_czje", r.amount},
                                 {"hs_zsje", r.bonus},
                                 {"hs_myje", r.instalment},
                                 {"hs_zsfs", r.kind},
                                 {"hs_txt", u8(r.text)},
                                 {"hs_note", u8(r.note)}});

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
    for (int i = 0; i < 5; ++i) {
        const Member& m = members[i];
        const QString name = u8(m.name);
        insertRow("jxc_hyxx", {{"hy_sn", QString::number(100001 + i)},
                               {"hy_bh", QString::number(8800001 + i)},
                               {"hy_name", name},
                               {"hy_jm", nameInitials(name)},
                               {"hy_sex", u8(m.sex)},
                               {"hy_mobile", u8(m.mobile)},
                               {"hy_tele", ""},
                               {"hy_mm", u8(m.pwd)},
                               {"hl_sn", u8(m.level)},
                               {"hh_sn", u8(m.mode)},
                               {"hy_jf", m.points},
                               {"hy_zjf", m.totalPoints},
                               {"hy_zje", m.spent},
                               {"hy_zhje", m.balance},
                               {"hy_ye", 0.0},
                               {"hy_cs", double(m.visits)},
                               {"hy_cg", 0.0},
                               {"hy_syje", 0.0},
                               {"hy_xjsyje", 0.0},
                               {"hy_status", 1},
                               {"hy_sj", 1},
                               {"hy_qx", 1},
                               {"hy_dqrq", "2099-12-31"},
                               {"hy_jrrq", u8(m.joined)},
                               {"hy_sr", u8(m.birthday)},
                               {"hy_fsn", ""},
                               {"hy_email", ""},
                               {"hy_address", "浙江省杭州市上城区"},
                               {"hy_dwzy", ""},
                               {"hy_zjlx", "身份证"},
                               {"hy_zjhm", ""},
                               {"hy_qtxx", ""},
                               {"hy_note", m.balance > 0 ? "储值余额自旧系统结转" : ""}});
    }
}

void insertGoods(const QMap<int, double>& stockOf, const QMap<int, double>& averageOf)
{
    for (int i = 0; i < kGoodsCount; ++i) {
        const GoodsDef& g = kGoods[i];
        const QString name = u8(g.name);
        QVariantMap row{{"g_sn", goodsSn(i)},
                        {"g_name", name},
                        {"g_jm", nameInitials(name)},
                        {"g_sptm", goodsBarcode(i)},
                        {"dw_name", u8(g.unit)},
                        {"gg_name", u8(g.model)},
                        {"g_sccs", u8(kMakers[g.maker].name)},
                        {"color_name", u8(g.reg)},
                        {"g_yjlx", u8(g.kind)},
                        {"g_lsj", g.price},
                        {"g_sj", g.price},
                        {"g_jj", g.cost},
                        {"g_pjjj", averageOf.value(i, g.cost)},
                        {"g_kc", stockOf.value(i, 0)},
                        {"g_jy", 0},
                        {"g_sy", 1},
                        {"g_dzll", 1.0},
                        // medicines keep their price on members' day discounts of their own
                        {"g_hyrdz", QLatin1String(g.kind) == QLatin1String("药品") ? 0 : 1},
                        {"g_hyj", 0.0},
                        {"g_tj", 0.0},
                        {"g_tjsp", 0},
                        {"g_tjqx", 0},
                        {"g_dxdz", 0},
                        {"g_gdcbj", 0},
                        {"g_iszp", 0},
                        {"g_zpjf", 0.0},
                        {"g_tssp", 0},
                        {"g_tsjf", 0.0},
                        {"g_xspl", 0.0}};
        for (int k = 1; k <= 5; ++k)
            row.insert(QStringLiteral("g_sj%1").arg(k), 0.0);
        if (std::find(std::begin(kPriceLevels), std::end(kPriceLevels), i) != std::end(kPriceLevels))
            for (int k = 1; k <= 5; ++k)
                row.insert(QStringLiteral("g_sj%1").arg(k), r2(g.price * (1 - 0.04 * k)));
        switch (i) {
        case kBpMonitor:
            row.insert("g_tjsp", 1);
            row.insert("g_tjqx", 1);
            row.insert("g_tj", 258.0);
            row.insert("g_hyj", 248.0);
            row.insert("g_ks", "2026-12-01 00:00:00");
            row.insert("g_js", "2027-01-31 23:59:59");
            break;
        case kForeheadTherm:
            row.insert("g_tjsp", 1);
            row.insert("g_tj", 99.0);
            break;
        case kGlucoseMeter:
            row.insert("g_tjsp", 1);
            row.insert("g_hyj", 148.0);
            break;
        case kWristBp:
            row.insert("g_dzll", 0.9);
            break;
        case kSurgicalMask:
            row.insert("g_dxdz", 1);
            break;
        case kTestStrips:
            row.insert("g_tssp", 1);
            row.insert("g_tsjf", 5.0);
            break;
        case kMercuryTherm:
            row.insert("g_jy", 1);
            break;
        case kPlainMask:
            row.insert("g_iszp", 1);
            row.insert("g_zpjf", 100.0);
            break;
        case kIcePack:
            row.insert("g_iszp", 1);
            row.insert("g_zpjf", 200.0);
            break;
        case kPillBox:
            row.insert("g_iszp", 1);
            row.insert("g_zpjf", 150.0);
            row.insert("g_gdcbj", 1);
            break;
        default:
            break;
        }
        insertRow("jxc_goods", row);
    }

    // The 5 ml syringe also sells by the box of 100, with its own barcode and price.
    {
        const double boxPrice = 45;
        QVariantMap unit{{"g_sn", goodsSn(kSyringe5)},
                         {"dw_name", "盒"},
                         {"g_sptm", ean13(QLatin1String(kMakers[kGoods[kSyringe5].maker].barcodePrefix) + "20100")},
                         {"g_zhxs", 100.0},
                         {"g_lsj", boxPrice},
                         {"g_sj", boxPrice}};
        for (int k = 1; k <= 5; ++k)
            unit.insert(QStringLiteral("g_sj%1").arg(k), r2(boxPrice * (1 - 0.04 * k)));
        insertRow("jxc_goodsdw", unit);
    }
    // The band-aids' new packaging carries a barcode of its own.
    insertRow("jxc_goodstm", {{"g_sn", goodsSn(kBandAid)},
                              {"g_sptm", ean13(QLatin1String(kMakers[kGoods[kBandAid].maker].barcodePrefix) + "20113")},
                              {"g_tmbz", "(新包装)"}});
    // Surgical masks: a discount for every level, and one for customers without a card.
    const std::pair<const char*, double> maskRates[] = {{"", 0.95}, {"100001", 0.9}, {"100002", 0.85}, {"100003", 0.8}};
    for (const auto& [level, rate] : maskRates)
        insertRow("jxc_dxdz", {{"g_sn", goodsSn(kSurgicalMask)}, {"hl_sn", u8(level)}, {"hl_dxzk", rate}});
}

} // namespace

void buildDemoShop()
{
    Transaction tx;
    if (!getFirstValue(QStringLiteral("select count(*) from jxc_admin")).startsWith(QLatin1Char('0')))
        throw TillError(QStringLiteral("the database already holds a shop; the demo shop needs an empty one"));

    insertStaffAndPlaces();
    insertSettings();
    insertMembers();

    // Receive every batch in date order, keeping each goods' running stock and moving average per
    // warehouse exactly as the goods ledger recomputes it, and the month summaries as the months close.
    const std::vector<Receipt> all = receipts();
    QMap<QPair<int, QString>, Running> running;
    QSet<QString> purchaseDocs;
    auto monthOf = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); };
    size_t next = 0;
    for (int month = 1; month <= 11; ++month) {
        const QString monthText = QStringLiteral("2026-%1").arg(month, 2, 10, QLatin1Char('0'));
        QMap<QString, std::pair<double, double>> boughtIn; // warehouse -> quantity, amount
        for (; next < all.size() && monthOf(all[next].date) == monthText; ++next) {
            const Receipt& r = all[next];
            const GoodsDef& g = kGoods[r.goods];
            const QString name = u8(g.name);
            const QString dateTime = fmtDateTime(QDateTime(r.date, QTime(9, 30)));
            const double amount = roundTo(r.qty * r.price, kTotalDec);
            Running& run = running[{r.goods, r.ck}];
            const double before = run.qty, valueBefore = run.value;
            run.qty = roundTo(run.qty + r.qty, kQtyDec);
            run.average = std::fabs(r2((valueBefore + amount) / run.qty));
            run.value = roundTo(run.average * run.qty, kTotalDec);
            const qint64 ledgerId = insertRow("jxc_goodslist", {{"gl_flag", r.flag},
                                                                {"gl_djh", r.doc},
                                                                {"gl_djh2", ""},
                                                                {"gl_kdrq", dateTime},
                                                                {"g_sn", goodsSn(r.goods)},
                                                                {"g_name", name},
                                                                {"g_jm", nameInitials(name)},
                                                                {"dw_name", u8(g.unit)},
                                                                {"gg_name", u8(g.model)},
                                                                {"color_name", u8(g.reg)},
                                                                {"ck_sn", r.ck},
                                                                {"ck_name", r.ck == kStore ? kStoreName : kMainName},
                                                                {"ghs_sn", kSupplierSn},
                                                                {"ghs_name", kSupplierName},
                                                                {"a_name", "admin"},
                                                                {"u_name", ""},
                                                                {"gl_checker", "admin"},
                                                                {"gl_chkrq", dateTime},
                                                                {"gl_sl", r.qty},
                                                                {"gl_sysl", r.qty},
                                                                {"gl_dj", r.price},
                                                                {"gl_taxdj", r.price},
                                                                {"gl_cbj", r.price},
                                                                {"gl_lsj", g.price},
                                                                {"gl_dzl", 1.0},
                                                                {"gl_je", amount},
                                                                {"gl_zje", amount},
                                                                {"gl_zcb", amount},
                                                                {"gl_tax", 0.0},
                                                                {"gl_taxje", 0.0},
                                                                {"gl_lr", 0.0},
                                                                {"gl_sqsl", before},
                                                                {"gl_sqje", valueBefore},
                                                                {"gl_kc", run.qty},
                                                                {"gl_kczje", run.value},
                                                                {"gl_pjjj", run.average},
                                                                {"gl_dqkc", run.qty},
                                                                {"gl_fdmc", ""},
                                                                {"gl_note", ""},
                                                                {"gl_bz", ""},
                                                                {"gl_bz2", ""},
                                                                {"t_ph", r.batch},
                                                                {"t_yxq", r.expiry},
                                                                {"t_scrq", r.made},
                                                                {"t_mjph", r.sterileBatch},
                                                                {"t_udi", r.udi}});
            execSql(QStringLiteral("update jxc_goodslist set id2=? where id=?"), {double(ledgerId), ledgerId});
            // the lot first-in-first-out cost consumes
            insertRow("jxc_rklist", {{"gl_flag", r.flag},
                                     {"gl_djh", r.doc},
                                     {"gl_kdrq", fmtDate(r.date)},
                                     {"g_sn", goodsSn(r.goods)},
                                     {"ck_sn", r.ck},
                                     {"gl_sl", r.qty},
                                     {"gl_sysl", r.qty},
                                     {"gl_dj", r.price},
                                     {"gl_zje", amount},
                                     {"gl_dqkc", run.qty},
                                     {"id2", int(ledgerId)}});
            insertRow("jxc_tkc", {{"ck_sn", r.ck},
                                  {"g_sn", goodsSn(r.goods)},
                                  {"t_ph", r.batch},
                                  {"t_yxq", r.expiry},
                                  {"t_scrq", r.made},
                                  {"t_mjph", r.sterileBatch},
                                  {"t_udi", r.udi},
                                  {"t_sl", r.qty},
                                  {"t_jhrq", fmtDate(r.date)}});
            if (r.flag == QLatin1String("cj")) {
                if (!purchaseDocs.contains(r.doc)) {
                    purchaseDocs.insert(r.doc);
                    insertRow("jxc_jhd", {{"j_sn", r.doc}, {"j_jhrq", fmtDate(r.date)}, {"j_status", 1.0}});
                }
                insertRow("jxc_jhsp", {{"j_sn", r.doc}, {"g_sn", goodsSn(r.goods)}, {"jh_dj", r.price}});
                boughtIn[r.ck].first += r.qty;
                boughtIn[r.ck].second += amount;
            }
        }
        for (const QString& ck : {kStore, kMain}) {
            double qty = 0, value = 0;
            for (auto it = running.cbegin(); it != running.cend(); ++it)
                if (it.key().second == ck) {
                    qty += it->qty;
                    value += it->value;
                }
            insertRow("jxc_kcjs", {{"ck_sn", ck},
                                   {"js_rq", monthText},
                                   {"js_sl", roundTo(qty, kQtyDec)},
                                   {"js_zje", roundTo(value, kTotalDec)},
                                   {"js_cgsl", roundTo(boughtIn[ck].first, kQtyDec)},
                                   {"js_cgje", roundTo(boughtIn[ck].second, kTotalDec)},
                                   {"js_xssl", 0.0},
                                   {"js_xsje", 0.0},
                                   {"js_xscb", 0.0},
                                   {"js_xslr", 0.0}});
        }
    }
    if (next != all.size())
        throw TillError(QStringLiteral("demo shop: a receipt falls outside January to November 2026"));

    QMap<int, double> stockOf, averageOf;
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        insertRow("jxc_kcsp", {{"ck_sn", it.key().second},
                               {"g_sn", goodsSn(it.key().first)},
                               {"kc_sl", it->qty},
                               {"kc_zsl", it->qty},
                               {"kc_xssl", 0.0},
                               {"kc_cbj", it->average}});
        stockOf[it.key().first] += it->qty;
        if (it.key().second == kStore)
            averageOf[it.key().first] = it->average;
    }
    // Every warehouse owns a stock row of the pseudo goods.
    for (const QString& ck : {kStore, kMain})
        insertRow(
            "jxc_kcsp",
            {{"ck_sn", ck}, {"g_sn", "00000000"}, {"kc_sl", 0.0}, {"kc_zsl", 0.0}, {"kc_xssl", 0.0}, {"kc_cbj", 0.0}});
    insertGoods(stockOf, averageOf);
    tx.commit();
}

} // namespace till
