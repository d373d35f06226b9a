#include "platform/linux/PulseAudioSystem.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/PulseAudioSink.h"

namespace fadewell {

namespace {

using Clock = std::chrono::steady_clock;
using Step = AudioSystemFailure::Step;

// The answer of one introspection request, filled in by its callback.
template <class T>
struct Reply {
    bool finished = false;
    int error = 0;  // non-zero: the request failed with this PulseAudio error code
    T value{};
};

// One connection to the server on a private main loop, closed on destruction. Every wait ends
// at the deadline given at construction.
class Session {
  public:
    Session(const std::string& server, std::chrono::milliseconds deadline)
        : deadline_(Clock::now() + deadline), loop_(pa_mainloop_new()) {
        if (loop_ == nullptr) {
            status_ = PA_ERR_INTERNAL;
            return;
        }
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Fadewell");
        if (context_ == nullptr) {
            status_ = PA_ERR_INTERNAL;
            return;
        }
        if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            status_ = errorCode();
            return;
        }
        while (true) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                return;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                status_ = errorCode();
                return;
            }
            if (!iterate()) {
                status_ = iterationFailed_ ? errorCode() : PA_ERR_TIMEOUT;
                return;
            }
        }
    }

    ~Session() {
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_ != nullptr) {
            pa_mainloop_free(loop_);
        }
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // 0 when connected, otherwise the PulseAudio error code of the failed connection.
    int status() const { return status_; }
    pa_context* context() const { return context_; }

    // Runs the main loop until `reply` is finished; a request that misses the deadline is
    // cancelled and fails with PA_ERR_TIMEOUT.
    template <class T>
    void await(pa_operation* operation, Reply<T>& reply) {
        if (operation == nullptr) {
            reply.finished = true;
            reply.error = errorCode();
            return;
        }
        while (!reply.finished) {
            if (pa_operation_get_state(operation) != PA_OPERATION_RUNNING) {
                // Ended without calling back: the connection died.
                reply.finished = true;
                reply.error = errorCode();
            } else if (!iterate()) {
                pa_operation_cancel(operation);
                reply.finished = true;
                reply.error = iterationFailed_ ? errorCode() : PA_ERR_TIMEOUT;
            }
        }
        pa_operation_unref(operation);
    }

    // The context's last error, never 0: a failure must carry a non-zero status.
    int errorCode() const {
        const int code = context_ != nullptr ? pa_context_errno(context_) : PA_ERR_INTERNAL;
        return code != 0 ? code : PA_ERR_UNKNOWN;
    }

  private:
    // One pass of the main loop, waiting no longer than the deadline. False once the deadline
    // has passed or the loop fails.
    bool iterate() {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
        if (remaining.count() <= 0) {
            return false;
        }
        if (pa_mainloop_prepare(loop_, static_cast<int>(remaining.count())) < 0 ||
            pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0) {
            iterationFailed_ = true;
            return false;
        }
        return true;
    }

    Clock::time_point deadline_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    int status_ = 0;
    bool iterationFailed_ = false;
};

// Ends a reply on the list's end marker (eol > 0) or its error marker (eol < 0).
template <class T>
bool listEnded(pa_context* context, int eol, Reply<T>& reply) {
    if (eol == 0) {
        return false;
    }
    reply.finished = true;
    if (eol < 0) {
        const int code = pa_context_errno(context);
        reply.error = code != 0 ? code : PA_ERR_UNKNOWN;
    }
    return true;
}

void collectSink(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto& reply = *static_cast<Reply<std::vector<AudioDevice>>*>(userdata);
    if (listEnded(context, eol, reply) || info == nullptr) {
        return;
    }
    reply.value.push_back(audioDeviceFromSink(*info));
}

void collectDefaultSink(pa_context* context, const pa_server_info* info, void* userdata) {
    auto& reply = *static_cast<Reply<std::optional<std::string>>*>(userdata);
    reply.finished = true;
    if (info == nullptr) {
        const int code = pa_context_errno(context);
        reply.error = code != 0 ? code : PA_ERR_UNKNOWN;
    } else if (info->default_sink_name != nullptr) {
        reply.value = info->default_sink_name;
    }
}

void collectDescription(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto& reply = *static_cast<Reply<std::optional<std::string>>*>(userdata);
    if (listEnded(context, eol, reply) || info == nullptr) {
        return;
    }
    if (info->description != nullptr) {
        reply.value = info->description;
    }
}

}  // namespace

PulseAudioSystem::PulseAudioSystem(std::string server, std::chrono::milliseconds deadline)
    : server_(std::move(server)), deadline_(deadline) {}

AudioDeviceListing PulseAudioSystem::devices() {
    std::lock_guard lock(queryMutex_);
    Session session(server_, deadline_);
    if (session.status() != 0) {
        return AudioSystemFailure{Step::deviceListSize, session.status()};
    }
    Reply<std::vector<AudioDevice>> sinks;
    session.await(pa_context_get_sink_info_list(session.context(), collectSink, &sinks), sinks);
    if (sinks.error != 0) {
        return AudioSystemFailure{Step::deviceList, sinks.error};
    }
    return std::move(sinks.value);
}

AudioDeviceName PulseAudioSystem::defaultOutputDeviceName() {
    std::lock_guard lock(queryMutex_);
    Session session(server_, deadline_);
    if (session.status() != 0) {
        return AudioSystemFailure{Step::defaultDevice, session.status()};
    }
    Reply<std::optional<std::string>> sinkName;
    session.await(pa_context_get_server_info(session.context(), collectDefaultSink, &sinkName),
                  sinkName);
    if (sinkName.error != 0) {
        return AudioSystemFailure{Step::defaultDevice, sinkName.error};
    }
    if (!sinkName.value) {
        // A server without sinks has no default sink.
        return AudioSystemFailure{Step::defaultDevice, PA_ERR_NOENTITY};
    }
    Reply<std::optional<std::string>> description;
    session.await(pa_context_get_sink_info_by_name(session.context(), sinkName.value->c_str(),
                                                   collectDescription, &description),
                  description);
    if (description.error != 0) {
        return AudioSystemFailure{Step::deviceName, description.error};
    }
    if (!description.value) {
        return AudioSystemFailure{Step::deviceName, PA_ERR_NOENTITY};
    }
    return std::move(*description.value);
}

}  // namespace fadewell
