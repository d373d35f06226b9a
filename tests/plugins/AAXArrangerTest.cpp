/*
 * Tests how AAXArranger moves AAX plug-in bundles between a used and an unused folder under a
 * temporary root, driven by a scanned PluginInventory. The fixture feeds fake engine replies
 * through decodePluginJSON, which checks the real folders. Queued alert answers play the user, and
 * every log line is captured. A test lays out bundle folders, scans, queues answers and calls
 * arrangeAAXPlugins(arrange), where false means put back. It then checks the per-plug-in log
 * blocks, which copy each bundle's marker shows sits where, the inventory's folder flags and the
 * scan status. The later tests cover gating: only a ready scan is arranged, a finished arrangement
 * needs a rescan, and arrangements never nest.
 */
#include "plugins/AAXArranger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AaxTestRoot.h"
#include "FakeRunningApplications.h"
#include "FakeScriptRunner.h"
#include "ScriptedAlertPresenter.h"
#include "common/RecordingCommandSink.h"
#include "common/TestSupport.h"
#include "plugins/ArrangerDialogs.h"
#include "plugins/LogicArranger.h"
#include "plugins/PluginJSON.h"
#include "support/ManualMainQueue.h"

namespace fadewell {
namespace {

using test::AaxTestRoot;

// An inventory scanned from the engine's replies against real folders, and an arranger for it.
class AAXArrangerTest : public ::testing::Test {
  protected:
    // Decodes the replies as the reading thread would (with the real folder checks) and stores
    // them, so the inventory ends `ready`.
    void scan(const std::vector<std::pair<std::string, bool>>& plugins) {
        // Starting the scan, then listing one child per plug-in, then answering each child brings
        // the status to ready, which the assertion below checks.
        inventory.scanPlugins();
        PluginsChildrenJSON list;
        for (std::size_t i = 0; i < plugins.size(); ++i) {
            // Each key is the plug-in's index as a string, matching the path passed with its reply
            // below.
            list.children[std::to_string(i)] = {};
        }
        inventory.handlePluginList(list);
        for (std::size_t i = 0; i < plugins.size(); ++i) {
            const int index = static_cast<int>(i);
            const auto decoded =
                decodePluginJSON(test::pluginReply(index, plugins[i].first, plugins[i].second),
                                 root.folders(), log.log());
            // A failed ASSERT here only leaves this helper. The calling test keeps running, so the
            // status assertion below fails as well.
            ASSERT_TRUE(decoded) << decoded.error();
            inventory.handlePluginReply(*decoded, {"plugins", std::to_string(index)});
        }
        ASSERT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::ready);
        // Clearing the log after the scan leaves only lines from the arrangement for the checks.
        log.clear();
    }

    // The lines logged from the plug-in's "____" up to the next plug-in's (or the end).
    std::vector<std::string> linesFor(const std::string& name) const {
        const auto lines = log.lines();
        // Looks for a "____" line followed directly by this plug-in's name line. Stopping at i + 1
        // < size keeps lines[i + 1] in range. The block runs up to the next "____" or the end of
        // the log, and an empty vector means the name never appeared.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i] == "____" && lines[i + 1] == "Name: " + name) {
                std::size_t end = i + 1;
                while (end < lines.size() && lines[end] != "____") {
                    ++end;
                }
                return {lines.begin() + static_cast<std::ptrdiff_t>(i),
                        lines.begin() + static_cast<std::ptrdiff_t>(end)};
            }
        }
        return {};
    }

    // Five lines precede the decision, so a block with one decision and one error line has 7
    // lines.
    static std::vector<std::string> header(const std::string& name, bool available, bool inUsed,
                                           bool inUnused) {
        const auto text = [](bool b) { return std::string(b ? "true" : "false"); };
        return {"____", "Name: " + name, "Available: " + text(available),
                "Exists in used: " + text(inUsed), "Exists in unused: " + text(inUnused)};
    }

    // Queues one "OK" per question the run is expected to ask. An answer left over shows up in
    // unanswered().
    void answerOk(int times) {
        for (int i = 0; i < times; ++i) {
            alerts.answer("OK");
        }
    }

    // Members are built in declaration order, so the log, sink, alerts and applications must come
    // before the inventory, dialogs and arranger that are built from them.
    AaxTestRoot root;
    test::CapturingLog log;
    test::RecordingCommandSink engine;
    test::ScriptedAlertPresenter alerts;
    test::FakeRunningApplications applications;
    PluginInventory inventory{engine, log.log()};
    ArrangerDialogs dialogs{alerts, applications, log.log()};
    AAXArranger arranger{inventory, dialogs, log.log(), root.folders()};
};

