/*
 * Tests the plugin reply decoders, the AAX bundle lookup behind the folder flags, and the scan
 * state kept by PluginInventory. A scan clears the stored entries and sends "get /plugins". The
 * list reply sets the total and sends one get per child by running index. Each plugin reply is
 * stored under the last component of its path, and the scan turns ready when the number of stored
 * keys equals the total. The last test decodes on a second thread through PluginMessages and
 * checks that the inventory only changes once the main queue is drained.
 */
#include "plugins/PluginInventory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "AaxTestRoot.h"
#include "common/RecordingCommandSink.h"
#include "common/TestSupport.h"
#include "plugins/PluginJSON.h"
#include "plugins/PluginMessages.h"
#include "support/ManualMainQueue.h"

namespace fadewell {
namespace {

using nlohmann::json;
using test::AaxTestRoot;
using test::pluginList;
using test::pluginReply;

// --- Decoding ---------------------------------------------------------------------------------

TEST(PluginJSONDecoding, ReadsTheFourPropertiesAndIgnoresOtherKeys) {
    // Judging by the assertions, the third argument is demoing and the fifth is authorized. The
    // extra Vendor property, the unknown data key and the type field beside Name's value must all
    // be tolerated.
    json message = pluginReply(3, "Pultec EQP-1A", false, "Demo expired", true);
    message["data"]["properties"]["Vendor"] = {{"value", 12}};
    message["data"]["extra"] = "ignored";
    message["data"]["properties"]["Name"]["type"] = "string";

    const auto decoded = decodePluginProperties(message);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->name, "Pultec EQP-1A");
    EXPECT_EQ(decoded->status, "Demo expired");
    EXPECT_TRUE(decoded->authorized);
    EXPECT_FALSE(decoded->demoing);
    // Only decodePluginJSON looks for bundles, so this decoder leaves both folder flags false.
    EXPECT_FALSE(decoded->in_used);
    EXPECT_FALSE(decoded->in_unused);
}

TEST(PluginJSONDecoding, AMissingOrMistypedPropertyFailsTheWholeReply) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
    };
    const std::vector<Case> cases = {
        {"no Name", [](json& m) { m["data"]["properties"].erase("Name"); }},
        {"no Status", [](json& m) { m["data"]["properties"].erase("Status"); }},
        {"no Authorized", [](json& m) { m["data"]["properties"].erase("Authorized"); }},
        {"no Demoing", [](json& m) { m["data"]["properties"].erase("Demoing"); }},
        {"Name without value", [](json& m) { m["data"]["properties"]["Name"] = json::object(); }},
        {"Name is a number", [](json& m) { m["data"]["properties"]["Name"]["value"] = 7; }},
        {"Status is null", [](json& m) { m["data"]["properties"]["Status"]["value"] = nullptr; }},
        {"Demoing is a string",
         [](json& m) { m["data"]["properties"]["Demoing"]["value"] = "true"; }},
        {"Authorized is 1", [](json& m) { m["data"]["properties"]["Authorized"]["value"] = 1; }},
        {"property is a bare value", [](json& m) { m["data"]["properties"]["Demoing"] = true; }},
        {"no properties", [](json& m) { m["data"].erase("properties"); }},
        {"properties is a list", [](json& m) { m["data"]["properties"] = json::array(); }},
        {"no data", [](json& m) { m.erase("data"); }},
        {"not an object",
         [](json& m) {
             // Even a top-level array must come back as an error result, because a throw would end
             // the test.
             m = json::array({1, 2});
         }},
    };
    // Each case starts from a fresh valid reply, so exactly one defect is present when the decode
    // runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json message = pluginReply(0, "Foo", true);
        c.spoil(message);
        const auto decoded = decodePluginProperties(message);
        ASSERT_FALSE(decoded);
        // A failed decode must carry a non-empty reason, so the caller always has text to log.
        EXPECT_FALSE(decoded.error().empty());
    }
}

TEST(PluginJSONDecoding, TheListReplyCountsChildrenAndRequiresStringMembers) {
    json list = pluginList(3);
    // Child "1" is swapped for another object whose members are all strings, so the list still
    // decodes with three children.
    list["data"]["children"]["1"] = {{"type", "plugin"}, {"name", "x"}};
    const auto decoded = decodePluginsJSON(list);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->path, "/plugins");
    EXPECT_EQ(decoded->data.children.size(), 3u);

    json badChild = pluginList(2);
    // A single child with a numeric member fails the whole list.
    badChild["data"]["children"]["1"] = {{"count", 4}};
    EXPECT_FALSE(decodePluginsJSON(badChild));
    json noChildren = {{"path", "/plugins"}, {"data", json::object()}};
    EXPECT_FALSE(decodePluginsJSON(noChildren));
    json noPath = pluginList(1);
    noPath.erase("path");
    EXPECT_FALSE(decodePluginsJSON(noPath));
}

