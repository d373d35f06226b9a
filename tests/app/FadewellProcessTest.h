/*
 * Gives process-level tests a fixture that runs the real `fadewell` and `fadewell-ctl` binaries on
 * a private D-Bus session, with a scratch folder of their own for each test. SetUp creates the
 * scratch folder with an empty `config` subfolder, and TearDown deletes it. environment() builds
 * the variables a started fadewell needs: the bus, the simulator's address, and the scratch config
 * home. ctl() runs the control tool on the same bus, and statusWhen() polls its `status` output
 * until a predicate holds.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/SimulatorProcess.h"
#include "common/TestSupport.h"

namespace fadewell::test {

inline const std::string fadewellBinary = std::string(FADEWELL_BIN_DIR) + "/fadewell";
inline const std::string ctlBinary = std::string(FADEWELL_BIN_DIR) + "/fadewell-ctl";

// Tests that run the real `fadewell --headless` and `fadewell-ctl` on a private session bus, with
// a settings folder of their own.
class FadewellProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pid and the test name together keep concurrent test processes, and successive tests
        // in one process, out of each other's folders; the remove_all below clears anything a run
        // with the same pid left behind.
        scratch_ = std::filesystem::temp_directory_path() /
                   ("fadewell-e2e-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(scratch_);
        std::filesystem::create_directories(scratch_ / "config");
    }
    void TearDown() override { std::filesystem::remove_all(scratch_); }

    std::map<std::string, std::string> environment(const SimulatorProcess& sim) const {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                {"FADEWELL_ENGINE_ADDRESS", sim.address()},
                {"XDG_CONFIG_HOME", (scratch_ / "config").string()}};
    }

    ChildProcess::Finished ctl(std::vector<std::string> arguments) const {
        return ChildProcess::run(ctlBinary, std::move(arguments),
                                 {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
    }

    // The status JSON once `done` holds for it (or the last one read after a timeout).
    nlohmann::json statusWhen(const std::function<bool(const nlohmann::json&)>& done) const {
        nlohmann::json status;
        waitUntil(
            [&] {
                const auto result = ctl({"status"});
                if (result.exitCode != 0) {
                    return false;
                }
                // Parsing without exceptions turns malformed output into a discarded value, so a
                // bad read makes the poll retry instead of throwing.
                status = nlohmann::json::parse(result.output, nullptr, false);
                return !status.is_discarded() && done(status);
            },
            15s);
        // After the 15 s timeout this is the last status read; it is still null if no `status`
        // call ever exited with 0.
        return status;
    }

    DBusSession bus_;
    std::filesystem::path scratch_;
};

}  // namespace fadewell::test
