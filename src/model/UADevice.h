#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/Records.h"
#include "support/Result.h"

namespace fadewell {

// The alternate-monitor range and the current selection. Only `value` changes after decoding.
struct AltMonSelection {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t value = 0;

    bool operator==(const AltMonSelection&) const = default;
};

// One aux bus; its mute is absent until the engine reports it.
struct Aux {
    std::optional<bool> Mute;

    bool operator==(const Aux&) const = default;
};

// One surround preset. The numbers are texts because they only ever go into command paths.
struct SurroundOption {
    std::string title;
    std::string virtualInput;  // "virtual" in the preset table; a C++ keyword
    std::string send;
    std::string cue;
    std::string cueValue;
    std::optional<std::string> cueOutputDestinationValue;
    std::optional<std::string> talkbackInput;

    bool operator==(const SurroundOption&) const = default;
};

// One audio interface as the engine reports it. A value record: the device list and the
// controlled device are separate copies.
struct UADevice {
    std::int64_t deviceHwID = 0;
    bool deviceOnline = false;
    std::string deviceName;
    std::int64_t multiUnitOrder = 0;  // also the device number in every per-device command
    std::string deviceTypeID;
    std::optional<AltMonSelection> altMonSelection;
    bool isMultiUnitMonitor = false;
    std::optional<long long> monitorOutput;
    std::optional<std::string> surroundMaxSpansSetup;
    std::optional<std::vector<SurroundOption>> surroundOptions;
    std::vector<Input> inputs;  // sorted by InputPath (absent counts as 0)
    std::vector<Output> cues;   // sorted by OutputPath (absent counts as 0)
    std::vector<Aux> auxs = std::vector<Aux>(2);

    // From a device message (/devices/{N}): data.properties with the required DeviceHwID,
    // DeviceOnline, DeviceName, MultiUnitOrder and DeviceTypeID objects, each with a strictly
    // typed "value", and the optional AltMonSelection object (kept only when its min, max and
    // value all read as integers). The surround fields follow from deviceTypeID.
    static Result<UADevice> decode(const nlohmann::json& message);

    // Appends, then sorts by number (stable, so equal numbers keep their arrival order).
    void insertInput(Input input);
    void insertCue(Output cue);

    bool operator==(const UADevice&) const = default;
};

// The span count and presets of the models that support the surround set-up; nullopt for every
// other model (exact, case-sensitive comparison).
std::optional<std::string> surroundMaxSpansSetupFor(std::string_view deviceTypeID);
std::optional<std::vector<SurroundOption>> surroundOptionsFor(std::string_view deviceTypeID);

// Every unsubscribe command for what discovery subscribed on `device`, in sending order
// (monitor output, inputs with a number, cues with a number, device-wide values).
std::vector<std::string> unsubscriptionCommands(const UADevice& device);

std::string dump(const AltMonSelection& record);
std::string dump(const Aux& record);
std::string dump(const SurroundOption& record);
std::string dump(const UADevice& record);

}  // namespace fadewell
