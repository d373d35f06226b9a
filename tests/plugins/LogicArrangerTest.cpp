/*
 * Checks that the script composer produces exactly the expected AppleScript text, and that
 * LogicArranger gates, confirms, runs and reports that script. The expected text is rebuilt
 * independently from indented Line records joined by newlines: two list assignments, a common
 * body, then either the arrange or the put-back checkbox block, then closing lines. Arranger tests
 * feed PluginInventory a scripted three-plug-in scan, answer alerts through a scripted presenter
 * and run scripts through FakeScriptRunner off the main thread. They pump ManualMainQueue so that
 * outcomes posted back reach the inventory's status, its error description and the captured log.
 */
#include "plugins/LogicArranger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FakeRunningApplications.h"
#include "FakeScriptRunner.h"
#include "ScriptedAlertPresenter.h"
#include "common/RecordingCommandSink.h"
#include "common/TestSupport.h"
#include "platform/linux/UnavailableScriptRunner.h"
#include "plugins/ArrangerDialogs.h"
#include "plugins/LogicScriptComposer.h"
#include "support/ManualMainQueue.h"

namespace fadewell {
namespace {

using namespace std::chrono_literals;

// --- The script text --------------------------------------------------------------------------

struct Line {
    // Count of leading spaces, which the composer's output must match exactly.
    int indent;
    std::string text;
};

std::string joined(const std::vector<Line>& lines) {
    std::string out;
    // A newline goes only between lines, so there is no trailing newline, and a line with empty
    // text still yields its spaces: {4, ""} becomes four spaces.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += std::string(static_cast<std::size_t>(lines[i].indent), ' ') + lines[i].text;
    }
    return out;
}

// Repeated verbatim in both the exists check and the click, so both must carry the same menu
// titles character for character.
const std::string menuItem =
    "menu item \"Plug-in Manager\xE2\x80\xA6\" of menu 1 of menu item \"Preferences\" of menu 1 of "
    "menu bar item \"Logic Pro\" of menu bar 1";

// Lines 3 to 36, after the two list assignments.
std::vector<Line> commonLines() {
    // Body shared by both modes. It returns a message early when the application is not running.
    // It clicks the menu item once a second until the manager window exists, giving up with a
    // second message after 25 tries. It then selects a fixed row and opens a loop over every row
    // of the second table. Both messages are texts the arranger later maps to a failed status.
    return {
        {0, ""},
        {0, "if application \"Logic Pro X\" is not running then"},
        {4, "return \"Logic Pro is not running\""},
        {0, "end if"},
        {0, ""},
        {0, ""},
        {0, "tell application \"System Events\" to tell process \"Logic Pro X\""},
        {4, "set frontmost to true"},
        {4, ""},
        {4, "set theCount to 0"},
        {4, "repeat until window \"Plug-In Manager\" exists"},
        {8, "if exists " + menuItem + " then"},
        {12, "click " + menuItem},
        {8, "end if"},
        {8, "delay 1"},
        {8, "set theCount to theCount + 1"},
        {8, "log theCount"},
        {8, "if theCount = 25 then return \"Couldn't open Plug-In Manager quick enough\""},
        {4, "end repeat"},
        {4, ""},
        {4, "log \"Done opening\""},
        {0, ""},
        {0, ""},
        {0, ""},
        {4,
         "tell table 1 of scroll area 2 of splitter group 1 of splitter group 1 of window "
         "\"Plug-In Manager\""},
        {8, "select (1st row whose name of static text 1 of UI element 1 is \"Universal Audio\")"},
        {4, "end tell"},
        {4, ""},
        {4, "tell table 1 of scroll area 2 of splitter group 1 of window \"Plug-In Manager\""},
        {8, ""},
        {8, ""},
        {8, "log (count row)"},
        {8, "repeat with i from 1 to (count rows) by 1"},
        {12, "tell row i"},
    };
}

// Arrange mode: a row whose name is in availablePlugs gets checkbox 1 ticked if it reads 0, and
// one in unavailablePlugs gets it cleared if it reads 1. Each search stops at its first match.
std::vector<Line> arrangeLines() {
    return {
        {20, "set plugName to value of text field 1"},
        {20, "repeat with i from 1 to count availablePlugs"},
        {24, "if plugName is item i of availablePlugs then"},
        {28, "log \"available\""},
        {28, "if value of checkbox 1 is 0 then"},
        {32, "click checkbox 1"},
        {28, "end if"},
        {28, "exit repeat"},
        {24, "end if"},
        {20, "end repeat"},
        {20, ""},
        {20, "repeat with i from 1 to count unavailablePlugs"},
        {24, "if plugName is item i of unavailablePlugs then"},
        {28, "log \"unavailable\""},
        {28, "if value of checkbox 1 is 1 then"},
        {32, "click checkbox 1"},
        {28, "end if"},
        {28, "exit repeat"},
        {24, "end if"},
        {20, "end repeat"},
    };
}

// Put-back mode ignores both lists and ticks every row whose checkbox reads 0.
std::vector<Line> putBackLines() {
    return {{28, "if value of checkbox 1 is 0 then"}, {32, "click checkbox 1"}, {28, "end if"}};
}

// Unwinds the row tell, the row loop, the table tell and the outer process tell, then returns the
// text the arranger treats as success.
std::vector<Line> closingLines() {
    return {{12, "end tell"},
            {8, "end repeat"},
            {4, "end tell"},
            {0, "end tell"},
            {4, "return \"Success\""}};
}

std::string expectedScript(const std::string& available, const std::string& unavailable,
                           bool arrange) {
    std::vector<Line> lines = {{0, "set availablePlugs to " + available},
                               {0, "set unavailablePlugs to " + unavailable}};
    // The mode picks the middle block, which sits between the common body and the closing lines.
    for (auto part : {commonLines(), arrange ? arrangeLines() : putBackLines(), closingLines()}) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return joined(lines);
}

TEST(LogicScriptComposerTest, ComposesBothModesExactly) {
    const std::vector<std::string> available = {"LA-2A", "1176"};
    const std::vector<std::string> unavailable = {"Pultec EQP-1A"};
    // Items are quoted, kept in the given order and joined by commas with no spaces.
    EXPECT_EQ(LogicScriptComposer::compose(available, unavailable, true),
              expectedScript("{\"LA-2A\",\"1176\"}", "{\"Pultec EQP-1A\"}", true));
    EXPECT_EQ(LogicScriptComposer::compose(available, unavailable, false),
              expectedScript("{\"LA-2A\",\"1176\"}", "{\"Pultec EQP-1A\"}", false));
}

TEST(LogicScriptComposerTest, EmptyListsHoldOneEmptyString) {
    // An empty list still becomes a one-item list holding the empty string, for either list and in
    // either mode.
    EXPECT_EQ(LogicScriptComposer::listLiteral({}), "{\"\"}");
    EXPECT_EQ(LogicScriptComposer::compose({}, {}, true), expectedScript("{\"\"}", "{\"\"}", true));
    EXPECT_EQ(LogicScriptComposer::compose({}, {"A"}, false),
              expectedScript("{\"\"}", "{\"A\"}", false));
    // The ellipsis is the single character, not three dots.
    EXPECT_EQ(LogicScriptComposer::compose({}, {}, true).find("..."), std::string::npos);
}

// Reads an AppleScript list of string literals back into its items; fails on anything else
// (so text that escaped a literal shows up as a parse failure).
std::optional<std::vector<std::string>> parseStringList(const std::string& literal) {
    std::vector<std::string> items;
    std::size_t i = 0;
    // expect consumes one character whether or not it matches, and fails at the end of input.
    const auto expect = [&](char c) { return i < literal.size() && literal[i++] == c; };
    if (!expect('{')) {
        return std::nullopt;
    }
    for (;;) {
        if (!expect('"')) {
            return std::nullopt;
        }
        std::string item;
        for (;;) {
            if (i >= literal.size()) {
                return std::nullopt;
            }
            const char c = literal[i++];
            if (c == '"') {
                break;
            }
            // A backslash takes the next character literally, so an escaped quote or backslash
            // joins the item instead of ending it; a lone trailing backslash is rejected.
            if (c == '\\') {
                if (i >= literal.size()) {
                    return std::nullopt;
                }
                item += literal[i++];
            } else {
                item += c;
            }
        }
        items.push_back(item);
        // A comma right after a closing quote starts the next item, so every item, including the
        // first, needs its own opening quote and "{}" never parses.
        if (i < literal.size() && literal[i] == ',') {
            ++i;
            continue;
        }
        // After the last item only a closing brace that ends the whole input is accepted, so any
        // text past the list makes the parse fail.
        if (!expect('}') || i != literal.size()) {
            return std::nullopt;
        }
        return items;
    }
}

TEST(LogicScriptComposerTest, HostileNamesStayInsideTheirStrings) {
    // Names carrying quotes, backslashes, newlines and braces; each list must parse back to
    // exactly the same items, so no name can close its literal early.
    const std::vector<std::vector<std::string>> lists = {
        {"Evil\" & (do shell script \"touch /tmp/owned\") & \""},
        {"ends with backslash\\", "next"},
        {"\\\"", "\"}\nreturn \"Success\"\n--"},
        {"plain", "a \"quoted\" name", "back\\slash"},
    };
    for (const auto& names : lists) {
        SCOPED_TRACE(names.front());
        const std::string literal = LogicScriptComposer::listLiteral(names);
        EXPECT_EQ(parseStringList(literal), names) << literal;
    }
    // A quote becomes backslash-quote and a backslash becomes two backslashes.
    EXPECT_EQ(LogicScriptComposer::listLiteral({"a\"b", "c\\d"}), "{\"a\\\"b\",\"c\\\\d\"}");

    // The rest of the script does not move when a name carries quotes.
    const std::string hostile = "x\" & y & \"";
    // Only the first assignment differs from a plain script; every later line still compares
    // equal, so the quotes neither shifted nor ended the script text.
    EXPECT_EQ(LogicScriptComposer::compose({hostile}, {}, true),
              expectedScript("{\"x\\\" & y & \\\"\"}", "{\"\"}", true));
}

// --- The arranger -----------------------------------------------------------------------------

class LogicArrangerTest : public ::testing::Test {
  protected:
    // Every arranger test starts from a finished scan with the application running; clearing the
    // log drops the scan's lines, so tests see only arranging output.
    LogicArrangerTest() {
        applications.running = {"Logic Pro"};
        scan();
        log.clear();
    }

