// The read-only member labels of the member windows.
#include "members/ui/memberlabels.h"

#include <QGridLayout>
#include <QLabel>

namespace till {

// Creates one label per field, in the given order, with parent as its Qt parent. The captions are
// kept as UTF-8 pointers and become caption labels only when laid out.
MemberLabels::MemberLabels(QWidget* parent, std::initializer_list<MemberField> fields, int minimumWidth)
    : parent_(parent)
{
    for (const MemberField& f : fields) {
        auto* l = new QLabel(parent);
        l->setObjectName(QLatin1String(f.name));
        l->setMinimumWidth(minimumWidth);
        captions_ << f.caption;
        labels_ << l;
    }
}

void MemberLabels::addAsColumn(QGridLayout* grid, int row) const
{
    for (int i = 0; i < labels_.size(); ++i) {
        // Field i goes on row row+i, with its caption in column 0 and its value in column 1.
        grid->addWidget(new QLabel(QString::fromUtf8(captions_[i]), parent_), row + i, 0, Qt::AlignRight);
        grid->addWidget(labels_[i], row + i, 1);
    }
}

void MemberLabels::addAsRow(QGridLayout* grid, int row) const
{
    for (int i = 0; i < labels_.size(); ++i) {
        // Field i takes columns 2i and 2i+1; for example, three fields fill columns 0 through 5.
        grid->addWidget(new QLabel(QString::fromUtf8(captions_[i]), parent_), row, 2 * i);
        grid->addWidget(labels_[i], row, 2 * i + 1);
    }
}

void MemberLabels::show(const QStringList& texts) const
{
    // QStringList::value gives an empty string for a missing index, so short lists blank the
    // remaining labels. Extra texts are ignored.
    for (int i = 0; i < labels_.size(); ++i)
        labels_[i]->setText(texts.value(i));
}

void MemberLabels::clear() const
{
    for (QLabel* l : labels_)
        l->clear();
}

} // namespace till
