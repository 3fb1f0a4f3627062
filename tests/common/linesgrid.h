// Lines grids as the cashier sees them: a grid changed line by line compared with the same grid read whole.
#pragma once
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableView>

#include "widgets/ui/linesmodel.h"

namespace till::test {

// Every row of the grid (its line id, the shown cells, whether the filter hides it), then the footer.
inline QStringList linesShown(const QTableView* grid, const QLabel* footer)
{
    const auto* m = static_cast<const LinesModel*>(grid->model());
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells{QString::number(m->idOf(r)),
                          grid->isRowHidden(r) ? QStringLiteral("hidden") : QStringLiteral("shown")};
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows << footer->text();
}

// Empty when `readWhole` leaves the grid as it was; else the grid before and after it.
template <class ReadWhole>
QString changedByReadingWhole(const QTableView* grid, const QLabel* footer, ReadWhole readWhole)
{
    const QStringList before = linesShown(grid, footer);
    readWhole();
    const QStringList after = linesShown(grid, footer);
    return before == after ? QString() : before.join(u'\n') + QStringLiteral("\n--\n") + after.join(u'\n');
}

} // namespace till::test
