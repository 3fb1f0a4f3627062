// The candidate grid cxGrid1 of the selling window: the batches a lookup found, picked by Enter or a double click.
#include "pos/ui/candidatepanel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "widgets/displayformat.h"

namespace till {

// Replaces the whole list inside a model reset, so any attached view loses its current index and
// selection. A caller that wants a focused row must set it again afterwards, as setCandidates
// does.
void CandidateModel::setRows(const QList<GoodsCandidate>& rows)
{
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int CandidateModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat table: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : rows_.size();
}

int CandidateModel::columnCount(const QModelIndex& parent) const
{
    // Thirteen columns, matching display cases 0 to 12 in data() and the section bound checked in
    // headerData.
    return parent.isValid() ? 0 : 13;
}

QVariant CandidateModel::data(const QModelIndex& index, int role) const
{
    // Guards against an index that is out of date after a reset shrank the list.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const GoodsCandidate& c = rows_.at(index.row());
    // Columns 6 (price g_sj) and 7 (quantity t_sl) are numbers and align right. Alignment is
    // answered before the display-role check, because every other non-display role answers
    // nothing.
    if (role == Qt::TextAlignmentRole && (index.column() == 6 || index.column() == 7))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return c.g_sn;
    case 1:
        return c.g_name;
    case 2:
        return c.dwname;
    case 3:
        return c.gg_name;
    case 4:
        return c.color_name;
    case 5:
        return c.g_sccs;
    case 6: {
        // The money column format is read again each time the cell is asked for, so a changed
        // format shows without reloading. When that format is not valid, the price falls back to a
        // fixed two-decimal pattern.
        const NumberFormat f = moneyColumnFormat();
        return f.valid ? f.text(c.g_sj) : formatNumber(QStringLiteral("0.00"), c.g_sj);
    }
    case 7:
        // The quantity always uses its fixed two-decimal pattern; no configured format applies
        // here.
        return formatNumber(QStringLiteral("0.00;-0.00"), c.t_sl);
    case 8:
        return c.t_ph;
    case 9:
        return c.t_scrq;
    case 10:
        return c.t_yxq;
    case 11:
        return c.t_udi;
    case 12:
        return c.t_mjph;
    default:
        return {};
    }
}

QVariant CandidateModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Captions come from kCandidateCaptions by section. Any other orientation, role or section
    // goes to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 13)
        return QString::fromUtf8(kCandidateCaptions[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

CandidatePanel::CandidatePanel(QWidget* parent)
    : QWidget(parent), model_(new CandidateModel(this)), view_(new QTableView(this))
{
    setObjectName(QStringLiteral("RzPanel_Goods"));
    view_->setObjectName(QStringLiteral("cxGrid1"));
    view_->setModel(model_);
    // The grid is read-only with single whole-row selection, so a pick is always one row, reported
    // by its index.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setSortingEnabled(false);
    view_->verticalHeader()->setVisible(false);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Every column stretches to the grid's width except the name column 1, which fits its text.
    // With horizontal scrolling off, all thirteen columns stay in view.
    view_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The filter sees key presses on the view before QTableView handles them; see eventFilter for
    // Enter.
    view_->installEventFilter(this);
    // Sorting is off, so the emitted row is also the index into candidates().
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT goodsPicked(index.row());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void CandidatePanel::setCandidates(const QList<GoodsCandidate>& rows)
{
    model_->setRows(rows);
    // Focusing row 0 lets Enter pick the first candidate at once. An empty list leaves no current
    // index, so currentRow() answers -1.
    if (!rows.isEmpty())
        view_->setCurrentIndex(model_->index(0, 0));
}

void CandidatePanel::clear()
{
    model_->setRows({});
}

int CandidatePanel::currentRow() const
{
    const QModelIndex i = view_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void CandidatePanel::setCurrentRow(int row)
{
    // A row out of range is ignored and the current row stays as it was.
    if (row >= 0 && row < model_->rowCount())
        view_->setCurrentIndex(model_->index(row, 0));
}

int CandidatePanel::heightForRows(int rows) const
{
    // Example: a 25 px header, 3 rows of 30 px and a 1 px frame give 25 + 90 + 2 + 2 = 119 px.
    const int header = view_->horizontalHeader()->sizeHint().height();
    const int row = view_->verticalHeader()->defaultSectionSize();
    return header + rows * row + 2 * view_->frameWidth() + 2;
}

void CandidatePanel::focusGrid()
{
    view_->setFocus(Qt::OtherFocusReason);
}

bool CandidatePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Enter picks only when a row is current; on an empty grid the key goes on to the base
        // filter.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && currentRow() >= 0) {
            Q_EMIT goodsPicked(currentRow());
            // Answering true consumes the key, so the view does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace till
