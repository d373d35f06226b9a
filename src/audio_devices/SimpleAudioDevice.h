#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fadewell {

// Words in the names of the interface's own audio devices: such a device always counts as the
// interface.
inline constexpr std::string_view interfaceDeviceNameText = "Universal Audio";

// True when `name` contains "Universal Audio" (plain, case-sensitive).
bool isInterfaceDeviceName(std::string_view name);

// One row of the host's output device list.
struct SimpleAudioDevice {
    std::string id;          // the device's UID
    std::string name;        // the device's name as the host shows it
    bool isChecked = false;  // ticked as containing the interface

    bool operator==(const SimpleAudioDevice&) const = default;
};

// One-line forms for log lines: SimpleAudioDevice(id: "...", name: "...", isChecked: true) and a
// bracketed, comma-separated list of those.
std::string dump(const SimpleAudioDevice& device);
std::string dump(const std::vector<SimpleAudioDevice>& devices);

}  // namespace fadewell
