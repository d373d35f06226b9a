/*
 * Turns the model's overlay requests into drawings on the volume overlay. follow subscribes to a
 * ContentViewModel, and each overlayRequested event passes the model's current tapered level and
 * mute, together with the event's own values, to handleOSD. handleOSD stops when the model has no
 * level or mute yet, or when the onScreenVolumeDisplay setting is off. Otherwise it prefers the
 * event's values and hands a level on a scale of 1 to showVolume. showVolume clamps the level and
 * builds one OverlayRequest, either 16 rounded segments or one segment per hundredth of the
 * maximum.
 */
#include "app/OnScreenDisplay.h"

#include <algorithm>
#include <cmath>

#include "settings/SettingsKeys.h"

namespace fadewell {

namespace {

// Non-finite, zero or negative counts become 0, and large ones are capped at one million, so the
// cast to uint32 only sees values it can hold.
std::uint32_t segments(double value) {
    if (!std::isfinite(value) || value <= 0.0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min(value, 1.0e6));
}

}  // namespace

OnScreenDisplay::OnScreenDisplay(Log& log, const SettingsStore& defaults, VolumeOverlay* overlay)
    : log_(log), defaults_(defaults), overlay_(overlay) {}

Subscription OnScreenDisplay::follow(ContentViewModel& model) const {
    // The lambda captures this and model by reference, so both must outlive the returned
    // subscription.
    return model.subscribe([this, &model](const ModelEvent& event) {
        if (event.kind == ModelEvent::Kind::overlayRequested) {
            handleOSD(model.state().CRMonitorLevelTapered, model.state().deviceMute, event.level,
                      event.mute);
        }
    });
}

void OnScreenDisplay::handleOSD(std::optional<float> modelLevel, std::optional<bool> modelMute,
                                std::optional<float> level, std::optional<bool> mute) const {
    log_.line("Handling OSD");
    if (!modelLevel || !modelMute) {
        return;
    }
    if (!defaults_.boolValue(settings_keys::onScreenVolumeDisplay.name)) {
        return;
    }
    // The event's mute wins over the model's, and a muted display always draws 0. For example,
    // event mute true with level 0.7 fills no segments.
    const bool muted = mute.value_or(*modelMute);
    const float value = muted ? 0.0f : level.value_or(*modelLevel);
    showVolume(muted, false, false, value, 1.0f);
}

void OnScreenDisplay::showVolume(bool muted, bool stepped, bool locked, float value,
                                 float maximum) const {
    if (overlay_ == nullptr) {
        return;
    }
    // A level outside the scale cannot become a segment count; draw the nearest end instead.
    const float top = std::isfinite(maximum) && maximum > 0.0f ? maximum : 1.0f;
    const float clamped = std::isfinite(value) ? std::clamp(value, 0.0f, top) : 0.0f;
    OverlayRequest request;
    request.image = muted ? OverlayRequest::mutedSpeakerImage : OverlayRequest::speakerImage;
    request.locked = locked;
    if (stepped) {
        // Stepped example: a clamped 0.5 with top 1.0 gives round(8.0) = 8 of 16 segments.
        request.filledSegments = segments(std::round(clamped * 16.0f / top));
        request.totalSegments = 16;
    } else {
        // Single-precision arithmetic, as the level itself is: 0.29 fills 29, not 28.
        request.filledSegments = segments(std::trunc(clamped * 100.0f));
        // With the fallback top of 1.0 this gives 100 segments, so each filled segment is one
        // hundredth.
        request.totalSegments = segments(std::trunc(top * 100.0f));
    }
    overlay_->showImage(request);
}

}  // namespace fadewell