// Each test gets a fresh bundle tree and a log that captures its lines.
class BundleChecks : public ::testing::Test {
  protected:
    AaxTestRoot root;
    test::CapturingLog log;
};

TEST_F(BundleChecks, FlagsTellWhereTheBundleIsFileOrFolderAlike) {
    AaxTestRoot::makeBundle(root.usedBundle("Used Only"), "used");
    AaxTestRoot::makeBundle(root.unusedBundle("Unused Only"), "unused");
    AaxTestRoot::makeBundle(root.usedBundle("Both"), "used");
    // A plain file with the bundle's name is enough to set the flag; it need not be a folder.
    std::ofstream(root.unusedBundle("Both")) << "a plain file counts too";
    // The lowercase "foo" bundle must not satisfy the lookup for "Foo" below.
    AaxTestRoot::makeBundle(root.usedBundle("foo"), "other case");  // names are case-sensitive

    struct Case {
        std::string name;
        bool inUsed;
        bool inUnused;
    };
    const std::vector<Case> cases = {
        {"Used Only", true, false}, {"Unused Only", false, true}, {"Both", true, true},
        {"Neither", false, false},  {"Foo", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded =
            decodePluginJSON(pluginReply(0, c.name, true), root.folders(), log.log());
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->in_used, c.inUsed);
        EXPECT_EQ(decoded->in_unused, c.inUnused);
    }
    // Ordinary names are looked up without writing anything to the log.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BundleChecks, MissingFoldersSimplyMeanNotFound) {
    // Decoding still succeeds with both flags false, so a folder that does not exist is not an
    // error.
    std::filesystem::remove_all(root.root() / "Library");
    const auto decoded = decodePluginJSON(pluginReply(0, "Foo", true), root.folders(), log.log());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_FALSE(decoded->in_used);
    EXPECT_FALSE(decoded->in_unused);
}

TEST_F(BundleChecks, NamesThatWouldLeaveTheFolderAreNeverLookedUp) {
    // Each of these would find something if the name were pasted into a path.
    const std::string usedParent = root.folders().used + "../";
    // The bundle path is the folder, then the name, then ".aaxplugin". So "../Evil" would reach
    // this bundle one level above the used folder.
    AaxTestRoot::makeBundle(usedParent + "Evil.aaxplugin", "outside");
    AaxTestRoot::makeBundle(root.folders().used + "sub/dir.aaxplugin", "nested");
    // A lookup that stopped at the NUL in "Trunc\0x" would find this bundle.
    AaxTestRoot::makeBundle(root.folders().used + "Trunc", "truncated at NUL");
    // ".." plus ".aaxplugin" gives "...aaxplugin", and "." gives "..aaxplugin" in the unused
    // folder.
    AaxTestRoot::makeBundle(root.folders().used + "...aaxplugin", "dot dot");
    AaxTestRoot::makeBundle(root.folders().unused + "..aaxplugin", "dot");

    // The length 7 keeps the embedded NUL and the trailing x in the name.
    const std::vector<std::string> names = {"../Evil", "sub/dir", std::string("Trunc\0x", 7), "..",
                                            "."};
    for (const auto& name : names) {
        SCOPED_TRACE(printableName(name));
        log.clear();
        const auto decoded =
            decodePluginJSON(pluginReply(0, name, false), root.folders(), log.log());
        ASSERT_TRUE(decoded) << decoded.error();
        // The name is kept exactly as received; only the bundle lookup is skipped.
        EXPECT_EQ(decoded->name, name);
        EXPECT_FALSE(decoded->in_used);
        EXPECT_FALSE(decoded->in_unused);
        // Each rejected name yields exactly one log line, and the name in it is escaped by
        // printableName.
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"Plugin name \"" + printableName(name) +
                                           "\" is not a plain file name; not looking for its "
                                           "AAX bundle"});
    }
    // An embedded NUL is printed as \x00, so the log line stays readable.
    EXPECT_EQ(printableName(std::string("Trunc\0x", 7)), "Trunc\\x00x");
}

// --- Inventory --------------------------------------------------------------------------------

PluginJSON plugin(const std::string& name, bool demoing, bool inUsed = false, bool inUnused = false,
                  const std::string& status = "OK") {
    // Field order is name, status, authorized, demoing, in_used, in_unused, and authorized is
    // always true here.
    return PluginJSON{name, status, true, demoing, inUsed, inUnused};
}

