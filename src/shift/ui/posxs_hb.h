// The shift handover dialog TF_Posxs_Hb "交班小票": the shift's figures, the handover, its receipt and the history.
#pragma once
#include <QDialog>

#include "database/lookups.h"
#include "shift/handover.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimeEdit;

namespace till {

class MoneyEdit;

class TF_Posxs_Hb : public QDialog {
    Q_OBJECT
  public:
    // `shiftStart` ("yyyy-MM-dd HH:mm:ss") goes into the start pickers.
    explicit TF_Posxs_Hb(const QString& shiftStart, QWidget* parent = nullptr);

    QTabWidget* cxPage;
    QWidget* cxTab1;
    QWidget* cxTab2;
    // Page "当前交班信息"
    QLabel* aname;
    QDateEdit* tsdate;
    QTimeEdit* tstime;
    QDateEdit* tedate;
    QTimeEdit* tetime;
    QLabel *xj, *czk, *yhk, *djq, *wx, *zfb, *xsje, *thje, *rkje, *ckje, *mlje, *zlje;
    QLabel *xj2, *yhk2, *wx2, *zfb2, *xsje2, *zlje2;
    QLabel* yjje;
    MoneyEdit* tsjje;
    QLineEdit* tnote;
    QCheckBox* chkPrin;
    QPushButton* btnJbtj;
    QPushButton* btnOK;
    QPushButton* btnExit;
    // Page "历次交班记录"
    QDateEdit* tdate1;
    QDateEdit* tdate2;
    QComboBox* comAdmin;
    QPushButton* btnSearch1;
    QPushButton* btn_ChaKan;
    QPushButton* btn_Export;
    QPushButton* btn_Exit;
    QTableWidget* cxGrid; // Q_Jbgl
    QLabel* cxGridFooter;

    void FormActivate();
    void btnJbtjClick();
    void btnOKClick();
    // Prints (or previews) the receipt of a stored handover; a failure is shown, never raised.
    void prinJbxp(qint64 id);
    void btnSearch1Click();
    void cxPageChange();
    void btn_ChaKanClick();
    void btn_ExportClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);

    // The figures last computed, and the id of the stored handover (0 until stored).
    const ShiftFigures& figures() const { return figures_; }
    qint64 storedId() const { return storedId_; }
    // The id of the focused history row, 0 without rows.
    qint64 currentHistoryId() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString periodStart() const;
    QString periodEnd() const;

    QString shiftStart_;
    ShiftFigures figures_;
    TextRows history_; // the handovers the history list shows
    EntryList operators_;
    qint64 storedId_ = 0;
    bool activated_ = false;
};

// The selling window's "换班(&Y)" (btnHuanbanClick). With lines in the basket it refuses with
// "系统处于销售状态，不能换班！". Otherwise it runs the handover dialog; when a handover was stored
// it sets `shiftStart` to now and answers true: the selling window must then close (asking
// whether to leave the program). Cancelling answers false and leaves `shiftStart` alone.
bool runShiftHandover(QWidget* parent, bool basketEmpty, QString& shiftStart);

extern const char* const kMsgSellingNoHandover; // "系统处于销售状态，不能换班！"

} // namespace till
