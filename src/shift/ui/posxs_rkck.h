// The cash dialogs TF_Posxs_Rk "入款" and TF_Posxs_Ck "出款", and the menu commands that open them after authorization.
#pragma once
#include <QDialog>

#include "shift/cashmove.h"

class QKeyEvent;
class QLabel;
class QPushButton;

namespace till {

class MoneyEdit;

// What both cash dialogs share; they differ in captions, number prefix and flag only.
class CashDialog : public QDialog {
    Q_OBJECT
  public:
    QLabel* a_name;
    QLabel* gldjh;
    MoneyEdit* tje;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void FormActivate();
    void btnOKClick();
    void btnCancelClick();
    bool FormKeyDown(QKeyEvent* event);

    // The number the movement was stored under, empty until stored.
    const QString& storedNumber() const { return stored_; }
    // The supervisor who allowed the movement; stored with it in the log.
    void setAuthorizedBy(const QString& supervisor) { authorizedBy_ = supervisor; }

  protected:
    CashDialog(CashKind kind, QWidget* parent);
    void showEvent(QShowEvent* event) override;

  private:
    CashKind kind_;
    QString stored_;
    QString authorizedBy_;
    bool activated_ = false;
};

class TF_Posxs_Rk : public CashDialog {
    Q_OBJECT
  public:
    explicit TF_Posxs_Rk(QWidget* parent = nullptr) : CashDialog(CashKind::In, parent) {}
};

class TF_Posxs_Ck : public CashDialog {
    Q_OBJECT
  public:
    explicit TF_Posxs_Ck(QWidget* parent = nullptr) : CashDialog(CashKind::Out, parent) {}
};

// The selling window's "入款(&V)" (N7Click) and "出款(&W)" (N8Click): supervisor authorization
// titled "入款-柜长授权" / "出款-柜长授权", then the cash dialog. Refused authorization opens
// nothing. The selling window has nothing to do afterwards.
void openCashIn(QWidget* parent);
void openCashOut(QWidget* parent);

} // namespace till
