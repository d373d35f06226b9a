#pragma once

#include <memory>
#include <optional>
#include <string>

#include "update/HttpClient.h"

namespace fadewell {

struct CurlHttpClientOptions {
    // PEM file of the only certificate authorities to trust; absent: the system's bundle.
    std::optional<std::string> caFile;
};

// HTTPS through libcurl, one worker thread per request. Certificates and host names are always
// verified, only https is spoken, redirects are not followed, and a response body is dropped as
// soon as it grows past kMaxResponseBytes. The first client initialises libcurl for the process
// (once, thread-safely); libcurl is never torn down.
class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(CurlHttpClientOptions options = {});
    // Cancels requests in flight (their completions do not run) and waits for their threads.
    ~CurlHttpClient() override;

    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void postJSON(std::string url, std::optional<std::string> body,
                  std::chrono::milliseconds timeout, Completion done) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fadewell
