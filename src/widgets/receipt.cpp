// Receipts: jxc_posprint, the receipt's variables and lines from the stored POS document, and the reprint lists.
#include "widgets/receipt.h"

#include <algorithm>

#include <QSqlField>
#include <QSqlRecord>

#include "core/cleantext.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"
#include "devices/tillprinter.h"
#include "ledgers/auditlog.h"
#include "ledgers/oplog.h"

using namespace Qt::StringLiterals;

namespace till {

// Takes the document number as %1; receiptData throws it when the document's head row is missing.
const char* const kMsgReceiptNotFound = "单据 %1 不存在，不能打印小票！";

namespace {

// A column as the receipt shows it: numbers in their plain form on both databases (PostgreSQL
// hands numeric columns over as text with all their decimals).
QString fieldText(const QSqlRecord& r, int i)
{
    // A null value gives empty text. Only Double and Float columns are rounded to 8 places, so
    // binary fractions such as 0.1 + 0.2 show as 0.3; other types show valueText's form.
    const QVariant v = r.value(i);
    if (v.isNull())
        return QString();
    const int type = r.field(i).metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float)
        return numText(roundTo(toNum(valueText(v)), 8));
    return valueText(v);
}

QString plain(double v)
{
    return numText(roundTo(v, 8));
}

// Money on the receipt has the decimals the cashier saw at the counter: the money fields' places,
// more when payments are taken to more places.
int receiptMoneyDecimals()
{
    // With cs_xsws 2 and payments taken to 3 places, receipt money shows 3 decimals.
    return std::max(params().cs_xsws, params().paymentDecimals());
}

QString money(double v)
{
    return fmtNum(v, receiptMoneyDecimals());
}

// An expiry as the receipt shows it: nothing for goods without one.
QString expiryText(const QString& stored)
{
    // An empty stored expiry, or one beginning with "0000", shows as nothing.
    const QString t = stored.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1String("0000")) ? QString() : t;
}

bool flag(const QSqlRecord& r, const char* column)
{
    // A column that is missing or null passes its valueText form to textIsOn.
    return textIsOn(valueText(r.value(QLatin1String(column))));
}

QString text(const QSqlRecord& r, const char* column)
{
    return valueText(r.value(QLatin1String(column)));
}

} // namespace

// Reads this till's row, found with the till id; when there is none the defaults come back with
// exists left false. The copy count falls back to 1 when it is blank or unreadable, and the other
// counts fall back to 0.
PosPrintSettings loadPosPrint()
{
    PosPrintSettings s;
    QSqlQuery q = openSelect(QStringLiteral("select * ") + ownPosPrintRow(), {tillId()});
    if (!q.next())
        return s;
    const QSqlRecord r = q.record();
    s.exists = true;
    s.printer = receiptPrinterOf(r);
    s.pp_zjdy = flag(r, "pp_zjdy");
    s.pp_dkqx = flag(r, "pp_dkqx");
    s.pp_zdqz = flag(r, "pp_zdqz");
    s.pp_xfjf = flag(r, "pp_xfjf");
    s.pp_fkfs = flag(r, "pp_fkfs");
    s.pp_jedx = flag(r, "pp_jedx");
    s.pp_bzxx = flag(r, "pp_bzxx");
    s.pp_bt1 = text(r, "pp_bt1");
    s.pp_bt2 = text(r, "pp_bt2");
    s.pp_jz1 = text(r, "pp_jz1");
    s.pp_jz2 = text(r, "pp_jz2");
    s.pp_khs = text(r, "pp_khs");
    s.pp_fs = toIntOr(text(r, "pp_fs").trimmed(), 1);
    s.pp_dyfs = toIntOr(text(r, "pp_dyfs"), 0);
    s.pp_dyj = toIntOr(text(r, "pp_dyj"), 0);
    s.pp_kd = toIntOr(text(r, "pp_kd"), 0);
    return s;
}

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("是") : QStringLiteral("否");
}

QString printerText(const ReceiptPrinter& p)
{
    return p.raw() ? p.describe() : QStringLiteral("系统打印机");
}

// Barcode breaks out to the final return, so it shows "条码", as does any value outside the three
// listed cases.
QString footText(ReceiptFootCode f)
{
    switch (f) {
    case ReceiptFootCode::None:
        return QStringLiteral("无");
    case ReceiptFootCode::Barcode:
        break;
    case ReceiptFootCode::BarcodeAndQr:
        return QStringLiteral("条码和二维码");
    }
    return QStringLiteral("条码");
}

