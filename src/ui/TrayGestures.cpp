#include "ui/TrayGestures.h"

#include <cstdlib>

#include "ui/TrayIcon.h"

namespace fadewell {

TrayGestures::TrayGestures(Controls& controls, std::function<void(QPoint, bool)> anchor,
                           QObject* parent)
    : QObject(parent), controls_(controls), anchor_(std::move(anchor)) {}

void TrayGestures::watch(TrayIcon& icon) {
    connect(&icon, &TrayIcon::clicked, this, &TrayGestures::click);
    connect(&icon, &TrayIcon::middleClicked, this, &TrayGestures::middleClick);
    connect(&icon, &TrayIcon::scrolled, this, &TrayGestures::scroll);
}

void TrayGestures::click(QPoint position, bool positionKnown, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ControlModifier)) {
        controls_.toggleMute();
        return;
    }
    if (anchor_)
        anchor_(position, positionKnown);
    controls_.togglePopover();
}

void TrayGestures::middleClick() {
    controls_.toggleMute();
}

void TrayGestures::scroll(int delta, Qt::Orientation orientation) {
    // Only the vertical wheel changes the level; a tilt or a touchpad's sideways swipe does not.
    if (orientation != Qt::Vertical || delta == 0)
        return;
    // Some panels send one unit per notch instead of 120: each such event is one step. Larger
    // fractions of 120 come from fine-grained wheels and add up to whole notches.
    if (std::abs(delta) <= unitNotch) {
        pendingDelta_ = 0;
        controls_.stepVolume(delta > 0);
        return;
    }
    pendingDelta_ += delta;
    while (std::abs(pendingDelta_) >= notch) {
        const bool up = pendingDelta_ > 0;
        pendingDelta_ += up ? -notch : notch;
        controls_.stepVolume(up);
    }
}

}  // namespace fadewell
