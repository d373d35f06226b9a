/*
 * Runs a one-client TCP server on the loopback interface on its own thread and collects the
 * NUL-terminated frames sent to it, giving tests a real connection to drive. The thread polls a
 * wake pipe, the listening socket and the client socket. Each change a test asks for (send bytes,
 * drop the client, stop or resume listening, pause reading) is queued as a function, and a byte is
 * written to the pipe to wake poll. The caller then blocks until the thread has run the function,
 * so sockets change on the server thread while it runs. Shared state sits under mutex_, and
 * changed_ is notified after each accept, read and batch of requests; the wait methods wait on it.
 */
#include "engine/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace fadewell::test {

LoopbackServer::LoopbackServer() {
    int fds[2];
    // A nonblocking read end lets the drain loop in run stop once the pipe is empty instead of
    // blocking.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    openListener();
    // The thread starts only after the listener is open, so port() is valid as soon as
    // construction ends.
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        // quit_ is set under the lock before the pipe is written, so the woken loop sees it on its
        // next pass and returns.
        quit_ = true;
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    // Descriptors are closed only after the join, so the thread cannot be polling one that is
    // already closed.
    thread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    if (clientFd_ >= 0) {
        ::close(clientFd_);
    }
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void LoopbackServer::openListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // port_ starts at 0, so the kernel picks a free port on the first call; later calls reuse that
    // port, so an address built from port() stays valid.
    address.sin_port = htons(port_);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on the loopback port");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Reads back the port the kernel chose.
    port_ = ntohs(address.sin_port);
    listenFd_ = fd;
}

void LoopbackServer::run() {
    std::array<char, 65536> buffer{};
    for (;;) {
        // Index 0 is the wake pipe, 1 the listener and 2 the client. poll ignores negative
        // descriptors, so a closed listener or paused reading is simply not watched.
        std::vector<pollfd> fds{{wakeRead_, POLLIN, 0}};
        int listenFd = -1;
        int clientFd = -1;
        {
            std::lock_guard lock(mutex_);
            if (quit_) {
                return;
            }
            listenFd = listenFd_;
            // While paused, the client is not read, so unread bytes fill the socket buffers until
            // the peer's sends can no longer proceed.
            clientFd = readingPaused_ ? -1 : clientFd_;
        }
        fds.push_back({listenFd, POLLIN, 0});
        fds.push_back({clientFd, POLLIN, 0});
        // On error, such as an interrupted call, the loop starts over and rebuilds the list.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            char drain[64];
            // Drains every wake byte, so several posts are handled in one pass.
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
            std::vector<std::function<void()>> requests;
            {
                std::lock_guard lock(mutex_);
                // Swapped out so the requests run without mutex_ held, since each one takes the
                // lock itself.
                requests.swap(requests_);
            }
            for (auto& request : requests) {
                request();
                std::lock_guard lock(mutex_);
                // Counted one request at a time, so a waiting poster wakes as soon as its own
                // ticket is done.
                ++requestsDone_;
            }
            changed_.notify_all();
            // Results for the other descriptors from this poll are ignored, because a request may
            // have closed or replaced them.
            continue;  // descriptors may have changed
        }
        if (fds[1].revents != 0) {
            // A new connection replaces the current client, whose unfinished frame is discarded.
            const int accepted = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0) {
                std::lock_guard lock(mutex_);
                dropClientLocked();
                clientFd_ = accepted;
                ++accepted_;
            }
            changed_.notify_all();
        }
        if (fds[2].revents != 0) {
            const ssize_t count = ::recv(clientFd, buffer.data(), buffer.size(), 0);
            std::lock_guard lock(mutex_);
            if (count <= 0) {
                // The accept above may already have replaced and closed this descriptor, so the
                // client is dropped only if it is still the current one.
                if (clientFd_ == clientFd) {
                    dropClientLocked();
                }
            } else {
                for (ssize_t i = 0; i < count; ++i) {
                    // A NUL ends a frame; bytes before it build up in partial_ across reads.
                    if (buffer[static_cast<std::size_t>(i)] == '\0') {
                        // Cleared after the move, because a moved-from string is left in an
                        // unspecified state.
                        frames_.push_back(std::move(partial_));
                        partial_.clear();
                    } else {
                        partial_ += buffer[static_cast<std::size_t>(i)];
                    }
                }
            }
            changed_.notify_all();
        }
    }
}

// The caller must hold mutex_. Discarding partial_ keeps a dropped connection's unfinished bytes
// from becoming the start of the next client's first frame.
void LoopbackServer::dropClientLocked() {
    if (clientFd_ >= 0) {
        ::close(clientFd_);
        clientFd_ = -1;
    }
    partial_.clear();
}

void LoopbackServer::onServerThread(std::function<void()> request) {
    std::unique_lock lock(mutex_);
    requests_.push_back(std::move(request));
    // Tickets number the requests, and the caller returns once requestsDone_ reaches its ticket.
    // It must not be called from the server thread, which would then wait on itself.
    const std::uint64_t ticket = ++requestsPosted_;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    // The wait releases the lock, which lets run take it to swap out the requests.
    changed_.wait(lock, [&] { return requestsDone_ >= ticket; });
}

std::vector<std::string> LoopbackServer::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

bool LoopbackServer::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
}

std::size_t LoopbackServer::acceptedCount() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

bool LoopbackServer::waitForAccepted(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
}

bool LoopbackServer::hasClient() const {
    std::lock_guard lock(mutex_);
    return clientFd_ >= 0;
}

// Returns false when there is no client or a send fails. The request captures bytes and sent by
// reference, which works because onServerThread returns only after the request has run.
bool LoopbackServer::sendRaw(std::string_view bytes) {
    bool sent = false;
    onServerThread([&] {
        int fd = -1;
        {
            std::lock_guard lock(mutex_);
            fd = clientFd_;
        }
        if (fd < 0) {
            return;
        }
        while (!bytes.empty()) {
            // The accepted socket is blocking, so each send waits for buffer space. MSG_NOSIGNAL
            // turns a closed peer into an error return instead of a SIGPIPE.
            const ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        sent = true;
    });
    return sent;
}

void LoopbackServer::closeClient() {
    onServerThread([this] {
        std::lock_guard lock(mutex_);
        dropClientLocked();
    });
}

// New connection attempts are refused after this, while a connected client stays open.
void LoopbackServer::stopListening() {
    onServerThread([this] {
        std::lock_guard lock(mutex_);
        if (listenFd_ >= 0) {
            ::close(listenFd_);
            listenFd_ = -1;
        }
    });
}

// Reopens on the port recorded in port_, so the link's address stays valid.
void LoopbackServer::listenAgain() {
    onServerThread([this] {
        std::lock_guard lock(mutex_);
        if (listenFd_ < 0) {
            openListener();
        }
    });
}

// Takes effect on the next poll pass, which follows at once because handling this request restarts
// the loop.
void LoopbackServer::setReadingPaused(bool paused) {
    onServerThread([this, paused] {
        std::lock_guard lock(mutex_);
        readingPaused_ = paused;
    });
}

}  // namespace fadewell::test