// Every decision, in both modes, over real bundle folders.
TEST_F(AAXArrangerTest, DecisionTable) {
    const std::string deleting =
        "Plugin exists in unused as well. Going to atempt to delete it first.";
    // usedAfter and unusedAfter say whether a bundle exists after the run, and the markers say
    // whose copy it is. For example, code 002 with both copies deletes the "unused" copy and then
    // moves the "used" copy, so the unused folder ends holding "used".
    struct Case {
        const char* code;
        bool arrange;
        bool available;
        bool inUsed;
        bool inUnused;
        std::vector<std::string> decisionLines;  // after the name header
        bool usedAfter;
        bool unusedAfter;
        // Which original copy ends where: the marker ("used"/"unused") of each remaining bundle.
        const char* usedMarkerAfter;
        const char* unusedMarkerAfter;
    };
    const std::string p = "Comp";
    const std::string c000 = p + " file doesn't exist at all... (code 000)";
    const std::string c001 =
        p + " is available and exists in the used folder. Leaving it as is. (code 001)";
    const std::string c002 = p +
                             " is unavailable and exists in the used folder. Going to move it to "
                             "unused and overwrite if it exists in unused too. (code 002)";
    const std::string c003 =
        p + " is available and exists in the unused folder. Going to move it to used. (code 003)";
    const std::string c004 =
        p + " is unavailable and exists in the unused folder. Leaving it as is. (code 004)";
    const std::string c102 = p +
                             " is unavailable and exists in the used folder. Leaving it as is. "
                             "Going to delete if its in unused too. (code 102)";
    const std::string c104 = p +
                             " is unavailable and exists in the unused folder. Going to move it "
                             "to used. (code 104)";
    const std::string deleted = "Success: Deleted Comp from unavailable";
    const std::string toUnused = "Success: Moved Comp from available to unavailable";
    const std::string toUsed = "Success: Moved Comp from unavailable to available";

    // In short: 000 means no copy is found. 001 keeps an available plug-in in used. 003 brings an
    // available plug-in back from unused. 002 and 004 send an unavailable one to, or leave it in,
    // unused when arranging. 102 and 104 keep it in, or return it to, used when putting back. A
    // copy in both folders always has its unused copy deleted first.
    const std::vector<Case> cases = {
        // in neither folder
        {"000", true, true, false, false, {c000}, false, false, "", ""},
        {"000", false, true, false, false, {c000}, false, false, "", ""},
        {"000", true, false, false, false, {c000}, false, false, "", ""},
        {"000", false, false, false, false, {c000}, false, false, "", ""},
        // available, in the used folder
        {"001", true, true, true, false, {c001}, true, false, "used", ""},
        {"001", false, true, true, false, {c001}, true, false, "used", ""},
        {"001", true, true, true, true, {c001, deleting, deleted}, true, false, "used", ""},
        {"001", false, true, true, true, {c001, deleting, deleted}, true, false, "used", ""},
        // available, only in the unused folder
        {"003", true, true, false, true, {c003, toUsed}, true, false, "unused", ""},
        {"003", false, true, false, true, {c003, toUsed}, true, false, "unused", ""},
        // unavailable, in the used folder
        {"002", true, false, true, false, {c002, toUnused}, false, true, "", "used"},
        {"002",
         true,
         false,
         true,
         true,
         {c002, deleting, deleted, toUnused},
         false,
         true,
         "",
         "used"},
        {"102", false, false, true, false, {c102}, true, false, "used", ""},
        {"102", false, false, true, true, {c102, deleting, deleted}, true, false, "used", ""},
        // unavailable, only in the unused folder
        {"004", true, false, false, true, {c004}, false, true, "", "unused"},
        {"104", false, false, false, true, {c104, toUsed}, true, false, "unused", ""},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("code ") + c.code + (c.arrange ? " arrange" : " put back") +
                     (c.available ? " available" : " unavailable") + (c.inUsed ? " used" : "") +
                     (c.inUnused ? " unused" : ""));
        // The fixture is shared across rows, so each row clears both bundle locations and rescans.
        std::filesystem::remove_all(root.usedBundle(p));
        std::filesystem::remove_all(root.unusedBundle(p));
        if (c.inUsed) {
            AaxTestRoot::makeBundle(root.usedBundle(p), "used");
        }
        if (c.inUnused) {
            AaxTestRoot::makeBundle(root.unusedBundle(p), "unused");
        }
        scan({{p, c.available}});
        // A copy in both folders adds the duplicates question to the opening one.
        answerOk(c.inUsed && c.inUnused ? 2 : 1);

        arranger.arrangeAAXPlugins(c.arrange);

        // Zero unanswered shows exactly the queued number of questions was asked.
        EXPECT_EQ(alerts.unanswered(), 0u);
        auto expected = header(p, c.available, c.inUsed, c.inUnused);
        expected.insert(expected.end(), c.decisionLines.begin(), c.decisionLines.end());
        EXPECT_EQ(linesFor(p), expected);
        EXPECT_EQ(AaxTestRoot::exists(root.usedBundle(p)), c.usedAfter);
        EXPECT_EQ(AaxTestRoot::exists(root.unusedBundle(p)), c.unusedAfter);
        EXPECT_EQ(AaxTestRoot::marker(root.usedBundle(p)), c.usedMarkerAfter);
        EXPECT_EQ(AaxTestRoot::marker(root.unusedBundle(p)), c.unusedMarkerAfter);
        // The published flags follow every change made (and stay as scanned otherwise).
        const PluginJSON& after = inventory.pluginsDict().at("0");
        EXPECT_EQ(after.in_used, c.usedAfter);
        EXPECT_EQ(after.in_unused, c.unusedAfter);
        // A run that went through moves the status to completedAAX in both modes.
        EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::completedAAX);
    }
}

