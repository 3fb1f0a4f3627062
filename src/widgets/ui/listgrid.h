// The read-only list grids of the till's search dialogs: grid set-up, filling from rows with sums,
// the footer line, the date fields of a date range, and the export of a list as a sheet.
#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

#include "core/clock.h"
#include "database/db.h"
#include "report/spreadsheet.h"

class QDateEdit;
class QMenu;
class QTableView;
class QTableWidget;
class QWidget;

namespace till {

// One grid column: its caption, the row field it shows, and how a number is shown (kind 0: the
// field is text; any other kind is handed to the grid's number formatter).
struct ListColumn {
    const char* caption;
    const char* field;
    int kind;
};

// Makes a grid read-only, choosing whole rows, one at a time, its last column taking the room left.
void setUpListGrid(QTableView* grid);
// A read-only grid choosing whole rows, one at a time, with the columns' captions.
QTableWidget* listGrid(QWidget* parent, const char* name, std::span<const ListColumn> columns);
QTableWidget* listGrid(QWidget* parent, const char* name, const QStringList& captions);
// Fills the grid with the rows (replacing its rows); numeric columns are right-aligned, shown
// through `shown(kind, value)` and summed. Answers the sums by field name.
QMap<QString, double> fillListGrid(QTableWidget* grid, const TextRows& rows, std::span<const ListColumn> columns,
                                   const std::function<QString(int kind, double value)>& shown);
// The text in `column` of the current row (the first row when none is current); empty for an
// empty grid.
QString currentKey(const QTableWidget* grid, int column = 0);
// The current row's index (the first row when none is current), -1 for an empty grid.
int currentListRow(const QTableWidget* grid);
// One sum of a footer: what it sums ("数量：") and the value as shown.
struct FooterSum {
    QString label;
    QString text;
};
// "记录数：n" followed by each sum's label and its value in red.
QString listFooter(int count, const QList<FooterSum>& sums);
// A "yyyy-MM-dd" date field with a calendar.
QDateEdit* listDateEdit(QWidget* parent, const char* name);
// The quick ranges of a date search, "今天(&T)" to "所有时间(&A)", as actions of `menu`; choosing
// one hands its range from today to `chosen`.
void addDateShortcuts(QMenu* menu, const std::function<void(const DateRange&)>& chosen);

// A list as a sheet: the captions of the `shown` columns (indexes into `columns`), every row with
// numbers as plain numbers (never in a grid's display pattern), and a footer with `countText`
// under the first column and the sums under the number columns.
Sheet listSheet(const TextRows& rows, std::span<const ListColumn> columns, const QList<int>& shown,
                const QString& countText);
// The columns' indexes 0 … n-1, for a sheet of every column.
QList<int> allColumns(std::span<const ListColumn> columns);

// Which files an export offers: a workbook or the XML sheet, or the XML sheet alone.
enum class SheetFormats { XlsxOrXls, XlsOnly };
// Asks for a file and writes the sheet into it; cancelling writes nothing, a failure is shown.
void exportSheet(QWidget* parent, const Sheet& sheet, SheetFormats formats);

} // namespace till
