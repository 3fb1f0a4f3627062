// The operator log-in dialog of the start-up.
#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class TillPicture;

class TF_Login : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Login(QWidget* parent = nullptr);
    // The log-in succeeded; otherwise closing it ends the program.
    bool loginSucceeded() const { return loggedIn_; }

    TillPicture* Image1;
    QComboBox* comAdmin;
    QLineEdit* tpwd;
    QLabel* lMsg;
    QPushButton* btnOK;
    QPushButton* btnCancel;

  public Q_SLOTS:
    void btnOKClick();
    void btnCancelClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private Q_SLOTS:
    void comAdminPropertiesChange();

  private:
    void FormActivate();
    bool FormKeyDown(QKeyEvent* event);

    bool loggedIn_ = false;
};

} // namespace till
