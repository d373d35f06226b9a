/*
 * Draws the volume overlay itself. showImage stores the request, centres the fixed square window
 * on the primary screen, shows it and starts a single-shot timer whose timeout hides it.
 * paintEvent draws whatever request was stored last. A new request arriving before the timeout
 * restarts the timer, so the window stays up for the latest request's duration.
 */
#include "ui/OverlayWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

#include "ui/SpeakerGlyph.h"

namespace fadewell {

namespace {

// Width and height of the square window in pixels; the level track spans it minus 24 on each side,
// 152 pixels.
constexpr int side = 200;

}  // namespace

OverlayWindow::OverlayWindow(bool translucent, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                          Qt::X11BypassWindowManagerHint),
      translucent_(translucent) {
    setObjectName(QStringLiteral("overlay"));
    setWindowTitle(QStringLiteral("Fadewell Volume"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Only with a compositor may the background be see-through, letting the rounded corners drawn
    // in paintEvent show the desktop behind them.
    if (translucent_)
        setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(side, side);
    fade_.setSingleShot(true);
    connect(&fade_, &QTimer::timeout, this, &QWidget::hide);
}

void OverlayWindow::showImage(const OverlayRequest& request) {
    request_ = request;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    update();
    show();
    raise();
    // Capped at 60000 ms, so a very large fade time neither keeps the overlay up indefinitely nor
    // overflows the int cast.
    fade_.start(static_cast<int>(std::min<std::uint32_t>(request.msecUntilFade, 60000)));
}

void OverlayWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QColor face = translucent_ ? QColor(30, 30, 32, 200) : QColor(44, 44, 48);
    if (translucent_) {
        // Source mode replaces the old pixels with full transparency instead of blending onto
        // them; normal blending is restored before the rounded frame is filled.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(box, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QPainterPath frame;
        frame.addRoundedRect(box, 22, 22);
        painter.fillPath(frame, face);
    } else {
        painter.fillRect(box, face);
    }

    const bool muted = request_.image == OverlayRequest::mutedSpeakerImage;
    // Same clamping as the notification form: at least one segment, filled at most total, so
    // fraction is 0..1; 5 of 16 gives a filled bar 152 * 0.3125 = 47.5 pixels wide.
    const std::uint32_t total = std::max<std::uint32_t>(request_.totalSegments, 1);
    const std::uint32_t filled = std::min(request_.filledSegments, total);
    const double fraction = static_cast<double>(filled) / total;
    const QColor ink(240, 240, 240);
    const int waves = muted ? 0 : speakerWaves(static_cast<float>(fraction));
    paintSpeaker(painter, QRectF(50, 30, 100, 100), muted, waves, ink);

    // The row of segments: the filled part bright, the rest dim. A hundred segments are too
    // thin to draw one by one at this size, so they are drawn as one bar with a tick every ten.
    const QRectF track(24, 150, side - 48, 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawRect(track);
    painter.setBrush(ink);
    painter.drawRect(QRectF(track.left(), track.top(), track.width() * fraction, track.height()));
    // Ticks are drawn in the background colour, cutting the bar at x = 24 + 15.2 * tick for ticks
    // 1 to 9.
    painter.setPen(QPen(face, 1));
    for (int tick = 1; tick < 10; ++tick) {
        const double x = track.left() + track.width() * tick / 10.0;
        painter.drawLine(QPointF(x, track.top()), QPointF(x, track.bottom()));
    }
}

}  // namespace fadewell
