/*
 * Turns a key request into synthetic events and gives each media key its type number.
 * postSystemKey sends one event through the poster for down or up, or a press and then a release
 * for both.
 */
#include "actions/SystemKeys.h"

namespace fadewell {

void postSystemKey(KeyPoster& poster, MediaKey key, KeyState state) {
    // Down and both send the press.
    if (state != KeyState::up) {
        poster.post(MediaKeyEvent{key, true});
    }
    // Up and both send the release, after any press above.
    if (state != KeyState::down) {
        poster.post(MediaKeyEvent{key, false});
    }
}

// These are the numbers LoggingKeyPoster shifts into its event word.
std::uint32_t mediaKeyTypeNumber(MediaKey key) {
    switch (key) {
        case MediaKey::soundUp:
            return 0;
        case MediaKey::soundDown:
            return 1;
        case MediaKey::brightnessUp:
            return 2;
        case MediaKey::brightnessDown:
            return 3;
        case MediaKey::mute:
            return 7;
        case MediaKey::play:
            return 16;
        case MediaKey::next:
            return 17;
        case MediaKey::previous:
            return 18;
        case MediaKey::fast:
            return 19;
        case MediaKey::rewind:
            return 20;
    }
    // Only a value cast from outside the enumeration gets here; show it as it is.
    return static_cast<std::uint32_t>(key);
}

}  // namespace fadewell
