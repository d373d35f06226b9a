/*
 * Drives the monitor level in three ways: relative steps on the 0 … 1 taper scale, absolute
 * decibel levels from the presets or scripts, and the popover slider. A step first asks the output
 * routing on the calling thread. When the interface is not the default output, the step becomes a
 * system volume key. Otherwise it is posted to the main queue, where stepOnMainThread unmutes,
 * clamps and stores the position, and sendTaperedLevel sends it. Decibel requests all end in
 * setMonitorLevel, which sends only while a device with a monitor output is selected.
 */
#include "actions/VolumeControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/Commands.h"
#include "support/Text.h"

namespace fadewell {

namespace {

// The whole text as a decimal number, or nullopt.
std::optional<double> decimalNumber(std::string_view text) {
    // from_chars accepts a leading minus but not a plus, so "+3" is trimmed to "3" here; a lone
    // "+" becomes empty and is refused below.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(text.data(), last, value);
    // Text with anything left over is refused: "-20dB" stops parsing at 'd', so ptr is not last
    // and the whole argument counts as no number.
    if (text.empty() || result.ec != std::errc() || result.ptr != last) {
        return std::nullopt;
    }
    return value;
}

std::string_view presetName(VolumeControl::Preset which) {
    return which == VolumeControl::Preset::defaultVolume ? "Default volume" : "Secondary volume";
}

}  // namespace

VolumeControl::VolumeControl(ContentViewModel& model, CommandSink& engine, OutputRouting& routing,
                             KeyPoster& keys, SwitchActions& switches, MainQueue& mainQueue,
                             Log& log)
    : model_(model),
      engine_(engine),
      routing_(routing),
      keys_(keys),
      switches_(switches),
      mainQueue_(mainQueue),
      log_(log) {}

void VolumeControl::changeVolume(float delta) {
    // A non-finite step is logged and dropped before it can reach the system key or the model.
    if (!std::isfinite(delta)) {
        log_.line(cat("Ignoring a volume step that is not a number: ", delta));
        return;
    }
    if (!routing_.defaultOutputIsInterface()) {
        // Only the sign matters here; a zero delta is not greater than zero and so posts the
        // volume-down key.
        postSystemKey(keys_, delta > 0 ? MediaKey::soundUp : MediaKey::soundDown, KeyState::both);
        return;
    }
    // The model belongs to the main thread. The whole step runs there, so each step reads the
    // position the previous one left, and the unmute goes out before the level.
    mainQueue_.post([this, delta] { stepOnMainThread(delta); });
}

void VolumeControl::stepOnMainThread(float delta) {
    const DeviceState& state = model_.state();
    // With no reported taper position there is nothing to step from, so the whole step is dropped,
    // unmute included.
    if (!state.CRMonitorLevelTapered) {
        return;
    }
    if (state.deviceMute == true && state.uaDevice && state.uaDevice->monitorOutput) {
        switches_.applyMonitorMute(state.uaDevice->multiUnitOrder, *state.uaDevice->monitorOutput,
                                   false);
    }
    // The unclamped sum is logged: 0.95 + 0.1 logs 1.05, while 1.0 is stored.
    const float sum = *state.CRMonitorLevelTapered + delta;
    log_.line(formatFloat(sum));
    model_.setCRMonitorLevelTapered(std::clamp(sum, 0.0f, 1.0f));
    // Sends the value just stored, so the engine receives the clamped position.
    sendTaperedLevel();
}

void VolumeControl::sendTaperedLevel() {
    const DeviceState& state = model_.state();
    // Each of device, monitor output and taper position is needed for the command; if any is
    // missing, nothing is sent and the overlay is not requested.
    if (!state.uaDevice || !state.uaDevice->monitorOutput || !state.CRMonitorLevelTapered) {
        return;
    }
    engine_.sendCommand(commands::setMonitorLevelTapered(state.uaDevice->multiUnitOrder,
                                                         *state.uaDevice->monitorOutput,
                                                         *state.CRMonitorLevelTapered));
    model_.handleOSD(std::nullopt, std::nullopt);
}

void VolumeControl::setMonitorLevel(double decibels) {
    const DeviceState& state = model_.state();
    if (!state.uaDevice || !state.uaDevice->monitorOutput) {
        return;
    }
    engine_.sendCommand(commands::setMonitorLevel(state.uaDevice->multiUnitOrder,
                                                  *state.uaDevice->monitorOutput, decibels));
}

void VolumeControl::toggleMonitorLevel() {
    const DeviceState& state = model_.state();
    if (!state.uaDevice) {
        return;
    }
    // An unknown level counts as not at default, and the comparison is exact. A level of -20.0001
    // against a default of -20 goes to the default, not to the secondary.
    const bool atDefault = state.CRMonitorLevel && *state.CRMonitorLevel == state.defaultVolume;
    setMonitorLevel(atDefault ? state.secondaryVolume : state.defaultVolume);
}

void VolumeControl::recallVolume(Preset which) {
    const DeviceState& state = model_.state();
    if (!state.uaDevice) {
        return;
    }
    setMonitorLevel(which == Preset::defaultVolume ? state.defaultVolume : state.secondaryVolume);
}

bool VolumeControl::setVolume(double decibels) {
    // A value that is not a number fails both comparisons.
    if (!(decibels >= minimumDecibels && decibels <= maximumDecibels)) {
        return false;
    }
    log_.line("Number is inside the range");
    setMonitorLevel(decibels);
    return true;
}

bool VolumeControl::setVolumeFromText(std::string_view argument) {
    const auto value = decimalNumber(argument);
    // Unparseable text returns false without calling setVolume, so nothing is logged or sent.
    return value && setVolume(*value);
}

bool VolumeControl::editPreset(Preset which, double decibels) {
    const DeviceState& state = model_.state();
    // The current preset is read only to report it in the refusal message.
    const double current =
        which == Preset::defaultVolume ? state.defaultVolume : state.secondaryVolume;
    // A NaN fails both comparisons and is refused like an out-of-range level.
    if (!(decibels >= minimumDecibels && decibels <= maximumDecibels)) {
        log_.line(cat(presetName(which), " must lie between ", minimumDecibels, " and ",
                      maximumDecibels, " dB; keeping ", current));
        return false;
    }
    if (which == Preset::defaultVolume) {
        model_.setDefaultVolume(decibels);
    } else {
        model_.setSecondaryVolume(decibels);
    }
    // Saved only after the model holds the new preset, so the saved settings include it.
    model_.saveDeviceSettings();
    return true;
}

void VolumeControl::sliderMoved(float position) {
    if (!std::isfinite(position)) {
        return;
    }
    // Out-of-range positions are pinned, e.g. 1.2 is stored as 1.0, and then sent.
    model_.setCRMonitorLevelTapered(std::clamp(position, 0.0f, 1.0f));
    sendTaperedLevel();
}

void VolumeControl::sliderEditingChanged(bool editing) {
    model_.setHoldingVolumeSlider(editing);
}

void VolumeControl::sliderTapped(double x, double width) {
    const DeviceState& state = model_.state();
    if (!state.CRMonitorLevelTapered) {
        return;
    }
    // A track without a width (not laid out yet) has no position to tap.
    if (!(width > 0.0) || !std::isfinite(width) || !std::isfinite(x)) {
        return;
    }
    // The tap as a fraction of the track: x 150 on width 200 gives 0.75. Against a position of 0.5
    // that is one step up.
    const double tapped = x / width;
    const float step = rawValue(model_.selectedVolumeIncrement());
    // A tap exactly at the current position, or left of it, steps down.
    if (tapped > static_cast<double>(*state.CRMonitorLevelTapered)) {
        log_.line("Tap Volume Up");
        // Goes through changeVolume, so the routing check applies and a tap may become a system
        // volume key.
        changeVolume(step);
    } else {
        log_.line("Tap Volume Down");
        changeVolume(-step);
    }
}

}  // namespace fadewell
