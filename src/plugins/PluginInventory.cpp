/*
 * Holds the plug-in dictionary and the scan and arrangement state, and announces each change
 * through one Announcer. A scan runs as a chain: scanPlugins() sends "get /plugins",
 * handlePluginList() stores the expected count and requests each index, and each
 * handlePluginReply() stores one record until the dictionary size reaches that count, which sets
 * the status to ready. Arrangers bracket their work with beginArrangement() and endArrangement().
 * Whether an arrangement may start combines the status with that claim, and is announced on its
 * own whenever the combination flips.
 */
#include "plugins/PluginInventory.h"

#include "support/Text.h"

namespace fadewell {
namespace {

// The reply that tells there is no DSP device behind the engine.
constexpr std::string_view noDeviceStatus = "No UAD-2 devices found";

// Every entry adds to total, to exactly one of available or unavailable, and to exactly one of the
// four folder buckets, so each group sums to total. For example, a demoing entry found only in the
// used folder counts as available and as usedFolder.
PluginCounts countPlugins(const PluginInventory::Dict& plugins) {
    PluginCounts counts;
    for (const auto& [key, plugin] : plugins) {
        ++counts.total;
        ++(plugin.demoing ? counts.available : counts.unavailable);
        if (plugin.in_used && plugin.in_unused) {
            ++counts.bothFolders;
        } else if (plugin.in_used) {
            ++counts.usedFolder;
        } else if (plugin.in_unused) {
            ++counts.unusedFolder;
        } else {
            ++counts.missingFiles;
        }
    }
    return counts;
}

}  // namespace

std::vector<std::pair<std::string_view, std::int64_t>> PluginCounts::labelledRows() const {
    return {
        {"Total Plugins:", total},
        {"Available Plugins:", available},
        {"Unavailable Plugins:", unavailable},
        {"Plugins Folder:", usedFolder},
        {"Plug-Ins (Unused):", unusedFolder},
        {"Both Folders:", bothFolders},
        {"Missing Files:", missingFiles},
    };
}

PluginInventory::PluginInventory(CommandSink& engine, const Log& log)
    : engine_(engine), log_(log) {}

void PluginInventory::scanPlugins() {
    // Resets the per-scan flags before the status changes, so listeners woken by the status
    // already see a cleared error and UADMostLikelyAvailable back at true. A reply reporting no
    // device sets it false again.
    setScanErrorDescription("");
    setUADMostLikelyAvailable(true);
    setPluginsScanStatus(PluginsScanStatus::scanning);
    if (!pluginsDict_.empty()) {
        pluginsDict_.clear();
        dictChanged();
    }
    engine_.sendCommand("get /plugins");
}

void PluginInventory::handlePluginList(const PluginsChildrenJSON& children) {
    const auto total = static_cast<std::int64_t>(children.children.size());
    if (total != totalNumberOfPlugins_) {
        totalNumberOfPlugins_ = total;
        notify(Field::totalNumberOfPlugins);
    }
    // Requests indices 0 to total minus 1 as decimal text, the same text handlePluginReply later
    // stores under as the key. An empty list sends no requests.
    for (std::int64_t index = 0; index < total; ++index) {
        log_.emptyLine();
        log_.line(cat("Asking for plugin ", index, ":"));
        engine_.sendCommand(cat("get /plugins/", index));
    }
}

void PluginInventory::handlePluginReply(const PluginJSON& plugin,
                                        const std::vector<std::string>& pathComponents) {
    if (pathComponents.size() < 2) {
        // The dispatcher only routes two-component paths here; anything else has no key.
        log_.line(cat("Plugin reply without an index in its path: ", printableName(plugin.name)));
        return;
    }
    if (plugin.status == noDeviceStatus) {
        setUADMostLikelyAvailable(false);
    }
    // Stores by the path's second component, so a repeated reply for the same index replaces its
    // entry without growing the map. Example: with 3 expected, keys "0", "1" and "1" again leave
    // size 2, and the scan stays scanning until "2" arrives.
    pluginsDict_[pathComponents[1]] = plugin;
    dictChanged();
    if (static_cast<std::int64_t>(pluginsDict_.size()) == totalNumberOfPlugins_) {
        log_.line("Got all plugins");
        setPluginsScanStatus(PluginsScanStatus::ready);
    }
}

std::vector<std::string> PluginInventory::availableNames() const {
    std::vector<std::string> names;
    // Walks the map in string key order, so with 11 entries the key "10" comes before "2". The
    // names follow that order, not the engine's index order.
    for (const auto& [key, plugin] : pluginsDict_) {
        if (plugin.demoing) {
            names.push_back(plugin.name);
        }
    }
    return names;
}

std::vector<std::string> PluginInventory::unavailableNames() const {
    std::vector<std::string> names;
    for (const auto& [key, plugin] : pluginsDict_) {
        if (!plugin.demoing) {
            names.push_back(plugin.name);
        }
    }
    return names;
}

bool PluginInventory::canArrange() const {
    return pluginsScanStatus_ == PluginsScanStatus::ready && !arrangementInProgress_;
}

Result<void> PluginInventory::beginArrangement() {
    if (!canArrange()) {
        std::string reason;
        // Reached only when canArrange() is false. Ready is listed here because a ready status
        // with an arrangement already claimed is refused too.
        switch (pluginsScanStatus_) {
            case PluginsScanStatus::scanning:
                reason = "The plug-in scan has not finished yet; arrange once it is ready.";
                break;
            case PluginsScanStatus::failed:
                reason = "The last plug-in scan or arrangement failed; rescan before arranging.";
                break;
            case PluginsScanStatus::completedAAX:
            case PluginsScanStatus::completedLogic:
                reason =
                    "The plug-ins were arranged since the last scan; rescan before arranging "
                    "again.";
                break;
            case PluginsScanStatus::ready:
            case PluginsScanStatus::arrangingAAX:
            case PluginsScanStatus::arrangingLogic:
                reason = "Another plug-in arrangement is still under way.";
                break;
        }
        log_.line(cat("Not arranging plug-ins: ", reason));
        return Error{reason};
    }
    // Claims before announcing, so canArrange listeners already see false when they are told.
    arrangementInProgress_ = true;
    arrangeabilityMayHaveChanged();
    return {};
}

void PluginInventory::endArrangement() {
    arrangementInProgress_ = false;
    arrangeabilityMayHaveChanged();
}

void PluginInventory::setPluginsScanStatus(PluginsScanStatus status) {
    if (status != pluginsScanStatus_) {
        pluginsScanStatus_ = status;
        notify(Field::pluginsScanStatus);
        arrangeabilityMayHaveChanged();
    }
}

void PluginInventory::arrangeabilityMayHaveChanged() {
    // Compares with the last announced value, not the previous state, so several changes that
    // leave canArrange the same announce nothing. couldArrange_ starts false, matching the initial
    // scanning status.
    if (canArrange() != couldArrange_) {
        couldArrange_ = canArrange();
        notify(Field::canArrange);
    }
}

void PluginInventory::setScanErrorDescription(std::string description) {
    if (description != scanErrorDescription_) {
        scanErrorDescription_ = std::move(description);
        notify(Field::scanErrorDescription);
    }
}

void PluginInventory::setUnavailableFolderPathExists(bool exists) {
    if (exists != unavailableFolderPathExists_) {
        unavailableFolderPathExists_ = exists;
        notify(Field::unavailableFolderPathExists);
    }
}

void PluginInventory::setUADMostLikelyAvailable(bool available) {
    if (available != UADMostLikelyAvailable_) {
        UADMostLikelyAvailable_ = available;
        notify(Field::UADMostLikelyAvailable);
    }
}

void PluginInventory::setFolderFlags(const std::string& key, std::optional<bool> inUsed,
                                     std::optional<bool> inUnused) {
    const auto entry = pluginsDict_.find(key);
    if (entry == pluginsDict_.end()) {
        return;
    }
    if (inUsed) {
        entry->second.in_used = *inUsed;
    }
    if (inUnused) {
        entry->second.in_unused = *inUnused;
    }
    dictChanged();
}

void PluginInventory::dictChanged() {
    // Counts are recomputed before the announcement, so a listener reading counts() sees figures
    // for the dictionary it is told about.
    counts_ = countPlugins(pluginsDict_);
    notify(Field::pluginsDict);
}

void PluginInventory::notify(Field field) {
    changes_.announce(field);
}

}  // namespace fadewell
