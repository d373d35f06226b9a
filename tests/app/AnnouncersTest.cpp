/*
 * Runs one listener test over five announcers: the plug-in inventory, the update service, the
 * output device tracker, and the memory and file settings stores. Each Subject wraps one real
 * announcer with fakes around it, turns its notifications into text and can cause its n-th change.
 * AnnouncerCase pairs a Subject factory with the text that one change should produce. The shared
 * test checks that several listeners hear every change in order, and that ending a subscription,
 * even inside a notification, stops further calls at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_devices/FakeAudioSystem.h"
#include "audio_devices/OutputDeviceTracker.h"
#include "common/MemorySettingsStore.h"
#include "common/RecordingCommandSink.h"
#include "common/TemporaryFolder.h"
#include "common/TestSupport.h"
#include "plugins/PluginInventory.h"
#include "settings/FileSettingsStore.h"
#include "support/ManualMainQueue.h"
#include "update/FixedOSVersion.h"
#include "update/RecordingUrlOpener.h"
#include "update/UpdateService.h"

namespace fadewell::test {
namespace {

using namespace std::chrono_literals;

// Answers every request at once with the body the test set.
class AnsweringHttpClient final : public HttpClient {
  public:
    // Body returned to the next request; change() sets it before each check.
    std::string body;
    void postJSON(std::string, std::optional<std::string>, std::chrono::milliseconds,
                  Completion done) override {
        // Completes inline with status 200, so no network is used.
        done(HttpResult{HttpResult::Outcome::completed, 200, body, {}});
    }
};

// One announcer under test: how to listen to it, and how to make its n-th change (1, 2, 3...),
// which listeners hear as the text `n`.
struct Subject {
    virtual ~Subject() = default;
    // Subscribes a listener that hears each change as text; the returned Subscription ends it.
    virtual Subscription listen(std::function<void(const std::string&)> heard) = 0;
    virtual void change(int n) = 0;
};

struct PluginInventorySubject final : Subject {
    RecordingCommandSink engine;
    CapturingLog log;
    PluginInventory inventory{engine, log.log()};
    Subscription listen(std::function<void(const std::string&)> heard) override {
        // Only scan error description changes are expected from setScanErrorDescription.
        return inventory.subscribe([this, heard](const PluginInventory::Field& field) {
            EXPECT_EQ(field, PluginInventory::Field::scanErrorDescription);
            heard(inventory.scanErrorDescription());
        });
    }
    void change(int n) override { inventory.setScanErrorDescription(std::to_string(n)); }
};

struct UpdateServiceSubject final : Subject {
    CapturingLog log;
    ManualMainQueue queue;
    AnsweringHttpClient http;
    RecordingUrlOpener opener;
    FixedOSVersion os;
    // Every request is answered by the fake client, so the configured address is never contacted.
    UpdateService service{
        log.log(), queue, http,
        opener,    os,    UpdateServiceConfig{"https://127.0.0.1:9", FADEWELL_VERSION, 1s}};
    Subscription listen(std::function<void(const std::string&)> heard) override {
        return service.subscribe([heard](const UpdateJSON& update) {
            // An announcement with no update is heard as "none".
            heard(update.update ? update.update->version : std::string("none"));
        });
    }
    void change(int n) override {
        http.body = nlohmann::json{{"updateAvailable", true},
                                   {"update",
                                    {{"download_path", "https://example.com/fadewell.deb"},
                                     {"version", std::to_string(n)}}}}
                        .dump();
        // The check announces the update it finds. The drain lets anything the service posted to
        // the main queue run before change returns.
        service.checkForUpdate("1.0");
        queue.drain();
    }
};

struct OutputDeviceTrackerSubject final : Subject {
    CapturingLog log;
    FakeAudioSystem audio;
    MemorySettingsStore defaults;
    OutputDeviceTracker tracker{log.log(), audio, defaults};
    Subscription listen(std::function<void(const std::string&)> heard) override {
        return tracker.subscribe([heard](const std::vector<SimpleAudioDevice>& devices) {
            // Each change leaves exactly one output device, named with n.
            ASSERT_EQ(devices.size(), 1U);
            heard(devices.front().name);
        });
    }
    void change(int n) override {
        audio.setDevices(std::vector<AudioDevice>{outputDevice(0, "out", std::to_string(n))});
        tracker.refreshAllAudioDevices();
    }
};

// Settings changes: set, the same value again (nothing to hear), remove, set again.
struct SettingsSubject : Subject {
    virtual SettingsStore& store() = 0;
    Subscription listen(std::function<void(const std::string&)> heard) override {
        // Notifications must arrive on the thread that subscribed, which here is also the thread
        // that makes the changes.
        const auto mainThread = std::this_thread::get_id();
        return store().subscribe([this, heard, mainThread](const SettingsChange& change) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            EXPECT_EQ(change.key, "Key");
            // The new value reads back by the time listeners hear of it.
            const auto value = store().string("Key");
            EXPECT_EQ(value.has_value(), !change.removed);
            heard(change.removed ? std::string("removed") : value.value_or(""));
        });
    }
    // Of these five calls, only the first set, the first remove and the last set change anything,
    // so a listener hears n, "removed", n. The repeated calls must stay silent.
    void change(int n) override {
        store().set("Key", std::to_string(n));
        store().set("Key", std::to_string(n));
        store().remove("Key");
        store().remove("Key");
        store().set("Key", std::to_string(n));
    }
};

struct MemorySettingsSubject final : SettingsSubject {
    MemorySettingsStore memory;
    SettingsStore& store() override { return memory; }
};

struct FileSettingsSubject final : SettingsSubject {
    TemporaryFolder folder;
    CapturingLog log;
    FileSettingsStore file{folder.path() / "settings.json", log.log()};
    SettingsStore& store() override { return file; }
};

struct AnnouncerCase {
    const char* name;
    std::function<std::unique_ptr<Subject>()> make;
    // What one change(n) makes a listener hear, n given as text.
    std::function<std::vector<std::string>(const std::string& n)> heardFor;
};

// For announcers that send one notification per change.
std::vector<std::string> once(const std::string& n) {
    return {n};
}

// What one SettingsSubject::change produces.
std::vector<std::string> setRemoveSet(const std::string& n) {
    return {n, "removed", n};
}

TEST(Announcers, ManyListenersHearEveryChangeInOrderAndLeaveEvenWhileBeingTold) {
    const std::vector<AnnouncerCase> cases{
        {"plug-in inventory", [] { return std::make_unique<PluginInventorySubject>(); }, once},
        {"update service", [] { return std::make_unique<UpdateServiceSubject>(); }, once},
        {"output devices", [] { return std::make_unique<OutputDeviceTrackerSubject>(); }, once},
        {"memory settings store", [] { return std::make_unique<MemorySettingsSubject>(); },
         setRemoveSet},
        {"file settings store", [] { return std::make_unique<FileSettingsSubject>(); },
         setRemoveSet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto subject = c.make();
        std::vector<std::string> first;
        std::vector<std::string> second;
        std::vector<std::string> third;
        // Declared before the listeners, because their lambdas capture these by reference and
        // reset them.
        Subscription secondListens;
        Subscription thirdListens;
        bool dropSecond = false;
        // The first listener ends the second's subscription while both are being told of a
        // change; the third leaves on its first change.
        const Subscription firstListens = subject->listen([&](const std::string& heard) {
            first.push_back(heard);
            if (dropSecond) {
                secondListens.reset();
            }
        });
        secondListens = subject->listen([&](const std::string& heard) { second.push_back(heard); });
        thirdListens = subject->listen([&](const std::string& heard) {
            third.push_back(heard);
            thirdListens.reset();
        });

        subject->change(1);
        // From change 2 on, the first listener ends the second's subscription inside its own
        // notification. Since the second subscribed later, it must hear nothing of change 2.
        dropSecond = true;
        subject->change(2);
        subject->change(3);

        std::vector<std::string> all;
        for (const char* n : {"1", "2", "3"}) {
            for (const auto& heard : c.heardFor(n)) {
                all.push_back(heard);
            }
        }
        EXPECT_EQ(first, all);
        const auto firstChange = c.heardFor("1");
        // The second is removed during the first announcement of change 2.
        EXPECT_EQ(second, firstChange);
        // The third leaves after its first notification, so for the settings stores it hears only
        // the first of the three.
        EXPECT_EQ(third, std::vector<std::string>{firstChange.front()});
        EXPECT_FALSE(secondListens.active());
        EXPECT_FALSE(thirdListens.active());
    }
}

// Ending a subscription after its store has been destroyed must not fail.
TEST(Announcers, ASubscriptionMayOutliveWhatItListensTo) {
    Subscription listening;
    {
        MemorySettingsStore store;
        listening = store.subscribe([](const SettingsChange&) {});
        store.set("Key", true);
    }
    listening.reset();
    SUCCEED();
}

}  // namespace
}  // namespace fadewell::test
