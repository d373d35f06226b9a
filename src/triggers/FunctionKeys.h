#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/ContentViewModel.h"
#include "settings/SettingsStore.h"
#include "support/AlertPresenter.h"
#include "support/AppErrorManager.h"
#include "support/Log.h"
#include "triggers/FunctionKeyMode.h"
#include "triggers/ShortcutRegistry.h"

namespace fadewell {

// One function key the assignment binds: the key's name, its X11 keysym and the shortcut name it
// is bound to, with no modifiers.
struct FunctionKeyBinding {
    std::string_view key;
    std::uint32_t keysym = 0;
    std::string_view shortcutName;
};

// The bindings, in the order they are made.
inline constexpr std::array<FunctionKeyBinding, 8> functionKeyTable{{
    {"F1", 0xFFBE, "brightnessDown"},
    {"F2", 0xFFBF, "brightnessUp"},
    {"F7", 0xFFC4, "mediaBack"},
    {"F8", 0xFFC5, "mediaPlay"},
    {"F9", 0xFFC6, "mediaForward"},
    {"F10", 0xFFC7, "toggleMute"},
    {"F11", 0xFFC8, "volumeDown"},
    {"F12", 0xFFC9, "volumeUp"},
}};

// The names turning the assignment off clears, in that order. Bindings the user made for them in
// a recorder go too.
inline constexpr std::array<std::string_view, 8> functionKeyShortcutNames{
    "brightnessDown", "brightnessUp", "mediaBack",  "mediaPlay",
    "mediaForward",   "volumeDown",   "toggleMute", "volumeUp"};

// The preference "Assign Function Keys as Media Keys": binds F1, F2 and F7 to F12 to the media
// shortcuts while the keyboard delivers them as plain function keys. Main thread only.
class FunctionKeys final {
  public:
    FunctionKeys(ContentViewModel& model, ShortcutRegistry& shortcuts, SettingsStore& defaults,
                 const FKeyManager& keyboard, AlertPresenter& alerts, AppErrorManager& errors,
                 const Log& log);

    // The refusal shown when the keyboard sends media keys: one "Cancel" button.
    static Alert beforeYouProceedAlert();

    // The preference toggle changed: takes the value, logs it, applies it.
    void assignFunctionToSystemChanged(bool on);

    // On: binds the table when the keyboard delivers function keys, else shows the refusal and
    // turns the preference off. Off: clears the eight names. Either way stores the preference.
    // A mode that cannot be read is fatal.
    void applyFunctionKeyAssignment(bool on);

    // Before the preferences open: an assignment left on while the keyboard went back to media
    // keys is turned off. A mode that cannot be read is fatal.
    void revalidateFunctionKeyAssignment();

    // "Reset all Shortcuts": the registry asks and clears; when it did, the preference shows off.
    // Returns whether it was done.
    bool resetAllShortcuts();

  private:
    void storeAssignment();

    ContentViewModel& model_;
    ShortcutRegistry& shortcuts_;
    SettingsStore& defaults_;
    const FKeyManager& keyboard_;
    AlertPresenter& alerts_;
    AppErrorManager& errors_;
    const Log& log_;
};

}  // namespace fadewell
