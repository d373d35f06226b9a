#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "plugins/AaxFolders.h"

namespace fadewell::test {

// A temporary root holding the two AAX folders (both created), removed with all it holds.
// Bundles are real folders with a marker file telling which folder they were made in.
class AaxTestRoot final {
  public:
    AaxTestRoot() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fadewell-plugins-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        folders_ = AaxFolders::under(root_);
        std::filesystem::create_directories(folders_.used);
        std::filesystem::create_directories(folders_.unused);
    }
    AaxTestRoot(const AaxTestRoot&) = delete;
    AaxTestRoot& operator=(const AaxTestRoot&) = delete;
    ~AaxTestRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }
    const AaxFolders& folders() const { return folders_; }

    std::string usedBundle(const std::string& name) const {
        return folders_.used + name + ".aaxplugin";
    }
    std::string unusedBundle(const std::string& name) const {
        return folders_.unused + name + ".aaxplugin";
    }

    // A bundle folder at `path` whose marker file says `marker`.
    static void makeBundle(const std::string& path, const std::string& marker) {
        std::filesystem::create_directories(path + "/Contents");
        std::ofstream(path + "/Contents/marker") << marker;
    }
    // The marker of the bundle at `path`, or "" when there is none.
    static std::string marker(const std::string& path) {
        std::ifstream in(path + "/Contents/marker");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool exists(const std::string& path) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
    }

  private:
    std::filesystem::path root_;
    AaxFolders folders_;
};

// The engine's reply to "get /plugins/<index>".
inline nlohmann::json pluginReply(int index, const std::string& name, bool demoing,
                                  const std::string& status = "OK", bool authorized = true) {
    return {{"path", "/plugins/" + std::to_string(index)},
            {"data",
             {{"properties",
               {{"Name", {{"value", name}}},
                {"Status", {{"value", status}}},
                {"Authorized", {{"value", authorized}}},
                {"Demoing", {{"value", demoing}}}}}}}};
}

// The engine's reply to "get /plugins" with `count` children.
inline nlohmann::json pluginList(int count) {
    nlohmann::json children = nlohmann::json::object();
    for (int i = 0; i < count; ++i) {
        children[std::to_string(i)] = nlohmann::json::object();
    }
    return {{"path", "/plugins"}, {"data", {{"children", children}}}};
}

}  // namespace fadewell::test
