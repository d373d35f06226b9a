#pragma once

// Another program on the test's X display that grabs media keys, as a desktop's volume daemon
// does, and records every press and release it gets.

#include <algorithm>
#include <string>
#include <vector>

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>

namespace fadewell::test {

class MediaKeyListener final {
  public:
    struct Key {
        KeySym keysym = 0;
        bool pressed = true;
        bool operator==(const Key&) const = default;
    };

    // Grabs each of `keysyms` without modifiers (Caps Lock and Num Lock off).
    MediaKeyListener(const std::string& display, const std::vector<KeySym>& keysyms)
        : display_(XOpenDisplay(display.c_str())) {
        if (display_ == nullptr) {
            return;
        }
        for (const KeySym keysym : keysyms) {
            const KeyCode keycode = XKeysymToKeycode(display_, keysym);
            if (keycode == 0) {
                missing_.push_back(keysym);
                continue;
            }
            XGrabKey(display_, keycode, 0, DefaultRootWindow(display_), 0, GrabModeAsync,
                     GrabModeAsync);
            grabbed_.push_back(keysym);
        }
        XSync(display_, 0);
    }
    ~MediaKeyListener() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    MediaKeyListener(const MediaKeyListener&) = delete;
    MediaKeyListener& operator=(const MediaKeyListener&) = delete;

    bool connected() const { return display_ != nullptr && missing_.empty(); }

    // Everything received so far, in order.
    const std::vector<Key>& keys() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != KeyPress && event.type != KeyRelease) {
                continue;
            }
            // While one of its grabs is active the listener gets every key, as a desktop's
            // daemon does; like one, it heeds only its own.
            const KeySym keysym = XLookupKeysym(&event.xkey, 0);
            if (std::find(grabbed_.begin(), grabbed_.end(), keysym) != grabbed_.end()) {
                keys_.push_back(Key{keysym, event.type == KeyPress});
            }
        }
        return keys_;
    }

    // Press-and-release pairs of `keysym` received so far; -1 when they are not whole pairs
    // in order.
    int pairsOf(KeySym keysym) {
        int pairs = 0;
        bool down = false;
        for (const Key& key : keys()) {
            if (key.keysym != keysym) {
                continue;
            }
            if (key.pressed == down) {
                return -1;
            }
            down = key.pressed;
            pairs += down ? 0 : 1;
        }
        return down ? -1 : pairs;
    }

    void clear() {
        keys();
        keys_.clear();
    }

  private:
    Display* display_;
    std::vector<KeySym> grabbed_;
    std::vector<KeySym> missing_;
    std::vector<Key> keys_;
};

}  // namespace fadewell::test
