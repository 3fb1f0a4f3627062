// The splash window shown while the till starts.
#pragma once
#include <QDialog>

class QLabel;
class QTimer;

namespace till {

class TillPicture;

class TF_Loading : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Loading(QWidget* parent = nullptr);
    // One tick per step text; 1000 ms unless tests shorten it.
    static void setTickInterval(int ms);
    static int tickInterval();

    TillPicture* Image1;
    QLabel* lMsg;
    QTimer* Timer1;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private Q_SLOTS:
    void Timer1Timer();

  private:
    void FormActivate();
    int step_ = 0;
};

} // namespace till
