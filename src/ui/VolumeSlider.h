#pragma once

#include <QSlider>

namespace fadewell {

// The popover's volume slider: 0 ... 1 on the engine's taper scale, in thousandths. A press on
// the track away from the handle is a tap (one step toward that side), not a jump.
class VolumeSlider final : public QSlider {
    Q_OBJECT
  public:
    static constexpr int steps = 1000;

    explicit VolumeSlider(QWidget* parent = nullptr);

    float position() const { return static_cast<float>(value()) / steps; }

  signals:
    void tapped(double x, double width);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace fadewell
