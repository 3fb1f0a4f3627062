// Reading the values of an imported cell: dates in the forms shops write, numbers, headers.
#pragma once
#include <QDate>
#include <QString>

namespace till {

// A date read from a cell. A month without a day ("2026-03") is kept as a month.
struct CellDate {
    bool valid = false;
    QDate date; // the day; for a month, its first day
    bool monthOnly = false;
    QString text() const;  // "yyyy-MM-dd", or "yyyy-MM" for a month
    QString month() const; // "yyyy-MM"
    QDate lastDay() const; // the day itself, or the month's last day
};

// 2026-03-01, 2026/3/1, 2026.3.1, 2026年3月1日, 20260301, 2026-03, 2026/3, 202603, a date with a
// time after it, and spreadsheet serial day numbers (46082 is 2026-03-01). Anything else is invalid.
CellDate parseCellDate(const QString& text);

// A number as shops write it: blanks, thousands separators and a leading currency sign are
// allowed. `ok` false for anything else.
double parseCellNumber(const QString& text, bool* ok);

// A column header as it is compared: without blanks, a trailing "(…)" or "（…）" and a leading
// "*" (marks of a required column), ASCII letters upper-cased.
QString headerKey(const QString& header);

} // namespace till
