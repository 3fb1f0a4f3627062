// The registration dialog TF_Hygl_Add: a new member with its optional data, photo and opening stored value.
#pragma once
#include <QDialog>
#include <functional>

#include "database/lookups.h"
#include "members/registration.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace till {

class MoneyEdit;

class TF_Hygl_Add : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Hygl_Add(QWidget* parent = nullptr);

    QLineEdit* hy_bh;
    QLineEdit* hy_name;
    QSpinBox* hy_jf;
    QCheckBox* chkQx;
    QDateEdit* hy_dqrq;
    QLineEdit* hy_mm;
    QLineEdit* hy_mm1;
    QCheckBox* chkStatus;
    QCheckBox* chkSj;
    QComboBox* comHyyh;
    QComboBox* comHyfl;
    MoneyEdit* hy_zhje;
    QComboBox* comSex;
    QDateEdit* hy_sr;
    QLineEdit* hy_mobile;
    QLineEdit* hy_tele;
    QLineEdit* hy_zjlx;
    QLineEdit* hy_zjhm;
    QLineEdit* hy_email;
    QLineEdit* hy_address;
    QLineEdit* hy_dwzy;
    QLineEdit* hy_qtxx;
    QLineEdit* hy_note;
    QDateEdit* hy_jrrq;
    QLineEdit* tpic;
    QLabel* Image_Pic;
    QToolButton* btnUpload;
    QPushButton* btnSave;
    QPushButton* btnExit;

    // After Accepted: the stored member.
    const RegistrationResult& registered() const { return result_; }
    // Where the browse menu's file dialog went; tests answer it here.
    static void setPictureChooser(std::function<QString()> chooser);

    void FormActivate();
    void btnSaveClick();
    void btnExitClick();
    void chkQxClick();
    void chkSjClick();
    void hy_jfPropertiesEditValueChanged();
    void btnRPzClick();
    void btnRLlClick();
    void btnRQcClick();
    bool FormKeyDown(QKeyEvent* event);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    RegistrationForm form() const;
    void showPhoto(const QString& path);

    bool guard_ = false;
    QString captured_; // "jxc.jpg" after a camera capture
    EntryList modes_, levels_;
    RegistrationResult result_;
};

} // namespace till
