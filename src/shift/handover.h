// Shift handover: the figures of a cashier's shift, the handover record jxc_poshb, its receipt and the history list.
#pragma once
#include <QDate>
#include <QString>
#include <QVariantList>

#include "database/db.h"
#include "database/lookups.h"
#include "report/report.h"

namespace till {

// The handover dialog's figures, each as the text its label shows ("0" when nothing counts).
struct ShiftFigures {
    // Sales of the shift (amount due above 0)
    QString xj, czk, yhk, djq, wx, zfb, xsje, mlje, zlje;
    int salesCount = 0;
    // Returns (a negative sum), cash paid in and out
    QString thje, rkje, ckje;
    // Member recharges
    QString xj2, yhk2, wx2, zfb2, xsje2, zlje2;
    int rechargeCount = 0;
    // Amount due to hand in: cash in + returns + sales - cash out + recharges
    QString yjje;
    double due = 0;
};

// The figures of `operatorName` from `start` to `end` (both "yyyy-MM-dd HH:mm:ss", inclusive).
// Held sales and the bonus releases of the member ledger are no takings and do not count.
ShiftFigures computeShiftFigures(const QString& operatorName, const QString& start, const QString& end);

// What one handover stores.
struct HandoverInput {
    QString begin, end; // the period, "yyyy-MM-dd HH:mm:ss"
    QString operatorName;
    ShiftFigures figures; // as shown
    double handedIn = 0;  // jb_sjje, entered
    QString note;         // trimmed and cut to 64 characters
};
// Appends the handover record (one transaction) and answers its id.
qint64 storeHandover(const HandoverInput& in);

// report/jbxp58 for 58 mm paper (pp_kd "0"), else report/jbxp; the built-in receipt when there is none.
ReportTemplate handoverTemplate(bool narrow);
ReportTemplate builtInHandoverReceipt(bool narrow);
// The receipt's variables from the stored record; raises TillError when there is no such record.
ReportData handoverData(qint64 id);
FilledReport handoverReport(qint64 id, bool narrow);

// The operators the history may show: for the administrator role every operator after
// "所有操作员", for anyone else only the operator himself.
extern const char* const kAllOperators; // "所有操作员"
EntryList handoverOperators(const QString& roleSn, const QString& operatorName);

// The history of handovers started within the days, of one operator or (empty name) of all.
struct HistoryQuery {
    QString sql;
    QVariantList params;
};
HistoryQuery handoverHistory(const QDate& from, const QDate& to, const QString& operatorName);
TextRows readHandoverHistory(const QDate& from, const QDate& to, const QString& operatorName);

// The history grid's bands and columns, as the list and its export show them.
struct HistoryColumn {
    const char* band;
    const char* caption;
    const char* field;
    bool amount;
};
extern const HistoryColumn kHistoryColumns[];
extern const int kHistoryColumnCount;

extern const char* const kMsgHandoverNotFound; // the record to print does not exist

} // namespace till
