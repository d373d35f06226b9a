/*
 * Tests the separate helpers behind the update check. These are kernel release parsing into an OS
 * version, the choice of the update service address, the JSON form of an update answer, query
 * percent-encoding, the HTTPS address check, and the launcher that opens addresses with an
 * xdg-open program. Each test drives one helper directly with table cases or, for the launcher, a
 * fake program written into a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HttpsTestServer.h"
#include "common/TestSupport.h"
#include "platform/linux/KernelOSVersion.h"
#include "platform/linux/XdgUrlOpener.h"
#include "update/UpdateService.h"

namespace fadewell {
namespace {

using namespace std::chrono_literals;

TEST(KernelOSVersion, ReadsTheLeadingNumbersOfTheRelease) {
    struct Case {
        const char* release;
        OSVersion expected;
    };
    // Up to three leading numeric parts are read; missing parts become 0, and a fourth part or a
    // non-numeric suffix is ignored. Text that does not start with a digit, a leading minus, or a
    // number too large gives all zeros.
    const Case cases[] = {
        {"6.1.0-18-amd64", {6, 1, 0}},
        {"5.15.0-91-generic", {5, 15, 0}},
        {"6.7-arch1", {6, 7, 0}},
        {"4.19.0+", {4, 19, 0}},
        {"6.12.9.1", {6, 12, 9}},
        {"6", {6, 0, 0}},
        {"", {0, 0, 0}},
        {"unknown", {0, 0, 0}},
        {"-1.2.3", {0, 0, 0}},
        {"99999999999999999999.1.2", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        EXPECT_EQ(KernelOSVersion::parseRelease(c.release), c.expected);
    }
}

TEST(KernelOSVersion, ReportsTheRunningKernel) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    const OSVersion running = KernelOSVersion().operatingSystemVersion();
    EXPECT_EQ(running, KernelOSVersion::parseRelease(names.release));
    // Compares against the running kernel's own release from uname, not a fixed string.
    EXPECT_GT(running.majorVersion, 0);
}

TEST(UpdateServiceAddress, EnvironmentWinsOverSettingsAndEmptyMeansUnset) {
    struct Case {
        std::optional<std::string> environment;
        std::optional<std::string> settings;
        std::optional<std::string> expected;
    };
    // A non-empty environment value wins. An empty string counts as unset in either place, so it
    // falls through to settings, and both empty gives no address.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "https://settings", "https://settings"},
        {"https://env", "https://settings", "https://env"},
        {"", "https://settings", "https://settings"},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.value_or("(unset)") + " / " + c.settings.value_or("(unset)"));
        EXPECT_EQ(resolveUpdateServiceURL(c.environment, c.settings), c.expected);
    }
    // Fails if the settings key or environment variable name is renamed.
    EXPECT_EQ(kUpdateServiceURLSettingsKey, "updateServiceURL");
    EXPECT_EQ(kUpdateServiceURLEnvironmentVariable, "FADEWELL_UPDATE_URL");
}

TEST(UpdateJSON, WritesAnAbsentUpdateAsNull) {
    // An absent update is written as null. Keys come out sorted, "update" before
    // "updateAvailable", because nlohmann::json keeps objects in a std::map by default.
    EXPECT_EQ(nlohmann::json(UpdateJSON{}).dump(), R"({"update":null,"updateAvailable":false})");
    EXPECT_EQ(
        nlohmann::json(UpdateJSON{true, UpdateModel{"https://h/f", "2.0"}}).dump(),
        R"({"update":{"download_path":"https://h/f","version":"2.0"},"updateAvailable":true})");
}

TEST(PercentEncodeForQuery, KeepsQueryCharactersAndEncodesTheRest) {
    // Unreserved characters, sub-delimiters and ":@/?" pass through, so an already formed URL is
    // unchanged.
    EXPECT_EQ(percentEncodeForQuery("https://h/p?a=1&b=c;d@e:f~g_h.i-j!$'()*+,/"),
              "https://h/p?a=1&b=c;d@e:f~g_h.i-j!$'()*+,/");
    // Everything else becomes %XX with uppercase hex, including the space, the percent sign
    // itself, control bytes, and each byte above 0x7F on its own.
    EXPECT_EQ(percentEncodeForQuery("a b%#\"<>\\^`{|}[]\x01\xc3\xa9"),
              "a%20b%25%23%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D%01%C3%A9");
}

TEST(IsHttpsURL, NeedsTheSchemeAndAHost) {
    // The scheme is matched without regard to case; a port, user info and a bracketed IPv6 host
    // are accepted.
    for (const char* yes : {"https://example.com", "HTTPS://example.com/x?y", "https://h:8443/",
                            "https://user@h/", "https://[::1]:443/x"}) {
        EXPECT_TRUE(isHttpsURL(yes)) << yes;
    }
    // Rejected cases include another scheme, an empty host, a host that is only a port, a
    // non-numeric port, an unclosed bracket, missing slashes and a leading space.
    for (const char* no : {"http://example.com", "file:///etc/passwd", "https://", "https:///x",
                           "https://:443/", "https://h:80x/", "https://[::1/", "javascript:x",
                           "https:example.com", " https://example.com"}) {
        EXPECT_FALSE(isHttpsURL(no)) << no;
    }
}

TEST(XdgUrlOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
    test::TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string script = folder.path() + "/fake-xdg-open";
    const std::string output = folder.path() + "/arguments";
    {
        std::ofstream out(script);
        // The fake program writes the argument count and then each argument on its own line to a
        // .new file, then moves it into place, so the test never reads partial output.
        out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << output << ".new\"\nmv \"" << output
            << ".new\" \"" << output << "\"\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    test::CapturingLog log;
    XdgUrlOpener opener(log.log(), script);

    // The address holds a space, a semicolon, a $(...) substitution and both quote kinds; if it
    // passed through a shell, the touch would create the pwned file.
    const std::string url = "https://example.com/a b;$(touch " + folder.path() + "/pwned)'\"";
    EXPECT_TRUE(opener.openURL(url));
    // openURL returns before the child has written, so the test waits for the file.
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(output); }, 10s));
    std::ifstream in(output);
    std::stringstream seen;
    seen << in.rdbuf();
    // A count of 1 followed by the exact address means it arrived as one unaltered argument.
    EXPECT_EQ(seen.str(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/pwned"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(XdgUrlOpener, ReportsAProgramThatCannotStart) {
    test::CapturingLog log;
    XdgUrlOpener opener(log.log(), "/nonexistent/xdg-open");
    EXPECT_FALSE(opener.openURL("https://example.com"));
    // A program that cannot start makes openURL return false and logs the path with the system
    // error text.
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "Could not start /nonexistent/xdg-open: No such file or directory"});
}

}  // namespace
}  // namespace fadewell
