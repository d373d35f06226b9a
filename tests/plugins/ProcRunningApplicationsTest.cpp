#include "platform/linux/ProcRunningApplications.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/TestSupport.h"

extern char** environ;

namespace fadewell {
namespace {

// A child process running `program` with the given argv[0]; killed and reaped on destruction.
class ChildProcess final {
  public:
    ChildProcess(const std::string& program, const std::string& argv0) {
        std::string arg0 = argv0;
        std::string duration = "60";
        std::vector<char*> argv = {arg0.data(), duration.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
};

class ProcRunningApplicationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fadewell-apps-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A copy of sleep under the name `name`, so the process's executable carries that name.
    std::string program(const std::string& name) {
        const auto path = folder_ / name;
        std::filesystem::copy_file("/bin/sleep", path);
        return path.string();
    }

    // Each check re-reads /proc; waits in case the child has not reached exec yet.
    static bool becomesRunning(ProcRunningApplications& apps, const std::string& name) {
        return test::waitUntil([&] { return apps.isRunning(name); });
    }

    std::filesystem::path folder_;
    ProcRunningApplications apps;
};

TEST_F(ProcRunningApplicationsTest, FindsAProcessByExecutableNameWithSpacesUntilItEnds) {
    ChildProcess child(program("Pro Tools"), "sleep");
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(becomesRunning(apps, "Pro Tools"));
    EXPECT_FALSE(apps.isRunning("pro tools"));  // exact, case-sensitive
    EXPECT_FALSE(apps.isRunning("Pro"));
    child.stop();
    EXPECT_FALSE(apps.isRunning("Pro Tools"));
}

TEST_F(ProcRunningApplicationsTest, FindsAProcessByTheBaseNameOfItsArgvZero) {
    ChildProcess child("/bin/sleep", "/Applications/Logic Pro");
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(becomesRunning(apps, "Logic Pro"));
    EXPECT_FALSE(apps.isRunning("/Applications/Logic Pro"));
}

TEST_F(ProcRunningApplicationsTest, FindsAProcessWhoseExecutableWasDeleted) {
    // Longer than the 15 bytes the command name keeps, and a different argv[0]: only the
    // executable link can match, and it now ends in " (deleted)".
    const std::string name = "fadewell-removed-application";
    const std::string path = program(name);
    ChildProcess child(path, "other");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(becomesRunning(apps, name));
    std::filesystem::remove(path);
    EXPECT_TRUE(apps.isRunning(name));
}

TEST_F(ProcRunningApplicationsTest, AMissingProcFolderMeansNothingRuns) {
    ProcRunningApplications nowhere((folder_ / "no-proc").string());
    EXPECT_FALSE(nowhere.isRunning("sleep"));
}

}  // namespace
}  // namespace fadewell
