// Default master rows, drop-down list loaders, role rights and the salesperson counter.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace till {

// One drop-down entry: the text shown and the code it stands for ("-1" for "all").
struct ListEntry {
    QString text;
    QString code;
};
using EntryList = QList<ListEntry>;

QString defaultUserSn();
QString defaultUserName();
QString defaultSupplierSn();
QString defaultCustomerSn();
QString defaultCustomerName();
QString defaultWarehouseName();
bool recordExists(const QString& table, const QString& column, const QString& condition,
                  const QVariantList& params = {});

// Salespersons (u_jy=0), optionally only those with a non-zero flag column, with the "all" rule.
EntryList fillUserList(const QString& flagColumn, const QString& allText);
// Form A: all rows of the table, the "all" entry first when allText is non-empty.
EntryList fillList(const QString& table, const QString& textColumn, const QString& allText, const QString& orderColumn,
                   const QString& codeColumn);
// Form B: rows matching `condition` (a "where ..." text with bound `params`), "all" last when both are given.
EntryList fillList(const QString& table, const QString& textColumn, const QString& allText, const QString& condition,
                   const QVariantList& params, const QString& orderColumn, const QString& codeColumn);
// Plain lists (texts only): variant 1 without a condition, variant 2 with one.
QStringList fillPlainList(const QString& table, const QString& textColumn, const QString& orderColumn,
                          const QString& extraText, bool emptyEntry);
QStringList fillPlainList(const QString& table, const QString& textColumn, const QString& condition,
                          const QVariantList& params, const QString& orderColumn, const QString& extraText,
                          bool emptyEntry);
// Warehouses the current operator may use (cs_cgyh rule).
EntryList fillWarehouseList();
// The code of the entry at `index`, empty outside the list.
QString listItemCode(const EntryList& list, int index);

// The 1-based position of the role's right column is "1" (and, with cs_cgyh, the operator has a warehouse).
bool hasRight(const QString& column, int position);
void countUserDocument(const QString& salespersonSn);

} // namespace till
