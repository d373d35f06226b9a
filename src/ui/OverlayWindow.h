#pragma once

#include <QTimer>
#include <QWidget>

#include "app/VolumeOverlay.h"

namespace fadewell {

// The on-screen volume overlay: a speaker (or muted speaker) over a row of level segments,
// centred on the primary screen, on top of everything, never focused and transparent for the
// mouse. It hides when the request's time runs out; a newer request replaces it at once.
class OverlayWindow final : public QWidget, public VolumeOverlay {
    Q_OBJECT
  public:
    // `translucent`: a compositor runs, so the rounded frame may be see-through.
    explicit OverlayWindow(bool translucent, QWidget* parent = nullptr);

    void showImage(const OverlayRequest& request) override;

    const OverlayRequest& request() const { return request_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool translucent_;
    OverlayRequest request_;
    QTimer fade_;
};

}  // namespace fadewell
