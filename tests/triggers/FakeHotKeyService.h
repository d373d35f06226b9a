/*
 * Stands in for the desktop hot-key service in tests. registerHotKey logs every attempt in calls
 * and refuses shortcuts listed in taken, or everything while unavailable is set; otherwise it
 * records the grab in active under its id. press, release and send then feed events to the one
 * handler set by setEventHandler, as the real service would.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "triggers/HotKeyService.h"
#include "triggers/Shortcut.h"

namespace fadewell::test {

// Records registrations and can press a registered combination as the desktop would.
class FakeHotKeyService final : public HotKeyService {
  public:
    struct Call {
        bool registered = true;  // false: an unregistration
        std::uint32_t id = 0;
        Shortcut shortcut;

        // Defaulted so that recorded calls compare field by field in matcher checks.
        bool operator==(const Call&) const = default;
    };

    void setEventHandler(std::function<void(const HotKeyEvent&)> handler) override {
        handler_ = std::move(handler);
    }

    std::optional<HotKeyRefusal> registerHotKey(std::uint32_t id, std::uint32_t x11Keysym,
                                                std::uint32_t x11Modifiers) override {
        const Shortcut shortcut{x11Keysym, x11Modifiers};
        calls.push_back({true, id, shortcut});
        // A taken shortcut is refused before unavailable is looked at, and neither refusal touches
        // active.
        if (taken.contains(shortcut)) {
            return HotKeyRefusal{HotKeyRefusal::Kind::taken, "held by another program"};
        }
        if (unavailable) {
            return HotKeyRefusal{HotKeyRefusal::Kind::unavailable, "no display"};
        }
        active[id] = shortcut;
        return std::nullopt;
    }

    void unregisterHotKey(std::uint32_t id) override {
        const auto found = active.find(id);
        // An unknown id is still recorded, with an empty Shortcut, and erasing it changes nothing.
        calls.push_back({false, id, found != active.end() ? found->second : Shortcut{}});
        active.erase(id);
    }

    // Presses (or releases) `shortcut`; returns false when nothing is registered for it.
    bool press(const Shortcut& shortcut, bool pressed = true) {
        // Scans in id order and fires only the first registration holding the shortcut; a press
        // still counts as delivered when no handler is set.
        for (const auto& [id, registered] : active) {
            if (registered == shortcut) {
                if (handler_) {
                    handler_(HotKeyEvent{id, pressed});
                }
                return true;
            }
        }
        return false;
    }
    bool release(const Shortcut& shortcut) { return press(shortcut, false); }
    // Delivers `event` whatever is registered: one that was on its way when a grab was lifted.
    void send(const HotKeyEvent& event) {
        if (handler_) {
            handler_(event);
        }
    }
    bool hasHandler() const { return static_cast<bool>(handler_); }

    std::vector<Call> calls;
    std::map<std::uint32_t, Shortcut> active;
    std::set<Shortcut> taken;
    bool unavailable = false;

  private:
    std::function<void(const HotKeyEvent&)> handler_;
};

}  // namespace fadewell::test