// The settings a save changes, as "caption old→new" items; the printer first, it matters most.
QStringList posPrintChanges(const PosPrintSettings& a, const PosPrintSettings& b)
{
    QStringList out;
    auto item = [&out](const char* caption, const QString& before, const QString& after) {
        const auto shown = [](const QString& v) { return v.isEmpty() ? QStringLiteral("空") : v; };
        if (before != after)
            out << QString::fromUtf8(caption) + changedText(shown(before), shown(after));
    };
    item("小票打印机", printerText(a.printer), printerText(b.printer));
    item("钱箱接在小票打印机", onOff(a.printer.drawer), onOff(b.printer.drawer));
    item("小票底部", footText(a.printer.foot), footText(b.printer.foot));
    // Any paper width other than 0 shows as 80mm.
    item("纸张宽度", a.pp_kd == 0 ? QStringLiteral("58mm") : QStringLiteral("80mm"),
         b.pp_kd == 0 ? QStringLiteral("58mm") : QStringLiteral("80mm"));
    item("结账后打印销售单", onOff(a.pp_zjdy), onOff(b.pp_zjdy));
    item("默认打印小票份数", QString::number(a.pp_fs), QString::number(b.pp_fs));
    item("小票打印之前先预览", onOff(a.pp_bzxx), onOff(b.pp_bzxx));
    item("销售单标题1", a.pp_bt1.trimmed(), b.pp_bt1.trimmed());
    item("销售单标题2", a.pp_bt2.trimmed(), b.pp_bt2.trimmed());
    item("销售单脚注1", a.pp_jz1.trimmed(), b.pp_jz1.trimmed());
    item("销售单脚注2", a.pp_jz2.trimmed(), b.pp_jz2.trimmed());
    item("自动打开钱箱", onOff(a.pp_dkqx), onOff(b.pp_dkqx));
    item("自动切纸", onOff(a.pp_zdqz), onOff(b.pp_zdqz));
    item("小票空行数", a.pp_khs.trimmed(), b.pp_khs.trimmed().isEmpty() ? QStringLiteral("5") : b.pp_khs.trimmed());
    return out;
}

} // namespace

// The refusal is checked before the transaction starts, so a refused printer leaves the table
// untouched and raises PlainError.
void savePosPrint(const PosPrintSettings& s)
{
    // A path that is not a device is never stored: a receipt or a drawer pulse written there
    // would overwrite it.
    if (const QString refusal = receiptPrinterRefusal(s.printer); !refusal.isEmpty())
        throw PlainError(refusal);
    const QString khs = s.pp_khs.trimmed().isEmpty() ? QStringLiteral("5") : s.pp_khs.trimmed();
    const auto text = [](const QString& typed) { return cleanText(typed).trimmed(); };
    Transaction t;
    // The old settings are read inside the transaction and before the delete, so the logged
    // changes compare against the row that is being replaced.
    const QStringList changes = posPrintChanges(loadPosPrint(), s);
    // Delete then insert keeps one row per till; coalesce makes a row whose pp_till is null match
    // an empty till id.
    execSql(QStringLiteral("delete from jxc_posprint where coalesce(pp_till,'')=?"), {tillId()});
    // pp_rawnozt stores the opposite of askStatus, and pp_fs goes in as text.
    insertRow(QStringLiteral("jxc_posprint"), {{u"pp_zjdy"_s, int(s.pp_zjdy)},
                                               {u"pp_dkqx"_s, int(s.pp_dkqx)},
                                               {u"pp_zdqz"_s, int(s.pp_zdqz)},
                                               {u"pp_xfjf"_s, int(s.pp_xfjf)},
                                               {u"pp_fkfs"_s, int(s.pp_fkfs)},
                                               {u"pp_jedx"_s, int(s.pp_jedx)},
                                               {u"pp_bzxx"_s, int(s.pp_bzxx)},
                                               {u"pp_bt1"_s, text(s.pp_bt1)},
                                               {u"pp_bt2"_s, text(s.pp_bt2)},
                                               {u"pp_jz1"_s, text(s.pp_jz1)},
                                               {u"pp_jz2"_s, text(s.pp_jz2)},
                                               {u"pp_khs"_s, khs},
                                               {u"pp_fs"_s, QString::number(s.pp_fs)},
                                               {u"pp_dyfs"_s, s.pp_dyfs},
                                               {u"pp_dyj"_s, s.pp_dyj},
                                               {u"pp_kd"_s, s.pp_kd},
                                               {u"pp_till"_s, tillId()},
                                               {u"pp_rawkind"_s, int(s.printer.kind)},
                                               {u"pp_rawaddr"_s, text(s.printer.address)},
                                               {u"pp_rawport"_s, s.printer.port},
                                               {u"pp_rawqx"_s, int(s.printer.drawer)},
                                               {u"pp_rawcode"_s, int(s.printer.foot)},
                                               {u"pp_rawnozt"_s, int(!s.printer.askStatus)}});
    // The log entry is written inside the transaction, so it is committed together with the new
    // row.
    addLog(QStringLiteral("打印设置：") +
           (changes.isEmpty() ? QStringLiteral("保存，未改变") : changes.join(QStringLiteral("，"))));
    t.commit();
}

