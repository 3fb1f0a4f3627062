// The generated large shop: deterministic goods, batches, stock, members and sales history.
#include "tools/generate_shop.h"

#include <QDate>
#include <QSqlQuery>
#include <QStringList>

#include "core/numbers.h"
#include "database/db.h"
#include "database/pinyin.h"
#include "tools/demo_shop.h"

namespace till {

BulkInsert::BulkInsert(const QString& table, const QStringList& columns)
    : table_(table), columns_(columns), rowsPerChunk_(std::max(1, std::min(500, 30000 / int(columns.size()))))
{
}

BulkInsert::~BulkInsert() noexcept(false) { flush(); }

void BulkInsert::add(const QVariantList& row)
{
    pending_ += row;
    if (pending_.size() >= rowsPerChunk_ * columns_.size())
        flush();
}

void BulkInsert::flush()
{
    if (pending_.isEmpty())
        return;
    const int rows = int(pending_.size() / columns_.size());
    QStringList marks;
    for (int i = 0; i < columns_.size(); ++i)
        marks << QStringLiteral("?");
    const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList all;
    for (int r = 0; r < rows; ++r)
        all << one;
    const QString sql = QStringLiteral("insert into %1 (%2) values %3").arg(table_, columns_.join(QLatin1Char(',')), all.join(QLatin1Char(',')));
    QVariantList params;
    params.swap(pending_);
    execSql(sql, params);
}

namespace {

// A small deterministic generator (xorshift), so every run builds the same shop.
struct Rng {
    quint64 s = 0x9E3779B97F4A7C15ull;
    quint64 next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    int below(int n) { return int(next() % quint64(n)); }
};

const char* const kNames[] = {"一次性使用无菌注射器", "医用外科口罩", "电子血压计", "血糖试纸", "医用体温计", "医用纱布块",
                              "创可贴",              "碘伏消毒液",   "医用棉签",   "轮椅",     "医用拐杖",   "医用制氧机",
                              "压缩式雾化器",        "医用护理垫",   "弹性绷带",   "医用胶带", "输液贴",     "采血针",
                              "导尿包",              "医用手套",     "酒精棉片",   "退热贴",   "听诊器",     "助听器"};
const char* const kUnits[] = {"支", "盒", "台", "包", "瓶", "个", "卷", "片"};

QString goodsCode(int i) { return QStringLiteral("2%1").arg(i, 7, 10, QLatin1Char('0')); }
QString barcode(int i) { return QStringLiteral("698%1").arg(i, 10, 10, QLatin1Char('0')); }

} // namespace

void generateLargeShop(const GenerateSizes& z, void (*progress)(const QString&))
{
    const QString E = QStringLiteral(""); // empty text, not NULL: lookups compare with ''
    auto note = [&](const QString& s) {
        if (progress)
            progress(s);
    };
    buildDemoShop();
    note(QStringLiteral("masters of the demo shop"));
    Rng rng;
    const QString wh = getFirstValue(QStringLiteral("select ck_sn from jxc_ckxx where ck_pos<>0 order by id limit 1"));
    const QString whName = getFirstValue(QStringLiteral("select ck_name from jxc_ckxx where ck_sn=?"), {wh});
    const QString op = getFirstValue(QStringLiteral("select a_name from jxc_admin where a_jyt=0 order by id limit 1"));
    const QString userSn = getFirstValue(QStringLiteral("select u_sn from jxc_user order by id limit 1"));
    const QString userName = getFirstValue(QStringLiteral("select u_name from jxc_user where u_sn=?"), {userSn});
    const QString custSn = getFirstValue(QStringLiteral("select kh_sn from jxc_khxx where kh_default<>0 order by id limit 1"));
    const QString custName = getFirstValue(QStringLiteral("select kh_name from jxc_khxx where kh_sn=?"), {custSn});

    struct G {
        QString sn, name, unit, jm;
        double price, cost;
    };
    std::vector<G> goods;
    goods.reserve(size_t(z.goods));
    {
        Transaction tx;
        BulkInsert gi(QStringLiteral("jxc_goods"),
                      {"g_sn", "g_name", "g_jm", "g_sptm", "dw_name", "gg_name", "g_sccs", "color_name", "g_lsj", "g_sj", "g_jj",
                       "g_pjjj", "g_jy", "g_sy", "g_dzll", "g_hyrdz", "g_kc", "g_xspl", "g_tjsp", "g_tjqx", "g_iszp", "g_dxdz"});
        BulkInsert ti(QStringLiteral("jxc_tkc"), {"ck_sn", "g_sn", "t_ph", "t_yxq", "t_scrq", "t_mjph", "t_udi", "t_sl", "t_jhrq"});
        BulkInsert ki(QStringLiteral("jxc_kcsp"), {"ck_sn", "g_sn", "kc_sl", "kc_zsl", "kc_cbj", "kc_xssl"});
        for (int i = 0; i < z.goods; ++i) {
            G g;
            g.sn = goodsCode(i);
            const QString base = QString::fromUtf8(kNames[i % (sizeof kNames / sizeof *kNames)]);
            g.name = base + QStringLiteral("%1型").arg(i / 24 + 1);
            g.unit = QString::fromUtf8(kUnits[i % (sizeof kUnits / sizeof *kUnits)]);
            g.jm = nameInitials(g.name);
            g.cost = roundTo(1 + rng.below(30000) / 100.0, 2);
            g.price = roundTo(g.cost * 1.35, 2);
            const double stock = 1000.0 * z.batchesPerGoods;
            gi.add({g.sn, g.name, g.jm, barcode(i), g.unit, QStringLiteral("规格%1").arg(i % 50), QStringLiteral("康宁医疗器械有限公司"),
                    QStringLiteral("国械注准2020%1").arg(i, 7, 10, QLatin1Char('0')), g.price, g.price, g.cost, g.cost, 0, 1, 1, 1,
                    stock, 0, 0, 0, 0, 0});
            for (int b = 0; b < z.batchesPerGoods; ++b) {
                const QDate made(2025, 1 + (i + b) % 12, 1 + b);
                ti.add({wh, g.sn, QStringLiteral("B%1%2").arg(i, 6, 10, QLatin1Char('0')).arg(b), made.addYears(3).toString(QStringLiteral("yyyy-MM")),
                        made.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("M%1").arg(b), E, 1000.0,
                        QStringLiteral("2025-01-01")});
            }
            ki.add({wh, g.sn, stock, stock, g.cost, 0});
            goods.push_back(g);
        }
        gi.flush();
        ti.flush();
        ki.flush();
        tx.commit();
    }
    note(QStringLiteral("%1 goods, %2 batches").arg(z.goods).arg(z.goods * z.batchesPerGoods));
    {
        Transaction tx;
        BulkInsert hi(QStringLiteral("jxc_hyxx"), {"hy_sn", "hy_bh", "hy_name", "hy_jm", "hy_mobile", "hl_sn", "hh_sn", "hy_status", "hy_jf",
                                                    "hy_zhje", "hy_ye", "hy_zje", "hy_zjf", "hy_cs", "hy_qx", "hy_sj", "hy_jrrq", "hy_dqrq", "hy_mm"});
        const QString level = getFirstValue(QStringLiteral("select hl_sn from jxc_hyfl order by id limit 1"));
        const QString mode = getFirstValue(QStringLiteral("select hh_sn from jxc_hyyh order by id limit 1"));
        for (int i = 0; i < z.members; ++i) {
            const QString name = QStringLiteral("会员%1").arg(i);
            hi.add({QString::number(200001 + i), QStringLiteral("9%1").arg(i, 7, 10, QLatin1Char('0')), name, nameInitials(name),
                    QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), level, mode, 1, double(rng.below(5000)), double(rng.below(1000)),
                    0.0, 0.0, 0.0, 0, 0, 0, QStringLiteral("2025-01-01"), QStringLiteral("2099-12-31"), E});
        }
        hi.flush();
        tx.commit();
    }
    note(QStringLiteral("%1 members").arg(z.members));

