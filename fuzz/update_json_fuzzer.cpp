// The update service's answer, as bytes from the network: decoded directly, and through the
// service with an HTTP client that answers at once. A decoded answer must encode and decode to
// the same record, and whatever it offers, the only address ever handed to the browser is an
// https one without spaces or control characters.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "support/ManualMainQueue.h"
#include "update/HttpClient.h"
#include "update/OSVersionProvider.h"
#include "update/UpdateJSON.h"
#include "update/UpdateService.h"
#include "update/UrlOpener.h"

namespace {

using fadewell::fuzz::require;

class AnsweringHttpClient final : public fadewell::HttpClient {
  public:
    explicit AnsweringHttpClient(std::string body) : body_(std::move(body)) {}
    void postJSON(std::string, std::optional<std::string> body, std::chrono::milliseconds,
                  Completion done) override {
        require(!body || nlohmann::json::accept(*body), "a request body that is not JSON");
        fadewell::HttpResult result;
        result.outcome = fadewell::HttpResult::Outcome::completed;
        result.status = 200;
        result.body = body_;
        done(std::move(result));
    }

  private:
    std::string body_;
};

class RecordingUrlOpener final : public fadewell::UrlOpener {
  public:
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

class FixedOSVersion final : public fadewell::OSVersionProvider {
  public:
    fadewell::OSVersion operatingSystemVersion() const override { return {6, 1, 0}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto decoded = fadewell::decodeUpdateJSON(bytes);
    if (decoded) {
        nlohmann::json encoded;
        fadewell::to_json(encoded, decoded.value());
        const auto again = fadewell::decodeUpdateJSON(encoded.dump());
        require(again && again.value() == decoded.value(),
                "an answer does not survive a round trip");
    } else {
        require(!decoded.error().empty(), "a refusal without a reason");
    }

    fadewell::Log log(fadewell::fuzz::checkingSink());
    fadewell::ManualMainQueue queue;
    AnsweringHttpClient http(bytes);
    RecordingUrlOpener opener;
    FixedOSVersion os;
    fadewell::UpdateServiceConfig config;
    config.baseURL = "https://updates.example";
    fadewell::UpdateService service(log, queue, http, opener, os, config);
    service.checkForUpdate(std::string("10.2.1"));
    queue.drain();
    require(service.update() == (decoded ? decoded.value() : fadewell::UpdateJSON{}),
            "the service keeps something other than the decoded answer");
    service.openDownloadLink(std::string("10.2.1"));
    queue.drain();
    for (const auto& url : opener.opened) {
        require(fadewell::isHttpsURL(url), "a download address that is not https was opened");
        for (const char c : url) {
            const auto byte = static_cast<unsigned char>(c);
            require(byte > 0x20 && byte < 0x7F, "an opened address holds spaces or raw bytes");
        }
    }
    return 0;
}
