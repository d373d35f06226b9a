#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace fadewell {

// Where a popup of `size` opens next to the tray icon: under the anchor, centred on it, or above
// it when there is no room below, and always inside `available` (the screen minus the panels).
// The anchor is the icon's geometry when the panel tells it, else the click position, else the
// cursor.
struct PopoverAnchor {
    QRect iconGeometry;  // empty when unknown
    bool clickKnown = false;
    QPoint click;
    QPoint cursor;
};

QPoint popoverPosition(QSize size, const PopoverAnchor& anchor, const QRect& available);

}  // namespace fadewell
