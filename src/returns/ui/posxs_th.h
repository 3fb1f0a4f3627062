// The return window TF_Posxs_Th "退货": a posted sale's lines taken back, lowered or deleted, refunded and posted.
#pragma once
#include <QDialog>
#include <QList>
#include <memory>

#include "returns/returnentry.h"

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace till {

class LinesModel;
class TF_Posxs_Thje;

class TF_Posxs_Th : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Posxs_Th(QWidget* parent = nullptr);
    ~TF_Posxs_Th() override;

    QLabel* gldjh;    // the return number
    QLabel* hy_bh;    // member number of the loaded sale
    QLabel* pos_xsrq; // its sale time
    QLineEdit* txsdh; // "销售单号(F6)："
    QLineEdit* tspbh; // "商品编号/名称/简码(F2)："
    QTableView* cxGridView;
    LinesModel* Q_Posth; // the working rows shown
    QLabel* cxGridFooter;
    QPushButton* btnDel;
    QPushButton* btnSl;
    QPushButton* btnOk;
    QPushButton* btnImport;
    QPushButton* btnExit;
    // The quantity panel.
    QFrame* RzPanel_Sl;
    QLabel* g_name;
    QLabel* pos_sl;
    QLineEdit* txsl;
    QPushButton* btnOk2;
    QPushButton* btnExit2;

    void FormActivate();
    void setPosxsd();
    // Reads every row again: on activation, after loading a sale and after a failed posting.
    void openGridViewData();
    void tspbhChange();
    void btnSlClick();
    void btnOk2Click();
    void btnExit2Click();
    void btnDelClick();
    // Refund and posting; answers true when a return was posted.
    bool btnOkClick();
    void btnImportClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);

    QString returnNumber() const { return number_; }
    // The supervisor who authorized the returns of this window: the checker of each return head.
    void setAuthorizedBy(const QString& supervisor) { supervisor_ = supervisor; }
    const LoadedSale& loadedSale() const { return sale_; }
    // The refund dialog of the pending confirmation (null until the first confirmation).
    TF_Posxs_Thje* refundDialog() const { return thje_.get(); }
    // The numbers of the returns posted while the window was open.
    const QStringList& postedReturns() const { return posted_; }

  public Q_SLOTS:
    // FormClose: with lines, asks whether to return them.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    qint64 focusedLineId() const;
    int focusedRow() const;
    // Reads the one row `id` again after its quantity changed or it was deleted.
    void lineChanged(qint64 id);
    void updateFooter();
    // Hides `row` when the goods filter does not match it.
    void filterRow(int row);

    QString number_;
    LoadedSale sale_;
    std::unique_ptr<TF_Posxs_Thje> thje_;
    QStringList posted_;
    QString supervisor_;
    bool activated_ = false;
};

// The selling window's "顾客退货(&X)": supervisor authorization "退货-柜长授权", then the window.
void openCustomerReturn(QWidget* parent);

} // namespace till
