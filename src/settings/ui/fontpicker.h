// The basket font size picker "商品列表字体设置".
#pragma once
#include <QDialog>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QSpinBox;

namespace till {

// Picks a whole point size; confirming stores it for every till on the database.
class TF_FontPicker : public QDialog {
    Q_OBJECT
  public:
    explicit TF_FontPicker(int initialSize, QWidget* parent = nullptr);

    QSpinBox* spinSize;
    QLabel* sample;
    QDialogButtonBox* buttons;

    // The size stored by the last confirm; empty after cancel.
    std::optional<int> chosenSize() const { return chosen_; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void btnOkClick();
    void updateSample(int size);

    std::optional<int> chosen_;
};

// The size the picker shows the first time it opens in a run.
constexpr int kFirstPickerSize = 8;

// Shows the picker, starting from the size last chosen in it during this run (kFirstPickerSize
// before any), not from the basket's current size, and answers the stored size, or nothing when
// the cashier cancels. The caller applies the size to the basket at once.
std::optional<int> runBasketFontPicker(QWidget* parent);

} // namespace till
