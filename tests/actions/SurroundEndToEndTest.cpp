#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "actions/ActionsHarness.h"
#include "model/LiveModel.h"
#include "support/Text.h"

namespace fadewell::test {
namespace {

using ::testing::ElementsAreArray;

// The model, dispatcher and monitor actions wired as the application wires them, talking to the
// simulator over loopback TCP through a real engine link. The test thread is the main thread.
struct LiveActions {
    explicit LiveActions(const std::string& fixture) : sim(fixture) {
        settings.set("onScreenVolumeDisplay", true);
        LinkTiming timing;
        timing.reconnectSleep = std::chrono::milliseconds(50);
        link = std::make_unique<EngineLink>(
            *EngineAddress::parse(sim.address()), log.log(),
            [this](std::string message) { dispatcher->handleMessage(message); }, timing);
        model = std::make_unique<ContentViewModel>(
            log.log(), *link, settings,
            ModelHooks{.surroundMaxSpansStep = [this] { surround->sendMaxSpans(); }});
        overlayFollowsModel = display.follow(*model);
        dispatcher = std::make_unique<MessageDispatcher>(
            log.log(), queue, *link, *model, DispatcherHooks{.continueSurroundSetup = [this] {
                surround->continueSurroundSetup();
            }});
        switches = std::make_unique<SwitchActions>(*model, *link, queue, log.log(),
                                                   enginePreferenceFile(home.path()));
        volume = std::make_unique<VolumeControl>(*model, *link, routing, keys, *switches, queue,
                                                 log.log());
        surround =
            std::make_unique<SurroundSetup>(*model, *link, queue, alerts, *switches, log.log());
    }

    ~LiveActions() {
        link.reset();  // stops the reading thread before what it calls goes away
        queue.drain();
    }

    bool runUntil(const std::function<bool(const DeviceState&)>& condition) {
        return queue.runUntil([&] { return condition(model->state()); }, 10s);
    }

    // Discovery has settled: every input and cue found, the monitor values reported.
    bool runUntilSettled(std::size_t inputs, std::size_t cues) {
        return runUntil([&](const DeviceState& s) {
            return s.uaDevice && s.CRMonitorLevelTapered && s.CRMonitorLevel && s.deviceMute &&
                   s.deviceMono && s.talkbackOn && s.uaDevice->inputs.size() == inputs &&
                   s.uaDevice->cues.size() == cues;
        });
    }

    // Runs posted work until `done()` holds or ten seconds pass. Also checks between posts: the
    // simulator's frames arrive without posting anything.
    bool pump(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (queue.runUntil(done, 10ms)) {
                return true;
            }
        }
        return done();
    }

    std::size_t markersSent() const {
        const auto frames = sim.frames();
        return static_cast<std::size_t>(std::count(frames.begin(), frames.end(), marker));
    }

    // Waits until the engine link is quiet: every answer to what was sent so far has been handled
    // and everything sent so far has reached the simulator. The reading thread handles one
    // message at a time, in order, so once it has logged the answer to a marker it is done with
    // every earlier answer (and has sent whatever they made it send); a second marker then
    // arrives behind all of that.
    bool quiesce() {
        const auto markerAnswers = [&] {
            const auto lines = log.lines();
            return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                return line.rfind("VersionJSON(", 0) == 0;
            });
        };
        const auto answers = markerAnswers();
        link->sendCommand(marker);
        if (!pump([&] { return markerAnswers() > answers; })) {
            return false;
        }
        const auto sent = markersSent();
        link->sendCommand(marker);
        return pump([&] { return markersSent() > sent; });
    }

    // The frames since the last clear, without the markers.
    std::vector<std::string> frames() const {
        auto all = sim.frames();
        all.erase(std::remove(all.begin(), all.end(), marker), all.end());
        return all;
    }

    // Lets discovery finish, then forgets the frames so far.
    bool settleAndClearFrames() {
        const bool quiet = quiesce();
        sim.clearFrames();
        return quiet;
    }

    // Waits for `count` frames and for the link to be quiet, then returns every frame since the
    // last clear: anything sent by mistake behind the expected ones shows up too.
    std::vector<std::string> framesAfter(std::size_t count) {
        EXPECT_TRUE(pump([&] { return frames().size() >= count; }));
        EXPECT_TRUE(quiesce());
        return frames();
    }

    const std::string marker = "get /Version";
    SimulatorProcess sim;
    CapturingLog log;
    ManualMainQueue queue;
    MemorySettingsStore settings;
    RecordingOverlay overlay;
    OnScreenDisplay display{log.log(), settings, &overlay};
    FakeOutputRouting routing;
    RecordingKeyPoster keys;
    ScriptedAlertPresenter alerts;
    TemporaryFolder home;
    std::unique_ptr<EngineLink> link;
    std::unique_ptr<ContentViewModel> model;
    Subscription overlayFollowsModel;
    std::unique_ptr<MessageDispatcher> dispatcher;
    std::unique_ptr<SwitchActions> switches;
    std::unique_ptr<VolumeControl> volume;
    std::unique_ptr<SurroundSetup> surround;
};

