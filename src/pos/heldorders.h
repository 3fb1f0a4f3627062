// Held orders: putting the open sale aside, bringing it back, the held-order list, deleting and printing held orders.
#pragma once
#include <QDate>
#include <QString>
#include <QVariantList>

#include "core/clock.h"
#include "database/db.h"
#include "pos/salemember.h"
#include "report/report.h"

namespace till {

extern const char* const kMsgHoldDone;      // "挂单成功！"
extern const char* const kMsgRecallSelling; // "系统处于销售状态，不能解挂！"
extern const char* const kAskDeleteHeld;    // "您确定要删除单据信息吗！"
extern const char* const kMsgHeldOrderGone; // the held order was recalled or deleted elsewhere
extern const char* const kHeldNote;         // "gd", the pos_note of a held head

// `posGD` without the window: the operator's basket of `docNumber` becomes a held order.
struct HoldInput {
    QString docNumber;
    QString operatorName;
    QString salespersonSn; // comUser's code ("-1" or empty: none)
    QString warehouseSn;   // comCk's code
    QString memberNumber;  // hy_bh of the attached member, empty without one
};
struct HoldResult {
    QString docNumber; // the number the order is held under
    int lines = 0;     // 0: the basket was empty and nothing was held
};
// One transaction: the lines are copied into jxc_posxssp in basket order, the head (dated by
// the day only, amount due = the basket total as the window shows it) written, the basket
// rows removed. When another document already holds the number, the order is held under the
// next free one, so a held order never mixes with another sale.
HoldResult holdSale(const HoldInput& in);

// `btnSaveClick` of the recall dialog without the dialog.
struct RecallResult {
    QString docNumber;
    int lines = 0;
    MemberPanel member; // hy_bh empty when the held order had no member (or it is gone)
};
// One transaction: the held order's lines return to the basket under `operatorName` with their
// prices, discounts and batches, and the held copy is deleted. A held order that is no longer
// there (another till recalled or deleted it) raises TillError(kMsgHeldOrderGone).
RecallResult recallHeldSale(const QString& docNumber, const QString& operatorName);

// `btnDelClick` after the question: the held order's head and lines, in one transaction.
// Answers whether a held order was deleted.
bool deleteHeldSale(const QString& docNumber);

// The held-order list Q_PosJg: held heads of every operator between two days whose member
// number or name contains the key, with hybh and hyname ("" without member), oldest first.
QString heldListSql();
QVariantList heldListParams(const QDate& from, const QDate& to, const QString& typedKey);
// The lines Q_PosJg2 of one held order, with g_name (name and gift mark) and dhdj.
QString heldDetailSql(); // binds the document number
// The list and the lines as rows, for the recall dialog.
TextRows heldList(const QDate& from, const QDate& to, const QString& typedKey);
TextRows heldLines(const QString& docNumber);

// Printing the list ("posjghzb") and the lines of one held order ("posjgmxb").
enum class HeldReport { Summary, Detail };
QString heldReportTemplateName(HeldReport kind);
// The template under report/, or a built-in layout when there is none.
ReportTemplate heldReportTemplate(HeldReport kind);
// The variables date1, date2 and the company's comName, comTele, comLxr, comNote, comAddress,
// and the lines of the list (Summary) or of held order `docNumber` (Detail).
ReportData heldReportData(HeldReport kind, const QDate& from, const QDate& to, const QString& typedKey,
                          const QString& docNumber);
FilledReport heldReport(HeldReport kind, const QDate& from, const QDate& to, const QString& typedKey,
                        const QString& docNumber);

} // namespace till
