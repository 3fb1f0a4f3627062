// The import window TF_Spdr ("商品导入", and "到货入库" for deliveries): a file, its check in a grid, posted on F5.
#pragma once
#include <QDialog>
#include <functional>

#include "imports/importer.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace till {

class TF_Spdr : public QDialog {
    Q_OBJECT
  public:
    // `delivery`: the window receives deliveries only; otherwise goods, members or opening stock.
    TF_Spdr(bool delivery, QWidget* parent = nullptr);

    QComboBox* comKind;
    QLineEdit* tfile;
    QPushButton* btnOpen;
    QComboBox* comSheet;
    QComboBox* comCk;
    QTableWidget* cxGrid;
    QLabel* cxGridFooter;
    QPushButton* btnCheck;
    QPushButton* btnSave;
    QPushButton* btnExit;

    void btnOpenClick();
    void btnCheckClick();
    void btnSaveClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);

    // The result shown in the grid.
    const ImportReport& report() const { return report_; }

    // Tests choose the file here instead of the open dialog (empty: cancelled).
    static void setFileChooser(std::function<QString()> chooser);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    ImportOptions options() const;
    void showReport();
    void kindChanged();
    void fillSheets();

    bool delivery_;
    bool checked_ = false; // the grid shows a check of the file as it is named
    bool posted_ = false;  // the file shown was written; F5 does nothing more
    bool activated_ = false;
    ImportReport report_;
};

// The system menu's "商品导入" and "到货入库": supervisor authorization, then the window.
void openGoodsImport(QWidget* parent);
void openDeliveryReceipt(QWidget* parent);

} // namespace till
