// The lines grid model: a document's lines read whole or one at a time, number formats, column widths
// per font and the focused row's mark.
#include "widgets/ui/linesmodel.h"

#include <QBrush>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

#include "core/numbers.h"
#include "widgets/ui/listgrid.h"

namespace till {

LinesModel::LinesModel(QStringList fields, QStringList captions, QStringList numberFields, QObject* parent)
    : QAbstractTableModel(parent), fields_(std::move(fields)), captions_(std::move(captions)),
      numberFields_(std::move(numberFields))
{
}

LinesModel::LinesModel(std::span<const ListColumn> columns, QObject* parent) : QAbstractTableModel(parent)
{
    for (const ListColumn& c : columns) {
        fields_ << QLatin1String(c.field);
        captions_ << QString::fromUtf8(c.caption);
        if (c.kind != 0)
            numberFields_ << QLatin1String(c.field);
    }
}

void LinesModel::setReader(Reader reader)
{
    reader_ = std::move(reader);
}

void LinesModel::readAll()
{
    ValueRows all = reader_ ? reader_(0) : ValueRows{};
    beginResetModel();
    names_ = std::move(all.names);
    rows_ = std::move(all.rows);
    focusedRow_ = -1;
    measured_.clear();
    endResetModel();
}

void LinesModel::clear()
{
    beginResetModel();
    rows_.clear();
    focusedRow_ = -1;
    measured_.clear();
    endResetModel();
}

qint64 LinesModel::idOf(int row) const
{
    return valueText(value(row, QStringLiteral("id"))).toLongLong();
}

int LinesModel::rowOfId(qint64 id) const
{
    // A scan or an edit is mostly the last line: looked for from the end.
    for (int r = int(rows_.size()) - 1; r >= 0; --r)
        if (idOf(r) == id)
            return r;
    return -1;
}

int LinesModel::readLine(qint64 id)
{
    if (id <= 0 || !reader_)
        return -1;
    ValueRows one = reader_(id);
    if (one.names != names_) {
        // Never read yet (or another shape of row): every line once.
        readAll();
        return rowOfId(id);
    }
    const int at = rowOfId(id);
    if (one.rows.isEmpty()) {
        if (at < 0)
            return -1;
        beginRemoveRows({}, at, at);
        rows_.removeAt(at);
        if (focusedRow_ == at)
            focusedRow_ = -1;
        else if (focusedRow_ > at)
            --focusedRow_;
        measured_.clear(); // the widest text may have gone with it
        endRemoveRows();
        return -1;
    }
    if (at >= 0) {
        rows_[at] = std::move(one.rows.first());
        // A changed line can only widen a column; a narrower text leaves the width as it was.
        for (MeasuredWidths& m : measured_)
            if (at < m.rows)
                measureRow(QFontMetrics(m.font), at, m.widths);
        Q_EMIT dataChanged(index(at, 0), index(at, columnCount() - 1));
        return at;
    }
    // A new line goes after every line with a smaller id.
    int pos = int(rows_.size());
    while (pos > 0 && idOf(pos - 1) > id)
        --pos;
    beginInsertRows({}, pos, pos);
    rows_.insert(pos, std::move(one.rows.first()));
    if (focusedRow_ >= pos)
        ++focusedRow_;
    if (pos < rows_.size() - 1)
        measured_.clear();
    endInsertRows();
    return pos;
}

void LinesModel::measureRow(const QFontMetrics& fm, int row, QVector<int>& widths) const
{
    for (int c = 0; c < widths.size(); ++c)
        widths[c] = std::max(widths[c], fm.horizontalAdvance(data(index(row, c), Qt::DisplayRole).toString()));
}

QVector<int> LinesModel::contentWidths(const QFont& f) const
{
    MeasuredWidths& m = measured_[f.key()];
    if (m.widths.size() != columnCount())
        m = MeasuredWidths{f, QVector<int>(columnCount(), 0), 0};
    const QFontMetrics fm(f);
    for (; m.rows < rows_.size(); ++m.rows)
        measureRow(fm, m.rows, m.widths);
    return m.widths;
}

int LinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int LinesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fields_.size());
}

QVariant LinesModel::value(int row, const QString& field) const
{
    const int at = names_.lastIndexOf(field);
    if (row < 0 || row >= rows_.size() || at < 0)
        return {};
    return rows_.at(row).at(at);
}

double LinesModel::sum(const QString& field) const
{
    const int at = names_.lastIndexOf(field);
    if (at < 0)
        return 0;
    double total = 0;
    for (const QVector<QVariant>& row : rows_) {
        const QVariant& v = row.at(at);
        // Numbers come as numbers from the database; a text is read the way a typed one is.
        total += v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong
                     ? v.toDouble()
                     : toNum(valueText(v));
    }
    return total;
}

QVariant LinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString& field = fields_.at(index.column());
    if (role == Qt::DisplayRole) {
        const QVariant v = value(index.row(), field);
        if (numberFields_.contains(field)) {
            const double n = toNum(valueText(v));
            const auto f = formatters_.constFind(field);
            return f != formatters_.constEnd() ? f.value()(n) : numText(n);
        }
        return valueText(v);
    }
    if (role == Qt::FontRole && cellFont_)
        return *cellFont_;
    if (role == Qt::TextAlignmentRole && numberFields_.contains(field))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant LinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < captions_.size())
            return captions_.at(section);
        return {};
    }
    // The row indicator: 1-based numbers, the focused row's bold red.
    if (role == Qt::DisplayRole)
        return section + 1;
    if (section == focusedRow_) {
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::red);
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return {};
}

void LinesModel::setFormatter(const QString& field, Formatter f)
{
    formatters_.insert(field, std::move(f));
    measured_.clear();
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount() - 1), {Qt::DisplayRole});
}

void LinesModel::setCellFont(const std::optional<QFont>& f)
{
    if (f == cellFont_)
        return;
    cellFont_ = f;
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount() - 1), {Qt::FontRole});
}

void LinesModel::setFocusedRow(int row)
{
    if (row == focusedRow_)
        return;
    const int before = focusedRow_;
    focusedRow_ = row;
    // Only the two numbers whose mark changed are drawn again.
    for (int r : {before, row})
        if (r >= 0 && r < rows_.size())
            Q_EMIT headerDataChanged(Qt::Vertical, r, r);
}

namespace {

class RowNumberHeader : public QHeaderView {
  public:
    explicit RowNumberHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

    QSize sizeHint() const override
    {
        // Row numbers widen with their digits: the last row has the most, the focused one is bold.
        QSize s(0, 0);
        const int rows = count();
        if (rows > 0)
            s = s.expandedTo(sectionSizeFromContents(rows - 1));
        if (const auto* m = qobject_cast<const LinesModel*>(model()))
            if (m->focusedRow() >= 0 && m->focusedRow() < rows)
                s = s.expandedTo(sectionSizeFromContents(m->focusedRow()));
        return s;
    }
};

} // namespace

void useRowNumberHeader(QTableView* grid)
{
    auto* header = new RowNumberHeader(grid);
    // The view's own header's settings carry over.
    header->setHighlightSections(grid->verticalHeader()->highlightSections());
    header->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    grid->setVerticalHeader(header);
}

QTableView* linesGrid(QWidget* parent, const char* name, LinesModel* model)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    useRowNumberHeader(g);
    g->setModel(model);
    setUpListGrid(g);
    return g;
}

} // namespace till
