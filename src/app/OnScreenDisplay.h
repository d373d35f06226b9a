#pragma once

#include <optional>

#include "app/VolumeOverlay.h"
#include "model/ContentViewModel.h"
#include "settings/SettingsStore.h"
#include "support/Log.h"

namespace fadewell {

// Decides whether a level or mute change shows the volume overlay, and what it shows.
class OnScreenDisplay {
  public:
    // `overlay` may be null: there is no overlay on this desktop, and nothing is shown.
    OnScreenDisplay(Log& log, const SettingsStore& defaults, VolumeOverlay* overlay);

    // `modelLevel` and `modelMute` are the model's current values; `level` and `mute` are the new
    // ones when the caller has them.
    void handleOSD(std::optional<float> modelLevel, std::optional<bool> modelMute,
                   std::optional<float> level, std::optional<bool> mute) const;

    // Listens to `model`'s overlay requests until the subscription is dropped.
    [[nodiscard]] Subscription follow(ContentViewModel& model) const;

    // Draws one overlay. Values outside 0 ... maximum, or not finite, are clamped into range.
    void showVolume(bool muted, bool stepped, bool locked, float value, float maximum) const;

  private:
    Log& log_;
    const SettingsStore& defaults_;
    VolumeOverlay* overlay_;
};

}  // namespace fadewell