// A and B each exist in both folders, so the duplicate count is 2. A is available (code 001) and B
// is not (code 002). The outer result is ok and its value is true, meaning the run went through.
TEST_F(AAXArrangerTest, ConfirmationsAndTheirLogLines) {
    AaxTestRoot::makeBundle(root.usedBundle("A"), "used");
    AaxTestRoot::makeBundle(root.unusedBundle("A"), "unused");
    AaxTestRoot::makeBundle(root.usedBundle("B"), "used");
    AaxTestRoot::makeBundle(root.unusedBundle("B"), "unused");
    scan({{"A", true}, {"B", false}});
    answerOk(2);

    const auto result = arranger.arrangeAAXPlugins(true);

    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[0].messageText, "Arrange AAX Plugins");
    EXPECT_EQ(alerts.shown()[0].informativeText,
              "Fadewell is going to arrange AAX Plugins. Would you like to Proceed?");
    EXPECT_EQ(alerts.shown()[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(alerts.shown()[1].messageText, "Duplicate Files Found");
    EXPECT_EQ(alerts.shown()[1].informativeText,
              "Fadewell has found 2 duplicate plugin files in both the used and unused folders. "
              "This process will keep only the copies that are in the used folder. Would you "
              "like to Proceed?");
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 6u);
    // Each answered question logs an empty line and then "Clicked OK". The duplicate count is
    // logged between the two questions, and the first plug-in block starts right after.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"", "Clicked OK", "numberOfDuplicates is 2", "",
                                        "Clicked OK", "____"}));
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::completedAAX);
}

