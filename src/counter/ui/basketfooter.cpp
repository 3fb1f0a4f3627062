// The footer row under the basket grid: it follows the grid's columns as they move and resize.
#include "counter/ui/basketfooter.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace till {

GridFooter::GridFooter(QTableView* view, QWidget* parent) : QWidget(parent), view_(view)
{
    auto repaint = [this] { update(); };
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
    connect(view->horizontalHeader(), &QHeaderView::sectionMoved, this, repaint);
    connect(view->horizontalHeader(), &QHeaderView::geometriesChanged, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

void GridFooter::setCell(int column, const QString& text, bool red)
{
    cells_.insert(column, Cell{text, red});
    update();
}

void GridFooter::clearCells()
{
    cells_.clear();
    update();
}

QSize GridFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().mid().color());
    p.drawLine(0, 0, width(), 0);
    const QHeaderView* header = view_->horizontalHeader();
    const int offset = view_->verticalHeader()->width() + view_->frameWidth();
    for (auto it = cells_.constBegin(); it != cells_.constEnd(); ++it) {
        if (header->isSectionHidden(it.key()))
            continue;
        const int x = header->sectionViewportPosition(it.key()) + offset;
        const QRect cell(x + 3, 0, header->sectionSize(it.key()) - 6, height());
        p.setPen(it.value().red ? QColor(Qt::red) : palette().text().color());
        // A text wider than its column is cut at its end, never clipped at its start.
        p.drawText(cell, Qt::AlignVCenter | Qt::AlignRight,
                   fontMetrics().elidedText(it.value().text, Qt::ElideRight, cell.width()));
    }
}

} // namespace till
