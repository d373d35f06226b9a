/*
 * Matches interface device names and renders devices as one-line log text; the list form joins
 * each device's text with ", " inside brackets.
 */
#include "audio_devices/SimpleAudioDevice.h"

#include "model/Records.h"
#include "support/Text.h"

namespace fadewell {

bool isInterfaceDeviceName(std::string_view name) {
    return name.find(interfaceDeviceNameText) != std::string_view::npos;
}

std::string dump(const SimpleAudioDevice& device) {
    return cat("SimpleAudioDevice(id: ", dump_text::quotedText(device.id),
               ", name: ", dump_text::quotedText(device.name), ", isChecked: ", device.isChecked,
               ")");
}

std::string dump(const std::vector<SimpleAudioDevice>& devices) {
    std::string out = "[";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // The separator goes before every element but the first, so an empty list prints "[]".
        if (i > 0) {
            out += ", ";
        }
        out += dump(devices[i]);
    }
    out += ']';
    return out;
}

}  // namespace fadewell