// A is unavailable and only in unused, so putting back follows code 104 and moves it to used.
TEST_F(AAXArrangerTest, PutBackAsksItsOwnQuestionAndSkipsAbsentDialogs) {
    AaxTestRoot::makeBundle(root.unusedBundle("A"), "unused");
    scan({{"A", false}});
    alerts.answer("OK");

    arranger.arrangeAAXPlugins(false);

    // No duplicates and an existing unused folder: the only question is the first one.
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].messageText, "Put Back AAX Plugins");
    EXPECT_EQ(alerts.shown()[0].informativeText,
              "Fadewell is going to put all AAX Plugins back in the Used Folder. Would you like "
              "to Proceed?");
    EXPECT_TRUE(log.contains("numberOfDuplicates is 0"));
    EXPECT_TRUE(AaxTestRoot::exists(root.usedBundle("A")));
}

// Questions come in the order opening, duplicates, missing unused folder, and each row cancels at
// a later one. Cancelling returns ok(false), keeps the status ready, moves nothing and logs no
// plug-in block.
TEST_F(AAXArrangerTest, CancellingAnyQuestionChangesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;
    };
    const std::vector<Case> cases = {
        {"first question", {"Cancel"}},
        {"duplicates", {"OK", "Cancel"}},
        {"unused folder", {"OK", "OK", "Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing Library resets both folders between rows, and the used folder is recreated
        // empty.
        std::filesystem::remove_all(root.root() / "Library");
        std::filesystem::create_directories(root.folders().used);
        // A duplicate needs the unused folder, so it sits there for the scan only.
        AaxTestRoot::makeBundle(root.usedBundle("Dup"), "used");
        AaxTestRoot::makeBundle(root.unusedBundle("Dup"), "unused");
        AaxTestRoot::makeBundle(root.usedBundle("Gone"), "used");
        scan({{"Dup", false}, {"Gone", false}});
        // With the unused folder gone after the scan, the third question, about creating it, is
        // asked.
        std::filesystem::remove_all(root.folders().unused);
        for (const auto& answer : c.answers) {
            alerts.answer(answer);
        }

        const auto result = arranger.arrangeAAXPlugins(true);

        // Cancelled, not refused: no error, but not done either.
        ASSERT_TRUE(result);
        EXPECT_FALSE(*result);
        EXPECT_EQ(alerts.unanswered(), 0u);
        EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::ready);
        EXPECT_TRUE(AaxTestRoot::exists(root.usedBundle("Dup")));
        EXPECT_TRUE(AaxTestRoot::exists(root.usedBundle("Gone")));
        EXPECT_FALSE(AaxTestRoot::exists(root.folders().unused));
        EXPECT_FALSE(log.contains("____"));
        EXPECT_EQ(log.lines().back(), "Cancel Button Clicked");
    }
}

// Two questions are asked, the opening one and the missing folder. Confirming both creates the
// folder, sets the inventory's flag that it exists, and lets code 002 move Gone there.
TEST_F(AAXArrangerTest, CreatesTheMissingUnusedFolderWhenAllowed) {
    std::filesystem::remove_all(root.root() /
                                "Library/Application Support/Avid/Audio/Plug-Ins (Unused)");
    AaxTestRoot::makeBundle(root.usedBundle("Gone"), "used");
    scan({{"Gone", false}});
    answerOk(2);

    arranger.arrangeAAXPlugins(true);

    ASSERT_EQ(alerts.shown().size(), 2u);
    const std::string path = root.folders().unused;
    EXPECT_EQ(alerts.shown()[1].messageText, "Plug-Ins (Unused) Folder Not Found");
    EXPECT_EQ(alerts.shown()[1].informativeText,
              "Fadewell needs to create a Plug-Ins (Unused) folder in which all the unavailable "
              "plugins will be kept. The folder path is " +
                  path + ". Would you like to Proceed?");
    EXPECT_TRUE(log.contains(path + " folder does not exist"));
    EXPECT_TRUE(log.contains(path + " Created this folder"));
    EXPECT_TRUE(inventory.unavailableFolderPathExists());
    EXPECT_EQ(AaxTestRoot::marker(root.unusedBundle("Gone")), "used");
    EXPECT_TRUE(log.contains("Success: Moved Gone from available to unavailable"));
}

