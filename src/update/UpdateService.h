#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/Announcer.h"
#include "support/Log.h"
#include "support/MainQueue.h"
#include "update/HttpClient.h"
#include "update/OSVersionProvider.h"
#include "update/UpdateJSON.h"
#include "update/UrlOpener.h"

namespace fadewell {

// Where the update service's base address can come from; the environment wins over the settings.
inline constexpr std::string_view kUpdateServiceURLSettingsKey = "updateServiceURL";
inline constexpr std::string_view kUpdateServiceURLEnvironmentVariable = "FADEWELL_UPDATE_URL";

// The base address in force: the environment's value if set and non-empty, else the settings'
// value if non-empty, else none.
std::optional<std::string> resolveUpdateServiceURL(const std::optional<std::string>& environment,
                                                   const std::optional<std::string>& settings);

struct UpdateServiceConfig {
    // "https://host[:port]"; requests go to it + "/fadewell/webservices/?action=...". Absent: no
    // request is ever sent (there is no built-in public service).
    std::optional<std::string> baseURL;
    std::string appVersion = FADEWELL_VERSION;
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
};

// Asks the update service whether a newer version exists, keeps its latest answer (`update`) and
// reports downloads. Requests run on the HTTP client's worker threads; their answers are handed to
// the main queue, and `update` is written only there. Construct, use and destroy on the main
// thread, except where a method says otherwise. Log, main queue, HTTP client, URL opener and OS
// version provider must outlive it.
class UpdateService final {
  public:
    UpdateService(Log& log, MainQueue& mainQueue, HttpClient& http, UrlOpener& urlOpener,
                  const OSVersionProvider& osVersion, UpdateServiceConfig config);
    ~UpdateService();  // answers still in flight are dropped

    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // Tells `listener`, on the main thread, each time an answer decodes, with the new `update`;
    // until the subscription ends.
    [[nodiscard]] Subscription subscribe(std::function<void(const UpdateJSON& update)> listener) {
        return updateChanged_.subscribe(std::move(listener));
    }

    // Sends "checkforupdate" with the system info; the answer replaces `update` when it decodes.
    // `uaVersion` is the engine's version as last reported; while it is absent nothing happens.
    // Safe from any thread.
    void checkForUpdate(const std::optional<std::string>& uaVersion);

    // Reports that `version` is being downloaded ("logupdatedownload"); the answer is only
    // logged. Nothing happens while `uaVersion` is absent. Safe from any thread.
    void logUpdateDownload(const std::optional<std::string>& uaVersion, const std::string& version);

    // POSTs `body` to the service's `action`; `completion` runs on the main thread with a
    // non-empty response body. Transport errors and oversized answers are logged. Safe from any
    // thread.
    void postToWebService(std::string_view action, std::optional<std::string> body,
                          std::function<void(std::string bytes)> completion);

    // The download link: opens the offered address in the browser if it is an https address,
    // then reports the download. Does nothing while no update is offered.
    void openDownloadLink(const std::optional<std::string>& uaVersion);

    // The service's latest decoded answer; initially no update available.
    const UpdateJSON& update() const { return update_; }
    // Whether the popover shows "Click to Download Update".
    bool downloadLinkVisible() const { return update_.updateAvailable && update_.update; }

  private:
    struct Guard;

    bool serviceAddressUsable(std::string_view skipped) const;
    void checkForUpdateDone(const std::string& uaVersion, const std::string& bytes);

    Log& log_;
    MainQueue& mainQueue_;
    HttpClient& http_;
    UrlOpener& urlOpener_;
    const OSVersionProvider& osVersion_;
    const UpdateServiceConfig config_;
    const std::optional<std::string> baseURL_;  // config_.baseURL when usable
    std::shared_ptr<Guard> guard_;
    UpdateJSON update_;
    Announcer<UpdateJSON> updateChanged_;
};

// "https://host..." with a non-empty host (scheme compared without regard to case).
bool isHttpsURL(std::string_view url);

// `text` with every byte outside the characters allowed in a URL query written as %XX.
std::string percentEncodeForQuery(std::string_view text);

}  // namespace fadewell
