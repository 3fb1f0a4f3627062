// How prices, amounts and quantities are shown: the format of each kind of edit, column and footer, and the rendering.
#include "widgets/displayformat.h"

#include <QStringList>
#include <cmath>

#include "core/numbers.h"
#include "database/params.h"

namespace till {

namespace {

// Every set…Format function returns a default, invalid NumberFormat when its decimal count is
// outside 0..8.
bool inRange(int decimals)
{
    return decimals >= 0 && decimals <= 8;
}

// ".00" for 2, "" for 0.
QString fraction(int decimals)
{
    return decimals > 0 ? QLatin1Char('.') + QString(decimals, QLatin1Char('0')) : QString();
}

// With 0 decimals, the column pattern "#0" shows zero as "0", while the edit pattern "#" shows
// zero as empty text, since formatNumber drops a lone "0" integer part unless a '0' placeholder
// asks for it.
QString qtyPattern(int decimals, bool column)
{
    if (decimals == 0)
        return column ? QStringLiteral("#0;-#0") : QStringLiteral("#;-#");
    // The negative part carries no leading zero: minus one half shows as "-.5".
    return QStringLiteral("#0") + fraction(decimals) + QStringLiteral(";-#") + fraction(decimals);
}

// The result of reading one section of a pattern, as formatNumber uses it.
struct Section {
    QString prefix;
    QString suffix;
    bool grouping = false;
    int minInt = 0;  // '0' placeholders from the first one up to the point
    int minFrac = 0; // '0' placeholders after the point
    int maxFrac = 0; // all placeholders after the point
    bool hasDigits = false;
};

// Splits a pattern at ';' outside quotes.
QStringList sections(const QString& pattern)
{
    // A quote character opens a quoted run that the same character closes, so a ';' inside quotes
    // stays part of the section; "0;-0" gives "0" and "-0", and a pattern without ';' gives one
    // section.
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            cur.append(c);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur.append(c);
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    out << cur;
    return out;
}

// Literal text before the first placeholder becomes the prefix and text after the last one the
// suffix; literals between placeholders are dropped. A section without any placeholder is all
// prefix and has hasDigits false.
Section parseSection(const QString& s)
{
    Section sec;
    bool afterPoint = false;
    bool seenZero = false;
    bool inQuote = false;
    QChar quote;
    QString literal; // literals seen since the last placeholder
    for (QChar c : s) {
        if (inQuote) {
            if (c == quote)
                inQuote = false;
            else
                literal.append(c);
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            inQuote = true;
            quote = c;
            continue;
        }
        // A '#' before the point counts toward minInt only once a '0' has appeared: "#,0" gives
        // minInt 1 and "0#" gives 2.
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!sec.hasDigits)
                sec.prefix = literal;
            literal.clear();
            sec.hasDigits = true;
            if (afterPoint) {
                ++sec.maxFrac;
                // minFrac becomes the position of the last '0' after the point, so "0.0#0" keeps
                // at least three decimals and "0.0#" at least one.
                if (c == QLatin1Char('0'))
                    sec.minFrac = sec.maxFrac;
            } else if (c == QLatin1Char('0') || seenZero) {
                seenZero = true;
                ++sec.minInt;
            }
        } else if (c == QLatin1Char('.') && !afterPoint) {
            afterPoint = true;
            if (!sec.hasDigits) {
                sec.prefix = literal;
                literal.clear();
                sec.hasDigits = true;
            }
        } else if (c == QLatin1Char(',')) {
            sec.grouping = true;
        } else {
            literal.append(c);
        }
    }
    if (sec.hasDigits)
        sec.suffix = literal;
    else
        sec.prefix = literal;
    return sec;
}

// A comma goes before each digit that has a multiple of three digits after it: "1234567" has n =
// 7, so commas go before i = 1 and i = 4, giving "1,234,567".
QString group(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(digits.at(i));
    }
    return out;
}

} // namespace