// Folder creation fails here, yet each plug-in is still tried and logs its own error: two errors,
// with blocks of header, decision and error. The folder flags stay as scanned, and the status
// still becomes completedAAX.
TEST_F(AAXArrangerTest, AFolderThatCannotBeCreatedIsLoggedAndEveryMoveFailsInTurn) {
    // A plain file where a parent folder should be: creation fails even for root.
    const auto unusedParent =
        root.root() / "Library/Application Support/Avid/Audio/Plug-Ins (Unused)";
    std::filesystem::remove_all(unusedParent);
    std::ofstream(unusedParent) << "not a folder";
    AaxTestRoot::makeBundle(root.usedBundle("One"), "used");
    AaxTestRoot::makeBundle(root.usedBundle("Two"), "used");
    scan({{"One", false}, {"Two", false}});
    answerOk(2);

    arranger.arrangeAAXPlugins(true);

    const std::string path = root.folders().unused;
    EXPECT_TRUE(log.contains(path + " folder does not exist"));
    EXPECT_FALSE(log.contains(path + " Created this folder"));
    const auto lines = log.lines();
    const auto failed = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Unexpected error: ") && line.ends_with(".");
    });
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(linesFor("One").size(), 7u);  // header, decision, error
    EXPECT_EQ(linesFor("Two").size(), 7u);
    EXPECT_FALSE(inventory.unavailableFolderPathExists());
    EXPECT_TRUE(AaxTestRoot::exists(root.usedBundle("One")));
    EXPECT_TRUE(AaxTestRoot::exists(root.usedBundle("Two")));
    EXPECT_TRUE(inventory.pluginsDict().at("0").in_used);  // nothing refreshed after a failure
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::completedAAX);
}

// A move never replaces what is already at its destination, folder or file.
TEST_F(AAXArrangerTest, MovesNeverReplaceAndTheRunGoesOn) {
    // Back is available and only in unused, so it should move to used. Away is a plain file in
    // used and unavailable, so it should move to unused. Fine should succeed.
    AaxTestRoot::makeBundle(root.unusedBundle("Back"), "unused");  // code 003
    std::ofstream(root.usedBundle("Away")) << "away";              // code 002, a plain file
    AaxTestRoot::makeBundle(root.usedBundle("Fine"), "used");      // code 002, succeeds
    scan({{"Back", true}, {"Away", false}, {"Fine", false}});
    // Files changed after the scan: something now sits at each destination.
    std::filesystem::create_directories(root.usedBundle("Back"));  // an empty folder
    std::ofstream(root.unusedBundle("Away")) << "precious";        // a plain file
    alerts.answer("OK");

    arranger.arrangeAAXPlugins(true);

    const auto back = linesFor("Back");
    ASSERT_EQ(back.size(), 7u);
    EXPECT_TRUE(back[6].starts_with("Unexpected error: ")) << back[6];
    EXPECT_TRUE(back[6].ends_with(".")) << back[6];
    const auto away = linesFor("Away");
    ASSERT_EQ(away.size(), 7u);
    EXPECT_TRUE(away[6].starts_with("Unexpected error: ")) << away[6];

    // Neither failed move touched the existing destination or its source, and Fine still moved
    // after the two failures.
    EXPECT_TRUE(std::filesystem::is_empty(root.usedBundle("Back")));
    EXPECT_EQ(AaxTestRoot::marker(root.unusedBundle("Back")), "unused");
    EXPECT_EQ(AaxTestRoot::readFile(root.unusedBundle("Away")), "precious");
    EXPECT_EQ(AaxTestRoot::readFile(root.usedBundle("Away")), "away");
    EXPECT_EQ(AaxTestRoot::marker(root.unusedBundle("Fine")), "used");
    EXPECT_TRUE(log.contains("Success: Moved Fine from available to unavailable"));
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::completedAAX);
}

