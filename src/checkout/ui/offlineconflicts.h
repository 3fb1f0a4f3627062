// The list of sales made at offline tills that met short batches when the server posted them.
#pragma once
#include <QDialog>

class QTableWidget;

namespace till {

class TF_OfflineConflicts : public QDialog {
    Q_OBJECT
  public:
    explicit TF_OfflineConflicts(QWidget* parent = nullptr);
    QTableWidget* grid; // one row per sale: number, till, cashier, paid, posted, what was short
};

// Opens the list (Esc closes it).
void openOfflineConflicts(QWidget* parent);

} // namespace till
