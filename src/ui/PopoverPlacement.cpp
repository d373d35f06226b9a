#include "ui/PopoverPlacement.h"

#include <algorithm>

namespace fadewell {

QPoint popoverPosition(QSize size, const PopoverAnchor& anchor, const QRect& available) {
    constexpr int gap = 4;
    QRect target = anchor.iconGeometry;
    if (!target.isValid() || target.isEmpty())
        target = QRect(anchor.clickKnown ? anchor.click : anchor.cursor, QSize(1, 1));

    int x = target.center().x() - size.width() / 2;
    int y = target.bottom() + 1 + gap;
    // No room below (a panel at the bottom of the screen): open above the icon.
    if (y + size.height() - 1 > available.bottom())
        y = target.top() - gap - size.height();

    x = std::clamp(x, available.left(),
                   std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(),
                   std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

}  // namespace fadewell