    // A complete scan of three plug-ins: the inventory ends ready.
    void scan() {
        inventory.scanPlugins();
        PluginsChildrenJSON list;
        list.children = {{"0", {}}, {"1", {}}, {"2", {}}};
        inventory.handlePluginList(list);
        // The replies arrive in index order. With this data the composed lists put LA-2A and 1176
        // in the available list and Pultec in the unavailable one, which follows each entry's
        // second flag.
        inventory.handlePluginReply({"LA-2A", "OK", true, true, false, false}, {"plugins", "0"});
        inventory.handlePluginReply({"Pultec", "OK", true, false, false, false}, {"plugins", "1"});
        inventory.handlePluginReply({"1176", "OK", false, true, false, false}, {"plugins", "2"});
    }

    // Runs the arrangement and waits for its outcome to reach the main thread.
    Result<bool> arrangeAndSettle(bool arrange, std::unique_ptr<LogicArranger>& arranger,
                                  ScriptRunner& runner) {
        arranger =
            std::make_unique<LogicArranger>(inventory, dialogs, runner, mainQueue, log.log());
        // Queued before the call because the confirmation is answered inside arrangeLogicPlugins.
        alerts.answer("OK");
        auto result = arranger->arrangeLogicPlugins(arrange);
        arranger.reset();  // the run has finished once its thread is joined
        // Draining then applies whatever the finished run posted, so callers can check status and
        // log right away.
        mainQueue.drain();
        return result;
    }

