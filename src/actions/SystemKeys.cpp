#include "actions/SystemKeys.h"

namespace fadewell {

namespace {

constexpr std::uint32_t downFlags = 0xA00;
constexpr std::uint32_t upFlags = 0xB00;

SystemKeyEvent systemKeyEvent(std::uint32_t type, bool down) {
    SystemKeyEvent event;
    event.type = type;
    event.down = down;
    event.modifierFlags = down ? downFlags : upFlags;
    event.data1 = (type << 16) | event.modifierFlags;
    return event;
}

}  // namespace

void postSystemKey(KeyPoster& poster, std::uint32_t type, KeyState state) {
    if (state != KeyState::up) {
        poster.post(systemKeyEvent(type, true));
    }
    if (state != KeyState::down) {
        poster.post(systemKeyEvent(type, false));
    }
}

}  // namespace fadewell