// Stale counts as a duplicate at scan time, but its unused copy is removed before the run. The
// delete then fails and is logged, the move still goes ahead, and the block grows to 9 lines:
// header, decision, delete notice, error, success.
TEST_F(AAXArrangerTest, AFailedDeleteIsLoggedAndTheMoveStillTried) {
    AaxTestRoot::makeBundle(root.usedBundle("Stale"), "used");
    AaxTestRoot::makeBundle(root.unusedBundle("Stale"), "unused");
    scan({{"Stale", false}});
    std::filesystem::remove_all(root.unusedBundle("Stale"));  // gone since the scan
    answerOk(2);

    arranger.arrangeAAXPlugins(true);

    const auto lines = linesFor("Stale");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[6], "Plugin exists in unused as well. Going to atempt to delete it first.");
    EXPECT_TRUE(lines[7].starts_with("Unexpected error: ")) << lines[7];
    EXPECT_EQ(lines[8], "Success: Moved Stale from available to unavailable");
    EXPECT_EQ(AaxTestRoot::marker(root.unusedBundle("Stale")), "used");
}

// The Pro Tools check comes before any arrange question. Continue while it still runs logs a
// recheck and asks again, and Cancel ends the run with status ready and no files moved.
TEST_F(AAXArrangerTest, ProToolsMustBeQuitFirst) {
    applications.running = {"Pro Tools"};
    AaxTestRoot::makeBundle(root.usedBundle("Gone"), "used");
    scan({{"Gone", false}});
    alerts.answer("Continue");  // still running: asked again
    alerts.answer("Cancel");

    arranger.arrangeAAXPlugins(true);

    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[0].messageText, "Please quit Pro Tools to continue.");
    EXPECT_EQ(alerts.shown()[0].informativeText, "");
    EXPECT_EQ(alerts.shown()[0].buttons, (std::vector<std::string>{"Continue", "Cancel"}));
    // The repeat says so, so that answering by policy can stop the loop.
    EXPECT_FALSE(alerts.shown()[0].askingAgain);
    EXPECT_TRUE(alerts.shown()[1].askingAgain);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Pro Tools run status is: true but Fadewell want it to be false", "",
                               "Clicked Continue, checking again",
                               "Pro Tools run status is: true but Fadewell want it to be false", "",
                               "Clicked Cancel"}));
    EXPECT_TRUE(AaxTestRoot::exists(root.usedBundle("Gone")));
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::ready);

    // Quitting it while the alert is open lets the arrangement go ahead.
    log.clear();
    // The callback runs while the alert is open, so the recheck finds Pro Tools gone and the
    // queued OK answers the arrange question. shown() keeps every alert from both runs, hence
    // index 2.
    alerts.answer("Continue", [&] { applications.running.clear(); });
    alerts.answer("OK");
    arranger.arrangeAAXPlugins(true);
    EXPECT_FALSE(alerts.shown()[2].askingAgain);  // a new request asks afresh
    EXPECT_EQ(AaxTestRoot::marker(root.unusedBundle("Gone")), "used");
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::completedAAX);
}

