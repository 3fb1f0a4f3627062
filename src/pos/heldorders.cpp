// Held orders: hold and recall of the open sale, the held-order list and its lines, deleting and printing.
#include "pos/heldorders.h"

#include <algorithm>

#include "core/cleantext.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/sqlsafe.h"
#include "pos/basket.h"
#include "pos/basketrows.h"

namespace till {

const char* const kMsgHoldDone = "挂单成功！";
const char* const kMsgRecallSelling = "系统处于销售状态，不能解挂！";
const char* const kAskDeleteHeld = "您确定要删除单据信息吗！";
const char* const kMsgHeldOrderGone = "该挂单已被解挂或删除！";
// Marks a head in jxc_posxsd as a held order. Every head read or deleted here filters pos_note by
// it, so a stored sale under the same number is never taken for a held one.
const char* const kHeldNote = "gd";

namespace {

QString note()
{
    return QString::fromLatin1(kHeldNote);
}

} // namespace

// Runs as one transaction that is committed only after the held head and lines are written and the
// basket is deleted. The basket moves to a new number whenever its own is already used, and the
// later steps use the number it ends up under.
HoldResult holdSale(const HoldInput& in)
{
    HoldResult r;
    const QString op = in.operatorName;
    QString doc = in.docNumber;
    Transaction tx;
    r.lines = basketLineCount(doc, op);
    if (r.lines == 0)
        return r;
    // The amount due as the window shows it, taken from the rows this transaction holds.
    const BasketTotal total = updateBottomHjje(doc, op);
    // With no member number typed, the head stores an empty hy_sn rather than a looked-up one.
    const QString memberSn =
        in.memberNumber.isEmpty()
            ? QStringLiteral("")
            : bindText(getFirstValue(QStringLiteral("select hy_sn from jxc_hyxx where hy_bh=?"), {in.memberNumber}));

    // A held order owns its number alone: a sale stored or held under it moves this basket on.
    const QString taken = getFirstValue(QStringLiteral("select gl_djh from jxc_posxsd where gl_djh=? union all "
                                                       "select gl_djh from jxc_lsxsd where gl_djh=? union all "
                                                       "select gl_djh from jxc_posxssp where gl_djh=? limit 1"),
                                        {doc, doc, doc});
    // The number is used by a stored sale head, a posted sale head or held lines. The basket gets
    // a fresh XS number counted on jxc_lsxssp and moves there before the head is written.
    if (!taken.isEmpty()) {
        const QString fresh =
            newDocNumber(QStringLiteral("jxc_lsxssp"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
        moveBasket(doc, fresh, op);
        doc = fresh;
    }

    QVariantMap head;
    head[QStringLiteral("gl_djh")] = doc;
    head[QStringLiteral("hy_sn")] = memberSn;
    head[QStringLiteral("pos_xsrq")] = todayText();
    head[QStringLiteral("pos_yfje")] = toNum(total.hjje);
    head[QStringLiteral("pos_sfje")] = 0;
    head[QStringLiteral("pos_note")] = note();
    head[QStringLiteral("a_name")] = op;
    // The salesperson value "-1" stands for none and is stored as an empty u_sn.
    head[QStringLiteral("u_sn")] =
        in.salespersonSn == QLatin1String("-1") ? QStringLiteral("") : bindText(in.salespersonSn);
    head[QStringLiteral("ck_sn")] = bindText(in.warehouseSn);
    // Another till may write the same number between the test above and here.
    const QString claimed = claimDocNumber(QStringLiteral("jxc_posxsd"), head);
    // claimDocNumber may write the head under a different number than asked. The basket follows it
    // so the copy and delete below work on the head's number.
    if (claimed != doc) {
        moveBasket(doc, claimed, op);
        doc = claimed;
    }

    // The lines are copied into jxc_posxssp before the basket rows are deleted, inside the same
    // transaction.
    copyBasketToHeldLines(doc, op);
    deleteBasket(doc, op);
    tx.commit();
    r.docNumber = doc;
    return r;
}

// Runs in one transaction: it reads the member, deletes the head, brings the lines back into the
// basket, deletes the held lines, then loads the member panel.
RecallResult recallHeldSale(const QString& docNumber, const QString& operatorName)
{
    RecallResult r;
    r.docNumber = docNumber;
    Transaction tx;
    // The member is read before the head is deleted, because only the head carries hy_sn.
    const QString memberSn =
        getFirstValue(QStringLiteral("select coalesce(hy_sn,'') from jxc_posxsd where gl_djh=? and pos_note=? "
                                     "order by id limit 1"),
                      {docNumber, note()})
            .trimmed();
    // The head goes first: of two tills recalling the same order, the second finds nothing to
    // delete (it waits for the first on the row) and takes no lines.
    if (execSql(QStringLiteral("delete from jxc_posxsd where gl_djh=? and pos_note=?"), {docNumber, note()}) == 0)
        throw TillError(QString::fromUtf8(kMsgHeldOrderGone));
    // The held lines become basket rows of this till under `operatorName`, keeping the held number
    // as the sale number.
    r.lines = insertBasketFromHeldLines(docNumber, operatorName);
    execSql(QStringLiteral("delete from jxc_posxssp where gl_djh=?"), {docNumber});
    // The member panel is filled only when the head had a member and that member still has a card
    // number.
    if (!memberSn.isEmpty()) {
        const QString number =
            getFirstValue(QStringLiteral("select hy_bh from jxc_hyxx where hy_sn=? order by id limit 1"), {memberSn});
        if (!number.isEmpty())
            r.member = loadMemberPanel(number);
    }
    tx.commit();
    return r;
}

// Answers false when no held head existed under the number. The lines are then left alone, so
// lines of a stored sale sharing the number survive.
bool deleteHeldSale(const QString& docNumber)
{
    Transaction tx;
    // Only a held order: a stored sale under the same number keeps its head and lines.
    const int heads =
        execSql(QStringLiteral("delete from jxc_posxsd where gl_djh=? and pos_note=?"), {docNumber, note()});
    if (heads > 0)
        execSql(QStringLiteral("delete from jxc_posxssp where gl_djh=?"), {docNumber});
    tx.commit();
    return heads > 0;
}

// The match is three pairs of name and card-number patterns, one pair per form of the key built by
// heldListParams. Their placeholders must stay in that order.
QString heldListSql()
{
    QString match;
    for (int i = 0; i < 3; ++i)
        match += QStringLiteral("%1coalesce(b.hy_name,'') like ?%2 or coalesce(b.hy_bh,'') like ?%2")
                     .arg(i == 0 ? QString() : QStringLiteral(" or "), QLatin1String(kLikeEscape));
    return QStringLiteral("select a.*,coalesce(b.hy_name,'') as hyname,coalesce(b.hy_bh,'') as hybh "
                          "from jxc_posxsd a left outer join jxc_hyxx b on a.hy_sn=b.hy_sn "
                          "where a.pos_note=? and a.pos_xsrq>=? and a.pos_xsrq<=? and (") +
           match + QStringLiteral(") order by a.id");
}

QVariantList heldListParams(const QDate& from, const QDate& to, const QString& typedKey)
{
    // Member numbers and names are stored as typed or through either sanitiser.
    const QString key = typedKey.trimmed();
    // The upper bound gets " 23:59:00" appended, so a date-and-time pos_xsrq on day `to` still
    // compares as inside the range.
    QVariantList p{note(), fmtDate(from), fmtDate(to) + QStringLiteral(" 23:59:00")};
    // The key is matched raw, through sqlSafeInput and through sqlSafe. Each form adds a name
    // pattern then a number pattern, so the list always holds 3 + 6 = 9 values.
    for (const QString& form : {key, sqlSafeInput(key), sqlSafe(key)})
        p << likeContains(form) << likeContains(form);
    return p;
}

// The name shows the goods name followed by the line's t_zp text. dhdj is unit price times
// discount rate, e.g. 10 × 0.9 = 9, for the detail report's price-after-discount column.
QString heldDetailSql()
{
    return QStringLiteral("select a.*,(coalesce(b.g_name,'')||coalesce(a.t_zp,'')) as g_name,"
                          "a.pos_dj*a.pos_dzl as dhdj from jxc_posxssp a,jxc_goods b "
                          "where a.g_sn=b.g_sn and a.gl_djh=? order by a.id");
}

// A key longer than the wider of the member name and card number columns is refused by
// checkSearchKey before any query runs.
TextRows heldList(const QDate& from, const QDate& to, const QString& typedKey)
{
    // The key is looked for in member names and card numbers: a longer one finds nothing.
    checkSearchKey(typedKey.trimmed(), std::max(textWidth(QStringLiteral("jxc_hyxx"), QStringLiteral("hy_name")),
                                                textWidth(QStringLiteral("jxc_hyxx"), QStringLiteral("hy_bh"))));
    return selectRows(heldListSql(), heldListParams(from, to, typedKey));
}

TextRows heldLines(const QString& docNumber)
{
    return selectRows(heldDetailSql(), {docNumber});
}

QString heldReportTemplateName(HeldReport kind)
{
    // Summary and detail reports load their stored templates under these two names, and the
    // built-in fallbacks are labelled with them.
    return kind == HeldReport::Summary ? QStringLiteral("posjghzb") : QStringLiteral("posjgmxb");
}

ReportTemplate heldReportTemplate(HeldReport kind)
{
    // A stored template under the report's name wins, and the built-in HTML below is used only
    // when none loads.
    if (auto t = ReportTemplate::load(heldReportTemplateName(kind)))
        return *t;
    const QString head = QStringLiteral("<div align=\"center\"><b>{{comName}}</b><br>%1</div>"
                                        "<p>查询时间：{{date1}} 至 {{date2}}</p>");
    const QString tail =
        QStringLiteral("<p>电话：{{comTele}}　联系人：{{comLxr}}　地址：{{comAddress}}<br>{{comNote}}</p>");
    QString body;
    if (kind == HeldReport::Summary)
        body = head.arg(QStringLiteral("挂单汇总表")) +
               QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">"
                              "<tr><td>单据编号</td><td>挂单日期</td><td>会员编号</td><td>会员姓名</td>"
                              "<td align=\"right\">应付金额</td><td>操作员</td></tr>{{#lines}}"
                              "<tr><td>{{gl_djh}}</td><td>{{pos_xsrq}}</td><td>{{hybh}}</td><td>{{hyname}}</td>"
                              "<td align=\"right\">{{pos_yfje|2}}</td><td>{{a_name}}</td></tr>{{/lines}}"
                              "<tr><td>记录数：{{count}}</td><td></td><td></td><td></td>"
                              "<td align=\"right\">{{sum:pos_yfje|2}}</td><td></td></tr></table>");
    else
        body = head.arg(QStringLiteral("挂单明细表")) +
               QStringLiteral("<p>单据编号：{{gl_djh}}</p>"
                              "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">"
                              "<tr><td>商品编号</td><td>商品名称</td><td align=\"right\">单价</td>"
                              "<td align=\"right\">折扣</td><td align=\"right\">折后单价</td>"
                              "<td align=\"right\">数量</td><td align=\"right\">金额</td></tr>{{#lines}}"
                              "<tr><td>{{g_sn}}</td><td>{{g_name}}</td><td align=\"right\">{{pos_dj|2}}</td>"
                              "<td align=\"right\">{{pos_dzl|2}}</td><td align=\"right\">{{dhdj|2}}</td>"
                              "<td align=\"right\">{{pos_sl}}</td><td align=\"right\">{{pos_zje|2}}</td></tr>"
                              "{{/lines}}<tr><td>记录数：{{count}}</td><td></td><td></td><td></td><td></td>"
                              "<td align=\"right\">{{sum:pos_sl}}</td><td align=\"right\">{{sum:pos_zje|2}}</td>"
                              "</tr></table>");
    // The tail with the company's phone, contact, address and note follows either body. The names
    // in double braces must match the variables and columns set in heldReportData.
    return ReportTemplate::parse(body + tail, ReportTemplate::Kind::Html,
                                 heldReportTemplateName(kind) + QStringLiteral(" (built-in)"));
}

ReportData heldReportData(HeldReport kind, const QDate& from, const QDate& to, const QString& typedKey,
                          const QString& docNumber)
{
    ReportData d;
    auto& v = d.variables;
    v[QStringLiteral("date1")] = fmtDate(from);
    v[QStringLiteral("date2")] = fmtDate(to);
    v[QStringLiteral("gl_djh")] = docNumber;
    // Only the company row with the lowest id is read. When the table is empty, all five company
    // variables become empty strings.
    QSqlQuery company =
        openSelect(QStringLiteral("select c_name,c_tele,c_lxr,c_note,c_address from jxc_company order by id limit 1"));
    const bool found = company.next();
    const char* const names[] = {"comName", "comTele", "comLxr", "comNote", "comAddress"};
    for (int i = 0; i < 5; ++i)
        v[QLatin1String(names[i])] = found ? valueText(company.value(i)) : QString();
    // The summary runs the same filtered list as the window. The detail needs a document number
    // and otherwise leaves the lines empty.
    if (kind == HeldReport::Summary) {
        d.lines = heldList(from, to, typedKey);
    } else if (!docNumber.isEmpty()) {
        d.lines = heldLines(docNumber);
    }
    return d;
}

FilledReport heldReport(HeldReport kind, const QDate& from, const QDate& to, const QString& typedKey,
                        const QString& docNumber)
{
    // The template and its data are built separately, so a stored template sees the same variables
    // and line columns as the built-in one.
    return fillReport(heldReportTemplate(kind), heldReportData(kind, from, to, typedKey, docNumber),
                      heldReportTemplateName(kind));
}

} // namespace till
