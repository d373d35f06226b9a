#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace fadewell {

// A press or a release of a registered hot key.
struct HotKeyEvent {
    std::uint32_t id = 0;
    bool pressed = true;
};

// Why a hot key could not be registered. `unavailable` means the desktop offers no global
// shortcuts at all (the service has said so once already); the others concern this combination.
struct HotKeyRefusal {
    enum class Kind { unavailable, taken, invalid };
    Kind kind = Kind::invalid;
    std::string reason;  // readable, e.g. "ctrl+F12 is already taken by another program"
};

// The desktop's system-wide hot keys. Every method is called on the main thread.
class HotKeyService {
  public:
    virtual ~HotKeyService() = default;

    // Where presses and releases go: called on the main thread, one press and one release per
    // physical press however long the key is held. An empty handler drops events.
    virtual void setEventHandler(std::function<void(const HotKeyEvent&)> handler) = 0;

    // Makes the X11 keysym `x11Keysym` with exactly the X11 modifier mask `x11Modifiers` a
    // global hot key under `id`: nullopt when it is active, otherwise why it is not (nothing
    // stays registered then).
    virtual std::optional<HotKeyRefusal> registerHotKey(std::uint32_t id, std::uint32_t x11Keysym,
                                                        std::uint32_t x11Modifiers) = 0;

    // Releases the hot key `id`; an unknown id is ignored.
    virtual void unregisterHotKey(std::uint32_t id) = 0;
};

}  // namespace fadewell