// Names that would reach outside the folders are never turned into paths, whatever the flags say.
TEST_F(AAXArrangerTest, HostileNamesTouchNothing) {
    // Decoy bundles sit where each name would resolve if it were appended to a folder path, e.g.
    // "." plus the bundle suffix gives "..aaxplugin". Their markers prove nothing reached them.
    const std::string outside = root.folders().used + "../Evil.aaxplugin";
    AaxTestRoot::makeBundle(outside, "outside");
    AaxTestRoot::makeBundle(root.folders().unused + "../Evil.aaxplugin", "outside unused");
    AaxTestRoot::makeBundle(root.folders().used + "Trunc", "truncated");
    AaxTestRoot::makeBundle(root.folders().unused + "..aaxplugin", "dot");
    AaxTestRoot::makeBundle(root.folders().used + "...aaxplugin", "dot dot");
    // The second name has an embedded NUL and is built with an explicit length so the NUL stays in
    // the string.
    const std::vector<std::string> names = {"../Evil", std::string("Trunc\0", 6), ".", ".."};
    std::vector<std::pair<std::string, bool>> plugins;
    for (const auto& name : names) {
        plugins.emplace_back(name, false);
    }
    scan(plugins);
    for (const auto& [key, plugin] : inventory.pluginsDict()) {
        EXPECT_FALSE(plugin.in_used);
        EXPECT_FALSE(plugin.in_unused);
        // Even flags that claim the bundles are there change nothing.
        inventory.setFolderFlags(key, true, true);
    }
    for (const bool arrange : {true, false}) {
        SCOPED_TRACE(arrange ? "arrange" : "put back");
        log.clear();
        answerOk(2);  // the forged flags count as duplicates
        // The first run leaves the status at completedAAX, so it is reset to ready to let the
        // put-back run go ahead.
        inventory.setPluginsScanStatus(PluginsScanStatus::ready);

        arranger.arrangeAAXPlugins(arrange);

        for (const auto& name : names) {
            const auto lines = linesFor(name);
            // Each block is the header, the refusal line naming the name through printableName,
            // and code 000.
            ASSERT_EQ(lines.size(), 7u) << printableName(name);
            EXPECT_EQ(lines[5], "Plugin name \"" + printableName(name) +
                                    "\" is not a plain file name; leaving its files alone");
            EXPECT_EQ(lines[6], name + " file doesn't exist at all... (code 000)");
        }
    }
    EXPECT_EQ(AaxTestRoot::marker(outside), "outside");
    EXPECT_EQ(AaxTestRoot::marker(root.folders().unused + "../Evil.aaxplugin"), "outside unused");
    EXPECT_EQ(AaxTestRoot::marker(root.folders().used + "Trunc"), "truncated");
    EXPECT_EQ(AaxTestRoot::marker(root.folders().unused + "..aaxplugin"), "dot");
    EXPECT_EQ(AaxTestRoot::marker(root.folders().used + "...aaxplugin"), "dot dot");
}

}  // namespace
}  // namespace fadewell

namespace fadewell {
namespace {

// Only a finished scan can be arranged: in any other state the request is refused with a reason,
// before any question and without touching a file.
TEST_F(AAXArrangerTest, OnlyAFinishedScanIsArranged) {
    // reach puts a freshly scanned inventory into the row's state. reason is a piece of text the
    // refusal must contain.
    struct Case {
        const char* what;
        std::function<void(PluginInventory&)> reach;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"scanning", [](PluginInventory& i) { i.scanPlugins(); }, "has not finished yet"},
        {"failed", [](PluginInventory& i) { i.setPluginsScanStatus(PluginsScanStatus::failed); },
         "failed; rescan"},
        {"arranged for Pro Tools",
         [](PluginInventory& i) { i.setPluginsScanStatus(PluginsScanStatus::completedAAX); },
         "arranged since the last scan"},
        {"arranged in Logic Pro",
         [](PluginInventory& i) { i.setPluginsScanStatus(PluginsScanStatus::completedLogic); },
         "arranged since the last scan"},
        {"arranging in Logic Pro",
         [](PluginInventory& i) { i.setPluginsScanStatus(PluginsScanStatus::arrangingLogic); },
         "still under way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool arrange : {true, false}) {
            SCOPED_TRACE(arrange);
            // The unused folder is removed first, so any folder creation or move would show up in
            // the checks below.
            std::filesystem::remove_all(root.folders().unused);
            AaxTestRoot::makeBundle(root.usedBundle("Gone"), "used");
            scan({{"Gone", false}});
            c.reach(inventory);
            const auto statusBefore = inventory.pluginsScanStatus();
            EXPECT_FALSE(inventory.canArrange());

            const auto result = arranger.arrangeAAXPlugins(arrange);

            // A refusal comes back as an error, unlike a cancel, which returns ok(false). It is
            // logged, asks nothing, and leaves the status and files unchanged.
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().find(c.reason), std::string::npos) << result.error();
            EXPECT_TRUE(log.contains("Not arranging plug-ins: " + result.error()));
            EXPECT_TRUE(alerts.shown().empty());
            EXPECT_EQ(inventory.pluginsScanStatus(), statusBefore);
            EXPECT_TRUE(AaxTestRoot::exists(root.usedBundle("Gone")));
            EXPECT_FALSE(AaxTestRoot::exists(root.folders().unused));
        }
    }
}

