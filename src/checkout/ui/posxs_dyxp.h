// The reprint dialog TF_Posxs_Dyxp "补打当天小票": POS documents of a date range, their lines, and a receipt again.
#pragma once
#include <QDialog>

class QDateEdit;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTableWidget;

namespace till {

// Opened modally from the selling window's "补打小票(&Q)". It lists the documents of the chosen
// days newest first; F5, "打印F5" or a double click prints the current one once more. Esc closes.
class TF_Posxs_Dyxp : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Posxs_Dyxp(QWidget* parent = nullptr);

    QDateEdit* tdate1;
    QDateEdit* tdate2;
    QPushButton* btnSearch2;
    QPushButton* btn_Prin;
    QPushButton* btnExit;
    QTableWidget* cxGrid;  // the documents
    QLabel* cxGridFooter;  // record count and amount sum
    QLabel* Label1;        // "单据 … 的详细信息"
    QTableWidget* cxGrid2; // the current document's lines
    QLabel* cxGrid2Footer;

    void FormActivate();
    void btnSearch2Click();
    void btn_PrinClick();
    void btnExitClick();
    void setDjList();
    bool FormKeyDown(QKeyEvent* event);

    // The document number of the current row, empty without rows.
    QString currentDocument() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool activated_ = false;
};

// The menu command "补打小票(&Q)".
void openReprint(QWidget* parent);

} // namespace till
