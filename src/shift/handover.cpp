// Shift handover: figures of the shift from the POS sales, cash movements and member recharges; the handover record.
#include "shift/handover.h"

#include <QMetaType>
#include <QSqlField>
#include <QSqlRecord>

#include "core/cleantext.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/backup.h"
#include "database/db.h"

using namespace Qt::StringLiterals;

namespace till {

// 所有操作员 is the entry handoverOperators adds for a full operator list. The not-found text takes the
// handover id as %1.
const char* const kAllOperators = "所有操作员";
const char* const kMsgHandoverNotFound = "交班记录 %1 不存在，不能打印交班小票！";

// Each entry gives a heading group, a caption, a jxc_poshb column and a flag that is true for the
// money columns. Four time and note columns are followed by twenty money columns in the order of
// the history grid.
const HistoryColumn kHistoryColumns[] = {
    {"交班时间", "操作员", "a_name", false},        {"交班时间", "开始时间", "jb_begintime", false},
    {"交班时间", "结束时间", "jb_endtime", false},  {"交班时间", "备注", "jb_note", false},
    {"销售信息", "现金", "jb_xjje", true},          {"销售信息", "储值卡", "jb_czkje", true},
    {"销售信息", "银行卡", "jb_yhkje", true},       {"销售信息", "医保卡", "jb_djqje", true},
    {"销售信息", "退货金额", "jb_thje", true},      {"销售信息", "入款金额", "jb_rkje", true},
    {"销售信息", "出款金额", "jb_ckje", true},      {"销售信息", "抹零金额", "jb_mlje", true},
    {"销售信息", "微信金额", "jb_wxje", true},      {"销售信息", "支付宝金额", "jb_zfbje", true},
    {"销售信息", "找零金额", "jb_zlje", true},      {"销售信息", "销售金额", "jb_xsje", true},
    {"会员充值情况", "现金金额", "jb_xjje2", true}, {"会员充值情况", "银行卡", "jb_yhkje2", true},
    {"会员充值情况", "微信", "jb_wxje2", true},     {"会员充值情况", "支付宝", "jb_zfbje2", true},
    {"会员充值情况", "找零金额", "jb_zlje2", true}, {"会员充值情况", "充值金额", "jb_xfje", true},
    {"交款情况", "应交金额", "jb_yjje", true},      {"交款情况", "实交金额", "jb_sjje", true},
};
// The count comes from the array's size, so adding or removing an entry updates it.
const int kHistoryColumnCount = int(sizeof(kHistoryColumns) / sizeof(kHistoryColumns[0]));

namespace {

// A sum as its label shows it: plain number text, "0" for no rows.
QString sumText(const QVariant& v)
{
    // An SQL sum over no rows is NULL, which becomes empty text here and then "0". Any other value
    // is rounded to 8 places.
    const QString t = valueText(v);
    return t.isEmpty() ? QStringLiteral("0") : numText(roundTo(toNum(t), 8));
}

// A stored column as the receipt shows it: numbers plain on both databases.
QString fieldText(const QSqlRecord& r, const QString& name)
{
    // A column that is missing or NULL gives empty text. Double and float columns are rounded and
    // printed as plain numbers; everything else is passed through as text.
    const int i = r.indexOf(name);
    if (i < 0)
        return QString();
    const QVariant v = r.value(i);
    if (v.isNull())
        return QString();
    const int type = r.field(i).metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float)
        return numText(roundTo(toNum(valueText(v)), 8));
    return valueText(v);
}

} // namespace

