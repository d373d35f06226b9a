/*
 * Pins how FKeyManager reads the hid_apple fnmode parameter under a temporary sysfs root. 0 and 2
 * mean function keys, and 1 and 3 mean media keys. Any other text is taken as media keys with one
 * log line, and a missing module means function keys. A parameter that exists but cannot be read
 * comes back as a failure instead of a mode.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/TemporaryFolder.h"
#include "common/TestSupport.h"
#include "triggers/FunctionKeyMode.h"

namespace fadewell::test {
namespace {

class FunctionKeyModeTest : public ::testing::Test {
  protected:
    std::filesystem::path parameter() const {
        return folder.path() / "module" / "hid_apple" / "parameters" / "fnmode";
    }
    void writeParameter(const std::string& text) {
        std::filesystem::create_directories(parameter().parent_path());
        writeFile(parameter(), text);
    }

    TemporaryFolder folder;
    CapturingLog log;
    // Declared after folder and log, so both exist before the manager is built from them.
    FKeyManager manager{log.log(), folder.path()};
};

TEST_F(FunctionKeyModeTest, ParameterValuesMapToTheTwoModes) {
    struct Case {
        std::string text;
        FKeyMode expected;
        bool logged;
    };
    // A value without its trailing newline is read the same way, and an empty file counts as an
    // unknown value.
    const std::vector<Case> cases{
        {"0\n", FKeyMode::functionKeys, false}, {"1\n", FKeyMode::mediaKeys, false},
        {"2\n", FKeyMode::functionKeys, false}, {"3\n", FKeyMode::mediaKeys, false},
        {"2", FKeyMode::functionKeys, false},   {"4\n", FKeyMode::mediaKeys, true},
        {"-1\n", FKeyMode::mediaKeys, true},    {"auto\n", FKeyMode::mediaKeys, true},
        {"", FKeyMode::mediaKeys, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case so that the count covers only that case's reading.
        log.clear();
        writeParameter(c.text);
        const FKeyModeReading reading = manager.mode();
        ASSERT_TRUE(std::holds_alternative<FKeyMode>(reading));
        EXPECT_EQ(std::get<FKeyMode>(reading), c.expected);
        // Exactly one line for an unknown value, and none for a known one.
        EXPECT_EQ(log.lines().size(), c.logged ? 1U : 0U);
    }
    log.clear();
    writeParameter("9\n");
    manager.mode();
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Unknown function-key mode \"9\" in " +
                                       parameter().string() + "; taking it as media keys"});
}

TEST_F(FunctionKeyModeTest, WithoutTheModuleTheKeysAreFunctionKeys) {
    const FKeyModeReading reading = manager.mode();
    ASSERT_TRUE(std::holds_alternative<FKeyMode>(reading));
    EXPECT_EQ(description(std::get<FKeyMode>(reading)), "Function keys");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FunctionKeyModeTest, AParameterThatCannotBeReadIsAnError) {
    std::filesystem::create_directories(parameter());  // a folder where the file should be
    const FKeyModeReading reading = manager.mode();
    ASSERT_TRUE(std::holds_alternative<FKeyManagerFailure>(reading));
    const auto& failure = std::get<FKeyManagerFailure>(reading);
    EXPECT_EQ(failure.error, FKeyManagerError::cannotGetParameter);
    EXPECT_NE(failure.description.find(parameter().string()), std::string::npos);
}

TEST(FunctionKeyModeDescription, TextsTheAssignmentCompares) {
    EXPECT_EQ(description(FKeyMode::functionKeys), "Function keys");
    EXPECT_EQ(description(FKeyMode::mediaKeys), "Media keys");
}

}  // namespace
}  // namespace fadewell::test
