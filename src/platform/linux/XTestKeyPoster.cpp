#include "platform/linux/XTestKeyPoster.h"

#include <cstdint>
#include <optional>

#include "support/Text.h"

#include <X11/XF86keysym.h>

namespace fadewell {

namespace {

std::optional<std::uint32_t> keysymOf(std::uint32_t type) {
    switch (type) {
        case NX_KEYTYPE_SOUND_UP:
            return XF86XK_AudioRaiseVolume;
        case NX_KEYTYPE_SOUND_DOWN:
            return XF86XK_AudioLowerVolume;
        case NX_KEYTYPE_BRIGHTNESS_UP:
            return XF86XK_MonBrightnessUp;
        case NX_KEYTYPE_BRIGHTNESS_DOWN:
            return XF86XK_MonBrightnessDown;
        case NX_KEYTYPE_SOUND_MUTE:
            return XF86XK_AudioMute;
        case NX_KEYTYPE_PLAY:
            return XF86XK_AudioPlay;
        case NX_KEYTYPE_NEXT:
            return XF86XK_AudioNext;
        case NX_KEYTYPE_PREVIOUS:
            return XF86XK_AudioPrev;
        // The keyboard's transport keys skip tracks: desktops read XF86AudioForward and
        // XF86AudioRewind as seeking within one.
        case NX_KEYTYPE_FAST:
            return XF86XK_AudioNext;
        case NX_KEYTYPE_REWIND:
            return XF86XK_AudioPrev;
        default:
            return std::nullopt;
    }
}

}  // namespace

XTestKeyPoster::XTestKeyPoster(X11HotKeyService& connection, const Log& log)
    : connection_(connection), log_(log) {}

void XTestKeyPoster::post(const SystemKeyEvent& event) {
    const std::optional<std::uint32_t> keysym = keysymOf(event.type);
    if (!keysym) {
        log_.line(cat("No X11 key stands for media key type ", event.type, "; not posted"));
        return;
    }
    connection_.postSyntheticKey(*keysym, event.down);
}

}  // namespace fadewell
