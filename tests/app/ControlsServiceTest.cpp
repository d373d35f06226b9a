/*
 * Tests ControlsService over the real model, actions, shortcut registry, function keys, plug-in
 * inventory, arrangers and update service. Recording fakes stand at the edges: the engine, hot
 * keys, alerts, windows and login item. ControlsHarness builds everything in member order, selects
 * a full device and records every ControlsChange. The table-driven cases call one service method,
 * or change one part directly, then drain the main queue and check what was stored, sent or shown
 * and which announcement followed. The last tests cover requests that ask a question, each
 * reporting one outcome, and the order and removal of listeners.
 */
#include "app/ControlsService.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio_devices/FakeAudioSystem.h"
#include "common/TemporaryFolder.h"
#include "platform/linux/X11KeysymNames.h"
#include "plugins/AaxTestRoot.h"
#include "plugins/ArrangerDialogs.h"
#include "plugins/FakeRunningApplications.h"
#include "plugins/FakeScriptRunner.h"
#include "plugins/PluginJSON.h"
#include "settings/SettingsKeys.h"
#include "support/AppErrorManager.h"
#include "triggers/FunctionKeyMode.h"
#include "triggers/ShortcutHarness.h"
#include "update/FixedOSVersion.h"
#include "update/RecordingHttpClient.h"
#include "update/RecordingUrlOpener.h"

namespace fadewell::test {
namespace {

// Shell windows fake: it logs each call by name and keeps the popover's visibility as a flag that
// each toggle flips.
class RecordingWindows final : public ShellWindows {
  public:
    std::vector<std::string> calls;
    bool popover = false;
    void togglePopover() override {
        popover = !popover;
        calls.push_back("togglePopover");
    }
    bool popoverVisible() const override { return popover; }
    void showPreferences() override { calls.push_back("showPreferences"); }
    bool preferencesVisible() const override { return false; }
    void quitApplication(int exitCode) override {
        calls.push_back("quitApplication " + std::to_string(exitCode));
    }
    std::string trayKind() const override { return "XEmbed"; }
};

// Login item fake that stores the requested state. When refuse is set, it fails with an error and
// keeps the old state instead.
class RecordingLoginItem final : public LoginItem {
  public:
    bool on = false;
    bool refuse = false;
    bool enabled() const override { return on; }
    Result<bool> setEnabled(bool enable) override {
        if (refuse) {
            return Error{"read-only folder"};
        }
        on = enable;
        return true;
    }
};

// ControlsService on the real model, actions, registry, function keys, plug-in inventory and
// update service, with recording fakes at the edges (engine, hot keys, alerts, windows).
struct ControlsHarness {
    ControlsHarness() {
        // Selects a full device, then clears the engine record so each case sees only its own
        // commands.
        s.selectFullDevice();
        s.h.engine.clear();
        // Subscribed in the constructor body, after every part exists, so the device selection
        // produces no recorded changes.
        subscription =
            controls.subscribe([this](const ControlsChange& change) { changes.push_back(change); });
    }

    // The announcements so far as "what key" lines, and forgets them.
    std::vector<std::string> takeChanges() {
        std::vector<std::string> lines;
        for (const auto& change : changes) {
            // Each line is the What value as an integer, a space, then the key, so a change with
            // an empty key leaves a trailing space.
            lines.push_back(std::to_string(static_cast<int>(change.what)) + " " + change.key);
        }
        changes.clear();
        return lines;
    }

    // An empty key matches a change of that kind with any key.
    bool announced(ControlsChange::What what, const std::string& key = {}) const {
        for (const auto& change : changes) {
            if (change.what == what && (key.empty() || change.key == key)) {
                return true;
            }
        }
        return false;
    }

