/*
 * Keeps one libpulse connection alive on a threaded main loop and turns its events into a
 * published state. connect starts a context whose state callback subscribes to server and sink
 * events and calls refresh. refresh sends two requests whose callbacks each end in partDone, and
 * the last one builds the listing and default name and hands them to publish. A failed or lost
 * connection publishes an unavailable state and arms a timer that drops the old context and
 * connects again. Readers on any thread see only the copy under stateMutex, and device-list
 * listeners live in a shared Watchers block that subscriptions reach through weak pointers.
 */
#include "platform/linux/PulseAudioWatcher.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/PulseAudioSink.h"

namespace fadewell {

namespace {

using Step = AudioSystemFailure::Step;

// Never returns 0, so every failure it feeds carries a non-zero code; a missing context counts as
// PA_ERR_INTERNAL.
int errorOf(pa_context* context) {
    const int code = context != nullptr ? pa_context_errno(context) : PA_ERR_INTERNAL;
    return code != 0 ? code : PA_ERR_UNKNOWN;
}

}  // namespace

struct PulseAudioWatcher::Impl {
    Impl(std::string serverAddress, std::chrono::milliseconds retrySleep)
        : server(std::move(serverAddress)), reconnectSleep(retrySleep) {}

    // --- loop thread (or with the loop locked) ---
    void connect();
    void connectionFailed(int code);
    void scheduleReconnect();
    void refresh();
    void partDone();
    void publishUnavailable(int code);
    void publish(AudioDeviceListing listing, AudioDeviceName name);

    static void onState(pa_context* context, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                        void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onSink(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void onReconnectTime(pa_mainloop_api* api, pa_time_event* event, const timeval* when,
                                void* self);

    const std::string server;
    const std::chrono::milliseconds reconnectSleep;
    // Created by the constructor and null after a failed start, which tells the destructor there
    // is no loop to stop.
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;

    // Loop thread only.
    pa_context* context = nullptr;
    // Non-null while a reconnect is pending; scheduleReconnect arms at most one.
    pa_time_event* reconnectTimer = nullptr;
    bool stopping = false;
    bool refreshing = false;
    bool refreshAgain = false;  // a change came while the last one was being read
    // Outstanding replies of the current refresh: starts at 2 (server info and sink list) and
    // reaches 0 in partDone, which then publishes.
    int repliesPending = 0;
    int serverInfoError = 0;
    std::optional<std::string> defaultSink;
    int sinkListError = 0;
    std::vector<AudioDevice> sinks;

    // The published state.
    mutable std::mutex stateMutex;
    // Guarded by stateMutex like devices, defaultOutput and generation; notified on every publish
    // to wake waitForStateAfter.
    mutable std::condition_variable stateChanged;
    // What readers get until the first publish: the same failure a missed deadline reports.
    AudioDeviceListing devices = AudioSystemFailure{Step::deviceListSize, PA_ERR_TIMEOUT};
    AudioDeviceName defaultOutput = AudioSystemFailure{Step::defaultDevice, PA_ERR_TIMEOUT};
    // Counts publishes; 0 means nothing has been published yet.
    std::uint64_t generation = 0;

    // Who is told of device list changes; shared so a subscription may outlive the watcher.
    struct Watchers {
        std::mutex mutex;
        std::map<std::uint64_t, std::function<void()>> listeners;
        std::uint64_t nextId = 0;
    };
    std::shared_ptr<Watchers> watchers = std::make_shared<Watchers>();
};

void PulseAudioWatcher::Impl::connect() {
    context = pa_context_new(api, "Fadewell");
    if (context == nullptr) {
        connectionFailed(PA_ERR_INTERNAL);
        return;
    }
    // Registered before connecting so no state change of this context is missed.
    pa_context_set_state_callback(context, onState, this);
    if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        connectionFailed(errorOf(context));
    }
}

void PulseAudioWatcher::Impl::connectionFailed(int code) {
    publishUnavailable(code);
    scheduleReconnect();
}

void PulseAudioWatcher::Impl::scheduleReconnect() {
    // Every failure path calls this; the timer check keeps at most one reconnect pending, and
    // stopping blocks new ones during destruction.
    if (stopping || reconnectTimer != nullptr) {
        return;
    }
    timeval when{};
    pa_gettimeofday(&when);
    // Milliseconds to microseconds: the default 1000 ms puts the timer 1,000,000 µs after now.
    pa_timeval_add(&when, static_cast<pa_usec_t>(reconnectSleep.count()) * 1000U);
    reconnectTimer = api->time_new(api, &when, onReconnectTime, this);
}

void PulseAudioWatcher::Impl::onReconnectTime(pa_mainloop_api*, pa_time_event*, const timeval*,
                                              void* self) {
    auto& impl = *static_cast<Impl*>(self);
    // The event is freed and the pointer cleared, so the next failure can arm a new timer.
    impl.api->time_free(impl.reconnectTimer);
    impl.reconnectTimer = nullptr;
    // The old context is let go here, outside its own callbacks.
    if (impl.context != nullptr) {
        pa_context_set_state_callback(impl.context, nullptr, nullptr);
        pa_context_set_subscribe_callback(impl.context, nullptr, nullptr);
        pa_context_disconnect(impl.context);
        pa_context_unref(impl.context);
        impl.context = nullptr;
    }
    // A refresh on the dropped context can no longer finish; without this reset the new
    // connection's first refresh would only set refreshAgain.
    impl.refreshing = false;
    impl.refreshAgain = false;
    if (!impl.stopping) {
        impl.connect();
    }
}

void PulseAudioWatcher::Impl::onState(pa_context* context, void* self) {
    auto& impl = *static_cast<Impl*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        // The event callback is set before subscribing, and the subscribe reply is not awaited;
        // the refresh below reads the current state at once.
        pa_context_set_subscribe_callback(context, onEvent, self);
        pa_operation* subscribed =
            pa_context_subscribe(context,
                                 static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                                     PA_SUBSCRIPTION_MASK_SINK),
                                 nullptr, nullptr);
        if (subscribed != nullptr) {
            pa_operation_unref(subscribed);
        }
        impl.refresh();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // The server went away (or never answered): say so, and try again in a while.
        impl.connectionFailed(errorOf(context));
    }
}

