#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "plugins/AaxFolders.h"
#include "plugins/PluginInventory.h"
#include "support/Log.h"
#include "support/MainQueue.h"

namespace fadewell {

// The reading-thread half of the plug-in scan: decodes the engine's plug-in replies (with the
// bundle checks) and posts them to the inventory on the main queue, in arrival order.
class PluginMessages final {
  public:
    PluginMessages(PluginInventory& inventory, MainQueue& mainQueue, const Log& log,
                   AaxFolders folders = {});

    // The "/plugins" list reply. Returns the decoding error (nothing posted), or nullopt.
    std::optional<std::string> pluginList(const nlohmann::json& message);
    // A "/plugins/N" reply with its path components. Returns the decoding error, or nullopt.
    std::optional<std::string> pluginReply(const nlohmann::json& message,
                                           const std::vector<std::string>& pathComponents);

  private:
    PluginInventory& inventory_;
    MainQueue& mainQueue_;
    const Log& log_;
    const AaxFolders folders_;
};

}  // namespace fadewell
