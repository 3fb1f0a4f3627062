// The floating line-edit panel RzPanel_Spsl: quantity, price and discount of the focused basket line.
#include "pos/ui/lineeditpanel.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

#include "core/error.h"
#include "core/numbers.h"
#include "core/ui/messages.h"
#include "database/params.h"
#include "pos/pricegate.h"
#include "widgets/displayformat.h"

namespace till {

namespace {
// Builds a right-aligned number edit whose validator belongs to the edit. The C locale makes the
// decimal point "." on any system. applyFormats later finds this validator with findChild to set
// its decimals.
QLineEdit* numberEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* v = new QDoubleValidator(e);
    v->setLocale(QLocale::c());
    v->setNotation(QDoubleValidator::StandardNotation);
    e->setValidator(v);
    return e;
}
} // namespace

LineEditPanel::LineEditPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("RzPanel_Spsl"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);

    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("g_name"));
    name_->setStyleSheet(QStringLiteral("color: red;"));
    name_->setWordWrap(true);
    // spyj only shows the line's original price. It is read-only and has NoFocus, so the Enter
    // walk in handleKeyAt and the focus filter both pass over it.
    spyj_ = numberEdit(this, "spyj");
    spyj_->setReadOnly(true);
    spyj_->setFocusPolicy(Qt::NoFocus);
    spdj_ = numberEdit(this, "spdj");
    chkDj_ = new QCheckBox(QStringLiteral("永久改变该商品的价格(F7)"), this);
    chkDj_->setObjectName(QStringLiteral("chkDj"));
    dzl_ = numberEdit(this, "dzl");
    chkZdzk_ = new QCheckBox(QStringLiteral("整单折扣(F8)"), this);
    chkZdzk_->setObjectName(QStringLiteral("chkZdzk"));
    oldQty_ = new QLabel(this);
    oldQty_->setObjectName(QStringLiteral("ls_sl"));
    xsl_ = numberEdit(this, "xsl");
    btnSave_ = new QPushButton(QStringLiteral("确定(F5)"), this);
    btnSave_->setObjectName(QStringLiteral("btnSave"));
    btnExit_ = new QPushButton(QStringLiteral("退出(Esc)"), this);
    btnExit_->setObjectName(QStringLiteral("btnExit"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setVerticalSpacing(3);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("商品名称："), this), row, 0);
    grid->addWidget(name_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("商品原价："), this), row, 0);
    grid->addWidget(spyj_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("商品单价："), this), row, 0);
    grid->addWidget(spdj_, row++, 1);
    grid->addWidget(chkDj_, row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("折  扣  率："), this), row, 0);
    grid->addWidget(dzl_, row++, 1);
    grid->addWidget(chkZdzk_, row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("原  数  量："), this), row, 0);
    grid->addWidget(oldQty_, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("新  数  量："), this), row, 0);
    grid->addWidget(xsl_, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSave_);
    buttons->addWidget(btnExit_);
    grid->addLayout(buttons, row, 0, 1, 2);
    setMinimumSize(185, 233);
    // The tab order follows the panel's layout from top to bottom; Enter navigation walks this
    // same chain.
    setTabOrder(spdj_, chkDj_);
    setTabOrder(chkDj_, dzl_);
    setTabOrder(dzl_, chkZdzk_);
    setTabOrder(chkZdzk_, xsl_);
    setTabOrder(xsl_, btnSave_);
    setTabOrder(btnSave_, btnExit_);

    // textEdited fires only when the cashier types, not on setText. So showValue rewriting one
    // edit does not start the recalculation of another.
    connect(dzl_, &QLineEdit::textEdited, this, [this] { dzlKeyUp(); });
    connect(spdj_, &QLineEdit::textEdited, this, [this] { spdjKeyUp(); });
    connect(xsl_, &QLineEdit::textEdited, this, [this] { xslChanged(); });
    connect(btnSave_, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit_, &QPushButton::clicked, this, [this] { btnExitClick(); });
    // One filter on every input widget lets the panel switch edits between plain and display text
    // on focus, and take its keys before the widgets do.
    for (QWidget* w : {static_cast<QWidget*>(spdj_), static_cast<QWidget*>(dzl_), static_cast<QWidget*>(xsl_),
                       static_cast<QWidget*>(chkDj_), static_cast<QWidget*>(chkZdzk_), static_cast<QWidget*>(btnSave_),
                       static_cast<QWidget*>(btnExit_)})
        w->installEventFilter(this);
    // The panel stays hidden until openLine shows it.
    hide();
}