    test::CapturingLog log;
    test::RecordingCommandSink engine;
    test::ScriptedAlertPresenter alerts;
    test::FakeRunningApplications applications;
    ManualMainQueue mainQueue;
    // Members are built in declaration order, so engine, log, alerts and applications already
    // exist when inventory and dialogs take references to them.
    PluginInventory inventory{engine, log.log()};
    ArrangerDialogs dialogs{alerts, applications, log.log()};
};

TEST_F(LogicArrangerTest, RunsTheComposedScriptOffTheMainThread) {
    test::FakeScriptRunner runner(ScriptOutcome{"Success", std::nullopt});
    LogicArranger arranger(inventory, dialogs, runner, mainQueue, log.log());
    alerts.answer("OK");

    arranger.arrangeLogicPlugins(true);

    // Just after the call the status is already arrangingLogic while the script runs elsewhere;
    // the outcome arrives only through the main queue.
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::arrangingLogic);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].messageText, "Arrange Logic Pro Plugins");
    EXPECT_EQ(alerts.shown()[0].informativeText,
              "Fadewell is going to run a script that arranges Logic Pro Plugins. This process "
              "might take up to a few minutes. Would you like to Proceed?");
    ASSERT_EQ(runner.sources().size(), 1u);
    EXPECT_EQ(runner.sources()[0],
              LogicScriptComposer::compose({"LA-2A", "1176"}, {"Pultec"}, true));

    // Pumps the main queue until the posted outcome sets completedLogic, and fails after five
    // seconds.
    ASSERT_TRUE(mainQueue.runUntil(
        [&] { return inventory.pluginsScanStatus() == PluginsScanStatus::completedLogic; }, 5s));
    EXPECT_NE(runner.lastRunThread(), std::this_thread::get_id());
    EXPECT_TRUE(log.contains("Success"));
}

