// The tender panel: one caption/field grid for the windows that take money.
#include "widgets/ui/tenderpanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "widgets/ui/moneyedit.h"

namespace till {

// Captions in the order of Tender: index i here, in allTenders and in TenderPanel's edits_ always
// names the same tender.
const char* const kTenderCaptions[kTenderCount] = {"现金金额：", "储值卡：", "银行卡：",
                                                   "医保卡：",   "微信：",   "支付宝："};

std::array<TenderField, kTenderCount> allTenders()
{
    // Object names kept index-aligned with kTenderCaptions, so all[i] pairs caption i with name i;
    // reordering one array without the other mismatches captions and names.
    static const char* const names[kTenderCount] = {"tfkje", "tczk", "tyhk", "tdjq", "twxje", "tzfbje"};
    std::array<TenderField, kTenderCount> all;
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = {kTenderCaptions[i], names[i]};
    return all;
}

namespace {

QLabel* caption(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Only the object name is set here; the window that owns the panel writes the text.
QLabel* label(const TenderField& f, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(f.name));
    return l;
}

} // namespace

// Rows come in a fixed order: due, each named tender, rounding-off, note, balance, change. row
// grows only when addRow runs, so a left-out field leaves no empty row.
TenderPanel::TenderPanel(const TenderPanelLayout& layout, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tenderPanel"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    auto addRow = [&](const TenderField& f, QWidget* field) {
        grid->addWidget(caption(f.caption, this), row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    auto moneyEdit = [&](const TenderField& f) {
        // The factory decides the edit's class and typing rules; the panel only names and places
        // it.
        QLineEdit* e = layout.makeEdit(this);
        e->setObjectName(QLatin1String(f.name));
        addRow(f, e);
        return e;
    };
    due = label(layout.due, this);
    addRow(layout.due, due);
    // A tender whose name is null keeps a null slot in edits_, which edit(), tenderOf, fields and
    // the money methods skip.
    for (size_t i = 0; i < edits_.size(); ++i)
        if (layout.tenders[i].name)
            edits_[i] = moneyEdit(layout.tenders[i]);
    if (layout.rounding.name)
        rounding = moneyEdit(layout.rounding);
    note = new QLineEdit(this);
    note->setObjectName(QLatin1String(layout.note.name));
    note->setMaxLength(32);
    addRow(layout.note, note);
    if (layout.balance.name) {
        balance = label(layout.balance, this);
        addRow(layout.balance, balance);
    }
    change = label(layout.change, this);
    addRow(layout.change, change);
}

std::optional<Tender> TenderPanel::tenderOf(const QObject* w) const
{
    for (size_t i = 0; i < edits_.size(); ++i)
        if (edits_[i] && edits_[i] == w)
            return static_cast<Tender>(i);
    return std::nullopt;
}

QList<QWidget*> TenderPanel::fields() const
{
    QList<QWidget*> out;
    for (QLineEdit* e : edits_)
        if (e)
            out << e;
    if (rounding)
        out << rounding;
    out << note;
    return out;
}

Tenders TenderPanel::moneyValues() const
{
    Tenders t;
    for (size_t i = 0; i < edits_.size(); ++i)
        if (const auto* e = qobject_cast<const MoneyEdit*>(edits_[i]))
            t.amount[i] = e->value();
    return t;
}

void TenderPanel::setMoneyValues(const Tenders& tenders) const
{
    for (size_t i = 0; i < edits_.size(); ++i)
        if (auto* e = qobject_cast<MoneyEdit*>(edits_[i]))
            e->setValue(tenders.amount[i]);
}

} // namespace till
