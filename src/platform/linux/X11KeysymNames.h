#pragma once

#include "triggers/ShortcutText.h"

namespace fadewell {

// Keysym names as Xlib knows them (XStringToKeysym, XKeysymToString); needs no display.
class X11KeysymNames final : public KeysymNames {
  public:
    std::optional<std::uint32_t> keysym(std::string_view name) const override;
    std::optional<std::string> name(std::uint32_t keysym) const override;
};

}  // namespace fadewell