TEST_F(LogicArrangerTest, PutBackAsksItsOwnQuestion) {
    test::FakeScriptRunner runner(ScriptOutcome{"Success", std::nullopt});
    std::unique_ptr<LogicArranger> arranger;
    arrangeAndSettle(false, arranger, runner);
    EXPECT_EQ(alerts.shown()[0].messageText, "Put Back Logic Pro Plugins");
    EXPECT_EQ(alerts.shown()[0].informativeText,
              "Fadewell is going to run a script that puts all Logic Pro Plugins back as used. "
              "This process might take up to a few minutes. Would you like to Proceed?");
    EXPECT_EQ(runner.sources()[0],
              LogicScriptComposer::compose({"LA-2A", "1176"}, {"Pultec"}, false));
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::completedLogic);
}

TEST_F(LogicArrangerTest, EveryOutcomeReachesTheStatus) {
    struct Case {
        const char* what;
        ScriptOutcome outcome;
        PluginsScanStatus status;
        std::string detail;
        std::vector<std::string> logged;
    };
    // Success keeps the earlier description. A returned message fails the run and becomes the
    // description word for word. A script error with a brief message fails it with that message
    // after one space, for example " Expected end of line". Without a brief message the run still
    // fails, but "earlier" stays. With neither result nor error the status stays arrangingLogic.
    // Errors are logged as "error:" plus two spaces and the full error text.
    const std::vector<Case> cases = {
        {"success",
         {"Success", std::nullopt},
         PluginsScanStatus::completedLogic,
         "earlier",
         {"", "Clicked OK", "Success"}},
        {"Logic quit",
         {"Logic Pro is not running", std::nullopt},
         PluginsScanStatus::failed,
         "Logic Pro is not running",
         {"", "Clicked OK", "Logic Pro is not running"}},
        {"window never opened",
         {"Couldn't open Plug-In Manager quick enough", std::nullopt},
         PluginsScanStatus::failed,
         "Couldn't open Plug-In Manager quick enough",
         {"", "Clicked OK", "Couldn't open Plug-In Manager quick enough"}},
        {"script error",
         {std::nullopt, ScriptError{"{NSAppleScriptErrorBriefMessage = \"Expected end of line\";}",
                                    "Expected end of line"}},
         PluginsScanStatus::failed,
         " Expected end of line",
         {"", "Clicked OK",
          "error:  {NSAppleScriptErrorBriefMessage = \"Expected end of line\";}"}},
        {"script error without a brief message",
         {std::nullopt, ScriptError{"{NSAppleScriptErrorNumber = -1743;}", std::nullopt}},
         PluginsScanStatus::failed,
         "earlier",
         {"", "Clicked OK", "error:  {NSAppleScriptErrorNumber = -1743;}"}},
        {"nothing at all",
         {std::nullopt, std::nullopt},
         PluginsScanStatus::arrangingLogic,
         "earlier",
         {"", "Clicked OK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset each round so one case's final status and description cannot leak into the next.
        inventory.setPluginsScanStatus(PluginsScanStatus::ready);
        inventory.setScanErrorDescription("earlier");
        log.clear();
        test::FakeScriptRunner runner(c.outcome);
        std::unique_ptr<LogicArranger> arranger;

        arrangeAndSettle(true, arranger, runner);

        EXPECT_EQ(runner.runs(), 1);
        EXPECT_EQ(inventory.pluginsScanStatus(), c.status);
        EXPECT_EQ(inventory.scanErrorDescription(), c.detail);
        EXPECT_EQ(log.lines(), c.logged);
    }
}

TEST_F(LogicArrangerTest, AScriptThatCannotBeMadeStopsAtArranging) {
    test::FakeScriptRunner runner;
    runner.refuseToLoad();
    std::unique_ptr<LogicArranger> arranger;
    const auto result = arrangeAndSettle(true, arranger, runner);
    // A failure, said as one: not reported as an arrangement that went ahead.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Couldn't create the Logic Pro arranging script");
    EXPECT_EQ(runner.runs(), 0);
    // Nothing executed, so no outcome is posted and the status stays at the arrangingLogic value
    // that the call itself set.
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::arrangingLogic);
    EXPECT_TRUE(log.contains("Couldn't create the Logic Pro arranging script"));
}

TEST_F(LogicArrangerTest, WithoutAppleScriptTheRunFailsWithThatDetail) {
    // The platform runner without AppleScript yields a script error whose brief message becomes
    // the description, as in the script-error case above.
    UnavailableScriptRunner runner;
    std::unique_ptr<LogicArranger> arranger;
    arrangeAndSettle(true, arranger, runner);
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::failed);
    EXPECT_EQ(inventory.scanErrorDescription(), " AppleScript is not available on this system");
    EXPECT_TRUE(log.contains(
        "error:  {NSAppleScriptErrorBriefMessage = \"AppleScript is not available on this "
        "system\";}"));
}

