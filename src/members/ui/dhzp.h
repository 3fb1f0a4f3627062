// The redemption window TF_Dhzp: member or walk-in customer, gift picker, quantity panel and the confirmation.
#pragma once
#include <QDialog>

#include "database/lookups.h"
#include "members/redemption.h"
#include "members/ui/memberlabels.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QWidget;

namespace till {

class LinesModel;

class TF_Dhzp : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Dhzp(QWidget* parent = nullptr);

    QLabel* gldjh;
    QLineEdit* thybh;
    QLineEdit* thymm; // the member's password, asked when the member has one
    QLabel* hy_bh;
    QLabel* hy_name;
    QLabel* hl_name;
    QLabel* hy_jf;
    QCheckBox* chkGk;
    QLineEdit* tzpmc;
    QPushButton* btnGoods;
    QComboBox* comCk;
    QPushButton* btnDel;
    QPushButton* btnSl;
    QPushButton* btnOk;
    QPushButton* btnExit;
    QTableView* cxGrid;     // the lines
    LinesModel* Q_Dhzp;     // the working lines shown
    QLabel* cxGridFooter;   // "记录数：" and the count of lines
    QWidget* RzPanel_Goods; // the gift picker
    QTableWidget* cxGrid6;
    QPushButton* btnKhOK;
    QPushButton* btnKhExit;
    QWidget* RzPanel_Sl; // the quantity panel
    QLabel* g_name;
    QLabel* dh_sl;
    QSpinBox* txsl;
    QPushButton* btnOk2;
    QPushButton* btnExit2;

    void FormActivate();
    void setHyxx();
    void chkGkClick();
    void tzpmcChange();
    void btnGoodsClick();
    void btnKhOKClick();
    void btnKhExitClick();
    void addGoods();
    void btnDelClick();
    void btnSlClick();
    void btnOk2Click();
    void btnExit2Click();
    void btnOkClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);
    // Reads every line again (on activation).
    void openLines();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    MemberLabels member_;
    RedemptionOwner owner() const;
    // Reads the one line `id` again after a gift was added to it, its quantity changed or it was deleted.
    void lineChanged(qint64 id);
    // The count, the warehouse choice and a focused line, as the lines stand.
    void linesShown();
    // The number of a new redemption, or of the one this till left behind when the cashier goes on with it.
    QString numberToWorkOn();
    qint64 focusedLineId() const;
    QString warehouseSn() const;
    bool confirm(); // answers whether the redemption was stored

    EntryList warehouses_;
    QList<GiftRow> gifts_;
    QString picked_;
    QString memberSn_;
    QString memberPassword_; // the password the member gave at the lookup
    bool redeemedInPeriod_ = false;
    bool closing_ = false;
    bool leftAsked_ = false; // the first activation asked about lines left behind
};

} // namespace till
