// The basket grid's model: the basket query's rows, number formats and the focused row's mark.
#include "counter/ui/basketmodel.h"

#include <QBrush>
#include <QFontMetrics>

#include "core/numbers.h"
#include "database/db.h"
#include "pos/basketrows.h"

namespace till {

namespace {

const QStringList kNumberFields = {QStringLiteral("ls_dj"), QStringLiteral("ls_dzl"), QStringLiteral("ls_dhdj"),
                                   QStringLiteral("ls_sl"), QStringLiteral("ls_zje")};

} // namespace

BasketModel::BasketModel(QObject* parent) : QAbstractTableModel(parent) {}

const QStringList& BasketModel::fields()
{
    static const QStringList f = {
        QStringLiteral("g_sn"),   QStringLiteral("g_name"), QStringLiteral("dw_name"),    QStringLiteral("gg_name"),
        QStringLiteral("g_sccs"), QStringLiteral("ls_dj"),  QStringLiteral("ls_dzl"),     QStringLiteral("ls_dhdj"),
        QStringLiteral("ls_sl"),  QStringLiteral("ls_zje"), QStringLiteral("color_name"), QStringLiteral("t_ph"),
        QStringLiteral("t_scrq"), QStringLiteral("t_yxq"),  QStringLiteral("t_mjph"),     QStringLiteral("t_udi"),
    };
    return f;
}

const QStringList& BasketModel::captions()
{
    static const QStringList c = {
        QStringLiteral("商品编号"), QStringLiteral("商品名称"), QStringLiteral("单位"),     QStringLiteral("规格型号"),
        QStringLiteral("生产厂商"), QStringLiteral("单价"),     QStringLiteral("折扣"),     QStringLiteral("折后价"),
        QStringLiteral("数量"),     QStringLiteral("金额"),     QStringLiteral("注册证号"), QStringLiteral("生产批号"),
        QStringLiteral("生产日期"), QStringLiteral("有效期至"), QStringLiteral("灭菌批号"), QStringLiteral("UDI编号"),
    };
    return c;
}

void BasketModel::open(const QString& docNumber, const QString& operatorName)
{
    BasketGridRows grid = basketGridRows(docNumber, operatorName);
    beginResetModel();
    names_ = grid.names;
    rows_ = std::move(grid.rows);
    focusedRow_ = -1;
    measured_.clear();
    endResetModel();
}

void BasketModel::close()
{
    beginResetModel();
    rows_.clear();
    focusedRow_ = -1;
    measured_.clear();
    endResetModel();
}

qint64 BasketModel::idOf(int row) const
{
    return valueText(value(row, QStringLiteral("id"))).toLongLong();
}

int BasketModel::rowOfId(qint64 id) const
{
    // A scan or an edit is mostly the last line: looked for from the end.
    for (int r = int(rows_.size()) - 1; r >= 0; --r)
        if (idOf(r) == id)
            return r;
    return -1;
}

int BasketModel::refreshLine(const QString& docNumber, const QString& operatorName, qint64 id)
{
    BasketGridRows one = basketGridRows(docNumber, operatorName, id);
    if (one.names != names_) {
        // Never opened yet (or another shape of row): the whole basket once.
        open(docNumber, operatorName);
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
    // Lines stand in the order of their ids: a new one goes after every line with a smaller id.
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

void BasketModel::measureRow(const QFontMetrics& fm, int row, QVector<int>& widths) const
{
    for (int c = 0; c < widths.size(); ++c)
        widths[c] = std::max(widths[c], fm.horizontalAdvance(data(index(row, c), Qt::DisplayRole).toString()));
}

QVector<int> BasketModel::contentWidths(const QFont& f) const
{
    MeasuredWidths& m = measured_[f.key()];
    if (m.widths.size() != columnCount())
        m = MeasuredWidths{f, QVector<int>(columnCount(), 0), 0};
    const QFontMetrics fm(f);
    for (; m.rows < rows_.size(); ++m.rows)
        measureRow(fm, m.rows, m.widths);
    return m.widths;
}

int BasketModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int BasketModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fields().size());
}

QVariant BasketModel::value(int row, const QString& field) const
{
    // The query's own g_name (the composed one) is its last column of that name.
    const int at = names_.lastIndexOf(field);
    if (row < 0 || row >= rows_.size() || at < 0)
        return {};
    return rows_.at(row).at(at);
}

double BasketModel::sum(const QString& field) const
{
    double total = 0;
    for (int r = 0; r < rows_.size(); ++r)
        total += toNum(valueText(value(r, field)));
    return total;
}

QVariant BasketModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString& field = fields().at(index.column());
    if (role == Qt::DisplayRole) {
        const QVariant v = value(index.row(), field);
        if (kNumberFields.contains(field)) {
            const double n = toNum(valueText(v));
            const auto f = formatters_.constFind(field);
            return f != formatters_.constEnd() ? f.value()(n) : numText(n);
        }
        return valueText(v);
    }
    if (role == Qt::FontRole && cellFont_)
        return *cellFont_;
    if (role == Qt::TextAlignmentRole && kNumberFields.contains(field))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant BasketModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < captions().size())
            return captions().at(section);
        return {};
    }
    // The row indicator: 1-based numbers, the focused row's in styleSelected.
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

void BasketModel::setFormatter(const QString& field, Formatter f)
{
    formatters_.insert(field, std::move(f));
    measured_.clear();
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount() - 1), {Qt::DisplayRole});
}

void BasketModel::setCellFont(const std::optional<QFont>& f)
{
    if (f == cellFont_)
        return;
    cellFont_ = f;
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount() - 1), {Qt::FontRole});
}

void BasketModel::setFocusedRow(int row)
{
    if (row == focusedRow_)
        return;
    focusedRow_ = row;
    if (!rows_.isEmpty())
        Q_EMIT headerDataChanged(Qt::Vertical, 0, int(rows_.size()) - 1);
}

} // namespace till
