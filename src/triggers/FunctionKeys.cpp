/*
 * Turns the function-key preference into shortcut bindings. A toggle arrives through
 * assignFunctionToSystemChanged, which records the value in the model and hands it to
 * applyFunctionKeyAssignment. That method reads the keyboard mode, then either binds each entry of
 * functionKeyTable with no modifiers or clears the eight shortcut names, and finally writes the
 * model's flag to the settings store. revalidateFunctionKeyAssignment and resetAllShortcuts keep
 * the model's flag in step when the keyboard or the registry changes behind it. The model's flag
 * is the shared state, and storeAssignment writes whatever it holds at the moment it is called.
 */
#include "triggers/FunctionKeys.h"

#include <variant>

#include "settings/SettingsKeys.h"
#include "support/Text.h"
#include "triggers/Shortcut.h"

namespace fadewell {

FunctionKeys::FunctionKeys(ContentViewModel& model, ShortcutRegistry& shortcuts,
                           SettingsStore& defaults, const FKeyManager& keyboard,
                           AlertPresenter& alerts, AppErrorManager& errors, const Log& log)
    : model_(model),
      shortcuts_(shortcuts),
      defaults_(defaults),
      keyboard_(keyboard),
      alerts_(alerts),
      errors_(errors),
      log_(log) {}

Alert FunctionKeys::beforeYouProceedAlert() {
    return Alert{
        "Before you proceed",
        "In order to use this feature, please Make sure that your keyboard sends F1, F2, etc. as "
        "standard function keys: turn on its Fn Lock, or for a keyboard driven by hid_apple run "
        "\"echo 2 | sudo tee /sys/module/hid_apple/parameters/fnmode\".",
        {"Cancel"},
        Alert::Style::warning};
}

void FunctionKeys::assignFunctionToSystemChanged(bool on) {
    model_.setAssignFunctionToSystem(on);
    log_.line(cat("New value of assignFunctionToSystem is: ", on));
    applyFunctionKeyAssignment(on);
}

void FunctionKeys::applyFunctionKeyAssignment(bool on) {
    if (on) {
        const FKeyModeReading reading = keyboard_.mode();
        // This path returns before storeAssignment, so the stored setting keeps its earlier value
        // while the model shows off.
        if (const auto* failure = std::get_if<FKeyManagerFailure>(&reading)) {
            // Nothing was bound: the preference must not show on if the report returns.
            model_.setAssignFunctionToSystem(false);
            errors_.reportFatal(failure->description);
            return;
        }
        // Any mode other than function keys refuses. The model is reset after the alert is
        // presented, and storeAssignment below then stores false.
        if (description(std::get<FKeyMode>(reading)) != "Function keys") {
            alerts_.present(beforeYouProceedAlert());
            model_.setAssignFunctionToSystem(false);
        } else {
            for (const FunctionKeyBinding& binding : functionKeyTable) {
                shortcuts_.bindShortcut(binding.shortcutName, Shortcut{binding.keysym, 0});
            }
        }
    } else {
        shortcuts_.resetShortcuts(functionKeyShortcutNames);
    }
    storeAssignment();
}

void FunctionKeys::revalidateFunctionKeyAssignment() {
    if (!model_.assignFunctionToSystem()) {
        return;
    }
    const FKeyModeReading reading = keyboard_.mode();
    if (const auto* failure = std::get_if<FKeyManagerFailure>(&reading)) {
        errors_.reportFatal(failure->description);
        return;
    }
    // Only a media-keys reading turns the assignment off. The flag is cleared first; the apply
    // call then resets the names and stores the now-false flag.
    if (description(std::get<FKeyMode>(reading)) == "Media keys") {
        log_.line("Turning function keys off");
        model_.setAssignFunctionToSystem(false);
        applyFunctionKeyAssignment(false);
    }
}

bool FunctionKeys::resetAllShortcuts() {
    if (!shortcuts_.resetAllShortcuts()) {
        return false;
    }
    // Only the model's flag changes here; this method does not write the stored setting.
    model_.setAssignFunctionToSystem(false);
    return true;
}

void FunctionKeys::storeAssignment() {
    defaults_.set(settings_keys::assignFunctionToSystem.name, model_.assignFunctionToSystem());
}

}  // namespace fadewell
