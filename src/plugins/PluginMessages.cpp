/*
 * Decodes engine replies on the calling thread and hands only finished values to the main queue,
 * so only posted work touches the inventory. A decoding error is returned to the caller and
 * nothing is posted.
 */
#include "plugins/PluginMessages.h"

#include <nlohmann/json.hpp>

namespace fadewell {

PluginMessages::PluginMessages(PluginInventory& inventory, MainQueue& mainQueue, const Log& log,
                               AaxFolders folders)
    : inventory_(inventory), mainQueue_(mainQueue), log_(log), folders_(std::move(folders)) {}

std::optional<std::string> PluginMessages::pluginList(const nlohmann::json& message) {
    auto list = decodePluginsJSON(message);
    if (!list) {
        return list.error();
    }
    mainQueue_.post([&inventory = inventory_, children = std::move(list).value().data] {
        inventory.handlePluginList(children);
    });
    return std::nullopt;
}

std::optional<std::string> PluginMessages::pluginReply(
    const nlohmann::json& message, const std::vector<std::string>& pathComponents) {
    auto plugin = decodePluginJSON(message, folders_, log_);
    if (!plugin) {
        return plugin.error();
    }
    // The record and the path components are captured by value because the posted work runs later,
    // while the caller's vector is only borrowed for this call.
    mainQueue_.post([&inventory = inventory_, record = std::move(plugin).value(),
                     path = pathComponents] { inventory.handlePluginReply(record, path); });
    return std::nullopt;
}

}  // namespace fadewell
