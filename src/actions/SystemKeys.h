#pragma once

#include <cstdint>

namespace fadewell {

// The system's media key types, numbered as the host numbers them.
inline constexpr std::uint32_t NX_KEYTYPE_SOUND_UP = 0;
inline constexpr std::uint32_t NX_KEYTYPE_SOUND_DOWN = 1;
inline constexpr std::uint32_t NX_KEYTYPE_BRIGHTNESS_UP = 2;
inline constexpr std::uint32_t NX_KEYTYPE_BRIGHTNESS_DOWN = 3;
inline constexpr std::uint32_t NX_KEYTYPE_SOUND_MUTE = 7;
inline constexpr std::uint32_t NX_KEYTYPE_PLAY = 16;
inline constexpr std::uint32_t NX_KEYTYPE_NEXT = 17;
inline constexpr std::uint32_t NX_KEYTYPE_PREVIOUS = 18;
inline constexpr std::uint32_t NX_KEYTYPE_FAST = 19;
inline constexpr std::uint32_t NX_KEYTYPE_REWIND = 20;

enum class KeyState { down, up, both };

// One synthetic media key event: a press (down) or a release of `type`.
struct SystemKeyEvent {
    std::uint32_t type = 0;
    bool down = true;
    std::uint32_t modifierFlags = 0xA00;  // 0xA00 down, 0xB00 up
    std::uint32_t data1 = 0xA00;          // (type << 16) | modifierFlags
    std::int32_t data2 = -1;
    std::int32_t subtype = 8;
};

// Delivers synthetic media key events to the desktop as if the keyboard had sent them.
// Safe from any thread.
class KeyPoster {
  public:
    virtual ~KeyPoster() = default;
    virtual void post(const SystemKeyEvent& event) = 0;
};

// Posts `type` in `state`: one event for down or up, a press and then a release for both.
void postSystemKey(KeyPoster& poster, std::uint32_t type, KeyState state);

}  // namespace fadewell
