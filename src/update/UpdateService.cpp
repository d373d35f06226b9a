/*
 * Builds the update service's requests, checks its base address and carries its answers back to
 * the main thread. The configured address is validated once at construction, and every request
 * path checks it again through serviceAddressUsable, which logs why a request is skipped.
 * postToWebService sends on the HTTP client's worker thread. Its callback locks the shared Guard,
 * logs failures and hands non-empty bodies to the main queue, where the completion runs only while
 * the service is alive. A decoded check answer replaces update_ and is announced; openDownloadLink
 * opens the offered address and then reports the download.
 */
#include "update/UpdateService.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "support/Text.h"

namespace fadewell {

namespace {

using nlohmann::json;

constexpr std::string_view kServicePath = "/fadewell/webservices/";
constexpr std::string_view kCheckForUpdate = "checkforupdate";
constexpr std::string_view kLogUpdateDownload = "logupdatedownload";

// The length test comes first so std::equal never reads past the end of `text`; bytes are compared
// through tolower.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool allowedInQuery(unsigned char c) {
    // isalnum may accept locale letters above 0x7F, so the `c < 0x80` test keeps only ASCII
    // letters and digits.
    if (std::isalnum(c) != 0 && c < 0x80) {
        return true;
    }
    // '%' is not in this list, so an existing escape such as %20 is encoded again as %2520.
    return std::string_view("!$&'()*+,-./:;=?@_~").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// Logs a response the way the service's answers are always shown: parsed, between rules.
void dumpResponse(const Log& log, const std::string& bytes) {
    json parsed;
    try {
        // A parse failure logs only the parser's message.
        parsed = json::parse(bytes);
    } catch (const json::exception& error) {
        log.line(error.what());
        return;
    }
    std::string_view rule;
    if (parsed.is_object()) {
        rule = "-----------[String: Any]-----------";
    } else if (parsed.is_array()) {
        rule = "---------------[Any]---------------";
    } else {
        // Scalar answers, such as a bare number or string, are not logged at all.
        return;
    }
    log.emptyLine();
    log.line(rule);
    log.emptyLine();
    // The -1 indent gives one line, and `replace` stops invalid UTF-8 inside strings from throwing
    // during the dump.
    log.line(parsed.dump(-1, ' ', false, json::error_handler_t::replace));
    log.emptyLine();
    log.line("-----------------------------------");
    log.emptyLine();
}

}  // namespace

// Lets answers that arrive on worker threads find out whether the service still exists.
struct UpdateService::Guard {
    // Shared by the service and every in-flight callback; the destructor clears `alive` under this
    // mutex.
    std::mutex mutex;
    bool alive = true;
};

std::optional<std::string> resolveUpdateServiceURL(const std::optional<std::string>& environment,
                                                   const std::optional<std::string>& settings) {
    // Empty values count as unset, so an empty environment variable falls through to the settings.
    if (environment && !environment->empty()) {
        return environment;
    }
    if (settings && !settings->empty()) {
        return settings;
    }
    return std::nullopt;
}

bool isHttpsURL(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (!startsWithIgnoringCase(url, scheme)) {
        return false;
    }
    std::string_view authority = url.substr(scheme.size());
    // The authority runs from after the scheme up to the first '/', '?' or '#'; any user info is
    // then dropped up to the last '@'.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            return false;
        }
        port = rest.empty() ? rest : rest.substr(1);
    } else {
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
    }
    return !host.empty() && std::all_of(port.begin(), port.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

std::string percentEncodeForQuery(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (allowedInQuery(c)) {
            out += ch;
        } else {
            // Each byte that is not allowed becomes %XX in uppercase hex, e.g. space 0x20 gives
            // "%20" and byte 0xC3 gives "%C3".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

UpdateService::UpdateService(Log& log, MainQueue& mainQueue, HttpClient& http, UrlOpener& urlOpener,
                             const OSVersionProvider& osVersion, UpdateServiceConfig config)
    : log_(log),
      mainQueue_(mainQueue),
      http_(http),
      urlOpener_(urlOpener),
      osVersion_(osVersion),
      config_(std::move(config)),
      baseURL_([this]() -> std::optional<std::string> {
          // This relies on config_ being declared before baseURL_, so it is already initialized
          // here.
          if (!config_.baseURL || !isHttpsURL(*config_.baseURL)) {
              return std::nullopt;
          }
          std::string base = *config_.baseURL;
          // Trailing slashes are stripped so that appending kServicePath, which starts with '/',
          // never produces "//".
          while (base.ends_with('/')) {
              base.pop_back();
          }
          return base;
      }()),
      guard_(std::make_shared<Guard>()) {}

UpdateService::~UpdateService() {
    // Taking the mutex waits for any worker callback that is handling a result. Once this returns,
    // no callback can touch the service.
    std::lock_guard lock(guard_->mutex);
    guard_->alive = false;
}

bool UpdateService::serviceAddressUsable(std::string_view skipped) const {
    if (baseURL_) {
        return true;
    }
    if (!config_.baseURL) {
        log_.line(cat("No update service address is configured; ", skipped));
    } else {
        // The configured text is percent-encoded so that spaces or control characters show as %XX
        // in the log.
        log_.line(cat("The update service address is not an https address (",
                      percentEncodeForQuery(*config_.baseURL), "); ", skipped));
    }
    return false;
}

void UpdateService::checkForUpdate(const std::optional<std::string>& uaVersion) {
    // With no uaVersion, nothing is logged and nothing is sent.
    if (!uaVersion || !serviceAddressUsable("not checking for update")) {
        return;
    }
    log_.emptyLine();
    log_.line("Checking for update");
    const OSVersion os = osVersion_.operatingSystemVersion();
    const auto body = encodeJSON(SystemInfoJSON{os, *uaVersion, config_.appVersion});
    if (!body) {
        log_.emptyLine();
        log_.line("There was an error encoding the package: " + body.error());
    } else {
        postToWebService(kCheckForUpdate, body.value(),
                         [this, usedVersion = *uaVersion](const std::string& bytes) {
                             checkForUpdateDone(usedVersion, bytes);
                         });
    }
    log_.emptyLine();
    // The OS version is logged whether or not encoding succeeded.
    log_.line(describe(os));
}

void UpdateService::checkForUpdateDone(const std::string& uaVersion, const std::string& bytes) {
    log_.emptyLine();
    log_.line("Done checking for update for " + uaVersion);
    dumpResponse(log_, bytes);
    auto decoded = decodeUpdateJSON(bytes);
    if (!decoded) {
        log_.emptyLine();
        log_.line("There was an error decoding the update: " + decoded.error());
        return;
    }
    // This runs on the main queue. A failed decode returns earlier and keeps the previous answer.
    update_ = std::move(decoded).value();
    updateChanged_.announce(update_);
}

void UpdateService::logUpdateDownload(const std::optional<std::string>& uaVersion,
                                      const std::string& version) {
    if (!uaVersion || !serviceAddressUsable("not logging the update download")) {
        return;
    }
    log_.emptyLine();
    log_.line("Logging Update Download");
    const OSVersion os = osVersion_.operatingSystemVersion();
    const auto body =
        encodeJSON(UpdateDownloadJSON{SystemInfoJSON{os, *uaVersion, config_.appVersion}, version});
    if (!body) {
        log_.emptyLine();
        log_.line("There was an error encoding the package: " + body.error());
    } else {
        postToWebService(kLogUpdateDownload, body.value(),
                         [this](const std::string& bytes) { dumpResponse(log_, bytes); });
    }
    log_.emptyLine();
    log_.line(describe(os));
}

void UpdateService::postToWebService(std::string_view action, std::optional<std::string> body,
                                     std::function<void(std::string bytes)> completion) {
    // The address is checked here as well because this method is public and may be called
    // directly.
    if (!serviceAddressUsable(cat("not sending \"", action, "\""))) {
        return;
    }
    std::string url = cat(*baseURL_, kServicePath, "?action=", action);
    http_.postJSON(
        std::move(url), std::move(body), config_.requestTimeout,
        [this, guard = guard_, completion = std::move(completion)](HttpResult result) mutable {
            // Held while the result is handled so the service cannot go away under it.
            std::lock_guard lock(guard->mutex);
            if (!guard->alive) {
                return;
            }
            switch (result.outcome) {
                case HttpResult::Outcome::transportError:
                    log_.emptyLine();
                    log_.line("Error took place " + result.error);
                    return;
                case HttpResult::Outcome::tooLarge:
                    log_.emptyLine();
                    log_.line(cat("Refused an update service response larger than ",
                                  kMaxResponseBytes, " bytes"));
                    return;
                case HttpResult::Outcome::completed:
                    break;
            }
            // An empty body is dropped without logging, and the completion is not called.
            if (result.body.empty()) {
                return;
            }
            // Only the main thread destroys the service, so `alive` needs no lock there.
            mainQueue_.post([guard, completion = std::move(completion),
                             bytes = std::move(result.body)]() mutable {
                // The service may be destroyed between posting and running, so `alive` is tested
                // again on the main thread.
                if (guard->alive) {
                    completion(std::move(bytes));
                }
            });
        });
}

void UpdateService::openDownloadLink(const std::optional<std::string>& uaVersion) {
    if (!downloadLinkVisible()) {
        return;
    }
    // Copied: opening the browser or the report may run a handler that replaces `update_`.
    const UpdateModel offered = *update_.update;
    // The address is encoded before validation, so the string that was checked is exactly the one
    // opened.
    const std::string url = percentEncodeForQuery(offered.download_path);
    if (!isHttpsURL(url)) {
        // An answer must not make us open a file or hand an address to some other scheme handler.
        log_.emptyLine();
        log_.line("Not opening the download address, it is not an https address: " + url);
    } else if (urlOpener_.openURL(url)) {
        log_.emptyLine();
        log_.line("Default browser was successfully opened");
    }
    // The download is reported even when the address was refused or no launcher started.
    logUpdateDownload(uaVersion, offered.version);
}

}  // namespace fadewell
