// Small shop rows for the ringing-up tests: goods, batches, units, barcodes, members and parameters.
#pragma once
#include <QDateTime>
#include <QVariantMap>

#include "core/clock.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"

namespace till::fixture {

// Parameters as a fresh load leaves them on an empty parameter row.
inline void resetParams()
{
    // Every parameter is replaced, so tests set their own values only after calling this.
    params() = SystemParams{};
    params().cs_jews = QStringLiteral("2");
    params().cs_zdzk = QStringLiteral("0");
    params().cs_xsws = 2;
    params().cs_cbjs = 2;
}

inline void login(const QString& name)
{
    // The same string serves as both the user name and the user sn.
    session().curUserName = name;
    session().curUserSn = name;
}

inline void at(const QString& moment)
{
    // moment must match "yyyy-MM-dd HH:mm:ss" exactly, for example "2024-05-10 10:00:00"; any
    // other form parses to an invalid QDateTime.
    Clock::setFixed(QDateTime::fromString(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

inline void warehouse(const QString& sn, const QString& name)
{
    insertRow(QStringLiteral("jxc_ckxx"), {{"ck_sn", sn}, {"ck_name", name}, {"ck_pos", 0}});
}

// A goods row in use, unit "盒", no special price; `more` overrides or adds columns.
inline void goods(const QString& sn, const QString& name, const QString& barcode, double price,
                  const QVariantMap& more = {})
{
    // g_sj and g_lsj both take price. The other columns are fixed defaults that `more` can change.
    QVariantMap v{{"g_sn", sn},        {"g_name", name},    {"g_sptm", barcode},   {"g_sj", price},
                  {"g_lsj", price},    {"dw_name", "盒"},   {"g_jy", 0},           {"g_dzll", 1.0},
                  {"g_hyrdz", 0},      {"g_tjsp", 0},       {"g_tjqx", 0},         {"g_gdcbj", 0},
                  {"g_jm", QString()}, {"gg_name", "10粒"}, {"g_sccs", "华北制药"}};
    // insert replaces an existing key, so more {{"g_tjsp", 1}} overrides the default 0 and an
    // unknown key adds a column.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        v.insert(it.key(), it.value());
    insertRow(QStringLiteral("jxc_goods"), v);
}

inline void batch(const QString& goodsSn, const QString& ck, const QString& ph, const QString& yxq, double qty,
                  const QString& udi = QString())
{
    // An empty ph leaves the production date and t_mjph empty; otherwise they get a fixed date and
    // "MJ" plus the batch, so ph "B1" gives "MJB1".
    insertRow(QStringLiteral("jxc_tkc"), {{"g_sn", goodsSn},
                                          {"ck_sn", ck},
                                          {"t_ph", ph},
                                          {"t_yxq", yxq},
                                          {"t_scrq", ph.isEmpty() ? QString() : QStringLiteral("2023-01-01")},
                                          {"t_mjph", ph.isEmpty() ? QString() : QStringLiteral("MJ") + ph},
                                          {"t_udi", udi},
                                          {"t_sl", qty}});
}

inline void unit(const QString& goodsSn, const QString& unitName, const QString& barcode, double factor, double price,
                 double retail)
{
    // factor goes to g_zhxs; price and retail fill g_sj and g_lsj for this unit's barcode.
    insertRow(QStringLiteral("jxc_goodsdw"), {{"g_sn", goodsSn},
                                              {"dw_name", unitName},
                                              {"g_sptm", barcode},
                                              {"g_zhxs", factor},
                                              {"g_sj", price},
                                              {"g_lsj", retail}});
}

inline void extraBarcode(const QString& goodsSn, const QString& barcode, const QString& note)
{
    // note goes to g_tmbz, next to the extra barcode.
    insertRow(QStringLiteral("jxc_goodstm"), {{"g_sn", goodsSn}, {"g_sptm", barcode}, {"g_tmbz", note}});
}

inline void memberLevel(const QString& level, const QString& name, double rate)
{
    insertRow(QStringLiteral("jxc_hyfl"), {{"hl_sn", level}, {"hl_name", name}, {"hl_zk", rate}});
}

inline void member(const QString& sn, const QString& number, const QString& level)
{
    // Every member made here is named 张三 and has hy_status 1.
    insertRow(QStringLiteral("jxc_hyxx"),
              {{"hy_sn", sn}, {"hy_bh", number}, {"hl_sn", level}, {"hy_status", 1}, {"hy_name", "张三"}});
}

inline QString value(const QString& sql, const QVariantList& p = {})
{
    // Returns the first column of the first row, as text.
    return getFirstValue(sql, p);
}

} // namespace till::fixture