TEST_F(AAXArrangerTest, AfterAnArrangementTheNextWaitsForARescan) {
    AaxTestRoot::makeBundle(root.usedBundle("Gone"), "used");
    scan({{"Gone", false}});
    std::vector<PluginInventory::Field> changes;
    // The subscription records which inventory fields report a change, so the test can see
    // canArrange announced.
    const Subscription subscription =
        inventory.subscribe([&](const PluginInventory::Field& field) { changes.push_back(field); });
    EXPECT_TRUE(inventory.canArrange());
    alerts.answer("OK");
    ASSERT_TRUE(arranger.arrangeAAXPlugins(true));
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::completedAAX);
    EXPECT_FALSE(inventory.canArrange());
    EXPECT_NE(std::find(changes.begin(), changes.end(), PluginInventory::Field::canArrange),
              changes.end());

    // Putting back (or arranging again) from the same scan is refused and moves nothing.
    for (const bool arrange : {false, true}) {
        // Both modes are refused with a message about rescanning, so only the one alert from the
        // first run is ever shown.
        const auto again = arranger.arrangeAAXPlugins(arrange);
        ASSERT_FALSE(again);
        EXPECT_NE(again.error().find("rescan"), std::string::npos) << again.error();
    }
    EXPECT_EQ(alerts.shown().size(), 1u);
    EXPECT_TRUE(AaxTestRoot::exists(root.unusedBundle("Gone")));

    // A rescan allows the next one.
    scan({{"Gone", false}});
    EXPECT_TRUE(inventory.canArrange());
    alerts.answer("OK");
    ASSERT_TRUE(arranger.arrangeAAXPlugins(false));
    EXPECT_EQ(AaxTestRoot::marker(root.usedBundle("Gone")), "used");
}

// While the questions of one arrangement are open, nothing else may arrange, and a rescan that
// starts meanwhile stops this one before anything moves.
TEST_F(AAXArrangerTest, ArrangementsNeverOverlap) {
    AaxTestRoot::makeBundle(root.usedBundle("Gone"), "used");
    scan({{"Gone", false}});
    // The script runner answers with success, so a Logic arrangement that got through would leave
    // a script in sources(). That makes the empty check below meaningful.
    test::FakeScriptRunner runner(ScriptOutcome{"Success", std::nullopt});
    ManualMainQueue mainQueue;
    LogicArranger logic(inventory, dialogs, runner, mainQueue, log.log());

    // Starting as errors with other text means that if the callback never ran, the "still under
    // way" check fails.
    Result<bool> nestedAAX = Error{"not tried"};
    Result<bool> nestedLogic = Error{"not tried"};
    // The callback runs while the first question is open. Both nested requests must be refused
    // there, and the outer run then still completes.
    alerts.answer("OK", [&] {
        EXPECT_FALSE(inventory.canArrange());
        nestedAAX = arranger.arrangeAAXPlugins(false);
        nestedLogic = logic.arrangeLogicPlugins(true);
    });
    ASSERT_TRUE(arranger.arrangeAAXPlugins(true));
    ASSERT_FALSE(nestedAAX);
    ASSERT_FALSE(nestedLogic);
    EXPECT_NE(nestedAAX.error().find("still under way"), std::string::npos) << nestedAAX.error();
    EXPECT_TRUE(runner.sources().empty());
    EXPECT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(AaxTestRoot::marker(root.unusedBundle("Gone")), "used");

    // A rescan while the question is open: the answer no longer arranges anything.
    scan({{"Gone", false}});
    // The rescan starts while the question is open. The answer then ends the run with a
    // "rescanned" error, the status stays scanning, and Gone stays in unused.
    alerts.answer("OK", [&] { inventory.scanPlugins(); });
    const auto result = arranger.arrangeAAXPlugins(false);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("rescanned"), std::string::npos) << result.error();
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::scanning);
    EXPECT_TRUE(AaxTestRoot::exists(root.unusedBundle("Gone")));
    EXPECT_FALSE(AaxTestRoot::exists(root.usedBundle("Gone")));
}

}  // namespace
}  // namespace fadewell