void PulseAudioWatcher::Impl::onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t,
                                      void* self) {
    // Only the facility matters: whether the object was added, changed or removed, each event
    // triggers a full re-read.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_SINK) {
        static_cast<Impl*>(self)->refresh();
    }
}

void PulseAudioWatcher::Impl::refresh() {
    // One read at a time: any number of changes during a read collapse into one more read after
    // publishing.
    if (refreshing) {
        refreshAgain = true;
        return;
    }
    refreshing = true;
    repliesPending = 2;
    serverInfoError = 0;
    defaultSink.reset();
    sinkListError = 0;
    sinks.clear();
    pa_operation* info = pa_context_get_server_info(context, onServerInfo, this);
    // A request that cannot be sent counts as already answered with the context's error.
    if (info == nullptr) {
        serverInfoError = errorOf(context);
        --repliesPending;
    } else {
        pa_operation_unref(info);
    }
    pa_operation* list = pa_context_get_sink_info_list(context, onSink, this);
    if (list == nullptr) {
        sinkListError = errorOf(context);
        --repliesPending;
    } else {
        pa_operation_unref(list);
    }
    // Neither request was sent, so no callback will come; raising the count to 1 lets partDone
    // take it back to 0 and publish both errors.
    if (repliesPending == 0) {
        ++repliesPending;
        partDone();
    }
}

void PulseAudioWatcher::Impl::onServerInfo(pa_context* context, const pa_server_info* info,
                                           void* self) {
    auto& impl = *static_cast<Impl*>(self);
    if (info == nullptr) {
        impl.serverInfoError = errorOf(context);
    } else if (info->default_sink_name != nullptr) {
        impl.defaultSink = info->default_sink_name;
    }
    impl.partDone();
}

void PulseAudioWatcher::Impl::onSink(pa_context* context, const pa_sink_info* info, int eol,
                                     void* self) {
    auto& impl = *static_cast<Impl*>(self);
    // eol < 0 ends the list with an error and eol > 0 ends it normally; entries arrive with eol 0.
    if (eol < 0) {
        impl.sinkListError = errorOf(context);
        impl.partDone();
        return;
    }
    if (eol > 0) {
        impl.partDone();
        return;
    }
    if (info == nullptr) {
        return;
    }
    impl.sinks.push_back(audioDeviceFromSink(*info));
}

void PulseAudioWatcher::Impl::partDone() {
    // Only the last of the two replies goes on to publish.
    if (--repliesPending > 0) {
        return;
    }
    AudioDeviceListing listing =
        sinkListError != 0 ? AudioDeviceListing{AudioSystemFailure{Step::deviceList, sinkListError}}
                           : AudioDeviceListing{sinks};
    AudioDeviceName name = AudioSystemFailure{Step::defaultDevice, PA_ERR_NOENTITY};
    if (serverInfoError != 0) {
        name = AudioSystemFailure{Step::defaultDevice, serverInfoError};
    } else if (defaultSink) {
        // A server without sinks has no default sink; a default sink not (yet) in the list, or
        // without a description, has no name to show.
        name = AudioSystemFailure{Step::deviceName,
                                  sinkListError != 0 ? sinkListError : PA_ERR_NOENTITY};
        // Example: with default sink "a" and sinks a (description "Speakers") and b, the name is
        // "Speakers"; if a is missing or has no description, it stays deviceName with
        // PA_ERR_NOENTITY, or with the list's error if the list failed.
        for (const AudioDevice& sink : sinks) {
            if (sink.uid == *defaultSink && sink.name) {
                name = *sink.name;
                break;
            }
        }
    }
    publish(std::move(listing), std::move(name));
    // Cleared only after publishing, so the refresh started below begins a new read instead of
    // being folded into this one.
    refreshing = false;
    if (refreshAgain) {
        refreshAgain = false;
        refresh();
    }
}

