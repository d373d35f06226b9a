/*
 * Builds the JSON status object from the model's DeviceState plus extras the caller supplies.
 * statusReport lists a short summary of every device, then a full report of the selected device
 * with its inputs, cues, auxes and surround options, then the current values and presets. It adds
 * the plugins, preferences, key routing and update sections only when their extras are present.
 * Optional values are written as JSON null rather than left out, so readers find the same keys in
 * each section.
 */
#include "app/StatusReport.h"

namespace fadewell {

namespace {

template <class T>
nlohmann::json optionalValue(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// This is the short form used in the top-level devices list; the selected device's report starts
// from it and adds keys.
nlohmann::json deviceSummary(const UADevice& device) {
    return {
        {"name", device.deviceName},
        {"type", device.deviceTypeID},
        {"deviceNumber", device.multiUnitOrder},
        {"hardwareId", device.deviceHwID},
        {"online", device.deviceOnline},
    };
}

nlohmann::json inputReport(const Input& input) {
    return {
        {"number", optionalValue(input.InputPath)},
        {"ioType", optionalValue(input.IOTypeValue)},
        {"ioTypes", optionalValue(input.IOTypeValues)},
        {"ioTypeEnabled", optionalValue(input.IOTypeEnabled)},
        {"mute", optionalValue(input.Mute)},
        {"phantom", optionalValue(input.phantomValue)},
        {"phantomEnabled", optionalValue(input.phantomEnabled)},
    };
}

nlohmann::json cueReport(const Output& cue) {
    return {
        {"number", optionalValue(cue.OutputPath)},
        {"source", optionalValue(cue.MixInSourceValue)},
        {"sources", optionalValue(cue.MixInSourceValues)},
    };
}

nlohmann::json selectedDeviceReport(const UADevice& device) {
    nlohmann::json report = deviceSummary(device);
    report["monitorOutput"] = optionalValue(device.monitorOutput);
    report["isMultiUnitMonitor"] = device.isMultiUnitMonitor;
    // altMonSelection is an object with min, max and value, or null when the device has none.
    if (device.altMonSelection) {
        report["altMonSelection"] = {{"min", device.altMonSelection->min},
                                     {"max", device.altMonSelection->max},
                                     {"value", device.altMonSelection->value}};
    } else {
        report["altMonSelection"] = nullptr;
    }
    report["surroundOptions"] = nlohmann::json::array();
    // A missing option list reports as an empty array, not null, unlike the other optionals here.
    for (const auto& option : device.surroundOptions.value_or(std::vector<SurroundOption>{})) {
        report["surroundOptions"].push_back(option.title);
    }
    report["surroundMaxSpansSetup"] = optionalValue(device.surroundMaxSpansSetup);
    report["inputs"] = nlohmann::json::array();
    for (const auto& input : device.inputs) {
        report["inputs"].push_back(inputReport(input));
    }
    report["cues"] = nlohmann::json::array();
    for (const auto& cue : device.cues) {
        report["cues"].push_back(cueReport(cue));
    }
    report["auxs"] = nlohmann::json::array();
    // Auxes are numbered by their position in the list, starting at 0, not by a path field as
    // inputs and cues are.
    for (std::size_t i = 0; i < device.auxs.size(); ++i) {
        report["auxs"].push_back({{"number", i}, {"mute", optionalValue(device.auxs[i].Mute)}});
    }
    return report;
}

nlohmann::json pluginReport(const PluginInventory& plugins) {
    nlohmann::json counts = nlohmann::json::array();
    // Each labelled row becomes an object with label and count, in the order labelledRows returns.
    for (const auto& [label, count] : plugins.counts().labelledRows()) {
        counts.push_back({{"label", label}, {"count", count}});
    }
    // The scan status is read once and rendered three ways, so status, statusText and colour
    // describe the same status.
    const auto status = plugins.pluginsScanStatus();
    return {
        {"status", caseName(status)},
        {"statusText", statusText(status)},
        {"colour", colourName(statusColour(status))},
        {"errorDescription", plugins.scanErrorDescription()},
        {"UADMostLikelyAvailable", plugins.UADMostLikelyAvailable()},
        {"unavailableFolderPathExists", plugins.unavailableFolderPathExists()},
        {"totalNumberOfPlugins", plugins.totalNumberOfPlugins()},
        {"canArrange", plugins.canArrange()},
        {"counts", counts},
    };
}

}  // namespace

nlohmann::json statusReport(const ContentViewModel& model, const StatusExtras& extras) {
    const DeviceState& state = model.state();
    nlohmann::json devices = nlohmann::json::array();
    for (const auto& device : state.uaDevices) {
        devices.push_back(deviceSummary(device));
    }
    // selectedDevice is null when no device is selected. The values section always has all five
    // keys, with null where a value is unknown.
    nlohmann::json report = {
        {"connection",
         {{"connected", state.connectedToServer}, {"engineAddress", extras.engineAddress}}},
        {"engineVersion", optionalValue(state.uaVersion)},
        {"devices", devices},
        {"numberOfDevices", state.numberOfDevices},
        {"selectedDevice",
         state.uaDevice ? selectedDeviceReport(*state.uaDevice) : nlohmann::json(nullptr)},
        {"values",
         {{"CRMonitorLevel", optionalValue(state.CRMonitorLevel)},
          {"CRMonitorLevelTapered", optionalValue(state.CRMonitorLevelTapered)},
          {"deviceMute", optionalValue(state.deviceMute)},
          {"deviceMono", optionalValue(state.deviceMono)},
          {"talkbackOn", optionalValue(state.talkbackOn)}}},
        {"presets",
         {{"defaultVolume", state.defaultVolume},
          {"secondaryVolume", state.secondaryVolume},
          {"surroundSupport", state.surroundSupport}}},
        {"noDeviceLabel", state.noDeviceLabel},
        {"unsupportedDeviceFound", state.unSupportedUADeviceFound},
        {"icon", std::string(toString(extras.icon))},
    };
    // Each optional section is left out entirely when its extra is absent: a null plugins or
    // update pointer, null preferences, or no routing decision.
    if (extras.plugins != nullptr) {
        report["plugins"] = pluginReport(*extras.plugins);
    }
    if (!extras.preferences.is_null()) {
        report["preferences"] = extras.preferences;
    }
    if (extras.keyRouting) {
        report["keyRouting"] = {{"defaultOutput", optionalValue(extras.keyRouting->defaultOutput)},
                                {"volumeKeysGoToInterface", extras.keyRouting->toInterface},
                                {"reason", extras.keyRouting->reason}};
    }
    if (extras.update != nullptr) {
        report["update"] = extras.update->update();
        report["downloadLinkVisible"] = extras.update->downloadLinkVisible();
    }
    return report;
}

}  // namespace fadewell
