#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/FadewellProcessTest.h"
#include "common/PrivatePulseAudio.h"
#include "common/PrivateXvfb.h"
#include "common/TemporaryFolder.h"

namespace fadewell::test {

// The sinks of a machine playing through the interface, and of one playing through its own
// speakers.
inline const std::vector<NullSink> interfaceIsDefault{{"ua", "Universal Audio Thunderbolt"},
                                                      {"speakers", "Built-in Speakers"}};
inline const std::vector<NullSink> speakersAreDefault{{"speakers", "Built-in Speakers"},
                                                      {"ua", "Universal Audio Thunderbolt"}};

// The frame "unmute input number 2" sends on the simulator's Apollo Twin X. Its second analog
// input is never muted in these tests, so the command changes nothing, and its frame marks the
// end of whatever Fadewell sent before it.
inline const std::string markerPhrase = "unmute input number 2";
inline const std::string markerFrame = "set /devices/0/inputs/1/Mute/value/ false";

// The selected device's input with that engine number, or null.
inline const nlohmann::json* inputNumbered(const nlohmann::json& status, int number) {
    const auto& device = status["selectedDevice"];
    if (!device.is_object() || !device["inputs"].is_array()) {
        return nullptr;
    }
    for (const auto& input : device["inputs"]) {
        if (input["number"] == number) {
            return &input;
        }
    }
    return nullptr;
}

// Fadewell against the engine simulator, with a home and settings folder of the test's own.
class EndToEndTest : public FadewellProcessTest {
  protected:
    std::filesystem::path home() const { return scratch_ / "home"; }

    // The engine's preference file with the two alternate-monitor switches.
    void writeEnginePreferences(bool altMonitor1, bool altMonitor2) const {
        const auto folder = home() / "Library/Preferences/Universal Audio";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "UA Mixer Engine.ini")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
            << "  <VALUE name=\"AltMonitor1Enable\" val=\"" << (altMonitor1 ? 1 : 0) << "\"/>\n"
            << "  <VALUE name=\"AltMonitor2Enable\" val=\"" << (altMonitor2 ? 1 : 0) << "\"/>\n"
            << "</PROPERTIES>\n";
    }
    void removeEnginePreferences() const {
        std::filesystem::remove(home() / "Library/Preferences/Universal Audio/UA Mixer Engine.ini");
    }

    // `pulseServer`: PULSE_SERVER for Fadewell; nullopt leaves it unset.
    std::map<std::string, std::string> fadewellEnvironment(
        const SimulatorProcess& sim, const std::optional<std::string>& pulseServer) const {
        auto env = environment(sim);
        std::filesystem::create_directories(home());
        env["HOME"] = home().string();
        if (pulseServer) {
            env["PULSE_SERVER"] = *pulseServer;
        }
        return env;
    }

    // Starts `fadewell --headless` (no display, unless `display` is given).
    std::unique_ptr<ChildProcess> startFadewell(
        const SimulatorProcess& sim, const std::optional<std::string>& pulseServer,
        std::vector<std::string> arguments = {},
        const std::optional<std::string>& display = std::nullopt) const {
        auto env = fadewellEnvironment(sim, pulseServer);
        std::vector<std::string> unset{"DISPLAY"};
        if (display) {
            env["DISPLAY"] = *display;
            unset.clear();
        }
        if (!pulseServer) {
            unset.push_back("PULSE_SERVER");
        }
        arguments.insert(arguments.begin(), "--headless");
        return std::make_unique<ChildProcess>(fadewellBinary, std::move(arguments), env, unset);
    }

    // The status once the device is selected and the values the tests touch are known. The
    // model's inputs are the analog ones and the virtual tracks.
    nlohmann::json statusWhenReady() const {
        return statusWhen([](const nlohmann::json& s) {
            if (!s["selectedDevice"].is_object()) {
                return false;
            }
            const auto& device = s["selectedDevice"];
            const auto& values = s["values"];
            for (const char* value : {"CRMonitorLevel", "CRMonitorLevelTapered", "deviceMute",
                                      "deviceMono", "talkbackOn"}) {
                if (values[value].is_null()) {
                    return false;
                }
            }
            for (const int number : {0, 1, 12}) {
                const auto* found = inputNumbered(s, number);
                if (found == nullptr || (*found)["mute"].is_null()) {
                    return false;
                }
            }
            return !(*inputNumbered(s, 0))["phantom"].is_null() && !device["cues"].empty() &&
                   !device["cues"][0]["source"].is_null() && !device["auxs"].empty() &&
                   !device["auxs"][0]["mute"].is_null();
        });
    }

    // Runs `fadewell-ctl words…` and then the marker; the frames the engine received from the
    // first up to and including the marker's. Clears the simulator's frames first unless told
    // to keep them.
    std::vector<std::string> framesOf(SimulatorProcess& sim, const std::vector<std::string>& words,
                                      int expectedExitCode = 0, bool clearFirst = true) {
        if (clearFirst) {
            sim.clearFrames();
        }
        const auto result = ctl(words);
        EXPECT_EQ(result.exitCode, expectedExitCode) << result.output;
        lastCtlOutput_ = result.output;
        const auto marker = ctl({markerPhrase});
        EXPECT_EQ(marker.exitCode, 0) << marker.output;
        EXPECT_TRUE(sim.waitForFrame(markerFrame, 10s)) << "the marker never arrived";
        auto frames = sim.frames();
        const auto end = std::find(frames.begin(), frames.end(), markerFrame);
        frames.erase(end == frames.end() ? end : end + 1, frames.end());
        return frames;
    }

    std::string lastCtlOutput_;
};

// Splits a phrase at blanks, as a shell would split unquoted words.
inline std::vector<std::string> words(const std::string& phrase) {
    std::vector<std::string> result;
    std::istringstream in(phrase);
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

}  // namespace fadewell::test