TEST_F(LogicArrangerTest, LogicProMustBeRunningAndCancelStops) {
    // With the application not running, a launch prompt appears instead of the confirmation, and
    // Cancel ends the call with a result holding false rather than an error.
    applications.running.clear();
    test::FakeScriptRunner runner(ScriptOutcome{"Success", std::nullopt});
    LogicArranger arranger(inventory, dialogs, runner, mainQueue, log.log());
    alerts.answer("Cancel");
    auto result = arranger.arrangeLogicPlugins(true);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].messageText, "Please launch Logic Pro to continue.");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Logic Pro run status is: false but Fadewell want it to be true", "",
                               "Clicked Cancel"}));

    // Declining the confirmation stops too.
    applications.running = {"Logic Pro"};
    // Now the application runs, so the real confirmation appears; Cancel stops before any script
    // loads and leaves the status at ready.
    alerts.answer("Cancel");
    result = arranger.arrangeLogicPlugins(true);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(log.lines().back(), "Cancel Button Clicked");
    EXPECT_TRUE(runner.sources().empty());
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::ready);
}

TEST_F(LogicArrangerTest, RefusedUntilTheScanIsReady) {
    test::FakeScriptRunner runner(ScriptOutcome{"Success", std::nullopt});
    LogicArranger arranger(inventory, dialogs, runner, mainQueue, log.log());
    // Starting a new scan puts the inventory back to scanning, so both modes are refused before
    // any alert or script load.
    inventory.scanPlugins();
    for (const bool arrange : {true, false}) {
        const auto result = arranger.arrangeLogicPlugins(arrange);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find("has not finished yet"), std::string::npos) << result.error();
    }
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_TRUE(runner.sources().empty());
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::scanning);
}

// The arrangement lasts until the script's outcome has reached the inventory: no second one may
// start meanwhile, not even from a fresh scan, and after it a rescan is needed.
TEST_F(LogicArrangerTest, OneRunAtATimeAndEachFromItsOwnScan) {
    test::FakeScriptRunner runner(ScriptOutcome{"Success", std::nullopt});
    LogicArranger arranger(inventory, dialogs, runner, mainQueue, log.log());
    alerts.answer("OK");
    ASSERT_TRUE(arranger.arrangeLogicPlugins(true));
    // Arranging closes as soon as a run starts.
    EXPECT_FALSE(inventory.canArrange());

    scan();  // a rescan completes while the script still runs
    EXPECT_EQ(inventory.pluginsScanStatus(), PluginsScanStatus::ready);
    // A fresh ready scan does not reopen arranging while the first run's outcome is pending, so
    // the overlapping call fails without showing an alert.
    EXPECT_FALSE(inventory.canArrange());
    const auto overlapping = arranger.arrangeLogicPlugins(false);
    ASSERT_FALSE(overlapping);
    EXPECT_NE(overlapping.error().find("still under way"), std::string::npos)
        << overlapping.error();
    EXPECT_EQ(alerts.shown().size(), 1u);

    ASSERT_TRUE(mainQueue.runUntil(
        [&] { return inventory.pluginsScanStatus() == PluginsScanStatus::completedLogic; }, 5s));
    // Even after completion, arranging stays closed until another scan.
    EXPECT_FALSE(inventory.canArrange());
    EXPECT_FALSE(arranger.arrangeLogicPlugins(false));

    scan();
    EXPECT_TRUE(inventory.canArrange());
    alerts.answer("OK");
    ASSERT_TRUE(arranger.arrangeLogicPlugins(false));
    ASSERT_TRUE(mainQueue.runUntil(
        [&] { return inventory.pluginsScanStatus() == PluginsScanStatus::completedLogic; }, 5s));
    // Two loads and two runs: the refused calls never reached the runner.
    EXPECT_EQ(runner.runs(), 2);
    EXPECT_EQ(runner.sources().size(), 2u);
}

}  // namespace
}  // namespace fadewell
