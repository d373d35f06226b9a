#pragma once

// Programs a test starts for itself: a private X server, and how to find programs on PATH.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/TestSupport.h"

namespace fadewell::test {

// The absolute path of `program` on PATH, or empty.
inline std::string findProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

// A private X server; it picks a free display number itself.
class PrivateXvfb final {
  public:
    PrivateXvfb() {
        const std::string program = findProgram("Xvfb");
        if (program.empty()) {
            problem_ = "Xvfb is not installed (scripts/install-deps.sh)";
            return;
        }
        process_ = std::make_unique<ChildProcess>(
            program, std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x800x24",
                                              "-nolisten", "tcp"});
        const bool numbered = waitUntil(
            [&] {
                for (const std::string& line : process_->outputLines()) {
                    if (!line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
                            return std::isdigit(static_cast<unsigned char>(c)) != 0;
                        })) {
                        number_ = line;
                        return true;
                    }
                }
                return false;
            },
            20s);
        if (!numbered) {
            problem_ = "Xvfb did not start: " + process_->output();
            return;
        }
        const std::filesystem::path socket = "/tmp/.X11-unix/X" + number_;
        if (!waitUntil([&] { return std::filesystem::exists(socket); })) {
            problem_ = "Xvfb made no socket " + socket.string();
        }
    }

    const std::string& problem() const { return problem_; }
    std::string display() const { return ":" + number_; }
    // Ends the server now (a test of what happens when the display goes away).
    void stop() { process_.reset(); }

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string number_;
    std::string problem_;
};

}  // namespace fadewell::test
