/*
 * Implements the Controls interface for widget tests, with public fields standing in for
 * application state. Each getter returns its field as the test left it, each action appends one
 * text line to calls and returns a fixed or test-chosen outcome, and announce() pushes a change
 * through the same Announcer that subscribe() hands out. A widget that rereads state on a change
 * therefore sees whatever the test set before announcing.
 */
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/Controls.h"

namespace fadewell::test {

// Controls for widget tests: state is set by the test, every call is recorded as one line
// ("sliderMoved 0.5", "bindShortcut volumeUp 65362 4") and changes are announced on demand.
class FakeControls final : public Controls {
  public:
    // State the widgets read; tests change it, then call announce().
    DeviceState state;
    FadewellState icon = FadewellState::disabled;
    std::optional<std::string> name;
    bool osd = true;
    VolumeIncrement increment = VolumeIncrement::large;
    bool functionKeys = false;
    bool loginItem = false;
    // std::less<> makes the map transparent, so shortcutText and shortcut can look up a
    // string_view without building a string.
    std::map<std::string, Shortcut, std::less<>> shortcuts;
    std::vector<AudioDeviceRow> devices;
    std::vector<ScriptExampleRow> examples;
    PluginsView pluginsView;
    bool offered = false;
    std::optional<RequestOutcome> outcome;
    // bindShortcut returns this as is on every call, so a test can set it to choose what a bind
    // reports.
    BindOutcome nextBindOutcome{true, std::nullopt, ""};
    // Returned by setPresetVolume, letting a test make a preset be rejected.
    bool presetAccepted = true;

    // One line per action in call order; getters record nothing.
    std::vector<std::string> calls;

    // Nothing announces by itself: subscribers hear of a change only when the test calls this
    // after changing state.
    void announce(ControlsChange::What what, std::string key = {}) {
        changes_.announce(ControlsChange{what, std::move(key)});
    }

    const DeviceState& deviceState() const override { return state; }
    FadewellState iconState() const override { return icon; }
    std::optional<std::string> deviceName() const override { return name; }
    bool onScreenVolumeDisplay() const override { return osd; }
    VolumeIncrement volumeIncrement() const override { return increment; }
    bool functionKeysAssigned() const override { return functionKeys; }
    bool launchAtLogin() const override { return loginItem; }
    // Formats as "key " plus the keysym in decimal, so keysym 65362 shows as "key 65362"; an
    // unbound name gives nullopt.
    std::optional<std::string> shortcutText(std::string_view n) const override {
        auto found = shortcuts.find(n);
        if (found == shortcuts.end())
            return std::nullopt;
        return "key " + std::to_string(found->second.x11Keysym);
    }
    std::optional<Shortcut> shortcut(std::string_view n) const override {
        auto found = shortcuts.find(n);
        if (found == shortcuts.end())
            return std::nullopt;
        return found->second;
    }
    // Collects every name whose shortcut equals s, in the map's sorted name order, so several
    // names bound to one key all come back.
    std::vector<std::string> namesBoundTo(const Shortcut& s) const override {
        std::vector<std::string> names;
        for (const auto& [n, bound] : shortcuts)
            if (bound == s)
                names.push_back(n);
        return names;
    }
    std::vector<AudioDeviceRow> audioDevices() const override { return devices; }
    std::vector<ScriptExampleRow> scriptExamples() const override { return examples; }
    PluginsView plugins() const override { return pluginsView; }
    bool updateOffered() const override { return offered; }
    std::optional<RequestOutcome> lastOutcome() const override { return outcome; }
    // Fixed values let tests compare exact text.
    std::string version() const override { return "9.8.7"; }
    std::string statusJSON() const override { return "{}"; }
    std::string shortcutListJSON() const override { return "[]"; }
    // Only empty text fails; otherwise the keysym is the first character's code and the modifiers
    // are 0, so "a" gives keysym 97.
    Result<Shortcut> parseShortcutText(std::string_view text) const override {
        if (text.empty()) {
            return Error{"empty"};
        }
        return Shortcut{static_cast<std::uint32_t>(text.front()), 0};
    }

    Subscription subscribe(std::function<void(const ControlsChange&)> listener) override {
        return changes_.subscribe(std::move(listener));
    }

