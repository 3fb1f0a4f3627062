// The tender panel of the payment, refund and charge windows: amount due, the tenders, rounding-off, note, balance
// and change.
#pragma once
#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "widgets/tenders.h"

class QLabel;
class QLineEdit;

namespace till {

// Makes one money edit of the panel; each window keeps its own kind of edit and typing rules.
using TenderEditFactory = std::function<QLineEdit*(QWidget* parent)>;

// One field of the panel: its caption and object name; a null name leaves the field out.
struct TenderField {
    const char* caption = nullptr;
    const char* name = nullptr;
};

struct TenderPanelLayout {
    TenderField due;                               // the amount to take
    std::array<TenderField, kTenderCount> tenders; // in the order of Tender
    TenderField rounding;                          // the rounding-off edit, when the window takes one
    TenderField note = {"单据备注：", "tnote"};    // the note, at most 32 characters
    TenderField balance;                           // the member's balance label, when shown
    TenderField change = {"找零金额：", "zlje"};   // the change label
    TenderEditFactory makeEdit;
};

// The panel lays its fields out as caption/field rows. The window owns the rules: it reads and
// sets the edits, and shows the form's change in `change`.
class TenderPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TenderPanel(const TenderPanelLayout& layout, QWidget* parent = nullptr);

    QLabel* due = nullptr;
    QLineEdit* rounding = nullptr;
    QLineEdit* note = nullptr;
    QLabel* balance = nullptr;
    QLabel* change = nullptr;

    // The edit of a tender, null when the window does not offer it.
    QLineEdit* edit(Tender t) const { return edits_[static_cast<size_t>(t)]; }
    template <class Edit> Edit* editAs(Tender t) const { return qobject_cast<Edit*>(edit(t)); }
    // Which tender an edit takes, none for any other widget.
    std::optional<Tender> tenderOf(const QObject* w) const;
    // The tender edits, the rounding-off and the note, top to bottom.
    QList<QWidget*> fields() const;

    // For panels of MoneyEdits: the amounts the offered tenders hold now (0 for the others), and
    // the amounts to show.
    Tenders moneyValues() const;
    void setMoneyValues(const Tenders& tenders) const;

  private:
    std::array<QLineEdit*, kTenderCount> edits_{};
};

// The captions every window shows for the tenders it offers.
extern const char* const kTenderCaptions[kTenderCount];
// Every tender with its caption and its usual edit name (tfkje, tczk, tyhk, tdjq, twxje, tzfbje).
std::array<TenderField, kTenderCount> allTenders();

} // namespace till
