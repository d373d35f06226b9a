#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

#include "app/Controls.h"

namespace fadewell {

class TrayIcon;

// What the tray icon's gestures do, for either kind of tray: a click toggles the popover,
// Ctrl+click and a middle click toggle the monitor mute, the wheel steps the volume (one step
// per notch, through the same path as the volume keys), a right click does nothing.
class TrayGestures final : public QObject {
    Q_OBJECT
  public:
    // `anchor` is told where the click happened before the popover opens.
    TrayGestures(Controls& controls, std::function<void(QPoint, bool)> anchor,
                 QObject* parent = nullptr);

    void watch(TrayIcon& icon);

    void click(QPoint position, bool positionKnown, Qt::KeyboardModifiers modifiers);
    void middleClick();
    void scroll(int delta, Qt::Orientation orientation);

  private:
    static constexpr int notch = 120;
    static constexpr int unitNotch = 10;

    Controls& controls_;
    std::function<void(QPoint, bool)> anchor_;
    int pendingDelta_ = 0;
};

}  // namespace fadewell
