#pragma once

#include <cstdint>

namespace fadewell {

// The media keys Fadewell hands back to the desktop, as if the keyboard had sent them.
enum class MediaKey {
    soundUp,
    soundDown,
    brightnessUp,
    brightnessDown,
    mute,
    play,
    next,
    previous,
    fast,
    rewind,
};

enum class KeyState { down, up, both };

// One synthetic media key press (down) or release.
struct MediaKeyEvent {
    MediaKey key = MediaKey::soundUp;
    bool down = true;

    bool operator==(const MediaKeyEvent&) const = default;
};

// Delivers synthetic media key events to the desktop as if the keyboard had sent them.
// Safe from any thread.
class KeyPoster {
  public:
    virtual ~KeyPoster() = default;
    virtual void post(const MediaKeyEvent& event) = 0;
};

// Posts `key` in `state`: one event for down or up, a press and then a release for both.
void postSystemKey(KeyPoster& poster, MediaKey key, KeyState state);

// The media key type number of `key` in the classic numbering that logs of posted keys show:
// sound up 0, sound down 1, brightness up 2, brightness down 3, mute 7, play 16, next 17,
// previous 18, fast 19, rewind 20.
std::uint32_t mediaKeyTypeNumber(MediaKey key);

}  // namespace fadewell
