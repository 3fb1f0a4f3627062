// The recharge dialog TF_Hyxf: the amount and actual recharge of the member, the charge window, then the booking.
#pragma once
#include <QDialog>

#include "members/recharge.h"
#include "members/ui/memberlabels.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class MoneyEdit;

class TF_Hyxf : public QDialog {
    Q_OBJECT
  public:
    TF_Hyxf(const QString& memberSn, QWidget* parent = nullptr);

    QLabel* hy_bh;
    QLabel* hy_name;
    QLabel* hy_ye;
    QLabel* hh_name;
    MoneyEdit* tje;
    MoneyEdit* tsjje;
    QLineEdit* tnote;
    QCheckBox* chkXp;
    QPushButton* btnSave;
    QPushButton* btnExit;

    // After Accepted: the booked recharge (its number, the new balance and points).
    const RechargeResult& recharged() const { return result_; }

    void FormActivate();
    void tjePropertiesChange();
    void btnSaveClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    MemberLabels member_;
    QString memberSn_;
    RechargeMode mode_;
    RechargeResult result_;
};

} // namespace till
