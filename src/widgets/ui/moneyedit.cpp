// MoneyEdit: switches between the plain number while typing and the display pattern otherwise.
#include "widgets/ui/moneyedit.h"

#include <QRegularExpressionValidator>
#include <QTimer>

#include "core/numbers.h"
#include "widgets/displayformat.h"

namespace till {

MoneyEdit::MoneyEdit(const QString& pattern, int decimals, int maxTyped, QWidget* parent)
    : QLineEdit(parent), pattern_(pattern), decimals_(decimals), maxTyped_(maxTyped)
{
    const QString re = decimals > 0 ? QStringLiteral("-?\\d*(\\.\\d{0,%1})?").arg(decimals) : QStringLiteral("-?\\d*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(re), this));
    setAlignment(Qt::AlignRight);
    showFormatted();
}

double MoneyEdit::value() const
{
    // The typed number, or the shown one without its currency sign and grouping.
    QString t = text();
    t.remove(QRegularExpression(QStringLiteral("[^0-9.\\-]")));
    return roundTo(toNum(t), decimals_);
}

void MoneyEdit::setValue(double v)
{
    value_ = roundTo(v, decimals_);
    if (hasFocus())
        showPlain();
    else
        showFormatted();
}

void MoneyEdit::focusAndSelect()
{
    setFocus(Qt::OtherFocusReason);
    showPlain();
    selectAll();
}

void MoneyEdit::showPlain()
{
    setMaxLength(maxTyped_ > 0 ? maxTyped_ : 32767);
    setText(fmtNum(value_, decimals_));
}

void MoneyEdit::showFormatted()
{
    setMaxLength(32767);
    setText(formatNumber(pattern_, value_));
}

void MoneyEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    showPlain();
    selectAll();
    // A mouse press places the cursor after the focus arrives: select again once it has.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            selectAll();
    });
}

void MoneyEdit::focusOutEvent(QFocusEvent* e)
{
    // Never empty: no number typed is 0.
    value_ = value();
    QLineEdit::focusOutEvent(e);
    showFormatted();
}

} // namespace till
