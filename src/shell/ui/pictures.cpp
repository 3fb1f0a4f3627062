// Drawing the shell's pictures: a calm blue gradient, the medical cross and the product name.
#include "shell/ui/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/session.h"
#include "core/ui/dialogkeys.h"

namespace till {

namespace {

// Draws a filled disc of radius `size` with a plus sign over it, built from two rounded bars. Each
// bar is 2*arm long and 2*half wide. For size 50 that gives bars 62 long and 20 wide with corners
// of radius 4.
void drawCross(QPainter& p, const QPointF& centre, qreal size, const QColor& disc, const QColor& cross)
{
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(centre, size, size);
    const qreal arm = size * 0.62;
    const qreal half = size * 0.2;
    QPainterPath path;
    path.addRoundedRect(QRectF(centre.x() - half, centre.y() - arm, 2 * half, 2 * arm), half * 0.4, half * 0.4);
    path.addRoundedRect(QRectF(centre.x() - arm, centre.y() - half, 2 * arm, 2 * half), half * 0.4, half * 0.4);
    // WindingFill and simplified() merge the two overlapping bars into one outline, so the plus is
    // filled as a single shape.
    path.setFillRule(Qt::WindingFill);
    p.setBrush(cross);
    p.drawPath(path.simplified());
}

// Draws a white padlock around `centre`: a shackle (an arc plus two legs), a rounded body starting
// 0.1*size above the centre, and a dark keyhole made of a dot and a slot below it.
void drawPadlock(QPainter& p, const QPointF& centre, qreal size)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPen shackle(QColor(255, 255, 255, 230), size * 0.16, Qt::SolidLine, Qt::RoundCap);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    const QRectF arc(centre.x() - size * 0.42, centre.y() - size * 0.95, size * 0.84, size * 0.9);
    // Qt measures arc angles in sixteenths of a degree. 0 to 180*16 is the upper half of the
    // ellipse, from its right end over the top to its left end.
    p.drawArc(arc, 0, 180 * 16);
    // The legs run from the arc's vertical middle down to centre.y(). That is below the top of the
    // body, so the shackle disappears into it.
    p.drawLine(QPointF(arc.left(), arc.center().y()), QPointF(arc.left(), centre.y()));
    p.drawLine(QPointF(arc.right(), arc.center().y()), QPointF(arc.right(), centre.y()));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(QRectF(centre.x() - size * 0.62, centre.y() - size * 0.1, size * 1.24, size * 0.95), size * 0.12,
                      size * 0.12);
    p.setBrush(QColor(47, 84, 120));
    p.drawEllipse(QPointF(centre.x(), centre.y() + size * 0.3), size * 0.11, size * 0.11);
    p.drawRect(QRectF(centre.x() - size * 0.04, centre.y() + size * 0.3, size * 0.08, size * 0.3));
}

} // namespace

TillPicture::TillPicture(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    // paintEvent fills the whole rect with the gradient first, so Qt does not need to clear the
    // background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TillPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = rect();

    // The gradient runs diagonally from the top-left corner (dark blue) to the bottom-right corner
    // (light teal), with a middle stop at 55%.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, QColor(33, 86, 140));
    g.setColorAt(0.55, QColor(52, 128, 176));
    g.setColorAt(1.0, QColor(118, 188, 206));
    p.fillRect(r, g);

    // A soft band across the lower part keeps the step text of the splash readable.
    QLinearGradient band(QPointF(0, r.height() * 0.6), r.bottomLeft());
    band.setColorAt(0.0, QColor(255, 255, 255, 0));
    band.setColorAt(1.0, QColor(255, 255, 255, 90));
    // The band covers the lower 40% of the picture. It fades from fully transparent at 60% height
    // to white at alpha 90 at the bottom edge.
    p.fillRect(QRectF(0, r.height() * 0.6, r.width(), r.height() * 0.4), band);

    const QColor white(255, 255, 255);
    switch (kind_) {
    case Splash: {
        // All splash positions are fractions of the widget size. For a 600x300 splash the cross
        // sits at (96, 114) with radius 54, and the text column starts at x 174.
        drawCross(p, QPointF(r.width() * 0.16, r.height() * 0.38), r.height() * 0.18, QColor(255, 255, 255, 235),
                  QColor(200, 48, 56));
        p.setPen(white);
        p.setFont(chineseFont(QStringLiteral("微软雅黑"), 46, true));
        const QRectF nameBox(r.width() * 0.29, r.height() * 0.14, r.width() * 0.7, r.height() * 0.26);
        // The name is aligned to the bottom of a box ending at 40% height, so it sits just above
        // the subtitle box that begins at 42%.
        p.drawText(nameBox, Qt::AlignLeft | Qt::AlignBottom, productShortName());
        p.setFont(chineseFont(QStringLiteral("微软雅黑"), 30, true));
        p.drawText(QRectF(r.width() * 0.29, r.height() * 0.42, r.width() * 0.7, r.height() * 0.16),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("医疗器械进销存管理系统"));
        p.setFont(chineseFont(QStringLiteral("微软雅黑"), 14, false));
        p.setPen(QColor(255, 255, 255, 200));
        // The version is placed by fixed pixels rather than fractions: 24 px from the left and 40
        // px above the bottom, in a 24 px high line.
        p.drawText(QRectF(24, r.height() - 40, r.width() * 0.4, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   productVersion());
        break;
    }
    case Login: {
        // The radius comes from the smaller side, so the cross fits whether the log-in picture is
        // wide or tall.
        drawCross(p, QPointF(r.width() * 0.5, r.height() * 0.36), qMin(r.width(), r.height()) * 0.22,
                  QColor(255, 255, 255, 235), QColor(200, 48, 56));
        p.setPen(white);
        p.setFont(chineseFont(QStringLiteral("微软雅黑"), 26, true));
        p.drawText(QRectF(0, r.height() * 0.6, r.width(), r.height() * 0.16), Qt::AlignCenter, productShortName());
        p.setFont(chineseFont(QStringLiteral("微软雅黑"), 13, false));
        p.drawText(QRectF(0, r.height() * 0.76, r.width(), r.height() * 0.1), Qt::AlignCenter,
                   QStringLiteral("医疗器械进销存"));
        break;
    }
    case Lock:
        // The lock picture puts the padlock on the left. The title line sits at a fixed 18 px from
        // the top, clear of the labels that TF_Xtsd places from y 96 down.
        drawPadlock(p, QPointF(r.width() * 0.17, r.height() * 0.42), r.height() * 0.2);
        p.setPen(white);
        p.setFont(chineseFont(QStringLiteral("微软雅黑"), 22, true));
        p.drawText(QRectF(r.width() * 0.32, 18, r.width() * 0.64, 40), Qt::AlignLeft | Qt::AlignVCenter,
                   productShortName() + QStringLiteral("医疗器械进销存管理系统"));
        break;
    }
}

} // namespace till
