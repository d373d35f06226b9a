/*
 * Draws the speaker symbol as vector paths on a 24-unit grid scaled into any box, and renders it
 * into a transparent pixmap sized for the screen's pixel ratio. speakerWaves turns a level into
 * the wave count that the other two functions take.
 */
#include "ui/SpeakerGlyph.h"

#include <QPainter>
#include <QPainterPath>

namespace fadewell {

void paintSpeaker(QPainter& painter, const QRectF& box, bool muted, int waves,
                  const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Every coordinate below is on a 24 by 24 grid, so a 48 by 48 box doubles each one.
    painter.scale(box.width() / 24.0, box.height() / 24.0);

    QPainterPath body;
    body.moveTo(2.5, 9.0);
    body.lineTo(6.5, 9.0);
    body.lineTo(11.5, 4.5);
    body.lineTo(11.5, 19.5);
    body.lineTo(6.5, 15.0);
    body.lineTo(2.5, 15.0);
    body.closeSubpath();
    painter.fillPath(body, colour);

    QPen pen(colour, 1.9, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (muted) {
        painter.drawLine(QPointF(14.5, 9.0), QPointF(20.5, 15.0));
        painter.drawLine(QPointF(20.5, 9.0), QPointF(14.5, 15.0));
    } else {
        // At most three arcs are drawn, whatever `waves` asks for. Their radii are 3.5, 6.7 and
        // 9.9 around (11.5, 12).
        for (int wave = 0; wave < waves && wave < 3; ++wave) {
            const double radius = 3.5 + 3.2 * wave;
            const QRectF arc(11.5 - radius, 12.0 - radius, 2 * radius, 2 * radius);
            // Qt measures angles in sixteenths of a degree, so each arc starts at -50 degrees and
            // spans 100, facing right.
            painter.drawArc(arc, -50 * 16, 100 * 16);
        }
    }
    painter.restore();
}

int speakerWaves(float level) {
    // The test is written as "not greater than zero" so that NaN also gives no waves; a level of
    // 0.5 gives two.
    if (!(level > 0.0f))
        return 0;
    if (level < 0.34f)
        return 1;
    if (level < 0.67f)
        return 2;
    return 3;
}

QPixmap speakerPixmap(bool muted, int waves, int size, const QColor& colour,
                      qreal devicePixelRatio) {
    // Rounds to the nearest device pixel: size 24 at ratio 1.5 gives 36.
    const int device = static_cast<int>(size * devicePixelRatio + 0.5);
    QPixmap pixmap(device, device);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSpeaker(painter, QRectF(0, 0, size, size), muted, waves, colour);
    return pixmap;
}

}  // namespace fadewell
