// LinesModel: the grid model of a working document's lines (a basket, a return, a redemption), read
// whole when the window opens and one line at a time after a scan, an edit or a deletion.
#pragma once
#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>
#include <span>

#include "database/db.h"

class QTableView;
class QWidget;

namespace till {

struct ListColumn;

// Every column of the lines' query is kept per row, the grid shows some of them. Lines are known by
// their `id` column and stand in the order of their ids.
class LinesModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using Formatter = std::function<QString(double)>;
    // Reads the lines: every line for id 0, else that one line alone (no row when it is gone).
    using Reader = std::function<ValueRows(qint64 lineId)>;

    // The shown fields with their captions; `numberFields` are right-aligned and formatted.
    LinesModel(QStringList fields, QStringList captions, QStringList numberFields, QObject* parent = nullptr);
    // The same from a list grid's columns (a column of any kind but 0 is a number).
    LinesModel(std::span<const ListColumn> columns, QObject* parent = nullptr);

    // Where the lines are read from; nothing is read yet.
    void setReader(Reader reader);
    // Reads every line again (the window opened, or another window may have changed them).
    void readAll();
    // Reads the one line `id` again, as a scan, a line edit or a deletion left it: updated in its
    // row, added in its place when new, taken out when gone. Answers its row, -1 when gone.
    int readLine(qint64 id);
    // No lines (the reader stays).
    void clear();

    // The row of line `id`, -1 when there is none; the id of a row, 0 for none.
    int rowOfId(qint64 id) const;
    qint64 idOf(int row) const;
    // The widest shown text of every column in font `f`, over all rows. Each row is measured once
    // per font, so a changed line measures only itself.
    QVector<int> contentWidths(const QFont& f) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QStringList& shownFields() const { return fields_; }
    // Any field of the query (hidden ones included) of a row. A name the query answers twice
    // gives its last column (a composed goods name follows the table's own).
    QVariant value(int row, const QString& field) const;
    // Every field of the query, in its order.
    const QStringList& fieldNames() const { return names_; }
    double sum(const QString& field) const;

    // How a number column's values are shown; without one, in their shortest form.
    void setFormatter(const QString& field, Formatter f);
    // The focused row's number is drawn bold red.
    void setFocusedRow(int row);
    int focusedRow() const { return focusedRow_; }
    // The font the cells are drawn in; none: the grid's.
    void setCellFont(const std::optional<QFont>& f);

  private:
    // Widens `widths` to the shown texts of `row` in the font of `fm`.
    void measureRow(const QFontMetrics& fm, int row, QVector<int>& widths) const;
    // The rows' widths kept per font: the first `rows` rows are in `widths`.
    struct MeasuredWidths {
        QFont font;
        QVector<int> widths;
        int rows = 0;
    };
    mutable QHash<QString, MeasuredWidths> measured_;

    QStringList fields_, captions_, numberFields_;
    Reader reader_;
    QStringList names_; // every field of the query, in its order
    QVector<QVector<QVariant>> rows_;
    QHash<QString, Formatter> formatters_;
    int focusedRow_ = -1;
    std::optional<QFont> cellFont_;
};

// A read-only grid of lines choosing whole rows, one at a time, with row numbers.
QTableView* linesGrid(QWidget* parent, const char* name, LinesModel* model);
// Gives `grid` (over a LinesModel) a row-number header whose width comes from the last row's number and
// the focused row's bold one; Qt's own header measures up to 200 numbers whenever a row comes or goes.
void useRowNumberHeader(QTableView* grid);

} // namespace till
