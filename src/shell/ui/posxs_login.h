// Supervisor authorization before a return, a cash movement or a price change.
#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace till {

class TF_Posxs_Login : public QDialog {
    Q_OBJECT
  public:
    // The one instance, created on first use under `parent` and kept.
    static TF_Posxs_Login* instance(QWidget* parent);
    // Shows the dialog modally under `caption` (e.g. "退货-柜长授权") and answers the
    // supervisor who authorized, empty when nobody did.
    static QString authorize(QWidget* parent, const QString& caption);
    // After exec(): the supervisor who authorized this time, empty when nobody did.
    const QString& authorizedBy() const { return authorizedBy_; }

    QComboBox* comAdmin;
    QLineEdit* tpwd;
    QPushButton* btnOK;
    QPushButton* btnCancel;

  public Q_SLOTS:
    void btnOKClick();
    void btnCancelClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    explicit TF_Posxs_Login(QWidget* parent);
    void FormActivate();
    bool FormKeyDown(QKeyEvent* event);

    QString authorizedBy_;
};

} // namespace till
