// The basket font size picker: a spin box, a sample line and OK / Cancel.
#include "settings/ui/fontpicker.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "settings/basketfont.h"

namespace till {

namespace {
// Function-local static shared by every picker in the run: 0 until the first successful confirm,
// and runBasketFontPicker reads 0 as "nothing chosen yet".
int& lastChosenThisRun()
{
    static int size = 0;
    return size;
}
} // namespace

TF_FontPicker::TF_FontPicker(int initialSize, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("商品列表字体设置"));
    spinSize = new QSpinBox;
    // QSpinBox clamps setValue to this range, so a start size of 4 shows as 6 and a start of 90 as
    // 72.
    spinSize->setRange(6, 72);
    spinSize->setValue(initialSize);
    sample = new QLabel(QStringLiteral("商品名称 12.50"));
    sample->setMinimumHeight(80);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TF_FontPicker::btnOkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(spinSize, &QSpinBox::valueChanged, this, &TF_FontPicker::updateSample);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("字号："), spinSize);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(sample);
    top->addWidget(buttons);
    // Draws the sample at the start size before the first valueChanged arrives.
    updateSample(spinSize->value());
}

void TF_FontPicker::showEvent(QShowEvent* e)
{
    applyFontSize(this);
    // Runs after applyFontSize(this), so the sample's own font is the last one set before the
    // dialog appears.
    updateSample(spinSize->value());
    QDialog::showEvent(e);
    centreOnOwner(this);
}

void TF_FontPicker::updateSample(int size)
{
    // The basket's own face: 宋体 (SimSun), falling back to whatever CJK font is installed.
    QFont f(QStringLiteral("SimSun"));
    f.setPointSize(size);
    sample->setFont(f);
}

void TF_FontPicker::btnOkClick()
{
    const int size = spinSize->value();
    // The size is stored before anything is remembered: if storing throws, the error is shown, the
    // dialog stays open, and neither chosen_ nor the run's last size changes.
    try {
        storeBasketFontSize(size);
    } catch (const std::exception& e) {
        showError(this, e);
        return;
    }
    chosen_ = size;
    lastChosenThisRun() = size;
    accept();
}

std::optional<int> runBasketFontPicker(QWidget* parent)
{
    // Example: the first opening in a run starts at 8; after the cashier confirms 14, the next
    // opening starts at 14, whatever size the basket has now.
    const int start = lastChosenThisRun() > 0 ? lastChosenThisRun() : kFirstPickerSize;
    TF_FontPicker picker(start, parent);
    picker.exec();
    // The exec() result is not needed: chosen_ is set only in btnOkClick, so it stays empty after
    // Cancel, Esc or closing the window.
    return picker.chosenSize();
}

} // namespace till
