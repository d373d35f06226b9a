/*
 * Checks XdgAutostartLoginItem against real files in a temporary folder, which serves as the
 * user's config folder and the only system config folder. The tests write or read fadewell.desktop
 * under each folder's autostart directory. They compare what enabled() reports with what
 * setEnabled() writes, covering a user entry that overrides the system one, keys in other groups,
 * and failures that leave nothing changed. A last test checks the quoting desktopExecArgument
 * applies to a program path for the Exec line.
 */
#include "platform/linux/XdgAutostartLoginItem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/TemporaryFolder.h"

namespace fadewell {
namespace {

namespace fs = std::filesystem;

// Reads a whole file into a string; a file that cannot be opened yields an empty string.
std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders first, so a case can write into an autostart folder that remove_all
// has just deleted; the temporary ofstream flushes and closes at the end of the statement.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class XdgAutostartLoginItemTest : public ::testing::Test {
  protected:
    test::TemporaryFolder folder;
    fs::path home = folder.path() / "config";
    fs::path system = folder.path() / "xdg";
    // The program path contains a space, which OnWritesTheEntryOffRemovesIt expects to see quoted
    // in the Exec line.
    XdgAutostartLoginItem item{home, {system}, "/opt/fade well/bin/fadewell"};
};

// Turning on writes fadewell.desktop with the Desktop Entry group, Type=Application and the quoted
// Exec line; turning off deletes the file, and a second off still succeeds.
TEST_F(XdgAutostartLoginItemTest, OnWritesTheEntryOffRemovesIt) {
    EXPECT_FALSE(item.enabled());
    ASSERT_TRUE(item.setEnabled(true).ok());
    EXPECT_TRUE(item.enabled());
    const std::string text = read(home / "autostart" / "fadewell.desktop");
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/fade well/bin/fadewell\"\n"), std::string::npos) << text;
    // Nothing but the entry is left in the folder (the temporary file was renamed over it).
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "autostart"), fs::directory_iterator()),
              1);

    ASSERT_TRUE(item.setEnabled(false).ok());
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(fs::exists(home / "autostart" / "fadewell.desktop"));
    EXPECT_TRUE(item.setEnabled(false).ok()) << "off twice is fine";
}

// Each case writes only the entries it names. The user entry wins when both exist, and Hidden=true
// or X-GNOME-Autostart-enabled=false turn the item off only inside the Desktop Entry group.
TEST_F(XdgAutostartLoginItemTest, ReadsTheEntryAsTheDesktopDoes) {
    struct Case {
        const char* what;
        const char* user;    // null: no user entry
        const char* system;  // null: no system entry
        bool enabled;
    };
    const Case cases[] = {
        {"nothing anywhere", nullptr, nullptr, false},
        {"plain user entry", "[Desktop Entry]\nExec=x\n", nullptr, true},
        {"user entry hidden", "[Desktop Entry]\nHidden=true\n", nullptr, false},
        {"GNOME switch off", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", nullptr, false},
        {"keys of another group do not count",
         "[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", nullptr, true},
        {"system entry alone", nullptr, "[Desktop Entry]\nExec=x\n", true},
        {"user entry hides the system one", "[Desktop Entry]\nHidden=true\n",
         "[Desktop Entry]\nExec=x\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are removed before each case, so no entry from the previous case is read.
        fs::remove_all(home);
        fs::remove_all(system);
        if (c.user != nullptr)
            write(home / "autostart" / "fadewell.desktop", c.user);
        if (c.system != nullptr)
            write(system / "autostart" / "fadewell.desktop", c.system);
        EXPECT_EQ(item.enabled(), c.enabled);
    }
}

// A system entry cannot be deleted for one user, so turning off writes a user entry with
// Hidden=true; turning on again must make enabled() true once more.
TEST_F(XdgAutostartLoginItemTest, OffHidesASystemWideEntryForThisUser) {
    write(system / "autostart" / "fadewell.desktop", "[Desktop Entry]\nExec=fadewell\n");
    ASSERT_TRUE(item.enabled());
    ASSERT_TRUE(item.setEnabled(false).ok());
    EXPECT_FALSE(item.enabled());
    EXPECT_NE(read(home / "autostart" / "fadewell.desktop").find("Hidden=true"), std::string::npos);
    ASSERT_TRUE(item.setEnabled(true).ok());
    EXPECT_TRUE(item.enabled());
}

// A home path that is a regular file makes creating the autostart folder fail, with an error
// saying so. A relative program path is refused and leaves the item off.
TEST_F(XdgAutostartLoginItemTest, FailuresSayWhyAndChangeNothing) {
    write(folder.path() / "file", "not a folder");
    // With an empty list of system folders, only the blocked home path is involved.
    XdgAutostartLoginItem blocked(folder.path() / "file", {}, "/usr/bin/fadewell");
    auto result = blocked.setEnabled(true);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("cannot create"), std::string::npos) << result.error();

    XdgAutostartLoginItem relative(home, {}, "bin/fadewell");
    EXPECT_FALSE(relative.setEnabled(true).ok());
    EXPECT_FALSE(relative.enabled());
}

TEST(DesktopExecArgument, QuotesAndEscapesAsDesktopEntriesRequire) {
    struct Case {
        const char* argument;
        const char* written;
    };
    const Case cases[] = {
        {"/usr/bin/fadewell", "/usr/bin/fadewell"},
        {"/opt/my apps/fadewell", "\"/opt/my apps/fadewell\""},
        {"/opt/100%/fadewell", "/opt/100%%/fadewell"},
        {"/opt/a$b/fadewell", "\"/opt/a\\\\$b/fadewell\""},
        {"/opt/a\"b/fadewell", "\"/opt/a\\\\\"b/fadewell\""},
        {"/opt/a\\b/fadewell", "\"/opt/a\\\\\\\\b/fadewell\""},
        {"/opt/it's/fadewell", "\"/opt/it's/fadewell\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(desktopExecArgument(c.argument), c.written);
    }
}

}  // namespace
}  // namespace fadewell
