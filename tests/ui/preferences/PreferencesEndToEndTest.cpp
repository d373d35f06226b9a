// The preference pages over Fadewell's real core, in this process: the engine simulator over
// loopback TCP, a private PulseAudio, a private X server (hot keys and the window), and a
// settings file in a temporary folder.

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>

#include "WidgetTestSupport.h"
#include "app/FadewellApp.h"
#include "common/ChildProcess.h"
#include "common/PrivatePulseAudio.h"
#include "common/PrivateXvfb.h"
#include "common/SimulatorProcess.h"
#include "common/TemporaryFolder.h"
#include "common/TestSupport.h"
#include "settings/FileSettingsStore.h"
#include "ui/preferences/PreferencesView.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>

namespace fadewell {
namespace {

using Json = nlohmann::json;

// Answers questions from a script the test writes, Cancel when it runs out; remembers each.
class ScriptedAlerts final : public AlertPresenter {
  public:
    // Button indexes to return, used front first.
    std::deque<std::size_t> answers;
    // Every alert shown, in order, whether or not a scripted answer was left for it.
    std::vector<Alert> asked;
    // Optional hook that runs while an alert is up, before its answer is returned.
    std::function<void()> whileAsking;

    std::size_t present(const Alert& alert) override {
        asked.push_back(alert);
        if (whileAsking)
            whileAsking();
        if (answers.empty())
            return alert.buttons.size() - 1;
        const std::size_t answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Keeps the login state in memory only: setEnabled always succeeds, and enabled reports the last
// value set.
class RecordingLoginItem final : public LoginItem {
  public:
    bool on = false;
    bool enabled() const override { return on; }
    Result<bool> setEnabled(bool enable) override {
        on = enable;
        return true;
    }
};

// A frame the tests expect the simulator to receive once a volume-up hot key has fired; they
// search the recorded frames for this exact text.
const std::string firstStepUp = "set /devices/0/outputs/4/CRMonitorLevelTapered/value 0.5011959";

class PreferencesEndToEnd : public ::testing::Test {
  protected:
    // One X server and one widget application serve the whole suite. DBUS_SESSION_BUS_ADDRESS is
    // removed before the application starts, so nothing in the process finds a session bus through
    // the environment.
    static void SetUpTestSuite() {
        xvfb = std::make_unique<test::PrivateXvfb>();
        ASSERT_EQ(xvfb->problem(), "");
        ::setenv("DISPLAY", xvfb->display().c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        test::widgetApplication("xcb");
    }
    static void TearDownTestSuite() {
        // The application, with its X connection, is deleted before the X server it connects to.
        delete QCoreApplication::instance();
        xvfb.reset();
    }

    // Each test gets a new simulator process, a new private PulseAudio, a settings file in its own
    // temporary folder and a fresh FadewellApp. The view is then shown and made the active window
    // so that the keys xdotool types reach it.
    void SetUp() override {
        xdotoolProgram = test::findProgram("xdotool");
        ASSERT_FALSE(xdotoolProgram.empty()) << "xdotool is not installed";
        ASSERT_EQ(pulse.problem(), "");
        ::setenv("PULSE_SERVER", pulse.address().c_str(), 1);
        sim = std::make_unique<test::SimulatorProcess>("apollo-twin-x");
        settingsFile = folder.path() / "config/fadewell/settings.json";
        std::filesystem::create_directories(folder.path() / "home");
        std::filesystem::create_directories(folder.path() / "plugins");

        FadewellApp::Options options;
        options.engineAddress = *EngineAddress::parse(sim->address());
        options.home = (folder.path() / "home").string();
        options.pluginRoot = (folder.path() / "plugins").string();
        FadewellApp::FrontEnd frontEnd;
        frontEnd.alerts = &alerts;
        frontEnd.loginItem = &loginItem;
        // The app takes ownership of the store; the raw pointer is kept so settings() can flush
        // the file the app writes and then read it.
        auto fileStore = std::make_unique<FileSettingsStore>(settingsFile, log.log());
        store = fileStore.get();
        app = std::make_unique<FadewellApp>(options, log.log(), std::move(fileStore), frontEnd);
        ASSERT_TRUE(app->start());
        // Waits up to 10 s for the app to learn a device name from the simulator.
        ASSERT_TRUE(test::eventually([&] { return controls().deviceName().has_value(); },
                                     std::chrono::milliseconds(10000)));

        // The view is built on a bridge over the app's controls; TearDown destroys view, bridge,
        // app and simulator in that order, each before what it uses.
        bridge = std::make_unique<ControlsBridge>(controls());
        view = std::make_unique<PreferencesView>(*bridge);
        view->resize(580, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        ASSERT_TRUE(test::eventually([&] { return QApplication::activeWindow() == view.get(); }));
    }

    void TearDown() override {
        // Releases every key the tests press, in case a test stopped between press and release, so
        // no key stays held into the next test.
        xdotool({"keyup", "ctrl", "shift", "F5", "F6", "F10"});
        view.reset();
        bridge.reset();
        app.reset();
        sim.reset();
    }

    Controls& controls() { return app->controls(); }

    int xdotool(std::vector<std::string> arguments) const {
        // DISPLAY is passed to the child explicitly, so xdotool talks to the private server.
        return test::ChildProcess::run(xdotoolProgram, std::move(arguments),
                                       {{"DISPLAY", xvfb->display()}})
            .exitCode;
    }
    Json settings() const {
        // A missing or empty file reads as an empty object; with exceptions off, malformed text
        // gives nlohmann's discarded value instead of throwing.
        store->flush();  // the writer thread may not have written the last change yet
        const std::string text = test::readFile(settingsFile);
        return text.empty() ? Json::object() : Json::parse(text, nullptr, false);
    }
    // The stored value of `key` (the file keeps each value with its type), null when absent.
    Json stored(const std::string& key) const {
        const Json all = settings();
        // For example, a file holding {"onScreenVolumeDisplay": {"value": true}} gives true for
        // that key, and a key that is absent gives null.
        return all.contains(key) ? all[key]["value"] : Json();
    }
    bool logged(const std::string& line) const { return log.contains(line); }
    void open(const QString& tab) {
        // Tab buttons are found by the object name "tab:" plus the title; open("Advanced") clicks
        // the button named tab:Advanced.
        QTest::mouseClick(test::find<QAbstractButton>(view.get(), "tab:" + tab), Qt::LeftButton);
    }
    // setCurrentIndex does not emit activated, which Qt emits only for a user's pick, so the
    // signal is emitted here by hand as a user's choice would.
    static void choose(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        // In a void helper, a failed ASSERT returns from the helper only, and the calling test
        // carries on.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Records `keys` (xdotool's notation) into the recorder labelled `label`.
    void record(const QString& label, const std::string& keys) {
        // Clicking the field starts recording, and xdotool types the keys through the X server.
        // The wait ends when recording stops or the recorder shows a message, as it does for a
        // refused or already held combination.
        ShortcutRecorder* recorder = test::recorder(view.get(), label);
        ASSERT_NE(recorder, nullptr);
        QTest::mouseClick(recorder->field(), Qt::LeftButton);
        ASSERT_TRUE(recorder->isRecording());
        ASSERT_EQ(xdotool({"key", keys}), 0);
        ASSERT_TRUE(test::eventually(
            [&] { return !recorder->isRecording() || !recorder->message().isEmpty(); }));
    }

    static inline std::unique_ptr<test::PrivateXvfb> xvfb;
    std::string xdotoolProgram;
    test::TemporaryFolder folder;
    // Two sinks with these names and descriptions; the Advanced page shows them as the device rows
    // device:ua and device:speakers.
    test::PrivatePulseAudio pulse{
        {{"ua", "Universal Audio Thunderbolt"}, {"speakers", "Built-in Speakers"}}};
    std::unique_ptr<test::SimulatorProcess> sim;
    std::filesystem::path settingsFile;
    FileSettingsStore* store = nullptr;  // owned by the app
    test::CapturingLog log;
    ScriptedAlerts alerts;
    RecordingLoginItem loginItem;
    std::unique_ptr<FadewellApp> app;
    std::unique_ptr<ControlsBridge> bridge;
    std::unique_ptr<PreferencesView> view;
};

// Each control is checked three ways: a log line, the settings file and, where it applies, the
// controls. onScreenVolumeDisplay is already stored as true before anything is touched.
TEST_F(PreferencesEndToEnd, OpensOnPage1AndEachControlWritesItsKeyAndPrintsItsLine) {
    EXPECT_EQ(view->currentTab(), "Page 1");
    ASSERT_EQ(stored("onScreenVolumeDisplay"), true) << "written at start-up";

    auto* osd = test::find<QCheckBox>(view.get(), "onScreenVolumeDisplay");
    EXPECT_TRUE(osd->isChecked());
    test::clickCheckBox(osd);
    EXPECT_FALSE(osd->isChecked());
    EXPECT_TRUE(logged("New value of on screen volume display is: false"));
    EXPECT_EQ(stored("onScreenVolumeDisplay"), false);

    auto* increment = test::find<QComboBox>(view.get(), "volumeIncrement");
    EXPECT_EQ(increment->currentText(), "Large");
    choose(increment, "Small");
    EXPECT_TRUE(logged("New value of selected volume incremenet is: small"));
    // The file keeps the increment under VolumeIncrement, as the float that rawValue gives for
    // small.
    EXPECT_FLOAT_EQ(stored("VolumeIncrement").get<float>(), rawValue(VolumeIncrement::small));
    EXPECT_EQ(controls().volumeIncrement(), VolumeIncrement::small);

    auto* functionKeys = test::find<QCheckBox>(view.get(), "assignFunctionToSystem");
    test::clickCheckBox(functionKeys);
    EXPECT_TRUE(functionKeys->isChecked());
    EXPECT_TRUE(logged("New value of assignFunctionToSystem is: true"));
    EXPECT_EQ(stored("assignFunctionToSystem"), true);
    // The function keys show in the recorders they share.
    test::eventually([&] {
        return test::recorder(view.get(), "Volume Up:")->field()->text() == QString("F12");
    });
    ASSERT_EQ(test::recorder(view.get(), "Volume Up:")->field()->text(), QString("F12"));

    auto* launch = test::find<QCheckBox>(view.get(), "launchAtLogin");
    test::clickCheckBox(launch);
    EXPECT_TRUE(loginItem.on);
    EXPECT_TRUE(launch->isChecked());
}

// Records Ctrl+Shift+F5 for volume up and checks it is stored. Typing it through X must then send
// the expected volume-step frame to the simulator, and clearing stores the key as false.
TEST_F(PreferencesEndToEnd, ARecordedCombinationIsGrabbedAndFires) {
    record("Volume Up:", "ctrl+shift+F5");
    ShortcutRecorder* volumeUp = test::recorder(view.get(), "Volume Up:");
    EXPECT_EQ(volumeUp->message(), "");
    EXPECT_EQ(volumeUp->field()->text(), "Ctrl+Shift+F5");
    EXPECT_TRUE(settings().contains("KeyboardShortcuts_volumeUp")) << settings().dump();

    // Old frames are dropped, so only frames caused by the key press are searched.
    sim->clearFrames();
    ASSERT_EQ(xdotool({"key", "ctrl+shift+F5"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto frames = sim->frames();
        return std::find(frames.begin(), frames.end(), firstStepUp) != frames.end();
    })) << "the grab reached the volume step";

    // Cleared: stored as unbound, and the key no longer fires.
    QTest::mouseClick(volumeUp->clearButton(), Qt::LeftButton);
    EXPECT_EQ(volumeUp->field()->text(), ShortcutRecorder::placeholder());
    // A cleared shortcut is stored as false, whereas a cancelled recording leaves the key absent
    // from the file.
    EXPECT_EQ(stored("KeyboardShortcuts_volumeUp"), false);
}

// A second X connection grabs Ctrl+Shift+F6 on the root window. Recording that combination must
// then fail with a message naming F6, and toggleMono must keep its old binding.
TEST_F(PreferencesEndToEnd, ACombinationAnotherXClientHoldsIsRefusedWithItsReason) {
    controls().bindShortcut("toggleMono", *controls().parseShortcutText("ctrl+shift+F5"));
    Display* other = XOpenDisplay(xvfb->display().c_str());
    ASSERT_NE(other, nullptr);
    const KeyCode f6 = XKeysymToKeycode(other, XStringToKeysym("F6"));
    // XSync makes the server carry out the grab before the recorder tries the same combination.
    XGrabKey(other, f6, ControlMask | ShiftMask, DefaultRootWindow(other), True, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);

    // The other program's grab takes the typed key before any window sees it, so the press
    // reaches the field as the X server would deliver it had nobody grabbed it.
    ShortcutRecorder* field = test::recorder(view.get(), "Toggle Mono:");
    QTest::mouseClick(field->field(), Qt::LeftButton);
    // Carries the keysym and the X state as native data, the form recordedKey reads first.
    test::sendNativeKey(field->field(), Qt::Key_F6, XStringToKeysym("F6"), ControlMask | ShiftMask,
                        Qt::ControlModifier | Qt::ShiftModifier);
    ShortcutRecorder* mono = test::recorder(view.get(), "Toggle Mono:");
    EXPECT_FALSE(mono->isRecording());
    EXPECT_FALSE(mono->message().isEmpty());
    EXPECT_TRUE(mono->message().contains("F6")) << mono->message().toStdString();
    // The refused combination does not replace the old binding.
    EXPECT_EQ(controls().shortcutText("toggleMono"), "ctrl+shift+F5");
    EXPECT_EQ(mono->field()->text(), "Ctrl+Shift+F5");
    EXPECT_TRUE(test::find<QLabel>(mono, "message")->isVisible());
    test::saveScreenshot(view.get(), "preferences-recorder-refused");
    // Closing the connection releases its grab, so later tests can use the combination.
    XCloseDisplay(other);
}

// Binds Ctrl+Shift+F5 to toggle mono, then records into volume up, typing that combination and
// then Escape. No mono frame may reach the simulator, and volume up must stay unbound and
// unstored; once recording is over, the combination fires.
TEST_F(PreferencesEndToEnd, BoundKeysDoNotFireWhileRecordingAndEscCancels) {
    record("Toggle Mono:", "ctrl+shift+F5");
    ASSERT_EQ(test::recorder(view.get(), "Toggle Mono:")->field()->text(), "Ctrl+Shift+F5");
    // Counts the frames whose text contains /MixToMono, that is, the mono switches the simulator
    // received.
    const auto monoFrames = [&] {
        const auto frames = sim->frames();
        return std::count_if(frames.begin(), frames.end(), [](const std::string& frame) {
            return frame.find("/MixToMono") != std::string::npos;
        });
    };

    ShortcutRecorder* volumeUp = test::recorder(view.get(), "Volume Up:");
    QTest::mouseClick(volumeUp->field(), Qt::LeftButton);
    sim->clearFrames();
    // A combination Fadewell holds reaches the recorder without ending the recording, as the
    // ctrl+F10 test below shows; Escape then cancels.
    ASSERT_EQ(xdotool({"key", "ctrl+shift+F5"}), 0);
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    ASSERT_TRUE(test::eventually([&] { return !volumeUp->isRecording(); }));
    EXPECT_EQ(volumeUp->field()->text(), ShortcutRecorder::placeholder());
    // Cancelled rather than cleared: the key is missing from the file instead of being stored as
    // false.
    EXPECT_FALSE(settings().contains("KeyboardShortcuts_volumeUp"));
    EXPECT_EQ(monoFrames(), 0) << "a bound key fired while a field recorded";

    // Recording over, the same press switches mono: the quiet above was the pause.
    ASSERT_EQ(xdotool({"key", "ctrl+shift+F5"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return monoFrames() > 0; }));
}

// Whether another X client can grab `key` with `modifiers` now, as it would find it: BadAccess
// when a client (Fadewell) holds it. A grab that succeeds is let go at once.
bool anotherClientCanGrab(const std::string& display, const char* key, unsigned modifiers) {
    // The error handler is a lambda without captures, converted to a function pointer, so it can
    // report only through this static; it is reset on every call.
    static bool refused = false;
    refused = false;
    Display* other = XOpenDisplay(display.c_str());
    // A failed connection reports false, the same answer as a refused grab.
    if (other == nullptr)
        return false;
    const KeyCode keycode = XKeysymToKeycode(other, XStringToKeysym(key));
    // Only for this one request: Fadewell's hot-key thread is idle while the test asks.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        refused = refused || error->error_code == BadAccess;
        return 0;
    });
    XGrabKey(other, keycode, modifiers, DefaultRootWindow(other), True, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);
    XSetErrorHandler(previous);
    // A grab that succeeded is released at once, so it cannot block Fadewell's own grab later.
    if (!refused) {
        XUngrabKey(other, keycode, modifiers, DefaultRootWindow(other));
        XSync(other, False);
    }
    XCloseDisplay(other);
    return !refused;
}

// Fadewell holds ctrl+F10 for "toggleMono"; the user records it into "Toggle Volume:". The
// press reaches the recorder, which names the other action; a second press takes it, Esc
// cancels. Either way Fadewell holds the combination again afterwards and it fires.
TEST_F(PreferencesEndToEnd, ACombinationFadewellHoldsReachesTheRecorderAndIsGrabbedAgainAfter) {
    struct Ending {
        const char* keys;
        bool taken;
    };
    // Escape runs first, and the same binding and recorder are then reused for the ending that
    // takes the combination.
    const Ending endings[] = {{"Escape", false}, {"ctrl+F10", true}};
    ASSERT_TRUE(
        controls().bindShortcut("toggleMono", *controls().parseShortcutText("ctrl+F10")).bound);
    const auto framesWith = [&](const std::string& part) {
        const auto frames = sim->frames();
        return std::count_if(frames.begin(), frames.end(), [&](const std::string& frame) {
            return frame.find(part) != std::string::npos;
        });
    };
    ShortcutRecorder* toggleVolume = test::recorder(view.get(), "Toggle Volume:");
    ASSERT_NE(toggleVolume, nullptr);

    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.keys);
        // Before recording starts, a foreign grab of Ctrl+F10 is refused because Fadewell holds
        // it.
        ASSERT_FALSE(anotherClientCanGrab(xvfb->display(), "F10", ControlMask))
            << "Fadewell holds it";
        QTest::mouseClick(toggleVolume->field(), Qt::LeftButton);
        ASSERT_TRUE(toggleVolume->isRecording());
        // While recording, Fadewell has let go of this grab, so the same probe succeeds.
        EXPECT_TRUE(anotherClientCanGrab(xvfb->display(), "F10", ControlMask))
            << "Fadewell's grab was not lifted while recording";

        sim->clearFrames();
        ASSERT_EQ(xdotool({"key", "ctrl+F10"}), 0);
        // The recorder sees the press and names the action that holds it before taking it.
        ASSERT_TRUE(
            test::eventually([&] { return toggleVolume->message().contains("Toggle Mono"); }));
        // Naming the holder does not end the recording; the second key press decides the outcome.
        EXPECT_TRUE(toggleVolume->isRecording());
        if (!ending.taken) {
            EXPECT_TRUE(
                test::saveScreenshot(view.get(), "preferences-recorder-fadewell-combination"));
        }

        ASSERT_EQ(xdotool({"key", ending.keys}), 0);
        ASSERT_TRUE(test::eventually([&] { return !toggleVolume->isRecording(); }));
        // Frames were cleared before the first press, so this counts anything either press caused.
        EXPECT_EQ(framesWith("/MixToMono"), 0) << "the held combination fired while recording";
        EXPECT_EQ(controls().shortcutText("toggleMono"), "ctrl+F10");
        // toggleMono's stored binding is the same in both endings, even when toggleVolume also
        // takes the combination.
        EXPECT_EQ(stored("KeyboardShortcuts_toggleMono"),
                  R"({"carbonKeyCode":65479,"carbonModifiers":4})");
        if (ending.taken) {
            EXPECT_EQ(controls().shortcutText("toggleVolume"), "ctrl+F10");
            EXPECT_EQ(toggleVolume->field()->text(), "Ctrl+F10");
        } else {
            EXPECT_EQ(controls().shortcutText("toggleVolume"), std::nullopt);
            EXPECT_EQ(toggleVolume->field()->text(), ShortcutRecorder::placeholder());
        }

        // Recording over: Fadewell holds the combination again and it fires.
        EXPECT_FALSE(anotherClientCanGrab(xvfb->display(), "F10", ControlMask));
        ASSERT_EQ(xdotool({"key", "ctrl+F10"}), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return framesWith("/MixToMono") > 0; }));
        if (ending.taken) {
            // When taken, the combination also triggers toggle volume, whose frames touch the
            // CRMonitorLevel value.
            EXPECT_TRUE(QTest::qWaitFor([&] { return framesWith("/CRMonitorLevel/value") > 0; }));
        }
    }
}

// With Analog 5 picked, the page's mute and 48V recorders bind keys stored under that input's
// names. Picking Analog 1 shows its own unbound recorder, and picking Analog 5 again shows the
// binding.
TEST_F(PreferencesEndToEnd, TheInputPickerEditsAnalog5) {
    open("Page 2");
    choose(test::find<QComboBox>(view.get(), "focusedInput"), "Analog 5");
    record("Toggle Mute", "ctrl+shift+F5");
    record("Toggle 48V", "ctrl+shift+F6");
    const Json file = settings();
    EXPECT_TRUE(file.contains("KeyboardShortcuts_Analog 5 Mute")) << file.dump();
    EXPECT_TRUE(file.contains("KeyboardShortcuts_Analog 5 Phantom")) << file.dump();
    EXPECT_FALSE(file.contains("KeyboardShortcuts_Analog 1 Mute"));
    EXPECT_EQ(controls().shortcutText("Analog 5 Mute"), "ctrl+shift+F5");

    choose(test::find<QComboBox>(view.get(), "focusedInput"), "Analog 1");
    EXPECT_EQ(test::recorder(view.get(), "Toggle Mute")->field()->text(),
              ShortcutRecorder::placeholder());
    choose(test::find<QComboBox>(view.get(), "focusedInput"), "Analog 5");
    EXPECT_EQ(test::recorder(view.get(), "Toggle Mute")->field()->text(), "Ctrl+Shift+F5");
}

// The reset asks for confirmation first. Answer 1 keeps both the function-keys option and the
// binding; answer 0 resets both and stores each as false.
TEST_F(PreferencesEndToEnd, ResetAllShortcutsAnsweredCancelThenOK) {
    auto* functionKeys = test::find<QCheckBox>(view.get(), "assignFunctionToSystem");
    test::clickCheckBox(functionKeys);
    ASSERT_TRUE(functionKeys->isChecked());
    controls().bindShortcut("talkbackToggle", *controls().parseShortcutText("ctrl+shift+F5"));
    open("Page 2");
    test::eventually([&] {
        return test::recorder(view.get(), "Talkback Toggle:")->field()->text() ==
               QString("Ctrl+Shift+F5");
    });
    ASSERT_EQ(test::recorder(view.get(), "Talkback Toggle:")->field()->text(),
              QString("Ctrl+Shift+F5"));

    // An index into the alert's buttons; the log line checked below confirms that index 1 was
    // Cancel.
    alerts.answers = {1};  // "Cancel"
    QTest::mouseClick(test::find<QAbstractButton>(view.get(), "resetAllShortcuts"), Qt::LeftButton);
    ASSERT_EQ(alerts.asked.size(), 1U);
    EXPECT_EQ(alerts.asked[0].messageText, "Resetting all Shortcuts");
    EXPECT_EQ(alerts.asked[0].informativeText, "Proceed?");
    EXPECT_TRUE(logged("Cancel Button Clicked"));
    EXPECT_TRUE(functionKeys->isChecked());
    EXPECT_EQ(test::recorder(view.get(), "Talkback Toggle:")->field()->text(), "Ctrl+Shift+F5");

    alerts.answers = {0};  // "OK"
    QTest::mouseClick(test::find<QAbstractButton>(view.get(), "resetAllShortcuts"), Qt::LeftButton);
    EXPECT_TRUE(logged("Clicked OK"));
    ASSERT_TRUE(test::eventually([&] { return !functionKeys->isChecked(); }));
    test::eventually([&] {
        return test::recorder(view.get(), "Talkback Toggle:")->field()->text() ==
               ShortcutRecorder::placeholder();
    });
    ASSERT_EQ(test::recorder(view.get(), "Talkback Toggle:")->field()->text(),
              ShortcutRecorder::placeholder());
    EXPECT_EQ(stored("assignFunctionToSystem"), false);
    EXPECT_EQ(stored("KeyboardShortcuts_talkbackToggle"), false);
}

// The UA row is ticked and disabled, while the speakers row can be ticked and is stored with its
// description. A sink loaded while the window is open gets a row, and refresh rebuilds the list
// with the stored ticks.
TEST_F(PreferencesEndToEnd, DeviceRowsTickPersistAndFollowTheSoundServer) {
    open("Advanced");
    QCheckBox* ua = nullptr;
    QCheckBox* speakers = nullptr;
    ASSERT_TRUE(test::eventually(
        [&] { return (ua = test::find<QCheckBox>(view.get(), "device:ua")) != nullptr; }));
    ASSERT_TRUE(test::eventually([&] {
        return (speakers = test::find<QCheckBox>(view.get(), "device:speakers")) != nullptr;
    }));
    EXPECT_TRUE(ua->isChecked());
    EXPECT_FALSE(ua->isEnabled());
    EXPECT_EQ(speakers->text(), "Built-in Speakers");

    test::clickCheckBox(speakers);
    EXPECT_TRUE(speakers->isChecked());
    // Each saved device is stored under its sink name as [description, ticked].
    EXPECT_EQ(stored("savedAudioDevices")["speakers"], Json::array({"Built-in Speakers", true}));
    EXPECT_TRUE(logged("speakers"));

    // A device plugged in while the window is open gets its row.
    ASSERT_EQ(pulse
                  .pactl({"load-module", "module-null-sink", "sink_name=agg",
                          "sink_properties=device.description=StudioAgg"})
                  .exitCode,
              0);
    // Waits up to 10 s for the sink loaded through pactl to show as the row device:agg.
    ASSERT_TRUE(
        test::eventually([&] { return test::find<QCheckBox>(view.get(), "device:agg") != nullptr; },
                         std::chrono::milliseconds(10000)));
    test::saveScreenshot(view.get(), "preferences-advanced");

    // The refresh button rebuilds the list with the stored ticks.
    QTest::mouseClick(test::find<QAbstractButton>(view.get(), "refreshAllAudioDevices"),
                      Qt::LeftButton);
    ASSERT_TRUE(test::eventually(
        [&] { return test::find<QCheckBox>(view.get(), "device:speakers")->isChecked(); }));
}

// The picker lists 24 examples; picking one shows its fadewell-ctl form. Copy puts the tell
// application form on the clipboard, and the button's text changes back within 5 s.
TEST_F(PreferencesEndToEnd, CopyPutsTheSelectedExampleOnTheClipboard) {
    open("Advanced");
    auto* picker = test::find<QComboBox>(view.get(), "focusedScript");
    ASSERT_EQ(picker->count(), 24);
    choose(picker, "toggle mute on input number [number of input]");
    EXPECT_EQ(test::find<QLabel>(view.get(), "ctlText")->text(),
              "fadewell-ctl toggle mute on input number 1");
    QAbstractButton* copy = test::find<QAbstractButton>(view.get(), "copyExample");
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(copy->text(), "Copied!");
    test::eventually([&] {
        return QGuiApplication::clipboard()->text() ==
               QString("tell application \"Fadewell\" to toggle mute on input number 1");
    });
    ASSERT_EQ(QGuiApplication::clipboard()->text(),
              QString("tell application \"Fadewell\" to toggle mute on input number 1"));
    test::eventually([&] { return copy->text() == QString("Copy to clipboard"); },
                     std::chrono::milliseconds(5000));
    ASSERT_EQ(copy->text(), QString("Copy to clipboard"));
}

// The notice shows until a scan has run, and its refresh button starts one; the arranger and its
// four buttons are then enabled. With no scripted answer, the Arrange alert is answered Cancel,
// and a rescan disables the buttons while the status reads Scanning.
TEST_F(PreferencesEndToEnd, PluginsPageFromNoDeviceToReady) {
    open("Plugins");
    EXPECT_TRUE(test::find(view.get(), "notice")->isVisible()) << "no scan has run yet";
    QTest::mouseClick(test::find<QAbstractButton>(view.get(), "noticeRefresh"), Qt::LeftButton);
    ASSERT_TRUE(test::eventually([&] { return test::find(view.get(), "arranger")->isVisible(); }));
    auto* status = test::find<QLabel>(view.get(), "status");
    test::eventually([&] { return status->text() == QString("Ready to Arrange Plugins."); },
                     std::chrono::milliseconds(10000));
    ASSERT_EQ(status->text(), QString("Ready to Arrange Plugins."));
    for (const char* name : {"aaxArrange", "aaxPutBack", "logicArrange", "logicPutBack"})
        EXPECT_TRUE(test::find<QAbstractButton>(view.get(), name)->isEnabled()) << name;
    test::saveScreenshot(view.get(), "preferences-plugins");

    // Answered Cancel: nothing moves and the page stays ready.
    QTest::mouseClick(test::find<QAbstractButton>(view.get(), "aaxArrange"), Qt::LeftButton);
    ASSERT_FALSE(alerts.asked.empty());
    EXPECT_EQ(status->text(), "Ready to Arrange Plugins.");

    QTest::mouseClick(test::find<QAbstractButton>(view.get(), "rescan"), Qt::LeftButton);
    test::eventually([&] { return status->text() == QString("Scanning Plugins..."); });
    ASSERT_EQ(status->text(), QString("Scanning Plugins..."));
    EXPECT_FALSE(test::find<QAbstractButton>(view.get(), "aaxArrange")->isEnabled());
}

// Binds three shortcuts so the recorders in the pictures are not empty, then opens each tab and
// saves a screenshot named after its title, lower-cased with spaces removed, so Page 1 gives
// preferences-page1.
TEST_F(PreferencesEndToEnd, AboutShowsTheBuildsVersionAndEveryPageIsPictured) {
    open("About");
    EXPECT_EQ(test::find<QLabel>(view.get(), "version")->text(), "Version: " FADEWELL_VERSION);
    controls().bindShortcut("volumeUp", *controls().parseShortcutText("ctrl+alt+Up"));
    controls().bindShortcut("volumeDown", *controls().parseShortcutText("ctrl+alt+Down"));
    controls().bindShortcut("toggleMute", *controls().parseShortcutText("ctrl+alt+m"));
    for (const QString& title : PreferencesView::tabTitles()) {
        open(title);
        EXPECT_TRUE(test::saveScreenshot(view.get(), "preferences-" + title.toLower().remove(' ')));
    }
}

}  // namespace
}  // namespace fadewell