std::vector<std::string> path(int index) {
    // Matches the path of a plugin reply, whose last component becomes the key in pluginsDict.
    return {"plugins", std::to_string(index)};
}

class Inventory : public ::testing::Test {
  protected:
    // Every reported field change is recorded in order, so tests can compare the exact sequence.
    Inventory() {
        subscription = inventory.subscribe(
            [this](const PluginInventory::Field& field) { changes.push_back(field); });
    }
    PluginsChildrenJSON children(int count) {
        // value() throws if the list fails to decode, which would fail the test outright.
        return decodePluginsJSON(pluginList(count)).value().data;
    }

    test::RecordingCommandSink engine;
    test::CapturingLog log;
    // Declared after engine and log because it takes references to both while it is constructed.
    PluginInventory inventory{engine, log.log()};
    std::vector<PluginInventory::Field> changes;
    // Declared last, so it is destroyed first and the recording lambda never outlives the fixture.
    Subscription subscription;
};

TEST_F(Inventory, StartsEmptyAndScanning) {
    EXPECT_TRUE(inventory.pluginsDict().empty());
    EXPECT_EQ(inventory.totalNumberOfPlugins(), 0);
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::scanning);
    EXPECT_EQ(inventory.scanErrorDescription(), "");
    EXPECT_FALSE(inventory.unavailableFolderPathExists());
    // The flag stays false until a scan sets it.
    EXPECT_FALSE(inventory.UADMostLikelyAvailable());
}

TEST_F(Inventory, AScanResetsEverythingButTheTotalAndAsksForTheList) {
    inventory.handlePluginList(children(1));
    inventory.handlePluginReply(plugin("Foo", true), path(0));
    inventory.setScanErrorDescription(" broken");
    inventory.setPluginsScanStatus(PluginsScanStatus::failed);
    engine.clear();

    inventory.scanPlugins();
    EXPECT_EQ(engine.commands(), std::vector<std::string>{"get /plugins"});
    EXPECT_TRUE(inventory.pluginsDict().empty());
    // A scan clears the counts along with the dict, but the total from the last list survives
    // until the next list arrives.
    EXPECT_EQ(inventory.counts(), PluginCounts{});
    EXPECT_EQ(inventory.totalNumberOfPlugins(), 1);
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::scanning);
    EXPECT_EQ(inventory.scanErrorDescription(), "");
    // Each scan raises this flag again.
    EXPECT_TRUE(inventory.UADMostLikelyAvailable());
}

TEST_F(Inventory, TheListAsksForEachPluginByRunningIndex) {
    // The child keys are names, not indices, yet the requests below use 0, 1 and 2 in order.
    PluginsChildrenJSON named;
    named.children["alpha"] = {};
    named.children["beta"] = {};
    named.children["7"] = {};
    inventory.handlePluginList(named);

    EXPECT_EQ(inventory.totalNumberOfPlugins(), 3);
    EXPECT_EQ(engine.commands(),
              (std::vector<std::string>{"get /plugins/0", "get /plugins/1", "get /plugins/2"}));
    // Each request is logged as a blank line followed by its "Asking for plugin N:" line.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"", "Asking for plugin 0:", "", "Asking for plugin 1:", "",
                                        "Asking for plugin 2:"}));
    // No replies have arrived yet, so the scan is still running.
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::scanning);
}

TEST_F(Inventory, ZeroChildrenSendNothingAndNeverComplete) {
    inventory.scanPlugins();
    engine.clear();
    inventory.handlePluginList(children(0));
    EXPECT_EQ(inventory.totalNumberOfPlugins(), 0);
    EXPECT_TRUE(engine.commands().empty());
    // Completion is only checked when a reply arrives, so an empty list leaves the scan running.
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::scanning);

    // A late reply from an earlier scan is stored, but one entry is not zero.
    inventory.handlePluginReply(plugin("Late", true), path(4));
    // The dict now holds one entry while the total is 0, so the counts never match.
    EXPECT_EQ(inventory.pluginsDict().size(), 1u);
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::scanning);
    EXPECT_FALSE(log.contains("Got all plugins"));
}

