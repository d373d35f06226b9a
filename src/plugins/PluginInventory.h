#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/CommandSink.h"
#include "plugins/PluginJSON.h"
#include "plugins/PluginsScanStatus.h"
#include "support/Announcer.h"
#include "support/Log.h"
#include "support/Result.h"

namespace fadewell {

// The counts the Plugins page shows, recomputed whenever the inventory changes.
struct PluginCounts {
    std::int64_t total = 0;         // "Total Plugins:"
    std::int64_t available = 0;     // "Available Plugins:"   demoing
    std::int64_t unavailable = 0;   // "Unavailable Plugins:" not demoing
    std::int64_t usedFolder = 0;    // "Plugins Folder:"      used only
    std::int64_t unusedFolder = 0;  // "Plug-Ins (Unused):"   unused only
    std::int64_t bothFolders = 0;   // "Both Folders:"
    std::int64_t missingFiles = 0;  // "Missing Files:"       neither

    bool operator==(const PluginCounts&) const = default;

    // The page's rows in order: label and value.
    std::vector<std::pair<std::string_view, std::int64_t>> labelledRows() const;
};

// The plug-in fields of the central model and the scan that fills them. Every method runs on the
// main thread; the engine reading thread only decodes replies (decodePluginJSON) and posts them.
class PluginInventory final {
  public:
    enum class Field {
        pluginsDict,
        totalNumberOfPlugins,
        pluginsScanStatus,
        scanErrorDescription,
        unavailableFolderPathExists,
        UADMostLikelyAvailable,
        canArrange,
    };
    using Dict = std::map<std::string, PluginJSON>;

    PluginInventory(CommandSink& engine, const Log& log);

    PluginInventory(const PluginInventory&) = delete;
    PluginInventory& operator=(const PluginInventory&) = delete;

    // Tells `listener` of each field that changed (only when its value actually changed), in
    // order, until the subscription ends.
    [[nodiscard]] Subscription subscribe(std::function<void(const Field&)> listener) {
        return changes_.subscribe(std::move(listener));
    }

    // Clears the inventory, marks the scan as running and asks the engine for the list.
    void scanPlugins();
    // The list reply: remembers how many plug-ins to expect and asks for each by index.
    void handlePluginList(const PluginsChildrenJSON& children);
    // One plug-in reply for the path /plugins/<key>: stored under <key>; completes the scan
    // once as many distinct keys are stored as the list announced.
    void handlePluginReply(const PluginJSON& plugin,
                           const std::vector<std::string>& pathComponents);

    const Dict& pluginsDict() const { return pluginsDict_; }
    std::int64_t totalNumberOfPlugins() const { return totalNumberOfPlugins_; }
    PluginsScanStatus pluginsScanStatus() const { return pluginsScanStatus_; }
    const std::string& scanErrorDescription() const { return scanErrorDescription_; }
    bool unavailableFolderPathExists() const { return unavailableFolderPathExists_; }
    bool UADMostLikelyAvailable() const { return UADMostLikelyAvailable_; }
    const PluginCounts& counts() const { return counts_; }

    // Entries found in both folders.
    std::int64_t numberOfDuplicates() const { return counts_.bothFolders; }
    // Names in iteration order; a name appears once per entry that has it.
    std::vector<std::string> availableNames() const;
    std::vector<std::string> unavailableNames() const;

    // Whether an arrangement may start now: the last scan is complete, nothing has been arranged
    // since, and no arrangement is under way. The arrange and put-back buttons follow it.
    bool canArrange() const;
    // Claims the inventory for one arrangement (AAX or Logic Pro; they never overlap), or says why
    // none may start now. Each successful claim is released by one endArrangement().
    Result<void> beginArrangement();
    void endArrangement();

    // Written by the arrangers and, for UADMostLikelyAvailable, by device discovery.
    void setPluginsScanStatus(PluginsScanStatus status);
    void setScanErrorDescription(std::string description);
    void setUnavailableFolderPathExists(bool exists);
    void setUADMostLikelyAvailable(bool available);
    // Updates the folder flags of the entry under `key`; an absent key changes nothing.
    void setFolderFlags(const std::string& key, std::optional<bool> inUsed,
                        std::optional<bool> inUnused);

  private:
    void dictChanged();
    void notify(Field field);
    void arrangeabilityMayHaveChanged();

    CommandSink& engine_;
    const Log& log_;
    Announcer<Field> changes_;

    Dict pluginsDict_;
    std::int64_t totalNumberOfPlugins_ = 0;
    PluginsScanStatus pluginsScanStatus_ = PluginsScanStatus::scanning;
    std::string scanErrorDescription_;
    bool unavailableFolderPathExists_ = false;
    bool UADMostLikelyAvailable_ = false;
    PluginCounts counts_;
    bool arrangementInProgress_ = false;
    bool couldArrange_ = false;  // canArrange() as last announced
};

}  // namespace fadewell
