/*
 * Makes a press on the slider's track step the volume instead of jumping to the pressed point.
 */
#include "ui/VolumeSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace fadewell {

VolumeSlider::VolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // Single and page steps of 10 and 100 are a hundredth and a tenth of the 0 to 1000 range.
    setRange(0, steps);
    setSingleStep(10);
    setPageStep(100);
    setFocusPolicy(Qt::StrongFocus);
}

void VolumeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // The press is not passed to QSlider, so the value does not jump; `tapped` hands the
        // decision to whoever listens.
        if (!handle.contains(event->position().toPoint())) {
            event->accept();
            emit tapped(event->position().x(), width());
            return;
        }
    }
    QSlider::mousePressEvent(event);
}

}  // namespace fadewell