// `start` and `end` are compared as text against the stored date-time strings, so they must use
// the same format.
ShiftFigures computeShiftFigures(const QString& operatorName, const QString& start, const QString& end)
{
    ShiftFigures f;
    // A held sale and a bonus release carry their day only (no time): neither is money taken,
    // whatever day the shift began on.
    QSqlQuery s = openSelect(
        QStringLiteral("select count(*),sum(pos_yfje),sum(pos_xj),sum(pos_czk),sum(pos_yhk),sum(pos_djq),"
                       "sum(pos_mlje),sum(pos_zlje),sum(pos_wxje),sum(pos_zfbje) from jxc_posxsd "
                       "where pos_yfje>0 and a_name=? and pos_xsrq>=? and pos_xsrq<=? and length(pos_xsrq)>10"),
        {operatorName, start, end});
    // An aggregate query without GROUP BY always returns exactly one row, so next() is not
    // checked.
    s.next();
    // Only rows with pos_yfje>0 count as sales here. Negative rows are returns and are summed into
    // thje.
    f.salesCount = toIntOr(valueText(s.value(0)), 0);
    f.xsje = sumText(s.value(1));
    f.xj = sumText(s.value(2));
    f.czk = sumText(s.value(3));
    f.yhk = sumText(s.value(4));
    f.djq = sumText(s.value(5));
    f.mlje = sumText(s.value(6));
    f.zlje = sumText(s.value(7));
    f.wx = sumText(s.value(8));
    f.zfb = sumText(s.value(9));

    f.thje = sumText(getFirstValue(QStringLiteral("select sum(pos_yfje) from jxc_posxsd where pos_yfje<0 and a_name=? "
                                                  "and pos_xsrq>=? and pos_xsrq<=? and length(pos_xsrq)>10"),
                                   {operatorName, start, end}));
    // One query serves both movement kinds. Its parameter order (start, end, name, flag) differs
    // from the other queries.
    const QString cash = QStringLiteral("select sum(crk_je) from jxc_crk where crk_rq>=? and crk_rq<=? and a_name=? "
                                        "and crk_flag=?");
    f.ckje = sumText(getFirstValue(cash, {start, end, operatorName, QStringLiteral("c")}));
    f.rkje = sumText(getFirstValue(cash, {start, end, operatorName, QStringLiteral("r")}));

    // Recharges with a negative hs_zsfs are left out. A NULL hs_zsfs counts as 0 and is kept.
    QSqlQuery r = openSelect(
        QStringLiteral("select count(*),sum(xf_je),sum(xf_xj),sum(xf_wxje),sum(xf_xyk),sum(xf_zfbje),sum(xf_zlje) "
                       "from jxc_hyxf where a_name=? and xf_rq>=? and xf_rq<=? and length(xf_rq)>10 "
                       "and coalesce(hs_zsfs,0)>=0"),
        {operatorName, start, end});
    r.next();
    f.rechargeCount = toIntOr(valueText(r.value(0)), 0);
    f.xsje2 = sumText(r.value(1));
    f.xj2 = sumText(r.value(2));
    f.wx2 = sumText(r.value(3));
    f.yhk2 = sumText(r.value(4));
    f.zfb2 = sumText(r.value(5));
    f.zlje2 = sumText(r.value(6));

    // Every tender counts toward what is handed in, not only cash.
    f.due = roundTo(toNum(f.rkje) + (toNum(f.thje) + toNum(f.xsje) - toNum(f.ckje)) + toNum(f.xsje2), 8);
    f.yjje = numText(f.due);
    return f;
}

qint64 storeHandover(const HandoverInput& in)
{
    const ShiftFigures& f = in.figures;
    // The figures are held as text. n turns each back into a number rounded to 8 places for
    // storing.
    auto n = [](const QString& text) { return roundTo(toNum(text), 8); };
    Transaction tx;
    const qint64 id = insertRow(QStringLiteral("jxc_poshb"), {{u"jb_begintime"_s, in.begin},
                                                              {u"jb_endtime"_s, in.end},
                                                              {u"a_name"_s, in.operatorName},
                                                              {u"jb_xjje"_s, n(f.xj)},
                                                              {u"jb_czkje"_s, n(f.czk)},
                                                              {u"jb_yhkje"_s, n(f.yhk)},
                                                              {u"jb_djqje"_s, n(f.djq)},
                                                              {u"jb_wxje"_s, n(f.wx)},
                                                              {u"jb_zfbje"_s, n(f.zfb)},
                                                              {u"jb_thje"_s, n(f.thje)},
                                                              {u"jb_rkje"_s, n(f.rkje)},
                                                              {u"jb_ckje"_s, n(f.ckje)},
                                                              {u"jb_xsje"_s, n(f.xsje)},
                                                              {u"jb_mlje"_s, n(f.mlje)},
                                                              {u"jb_zlje"_s, n(f.zlje)},
                                                              {u"jb_xjje2"_s, n(f.xj2)},
                                                              {u"jb_yhkje2"_s, n(f.yhk2)},
                                                              {u"jb_wxje2"_s, n(f.wx2)},
                                                              {u"jb_zfbje2"_s, n(f.zfb2)},
                                                              {u"jb_zlje2"_s, n(f.zlje2)},
                                                              {u"jb_xfje"_s, n(f.xsje2)},
                                                              {u"jb_yjje"_s, n(f.yjje)},
                                                              {u"jb_sjje"_s, roundTo(in.handedIn, 8)},
                                                              {u"jb_note"_s, cleanText(in.note).trimmed().left(64)}});
    // The row is committed before any backup is requested, so the backup includes it.
    tx.commit();
    // A handover closes a shift's money: the shop file is backed up with it (on a thread of its own).
    if (BackupScheduler* backups = BackupScheduler::instance(); backups && !Transaction::active())
        backups->request(BackupScheduler::Trigger::Handover);
    return id;
}

