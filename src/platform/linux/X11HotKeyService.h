#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/Log.h"
#include "support/MainQueue.h"
#include "triggers/HotKeyService.h"
#include "triggers/KeyRepeat.h"

namespace fadewell {

// Global hot keys on X11: passive key grabs on the root window through Fadewell's own Xlib
// connection. One reader thread owns that connection (Xlib is not thread-safe by default): it
// grabs and ungrabs on request, reads key events and posts them to the main queue. It also
// posts synthetic keys (XTest) on the same connection, so that it can lift its own grabs around
// them.
//
// A pressed grabbed key makes the server grab the whole keyboard for us until its release, and
// every key posted meanwhile would come back to us instead of the desktop. So the service ends
// that grab at once and learns the release from XInput 2 raw key events, which reach it grab or
// no grab.
class X11HotKeyService final : public HotKeyService, public HeldKeyCheck {
  public:
    // Connects to `displayName` (empty: $DISPLAY). Without a display it logs "Global shortcuts
    // are unavailable: no X display" and refuses every registration as unavailable.
    X11HotKeyService(MainQueue& mainQueue, const Log& log, std::string displayName = {});
    ~X11HotKeyService() override;

    X11HotKeyService(const X11HotKeyService&) = delete;
    X11HotKeyService& operator=(const X11HotKeyService&) = delete;

    // Whether the X display was reached.
    bool available() const;

    void setEventHandler(std::function<void(const HotKeyEvent&)> handler) override;
    std::optional<HotKeyRefusal> registerHotKey(std::uint32_t id, std::uint32_t x11Keysym,
                                                std::uint32_t x11Modifiers) override;
    void unregisterHotKey(std::uint32_t id) override;

    // Presses or releases the key that produces `keysym`, as hardware would, with Fadewell's own
    // grabs on that key lifted meanwhile: the key reaches the desktop and never comes back as
    // one of our hot keys. Any thread; queued, in order. A keysym that no key produces is
    // skipped with a log line; without a display nothing happens.
    void postSyntheticKey(std::uint32_t keysym, bool press);

    // Inside a key-down handler: asks the server, when called, whether the pressed hot key is
    // still down. A key found up gets its release delivered then (one that was lost).
    std::function<bool()> watchPressedKey() override;

    // Returns once everything asked of the reader thread so far has been done, the X server has
    // processed it, and every key event the server sent before that is on the main queue.
    void synchronize();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fadewell
