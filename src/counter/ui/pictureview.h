// The floating goods picture PictureView of the selling window.
#pragma once
#include <QLabel>
#include <QString>

namespace till {

// The floating goods picture: hidden by a click.
class PictureView : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
    // The file shown, empty when none was found.
    QString fileName;

  Q_SIGNALS:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* e) override;
};

} // namespace till
