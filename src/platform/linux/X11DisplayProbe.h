#pragma once

#include <optional>
#include <string>

namespace fadewell {

// What the desktop front end needs to know about an X display before it starts: whether it can
// be opened at all, and whether a compositing manager runs on it (translucent windows are drawn
// as such only then).
struct X11DisplayFacts {
    bool reachable = false;
    bool compositor = false;
};

// Opens `displayName` (or $DISPLAY when empty) on a connection of its own, looks, and closes it.
X11DisplayFacts probeX11Display(const std::optional<std::string>& displayName = std::nullopt);

}  // namespace fadewell
