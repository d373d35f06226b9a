#include "platform/linux/LinuxBackends.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include <cstdlib>
#include <variant>

#include "actions/LoggingKeyPoster.h"
#include "audio_devices/NullAudioSystem.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/KernelOSVersion.h"
#include "platform/linux/ProcRunningApplications.h"
#include "platform/linux/PulseAudioWatcher.h"
#include "platform/linux/UnavailableScriptRunner.h"
#include "platform/linux/X11HotKeyService.h"
#include "platform/linux/X11KeysymNames.h"
#include "platform/linux/XTestKeyPoster.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "platform/linux/XdgUrlOpener.h"
#include "support/Text.h"
#include "triggers/NullHotKeyService.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>

namespace fadewell {

namespace {

// Why the display cannot be used, in the words of the variable people set.
std::string missingDisplay(const std::optional<std::string>& displayName) {
    if (displayName) {
        return cat("cannot open ", *displayName);
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return "DISPLAY is not set";
    }
    return cat("cannot open DISPLAY=", display);
}

void pickKeys(LinuxBackends& backends, MainQueue& mainQueue, Log& log,
              const LinuxBackendOptions& options) {
    // A look first, held open until the service has its own connection: an X server resets when
    // its last client leaves, and refuses connections for a moment meanwhile.
    Display* look = XOpenDisplay(options.displayName ? options.displayName->c_str() : nullptr);
    if (look == nullptr) {
        log.line(cat("Global shortcuts are unavailable: no X display (",
                     missingDisplay(options.displayName),
                     "); media keys are written to the log instead"));
        backends.hotKeys = std::make_unique<NullHotKeyService>("no X display");
        backends.keyPoster = std::make_unique<LoggingKeyPoster>(log);
        return;
    }
    auto x11 = std::make_unique<X11HotKeyService>(mainQueue, log, options.displayName.value_or(""));
    XCloseDisplay(look);
    // Should the service still fail to connect, it refuses every binding itself and has said so.
    if (x11->available()) {
        backends.globalShortcutsAvailable = true;
        backends.heldKeys = x11.get();
        backends.keyPoster = std::make_unique<XTestKeyPoster>(*x11, log);
    } else {
        backends.keyPoster = std::make_unique<LoggingKeyPoster>(log);
    }
    backends.hotKeys = std::move(x11);
}

// The status a failed first answer carries, or nullopt when the server answered.
std::optional<int> failureStatus(AudioSystem& audio) {
    const AudioDeviceListing listing = audio.devices();
    if (const auto* failure = std::get_if<AudioSystemFailure>(&listing)) {
        return failure->status;
    }
    return std::nullopt;
}

void pickAudio(LinuxBackends& backends, Log& log, const LinuxBackendOptions& options) {
    auto watcher = std::make_unique<PulseAudioWatcher>(options.soundServer.value_or(""),
                                                       options.soundServerDeadline);
    const std::optional<int> failure = failureStatus(*watcher);
    // A server that is there but slow keeps its watcher: it publishes once it answers.
    if (!failure || *failure == PA_ERR_TIMEOUT) {
        backends.soundServerAvailable = !failure.has_value();
        backends.audioSystem = std::move(watcher);
        return;
    }
    watcher.reset();
    log.line(cat("Host audio devices are unavailable: no sound server (", pa_strerror(*failure),
                 "); the output device list stays empty until Fadewell restarts"));
    backends.audioSystem = std::make_unique<NullAudioSystem>(*failure);
}

}  // namespace

LinuxBackends makeLinuxBackends(MainQueue& mainQueue, Log& log, LinuxBackendOptions options) {
    LinuxBackends backends;
    pickKeys(backends, mainQueue, log, options);
    backends.keysymNames = std::make_unique<X11KeysymNames>();
    pickAudio(backends, log, options);
    backends.http = std::make_unique<CurlHttpClient>(CurlHttpClientOptions{options.updateCAFile});
    backends.urlOpener = std::make_unique<XdgUrlOpener>(log);
    backends.osVersion = std::make_unique<KernelOSVersion>();
    backends.runningApplications = std::make_unique<ProcRunningApplications>();
    backends.scriptRunner = std::make_unique<UnavailableScriptRunner>();
    return backends;
}

std::unique_ptr<LoginItem> makeLinuxLoginItem(const std::filesystem::path& executable) {
    return std::make_unique<XdgAutostartLoginItem>(
        XdgAutostartLoginItem::fromEnvironment(executable));
}

}  // namespace fadewell