// Without a row for this till, the defaults come back. narrow is true only when pp_kd reads
// exactly "0", the same value the change log shows as 58mm.
ReceiptSettings readReceiptSettings()
{
    ReceiptSettings s;
    QSqlQuery q = openSelect(QStringLiteral("select pp_bt1,pp_bt2,pp_jz1,pp_jz2,pp_bzxx,pp_kd,pp_rawkind,pp_rawaddr,"
                                            "pp_rawport,pp_rawqx,pp_rawcode,pp_rawnozt ") +
                                 ownPosPrintRow(),
                             {tillId()});
    if (!q.next())
        return s;
    s.printer = receiptPrinterOf(q.record());
    s.bt1 = valueText(q.value(0));
    s.bt2 = valueText(q.value(1));
    s.jz1 = valueText(q.value(2));
    s.jz2 = valueText(q.value(3));
    s.preview = textIsOn(valueText(q.value(4)));
    s.narrow = valueText(q.value(5)) == QLatin1String("0");
    return s;
}

// Reads one row of jxc_posprint, with no till condition; no row leaves the defaults. Only the
// first character of the copy count is kept: "12" gives "1".
ReceiptAtPayment readReceiptAtPayment()
{
    ReceiptAtPayment r;
    QSqlQuery q = openSelect(QStringLiteral("select pp_zjdy,pp_fs from jxc_posprint limit 1"));
    if (!q.next())
        return r;
    r.print = textIsOn(valueText(q.value(0)));
    const QString copies = valueText(q.value(1)).trimmed();
    if (!copies.isEmpty())
        r.copies = copies.left(1);
    return r;
}

