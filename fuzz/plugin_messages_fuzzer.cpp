// The engine's plug-in replies (the input cut at 0x00 bytes): "/plugins" lists and "/plugins/N"
// records go through the reading-thread decoder into the inventory, whose folders lie in a
// private tree with a few bundles. The counts must always add up, and a name that could leave
// its folder must never be found in one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "engine/CommandSink.h"
#include "model/Records.h"
#include "plugins/AaxFolders.h"
#include "plugins/PluginInventory.h"
#include "plugins/PluginMessages.h"
#include "support/ManualMainQueue.h"

namespace {

namespace fs = std::filesystem;
using fadewell::fuzz::require;

class CountingSink final : public fadewell::CommandSink {
  public:
    void sendCommand(std::string_view) override { ++sent; }
    std::size_t sent = 0;
};

const fs::path& root() {
    static const fs::path made = [] {
        std::string pattern = (fs::temp_directory_path() / "fadewell-fuzz-plugins-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(root(), ec);
        });
        return fs::path(pattern);
    }();
    return made;
}

// The folders under a private root, with bundles in the used folder, the unused folder, and
// outside both (which a name with ".." would reach).
const fadewell::AaxFolders& folders() {
    static const fadewell::AaxFolders made = [] {
        const auto result = fadewell::AaxFolders::under(root());
        for (const auto& [folder, name] :
             {std::pair{result.used, "Pultec EQP-1A"}, std::pair{result.used, "LA-2A"},
              std::pair{result.unused, "LA-2A"}, std::pair{result.unused, "1176"},
              std::pair{result.used + "../", "escape"}}) {
            fs::create_directories(fs::path(folder) / (std::string(name) + ".aaxplugin"));
        }
        return result;
    }();
    return made;
}

void checkCounts(const fadewell::PluginInventory& inventory) {
    const auto& counts = inventory.counts();
    const auto entries = static_cast<std::int64_t>(inventory.pluginsDict().size());
    require(counts.total == entries, "the total is not the number of entries");
    require(counts.available + counts.unavailable == entries, "availability does not add up");
    require(counts.usedFolder + counts.unusedFolder + counts.bothFolders + counts.missingFiles ==
                entries,
            "folder counts do not add up");
    for (const auto& [key, plugin] : inventory.pluginsDict()) {
        if (plugin.in_used || plugin.in_unused) {
            require(fadewell::isPlainPluginName(plugin.name), "a bundle found outside its folder");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fadewell::Log log(fadewell::fuzz::checkingSink());
    fadewell::ManualMainQueue queue;
    CountingSink engine;
    fadewell::PluginInventory inventory(engine, log);
    fadewell::PluginMessages messages(inventory, queue, log, folders());
    inventory.scanPlugins();

    for (const std::string_view text :
         fadewell::fuzz::splitMessages(fadewell::fuzz::asText(data, size))) {
        const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
        const auto path =
            message.is_object() && message.contains("path") && message["path"].is_string()
                ? fadewell::pathComponents(message["path"].get<std::string>())
                : std::vector<std::string>{"plugins"};
        std::optional<std::string> error;
        if (path.size() == 1) {
            error = messages.pluginList(message);
        } else {
            error = messages.pluginReply(message, path);
        }
        require(!error || !error->empty(), "a refusal without a reason");
        queue.drain();
        checkCounts(inventory);
    }
    return 0;
}
