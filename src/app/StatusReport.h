#pragma once

#include <nlohmann/json.hpp>

#include "audio_devices/OutputDeviceTracker.h"
#include "model/ContentViewModel.h"
#include "plugins/PluginInventory.h"
#include "update/UpdateService.h"

namespace fadewell {

// The running Fadewell's state as one JSON object: what `fadewell-ctl status` prints and what
// scripts read over D-Bus.
struct StatusExtras {
    std::string engineAddress;
    FadewellState icon = FadewellState::disabled;
    const PluginInventory* plugins = nullptr;
    const UpdateService* update = nullptr;
    // Where the volume keys go now, when known.
    std::optional<RoutingDecision> keyRouting{};
    nlohmann::json preferences = nullptr;
};

nlohmann::json statusReport(const ContentViewModel& model, const StatusExtras& extras);

}  // namespace fadewell