TEST_F(Inventory, RepeatedRepliesForOneIndexKeepOneEntryAndCompleteOnDistinctKeys) {
    inventory.scanPlugins();
    inventory.handlePluginList(children(2));
    inventory.handlePluginReply(plugin("First", true), path(0));
    // The same index maps to the same key, so the second reply replaces the first.
    inventory.handlePluginReply(plugin("Replaced", false), path(0));
    EXPECT_EQ(inventory.pluginsDict().size(), 1u);
    EXPECT_EQ(inventory.pluginsDict().at("0").name, "Replaced");
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::scanning);

    inventory.handlePluginReply(plugin("Second", true), path(1));
    // Two distinct keys now match the total of 2, so the status turns ready.
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::ready);
    EXPECT_EQ(log.count("Got all plugins"), 1u);

    // Another reply for a known key keeps the count equal, so completion is announced again.
    inventory.handlePluginReply(plugin("Second again", true), path(1));
    EXPECT_EQ(log.count("Got all plugins"), 2u);
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::ready);
}

TEST_F(Inventory, NoDeviceReplyHidesTheArrangerButStillCounts) {
    inventory.scanPlugins();
    ASSERT_TRUE(inventory.UADMostLikelyAvailable());
    inventory.handlePluginList(children(2));
    inventory.handlePluginReply(plugin("Foo", true), path(0));
    EXPECT_TRUE(inventory.UADMostLikelyAvailable());
    // Only the exact text counts.
    inventory.handlePluginReply(plugin("Bar", false, false, false, "No UAD-2 devices found."),
                                path(1));
    // The text with a trailing period does not match, so the flag stays set.
    EXPECT_TRUE(inventory.UADMostLikelyAvailable());
    inventory.handlePluginReply(plugin("Bar", false, false, false, "No UAD-2 devices found"),
                                path(1));
    // The reply for index 1 is replaced by one with the exact text, and that clears the flag.
    EXPECT_FALSE(inventory.UADMostLikelyAvailable());
    EXPECT_EQ(inventory.pluginsDict().size(), 2u);
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::ready);

    // Discovery resets it from outside; the next scan sets it again.
    inventory.scanPlugins();
    EXPECT_TRUE(inventory.UADMostLikelyAvailable());
    inventory.setUADMostLikelyAvailable(false);
    EXPECT_FALSE(inventory.UADMostLikelyAvailable());
}

TEST_F(Inventory, AReplyWithoutAnIndexIsLoggedAndIgnored) {
    inventory.handlePluginList(children(1));
    // With no index component the reply cannot be keyed, so it is dropped and logged with the
    // plugin's name.
    inventory.handlePluginReply(plugin("Foo", true), {"plugins"});
    EXPECT_TRUE(inventory.pluginsDict().empty());
    EXPECT_TRUE(log.contains("Plugin reply without an index in its path: Foo"));
}

TEST_F(Inventory, CountsFollowEveryChange) {
    inventory.handlePluginList(children(6));
    inventory.handlePluginReply(plugin("A", true, true, false), path(0));
    inventory.handlePluginReply(plugin("B", false, true, false), path(1));
    inventory.handlePluginReply(plugin("C", false, false, true), path(2));
    inventory.handlePluginReply(plugin("D", true, true, true), path(3));
    inventory.handlePluginReply(plugin("E", false, false, false), path(4));
    // Authorized but not demoing: unavailable.
    PluginJSON authorizedOnly = plugin("F", false);
    authorizedOnly.authorized = true;
    inventory.handlePluginReply(authorizedOnly, path(5));

    // Worked out from the six replies: demoing A and D are available, and B, C, E and F are not. A
    // and B are in the used folder only, C in the unused only, and D in both. E and F are in
    // neither, so they count as missing files. D is the one duplicate.
    PluginCounts expected;
    expected.total = 6;
    expected.available = 2;
    expected.unavailable = 4;
    expected.usedFolder = 2;
    expected.unusedFolder = 1;
    expected.bothFolders = 1;
    expected.missingFiles = 2;
    EXPECT_EQ(inventory.counts(), expected);
    EXPECT_EQ(inventory.numberOfDuplicates(), 1);
    EXPECT_EQ(inventory.availableNames(), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(inventory.unavailableNames(), (std::vector<std::string>{"B", "C", "E", "F"}));

    // std::nullopt keeps D's used flag and false clears its unused flag. D moves from both folders
    // to used only, so usedFolder rises from 2 to 3.
    inventory.setFolderFlags("3", std::nullopt, false);
    EXPECT_EQ(inventory.counts().bothFolders, 0);
    EXPECT_EQ(inventory.counts().usedFolder, 3);
    inventory.setFolderFlags("missing", true, true);  // no such entry: nothing changes
    EXPECT_EQ(inventory.counts().total, 6);

    // Row 4 is the unused-folder count and row 6 is missing files, which is still 2 here.
    const auto rows = inventory.counts().labelledRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].first, "Total Plugins:");
    EXPECT_EQ(rows[4].first, "Plug-Ins (Unused):");
    EXPECT_EQ(rows[6].first, "Missing Files:");
    EXPECT_EQ(rows[6].second, 2);
}

