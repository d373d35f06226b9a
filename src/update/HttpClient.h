#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace fadewell {

// How an HTTP exchange ended.
struct HttpResult {
    enum class Outcome {
        completed,       // a response arrived; `status` and `body` hold it
        transportError,  // no usable response; `error` says why
        tooLarge,        // the response body grew past kMaxResponseBytes and was dropped
    };

    Outcome outcome = Outcome::transportError;
    long status = 0;
    std::string body;
    std::string error;
};

// Response bodies larger than this are refused rather than held in memory.
inline constexpr std::size_t kMaxResponseBytes = 1024u * 1024u;

// HTTPS requests that never block the caller.
class HttpClient {
  public:
    using Completion = std::function<void(HttpResult result)>;

    virtual ~HttpClient() = default;

    // Starts a POST of `body` (absent: an empty body) with "Content-Type: application/json" to
    // `url` and returns at once. `done` runs exactly once, on a worker thread, unless the client
    // is destroyed first. Safe to call from any thread.
    virtual void postJSON(std::string url, std::optional<std::string> body,
                          std::chrono::milliseconds timeout, Completion done) = 0;
};

}  // namespace fadewell
