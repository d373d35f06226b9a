#pragma once

#include <string_view>

#include "actions/SwitchActions.h"
#include "actions/SystemKeys.h"
#include "audio_devices/OutputRouting.h"
#include "engine/CommandSink.h"
#include "model/ContentViewModel.h"
#include "support/Log.h"
#include "support/MainQueue.h"

namespace fadewell {

// The monitor level: relative steps on the taper scale (keys, taps, scripts), absolute levels in
// decibels (the two presets, the scripted set-volume), and the popover slider. Never converts
// between the two scales; the engine reports both back. Main thread unless noted.
class VolumeControl {
  public:
    // The lowest and highest level accepted in decibels (scripts and the preset fields).
    static constexpr double minimumDecibels = -96.0;
    static constexpr double maximumDecibels = 0.0;

    enum class Preset { defaultVolume, secondaryVolume };

    VolumeControl(ContentViewModel& model, CommandSink& engine, OutputRouting& routing,
                  KeyPoster& keys, SwitchActions& switches, MainQueue& mainQueue, Log& log);

    // One step of `delta` taper units (positive is louder). Any thread: asks the output routing
    // on the calling thread and hands the volume key to the system when the interface is not the
    // default output; otherwise the step itself runs on the main thread (unmuting first).
    void changeVolume(float delta);

    // Sends the model's taper position and shows the overlay.
    void sendTaperedLevel();
    void setMonitorLevel(double decibels);
    // The secondary volume when the level is exactly the default volume, else the default.
    void toggleMonitorLevel();
    void recallVolume(Preset which);

    // The scripted "set volume to": levels in -96 ... 0 (inclusive) are sent, anything else is
    // ignored. Returns whether the level was in range.
    bool setVolume(double decibels);
    // The same for an argument given as text ("-20", "-37.5"); text that is not a number is
    // ignored.
    bool setVolumeFromText(std::string_view argument);

    // The popover's preset fields. A level outside -96 ... 0 is refused (logged, nothing kept);
    // an accepted one replaces the model's preset and is saved for the device.
    bool editPreset(Preset which, double decibels);

    // Popover slider hooks.
    void sliderMoved(float position);
    void sliderEditingChanged(bool editing);
    // A tap at `x` on a track `width` wide moves the level one step toward the tap.
    void sliderTapped(double x, double width);

  private:
    void stepOnMainThread(float delta);

    ContentViewModel& model_;
    CommandSink& engine_;
    OutputRouting& routing_;
    KeyPoster& keys_;
    SwitchActions& switches_;
    MainQueue& mainQueue_;
    Log& log_;
};

}  // namespace fadewell
