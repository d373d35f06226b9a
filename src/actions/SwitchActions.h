#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CommandSink.h"
#include "model/ContentViewModel.h"
#include "support/Log.h"
#include "support/MainQueue.h"

namespace fadewell {

// The engine's preference file under a home folder.
std::filesystem::path enginePreferenceFile(const std::filesystem::path& home);

// A flag as the engine's preference file writes it: "true", "t", "yes", "y" (any case) are true;
// "false", "f", "no", "n" and the empty text are false; any other text is read as a decimal
// integer, true when not 0; nullopt when it is not one ("maybe").
std::optional<bool> parseFlag(std::string_view text);

// The number of alternate monitors enabled in the engine's preference file: 2 when
// "AltMonitor2Enable" is set, else 1 when "AltMonitor1Enable" is, else 0. A missing, unreadable
// or malformed file counts as none; an entry that cannot be found is logged.
int altMonitorCount(const std::filesystem::path& preferenceFile, const Log& log);

// The on/off and cycle actions on the controlled device. Each reads the model, decides the new
// value and sends one set command; only mute and mono also change the model at once (the others
// wait for the engine's report). Main thread only. Positions count from 0 in the device's lists.
class SwitchActions {
  public:
    SwitchActions(ContentViewModel& model, CommandSink& engine, MainQueue& mainQueue, Log& log,
                  std::filesystem::path enginePreferenceFile);

    // nullopt toggles. The model and the overlay change in a posted work item, with the send.
    void setMonitorMute(std::optional<bool> value);
    void setMonitorMono(std::optional<bool> value);
    // Cycles the selection from min up to the number of alternate monitors enabled in the
    // engine's preference file, never above max.
    void toggleAltMonitors();
    void toggleTalkback();
    void setInputMute(long long position, std::optional<bool> value);
    void toggleInputPhantom(long long position);
    void toggleInputType(long long position);
    // nullopt toggles between the cue's two sources.
    void setCueSource(long long position, std::optional<std::string> value);
    void toggleAuxMute(long long position);
    // `position` counts among the virtual tracks only.
    void toggleVirtualTrackMute(long long position);

    int altMonitorCount() const;

    // The mute change of setMonitorMute, done at once: the model, the overlay, then the command.
    // For callers already on the main thread that must order their own work after it (the
    // unmute before a volume step).
    void applyMonitorMute(long long device, long long output, bool mute);

  private:
    const Input* inputAt(const UADevice& device, long long position) const;

    ContentViewModel& model_;
    CommandSink& engine_;
    MainQueue& mainQueue_;
    Log& log_;
    std::filesystem::path enginePreferenceFile_;
};

}  // namespace fadewell