    // num() uses stream formatting, so 0.5 is recorded as "sliderMoved 0.5" and 1.0 as
    // "sliderMoved 1".
    void sliderMoved(float position) override { record("sliderMoved " + num(position)); }
    void sliderEditingChanged(bool editing) override {
        record(std::string("sliderEditingChanged ") + (editing ? "true" : "false"));
    }
    void sliderTapped(double x, double width) override {
        record("sliderTapped " + num(x) + " " + num(width));
    }
    bool setPresetVolume(VolumePresetKind which, double decibels) override {
        record("setPresetVolume " + preset(which) + " " + num(decibels));
        return presetAccepted;
    }
    void recallVolume(VolumePresetKind which) override { record("recallVolume " + preset(which)); }
    void toggleMute() override { record("toggleMute"); }
    void setSurround(bool on) override {
        record(std::string("setSurround ") + (on ? "on" : "off"));
    }
    // Reports success only while an update is offered, reusing the offered field.
    bool openUpdateDownload() override {
        record("openUpdateDownload");
        return offered;
    }
    void checkForUpdate() override { record("checkForUpdate"); }
    void openPreferences() override { record("openPreferences"); }
    void togglePopover() override { record("togglePopover"); }
    void quit() override { record("quit"); }
    void stepVolume(bool up) override { record(std::string("stepVolume ") + (up ? "up" : "down")); }
    void setLaunchAtLogin(bool on) override {
        record(std::string("setLaunchAtLogin ") + (on ? "on" : "off"));
    }
    void setOnScreenVolumeDisplay(bool on) override {
        record(std::string("setOnScreenVolumeDisplay ") + (on ? "on" : "off"));
    }
    void setVolumeIncrement(VolumeIncrement inc) override {
        // Recorded by the enum's integer value, not by its name.
        record("setVolumeIncrement " + std::to_string(static_cast<int>(inc)));
    }
    void setFunctionKeys(bool on) override {
        record(std::string("setFunctionKeys ") + (on ? "on" : "off"));
    }
    BindOutcome bindShortcut(std::string_view n, const Shortcut& s) override {
        // The keysym and then the modifiers are written as decimal numbers.
        record("bindShortcut " + std::string(n) + " " + std::to_string(s.x11Keysym) + " " +
               std::to_string(s.x11Modifiers));
        return nextBindOutcome;
    }
    void unbindShortcut(std::string_view n) override { record("unbindShortcut " + std::string(n)); }
    void resetAllShortcuts() override { record("resetAllShortcuts"); }
    void setRecordingShortcut(bool recording) override {
        record(std::string("setRecordingShortcut ") + (recording ? "true" : "false"));
    }
    void setAudioDeviceChecked(std::string_view uid, bool checked) override {
        record("setAudioDeviceChecked " + std::string(uid) + (checked ? " true" : " false"));
    }
    void refreshAllAudioDevices() override { record("refreshAllAudioDevices"); }
    void scanPlugins() override { record("scanPlugins"); }
    // Both arrange calls record themselves and succeed with true; runScript likewise always
    // returns "ok".
    Result<bool> arrangeAAXPlugins(bool arrange) override {
        record(std::string("arrangeAAXPlugins ") + (arrange ? "true" : "false"));
        return true;
    }
    Result<bool> arrangeLogicPlugins(bool arrange) override {
        record(std::string("arrangeLogicPlugins ") + (arrange ? "true" : "false"));
        return true;
    }
    Result<std::string> runScript(std::string_view phrase) override {
        record("runScript " + std::string(phrase));
        return std::string("ok");
    }

  private:
    void record(std::string call) { calls.push_back(std::move(call)); }
    // Default stream precision keeps at most six significant digits, so tiny float rounding in a
    // slider position does not show in the line.
    static std::string num(double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    static std::string preset(VolumePresetKind which) {
        // Every kind other than defaultVolume is recorded as "secondary".
        return which == VolumePresetKind::defaultVolume ? "default" : "secondary";
    }

    // Shared by subscribe() and announce(), so an announced change reaches every listener that
    // subscribed.
    Announcer<ControlsChange> changes_;
};

}  // namespace fadewell::test