TEST_F(Inventory, ChangesAreReportedOnlyWhenAValueChanges) {
    inventory.scanPlugins();
    using F = PluginInventory::Field;
    EXPECT_EQ(changes, std::vector<F>{F::UADMostLikelyAvailable});  // the rest already as reset
    changes.clear();
    inventory.handlePluginList(children(1));
    inventory.handlePluginReply(plugin("Foo", true), path(0));
    // Ready to arrange now, which is a change of its own.
    EXPECT_EQ(changes, (std::vector<F>{F::totalNumberOfPlugins, F::pluginsDict,
                                       F::pluginsScanStatus, F::canArrange}));
}

TEST(PluginsScanStatusText, EveryCaseHasItsLineAndColour) {
    struct Case {
        PluginsScanStatus status;
        const char* text;
        const char* colour;
    };
    const Case cases[] = {
        {PluginsScanStatus::scanning, "Scanning Plugins...", "red"},
        {PluginsScanStatus::failed, "Error:", "red"},
        {PluginsScanStatus::ready, "Ready to Arrange Plugins.", "orange"},
        {PluginsScanStatus::arrangingAAX, "Arranging AAX Plugins...", "orange"},
        {PluginsScanStatus::arrangingLogic, "Arranging Logic Pro Plugins...", "orange"},
        {PluginsScanStatus::completedAAX, "Finished arranging AAX Plugins Successfully.", "green"},
        {PluginsScanStatus::completedLogic, "Finished arranging Logic Pro Plugins Successfully.",
         "green"},
    };
    for (const auto& c : cases) {
        // caseName labels each iteration, so a failing status is named in the output.
        SCOPED_TRACE(caseName(c.status));
        EXPECT_EQ(statusText(c.status), c.text);
        EXPECT_EQ(colourName(statusColour(c.status)), c.colour);
    }
}

// --- The reading-thread half ------------------------------------------------------------------

TEST(PluginMessagesTest, RepliesDecodedOnAnotherThreadReachTheInventoryInOrder) {
    AaxTestRoot root;
    // The reader thread's decode finds this bundle, so index 0 arrives with in_used set.
    AaxTestRoot::makeBundle(root.usedBundle("Used"), "used");
    test::RecordingCommandSink engine;
    test::CapturingLog log;
    ManualMainQueue mainQueue;
    PluginInventory inventory(engine, log.log());
    PluginMessages messages(inventory, mainQueue, log.log(), root.folders());
    // Scanning before the thread starts makes "get /plugins" the first recorded command.
    inventory.scanPlugins();

    // Only the reader thread writes to this vector, and join() comes before any read.
    std::vector<std::optional<std::string>> errors;
    std::thread reader([&] {
        errors.push_back(messages.pluginList(pluginList(2)));
        errors.push_back(messages.pluginReply(pluginReply(0, "Used", false), path(0)));
        json broken = pluginReply(1, "Broken", false);
        broken["data"]["properties"].erase("Status");
        // The broken reply returns its error on the reader thread and posts nothing, which is why
        // three tasks are pending below and not four.
        errors.push_back(messages.pluginReply(broken, path(1)));
        errors.push_back(messages.pluginReply(pluginReply(1, "Other", true), path(1)));
    });
    reader.join();

    ASSERT_EQ(errors.size(), 4u);
    EXPECT_FALSE(errors[0]);
    EXPECT_FALSE(errors[1]);
    ASSERT_TRUE(errors[2]);
    EXPECT_NE(errors[2]->find("Status"), std::string::npos) << *errors[2];
    EXPECT_FALSE(errors[3]);

    // Nothing changed before the main thread ran the posted work.
    EXPECT_EQ(inventory.totalNumberOfPlugins(), 0);
    // Posted are the list and the two good replies.
    EXPECT_EQ(mainQueue.pending(), 3u);
    // The tasks run in the order they were posted. The later reply for index 1 therefore leaves
    // "Other" in the dict, and two distinct keys against a total of 2 make the scan ready.
    mainQueue.drain();
    EXPECT_EQ(inventory.totalNumberOfPlugins(), 2);
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::ready);
    EXPECT_TRUE(inventory.pluginsDict().at("0").in_used);
    EXPECT_EQ(inventory.pluginsDict().at("1").name, "Other");
    // The scan sends "get /plugins" and the list sends one get per index; the failed reply sends
    // nothing.
    EXPECT_EQ(engine.commands(),
              (std::vector<std::string>{"get /plugins", "get /plugins/0", "get /plugins/1"}));
}

}  // namespace
}  // namespace fadewell