namespace {

// The handover receipt laid out when the shop has no template of its own.
const QString& handoverBody()
{
    // The placeholders are the variable names that handoverData fills.
    static const QString text = QStringLiteral(R"(<div align="center"><b>交班小票</b></div>
<p>收银员：{{aname}}<br>开始：{{stime}}<br>结束：{{etime}}</p>
<p>现金金额：{{xj}}<br>储值卡额：{{czk}}<br>信用卡额：{{yhk}}<br>医保卡额：{{djq}}<br>微信金额：{{wx}}<br>
支付宝：{{zfb}}<br>销售金额：{{xsje}}<br>退货金额：{{thje}}<br>入款金额：{{rkje}}<br>已出款额：{{ckje}}<br>
抹零金额：{{mlje}}<br>找零金额：{{zlje}}</p>
<p>会员充值：<br>现金金额：{{xj2}}<br>信用卡额：{{yhk2}}<br>微信金额：{{wx2}}<br>支付宝：{{zfb2}}<br>
充值金额：{{xsje2}}<br>找零金额：{{zlje2}}</p>
<p>应交款额：{{yjje}}<br>实交款额：{{sjje}}<br>备注：{{note}}</p>
)");
    return text;
}

} // namespace

ReportTemplate handoverTemplate(bool narrow)
{
    // handoverTemplate goes through rollTemplate like the cashier detail. builtInHandoverReceipt
    // uses builtInRollTemplate with the same body.
    return rollTemplate(QStringLiteral("jbxp"), narrow, handoverBody());
}

ReportTemplate builtInHandoverReceipt(bool narrow)
{
    return builtInRollTemplate(QStringLiteral("jbxp"), narrow, handoverBody());
}

ReportData handoverData(qint64 id)
{
    // An unknown id throws TillError with the id in the message, so no receipt is filled.
    QSqlQuery q = openSelect(QStringLiteral("select * from jxc_poshb where id=?"), {id});
    if (!q.next())
        throw TillError(QString::fromUtf8(kMsgHandoverNotFound).arg(id));
    const QSqlRecord r = q.record();
    // Each pair maps a receipt variable to a jxc_poshb column. xsje2 reads jb_xfje, the column
    // storeHandover writes the recharge total to.
    static const char* const kVariables[][2] = {
        {"aname", "a_name"},   {"czk", "jb_czkje"},       {"xj", "jb_xjje"},       {"thje", "jb_thje"},
        {"yhk", "jb_yhkje"},   {"rkje", "jb_rkje"},       {"djq", "jb_djqje"},     {"ckje", "jb_ckje"},
        {"wx", "jb_wxje"},     {"zfb", "jb_zfbje"},       {"xsje", "jb_xsje"},     {"mlje", "jb_mlje"},
        {"zlje", "jb_zlje"},   {"xj2", "jb_xjje2"},       {"yhk2", "jb_yhkje2"},   {"wx2", "jb_wxje2"},
        {"zfb2", "jb_zfbje2"}, {"xsje2", "jb_xfje"},      {"zlje2", "jb_zlje2"},   {"yjje", "jb_yjje"},
        {"sjje", "jb_sjje"},   {"stime", "jb_begintime"}, {"etime", "jb_endtime"}, {"note", "jb_note"},
    };
    ReportData d;
    for (const auto& v : kVariables)
        d.variables.insert(QLatin1String(v[0]), fieldText(r, QLatin1String(v[1])));
    return d;
}

FilledReport handoverReport(qint64 id, bool narrow)
{
    return fillReport(handoverTemplate(narrow), handoverData(id), QStringLiteral("交班小票"));
}

EntryList handoverOperators(const QString& roleSn, const QString& operatorName)
{
    // Role code 100001 gets every operator, listed after an extra 所有操作员 entry. Any other role gets
    // only its own name.
    if (roleSn == QLatin1String("100001"))
        return fillList(QStringLiteral("jxc_admin"), QStringLiteral("a_name"), QString::fromUtf8(kAllOperators),
                        QStringLiteral("id"), QStringLiteral("a_sn"));
    return fillList(QStringLiteral("jxc_admin"), QStringLiteral("a_name"), QString(), QStringLiteral("where a_name=?"),
                    {operatorName}, QStringLiteral("id"), QStringLiteral("a_sn"));
}

HistoryQuery handoverHistory(const QDate& from, const QDate& to, const QString& operatorName)
{
    HistoryQuery h;
    // Handovers are found by their start time; the last day counts to its last second.
    h.sql = QStringLiteral("select * from jxc_poshb where jb_begintime>=? and jb_begintime<=?");
    // The last day runs to 23:59:59, compared as text against jb_begintime.
    h.params = {from.toString(QStringLiteral("yyyy-MM-dd")),
                to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")};
    // An empty operator name means every operator's handovers.
    if (!operatorName.isEmpty()) {
        h.sql += QStringLiteral(" and a_name=?");
        h.params << operatorName;
    }
    h.sql += QStringLiteral(" order by id");
    return h;
}

TextRows readHandoverHistory(const QDate& from, const QDate& to, const QString& operatorName)
{
    const HistoryQuery h = handoverHistory(from, to, operatorName);
    // selectRows returns the full jxc_poshb rows in id order. kHistoryColumns chooses which of
    // their columns are shown.
    return selectRows(h.sql, h.params);
}

} // namespace till
