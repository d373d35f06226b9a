#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/StopSignal.h"

namespace fadewell {

struct TcpError {
    std::string value;        // short printable name: "connectionRefused", "connectionClosed"
    std::string description;  // human-readable: "Connection refused"
};

// One connected TCP socket (POSIX). Reads and sends may run on different threads at once;
// sends must be serialized by the caller. Never raises SIGPIPE.
class TcpConnection final {
  public:
    using ConnectResult = std::variant<std::unique_ptr<TcpConnection>, TcpError>;

    // Connects within `timeout`; gives up early with the error "cancelled" once `stop` is raised.
    static ConnectResult connect(const std::string& host, std::uint16_t port,
                                 std::chrono::milliseconds timeout, const StopSignal& stop);

    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    struct ReadResult {
        std::size_t bytes = 0;          // > 0 when data arrived
        std::optional<TcpError> error;  // set when nothing more will come (closed, failed, stopped)
    };
    // Blocks until data arrives, the peer closes, the socket fails or `stop` is raised.
    ReadResult read(char* buffer, std::size_t size, const StopSignal& stop);

    // Hands all of `bytes` to the socket, or fails with "sendTimeout" when that takes longer
    // than `timeout` (what was written by then stays written).
    std::optional<TcpError> sendAll(std::string_view bytes, std::chrono::milliseconds timeout);

    // Ends the connection both ways; a read blocked on another thread returns.
    void shutdown();

  private:
    explicit TcpConnection(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace fadewell
