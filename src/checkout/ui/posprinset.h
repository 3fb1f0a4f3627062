// The printer settings dialog TF_PosPrinSet "打印设置": the receipt printing row of jxc_posprint.
#pragma once
#include <QDialog>

#include "widgets/receipt.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace till {

// Who opens the printer settings: only the selling window may change "结账后打印销售单".
enum class PrinSetOrigin { Other, SellingWindow };

// Opened modally from the selling window's "打印设置(&O)". "结账后打印销售单" can be changed only
// when opened from the selling window. F5 saves and closes, Esc closes.
class TF_PosPrinSet : public QDialog {
    Q_OBJECT
  public:
    explicit TF_PosPrinSet(QWidget* parent = nullptr, PrinSetOrigin origin = PrinSetOrigin::Other);
    PrinSetOrigin origin() const { return origin_; }

    QCheckBox* pp_zjdy;
    QLineEdit* pp_fs;
    QLineEdit* pp_bt1;
    QLineEdit* pp_bt2;
    QLineEdit* pp_jz1;
    QLineEdit* pp_jz2;
    QComboBox* comKd;
    QCheckBox* pp_bzxx;
    // Stored only; kept hidden as the shop's back office sets them.
    QCheckBox* pp_dkqx;
    QCheckBox* pp_zdqz;
    QCheckBox* pp_xfjf;
    QCheckBox* pp_fkfs;
    QCheckBox* pp_jedx;
    QComboBox* comDyfs;
    QComboBox* comDyj;
    QLineEdit* pp_khs;
    // The receipt printer of this till: the system printer or an ESC/POS printer and its connection.
    QComboBox* comRawKind; // pp_rawkind
    QLineEdit* rawAddress; // pp_rawaddr
    QLineEdit* rawPort;    // pp_rawport
    QCheckBox* rawDrawer;  // pp_rawqx
    QCheckBox* rawStatus;  // pp_rawnozt off: the printer's state is asked before each job
    QComboBox* comRawCode; // pp_rawcode
    QPushButton* btnSave;
    QPushButton* btnExit;

    void FormActivate();
    void btnSaveClick();
    void btnExitClick();
    bool FormKeyDown(QKeyEvent* event);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rawKindChanged();

    PosPrintSettings loaded_;
    PrinSetOrigin origin_;
    bool activated_ = false;
};

// The menu command "打印设置(&O)": the dialog opened as the selling window's.
void openPrinterSettings(QWidget* parent);

} // namespace till
