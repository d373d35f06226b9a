/*
 * Tests moveItem, removeItem and createFolder against a fresh AaxTestRoot temporary folder. Each
 * test builds its files with the root's helpers and checks the results by reading markers and
 * contents back. A move must land where nothing exists yet. Removal acts on a link itself rather
 * than on its target. Folder creation makes every missing parent and accepts a folder that is
 * already there.
 */
#include "plugins/BundleFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AaxTestRoot.h"

namespace fadewell {
namespace {

using test::AaxTestRoot;

class BundleFilesTest : public ::testing::Test {
  protected:
    // Paths sit directly under the temporary root, beside the two AAX folders rather than inside
    // them.
    std::string at(const std::string& name) const { return (root.root() / name).string(); }
    AaxTestRoot root;
};

TEST_F(BundleFilesTest, MovesFilesAndFoldersOnlyOntoNothing) {
    AaxTestRoot::makeBundle(at("folder"), "folder");
    std::ofstream(at("file")) << "file";
    ASSERT_TRUE(moveItem(at("folder"), at("moved folder")));
    ASSERT_TRUE(moveItem(at("file"), at("moved file")));
    EXPECT_EQ(AaxTestRoot::marker(at("moved folder")), "folder");
    EXPECT_EQ(AaxTestRoot::readFile(at("moved file")), "file");
    EXPECT_FALSE(AaxTestRoot::exists(at("folder")));

    std::filesystem::create_directory(at("empty"));
    std::ofstream(at("other")) << "other";
    // An empty folder still counts as something at the destination, so the move fails with the
    // system's "File exists" text and the source is neither merged nor renamed.
    const auto ontoFolder = moveItem(at("moved folder"), at("empty"));
    ASSERT_FALSE(ontoFolder);
    EXPECT_NE(ontoFolder.error().find("File exists"), std::string::npos) << ontoFolder.error();
    EXPECT_FALSE(moveItem(at("moved file"), at("other")));
    EXPECT_EQ(AaxTestRoot::readFile(at("other")), "other");
    EXPECT_EQ(AaxTestRoot::readFile(at("moved file")), "file");
    // A source that does not exist fails too.
    EXPECT_FALSE(moveItem(at("nothing"), at("anywhere")));
}

TEST_F(BundleFilesTest, RemovingNeedsSomethingThereAndNeverFollowsLinks) {
    EXPECT_FALSE(removeItem(at("nothing")));

    AaxTestRoot::makeBundle(at("target"), "kept");
    // The link points at a real bundle, so its marker surviving afterwards shows removal did not
    // go through the link.
    std::filesystem::create_directory_symlink(at("target"), at("link"));
    ASSERT_TRUE(removeItem(at("link")));
    EXPECT_FALSE(AaxTestRoot::exists(at("link")));
    EXPECT_EQ(AaxTestRoot::marker(at("target")), "kept");

    ASSERT_TRUE(removeItem(at("target")));
    EXPECT_FALSE(AaxTestRoot::exists(at("target")));
}

TEST_F(BundleFilesTest, CreatesNestedFoldersWithATrailingSlash) {
    ASSERT_TRUE(createFolder(at("a/b c/d/")));
    EXPECT_TRUE(std::filesystem::is_directory(at("a/b c/d")));
    EXPECT_TRUE(createFolder(at("a/b c/d/")));  // already there is fine
    std::ofstream(at("plain")) << "x";
    // A path whose parent is a plain file cannot become a folder, so creation reports failure
    // instead of replacing the file.
    EXPECT_FALSE(createFolder(at("plain/sub/")));
}

}  // namespace
}  // namespace fadewell
