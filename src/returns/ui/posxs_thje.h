// The refund dialog TF_Posxs_Thje "退货金额": the refund amount over the six tenders, the change, the receipt choice.
#pragma once
#include <QDialog>

#include "returns/returnposting.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class MoneyEdit;
class TenderPanel;

// Created by the return window at its first confirmation and kept until a return succeeds, so
// the print choice survives leaving with Esc. exec() answers Accepted once the tenders passed the
// refund rules; the window then takes form(), note() and printReceipt().
class TF_Posxs_Thje : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Posxs_Thje(QWidget* parent = nullptr);

    // Before showing: the refund amount, whether the stored-value card may take it, and what each
    // tender of the sale has left to give back (the preset follows it).
    void prepare(double refund, bool memberSale, const Tenders& room);

    const RefundForm& form() const { return form_; }
    QString note() const;
    bool printReceipt() const;
    // The cashier said Yes to refunding more cash than the sale took.
    bool cashAboveSaleAccepted() const { return cashAccepted_; }

    TenderPanel* panel = nullptr; // the amount, the tenders, the note and the change
    QLabel* posyfje;
    MoneyEdit* tfkje;
    MoneyEdit* tczk;
    MoneyEdit* tyhk;
    MoneyEdit* tdjq;
    MoneyEdit* twxje;
    MoneyEdit* tzfbje;
    QLineEdit* tnote;
    QLabel* zlje;
    QCheckBox* chkXp;
    QPushButton* btnOk;
    QPushButton* btnExit;

    void FormActivate();
    void btnOkClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    MoneyEdit* tenderEdit(Tender t) const;
    void tenderEdited(Tender t);
    void moveToNextControl();

    RefundForm form_;
    Tenders room_;
    bool cashAccepted_ = false;
    bool guard_ = true; // the change is recomputed only once activation has set the tenders
};

} // namespace till
