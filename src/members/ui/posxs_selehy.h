// The member selection dialog TF_Posxs_SeleHy: card number or phone and the member password.
#pragma once
#include <QDialog>

#include "members/memberselect.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class TF_Posxs_SeleHy : public QDialog {
    Q_OBJECT
  public:
    // The sale whose basket a confirmed choice reprices.
    TF_Posxs_SeleHy(const QString& docNumber, const QString& warehouseSn, QWidget* parent = nullptr);

    QLineEdit* tbh;
    QLineEdit* tpwd;
    QPushButton* btnSave;
    QPushButton* btnExit;

    // After Accepted: the member chosen, or removed() when an empty number took the member away.
    const MemberSelectResult& selection() const { return result_; }

    void FormActivate();
    void btnSaveClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString docNumber_;
    QString warehouseSn_;
    MemberSelectResult result_;
};

} // namespace till
