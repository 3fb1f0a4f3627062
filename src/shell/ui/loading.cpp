// Splash: three step texts, one a second, then it closes itself.
#include "shell/ui/loading.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "shell/ui/pictures.h"

namespace till {

namespace {
int& interval()
{
    static int ms = 1000;
    return ms;
}
} // namespace

void TF_Loading::setTickInterval(int ms)
{
    interval() = ms;
}
int TF_Loading::tickInterval()
{
    return interval();
}

TF_Loading::TF_Loading(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog)
{
    setFixedSize(700, 323);
    Image1 = new TillPicture(TillPicture::Splash, this);
    Image1->setGeometry(rect());
    lMsg = new QLabel(this);
    lMsg->setObjectName(QStringLiteral("lMsg"));
    lMsg->setFont(chineseFont(QStringLiteral("微软雅黑"), 19, true));
    // The skin must not recolour the step text over the picture.
    lMsg->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    lMsg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lMsg->setGeometry(300, 262, 380, 36);
    Timer1 = new QTimer(this);
    connect(Timer1, &QTimer::timeout, this, &TF_Loading::Timer1Timer);
}

void TF_Loading::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen(this);
    FormActivate();
}

void TF_Loading::FormActivate()
{
    setWindowTitle(productShortName() + QStringLiteral("医疗器械进销存管理系统"));
    Timer1->start(interval());
    lMsg->setText(QStringLiteral("正在装载系统......"));
    step_ = 1;
}

void TF_Loading::Timer1Timer()
{
    if (step_ == 3) {
        Timer1->stop();
        accept();
    } else if (step_ == 2) {
        lMsg->setText(QStringLiteral("系统即将启动......"));
        step_ = 3;
    } else if (step_ == 1) {
        lMsg->setText(QStringLiteral("正在设置环境参数......"));
        step_ = 2;
    }
}

void TF_Loading::keyPressEvent(QKeyEvent* event)
{
    // Esc must not cut the start-up short; the splash ends on its own.
    event->accept();
}

} // namespace till