namespace {
// An edit takes no more decimals than its format allows.
void setEditFormat(QLineEdit* e, const NumberFormat& f)
{
    // An invalid format leaves the edit's earlier length and decimal limits in place.
    if (!f.valid)
        return;
    e->setMaxLength(f.maxLength);
    if (auto* v = e->findChild<QDoubleValidator*>())
        v->setDecimals(f.decimals);
}
} // namespace

// Formats are read again on every open, so a changed configuration applies to the next line. The
// rate edit dzl is not set up here; showValue keeps it at two decimals.
void LineEditPanel::applyFormats()
{
    const NumberFormat money = moneyEditFormat();
    setEditFormat(spyj_, money);
    setEditFormat(spdj_, money);
    setEditFormat(xsl_, qtyEditFormat());
}

namespace {
// Both helpers fall back to 2 decimals when the configured edit format is not valid.
int moneyDecimals()
{
    const NumberFormat f = moneyEditFormat();
    return f.valid ? f.decimals : 2;
}
int qtyDecimals()
{
    const NumberFormat f = qtyEditFormat();
    return f.valid ? f.decimals : 2;
}
// The rate edit's display format is fixed.
const QString kRateDisplay = QStringLiteral("0.00;0.00");
} // namespace

// Any edit other than spyj, spdj and dzl maps to the quantity, so only this panel's four edits may
// be passed in.
double LineEditPanel::valueOf(const QLineEdit* e) const
{
    if (e == spyj_)
        return values_.spyj;
    if (e == spdj_)
        return values_.spdj;
    if (e == dzl_)
        return values_.dzl;
    return values_.xsl;
}

void LineEditPanel::showValue(QLineEdit* e, bool editing)
{
    // Like a currency edit: the plain number while it is being edited, the display format otherwise.
    const double v = valueOf(e);
    const bool money = e == spyj_ || e == spdj_;
    // The rate always has 2 decimals. Money and quantity take their edit format's decimals, or 2
    // when that format is invalid.
    const int decimals = e == dzl_ ? 2 : money ? moneyDecimals() : qtyDecimals();
    if (editing) {
        // While editing, the edit shows only the plain number at its decimals, so the cashier can
        // type over it.
        e->setText(fmtNum(v, decimals));
        return;
    }
    // Out of editing, the rate uses its fixed pattern and the others use their edit format. The
    // plain number is used when the chosen format is not valid.
    const NumberFormat f = e == dzl_ ? NumberFormat{true, 2, 0, kRateDisplay}
                           : money   ? moneyEditFormat()
                                     : qtyEditFormat();
    e->setText(f.valid ? f.text(v) : fmtNum(v, decimals));
}

void LineEditPanel::showValue(QLineEdit* e)
{
    // Picks plain or display text from the current focus. It is used to refresh an edit whose
    // value a neighbour's typing recomputed.
    showValue(e, e->hasFocus());
}

