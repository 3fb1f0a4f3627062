// The read-only member labels of the member windows: card, name, level, balance, points, as captioned values.
#pragma once
#include <QList>
#include <QStringList>
#include <initializer_list>

class QGridLayout;
class QLabel;
class QWidget;

namespace till {

// One shown member value: its caption and the object name of its label.
struct MemberField {
    const char* caption;
    const char* name;
};

// The labels are made once, laid out beside their captions, filled from a member's texts and
// cleared when the member goes.
class MemberLabels {
  public:
    MemberLabels() = default;
    MemberLabels(QWidget* parent, std::initializer_list<MemberField> fields, int minimumWidth);

    QLabel* label(int i) const { return labels_.at(i); }
    // Caption over caption, each value beside its caption, from grid row `row`.
    void addAsColumn(QGridLayout* grid, int row = 0) const;
    // Caption and value pairs side by side on grid row `row`.
    void addAsRow(QGridLayout* grid, int row) const;
    // The texts in the fields' order.
    void show(const QStringList& texts) const;
    void clear() const;

  private:
    QWidget* parent_ = nullptr;
    QList<const char*> captions_;
    QList<QLabel*> labels_;
};

} // namespace till
