// The screen lock: only the current operator's password opens it.
#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class TillPicture;

class TF_Xtsd : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Xtsd(QWidget* parent = nullptr);
    bool unlocked() const { return unlocked_; }

    TillPicture* Image1;
    QLabel* lAdmin;
    QLineEdit* tpwd;
    QPushButton* btnOK;

  public Q_SLOTS:
    void btnOKClick();
    // Neither Esc nor the window manager closes the lock.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormActivate();
    bool FormKeyDown(QKeyEvent* event);
    bool unlocked_ = false;
};

} // namespace till