    // A year of posted sales: retail heads and lines, POS heads, goods ledger and cash journal.
    const QDate first = QDate(2025, 12, 1);
    double cash = 0;
    int docs = 0;
    for (int d = 0; d < z.days; ++d) {
        const QDate day = first.addDays(d);
        Transaction tx;
        BulkInsert heads(QStringLiteral("jxc_lsxsd"), {"gl_djh", "ls_xsrq", "a_name", "ck_sn", "kh_sn", "u_sn", "ls_yfje", "ls_sfje", "ls_status",
                                                        "ls_dhbz", "ls_kmmc", "ls_jsfs", "pos_xj", "pos_zffs", "ls_lr"});
        BulkInsert pos(QStringLiteral("jxc_posxsd"), {"gl_djh", "pos_xsrq", "a_name", "ck_sn", "kh_sn", "u_sn", "pos_yfje", "pos_sfje", "pos_xj",
                                                       "pos_zffs", "pos_note"});
        BulkInsert lines(QStringLiteral("jxc_lsxssp"), {"gl_djh", "a_name", "g_sn", "g_sptm", "dw_name", "g_zhxs", "ls_sl", "ls_zsl", "ls_dj",
                                                         "ls_dhdj", "ls_dzl", "ls_je", "ls_zje", "ls_zhje", "ls_lsj", "ls_cbj", "ls_cbj2", "ls_zcb",
                                                         "t_ph", "t_yxq", "t_scrq", "t_mjph", "t_udi", "t_zp", "g_tmbz", "ls_tax"});
        BulkInsert ledger(QStringLiteral("jxc_goodslist"),
                          {"gl_flag", "gl_djh", "gl_kdrq", "g_sn", "g_name", "g_jm", "dw_name", "gl_dj", "gl_sl", "gl_zje", "gl_je", "gl_lr",
                           "gl_dzl", "u_name", "a_name", "ck_sn", "ck_name", "ghs_sn", "ghs_name", "gl_sysl", "gl_cbj", "gl_zcb", "gl_pjjj",
                           "t_ph", "t_yxq", "gl_checker", "gl_chkrq", "gl_fdmc"});
        BulkInsert journal(QStringLiteral("jxc_xjyh"), {"xj_rq", "gl_djh", "xj_dlx", "xj_je", "u_name", "ghs_name", "ghs_sn", "ck_name", "xj_kmmc",
                                                         "a_name", "xj_chk", "xj_ljje"});
        for (int s = 0; s < z.salesPerDay; ++s) {
            const QString djh = QStringLiteral("XS%1%2").arg(day.toString(QStringLiteral("yyMMdd"))).arg(10001 + s);
            const QString when = day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" %1:%2:00").arg(8 + s * 12 / z.salesPerDay, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
            double total = 0, profit = 0;
            for (int l = 0; l < z.linesPerSale; ++l) {
                const int gi = rng.below(z.goods);
                const G& g = goods[size_t(gi)];
                const double qty = 1 + rng.below(3);
                const double amount = roundTo(g.price * qty, 2);
                const double cost = roundTo(g.cost * qty, 2);
                total += amount;
                profit += amount - cost;
                const QString batch = QStringLiteral("B%1%2").arg(gi, 6, 10, QLatin1Char('0')).arg(0);
                lines.add({djh, op, g.sn, barcode(gi), g.unit, 1.0, qty, qty, g.price, g.price, 1.0, amount, amount, amount, g.price, g.cost,
                           g.cost, cost, batch, E, E, E, E, E, E, 0.0});
                ledger.add({QStringLiteral("xs"), djh, when, g.sn, g.name, g.jm, g.unit, g.price, -qty, amount, amount, amount - cost, 1.0,
                            userName, op, wh, whName, custSn, custName, qty, g.cost, cost, g.cost, batch, E, op,
                            day.toString(QStringLiteral("yyyy-MM-dd")), E});
            }
            total = roundTo(total, 2);
            cash += total;
            heads.add({djh, when, op, wh, custSn, userSn, total, total, 1, 1, QStringLiteral("现金"), QStringLiteral("0"), total, 5, roundTo(profit, 2)});
            pos.add({djh, when, op, wh, custSn, userSn, total, total, total, 5, E});
            journal.add({day.toString(QStringLiteral("yyyy-MM-dd")), djh, QStringLiteral("商品销售"), total, userName, custName, custSn, whName,
                         QStringLiteral("现金"), op, QStringLiteral("1"), roundTo(cash, 2)});
            ++docs;
        }
        heads.flush();
        pos.flush();
        lines.flush();
        ledger.flush();
        journal.flush();
        tx.commit();
        if (d % 30 == 29)
            note(QStringLiteral("history to %1").arg(day.toString(QStringLiteral("yyyy-MM-dd"))));
    }
    note(QStringLiteral("%1 sales, %2 ledger rows").arg(docs).arg(docs * z.linesPerSale));
}

} // namespace till