// The negative section is used only for a value below zero in a pattern with at least two
// sections; that value is then negated and any sign comes from the section's own literals. Zero
// uses the positive section, and sections after the second are ignored.
QString formatNumber(const QString& pattern, double value)
{
    const QStringList secs = sections(pattern);
    const Section pos = parseSection(secs.value(0));
    const bool negative = value < 0 && secs.size() > 1;
    const Section& sec = negative ? parseSection(secs.at(1)) : pos;
    if (!sec.hasDigits)
        return sec.prefix;
    const double v = negative ? -value : value;

    // For "#,0.00" and 1234.5, maxFrac is 2, so the text is "1234.50", the integer part "1234"
    // groups to "1,234" and the result is "1,234.50".
    QString text = QString::number(std::fabs(roundTo(v, sec.maxFrac)), 'f', sec.maxFrac);
    QString intPart = text.section(QLatin1Char('.'), 0, 0);
    QString fracPart = sec.maxFrac > 0 ? text.section(QLatin1Char('.'), 1, 1) : QString();
    while (fracPart.size() > sec.minFrac && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    // The "0" integer part is cleared and then padded back to minInt zeros, so "#.00" shows 0.5 as
    // ".50" and "0.00" shows it as "0.50".
    if (intPart == QLatin1String("0"))
        intPart.clear();
    while (intPart.size() < sec.minInt)
        intPart.prepend(QLatin1Char('0'));
    if (sec.grouping)
        intPart = group(intPart);
    // Without its own negative part a negative value keeps its sign in front of the number.
    const bool sign = !negative && roundTo(value, sec.maxFrac) < 0;
    QString number = intPart;
    if (!fracPart.isEmpty())
        number += QLatin1Char('.') + fracPart;
    if (sign)
        return QLatin1Char('-') + sec.prefix + number + sec.suffix;
    return sec.prefix + number + sec.suffix;
}

QString NumberFormat::text(double value) const
{
    return formatNumber(display, value);
}

QString currencySign(const QString& cs_hbfh)
{
    // An empty sign yields "#", which in the pattern "#,0.00" is a placeholder before the first
    // '0' and adds no minimum digit, so the value shows with no sign.
    return cs_hbfh.isEmpty() ? QStringLiteral("#") : cs_hbfh;
}

NumberFormat setMoneyEditFormat(int priceDecimals, const QString& cs_hbfh)
{
    NumberFormat f;
    if (!inRange(priceDecimals))
        return f;
    const QString sign = currencySign(cs_hbfh);
    f.valid = true;
    f.decimals = priceDecimals;
    // The edit length allows the decimals plus 13 more characters: 2 decimals give 15.
    f.maxLength = priceDecimals + 13;
    f.display = sign + QStringLiteral(",0") + fraction(priceDecimals) + QStringLiteral(";-") + sign +
                QStringLiteral(",0") + fraction(priceDecimals);
    return f;
}

// The valid flag comes from the price decimals, but out-of-range quantity decimals make the whole
// result invalid, even when the price decimals are fine.
NumberFormat setMoneyColumnFormat(int priceDecimals, int qtyDecimals, const QString& cs_hbfh)
{
    NumberFormat f = setMoneyEditFormat(priceDecimals, cs_hbfh);
    if (!inRange(qtyDecimals))
        return NumberFormat{};
    f.decimals = qtyDecimals;
    // Columns are not edited as text, so no length limit applies.
    f.maxLength = 0;
    return f;
}

// The same grouped pattern as money, but without the currency sign: 2 decimals give
// "#,0.00;-#,0.00".
NumberFormat setAmountFooterFormat(int totalDecimals)
{
    NumberFormat f;
    if (!inRange(totalDecimals))
        return f;
    f.valid = true;
    f.decimals = totalDecimals;
    f.display = QStringLiteral("#,0") + fraction(totalDecimals) + QStringLiteral(";-#,0") + fraction(totalDecimals);
    return f;
}

NumberFormat setQtyEditFormat(int qtyDecimals)
{
    NumberFormat f;
    if (!inRange(qtyDecimals))
        return f;
    f.valid = true;
    f.decimals = qtyDecimals;
    // Same length rule as the money edit: 3 decimals give 16.
    f.maxLength = qtyDecimals + 13;
    f.display = qtyPattern(qtyDecimals, false);
    return f;
}

NumberFormat setQtyColumnFormat(int qtyDecimals)
{
    NumberFormat f;
    if (!inRange(qtyDecimals))
        return f;
    f.valid = true;
    f.decimals = qtyDecimals;
    f.display = qtyPattern(qtyDecimals, true);
    return f;
}

// Footers share the column pattern, so a zero total with 0 decimals shows as "0" rather than
// empty.
NumberFormat setQtyFooterFormat(int qtyDecimals)
{
    return setQtyColumnFormat(qtyDecimals);
}

NumberFormat moneyEditFormat()
{
    // The parameters are read on every call, so a screen that asks again after a parameter change
    // gets the new format; cs_xsws goes in as the price decimals and cs_cbjs as the quantity
    // decimals.
    return setMoneyEditFormat(params().cs_xsws, params().cs_hbfh);
}
NumberFormat moneyColumnFormat()
{
    return setMoneyColumnFormat(params().cs_xsws, params().cs_cbjs, params().cs_hbfh);
}
NumberFormat amountFooterFormat()
{
    return setAmountFooterFormat(params().totalDecimals());
}
NumberFormat qtyEditFormat()
{
    return setQtyEditFormat(params().cs_cbjs);
}
NumberFormat qtyColumnFormat()
{
    return setQtyColumnFormat(params().cs_cbjs);
}
NumberFormat qtyFooterFormat()
{
    return setQtyFooterFormat(params().cs_cbjs);
}

} // namespace till
