// The footer row under the basket grid, GridFooter: the line count and sums under their columns.
#pragma once
#include <QHash>
#include <QString>
#include <QWidget>

class QTableView;

namespace till {

// The footer row under the basket grid: texts placed under the grid's columns.
class GridFooter : public QWidget {
    Q_OBJECT
  public:
    GridFooter(QTableView* view, QWidget* parent = nullptr);
    void setCell(int column, const QString& text, bool red);
    void clearCells();
    QString cellText(int column) const { return cells_.value(column).text; }
    bool cellRed(int column) const { return cells_.value(column).red; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    struct Cell {
        QString text;
        bool red = false;
    };
    QTableView* view_;
    QHash<int, Cell> cells_;
};

} // namespace till
