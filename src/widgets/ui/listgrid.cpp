// The read-only list grids of the till's search dialogs and the export of their lists.
#include "widgets/ui/listgrid.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>

#include "core/numbers.h"
#include "core/ui/tillapplication.h"
#include "report/ui/savefile.h"

namespace till {

// Both listGrid overloads and linesGrid use this set-up, so every list grid of the till takes the
// same read-only, whole-row, single-choice behaviour.
void setUpListGrid(QTableView* grid)
{
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
}

QTableWidget* listGrid(QWidget* parent, const char* name, const QStringList& captions)
{
    // The grid starts with no rows and one column per caption; rows come later from fillListGrid.
    auto* g = new QTableWidget(0, int(captions.size()), parent);
    g->setObjectName(QLatin1String(name));
    g->setHorizontalHeaderLabels(captions);
    setUpListGrid(g);
    return g;
}

QTableWidget* listGrid(QWidget* parent, const char* name, std::span<const ListColumn> columns)
{
    QStringList captions;
    for (const ListColumn& c : columns)
        captions << QString::fromUtf8(c.caption);
    QTableWidget* g = listGrid(parent, name, captions);
    // A document number is read in full, whatever the width of the dialog.
    for (size_t c = 0; c < columns.size(); ++c)
        if (QLatin1String(columns[c].field) == QLatin1String("gl_djh"))
            g->horizontalHeader()->setSectionResizeMode(int(c), QHeaderView::ResizeToContents);
    return g;
}

QMap<QString, double> fillListGrid(QTableWidget* grid, const TextRows& rows, std::span<const ListColumn> columns,
                                   const std::function<QString(int kind, double value)>& shown)
{
    QMap<QString, double> sums;
    // Dropping every row first discards the old items, so no cell of an earlier list can show
    // through in the new one.
    grid->setRowCount(0);
    grid->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const TextRow& r = rows[row];
        for (size_t c = 0; c < columns.size(); ++c) {
            const QString field = QString::fromLatin1(columns[c].field);
            QString text = r.value(field);
            // Each cell gets its own new item, which the grid takes over once setItem hands it in.
            auto* item = new QTableWidgetItem;
            // A number column is summed from the parsed value before `shown` formats it, so the
            // sums never carry display rounding: rows "1.5" and "2" give 3.5, whatever `shown`
            // prints.
            if (columns[c].kind != 0) {
                const double v = toNum(text);
                sums[field] += v;
                text = shown(columns[c].kind, v);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            item->setText(text);
            grid->setItem(row, int(c), item);
        }
    }
    return sums;
}

int currentListRow(const QTableWidget* grid)
{
    // An empty grid answers -1; otherwise a grid with no current row answers row 0, so the dialog
    // acts on the first row.
    if (grid->rowCount() == 0)
        return -1;
    return grid->currentRow() >= 0 ? grid->currentRow() : 0;
}

QString currentKey(const QTableWidget* grid, int column)
{
    const int row = currentListRow(grid);
    // The text comes from the item fillListGrid put in that cell.
    return row < 0 ? QString() : grid->item(row, column)->text();
}

QString listFooter(int count, const QList<FooterSum>& sums)
{
    QString html = QStringLiteral("记录数：%1").arg(count);
    for (const FooterSum& s : sums)
        html += QStringLiteral("　%1<span style=\"color:red\">%2</span>")
                    .arg(s.label.toHtmlEscaped(), s.text.toHtmlEscaped());
    return html;
}

QDateEdit* listDateEdit(QWidget* parent, const char* name)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

void addDateShortcuts(QMenu* menu, const std::function<void(const DateRange&)>& chosen)
{
    const std::pair<const char*, DateShortcut> shortcuts[] = {
        {"今天(&T)", DateShortcut::Today},         {"昨天(&U)", DateShortcut::Yesterday},
        {"前天(&V)", DateShortcut::DayBefore},     {"最近七天(&W)", DateShortcut::LastSevenDays},
        {"最近一月(&X)", DateShortcut::LastMonth}, {"本月(&Y)", DateShortcut::ThisMonth},
        {"上月(&Z)", DateShortcut::PreviousMonth}, {"所有时间(&A)", DateShortcut::AllTime},
    };
    for (const auto& [caption, shortcut] : shortcuts) {
        // The shortcut is copied into the lambda. Clock::today() is read when the action is
        // chosen, not when the menu is built, so a menu that is still open after midnight uses the
        // new day.
        const DateShortcut s = shortcut;
        QObject::connect(menu->addAction(QString::fromUtf8(caption)), &QAction::triggered, menu,
                         [s, chosen] { chosen(dateShortcutRange(s, Clock::today())); });
    }
}

QList<int> allColumns(std::span<const ListColumn> columns)
{
    QList<int> all;
    for (size_t c = 0; c < columns.size(); ++c)
        all << int(c);
    return all;
}

Sheet listSheet(const TextRows& rows, std::span<const ListColumn> columns, const QList<int>& shown,
                const QString& countText)
{
    Sheet sheet;
    for (int c : shown) {
        sheet.headers << QString::fromUtf8(columns[c].caption);
        sheet.numeric << (columns[c].kind != 0);
    }
    // The sums are indexed by position in `shown`, not by column index, matching the order of the
    // headers.
    QList<double> sums(shown.size(), 0.0);
    for (const TextRow& r : rows) {
        QStringList cells;
        for (int i = 0; i < shown.size(); ++i) {
            const ListColumn& column = columns[shown[i]];
            QString text = r.value(QString::fromLatin1(column.field));
            if (column.kind != 0) {
                const double v = toNum(text);
                sums[i] += v;
                // The value is rounded to 8 places and written by numText rather than a grid's
                // formatter, so the sheet holds numbers that a spreadsheet can read.
                text = numText(roundTo(v, 8));
            }
            cells << text;
        }
        sheet.rows << cells;
    }
    for (int i = 0; i < shown.size(); ++i) {
        if (columns[shown[i]].kind != 0)
            sheet.footer << numText(roundTo(sums[i], 8));
        else
            sheet.footer << (i == 0 ? countText : QString());
    }
    return sheet;
}

void exportSheet(QWidget* parent, const Sheet& sheet, SheetFormats formats)
{
    // Only XlsxOrXls offers the workbook. Filter 0 is its "*.xlsx" entry, and any other choice
    // writes the XML sheet.
    const bool workbook = formats == SheetFormats::XlsxOrXls;
    const SaveChoice choice = chooseSaveFile(parent, workbook ? QStringLiteral("(*.xlsx)|*.xlsx|(*.xls)|*.xls")
                                                              : QStringLiteral("(*.xls)|*.xls"));
    // An empty path means the file dialog was cancelled.
    if (choice.path.isEmpty())
        return;
    try {
        if (workbook && choice.filter == 0)
            writeXlsx(choice.path, sheet);
        else
            writeXls(choice.path, sheet);
    } catch (const std::exception& e) {
        // A failed write is reported here instead of leaving the caller's slot through an
        // exception.
        reportUncaught(e);
    }
}

} // namespace till
