/*
 * Moves AAX bundles between the used and unused folders, from a finished scan. arrangeAAXPlugins
 * first claims the inventory, and an ArrangementClaim releases it on every return. askAndArrange
 * then asks its questions in a fixed order: Pro Tools must be quit, the action confirmed,
 * duplicates accepted and the unused folder created. Only after that does it check that the scan
 * is still ready. It then marks the status arrangingAAX and gives each plug-in of a snapshot to
 * arrangePlugin. That method picks a case from the plug-in's demoing, in_used and in_unused flags
 * and the direction. After each file change that succeeds, it writes the real existence of the
 * files back through setFolderFlags.
 */
#include "plugins/AAXArranger.h"

#include "plugins/BundleFiles.h"
#include "support/Text.h"

namespace fadewell {

namespace {

// Holds the inventory's arrangement claim until the arrangement returns, however it returns.
class ArrangementClaim final {
  public:
    explicit ArrangementClaim(PluginInventory& inventory) : inventory_(inventory) {}
    ~ArrangementClaim() { inventory_.endArrangement(); }
    ArrangementClaim(const ArrangementClaim&) = delete;
    ArrangementClaim& operator=(const ArrangementClaim&) = delete;

  private:
    PluginInventory& inventory_;
};

}  // namespace

AAXArranger::AAXArranger(PluginInventory& inventory, ArrangerDialogs& dialogs, const Log& log,
                         AaxFolders folders)
    : inventory_(inventory), dialogs_(dialogs), log_(log), folders_(std::move(folders)) {}

Result<bool> AAXArranger::arrangeAAXPlugins(bool arrange) {
    auto claimed = inventory_.beginArrangement();
    if (!claimed) {
        return Error{claimed.error()};
    }
    // The claim is built only after beginArrangement succeeded, so endArrangement runs only for a
    // claim that is actually held; a refusal above releases nothing.
    const ArrangementClaim claim(inventory_);
    return askAndArrange(arrange);
}

Result<bool> AAXArranger::askAndArrange(bool arrange) {
    // `false` asks for Pro Tools to be closed; the user cancelling gives false, which is no error.
    if (!dialogs_.ensureAppRunState("Pro Tools", false)) {
        return false;
    }
    const bool confirmed =
        arrange ? dialogs_.confirmAction("Arrange AAX Plugins",
                                         "Fadewell is going to arrange AAX Plugins. Would you "
                                         "like to Proceed?")
                : dialogs_.confirmAction("Put Back AAX Plugins",
                                         "Fadewell is going to put all AAX Plugins back in the "
                                         "Used Folder. Would you like to Proceed?");
    if (!confirmed) {
        return false;
    }
    const auto duplicates = inventory_.numberOfDuplicates();
    log_.line(cat("numberOfDuplicates is ", duplicates));
    // The question is asked only when there are duplicates; declining it stops everything before
    // any file is touched.
    if (duplicates > 0 &&
        !dialogs_.confirmAction(
            "Duplicate Files Found",
            cat("Fadewell has found ", duplicates,
                " duplicate plugin files in both the used and unused folders. This process will "
                "keep only the copies that are in the used folder. Would you like to Proceed?"))) {
        return false;
    }
    // prepareUnusedFolder also returns true when creating the folder failed, so arranging goes on
    // in that case.
    if (!prepareUnusedFolder()) {
        return false;
    }
    if (inventory_.pluginsScanStatus() != PluginsScanStatus::ready) {
        // A rescan began while the questions were open: its inventory is not complete.
        const std::string reason =
            "The plug-ins were rescanned while Fadewell was asking; arrange again once the scan "
            "is ready.";
        log_.line(cat("Not arranging plug-ins: ", reason));
        return Error{reason};
    }

    inventory_.setPluginsScanStatus(PluginsScanStatus::arrangingAAX);
    // A copy: the flags of the published entries change while we go.
    const PluginInventory::Dict snapshot = inventory_.pluginsDict();
    for (const auto& [key, plugin] : snapshot) {
        arrangePlugin(key, plugin, arrange);
    }
    // Failed moves or deletes of single plug-ins are only logged, so the status becomes
    // completedAAX even when some of them failed.
    inventory_.setPluginsScanStatus(PluginsScanStatus::completedAAX);
    return true;
}

// Creates the unused folder when it is missing, once the user agrees. False when they decline.
bool AAXArranger::prepareUnusedFolder() {
    const std::string& path = folders_.unused;
    if (itemExists(path)) {
        return true;
    }
    if (!dialogs_.confirmAction(
            "Plug-Ins (Unused) Folder Not Found",
            cat("Fadewell needs to create a Plug-Ins (Unused) folder in which all the unavailable "
                "plugins will be kept. The folder path is ",
                path, ". Would you like to Proceed?"))) {
        return false;
    }
    log_.line(cat(path, " folder does not exist"));
    const auto created = createFolder(path);
    if (created) {
        log_.line(cat(path, " Created this folder"));
        // The flag comes from a fresh existence check, not from the success of createFolder.
        inventory_.setUnavailableFolderPathExists(itemExists(path));
    } else {
        // Moves into the folder will fail one by one and say so.
        log_.line(created.error());
    }
    return true;
}

void AAXArranger::arrangePlugin(const std::string& key, const PluginJSON& plugin, bool arrange) {
    const std::string& name = plugin.name;
    log_.line("____");
    log_.line(cat("Name: ", name));
    // Availability is read from the plug-in's `demoing` field.
    log_.line(cat("Available: ", plugin.demoing));
    log_.line(cat("Exists in used: ", plugin.in_used));
    log_.line(cat("Exists in unused: ", plugin.in_unused));

    const auto usedPath = bundlePath(folders_.used, name);
    const auto unusedPath = bundlePath(folders_.unused, name);
    bool inUsed = plugin.in_used;
    bool inUnused = plugin.in_unused;
    if (!usedPath || !unusedPath) {
        // Such a name would reach outside the folders: whatever the flags say, touch nothing.
        log_.line(cat("Plugin name \"", printableName(name),
                      "\" is not a plain file name; leaving its files alone"));
        inUsed = false;
        inUnused = false;
    }

    // Dereferences both paths. It is only reached when a flag is true, and both flags are cleared
    // when either path is missing, so the return below guards it.
    const auto refreshBoth = [&] {
        inventory_.setFolderFlags(key, itemExists(*usedPath), itemExists(*unusedPath));
    };

    if (!inUsed && !inUnused) {
        log_.line(cat(name, " file doesn't exist at all... (code 000)"));
        return;
    }
    const bool available = plugin.demoing;
    if (inUsed && available) {
        log_.line(
            cat(name, " is available and exists in the used folder. Leaving it as is. (code 001)"));
        // Only the unused flag is refreshed; nullopt leaves the used flag as it was.
        if (inUnused && deleteUnusedCopy(name, *unusedPath)) {
            inventory_.setFolderFlags(key, std::nullopt, itemExists(*unusedPath));
        }
        return;
    }
    // Example: demoing=true, in_used=false, in_unused=true. The plug-in is moved back to used in
    // either direction, because available plug-ins always belong there.
    if (!inUsed && available) {
        log_.line(cat(name,
                      " is available and exists in the unused folder. Going to move it to used. "
                      "(code 003)"));
        if (move(name, *unusedPath, *usedPath, false)) {
            refreshBoth();
        }
        return;
    }
    if (inUsed) {  // unavailable, in the used folder
        if (arrange) {
            log_.line(cat(name,
                          " is unavailable and exists in the used folder. Going to move it to "
                          "unused and overwrite if it exists in unused too. (code 002)"));
            // moveItem never replaces anything, so the unused copy has to be gone before the used
            // bundle can take its place.
            if (inUnused) {
                // On failure the move below still runs and fails on the remaining copy.
                deleteUnusedCopy(name, *unusedPath);
            }
            // For demoing=false, in_used=true, in_unused=true and arrange=true, the unused copy is
            // deleted first and then the used bundle is moved over (code 002).
            if (move(name, *usedPath, *unusedPath, true)) {
                refreshBoth();
            }
        } else {
            log_.line(cat(name,
                          " is unavailable and exists in the used folder. Leaving it as is. Going "
                          "to delete if its in unused too. (code 102)"));
            // When putting back, the used copy wins: only the duplicate in unused is removed.
            if (inUnused && deleteUnusedCopy(name, *unusedPath)) {
                refreshBoth();
            }
        }
        return;
    }
    // unavailable, in the unused folder only
    if (arrange) {
        // On arranging, an unavailable plug-in already in unused is left where it is; only putting
        // back (code 104) moves it.
        log_.line(cat(name,
                      " is unavailable and exists in the unused folder. Leaving it as is. (code "
                      "004)"));
    } else {
        log_.line(cat(name,
                      " is unavailable and exists in the unused folder. Going to move it to used. "
                      "(code 104)"));
        if (move(name, *unusedPath, *usedPath, false)) {
            refreshBoth();
        }
    }
}

// True only when the removal succeeded; on failure the error is logged and the caller leaves the
// flags alone.
bool AAXArranger::deleteUnusedCopy(const std::string& name, const std::string& unusedPath) {
    log_.line("Plugin exists in unused as well. Going to atempt to delete it first.");
    const auto removed = removeItem(unusedPath);
    if (!removed) {
        log_.line(cat("Unexpected error: ", removed.error(), "."));
        return false;
    }
    log_.line(cat("Success: Deleted ", name, " from unavailable"));
    return true;
}

// `toUnused` only picks the wording of the success line; the direction comes from `from` and `to`.
bool AAXArranger::move(const std::string& name, const std::string& from, const std::string& to,
                       bool toUnused) {
    const auto moved = moveItem(from, to);
    if (!moved) {
        log_.line(cat("Unexpected error: ", moved.error(), "."));
        return false;
    }
    log_.line(toUnused ? cat("Success: Moved ", name, " from available to unavailable")
                       : cat("Success: Moved ", name, " from unavailable to available"));
    return true;
}

}  // namespace fadewell
