#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "actions/SystemKeys.h"
#include "audio_devices/AudioSystem.h"
#include "plugins/RunningApplications.h"
#include "plugins/ScriptRunner.h"
#include "support/Log.h"
#include "support/LoginItem.h"
#include "support/MainQueue.h"
#include "triggers/HotKeyService.h"
#include "triggers/KeyRepeat.h"
#include "triggers/ShortcutText.h"
#include "update/HttpClient.h"
#include "update/OSVersionProvider.h"
#include "update/UrlOpener.h"

namespace fadewell {

struct LinuxBackendOptions {
    // The X display for global shortcuts and synthetic keys; absent: $DISPLAY.
    std::optional<std::string> displayName;
    // The sound server as libpulse names it; absent: the one libpulse finds itself.
    std::optional<std::string> soundServer;
    // How long to wait for the sound server's first answer before going on without it.
    std::chrono::milliseconds soundServerDeadline{1500};
    // PEM file of the only certificate authorities the update check trusts.
    std::optional<std::string> updateCAFile;
};

// The facilities Fadewell takes from the Linux desktop, each behind its core interface. A
// facility that is missing gets a null backend instead, and one log line says so.
// Members are destroyed in reverse order: the key poster before the hot-key connection it
// posts through.
struct LinuxBackends {
    // X11 grabs, or a null service refusing every binding ("no X display").
    std::unique_ptr<HotKeyService> hotKeys;
    // Whether a pressed hot key is still down; null without a display.
    HeldKeyCheck* heldKeys = nullptr;
    // XTest media keys, or each key written to the log without a display.
    std::unique_ptr<KeyPoster> keyPoster;
    std::unique_ptr<KeysymNames> keysymNames;
    // PulseAudio, or no devices and no known default output without a sound server.
    std::unique_ptr<AudioSystem> audioSystem;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<OSVersionProvider> osVersion;
    std::unique_ptr<RunningApplications> runningApplications;
    std::unique_ptr<ScriptRunner> scriptRunner;

    bool globalShortcutsAvailable = false;  // the X display was reached
    bool soundServerAvailable = false;      // the sound server answered
};

// Picks every backend. Construct, use and destroy on the main thread; `mainQueue` and `log`
// must outlive the result.
LinuxBackends makeLinuxBackends(MainQueue& mainQueue, Log& log, LinuxBackendOptions options = {});

// Launch at login through XDG Autostart, starting `executable`.
std::unique_ptr<LoginItem> makeLinuxLoginItem(const std::filesystem::path& executable);

}  // namespace fadewell
