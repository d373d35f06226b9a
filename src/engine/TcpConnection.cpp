/*
 * Wraps a non-blocking POSIX TCP socket in blocking-style calls that can be cut short. Every wait
 * goes through waitFor(), which polls the socket together with the StopSignal's descriptor, so a
 * raised signal ends a connect or a read at once; sends are bounded by a deadline instead.
 * connect() resolves the host and tries each address through connectOne() under one shared
 * deadline. It hands the first connected descriptor to a TcpConnection, which closes it on
 * destruction. Failures come back as TcpError values named by errorFromErrno().
 */
#include "engine/TcpConnection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "support/Text.h"

namespace fadewell {

namespace {

using Clock = std::chrono::steady_clock;

std::string errnoDescription(int error) {
    std::array<char, 256> buffer{};
    // The GNU variant may return a static string instead of filling the buffer.
    const char* text = ::strerror_r(error, buffer.data(), buffer.size());
    return text;
}

// Maps the errno values the link expects to stable names. Any other value becomes socketError(N)
// with its number, and the description always comes from the system's message text.
TcpError errorFromErrno(int error) {
    std::string value;
    switch (error) {
        case ECONNREFUSED:
            value = "connectionRefused";
            break;
        case ETIMEDOUT:
            value = "connectionTimeout";
            break;
        case ECONNRESET:
            value = "connectionReset";
            break;
        case EPIPE:
            value = "connectionClosed";
            break;
        case ENETUNREACH:
            value = "networkUnreachable";
            break;
        case EHOSTUNREACH:
            value = "hostUnreachable";
            break;
        default:
            value = cat("socketError(", error, ")");
            break;
    }
    return {value, errnoDescription(error)};
}

TcpError cancelled() {
    return {"cancelled", "The link is stopping"};
}

// Clamped at 0, so a passed deadline becomes a non-blocking poll rather than a negative timeout,
// which poll treats as infinite.
int remainingMilliseconds(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Polls `fd` for `events` alongside the stop signal. Returns the revents of `fd` (0 on
// timeout), or -1 when stopped.
int waitFor(int fd, short events, const StopSignal* stop, int timeoutMs) {
    // With no stop signal, the second entry gets fd -1 and only one entry is passed to poll.
    std::array<pollfd, 2> fds{pollfd{fd, events, 0}, pollfd{stop ? stop->fd() : -1, POLLIN, 0}};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int ready = ::poll(fds.data(), stop ? 2 : 1, timeoutMs);
        // An interrupted poll restarts with what is left of the deadline; a negative timeout stays
        // infinite.
        if (ready < 0 && errno == EINTR) {
            if (timeoutMs >= 0) {
                timeoutMs = remainingMilliseconds(deadline);
            }
            continue;
        }
        // Both a timeout and any other poll failure return 0.
        if (ready <= 0) {
            return 0;
        }
        // The stop signal is checked first, so once it is raised it wins even when the socket is
        // ready too.
        if (stop && fds[1].revents != 0) {
            return -1;
        }
        // This is the raw revents, which may be POLLERR or POLLHUP rather than the requested
        // event. Callers let their next system call report the error.
        return fds[0].revents;
    }
}

std::variant<int, TcpError> connectOne(const addrinfo& address, Clock::time_point deadline,
                                       const StopSignal& stop) {
    // The socket is non-blocking from the start, so connect() returns EINPROGRESS instead of
    // blocking past the deadline or the stop signal.
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errorFromErrno(errno);
    }
    // Every failure after socket() goes through fail, which closes the descriptor. On success,
    // ownership of the descriptor passes to the caller.
    const auto fail = [fd](TcpError error) -> std::variant<int, TcpError> {
        ::close(fd);
        return error;
    };
    // A zero return means the socket is already connected, and the wait is skipped.
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            return fail(errorFromErrno(errno));
        }
        const int events = waitFor(fd, POLLOUT, &stop, remainingMilliseconds(deadline));
        if (events < 0) {
            return fail(cancelled());
        }
        if (events == 0) {
            return fail({"connectionTimeout", "The connection attempt timed out"});
        }
        // POLLOUT only says the attempt finished; SO_ERROR tells whether it succeeded, for example
        // ECONNREFUSED when nothing listens on the port.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
        }
        if (error != 0) {
            return fail(errorFromErrno(error));
        }
    }
    // Commands are small and must go out at once, not wait for the previous one's ACK.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace

TcpConnection::ConnectResult TcpConnection::connect(const std::string& host, std::uint16_t port,
                                                    std::chrono::milliseconds timeout,
                                                    const StopSignal& stop) {
    // One deadline covers every address tried, so a host with several addresses still gives up
    // after `timeout` in total.
    const auto deadline = Clock::now() + timeout;
    addrinfo hints{};
    // AF_UNSPEC lets both IPv4 and IPv6 addresses come back; AI_NUMERICSERV matches the decimal
    // port string.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        return TcpError{"hostNotFound", ::gai_strerror(status)};
    }
    // This value is returned unchanged when resolution succeeds but yields no address. Otherwise
    // each failed attempt replaces it, so the caller sees the error from the last address tried.
    TcpError last{"hostNotFound", "No address for the host"};
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        auto attempt = connectOne(*address, deadline, stop);
        if (const int* fd = std::get_if<int>(&attempt)) {
            ::freeaddrinfo(found);
            // The constructor is private, so make_unique cannot be used here.
            return std::unique_ptr<TcpConnection>(new TcpConnection(*fd));
        }
        last = std::get<TcpError>(std::move(attempt));
        // Cancellation or an expired deadline ends the search; any other error moves on to the
        // next address.
        if (last.value == "cancelled" || Clock::now() >= deadline) {
            break;
        }
    }
    ::freeaddrinfo(found);
    return last;
}

TcpConnection::~TcpConnection() {
    ::close(fd_);
}

TcpConnection::ReadResult TcpConnection::read(char* buffer, std::size_t size,
                                              const StopSignal& stop) {
    for (;;) {
        // MSG_DONTWAIT keeps recv from blocking; the waiting happens in waitFor, where the stop
        // signal can break it.
        const ssize_t count = ::recv(fd_, buffer, size, MSG_DONTWAIT);
        if (count > 0) {
            return {static_cast<std::size_t>(count), std::nullopt};
        }
        // A zero count is the peer's orderly close. A read also sees it after shutdown() on
        // another thread.
        if (count == 0) {
            return {0, TcpError{"connectionClosed", "The engine closed the connection"}};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return {0, errorFromErrno(errno)};
        }
        // There is no timeout: a read waits as long as the engine stays silent. An error revents
        // loops back, and recv then reports the error.
        if (waitFor(fd_, POLLIN, &stop, -1) < 0) {
            return {0, cancelled()};
        }
    }
}

std::optional<TcpError> TcpConnection::sendAll(std::string_view bytes,
                                               std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE (connectionClosed) instead of
        // SIGPIPE. A partial count just trims what is left to send.
        const ssize_t count = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return errorFromErrno(errno);
        }
        const int left = remainingMilliseconds(deadline);
        // There is no stop signal here; sends are limited by the deadline alone. Example: with a
        // 2000 ms timeout and a peer that stops reading, the socket buffer fills and send gives
        // EAGAIN. After the remaining time runs out, the call returns sendTimeout.
        if (left == 0 || waitFor(fd_, POLLOUT, nullptr, left) == 0) {
            return TcpError{"sendTimeout", "The engine did not take the message in time"};
        }
    }
    return std::nullopt;
}

void TcpConnection::shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace fadewell
