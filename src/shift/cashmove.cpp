// Cash movements and the cashier's sales detail: the rows, the list query and the detail print.
#include "shift/cashmove.h"

#include <QSqlRecord>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "ledgers/auditlog.h"

using namespace Qt::StringLiterals;

namespace till {

// The prefix is "RK" for money paid in and "CK" for money taken out. It starts the jxc_crk
// document numbers.
QString cashPrefix(CashKind kind)
{
    return kind == CashKind::In ? QStringLiteral("RK") : QStringLiteral("CK");
}

QString newCashNumber(CashKind kind)
{
    // This is only a proposed number, shown when the dialog opens. recordCashMovement asks for a
    // fresh one when storing.
    return newDocNumber(QStringLiteral("jxc_crk"), QStringLiteral("gl_djh"), cashPrefix(kind));
}

QString cashAmountText(CashKind kind)
{
    // Gives the amount error for either kind by putting 入款 or 出款 in front of the shared sentence.
    return (kind == CashKind::In ? QStringLiteral("入款") : QStringLiteral("出款")) +
           QStringLiteral("金额必须大于0，请重新输入！");
}

QString recordCashMovement(CashKind kind, double amount, const QString& operatorName, const QString& supervisor)
{
    // A movement of nothing (one Enter on opening) or a negative one would only falsify the shift.
    if (!(roundTo(amount, 8) > 0))
        throw TillError(cashAmountText(kind));
    // A movement without a supervisor is refused before anything is written.
    if (supervisor.isEmpty())
        throw TillError(QStringLiteral("入款和出款需要柜长授权！"));
    // The row and its log line are committed together at tx.commit(). An exception before that
    // point leaves commit() uncalled.
    Transaction tx;
    // The number is taken afresh and claimed by the row itself: another till may have used the
    // one shown when the dialog opened.
    const QString number = claimDocNumber(
        QStringLiteral("jxc_crk"), {{u"gl_djh"_s, newCashNumber(kind)},
                                    {u"crk_rq"_s, nowText()},
                                    {u"crk_je"_s, roundTo(amount, 8)},
                                    {u"crk_flag"_s, kind == CashKind::In ? QStringLiteral("r") : QStringLiteral("c")},
                                    {u"crk_note"_s, QString()},
                                    {u"a_name"_s, operatorName}});
    // The log names the number actually stored, which may differ from the one the dialog showed.
    // The stored amount is rounded to 8 places; the log line formats `amount` through logNumber.
    addAuthorizedLog((kind == CashKind::In ? QStringLiteral("入款：单号") : QStringLiteral("出款：单号")) + number +
                         QStringLiteral("，金额") + logNumber(amount),
                     supervisor);
    tx.commit();
    return number;
}

// The bounds are compared as text: the from-day alone, and the to-day plus " 23:59:00". A row
// whose pos_xsrq has only the 10-character day fails length()>10 and is left out. max(c.g_name)
// picks one name per goods code.
DetailQuery cashierDetail(const QString& operatorName, const QDate& from, const QDate& to)
{
    // A held sale is dated by its day alone; paid sales and returns carry their time.
    return {QStringLiteral("select a.g_sn,sum(a.pos_sl) as sl,sum(a.pos_zje) as zje,max(c.g_name) as gname "
                           "from jxc_posxssp a,jxc_posxsd b,jxc_goods c where a.gl_djh=b.gl_djh and a.g_sn=c.g_sn "
                           "and a.a_name=? and b.pos_xsrq>=? and b.pos_xsrq<=? and length(b.pos_xsrq)>10 "
                           "group by a.g_sn order by a.g_sn desc"),
            {operatorName, from.toString(QStringLiteral("yyyy-MM-dd")),
             to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:00")}};
}

DetailRows readCashierDetail(const QString& operatorName, const QDate& from, const QDate& to)
{
    const DetailQuery d = cashierDetail(operatorName, from, to);
    // Columns are read by position in the select order. The map keys match the placeholders inside
    // the template's lines block.
    QSqlQuery q = openSelect(d.sql, d.params);
    DetailRows rows;
    while (q.next()) {
        QMap<QString, QString> row;
        row.insert(QStringLiteral("g_sn"), valueText(q.value(0)));
        // Quantity and total are rounded to 8 places and stored as plain number text.
        row.insert(QStringLiteral("sl"), numText(roundTo(toNum(valueText(q.value(1))), 8)));
        row.insert(QStringLiteral("zje"), numText(roundTo(toNum(valueText(q.value(2))), 8)));
        row.insert(QStringLiteral("gname"), valueText(q.value(3)));
        rows.append(row);
    }
    return rows;
}

ReportTemplate cashierDetailTemplate(bool narrow)
{
    // This built-in layout uses the same keys that readCashierDetail fills and the variables that
    // cashierDetailReport sets.
    static const QString body = QStringLiteral(R"(<div align="center"><b>{{title}}</b><br>{{comName}}</div>
<p>{{date1}} 至 {{date2}}</p>
<table width="100%" cellspacing="0" cellpadding="1">
<tr><td>商品编号</td><td>商品名称</td><td align="right">数量</td><td align="right">金额</td></tr>
{{#lines}}
<tr><td>{{g_sn}}</td><td>{{gname}}</td><td align="right">{{sl}}</td><td align="right">{{zje|2}}</td></tr>
{{/lines}}
<tr><td>品种：{{count}}</td><td></td><td align="right">{{sum:sl}}</td><td align="right">{{sum:zje|2}}</td></tr>
</table>
)");
    // rollTemplate picks the template named "possyymx" for the paper width, with `body` as its
    // layout.
    return rollTemplate(QStringLiteral("possyymx"), narrow, body);
}

QString cashierDetailTitle(const QString& operatorName)
{
    return QStringLiteral("当前收银员“") + operatorName + QStringLiteral("”明细");
}

FilledReport cashierDetailReport(const DetailRows& rows, const QString& operatorName, const QDate& from,
                                 const QDate& to, bool narrow)
{
    ReportData d;
    d.lines = rows;
    auto& v = d.variables;
    v[QStringLiteral("title")] = cashierDetailTitle(operatorName);
    v[QStringLiteral("date1")] = from.toString(QStringLiteral("yyyy-MM-dd"));
    // date2 carries the same " 23:59:00" suffix as the query bound, so the print shows the range
    // that was actually queried.
    v[QStringLiteral("date2")] = to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:00");
    // The company data as stored, read afresh: the detail may be printed before any activation.
    QSqlQuery c = openSelect(QStringLiteral("select c_name,c_tele,c_lxr,c_note,c_address from jxc_company "
                                            "order by id limit 1"));
    // With no company row, the five company variables are left blank instead of the print failing.
    const bool found = c.next();
    const char* const names[] = {"comName", "comTele", "comLxr", "comNote", "comAddress"};
    for (int i = 0; i < 5; ++i)
        v[QLatin1String(names[i])] = found ? valueText(c.value(i)) : QString();
    // The title variable also serves as the report's name.
    return fillReport(cashierDetailTemplate(narrow), d, v.value(QStringLiteral("title")));
}

} // namespace till
