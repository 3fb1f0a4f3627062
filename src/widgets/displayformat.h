// How prices, amounts and quantities are shown: the format of each kind of edit, column and footer, and the rendering.
#pragma once
#include <QString>

namespace till {

// What a screen applies to an edit, a grid column or a footer.
struct NumberFormat {
    bool valid = false; // false: the decimal count was outside 0..8, leave the control as it is
    int decimals = 2;   // decimal places accepted when editing
    int maxLength = 0;  // edits only; 0 = no limit
    QString display;    // display pattern, e.g. "¥,0.00;-¥,0.00"
    // The value as the pattern shows it.
    QString text(double value) const;
};

// The currency sign of cs_hbfh, "#" (a digit shown only when significant, so no sign) when empty.
QString currencySign(const QString& cs_hbfh);

// Each takes its decimal count; the signed ones also the cs_hbfh text.
NumberFormat setMoneyEditFormat(int priceDecimals, const QString& cs_hbfh);
// Money columns show the edits' pattern; their edit decimals are the quantity decimals.
NumberFormat setMoneyColumnFormat(int priceDecimals, int qtyDecimals, const QString& cs_hbfh);
NumberFormat setAmountFooterFormat(int totalDecimals);
NumberFormat setQtyEditFormat(int qtyDecimals);
NumberFormat setQtyColumnFormat(int qtyDecimals);
NumberFormat setQtyFooterFormat(int qtyDecimals);

// The same from the loaded system parameters.
NumberFormat moneyEditFormat();
NumberFormat moneyColumnFormat();
NumberFormat amountFooterFormat();
NumberFormat qtyEditFormat();
NumberFormat qtyColumnFormat();
NumberFormat qtyFooterFormat();

// Renders a value with a pattern of the usual numeric format rules: "0" digit always shown,
// "#" digit when significant, "," thousands, "." point, ";" positive;negative, anything else
// (or text in quotes) literal.
QString formatNumber(const QString& pattern, double value);

} // namespace till
