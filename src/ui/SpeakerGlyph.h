#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace fadewell {

// The speaker symbol of the popover and the overlay: a speaker with 0 to 3 sound waves, or with
// a cross when muted, drawn in `colour` into `box`.
void paintSpeaker(QPainter& painter, const QRectF& box, bool muted, int waves,
                  const QColor& colour);

// How many waves a taper level shows: none at 0, then one, two, three.
int speakerWaves(float level);

QPixmap speakerPixmap(bool muted, int waves, int size, const QColor& colour,
                      qreal devicePixelRatio);

}  // namespace fadewell