// The receipt laid out when the shop has no template of its own.
static const QString& receiptBody()
{
    // The {{…}} names inside the lines block are the line's own columns plus g_name and yxq from
    // receiptData; the others are the variables receiptData sets. Member details appear only when
    // hybh is not empty.
    static const QString text = QStringLiteral(R"(<div align="center"><b>商品销售单(POS)</b><br>{{bt1}}<br>{{bt2}}</div>
<p>单号：{{gl_djh}}<br>销售日期：{{jhDate}}<br>客户：{{khName}}</p>
<table width="100%" cellspacing="0" cellpadding="1">
<tr><td>商品名称</td><td align="right">单价</td><td align="right">数量</td><td align="right">总计金额</td></tr>
{{#lines}}
<tr><td>{{g_name}}</td><td align="right">{{pos_dj|2}}</td><td align="right">{{pos_sl}}</td><td align="right">{{pos_zje|2}}</td></tr>
{{#if t_ph}}<tr><td colspan="4">批号：{{t_ph}}{{#if yxq}}　有效期：{{yxq}}{{/if}}</td></tr>
{{/if}}
{{/lines}}
<tr><td>合计</td><td></td><td align="right">{{sum:pos_sl}}</td><td align="right">{{sum:pos_zje|2}}</td></tr>
</table>
<p>应付金额：{{yfje}}<br>实收金额：{{sfje}}<br>付款方式：{{zffs}}<br>抹零金额：{{mlje}}<br>找零金额：{{zlje}}<br>
营业员：{{uName}}<br>收银员：{{a_name}}<br>备注：{{Note}}</p>
{{#if hybh}}<p>会员：{{hybh}} {{hyname}}<br>本次积分：{{bcjf}}　剩余积分：{{hyjf}}<br>储值余额：{{hyye}}</p>
{{/if}}
<div align="center">{{jz1}}<br>{{jz2}}</div>
)");
    return text;
}

ReportTemplate receiptTemplate(const ReceiptSettings& s)
{
    // "posxp" and the narrow flag choose the template; receiptBody is passed along as the layout
    // for when the shop has none.
    return rollTemplate(QStringLiteral("posxp"), s.narrow, receiptBody());
}

ReportTemplate builtInReceipt(bool narrow)
{
    return builtInRollTemplate(QStringLiteral("posxp"), narrow, receiptBody());
}

// Amounts at or below zero, after rounding to 8 places, are skipped. Cash 50 alone gives "现金结账";
// cash 50 with WeChat 20 returns "联合结账" as soon as the second positive amount is found; no
// positive amount gives empty text.
QString paymentKindText(double cash, double storedValue, double bank, double insurance, double weChat, double alipay)
{
    static const char* const names[] = {"现金结账", "储值卡结账", "银行卡结账", "医保卡结账", "微信结账", "支付宝结账"};
    const double amounts[] = {cash, storedValue, bank, insurance, weChat, alipay};
    QString kind;
    for (int i = 0; i < 6; ++i) {
        if (roundTo(amounts[i], 8) <= 0)
            continue;
        if (!kind.isEmpty())
            return QStringLiteral("联合结账");
        kind = QString::fromUtf8(names[i]);
    }
    return kind;
}

// Builds the variables and lines for one stored POS document, throwing TillError when its head row
// is missing; when several head rows share the number, the one with the lowest id is used.
ReportData receiptData(const QString& docNumber, const ReceiptSettings& s)
{
    ReportData d;
    // Customer and salesperson are joined from outside the head: a sale without salesperson
    // (or with a customer since removed) still prints its amounts.
    QSqlQuery head = openSelect(QStringLiteral("select a.*,b.kh_name,c.u_name from jxc_posxsd a "
                                               "left join jxc_khxx b on a.kh_sn=b.kh_sn "
                                               "left join jxc_user c on a.u_sn=c.u_sn "
                                               "where a.gl_djh=? order by a.id limit 1"),
                                {docNumber});
    if (!head.next())
        throw TillError(QString::fromUtf8(kMsgReceiptNotFound).arg(docNumber));
    const QSqlRecord r = head.record();
    // Every head column is there for templates that want more than the receipt's own variables.
    for (int i = 0; i < r.count(); ++i)
        d.variables.insert(r.fieldName(i), fieldText(r, i));
    auto num = [&r](const char* column) { return toNum(valueText(r.value(QLatin1String(column)))); };

    auto& v = d.variables;
    v[QStringLiteral("bt1")] = s.bt1;
    v[QStringLiteral("bt2")] = s.bt2;
    v[QStringLiteral("jz1")] = s.jz1;
    v[QStringLiteral("jz2")] = s.jz2;
    // The receipt's own variables are set after the head columns, so they replace any head column
    // of the same name.
    v[QStringLiteral("jhDate")] = text(r, "pos_xsrq");
    v[QStringLiteral("khName")] = text(r, "kh_name");
    v[QStringLiteral("yfje")] = money(num("pos_yfje"));
    // A number starting with "XT", in any case, shows pos_sfje alone; any other adds the change,
    // so pos_sfje 80 with pos_zlje 20 shows 100.
    const bool isReturn = docNumber.startsWith(QLatin1String("XT"), Qt::CaseInsensitive);
    v[QStringLiteral("sfje")] = money(isReturn ? num("pos_sfje") : num("pos_sfje") + num("pos_zlje"));
    v[QStringLiteral("mlje")] = money(num("pos_mlje"));
    // The same six payment columns, in the same order, that zffs passes to paymentKindText.
    v[QStringLiteral("fkje")] =
        money(num("pos_xj") + num("pos_czk") + num("pos_yhk") + num("pos_djq") + num("pos_wxje") + num("pos_zfbje"));
    // The change shows only when it is above zero; otherwise the variable is empty.
    v[QStringLiteral("zlje")] = roundTo(num("pos_zlje"), 8) > 0 ? money(num("pos_zlje")) : QString();
    v[QStringLiteral("zffs")] = paymentKindText(num("pos_xj"), num("pos_czk"), num("pos_yhk"), num("pos_djq"),
                                                num("pos_wxje"), num("pos_zfbje"));
    v[QStringLiteral("uName")] = text(r, "u_name");
    v[QStringLiteral("Note")] = text(r, "pos_note");

    const QString memberSn = text(r, "hy_sn").trimmed();
    // Points show only for a sale with a member number; zjf is this sale's points plus pos_zjf.
    v[QStringLiteral("bcjf")] = memberSn.isEmpty() ? QString() : plain(num("pos_bcjf"));
    v[QStringLiteral("zjf")] = memberSn.isEmpty() ? QString() : plain(num("pos_bcjf") + num("pos_zjf"));
    // The member variables start empty, so a sale without a member, or one whose member row is
    // gone, leaves hybh empty and the template omits the member block.
    for (const char* name : {"hybh", "hyname", "hyye", "hyjf", "hytele", "hymobile"})
        v[QLatin1String(name)] = QString();
    if (!memberSn.isEmpty()) {
        QSqlQuery m = openSelect(QStringLiteral("select hy_name,hy_bh,hy_jf,hy_zhje,hy_tele,hy_mobile from jxc_hyxx "
                                                "where hy_sn=? order by id limit 1"),
                                 {memberSn});
        if (m.next()) {
            const QSqlRecord mr = m.record();
            v[QStringLiteral("hyname")] = fieldText(mr, 0);
            v[QStringLiteral("hybh")] = fieldText(mr, 1);
            v[QStringLiteral("hyjf")] = fieldText(mr, 2);
            // Only the balance is formatted as money; the other member fields keep fieldText's
            // form.
            v[QStringLiteral("hyye")] = money(toNum(fieldText(mr, 3)));
            v[QStringLiteral("hytele")] = fieldText(mr, 4);
            v[QStringLiteral("hymobile")] = fieldText(mr, 5);
        }
    }

    // The plain join with jxc_goods leaves out lines whose goods row is missing. coalesce keeps a
    // null name suffix from making the whole name null.
    QSqlQuery lines = openSelect(
        QStringLiteral("select a.*,(coalesce(b.g_name,'')||coalesce(a.g_tmbz,'')||coalesce(a.t_zp,'')) as g_name,"
                       "b.g_sccs,b.gg_name,b.color_name from jxc_posxssp a,jxc_goods b "
                       "where a.g_sn=b.g_sn and a.gl_djh=? order by a.id"),
        {docNumber});
    while (lines.next()) {
        const QSqlRecord lr = lines.record();
        QMap<QString, QString> line;
        for (int i = 0; i < lr.count(); ++i)
            line.insert(lr.fieldName(i), fieldText(lr, i));
        // yxq is added beside the raw t_yxq, with empty text for goods without an expiry.
        line.insert(QStringLiteral("yxq"), expiryText(line.value(QStringLiteral("t_yxq"))));
        d.lines.append(line);
    }
    return d;
}

FilledReport receiptReport(const QString& docNumber, const ReceiptSettings& s)
{
    const ReportTemplate tpl = receiptTemplate(s);
    // The document number goes to fillReport beside the template and data.
    return fillReport(tpl, receiptData(docNumber, s), docNumber);
}

QString reprintMark(const QDateTime& when)
{
    return QStringLiteral("补打 ") + fmtDateTime(when);
}

FilledReport reprintReport(const QString& docNumber, const ReceiptSettings& s, const QDateTime& when)
{
    FilledReport r = receiptReport(docNumber, s);
    // Above everything the template lays out: the mark cannot be left out by a shop's own template.
    r.html = QStringLiteral("<div align=\"center\"><b>") + reprintMark(when).toHtmlEscaped() +
             QStringLiteral("</b></div>") + r.html;
    return r;
}

void recordReprint(const QString& docNumber)
{
    // Only writes the log entry; callers decide when a reprint counts as done.
    addLog(QStringLiteral("补打小票：单号") + docNumber);
}

QString reprintListSql()
{
    return QStringLiteral(
        "select a.*,b.hy_name,b.hy_bh from jxc_posxsd a left outer join jxc_hyxx b on a.hy_sn=b.hy_sn "
        "where a.pos_xsrq>=? and a.pos_xsrq<=? order by a.id desc");
}

QVariantList reprintListParams(const QDate& from, const QDate& to)
{
    // The end date gets " 23:59:00" appended so that sales during that day are included by the <=
    // comparison.
    return {from.toString(QStringLiteral("yyyy-MM-dd")),
            to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:00")};
}

// dhdj is each line's pos_dj multiplied by its pos_dzl.
QString reprintDetailSql()
{
    return QStringLiteral("select a.*,(coalesce(b.g_name,'')||coalesce(a.g_tmbz,'')||coalesce(a.t_zp,'')) as g_name,"
                          "a.pos_dj*a.pos_dzl as dhdj from jxc_posxssp a,jxc_goods b "
                          "where a.g_sn=b.g_sn and a.gl_djh=? order by a.id");
}

TextRows reprintList(const QDate& from, const QDate& to)
{
    // Rows come newest first, by id.
    return selectRows(reprintListSql(), reprintListParams(from, to));
}

TextRows reprintLines(const QString& docNumber)
{
    return selectRows(reprintDetailSql(), {docNumber});
}

} // namespace till
