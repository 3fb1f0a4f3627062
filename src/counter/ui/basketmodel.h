// The basket grid's model BasketModel: the rows of the open sale's basket query, sixteen columns shown.
#pragma once
#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace till {

// The basket query Q_Posxs: every column of the rows, the sixteen grid columns shown.
class BasketModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using Formatter = std::function<QString(double)>;
    explicit BasketModel(QObject* parent = nullptr);

    // Reads the basket of the sale and the operator again.
    void open(const QString& docNumber, const QString& operatorName);
    void close();
    // Reads the one line `id` again, as a scan, a line edit or a deletion left it: updated in its
    // row, added in its place when new, taken out when gone. Answers its row, -1 when gone.
    int refreshLine(const QString& docNumber, const QString& operatorName, qint64 id);
    // The row of line `id`, -1 when the basket has none.
    int rowOfId(qint64 id) const;
    // The widest shown text of every column in font `f`, over all rows. Each row is measured once
    // per font, so a scan measures only its own line.
    QVector<int> contentWidths(const QFont& f) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The grid's columns: field names and captions, in order.
    static const QStringList& fields();
    static const QStringList& captions();
    static int columnOf(const QString& field) { return fields().indexOf(field); }

    // Every field of the query, in its order.
    const QStringList& fieldNames() const { return names_; }
    // Any field of the query (hidden ones included) of a row.
    QVariant value(int row, const QString& field) const;
    double sum(const QString& field) const;

    void setFormatter(const QString& field, Formatter f);
    // The focused row's number is drawn bold red (styleSelected).
    void setFocusedRow(int row);
    // The font the cells are drawn in when the configured one does not fit the screen; none: the grid's.
    void setCellFont(const std::optional<QFont>& f);
    int focusedRow() const { return focusedRow_; }

  private:
    qint64 idOf(int row) const;
    // Widens `widths` to the shown texts of `row` in the font of `fm`.
    void measureRow(const QFontMetrics& fm, int row, QVector<int>& widths) const;
    // The rows' widths kept per font: the first `rows` rows are in `widths`.
    struct MeasuredWidths {
        QFont font;
        QVector<int> widths;
        int rows = 0;
    };
    mutable QHash<QString, MeasuredWidths> measured_;

    QStringList names_; // every field of the query, in its order
    QVector<QVector<QVariant>> rows_;
    QHash<QString, Formatter> formatters_;
    int focusedRow_ = -1;
    std::optional<QFont> cellFont_;
};

} // namespace till
