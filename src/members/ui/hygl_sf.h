// The charge window TF_Hygl_Sf: takes the money of a recharge or an opening stored value and returns what was paid.
#pragma once
#include <QDialog>

#include "members/recharge.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace till {

class MoneyEdit;
class TenderPanel;

class TF_Hygl_Sf : public QDialog {
    Q_OBJECT
  public:
    // `amount` is what must be taken; `printOption` shows the receipt box and copies (opening
    // charges; a recharge prints from its own dialog).
    TF_Hygl_Sf(double amount, bool printOption, QWidget* parent = nullptr);

    TenderPanel* panel = nullptr; // the amount, the tenders, the note and the change
    QLabel* yfje;
    MoneyEdit* tfkje;
    MoneyEdit* tyhk;
    MoneyEdit* twx;
    MoneyEdit* tzfb;
    QLineEdit* tnote;
    QLabel* zlje;
    QCheckBox* chkXp;
    QSpinBox* txp;
    QLabel* Lxp;
    QPushButton* btnSave;
    QPushButton* btnExit;

    // After Accepted: the tenders, the change and the receipt choice.
    struct Result {
        ChargeTenders tenders;
        double change = 0;
        bool print = false;
        int copies = 1;
    };
    const Result& charge() const { return result_; }

    void FormActivate();
    void tyhkPropertiesChange();
    void btnSaveClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    ChargeTenders tenders() const;
    double amount_;
    bool guard_ = false;
    Result result_;
};

// `prinXf`: the recharge receipt of "XF" number `docNumber`, `copies` times (or a preview when the
// till previews receipts); a printing failure is shown and changes nothing.
void prinXf(QWidget* parent, const QString& docNumber, int copies);

} // namespace till
