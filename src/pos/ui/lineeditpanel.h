// The floating line-edit panel RzPanel_Spsl: quantity, price and discount of the focused basket line.
#pragma once
#include <QFrame>
#include <QPoint>
#include <functional>

#include "pos/basket.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QKeyEvent;

namespace till {

class LineEditPanel : public QFrame {
    Q_OBJECT
  public:
    // What the panel edits: the quantity only, or the price and discount.
    enum class Mode { Quantity, Price };
    // Asks a supervisor (the price gate decides when): gets the dialog caption and answers the
    // supervisor who authorized, empty when nobody did.
    using Authorizer = std::function<QString(const QString& caption)>;

    explicit LineEditPanel(QWidget* parent = nullptr);
    void setAuthorizer(Authorizer a) { authorizer_ = std::move(a); }
    // The warehouse the sale sells from; quantities are checked against its batch stock.
    void setWarehouse(const QString& warehouseSn) { warehouseSn_ = warehouseSn; }

    // `posYxsp`: opens the panel for basket line `id` of the sale. A price edit first asks the
    // authorizer when the price gate says so ("修改售价-柜长授权"); answers false when refused or the
    // line is gone.
    bool openLine(qint64 id, const QString& docNumber, const QString& operatorName, Mode mode);
    // The panel's keys while it is shown (the window forwards every key here first):
    // Enter next field (stores in xsl), Esc closes, F7/F8 toggle the enabled boxes, F5 stores.
    // Answers true when the key was the panel's.
    bool handleKey(QKeyEvent* e);
    // `btnSaveClick`: stores; a refusal shows its message and leaves the panel open. An edit that
    // needs an authorization it does not have yet (more of a gift, the permanent price) asks the
    // authorizer first; a refused authorization leaves the panel open with nothing stored.
    bool btnSaveClick();
    // `btnExitClick`: hides the panel without storing.
    void btnExitClick();

    // Where the panel opens: at the warehouse label's left, a basket row and 60 px below it,
    // never lower than 600 (positions within the selling window).
    static QPoint placeFor(const QPoint& warehouseLabel, int basketRowHeight);

    LineEditFields fields() const;
    qint64 lineId() const { return line_.id; }

    QLineEdit* spyjEdit() const { return spyj_; }
    QLineEdit* spdjEdit() const { return spdj_; }
    QLineEdit* dzlEdit() const { return dzl_; }
    QLineEdit* xslEdit() const { return xsl_; }
    QCheckBox* chkDj() const { return chkDj_; }
    QCheckBox* chkZdzk() const { return chkZdzk_; }

  Q_SIGNALS:
    // The line (and, with the whole-order box, the other lines) changed.
    void saved(qint64 id, bool wholeOrder);
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool handleKeyAt(QKeyEvent* e, QWidget* at);
    void dzlKeyUp();
    void spdjKeyUp();
    void xslChanged();
    void applyFormats();
    double valueOf(const QLineEdit* e) const;
    // Shows an edit's value: plain while `editing`, in its display format otherwise.
    void showValue(QLineEdit* e, bool editing);
    void showValue(QLineEdit* e);

    Authorizer authorizer_;
    QString authorizedBy_; // the supervisor who let the price edit open
    BasketLine line_;
    LineEditFields values_;
    QString docNumber_;
    QString operatorName_;
    QString warehouseSn_;
    QLabel* name_;
    QLabel* oldQty_;
    QLineEdit* spyj_;
    QLineEdit* spdj_;
    QLineEdit* dzl_;
    QLineEdit* xsl_;
    QCheckBox* chkDj_;
    QCheckBox* chkZdzk_;
    QPushButton* btnSave_;
    QPushButton* btnExit_;
};

} // namespace till
