/*
 * Runs the fadewell binary headless against a simulator fixture and drives it through ctl
 * commands, checking the JSON status it reports and the bundles it moves on disk. PluginsEndToEnd
 * points FADEWELL_PLUGIN_ROOT at a scratch folder with a used and an unused AAX plug-in folder,
 * and installAll fills the used one with one bundle per fixture plug-in. Most tests wait for the
 * engine connection, then scan before arranging: arranging is refused while a scan runs, and
 * restoring is refused until a new scan follows an arrangement. Arranging moves the unusable
 * bundles to the unused folder and restoring moves them back; --assume-yes decides whether prompts
 * are agreed to or cancelled.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "app/FadewellProcessTest.h"

namespace fadewell::test {
namespace {

namespace fs = std::filesystem;

// The plug-ins of the simulator's "apollo-twin-x" fixture, by whether the engine reports them
// usable (demoing).
const std::vector<std::string> usable = {
    "UAD Pultec EQP-1A", "UAD Teletronix LA-2A Silver", "UAD 1176LN Classic Limiting Amplifier",
    "UAD Neve 1073 Preamp & EQ", "UAD Manley Massive Passive EQ"};
// Five usable plus four unusable gives the nine plug-ins the scan is expected to count.
const std::vector<std::string> unusable = {"UAD Lexicon 224 Digital Reverb", "UAD Fairchild 670",
                                           "UAD Studer A800 Multichannel Tape Recorder",
                                           "UAD Ampex ATR-102 Mastering Tape Recorder"};

class PluginsEndToEnd : public FadewellProcessTest {
  protected:
    // Every path is built under the test's scratch folder.
    fs::path root() const { return scratch_ / "root"; }
    fs::path usedFolder() const {
        return root() / "Library/Application Support/Avid/Audio/Plug-Ins/Universal Audio";
    }
    fs::path unusedFolder() const {
        return root() / "Library/Application Support/Avid/Audio/Plug-Ins (Unused)/Universal Audio";
    }
    // For example "UAD Fairchild 670" becomes "UAD Fairchild 670.aaxplugin" inside the given
    // folder.
    static fs::path bundle(const fs::path& folder, const std::string& name) {
        return folder / (name + ".aaxplugin");
    }

    // Every plug-in of the fixture installed in the used folder, each bundle with a file inside.
    void installAll() const {
        // Each bundle gets a Contents/Info.plist holding its name, so a move can be checked by
        // that file arriving in the other folder.
        for (const auto* names : {&usable, &unusable}) {
            for (const auto& name : *names) {
                fs::create_directories(bundle(usedFolder(), name) / "Contents");
                std::ofstream(bundle(usedFolder(), name) / "Contents" / "Info.plist") << name;
            }
        }
    }

    // Adds the plug-in root to the base environment for the simulator, so the app scans the
    // scratch folders.
    std::map<std::string, std::string> pluginEnvironment(const SimulatorProcess& sim) const {
        auto env = environment(sim);
        env["FADEWELL_PLUGIN_ROOT"] = root().string();
        return env;
    }

    // statusWhen polls until the predicate holds and returns that status; the contains check
    // avoids indexing a plugins section that may not be reported yet.
    nlohmann::json pluginsWhen(std::string_view status) const {
        return statusWhen([&](const nlohmann::json& s) {
            return s.contains("plugins") && s["plugins"]["status"] == status;
        })["plugins"];
    }

    // Returns -1 when no row has the label; no real count is negative, so a missing row fails the
    // comparison.
    static long long count(const nlohmann::json& plugins, std::string_view label) {
        for (const auto& row : plugins["counts"]) {
            if (row["label"] == label) {
                return row["count"].get<long long>();
            }
        }
        return -1;
    }
};

TEST_F(PluginsEndToEnd, ScanArrangeAndRestoreAaxBundles) {
    installAll();
    SimulatorProcess sim("apollo-twin-x");
    ChildProcess fadewell(fadewellBinary, {"--headless", "--assume-yes"}, pluginEnvironment(sim));
    // ctl commands are only sent once the app reports it is connected.
    statusWhen([](const nlohmann::json& s) { return s["connection"]["connected"] == true; });

    ASSERT_EQ(ctl({"plugins", "scan"}).exitCode, 0);
    auto plugins = pluginsWhen("ready");
    ASSERT_EQ(plugins["status"], "ready") << plugins.dump(2) << fadewell.output();
    EXPECT_EQ(plugins["totalNumberOfPlugins"], 9);
    EXPECT_EQ(plugins["UADMostLikelyAvailable"], true);
    EXPECT_EQ(count(plugins, "Plugins Folder:"), 9);

    const auto listing = ctl({"plugins"});
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_NE(listing.output.find("Total Plugins: 9"), std::string::npos) << listing.output;

    // With --assume-yes the confirmation is agreed to, so the arrangement runs to completedAAX.
    ASSERT_EQ(ctl({"plugins", "arrange", "aax"}).exitCode, 0);
    plugins = pluginsWhen("completedAAX");
    EXPECT_EQ(plugins["status"], "completedAAX") << fadewell.output();
    for (const auto& name : unusable) {
        EXPECT_TRUE(fs::exists(bundle(unusedFolder(), name) / "Contents/Info.plist")) << name;
        EXPECT_FALSE(fs::exists(bundle(usedFolder(), name))) << name;
    }
    for (const auto& name : usable) {
        EXPECT_TRUE(fs::exists(bundle(usedFolder(), name) / "Contents/Info.plist")) << name;
    }

    // Putting back needs a fresh scan first.
    const auto refused = ctl({"plugins", "restore", "aax"});
    // Refused with exit code 1 and the rescan message, and the unusable bundles stay where
    // arranging put them.
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("rescan before arranging again"), std::string::npos)
        << refused.output;
    for (const auto& name : unusable) {
        EXPECT_TRUE(fs::exists(bundle(unusedFolder(), name))) << name;
    }
    ASSERT_EQ(ctl({"plugins", "scan"}).exitCode, 0);
    // A new scan makes arranging possible again, which the restore then relies on.
    EXPECT_EQ(pluginsWhen("ready")["canArrange"], true);

    ASSERT_EQ(ctl({"plugins", "restore", "aax"}).exitCode, 0);
    for (const auto& name : unusable) {
        // Polled, not checked once, since the moves may finish after ctl has returned.
        EXPECT_TRUE(waitUntil([&] { return fs::exists(bundle(usedFolder(), name)); }))
            << name << fadewell.output();
        EXPECT_FALSE(fs::exists(bundle(unusedFolder(), name))) << name;
    }
}

TEST_F(PluginsEndToEnd, ArrangingBeforeTheScanHasFinishedIsRefused) {
    installAll();
    SimulatorProcess sim("apollo-twin-x");
    ChildProcess fadewell(fadewellBinary, {"--headless", "--assume-yes"}, pluginEnvironment(sim));
    const auto status =
        statusWhen([](const nlohmann::json& s) { return s["connection"]["connected"] == true; });
    // No scan was requested, yet the status at connection is already scanning, so the app starts
    // one by itself.
    ASSERT_EQ(status["plugins"]["status"], "scanning") << status.dump(2);
    EXPECT_EQ(status["plugins"]["canArrange"], false);

    // All four combinations of action and kind must be refused with exit code 1 and the same
    // reason.
    for (const auto* action : {"arrange", "restore"}) {
        for (const auto* kind : {"aax", "logic"}) {
            SCOPED_TRACE(std::string(action) + " " + kind);
            const auto result = ctl({"plugins", action, kind});
            EXPECT_EQ(result.exitCode, 1) << result.output;
            EXPECT_NE(result.output.find("The plug-in scan has not finished yet"),
                      std::string::npos)
                << result.output;
        }
    }
    EXPECT_FALSE(fs::exists(unusedFolder()));
    for (const auto& name : unusable) {
        EXPECT_TRUE(fs::exists(bundle(usedFolder(), name))) << name;
    }
    // No alert text in the output: the refusal came without asking anything.
    EXPECT_EQ(fadewell.output().find("Alert ("), std::string::npos) << fadewell.output();
    EXPECT_EQ(pluginsWhen("scanning")["status"], "scanning");
}

// With --assume-yes every separate request is agreed to, however often the same question comes.
TEST_F(PluginsEndToEnd, AssumeYesAgreesToEachSeparateRequest) {
    installAll();
    SimulatorProcess sim("apollo-twin-x");
    ChildProcess fadewell(fadewellBinary, {"--headless", "--assume-yes"}, pluginEnvironment(sim));
    statusWhen([](const nlohmann::json& s) { return s["connection"]["connected"] == true; });

    // Two rounds put the same shortcut-reset and arrange questions twice; each must be agreed to
    // again, not taken for a loop, which the check after the loop confirms.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto reset = ctl({"shortcuts", "reset"});
        EXPECT_EQ(reset.exitCode, 0) << reset.output;
        EXPECT_NE(reset.output.find("All shortcuts were reset."), std::string::npos)
            << reset.output << fadewell.output();

        ASSERT_EQ(ctl({"plugins", "scan"}).exitCode, 0);
        ASSERT_EQ(pluginsWhen("ready")["status"], "ready");
        const auto arranged = ctl({"plugins", "arrange", "aax"});
        EXPECT_EQ(arranged.exitCode, 0) << arranged.output;
        EXPECT_EQ(pluginsWhen("completedAAX")["status"], "completedAAX") << fadewell.output();
    }
    EXPECT_EQ(fadewell.output().find("asked again after agreeing"), std::string::npos);
    for (const auto& name : unusable) {
        EXPECT_TRUE(fs::exists(bundle(unusedFolder(), name))) << name;
    }
}

TEST_F(PluginsEndToEnd, HeadlessConfirmationsAnswerCancelWithoutAssumeYes) {
    installAll();
    SimulatorProcess sim("apollo-twin-x");
    ChildProcess fadewell(fadewellBinary, {"--headless"}, pluginEnvironment(sim));
    statusWhen([](const nlohmann::json& s) { return s["connection"]["connected"] == true; });
    ASSERT_EQ(ctl({"plugins", "scan"}).exitCode, 0);
    ASSERT_EQ(pluginsWhen("ready")["status"], "ready");

    ASSERT_EQ(ctl({"plugins", "arrange", "aax"}).exitCode, 0);
    // Without --assume-yes the prompt is answered Cancel; ctl still exits 0, but no bundle moves
    // and no unused folder is made.
    EXPECT_TRUE(fadewell.waitForOutput("Cancel"));
    for (const auto& name : unusable) {
        EXPECT_TRUE(fs::exists(bundle(usedFolder(), name))) << name;
    }
    EXPECT_FALSE(fs::exists(unusedFolder()));
}

TEST_F(PluginsEndToEnd, LogicProArrangingNeedsLogicProAndFailsWithTheReasonOnLinux) {
    // No bundles are installed; arranging for Logic Pro is driven by whether that application
    // runs, not by the folders.
    SimulatorProcess sim("apollo-twin-x");
    ChildProcess fadewell(fadewellBinary, {"--headless", "--assume-yes"}, pluginEnvironment(sim));
    statusWhen([](const nlohmann::json& s) { return s["connection"]["connected"] == true; });
    ASSERT_EQ(ctl({"plugins", "scan"}).exitCode, 0);
    ASSERT_EQ(pluginsWhen("ready")["status"], "ready");

    // Logic Pro is not running: agreeing to launch it changes nothing, so the second time the
    // question is answered Cancel instead of asking forever.
    ASSERT_EQ(ctl({"plugins", "arrange", "logic"}).exitCode, 0);
    EXPECT_TRUE(fadewell.waitForOutput("Clicked Cancel"));
    // This message marks the second, cancelled asking.
    EXPECT_NE(fadewell.output().find("asked again after agreeing"), std::string::npos);
    EXPECT_EQ(pluginsWhen("ready")["status"], "ready");

    // A process called "Logic Pro" counts as Logic Pro running; without an AppleScript runner
    // the arranging then fails with the reason.
    const fs::path logic = scratch_ / "Logic Pro";
    // A copy of sleep named "Logic Pro" gives a process with that name; the argument 60 keeps it
    // running through the rest of the test.
    fs::copy_file("/bin/sleep", logic);
    ChildProcess logicPro(logic.string(), {"60"});
    ASSERT_EQ(ctl({"plugins", "arrange", "logic"}).exitCode, 0);
    const auto plugins = pluginsWhen("failed");
    EXPECT_EQ(plugins["status"], "failed") << fadewell.output();
    EXPECT_NE(plugins["errorDescription"].get<std::string>().find("AppleScript"), std::string::npos)
        << plugins.dump();
}

TEST_F(PluginsEndToEnd, NoUad2DevicesMeansNoPluginHardware) {
    // This fixture reports no UAD-2 devices.
    SimulatorProcess sim("no-uad2-devices");
    ChildProcess fadewell(fadewellBinary, {"--headless"}, pluginEnvironment(sim));
    statusWhen([](const nlohmann::json& s) { return s["connection"]["connected"] == true; });
    ASSERT_EQ(ctl({"plugins", "scan"}).exitCode, 0);
    // Waiting for both conditions means the check sees the finished scan's answer, not a value
    // read while scanning.
    const auto status = statusWhen([](const nlohmann::json& s) {
        return s["plugins"]["UADMostLikelyAvailable"] == false &&
               s["plugins"]["status"] != "scanning";
    });
    EXPECT_EQ(status["plugins"]["UADMostLikelyAvailable"], false) << status.dump(2);
}

TEST_F(PluginsEndToEnd, CtlRejectsMalformedPluginCommands) {
    // A missing kind, an unknown kind and an unknown subcommand each give exit code 2 and the
    // usage text; no app or simulator is started for this.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"plugins", "arrange"}, {"plugins", "arrange", "vst"}, {"plugins", "frob"}}) {
        const auto result = ctl(arguments);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_NE(result.output.find("usage: plugins"), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace fadewell::test
