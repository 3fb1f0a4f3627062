// The operator's own password change.
#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

// Modal dialog for changing the password. Each show refills the operator name and clears the three
// boxes. F5 submits, Esc exits, and Enter steps through the boxes.
class TF_PwdModi : public QDialog {
    Q_OBJECT
  public:
    explicit TF_PwdModi(QWidget* parent = nullptr);

    QLabel* aname;
    QLineEdit* tOldPwd;
    QLineEdit* tnewpwd;
    QLineEdit* tnewpwd2;
    QPushButton* btnOK;
    QPushButton* btnExit;

  public Q_SLOTS:
    void btnOKClick();
    void btnExitClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormActivate();
    bool FormKeyDown(QKeyEvent* event);
};

} // namespace till
