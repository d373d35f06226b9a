#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/LoginItem.h"

namespace fadewell {

// Launch at login through XDG Autostart: the entry `fadewell.desktop` in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart), which overrides a copy of the same name in the system's
// folders ($XDG_CONFIG_DIRS/autostart).
class XdgAutostartLoginItem final : public LoginItem {
  public:
    static constexpr const char* fileName = "fadewell.desktop";

    // `configHome`: $XDG_CONFIG_HOME (or ~/.config); `configDirs`: $XDG_CONFIG_DIRS in order
    // (or /etc/xdg); `executable`: the absolute path the entry starts.
    XdgAutostartLoginItem(std::filesystem::path configHome,
                          std::vector<std::filesystem::path> configDirs,
                          std::filesystem::path executable);

    // The folders from the environment ($XDG_CONFIG_HOME, $HOME, $XDG_CONFIG_DIRS).
    static XdgAutostartLoginItem fromEnvironment(std::filesystem::path executable);

    bool enabled() const override;
    Result<bool> setEnabled(bool on) override;

    std::filesystem::path userEntry() const;
    // The entry's text as written when switched on.
    std::string entryText() const;

  private:
    std::filesystem::path configHome_;
    std::vector<std::filesystem::path> configDirs_;
    std::filesystem::path executable_;
};

// One argument of an Exec line, quoted and escaped as desktop entries require (also `%`).
std::string desktopExecArgument(const std::string& argument);

// Whether a desktop entry's text starts its program at login: not Hidden=true and not
// X-GNOME-Autostart-enabled=false in its [Desktop Entry] group.
bool autostartEntryEnabled(const std::string& text);

}  // namespace fadewell
