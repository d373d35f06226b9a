/*
 * Turns each media key event into an XF86 keysym and hands the press or release to the hot-key
 * service, whose reader thread posts it on its own X connection. The mapping is fixed, and both
 * transport keys share a keysym with the track keys. A key with no keysym is logged by its type
 * number and dropped.
 */
#include "platform/linux/XTestKeyPoster.h"

#include <cstdint>
#include <optional>

#include "support/Text.h"

#include <X11/XF86keysym.h>

namespace fadewell {

namespace {

std::optional<std::uint32_t> keysymOf(MediaKey key) {
    switch (key) {
        case MediaKey::soundUp:
            return XF86XK_AudioRaiseVolume;
        case MediaKey::soundDown:
            return XF86XK_AudioLowerVolume;
        case MediaKey::brightnessUp:
            return XF86XK_MonBrightnessUp;
        case MediaKey::brightnessDown:
            return XF86XK_MonBrightnessDown;
        case MediaKey::mute:
            return XF86XK_AudioMute;
        case MediaKey::play:
            return XF86XK_AudioPlay;
        case MediaKey::next:
            return XF86XK_AudioNext;
        case MediaKey::previous:
            return XF86XK_AudioPrev;
        // The keyboard's transport keys skip tracks: desktops read XF86AudioForward and
        // XF86AudioRewind as seeking within one.
        case MediaKey::fast:
            return XF86XK_AudioNext;
        case MediaKey::rewind:
            return XF86XK_AudioPrev;
    }
    // Reached only for a value outside the listed enumerators, which post() logs and skips.
    return std::nullopt;
}

}  // namespace

XTestKeyPoster::XTestKeyPoster(X11HotKeyService& connection, const Log& log)
    : connection_(connection), log_(log) {}

void XTestKeyPoster::post(const MediaKeyEvent& event) {
    const std::optional<std::uint32_t> keysym = keysymOf(event.key);
    if (!keysym) {
        log_.line(cat("No X11 key stands for media key type ", mediaKeyTypeNumber(event.key),
                      "; not posted"));
        return;
    }
    // event.down picks press (true) or release (false); the order across calls is kept by the
    // service's queue.
    connection_.postSyntheticKey(*keysym, event.down);
}

}  // namespace fadewell
