// The pictures of the splash, the log-in and the lock screen, drawn rather than loaded.
#pragma once
#include <QWidget>

namespace till {

class TillPicture : public QWidget {
    Q_OBJECT
  public:
    enum Kind { Splash, Login, Lock };
    explicit TillPicture(Kind kind, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Kind kind_;
};

} // namespace till
