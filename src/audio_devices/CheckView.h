#pragma once

#include <string>

#include "audio_devices/SimpleAudioDevice.h"
#include "settings/SettingsStore.h"
#include "support/Log.h"

namespace fadewell {

// One row of the preferences' device list: a tick box and the device name. The row keeps its
// own tick until the list is rebuilt. Main thread only.
class CheckView {
  public:
    CheckView(Log& log, SettingsStore& defaults, const SimpleAudioDevice& device)
        : log_(log),
          defaults_(defaults),
          isChecked_(device.isChecked),
          name_(device.name),
          uid_(device.id) {}

    bool isChecked() const { return isChecked_; }
    const std::string& name() const { return name_; }
    const std::string& uid() const { return uid_; }
    // The interface's own devices always count, so their box cannot be changed.
    bool isEnabled() const { return !isInterfaceDeviceName(name_); }

    // The box was clicked: flips the tick and stores [name, tick] under the row's UID in
    // "savedAudioDevices", keeping every other entry.
    void toggleChecked();

  private:
    Log& log_;
    SettingsStore& defaults_;
    bool isChecked_;
    std::string name_;
    std::string uid_;
};

}  // namespace fadewell
