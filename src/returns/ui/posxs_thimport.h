// The sale search TF_Posxs_ThImport "POS销售信息": POS documents of a date range or key, their lines, pick and export.
#pragma once
#include <QDialog>

#include "database/db.h"

class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QWidget;

namespace till {

// Opened by the return window's F8. F5, "确定(F5)" or a double click picks the current document:
// exec() answers Accepted and selection() holds its number. Esc leaves without one.
class TF_Posxs_ThImport : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Posxs_ThImport(QWidget* parent = nullptr);

    const QString& selection() const { return selection_; }

    QDateEdit* tdate1;
    QDateEdit* tdate2;
    QPushButton* btnMenu;
    QMenu* PopupMenu_Date;
    QLineEdit* tkey; // "请输入单据号/会员编号或姓名查询："
    QPushButton* btnSearch;
    QPushButton* btn_OK3;
    QPushButton* btn_Export;
    QPushButton* btnExit;
    QTableWidget* cxGrid11; // the documents
    QLabel* cxGrid11Footer;
    QWidget* RzPanel_Bott1;
    QLabel* ghsname;        // the current document's number
    QTableWidget* cxGrid12; // its lines
    QLabel* cxGrid12Footer;

    void FormActivate();
    void btnSearchClick();
    void setList();
    void btn_OK3Click();
    void btn_ExportClick();
    void btnExitClick();
    // A quick range: from `from` to `to`, searched at once.
    void setRange(const QDate& from, const QDate& to);
    bool FormKeyDown(QKeyEvent* event);
    // The number of the current document, empty without rows.
    QString currentDocument() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layoutBottom();
    TextRows heads_; // the documents the list shows
    QString selection_;
    bool activated_ = false;
};

} // namespace till