void PulseAudioWatcher::Impl::publishUnavailable(int code) {
    publish(AudioSystemFailure{Step::deviceListSize, code},
            AudioSystemFailure{Step::defaultDevice, code});
}

void PulseAudioWatcher::Impl::publish(AudioDeviceListing listing, AudioDeviceName name) {
    bool listChanged = false;
    {
        std::lock_guard lock(stateMutex);
        // Compared before the move. Only a different list notifies listeners, while every publish
        // bumps generation and wakes waiters.
        listChanged = !(devices == listing);
        devices = std::move(listing);
        defaultOutput = std::move(name);
        ++generation;
    }
    stateChanged.notify_all();
    if (listChanged) {
        // Listeners run on the loop thread with watchers->mutex held, so none runs at the same
        // time as a subscribe or unsubscribe.
        std::lock_guard lock(watchers->mutex);
        for (const auto& [id, listener] : watchers->listeners) {
            listener();
        }
    }
}

PulseAudioWatcher::PulseAudioWatcher(std::string server,
                                     std::chrono::milliseconds firstStateDeadline,
                                     std::chrono::milliseconds reconnectSleep)
    : impl_(std::make_unique<Impl>(std::move(server), reconnectSleep)) {
    impl_->loop = pa_threaded_mainloop_new();
    if (impl_->loop == nullptr) {
        impl_->publishUnavailable(PA_ERR_INTERNAL);
        return;
    }
    impl_->api = pa_threaded_mainloop_get_api(impl_->loop);
    // The loop thread has not started yet, but connect is a loop-thread call and gets the loop
    // lock like every other.
    pa_threaded_mainloop_lock(impl_->loop);
    impl_->connect();
    pa_threaded_mainloop_unlock(impl_->loop);
    if (pa_threaded_mainloop_start(impl_->loop) < 0) {
        pa_threaded_mainloop_free(impl_->loop);
        // Cleared so the destructor returns early instead of stopping a loop that never ran.
        impl_->loop = nullptr;
        impl_->publishUnavailable(PA_ERR_INTERNAL);
        return;
    }
    // Nothing has been published at generation 0, so this returns at the first state or after
    // firstStateDeadline, whichever comes first.
    waitForStateAfter(0, firstStateDeadline);
}

PulseAudioWatcher::~PulseAudioWatcher() {
    if (impl_->loop == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(impl_->loop);
    // Set under the lock so a callback running after this arms no reconnect.
    impl_->stopping = true;
    if (impl_->reconnectTimer != nullptr) {
        impl_->api->time_free(impl_->reconnectTimer);
        impl_->reconnectTimer = nullptr;
    }
    if (impl_->context != nullptr) {
        // Callbacks are cleared first so disconnecting does not report a failure that would
        // publish and schedule a reconnect.
        pa_context_set_state_callback(impl_->context, nullptr, nullptr);
        pa_context_set_subscribe_callback(impl_->context, nullptr, nullptr);
        pa_context_disconnect(impl_->context);
        pa_context_unref(impl_->context);
        impl_->context = nullptr;
    }
    pa_threaded_mainloop_unlock(impl_->loop);
    // Stopped only after unlocking, since stopping waits for the loop thread.
    pa_threaded_mainloop_stop(impl_->loop);
    pa_threaded_mainloop_free(impl_->loop);
}

AudioDeviceListing PulseAudioWatcher::devices() {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->devices;
}

AudioDeviceName PulseAudioWatcher::defaultOutputDeviceName() {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->defaultOutput;
}

Subscription PulseAudioWatcher::watchDeviceList(std::function<void()> changed) {
    const std::shared_ptr<Impl::Watchers>& watchers = impl_->watchers;
    std::lock_guard lock(watchers->mutex);
    // Ids only grow, so a later subscription never reuses the id of an erased one.
    const std::uint64_t id = watchers->nextId++;
    watchers->listeners.emplace(id, std::move(changed));
    // The unsubscribe keeps only a weak pointer: once the watcher is gone it finds nothing and
    // does nothing.
    return Subscription([weak = std::weak_ptr<Impl::Watchers>(watchers), id] {
        if (const auto alive = weak.lock()) {
            std::lock_guard gone(alive->mutex);
            alive->listeners.erase(id);
        }
    });
}

std::uint64_t PulseAudioWatcher::generation() const {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->generation;
}

bool PulseAudioWatcher::waitForStateAfter(std::uint64_t seen,
                                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->stateMutex);
    // The predicate covers spurious wake-ups and a publish that happened before the wait began.
    return impl_->stateChanged.wait_for(lock, timeout, [&] { return impl_->generation > seen; });
}

}  // namespace fadewell
