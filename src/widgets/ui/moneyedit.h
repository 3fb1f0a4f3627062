// A currency edit of the shift dialogs: typed as a plain number, shown in the display pattern, never empty.
#pragma once
#include <QLineEdit>

namespace till {

class MoneyEdit : public QLineEdit {
    Q_OBJECT
  public:
    // `pattern` e.g. "￥,0.00;-￥,0.00"; `maxTyped` limits the typed text (0: no limit).
    MoneyEdit(const QString& pattern, int decimals, int maxTyped, QWidget* parent = nullptr);

    double value() const; // what the edit holds now (typed text while focused)
    void setValue(double v);
    // Gives the edit the focus with its whole text selected, ready to be typed over.
    void focusAndSelect();

  protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void showPlain();
    void showFormatted();

    QString pattern_;
    int decimals_;
    int maxTyped_;
    double value_ = 0;
};

} // namespace till