bool LineEditPanel::openLine(qint64 id, const QString& docNumber, const QString& operatorName, Mode mode)
{
    // Cleared on every open, so the supervisor of an earlier line never carries over to this one.
    authorizedBy_.clear();
    // Only price mode may ask for a supervisor; quantity mode opens without asking.
    if (mode == Mode::Price && needsAuthorization(PriceAction::PriceEdit)) {
        // Without the discount right on the till every price change needs a supervisor.
        const QString who = authorizer_ ? authorizer_(authorizationCaption(PriceAction::PriceEdit)) : QString();
        if (who.isEmpty())
            return false;
        authorizedBy_ = who;
    }
    try {
        // A TillError from loading answers false before any field, text or visibility changes;
        // docNumber_ and operatorName_ keep their old values too.
        line_ = loadBasketLine(id);
    } catch (const TillError&) {
        return false;
    }
    docNumber_ = docNumber;
    operatorName_ = operatorName;
    // Formats are applied before the values are shown, so the texts use the current decimals.
    applyFormats();
    name_->setText(line_.g_name);
    // The edits keep the line's full values; the texts show them at the edit's decimals.
    values_.spyj = line_.ls_dj;
    values_.spdj = line_.ls_dhdj;
    values_.dzl = line_.ls_dzl;
    values_.xsl = line_.ls_sl;
    showValue(dzl_, false);
    showValue(spyj_, false);
    showValue(spdj_, false);
    // The old-quantity label shows the loaded ls_sl and stays fixed while the new quantity is
    // typed.
    oldQty_->setText(
        formatNumber(qtyEditFormat().valid ? qtyEditFormat().display : QStringLiteral("0.00"), line_.ls_sl));
    showValue(xsl_, false);
    // Both boxes start unchecked on every open.
    chkDj_->setChecked(false);
    chkZdzk_->setChecked(false);
    // Quantity mode disables price, rate and both boxes. btnSaveClick and F7/F8 look at enabled
    // state, so the boxes then have no effect.
    const bool price = mode == Mode::Price;
    spdj_->setEnabled(price);
    dzl_->setEnabled(price);
    chkDj_->setEnabled(price);
    chkZdzk_->setEnabled(price);
    xsl_->setEnabled(true);
    show();
    raise();
    // The first field is the rate in price mode and the quantity otherwise. It is shown plain and
    // fully selected, so typing replaces it.
    QLineEdit* first = price ? dzl_ : xsl_;
    first->setFocus(Qt::OtherFocusReason);
    showValue(first, true);
    first->selectAll();
    return true;
}

QPoint LineEditPanel::placeFor(const QPoint& warehouseLabel, int basketRowHeight)
{
    // Example: a label at (10, 300) with 24 px rows gives (10, 384). A label at y 560 would give
    // 644, which is capped to 600.
    return QPoint(warehouseLabel.x(), std::min(warehouseLabel.y() + basketRowHeight + 60, 600));
}

LineEditFields LineEditPanel::fields() const
{
    return values_;
}

void LineEditPanel::dzlKeyUp()
{
    // Stores the typed rate, lets the fields recompute after a discount entry, and then shows spdj
    // again from the fields.
    values_.dzl = toNum(dzl_->text());
    values_.discountTyped();
    showValue(spdj_);
}

void LineEditPanel::spdjKeyUp()
{
    // Stores the typed price, lets the fields recompute, and then shows the rate and the original
    // price again.
    values_.spdj = toNum(spdj_->text());
    values_.priceTyped();
    showValue(dzl_);
    showValue(spyj_);
}

void LineEditPanel::xslChanged()
{
    values_.xsl = toNum(xsl_->text());
    // Only a negative quantity runs quantityChanged and rewrites xsl. A quantity of zero or more
    // is kept exactly as typed.
    if (values_.xsl < 0) {
        values_.quantityChanged();
        showValue(xsl_);
    }
}

