// The settings file loader on whatever bytes the file holds, in a private folder (on /dev/shm when
// there is one, so the flushes of each write cost little). A file that cannot be read must be
// kept aside unchanged and never overwritten; a readable one must stay as it is until the first
// change, and after a change and a reload every value read before must read the same, with the
// entries this version cannot read still in the file.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "settings/FileSettingsStore.h"

namespace {

namespace fs = std::filesystem;
using fadewell::SettingsValue;
using fadewell::fuzz::require;

const fs::path& folder() {
    static const fs::path made = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "fadewell-fuzz-settings-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return fs::path(pattern);
    }();
    return made;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names() {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder())) {
        found.insert(entry.path().filename().string());
    }
    return found;
}

bool sameValue(const SettingsValue& a, const SettingsValue& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const float* x = std::get_if<float>(&a)) {
        const float y = std::get<float>(b);
        return (std::isnan(*x) && std::isnan(y)) || *x == y;
    }
    if (const nlohmann::json* x = std::get_if<nlohmann::json>(&a)) {
        // Compared as text: JSON equality says NaN differs from itself.
        return x->dump() == std::get<nlohmann::json>(b).dump();
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    const fs::path file = folder() / "settings.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << original;
    }
    const nlohmann::json document = nlohmann::json::parse(original, nullptr, false);
    const bool readable = !document.is_discarded() && document.is_object();

    fadewell::Log log(fadewell::fuzz::checkingSink());
    std::map<std::string, SettingsValue> before;
    {
        fadewell::FileSettingsStore store(file, log);
        const auto present = names();
        if (readable) {
            require(present == std::set<std::string>{"settings.json"},
                    "a readable file was moved or joined by others");
            require(readFile(file) == original, "a readable file changed on loading");
            for (const auto& [key, entry] : document.items()) {
                if (auto value = store.object(key)) {
                    before.emplace(key, std::move(*value));
                }
            }
        } else {
            require(present.size() == 1 && !present.contains("settings.json"),
                    "an unreadable file was not moved aside");
            require(readFile(folder() / *present.begin()) == original,
                    "the file kept aside differs from the original");
        }
        store.set("fuzzMarker", SettingsValue{true});
    }
    {
        fadewell::FileSettingsStore reloaded(file, log);
        require(reloaded.boolValue("fuzzMarker"), "the change was lost");
        for (const auto& [key, value] : before) {
            const auto again = reloaded.object(key);
            require(again && sameValue(*again, value), "a value changed after a rewrite");
        }
        if (readable) {
            const auto written = nlohmann::json::parse(readFile(file), nullptr, false);
            require(written.is_object(), "the rewritten file is not a JSON object");
            for (const auto& [key, entry] : document.items()) {
                require(written.contains(key), "an entry was dropped from the file");
            }
        }
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder())) {
        fs::remove_all(entry.path(), ec);
    }
    return 0;
}
