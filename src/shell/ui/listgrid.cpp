// The read-only list grids of the till's search dialogs.
#include "shell/ui/listgrid.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>

#include "core/numbers.h"
#include "database/db.h"

namespace till {

QTableWidget* listGrid(QWidget* parent, const char* name, std::span<const ListColumn> columns)
{
    // There is one column per ListColumn, in the order given.
    auto* g = new QTableWidget(0, int(columns.size()), parent);
    g->setObjectName(QLatin1String(name));
    QStringList captions;
    for (const ListColumn& c : columns)
        captions << QString::fromUtf8(c.caption);
    g->setHorizontalHeaderLabels(captions);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->setStretchLastSection(true);
    // A document number is read in full, whatever the width of the dialog.
    for (size_t c = 0; c < columns.size(); ++c)
        if (QLatin1String(columns[c].field) == QLatin1String("gl_djh"))
            g->horizontalHeader()->setSectionResizeMode(int(c), QHeaderView::ResizeToContents);
    return g;
}

QMap<QString, double> fillListGrid(QTableWidget* grid, QSqlQuery& q, std::span<const ListColumn> columns,
                                   const std::function<QString(int kind, double value)>& shown)
{
    QMap<QString, double> sums;
    // Clearing the rows first means each fill replaces the grid's rows instead of adding to them.
    grid->setRowCount(0);
    while (q.next()) {
        const QSqlRecord r = q.record();
        const int row = grid->rowCount();
        grid->insertRow(row);
        for (size_t c = 0; c < columns.size(); ++c) {
            QString text = valueText(r.value(QLatin1String(columns[c].field)));
            auto* item = new QTableWidgetItem;
            if (columns[c].kind != 0) {
                // The raw number is summed before `shown` formats it. Columns naming the same
                // field add into one sum.
                const double v = toNum(text);
                sums[QLatin1String(columns[c].field)] += v;
                text = shown(columns[c].kind, v);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            item->setText(text);
            grid->setItem(row, int(c), item);
        }
    }
    // With no rows the map has no keys at all, so callers reading a field's sum get QMap's default
    // 0.
    return sums;
}

QString currentKey(const QTableWidget* grid)
{
    if (grid->rowCount() == 0)
        return QString();
    // With no current row the first row is used, so a search dialog can answer its first result.
    const int row = grid->currentRow() >= 0 ? grid->currentRow() : 0;
    return grid->item(row, 0)->text();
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

} // namespace till
