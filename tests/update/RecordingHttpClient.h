/*
 * Two HttpClient test doubles. RecordingHttpClient stores each posted URL and body under a mutex
 * and never calls the completion, so callers keep waiting. CountingHttpClient forwards every
 * request to another client and counts the completions that have finished running, so a test can
 * wait until callbacks are done.
 */
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update/HttpClient.h"

namespace fadewell::test {

// Records each request and sends nothing; completions never run.
class RecordingHttpClient final : public HttpClient {
  public:
    struct Request {
        std::string url;
        std::optional<std::string> body;
    };

    void postJSON(std::string url, std::optional<std::string> body, std::chrono::milliseconds,
                  Completion) override {
        // Both methods lock, so a post and a read on different threads do not race.
        std::lock_guard lock(mutex_);
        requests_.push_back({std::move(url), std::move(body)});
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, a snapshot that later posts leave unchanged.
        return requests_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

// Passes requests to another client and counts the completions that have returned.
class CountingHttpClient final : public HttpClient {
  public:
    explicit CountingHttpClient(HttpClient& inner) : inner_(inner) {}

    void postJSON(std::string url, std::optional<std::string> body,
                  std::chrono::milliseconds timeout, Completion done) override {
        inner_.postJSON(std::move(url), std::move(body), timeout,
                        [this, done = std::move(done)](HttpResult result) {
                            done(std::move(result));
                            // Counted after `done` returns, so completed() counts only callbacks
                            // that have fully run.
                            ++completed_;
                        });
    }

    int completed() const { return completed_.load(); }

  private:
    HttpClient& inner_;
    std::atomic<int> completed_{0};
};

}  // namespace fadewell::test
