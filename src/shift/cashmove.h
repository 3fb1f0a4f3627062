// Cash paid into or taken out of the till outside a sale (jxc_crk), and the current cashier's sales detail.
#pragma once
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

#include "report/report.h"

namespace till {

enum class CashKind { In, Out }; // "RK" / flag "r", "CK" / flag "c"

QString cashPrefix(CashKind kind);
// "入款金额必须大于0，请重新输入！" / "出款金额必须大于0，请重新输入！"
QString cashAmountText(CashKind kind);
// The number the dialog shows on opening; the movement claims its own when stored.
QString newCashNumber(CashKind kind);
// Stores one movement of `amount` as entered, in one transaction, dated now, with a log line naming
// the number, the amount and the supervisor who allowed it; answers the document number it was
// stored under. An amount of 0 or below is refused (TillError, cashAmountText), and so is a
// movement nobody authorized (an empty `supervisor`).
QString recordCashMovement(CashKind kind, double amount, const QString& operatorName, const QString& supervisor);

// The cashier's sold goods of the days `from` to `to`: one row per goods code, highest first,
// with g_sn, gname, sl (quantity) and zje (line totals without the rounding-off). Returns count
// with their negative quantities; held sales are not sold and do not count.
struct DetailQuery {
    QString sql;
    QVariantList params;
};
DetailQuery cashierDetail(const QString& operatorName, const QDate& from, const QDate& to);
using DetailRows = QList<QMap<QString, QString>>; // column -> value text
DetailRows readCashierDetail(const QString& operatorName, const QDate& from, const QDate& to);

// The print of the detail: "possyymx58" for 58 mm paper, else "possyymx"; the built-in layout
// when the folder has no template.
ReportTemplate cashierDetailTemplate(bool narrow);
FilledReport cashierDetailReport(const DetailRows& rows, const QString& operatorName, const QDate& from,
                                 const QDate& to, bool narrow);
// "当前收银员“name”明细"
QString cashierDetailTitle(const QString& operatorName);

} // namespace till
