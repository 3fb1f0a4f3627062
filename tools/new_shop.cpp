// A new shop's first rows: parameters, roles, the administrator, the till's warehouse and the default masters.
#include "tools/new_shop.h"

#include "core/error.h"
#include "database/db.h"
#include "database/sqlsafe.h"

using namespace Qt::StringLiterals;

namespace till {

void buildNewShop(const NewShop& shop)
{
    // Trimming means a password made only of spaces is refused too. The check runs before the
    // transaction opens, so a bad argument touches nothing.
    if (shop.adminPassword.trimmed().isEmpty())
        throw TillError(QStringLiteral("the new shop's administrator needs a password (--password)"));
    Transaction tx;
    // getFirstValue returns the count as text, so a leading '0' means the admin table is empty.
    // Any other count, e.g. "1" for one operator row, throws before a single row is written, so an
    // existing shop is never added to.
    if (!getFirstValue(QStringLiteral("select count(*) from jxc_admin")).startsWith(QLatin1Char('0')))
        throw TillError(QStringLiteral("the database already holds a shop"));
    // This trimmed name fills the company's name and short name, the SMS signature and the
    // receipt's first title line. Leading or trailing spaces from the command line reach none of
    // them.
    const QString name = shop.name.trimmed();
    const QString E = QStringLiteral("");

    // The shop's one company row takes the name for both of its name columns; contact, address and
    // note are written as empty text.
    insertRow(u"jxc_company"_s, {{u"c_name"_s, name},
                                 {u"c_jc"_s, name},
                                 {u"c_tele"_s, E},
                                 {u"c_lxr"_s, E},
                                 {u"c_address"_s, E},
                                 {u"c_note"_s, E}});
    // Two decimals everywhere, no selling below stock, expired batches refused, first-in-first-out
    // cost lots kept, rounding-off spread over the lines, discounts only with a supervisor.
    insertRow(u"jxc_xtcs"_s, {{u"cs_xsdj"_s, u"0"_s},  {u"cs_kc"_s, u"0"_s},           {u"cs_posdj"_s, u"0"_s},
                              {u"cs_hbfh"_s, E},       {u"cs_cs004"_s, u"1"_s},        {u"cs_cs008"_s, u"0"_s},
                              {u"cs_cs009"_s, u"0"_s}, {u"cs_cs013"_s, u"0"_s},        {u"cs_cs014"_s, u"1"_s},
                              {u"cs_cs017"_s, u"1"_s}, {u"cs_tjcyjf"_s, u"1"_s},       {u"cs_posfkws"_s, u"2"_s},
                              {u"cs_zjews"_s, u"1"_s}, {u"cs_jews"_s, u"2"_s},         {u"cs_xsws"_s, 2},
                              {u"cs_cbjs"_s, 2},       {u"cs_kp"_s, u"0"_s},           {u"cs_spck"_s, u"0"_s},
                              {u"cs_sms"_s, u"0"_s},   {u"cs_zdzk"_s, u"0"_s},         {u"cs_possk"_s, u"0"_s},
                              {u"cs_fzdw"_s, u"1"_s},  {u"cs_poshooktoday"_s, u"1"_s}, {u"cs_shtc"_s, u"0"_s},
                              {u"cs_cgyh"_s, u"0"_s},  {u"cs_xsjgts"_s, u"0"_s},       {u"cs_cs031"_s, 4},
                              {u"cs_cs032"_s, u"1"_s}, {u"cs_cs027"_s, u"0"_s}});
    // A point per yuan spent; no member days.
    insertRow(u"jxc_jfsz"_s, {{u"jf_jfgz"_s, u"1"_s},
                              {u"jf_mfje"_s, u"1"_s},
                              {u"jf_dbjf"_s, u"0"_s},
                              {u"jf_dbrq1"_s, E},
                              {u"jf_dbrq2"_s, E},
                              {u"jf_yelj"_s, u"0"_s},
                              {u"jf_icktype"_s, u"0"_s},
                              {u"jf_srjflx"_s, u"0"_s},
                              {u"jf_srjfbs"_s, u"1"_s},
                              {u"jf_srjfts"_s, u"0"_s},
                              {u"jf_hyr"_s, u"0"_s},
                              {u"jf_hyr1"_s, E},
                              {u"jf_hyr2"_s, E},
                              {u"jf_hyrmy1"_s, E},
                              {u"jf_hyrmy2"_s, E},
                              {u"jf_hyrzk"_s, u"1"_s}});
    // The SMS parameters carry the shop name as signature. Their account and note columns are
    // written as empty text.
    insertRow(u"jxc_smscs"_s, {{u"sms_sign"_s, name},
                               {u"sms_user"_s, E},
                               {u"sms_pwd"_s, E},
                               {u"sms_host"_s, E},
                               {u"sms_cznote"_s, E},
                               {u"sms_xfnote"_s, E}});
    // The till's parameters: every column is written as zero or empty text.
    insertRow(u"jxc_poscs"_s, {{u"pos_qxjk"_s, 0},
                               {u"pos_jkzl"_s, 0},
                               {u"pos_kxjk"_s, 0},
                               {u"pos_tmlx"_s, 0},
                               {u"pos_jews"_s, 0},
                               {u"pos_djws"_s, 0},
                               {u"pos_zlws"_s, 0},
                               {u"pos_jzqz"_s, E},
                               {u"pos_jsqz"_s, E},
                               {u"pos_dkqx"_s, u"0"_s}});
    // The receipt layout row: its first title line is the shop name, and the remaining columns
    // take the fixed values shown.
    insertRow(u"jxc_posprint"_s, {{u"pp_zjdy"_s, 1},
                                  {u"pp_fs"_s, u"1"_s},
                                  {u"pp_kd"_s, 0},
                                  {u"pp_bt1"_s, name},
                                  {u"pp_bt2"_s, E},
                                  {u"pp_jz1"_s, E},
                                  {u"pp_jz2"_s, E},
                                  {u"pp_khs"_s, u"5"_s},
                                  {u"pp_dyfs"_s, 1},
                                  {u"pp_dyj"_s, 0},
                                  {u"pp_bzxx"_s, 0},
                                  {u"pp_dkqx"_s, 0},
                                  {u"pp_zdqz"_s, 0},
                                  {u"pp_xfjf"_s, 1},
                                  {u"pp_fkfs"_s, 1},
                                  {u"pp_jedx"_s, 0}});
    // The font size is written as the text "14", like most parameter values here.
    insertRow(u"jxc_posfont"_s, {{u"font_size"_s, u"14"_s}});
    // The selling window's default keys (Windows virtual-key codes), as the demo shop has them.
    const std::pair<const char*, int> keys[] = {
        {"付款结账", 187}, {"修改折扣", 118}, {"修改数量", 115}, {"删除当前", 46},
        {"删除全部", 34},  {"选择会员", 113}, {"打开钱箱", 117}, {"挂单", 119},
        {"解挂", 120},     {"锁定屏幕", 121}, {"浏览图片", 122}, {"设为赠品", 123},
    };
    // Each of the twelve pairs becomes its own jxc_gnb row. The names are byte literals in a const
    // char* array, so each is turned into a QString with fromUtf8.
    for (const auto& [key, code] : keys)
        insertRow(u"jxc_gnb"_s, {{u"gn_name"_s, QString::fromUtf8(key)}, {u"gn_jz"_s, code}});

    // Roles of 40 rights: the administrator has all; a cashier may use the till (xsgl position 20).
    auto rights = [](std::initializer_list<int> on) {
        // A rights string starts as 40 '0' characters. Each listed position is 1-based and turns
        // its character to '1'.
        QString s(40, QLatin1Char('0'));
        // Worked example: rights({1, 2, 20}) sets indexes 0, 1 and 19, giving "11" followed by
        // seventeen '0', then '1', then twenty '0'.
        for (int p : on)
            s[p - 1] = QLatin1Char('1');
        return s;
    };
    // Forty '1' characters: every right on.
    const QString all(40, QLatin1Char('1'));
    // Role 100001 gets every right in both rights columns. The administrator below refers to it by
    // this code.
    insertRow(u"jxc_role"_s, {{u"r_sn"_s, u"100001"_s}, {u"xsgl"_s, all}, {u"qtcz"_s, all}});
    // Role 100002 gets xsgl positions 1, 2 and 20 and qtcz position 1. No operator is given this
    // role here.
    insertRow(u"jxc_role"_s, {{u"r_sn"_s, u"100002"_s}, {u"xsgl"_s, rights({1, 2, 20})}, {u"qtcz"_s, rights({1})}});
    // The operator "admin" has code 100001 and role 100001. The password is stored in the form
    // passwordForm returns, not as it was typed.
    insertRow(u"jxc_admin"_s, {{u"a_sn"_s, u"100001"_s},
                               {u"a_name"_s, u"admin"_s},
                               {u"a_pwd"_s, passwordForm(shop.adminPassword)},
                               {u"r_sn"_s, u"100001"_s},
                               {u"a_pos"_s, 1},
                               {u"a_zreoje"_s, 1.0},
                               {u"a_jyt"_s, 0}});
    // The till's warehouse has code 100001 and is marked as the default. Its ck_asn holds the same
    // code as the administrator row.
    insertRow(u"jxc_ckxx"_s, {{u"ck_sn"_s, u"100001"_s},
                              {u"ck_name"_s, u"门店仓"_s},
                              {u"ck_pos"_s, 1},
                              {u"ck_default"_s, 1},
                              {u"ck_asn"_s, u"100001"_s}});
    // The salesperson's ck_sn is "-1" rather than the code of the warehouse written above.
    insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"100001"_s},
                              {u"u_name"_s, u"营业员"_s},
                              {u"u_xs"_s, 1},
                              {u"u_jy"_s, 0},
                              {u"ck_sn"_s, u"-1"_s},
                              {u"u_xspl"_s, 0.0}});
    // The retail customer is the default customer, is not forbidden, and has kt_sn "1000".
    insertRow(u"jxc_khxx"_s, {{u"kh_sn"_s, u"100001"_s},
                              {u"kh_name"_s, u"零售客户"_s},
                              {u"kh_default"_s, 1},
                              {u"kh_forbid"_s, 0},
                              {u"kh_lwje"_s, 0.0},
                              {u"kt_sn"_s, u"1000"_s}});
    // The default supplier is written with only its code, its default and forbid flags, and a zero
    // amount.
    insertRow(u"jxc_ghsxx"_s,
              {{u"ghs_sn"_s, u"100001"_s}, {u"ghs_default"_s, 1}, {u"ghs_forbid"_s, 0}, {u"ghs_lwje"_s, 0.0}});
    // The single member level: hl_zk is 1.0 and its points range runs from 0 to 99999999.
    insertRow(u"jxc_hyfl"_s, {{u"hl_sn"_s, u"100001"_s},
                              {u"hl_name"_s, u"普通会员"_s},
                              {u"hl_zk"_s, 1.0},
                              {u"hl_jfxx"_s, 0.0},
                              {u"hl_jfsx"_s, 99999999.0}});
    // The single discount mode, code 100001: hh_yh1 is 1.0 and the other amounts are zero.
    insertRow(u"jxc_hyyh"_s, {{u"hh_sn"_s, u"100001"_s},
                              {u"hh_name"_s, u"普通"_s},
                              {u"hh_zl"_s, 0.0},
                              {u"hh_yh1"_s, 1.0},
                              {u"hh_yh2"_s, 0.0},
                              {u"hh_yh3"_s, 0.0}});
    // Commit is reached only after every insert above has returned. A throw from any of them
    // leaves this line unreached.
    tx.commit();
}

} // namespace till
