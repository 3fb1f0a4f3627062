// The cashier detail dialog TF_Posxs_Syymx: what the current cashier sold in a date range, its print and export.
#pragma once
#include <QDialog>

#include "shift/cashmove.h"

class QDateEdit;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTableWidget;

namespace till {

class TF_Posxs_Syymx : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Posxs_Syymx(QWidget* parent = nullptr);

    QDateEdit* sdate;
    QDateEdit* eDate;
    QPushButton* btnSearch;
    QPushButton* btnPrinmx;
    QPushButton* btn_Export;
    QPushButton* btnExit;
    QTableWidget* cxGrid; // Q_PosxsSyy
    QLabel* cxGridFooter;

    void FormActivate();
    void btnSearchClick();
    void btnPrinmxClick();
    void btn_ExportClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);

    const DetailRows& rows() const { return rows_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    DetailRows rows_;
    bool activated_ = false;
};

// The selling window's "打印当前收银员明细(&M)" (N1Click). Nothing to do afterwards.
void openCashierDetail(QWidget* parent);

} // namespace till
