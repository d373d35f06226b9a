#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace fadewell {

// Diagnostics are plain lines with no prefix. The sink decides where they go: standard output
// in the application, a buffer in tests. Lines from several threads never interleave.
class Log {
  public:
    using Sink = std::function<void(std::string_view line)>;

    explicit Log(Sink sink);
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // A log that writes each line to standard output and flushes it.
    static Sink standardOutputSink();

    void line(std::string_view text) const;
    void emptyLine() const { line({}); }

  private:
    Sink sink_;
    mutable std::mutex mutex_;
};

}  // namespace fadewell
