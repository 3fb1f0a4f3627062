// The read-only list grids of the till's search dialogs: grid set-up, filling from a query with
// sums, the footer line and the date fields of a date range.
#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

class QDateEdit;
class QSqlQuery;
class QTableWidget;
class QWidget;

namespace till {

// One grid column: its caption, the query field it shows, and how a number is shown (kind 0: the
// field is text; any other kind is handed to the grid's number formatter).
struct ListColumn {
    const char* caption;
    const char* field;
    int kind;
};

// A read-only grid choosing whole rows, one at a time, with the columns' captions.
QTableWidget* listGrid(QWidget* parent, const char* name, std::span<const ListColumn> columns);
// Fills the grid from the query (replacing its rows); numeric columns are right-aligned, shown
// through `shown(kind, value)` and summed. Answers the sums by field name.
QMap<QString, double> fillListGrid(QTableWidget* grid, QSqlQuery& q, std::span<const ListColumn> columns,
                                   const std::function<QString(int kind, double value)>& shown);
// The first column's text on the current row (the first row when none is current); empty for an
// empty grid.
QString currentKey(const QTableWidget* grid);
// One sum of a footer: what it sums ("数量：") and the value as shown.
struct FooterSum {
    QString label;
    QString text;
};
// "记录数：n" followed by each sum's label and its value in red.
QString listFooter(int count, const QList<FooterSum>& sums);
// A "yyyy-MM-dd" date field with a calendar.
QDateEdit* listDateEdit(QWidget* parent, const char* name);

} // namespace till
