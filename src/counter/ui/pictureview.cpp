// The floating goods picture: a click on it is passed on as clicked().
#include "counter/ui/pictureview.h"

namespace till {

void PictureView::mousePressEvent(QMouseEvent* e)
{
    QLabel::mousePressEvent(e);
    Q_EMIT clicked();
}

} // namespace till
