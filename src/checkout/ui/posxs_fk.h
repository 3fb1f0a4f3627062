// The payment dialog TF_Posxs_Fk: amount due, six tenders, rounding-off, change, and the save of the sale.
#pragma once
#include <QDialog>

#include "checkout/payment.h"
#include "checkout/ui/posfk.h"
#include "widgets/displayformat.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class TenderPanel;

class TF_Posxs_Fk : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Posxs_Fk(const PosFkContext& ctx, QWidget* parent = nullptr);

    // The pay-open flag: posFk sets it just before showing the dialog; the save runs only while it
    // is set and clears it as it starts, so a second F5 cannot store the sale twice.
    void setPayOpen(bool on) { payOpen_ = on; }
    bool payOpen() const { return payOpen_; }
    // True once a sale was stored; the selling window then starts the next sale.
    bool saleCompleted() const { return completed_; }
    const SavedSale& savedSale() const { return saved_; }
    const PaymentForm& form() const { return form_; }

    // Controls, named as the form names them; the money fields sit in the tender panel.
    TenderPanel* panel = nullptr;
    QLabel* yfje;
    QLineEdit* tfkje;
    QLineEdit* tczk;
    QLineEdit* tyhk;
    QLineEdit* tdjq;
    QLineEdit* twxje;
    QLineEdit* tzfbje;
    QLineEdit* tmlje;
    QLineEdit* tnote;
    QLabel* zhje;
    QLabel* zlje;
    QCheckBox* chkXp;
    QLineEdit* txp;
    QCheckBox* chkLh;
    QLineEdit* tmlje2;
    QPushButton* btnSave;
    QPushButton* btnExit;

    void FormActivate();
    bool FormKeyDown(QKeyEvent* event);
    void setJeChg();
    void btnSaveClick();
    void btnExitClick();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* tenderEdit(Tender t) const;
    // Focus moved into a tender (tfkjeEnter ... tzfbjeEnter).
    void tenderEnter(Tender t);
    // A key was released in a tender (tfkjeKeyUp ... tzfbjeKeyUp).
    void tenderKeyUp(Tender t);
    void tmljeKeyUp();
    // Shows the form's amounts in the edits; the focused edit keeps what the cashier typed
    // unless a rule changed its value.
    void showAmounts();
    void showAmount(QLineEdit* edit, double value);
    double typedValue(const QLineEdit* edit) const;
    // The form's value behind a money edit, and the decimals the edits show.
    double valueOf(const QLineEdit* edit) const;
    int editDecimals() const;
    void moveToNextControl();

    PosFkContext ctx_;
    PaymentForm form_;
    NumberFormat moneyFormat_;
    SavedSale saved_;
    bool busy_ = false;
    bool payOpen_ = false;
    bool completed_ = false;
    bool activated_ = false;
};

} // namespace till
