/*
 * Creates a unique folder with mkdtemp and deletes it, with everything in it, when the object is
 * destroyed. The helpers read or write whole files as raw bytes and list a folder's entry names.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace fadewell::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder final {
  public:
    TemporaryFolder() {
        // mkdtemp replaces the XXXXXX in place, which is why a mutable string's buffer is passed.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fadewell-settings-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& file) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    // trunc replaces any earlier contents with `text` exactly.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// The names in `folder`.
inline std::set<std::string> folderNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // Lists direct entries only, not recursively, and keeps names only; an absent folder throws.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace fadewell::test
