// The candidate grid cxGrid1 of the selling window: the batches a lookup found, picked by Enter or a double click.
#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QWidget>

#include "pos/goodslookup.h"

class QTableView;

namespace till {

class CandidateModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(const QList<GoodsCandidate>& rows);
    const QList<GoodsCandidate>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QList<GoodsCandidate> rows_;
};

class CandidatePanel : public QWidget {
    Q_OBJECT
  public:
    explicit CandidatePanel(QWidget* parent = nullptr);
    // Shows the rows with the first one focused.
    void setCandidates(const QList<GoodsCandidate>& rows);
    void clear();
    const QList<GoodsCandidate>& candidates() const { return model_->rows(); }
    int currentRow() const;
    void setCurrentRow(int row);
    // The height that shows the header and `rows` candidate rows.
    int heightForRows(int rows) const;
    // Focus to the grid, for the cashier to pick.
    void focusGrid();
    QTableView* view() const { return view_; }

  Q_SIGNALS:
    void goodsPicked(int row);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    CandidateModel* model_;
    QTableView* view_;
};

} // namespace till