bool LineEditPanel::btnSaveClick()
{
    // F5 or Enter that arrives while the panel is hidden stores nothing.
    if (!isVisible())
        return false;
    LineEdit edit;
    edit.id = line_.id;
    edit.docNumber = docNumber_;
    edit.operatorName = operatorName_;
    edit.fields = values_;
    // A box counts only while it is enabled, so a quantity-mode edit never asks for whole-order or
    // permanent-price handling.
    edit.wholeOrder = chkZdzk_->isEnabled() && chkZdzk_->isChecked();
    edit.permanentPrice = chkDj_->isEnabled() && chkDj_->isChecked();
    edit.warehouseSn = warehouseSn_;
    edit.authorizedBy = authorizedBy_;
    try {
        // A validation message is thrown as a TillError, so it reaches the same notice as a failed
        // store and leaves the panel open.
        const QString error = lineEditError(edit.fields);
        if (!error.isEmpty())
            throw TillError(error);
        // What the edit still needs a supervisor for, asked in turn; a refusal stores nothing.
        for (const PriceAction a : missingAuthorizations(edit)) {
            const QString who = authorizer_ ? authorizer_(authorizationCaption(a)) : QString();
            if (who.isEmpty())
                return false;
            (a == PriceAction::PermanentPrice ? edit.permanentAuthorizedBy : edit.authorizedBy) = who;
        }
        saveLineEdit(edit);
    } catch (const TillError& e) {
        showNotice(this, e.message());
        return false;
    }
    // The panel hides before it emits saved, so listeners see it closed; nothing is emitted when
    // the store fails.
    hide();
    Q_EMIT saved(line_.id, edit.wholeOrder);
    return true;
}

void LineEditPanel::btnExitClick()
{
    hide();
    Q_EMIT closed();
}

bool LineEditPanel::handleKey(QKeyEvent* e)
{
    // Uses the panel's focused child. eventFilter calls handleKeyAt directly with the widget that
    // received the key.
    return handleKeyAt(e, focusWidget());
}

bool LineEditPanel::handleKeyAt(QKeyEvent* e, QWidget* at)
{
    if (!isVisible())
        return false;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the quantity edit stores the line; anywhere else it moves to the next field.
        if (at == xsl_) {
            btnSaveClick();
        } else {
            // the next enabled field of the panel
            QWidget* w = at;
            // A key coming from outside the panel starts the walk at spdj.
            if (!w || !isAncestorOf(w))
                w = spdj_;
            QWidget* next = w->nextInFocusChain();
            // Walks the focus chain to the next widget inside the panel that is enabled, visible
            // and focusable. Stopping when it comes back to w ends the loop when no other widget
            // qualifies.
            while (
                next && next != w &&
                (!isAncestorOf(next) || !next->isEnabled() || !next->isVisible() || next->focusPolicy() == Qt::NoFocus))
                next = next->nextInFocusChain();
            if (next)
                next->setFocus(Qt::TabFocusReason);
            if (auto* le = qobject_cast<QLineEdit*>(next))
                le->selectAll();
        }
        // Every listed key is consumed even when it does nothing, for example F7 in quantity mode.
        return true;
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    case Qt::Key_F7:
        if (chkDj_->isEnabled())
            chkDj_->toggle();
        return true;
    case Qt::Key_F8:
        if (chkZdzk_->isEnabled())
            chkZdzk_->toggle();
        return true;
    case Qt::Key_F5:
        btnSaveClick();
        return true;
    default:
        return false;
    }
}

bool LineEditPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Focus in and out switches the three typed edits between plain and display text; spyj never
    // takes focus.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto* e = qobject_cast<QLineEdit*>(watched);
        if (e && (e == spdj_ || e == dzl_ || e == xsl_) && isVisible())
            showValue(e, event->type() == QEvent::FocusIn);
    }
    // A key on any filtered widget goes through handleKeyAt first. A key it does not claim reaches
    // the widget as usual.
    if (event->type() == QEvent::KeyPress && isVisible() &&
        handleKeyAt(static_cast<QKeyEvent*>(event), qobject_cast<QWidget*>(watched)))
        return true;
    return QFrame::eventFilter(watched, event);
}

} // namespace till