    // Members are built in declaration order, and many take references to members above them. So s
    // must come before the parts, and controls must follow all of them.
    TemporaryFolder sysfs;
    ShortcutHarness s;
    FKeyManager keyboard{s.h.log.log(), sysfs.path()};
    AppErrorManager errors{s.h.alerts, [] {}};
    FunctionKeys functionKeys{s.h.model,  s.registry, s.h.settings, keyboard,
                              s.h.alerts, errors,     s.h.log.log()};
    ScriptCommandRunner scripts{s.h.volume, s.h.switches, s.h.model, s.h.log.log()};
    X11KeysymNames keysyms;
    FakeAudioSystem audio;
    OutputDeviceTracker devices{s.h.log.log(), audio, s.h.settings};
    PluginInventory plugins{s.h.engine, s.h.log.log()};
    FakeRunningApplications applications;
    ArrangerDialogs dialogs{s.h.alerts, applications, s.h.log.log()};
    AaxTestRoot root;
    AAXArranger aax{plugins, dialogs, s.h.log.log(), root.folders()};
    FakeScriptRunner runner;
    LogicArranger logic{plugins, dialogs, runner, s.h.queue, s.h.log.log()};
    RecordingHttpClient http;
    RecordingUrlOpener opener;
    FixedOSVersion os;
    UpdateService update{s.h.log.log(), s.h.queue, http, opener, os, UpdateServiceConfig{}};
    RecordingWindows windows;
    RecordingLoginItem login;
    // Designated initializers must follow the order of ControlsParts' members.
    ControlsService controls{ControlsParts{
        .log = s.h.log.log(),
        .mainQueue = s.h.queue,
        .engine = s.h.engine,
        .settings = s.h.settings,
        .model = s.h.model,
        .volume = s.h.volume,
        .switches = s.h.switches,
        .surround = s.h.surround,
        .scripts = scripts,
        .shortcuts = s.registry,
        .functionKeys = functionKeys,
        .keysymNames = keysyms,
        .outputDevices = devices,
        .plugins = plugins,
        .aaxArranger = aax,
        .logicArranger = logic,
        .update = update,
        .windows = windows,
        .loginItem = login,
        .globalShortcutsAvailable = [] { return true; },
        .engineAddress = "127.0.0.1:4710",
    }};
    std::vector<ControlsChange> changes;
    // Declared last, so it is destroyed first and the recording listener ends before controls goes
    // away.
    Subscription subscription;
};

using What = ControlsChange::What;

struct CallCase {
    const char* name;
    std::function<void(ControlsHarness&)> call;
    // What the call must leave in the model, the store, the engine and the shell.
    std::function<void(ControlsHarness&)> check;
    std::optional<What> announcement;  // nullopt: nothing may be announced
    // Key the announcement must carry; empty accepts any key.
    std::string key = {};
};

// Path prefix of the monitor output used in the expected commands.
const std::string monitor = "/devices/0/outputs/4/";

TEST(ControlsService, EachCallDoesItsWholeStepOnceAndAnnouncesIt) {
    const std::vector<CallCase> cases{
        {"preset in range",
         [](auto& t) {
             EXPECT_TRUE(t.controls.setPresetVolume(VolumePresetKind::defaultVolume, -12.5));
         },
         [](auto& t) {
             EXPECT_EQ(t.s.h.model.state().defaultVolume, -12.5);
             EXPECT_TRUE(
                 t.s.h.settings.data(deviceSettingsKey(t.s.h.model.state().uaDevice->deviceHwID)));
         },
         What::presets},
        {"preset below -96 dB",
         [](auto& t) {
             // -96.5 is just below the allowed range, so the secondary preset keeps -37.0 and
             // nothing is announced.
             EXPECT_FALSE(t.controls.setPresetVolume(VolumePresetKind::secondaryVolume, -96.5));
         },
         [](auto& t) { EXPECT_EQ(t.s.h.model.state().secondaryVolume, -37.0); }, std::nullopt},
        {"preset not finite",
         [](auto& t) {
             // A preset that is not finite is refused, so the default stays at -20.0.
             EXPECT_FALSE(
                 t.controls.setPresetVolume(VolumePresetKind::defaultVolume, std::nan("")));
         },
         [](auto& t) { EXPECT_EQ(t.s.h.model.state().defaultVolume, -20.0); }, std::nullopt},
        {"volume increment", [](auto& t) { t.controls.setVolumeIncrement(VolumeIncrement::small); },
         [](auto& t) {
             EXPECT_EQ(t.controls.volumeIncrement(), VolumeIncrement::small);
             // The increment is stored as its raw float under "VolumeIncrement".
             EXPECT_EQ(t.s.h.settings.floatValue("VolumeIncrement"),
                       rawValue(VolumeIncrement::small));
         },
         What::setting, "VolumeIncrement"},
        {"on-screen display off", [](auto& t) { t.controls.setOnScreenVolumeDisplay(false); },
         [](auto& t) {
             EXPECT_FALSE(t.s.h.settings.boolValue("onScreenVolumeDisplay"));
             EXPECT_FALSE(t.controls.onScreenVolumeDisplay());
         },
         What::setting, "onScreenVolumeDisplay"},
        {"mute button", [](auto& t) { t.controls.toggleMute(); },
         [](auto& t) {
             EXPECT_EQ(t.s.h.model.state().deviceMute, true);
             // The mute button sends only the mute command for the monitor output.
             EXPECT_EQ(t.s.h.engine.commands(),
                       std::vector<std::string>{"set " + monitor + "Mute/value/ true"});
         },
         What::switches},
        {"bind a shortcut",
         [](auto& t) {
             const auto outcome = t.controls.bindShortcut("volumeUp", Shortcut{0xFF52, 4});
             EXPECT_TRUE(outcome.bound) << outcome.message;
         },
         [](auto& t) {
             EXPECT_TRUE(t.s.h.settings.string("KeyboardShortcuts_volumeUp"));
             EXPECT_EQ(t.controls.shortcut("volumeUp"), (Shortcut{0xFF52, 4}));
         },
         What::shortcut, "volumeUp"},
        {"bind an unknown name",
         [](auto& t) {
             // An unknown name is refused before anything is stored, so no key appears and nothing
             // is announced.
             const auto outcome = t.controls.bindShortcut("volumeSideways", Shortcut{0xFF52, 4});
             EXPECT_FALSE(outcome.bound);
             EXPECT_EQ(outcome.refusal, BindRefusal::unknownName);
         },
         [](auto& t) { EXPECT_FALSE(t.s.h.settings.string("KeyboardShortcuts_volumeSideways")); },
         std::nullopt},
        {"bind a combination another program holds",
         [](auto& t) {
             // Marks the combination as held elsewhere, so registering it fails. The refusal is
             // still announced for that name, and the name keeps no binding.
             t.s.hotKeys.taken.insert(Shortcut{0xFF52, 4});
             const auto outcome = t.controls.bindShortcut("volumeDown", Shortcut{0xFF52, 4});
             EXPECT_FALSE(outcome.bound);
             EXPECT_EQ(outcome.refusal, BindRefusal::takenByAnotherProgram);
             EXPECT_EQ(outcome.message, "held by another program");
         },
         [](auto& t) {
             EXPECT_FALSE(t.controls.shortcut("volumeDown")) << "the old binding (none) stays";
         },
         What::shortcut, "volumeDown"},
        {"record a shortcut over a combination Fadewell holds",
         [](auto& t) {
             t.controls.bindShortcut("toggleMono", Shortcut{0xFFC7, 4});
             // While recording, every hot key is released, so a press of a bound combination is
             // not handled.
             t.controls.setRecordingShortcut(true);
             EXPECT_TRUE(t.s.hotKeys.active.empty()) << "the recorder's window gets every key";
             EXPECT_FALSE(t.s.hotKeys.press(Shortcut{0xFFC7, 4}));
             // Binds a second name to the combination toggleMono already holds. After recording
             // ends, both names report that combination, yet only one hot key is registered.
             t.controls.bindShortcut("toggleVolume", Shortcut{0xFFC7, 4});
             t.controls.setRecordingShortcut(false);
             // A second stop has no further effect.
             t.controls.setRecordingShortcut(false);
         },
         [](auto& t) {
             EXPECT_FALSE(t.s.registry.isRecording());
             EXPECT_EQ(t.s.hotKeys.active.size(), 1U);
             EXPECT_TRUE(t.s.hotKeys.press(Shortcut{0xFFC7, 4}));
             EXPECT_EQ(t.controls.shortcut("toggleVolume"), (Shortcut{0xFFC7, 4}));
             EXPECT_EQ(t.controls.shortcut("toggleMono"), (Shortcut{0xFFC7, 4}));
         },
         What::shortcut, "recording"},
        {"popover", [](auto& t) { t.controls.togglePopover(); },
         [](auto& t) { EXPECT_EQ(t.windows.calls, std::vector<std::string>{"togglePopover"}); },
         What::windows},
        {"launch at login", [](auto& t) { t.controls.setLaunchAtLogin(true); },
         [](auto& t) { EXPECT_TRUE(t.controls.launchAtLogin()); }, What::windows, "launchAtLogin"},
        {"quit", [](auto& t) { t.controls.quit(); },
         [](auto& t) {
             const auto frames = t.s.h.engine.commands();
             ASSERT_FALSE(frames.empty());
             // Quitting first unsubscribes from the talkback state, later from the monitor level,
             // then asks the shell to quit with exit code 0, and announces nothing.
             EXPECT_EQ(frames.front(), "unsubscribe /TalkbackOn");
             EXPECT_NE(std::find(frames.begin(), frames.end(),
                                 "unsubscribe " + monitor + "CRMonitorLevel/value"),
                       frames.end());
             EXPECT_EQ(t.windows.calls, std::vector<std::string>{"quitApplication 0"});
             EXPECT_TRUE(t.s.h.log.contains("Closing app"));
         },
         std::nullopt},
    };
    // Each case gets a fresh harness, and the queue is drained so that any work the call posted
    // has run before the check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsHarness t;
        c.call(t);
        t.s.h.queue.drain();
        c.check(t);
        if (c.announcement) {
            // On failure, prints every recorded change.
            EXPECT_TRUE(t.announced(*c.announcement, c.key))
                << ::testing::PrintToString(t.takeChanges());
        } else {
            EXPECT_EQ(t.takeChanges(), std::vector<std::string>{});
        }
    }
}

struct PartChangeCase {
    const char* name;
    std::function<void(ControlsHarness&)> change;
    std::vector<std::string> announced;  // as takeChanges() writes them
};

// Changes made to parts directly, not through the service, are announced as the parts report them.
// A volume increment written straight into the store announces nothing.
TEST(ControlsService, AnnouncesTheChangesOfThePartsItListensTo) {
    const auto line = [](What what, const std::string& key = {}) {
        return std::to_string(static_cast<int>(what)) + " " + key;
    };
    const std::vector<PartChangeCase> cases{
        {"a preference only the store reports",
         [](auto& t) { t.s.h.settings.set(settings_keys::overlayAsNotification.name, true); },
         {line(What::setting, "overlayAsNotification")}},
        {"the same value again",
         [](auto& t) {
             // The first set is announced and then taken away; the identical second set must
             // announce nothing.
             t.s.h.settings.set(settings_keys::overlayAsNotification.name, true);
             t.takeChanges();
             t.s.h.settings.set(settings_keys::overlayAsNotification.name, true);
         },
         {}},
        {"a key the model reports",
         [](auto& t) { t.s.h.settings.set(settings_keys::volumeIncrement.name, 0.5F); },
         {}},
        {"plug-in status",
         [](auto& t) { t.plugins.setScanErrorDescription("the engine went away"); },
         {line(What::plugins)}},
        {"host output devices",
         [](auto& t) {
             t.audio.setDevices(std::vector<AudioDevice>{outputDevice(0, "ua", "Universal Audio")});
             t.devices.refreshAllAudioDevices();
         },
         {line(What::audioDevices)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsHarness t;
        c.change(t);
        t.s.h.queue.drain();
        // Plug-in and audio device announcements carry no key.
        EXPECT_EQ(t.takeChanges(), c.announced);
    }
}

// A finished scan of one unavailable plug-in, so an arrangement may begin.
void finishPluginScan(ControlsHarness& t) {
    t.plugins.scanPlugins();
    PluginsChildrenJSON list;
    // One child in the list, so the scan waits for exactly one reply.
    list.children["0"] = {};
    t.plugins.handlePluginList(list);
    const auto decoded =
        decodePluginJSON(pluginReply(0, "Gone", false), t.root.folders(), t.s.h.log.log());
    ASSERT_TRUE(decoded) << decoded.error();
    t.plugins.handlePluginReply(*decoded, {"plugins", "0"});
    // After that one reply the scan is ready, and the arrangement calls below need a ready scan.
    ASSERT_EQ(t.plugins.pluginsScanStatus(), PluginsScanStatus::ready);
}

struct QuestionCase {
    const char* name;
    const char* answer;
    std::function<void(ControlsHarness&)> call;
    const char* request;
    bool done;
};

// Each request asks through an alert whose answer is set in advance. Whatever the answer, one
// outcome with serial 1 is recorded and announced exactly once, and it is done only when the work
// went ahead. Both arrangements start and return true, yet a Cancel answer makes their outcome not
// done.
TEST(ControlsService, RequestsThatAskReportTheirOutcomeOnce) {
    const std::vector<QuestionCase> cases{
        {"reset answered Cancel", "Cancel", [](auto& t) { t.controls.resetAllShortcuts(); },
         "resetAllShortcuts", false},
        {"reset answered OK", "OK", [](auto& t) { t.controls.resetAllShortcuts(); },
         "resetAllShortcuts", true},
        {"surround answered Cancel", "Cancel", [](auto& t) { t.controls.setSurround(true); },
         "surround", false},
        {"AAX arrangement answered Cancel", "Cancel",
         [](auto& t) {
             finishPluginScan(t);
             ASSERT_TRUE(t.controls.arrangeAAXPlugins(true));
         },
         "arrangeAAX", false},
        {"Logic arrangement answered Cancel", "Cancel",
         [](auto& t) {
             finishPluginScan(t);
             t.applications.running = {"Logic Pro"};
             ASSERT_TRUE(t.controls.arrangeLogicPlugins(true));
         },
         "arrangeLogic", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsHarness t;
        t.s.h.writePreferences(preferenceXml("0", "0"));
        t.s.h.alerts.answer(c.answer);
        c.call(t);
        t.s.h.queue.drain();
        const auto outcome = t.controls.lastOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->request, c.request);
        EXPECT_EQ(outcome->done, c.done) << outcome->message;
        // Serial 1 is the first outcome this harness records.
        EXPECT_EQ(outcome->serial, 1u);
        int outcomes = 0;
        for (const auto& change : t.changes) {
            outcomes += change.what == What::outcome ? 1 : 0;
        }
        EXPECT_EQ(outcomes, 1);
    }
}

// Listeners are told in subscription order. One that ends its own subscription during a
// notification is not told again, while later listeners still are. After first.reset, the mute
// change reaches only the second listener, with an empty key.
TEST(ControlsService, ManyListenersHearEveryChangeInOrderUntilTheyLeave) {
    ControlsHarness t;
    std::vector<std::string> heard;
    Subscription first =
        t.controls.subscribe([&](const ControlsChange& c) { heard.push_back("first " + c.key); });
    Subscription second =
        t.controls.subscribe([&](const ControlsChange& c) { heard.push_back("second " + c.key); });
    // A listener that leaves while it is being told: not told again, the others still are.
    Subscription third;
    third = t.controls.subscribe([&](const ControlsChange& c) {
        heard.push_back("third " + c.key);
        third.reset();
    });
    t.controls.setOnScreenVolumeDisplay(false);
    t.controls.setVolumeIncrement(VolumeIncrement::medium);
    EXPECT_EQ(heard, (std::vector<std::string>{"first onScreenVolumeDisplay",
                                               "second onScreenVolumeDisplay",
                                               "third onScreenVolumeDisplay",
                                               "first VolumeIncrement", "second VolumeIncrement"}));
    heard.clear();
    first.reset();
    t.controls.toggleMute();
    t.s.h.queue.drain();
    EXPECT_EQ(heard, (std::vector<std::string>{"second "}));
    // The model's own listeners come and go the same way.
    int told = 0;
    {
        // This subscription ends at the closing brace, so the toggle made after the block must not
        // raise the count.
        Subscription modelListener = t.s.h.model.subscribe([&](const ModelEvent&) { ++told; });
        t.controls.toggleMute();
        t.s.h.queue.drain();
    }
    const int whileSubscribed = told;
    t.controls.toggleMute();
    t.s.h.queue.drain();
    // The toggle inside the block told the model listener at least once.
    EXPECT_GT(whileSubscribed, 0);
    EXPECT_EQ(told, whileSubscribed);
}

}  // namespace
}  // namespace fadewell::test