std::vector<std::string> preset(const std::string& input, const std::string& send,
                                const std::string& cue, const std::string& destination,
                                const std::string& talkback) {
    const std::string in = "set /devices/0/inputs/" + input;
    std::vector<std::string> commands = {
        in + "/Mute true",    in + "/Stereo true",
        in + "/FaderLevel 0", in + "/Pan -1.0",
        in + "/Pan2 1.0",     "set /devices/0/outputs/" + cue + "/MixInSource/value cue",
    };
    if (!destination.empty()) {
        commands.push_back("set /devices/0/outputs/" + cue + "/OutputDestination/value " +
                           destination);
    }
    commands.push_back("set /devices/0/inputs/" + talkback + "/sends/" + send + "/Bypass/value 1");
    commands.push_back("set /devices/0/inputs/" + talkback + "/sends/" + send +
                       "/GainTapered/value 0");
    return commands;
}

TEST(SurroundEndToEnd, ConfirmedSetUpReachesTheEngineInOrderAndTheMirrorsFollow) {
    struct Case {
        const char* fixture;
        std::size_t inputs;
        std::size_t cues;
        const char* spans;
        std::vector<std::vector<std::string>> presets;
        std::vector<std::string> sends;  // "input/send" of each preset's mirrored send
    };
    const Case cases[] = {
        {"apollo-twin-x", 10, 2, "2", {preset("12", "3", "1", "", "20")}, {"12/sends/3"}},
        {"apollo-x4",
         12,
         4,
         "4",
         {preset("14", "2", "14", "Line 1-2", "22"), preset("16", "3", "15", "Line 3-4", "22")},
         {"14/sends/2", "16/sends/3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        LiveActions live(c.fixture);
        live.link->connectToEngine();
        ASSERT_TRUE(live.runUntilSettled(c.inputs, c.cues));
        ASSERT_TRUE(live.settleAndClearFrames());
        const double level = *live.model->state().CRMonitorLevel;
        const bool mute = *live.model->state().deviceMute;

        live.alerts.answer("OK");
        live.surround->surroundSwitchChanged(true);

        std::vector<std::string> expected = {std::string("set /devices/0/MaxSpans/value ") +
                                             c.spans};
        for (const auto& commands : c.presets) {
            expected.insert(expected.end(), commands.begin(), commands.end());
        }
        expected.push_back("get /devices/0/outputs/4/CRMonitorLevel/value");
        expected.push_back("get /devices/0/outputs/4/Mute/value");
        for (const auto& send : c.sends) {
            expected.push_back("set /devices/0/inputs/" + send + "/Gain/value " +
                               formatDouble(level));
        }
        for (const auto& send : c.sends) {
            expected.push_back("set /devices/0/inputs/" + send + "/Bypass/value " +
                               (mute ? "true" : "false"));
        }
        EXPECT_THAT(live.framesAfter(expected.size()), ElementsAreArray(expected));
        EXPECT_EQ(live.alerts.shownTitles(), std::vector<std::string>{"Enabling Surround"});
        EXPECT_TRUE(live.model->state().surroundSupport);

        // From now on the sends follow the monitor level and mute, whoever changes them.
        live.sim.clearFrames();
        live.volume->setMonitorLevel(-12.0);
        expected = {"set /devices/0/outputs/4/CRMonitorLevel/value/ -12.0"};
        for (const auto& send : c.sends) {
            expected.push_back("set /devices/0/inputs/" + send + "/Gain/value -12.0");
        }
        EXPECT_THAT(live.framesAfter(expected.size()), ElementsAreArray(expected));
        ASSERT_TRUE(live.runUntil([](const DeviceState& s) { return s.CRMonitorLevel == -12.0; }));

        live.sim.clearFrames();
        live.switches->setMonitorMute(!mute);
        expected = {std::string("set /devices/0/outputs/4/Mute/value/ ") +
                    (mute ? "false" : "true")};
        for (const auto& send : c.sends) {
            expected.push_back("set /devices/0/inputs/" + send + "/Bypass/value " +
                               (mute ? "false" : "true"));
        }
        EXPECT_THAT(live.framesAfter(expected.size()), ElementsAreArray(expected));

        // A change on the device itself is mirrored too.
        live.sim.clearFrames();
        ASSERT_TRUE(live.sim.control("set /devices/0/outputs/4/CRMonitorLevel -30.5"));
        expected.clear();
        for (const auto& send : c.sends) {
            expected.push_back("set /devices/0/inputs/" + send + "/Gain/value -30.5");
        }
        EXPECT_THAT(live.framesAfter(expected.size()), ElementsAreArray(expected));
    }
}

TEST(SurroundEndToEnd, SwitchedOffNothingIsMirrored) {
    LiveActions live("apollo-twin-x");
    live.link->connectToEngine();
    ASSERT_TRUE(live.runUntilSettled(10, 2));
    ASSERT_TRUE(live.settleAndClearFrames());
    live.volume->setMonitorLevel(-12.0);
    live.switches->setMonitorMute(true);
    EXPECT_THAT(live.framesAfter(2),
                ElementsAreArray({"set /devices/0/outputs/4/CRMonitorLevel/value/ -12.0",
                                  "set /devices/0/outputs/4/Mute/value/ true"}));
}

}  // namespace
}  // namespace fadewell::test
