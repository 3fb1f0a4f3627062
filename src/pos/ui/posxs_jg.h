// The recall dialog TF_Posxs_Jg "解挂": held orders of a date range and member key, their lines, recall, delete, print.
#pragma once
#include <QDialog>

#include "pos/heldorders.h"

class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace till {

// Opened modally by the selling window's recall (posJG) with an empty basket. A recalled order
// is left in the basket under the number it was held with; recalled() then tells the number
// and the member it came with.
class TF_Posxs_Jg : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Posxs_Jg(QWidget* parent = nullptr);

    QDateEdit* tdate1;
    QDateEdit* tdate2;
    QToolButton* btnMenu;
    QMenu* PopupMenu_Date;
    QLineEdit* tkey;
    QPushButton* btnSearch2;
    QPushButton* btnSave;
    QToolButton* btn_Modi; // 打印, with the two reports
    QPushButton* btnDel;
    QPushButton* btnExit;
    QTableWidget* cxGrid; // held heads (Q_PosJg)
    QLabel* cxGridFooter;
    QLabel* Label1;
    QTableWidget* cxGrid1; // lines of the focused order (Q_PosJg2)
    QLabel* cxGrid1Footer;

    void FormActivate();
    void btnSearch2Click();
    void setDjList();
    void btnSaveClick();
    void btnDelClick();
    void btnPrinHzClick();
    void btnPrinMxClick();
    void btnExitClick();
    // A quick range chosen from the date menu, searched at once.
    void setRange(const DateRange& r);
    bool FormKeyDown(QKeyEvent* event);

    // The focused held order's number, empty without rows.
    QString currentDocument() const;
    // Filled once an order was recalled.
    const RecallResult& recalled() const { return recalled_; }
    bool hasRecalled() const { return !recalled_.docNumber.isEmpty(); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void print(HeldReport kind);

    bool activated_ = false;
    RecallResult recalled_;
};

} // namespace till
