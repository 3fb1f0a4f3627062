// The hotkey dialog "快捷键设置": shows and assigns the twelve command keys.
#pragma once
#include <QDialog>
#include <QHash>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

// Assignments are stored as each key is released, so they hold whichever way the dialog
// closes. exec() answers Accepted after "确定" (the selling window then refreshes its legend)
// and Rejected after "退出" or Esc; in both cases the window reloads its keys (loadKey).
class TF_PosKey : public QDialog {
    Q_OBJECT
  public:
    explicit TF_PosKey(QWidget* parent = nullptr);

    QLineEdit* tfk;
    QLineEdit* tlltp;
    QLineEdit* tqx;
    QLineEdit* tgd;
    QLineEdit* tjg;
    QLineEdit* tsc;
    QLineEdit* tqq;
    QLineEdit* txgsl;
    QLineEdit* txzhy;
    QLineEdit* tsj;
    QLineEdit* txgzk;
    QLineEdit* tswzp;
    QLabel* note;
    QPushButton* btnStart;
    QPushButton* btnSave;
    QPushButton* btnExit;

    // The edit of a command, and the command of an edit.
    QLineEdit* editOf(const QString& command) const;

  Q_SIGNALS:
    // "确定" was pressed: the legend should show the new key names.
    void legendChanged();

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void FormActivate();
    void btnStartClick();
    void setKeyValkue(bool enabled);
    void saveValue(QLineEdit* edit, const QString& command, int keyCode);
    void btnSaveClick();
    void btnExitClick();

    QHash<QLineEdit*, QString> commandOfEdit_;
};

} // namespace till
