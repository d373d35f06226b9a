#include "platform/linux/PulseAudioWatcher.h"

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <signal.h>
#include <atomic>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "audio_devices/OutputDeviceTracker.h"
#include "common/MemorySettingsStore.h"
#include "common/PrivatePulseAudio.h"
#include "common/TestSupport.h"

namespace fadewell::test {
namespace {

using Step = AudioSystemFailure::Step;

const std::vector<NullSink> watchedSinks{
    {"ua", "Universal Audio Thunderbolt"},
    {"agg", "Studio Agg"},
    {"speakers", "Built-in Speakers"},
};

// The state the watcher holds, as a decision reads it: the default output's name, or "".
std::string defaultName(PulseAudioWatcher& watcher) {
    const AudioDeviceName name = watcher.defaultOutputDeviceName();
    return std::holds_alternative<std::string>(name) ? std::get<std::string>(name) : "";
}

std::vector<std::string> sinkNames(PulseAudioWatcher& watcher) {
    std::vector<std::string> names;
    const AudioDeviceListing listing = watcher.devices();
    if (const auto* devices = std::get_if<std::vector<AudioDevice>>(&listing)) {
        for (const AudioDevice& device : *devices) {
            names.push_back(device.name.value_or("?"));
        }
    }
    return names;
}

class PulseAudioWatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(server.problem(), "");
        watcher = std::make_unique<PulseAudioWatcher>(server.address(), std::chrono::seconds(5),
                                                      std::chrono::milliseconds(50));
        tracker = std::make_unique<OutputDeviceTracker>(log.log(), *watcher, defaults);
    }

    void pactl(std::vector<std::string> arguments) {
        const ChildProcess::Finished result = server.pactl(std::move(arguments));
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    PrivatePulseAudio server{watchedSinks};
    CapturingLog log;
    MemorySettingsStore defaults;
    std::unique_ptr<PulseAudioWatcher> watcher;
    std::unique_ptr<OutputDeviceTracker> tracker;
};

// Once the server has announced a new default output, the next decision follows it, and it is
// read without asking the server: a frozen server still gets the same answer at once.
TEST_F(PulseAudioWatcherTest, TheDefaultOutputFollowsTheServersAnnouncements) {
    EXPECT_EQ(defaultName(*watcher), "Universal Audio Thunderbolt") << "known from the start";
    EXPECT_TRUE(tracker->defaultOutputIsInterface());
    struct Case {
        const char* sink;
        const char* name;
        bool toInterface;
    };
    const Case cases[] = {
        {"speakers", "Built-in Speakers", false},
        {"agg", "Studio Agg", false},
        {"ua", "Universal Audio Thunderbolt", true},
        {"speakers", "Built-in Speakers", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sink);
        pactl({"set-default-sink", c.sink});
        ASSERT_TRUE(waitUntil([&] { return defaultName(*watcher) == c.name; }));
        EXPECT_EQ(tracker->defaultOutputIsInterface(), c.toInterface);
        EXPECT_EQ(tracker->explainRouting().defaultOutput, c.name) << "the status reads the same";
    }

    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
    const std::uint64_t seen = watcher->generation();
    for (int press = 0; press < 100; ++press) {
        EXPECT_FALSE(tracker->defaultOutputIsInterface());
    }
    EXPECT_EQ(watcher->generation(), seen);
    EXPECT_EQ(defaultName(*watcher), "Built-in Speakers");
    ::kill(server.pid(), SIGCONT);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(PulseAudioWatcherTest, SinksThatComeAndGoAreListed) {
    EXPECT_EQ(sinkNames(*watcher), (std::vector<std::string>{"Universal Audio Thunderbolt",
                                                             "Studio Agg", "Built-in Speakers"}));
    const ChildProcess::Finished loaded =
        server.pactl({"load-module", "module-null-sink", "sink_name=usb",
                      "sink_properties=device.description=USB-Headset"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
    ASSERT_TRUE(waitUntil([&] { return sinkNames(*watcher).size() == 4; }));
    EXPECT_EQ(sinkNames(*watcher).back(), "USB-Headset");
    // A ticked device is decided on by name, whatever the list holds.
    pactl({"set-default-sink", "usb"});
    ASSERT_TRUE(waitUntil([&] { return defaultName(*watcher) == "USB-Headset"; }));

    pactl({"unload-module", loaded.output.substr(0, loaded.output.find('\n'))});
    ASSERT_TRUE(waitUntil([&] { return sinkNames(*watcher).size() == 3; }));
    EXPECT_NE(defaultName(*watcher), "USB-Headset") << "the server picked another default";
}

// Listeners hear of devices that come and go, not of a new default or a volume change, and
// nothing once their subscription has ended.
TEST_F(PulseAudioWatcherTest, DeviceListChangesAreToldToWhoWatches) {
    std::atomic<int> told{0};
    Subscription watching = watcher->watchDeviceList([&] { ++told; });
    // The server may still be announcing its own start-up sinks: once the whole list is there,
    // one state after it means every earlier one has been told.
    ASSERT_TRUE(waitUntil([&] { return sinkNames(*watcher).size() == 3; }));
    std::uint64_t seen = watcher->generation();
    pactl({"set-default-sink", "agg"});
    ASSERT_TRUE(watcher->waitForStateAfter(seen, std::chrono::seconds(5)));
    told = 0;

    pactl({"set-sink-volume", "speakers", "50%"});
    pactl({"set-default-sink", "speakers"});
    // States come in order: once the new default is read, the volume change has been too.
    ASSERT_TRUE(waitUntil([&] { return defaultName(*watcher) == "Built-in Speakers"; }));
    EXPECT_EQ(told.load(), 0);

    const ChildProcess::Finished loaded =
        server.pactl({"load-module", "module-null-sink", "sink_name=usb",
                      "sink_properties=device.description=USB-Headset"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
    ASSERT_TRUE(waitUntil([&] { return told.load() >= 1; }));
    EXPECT_EQ(sinkNames(*watcher).size(), 4U) << "told after the new list is readable";

    watching.reset();
    const int before = told.load();
    pactl({"unload-module", loaded.output.substr(0, loaded.output.find('\n'))});
    ASSERT_TRUE(waitUntil([&] { return sinkNames(*watcher).size() == 3; }));
    EXPECT_EQ(told.load(), before);
}

// The server goes away and comes back: meanwhile decisions say so (volume keys go to the
// desktop, as with no default output), and afterwards the watcher has connected again by itself.
TEST_F(PulseAudioWatcherTest, AServerRestartIsFollowed) {
    server.stop();
    ASSERT_TRUE(waitUntil([&] {
        return std::holds_alternative<AudioSystemFailure>(watcher->defaultOutputDeviceName());
    }));
    const AudioDeviceListing listing = watcher->devices();
    ASSERT_TRUE(std::holds_alternative<AudioSystemFailure>(listing));
    EXPECT_EQ(std::get<AudioSystemFailure>(listing).step, Step::deviceListSize);
    EXPECT_FALSE(tracker->defaultOutputIsInterface());
    EXPECT_TRUE(log.contains("Error- no device name"));

    server.restart();
    ASSERT_EQ(server.problem(), "");
    ASSERT_TRUE(waitUntil([&] { return defaultName(*watcher) == "Universal Audio Thunderbolt"; },
                          std::chrono::seconds(10)));
    EXPECT_TRUE(tracker->defaultOutputIsInterface());
}

TEST(PulseAudioWatcherWithoutServer, SaysTheServerIsUnreachable) {
    PulseAudioWatcher watcher("unix:/nonexistent/fadewell-test/native", std::chrono::seconds(5),
                              std::chrono::milliseconds(50));
    const AudioDeviceListing listing = watcher.devices();
    ASSERT_TRUE(std::holds_alternative<AudioSystemFailure>(listing));
    EXPECT_EQ(std::get<AudioSystemFailure>(listing).step, Step::deviceListSize);
    EXPECT_NE(std::get<AudioSystemFailure>(listing).status, 0);
    const AudioDeviceName name = watcher.defaultOutputDeviceName();
    ASSERT_TRUE(std::holds_alternative<AudioSystemFailure>(name));
    EXPECT_EQ(std::get<AudioSystemFailure>(name).step, Step::defaultDevice);
}

}  // namespace
}  // namespace fadewell::test
