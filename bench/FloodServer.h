/*
 * Builds one batch of 20000 NUL-terminated value messages up front and serves it over a loopback
 * TCP socket on a port the kernel picks. The constructor starts a thread that accepts the first
 * client and then sleeps on the condition variable. Each flood call raises a pending count under
 * the mutex and wakes the thread, which sends one whole batch per count. The destructor sets the
 * quit flag, wakes the thread and joins it; batches still queued when quit is seen are dropped.
 */
#pragma once

// A loopback server that floods its one client with batches of engine value messages.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace fadewell::bench {

inline constexpr std::int64_t messagesPerBatch = 20000;
// The NUL after the JSON ends each frame, so a reader splitting on NUL counts one message per copy
// in the batch.
inline const std::string valueMessage =
    std::string(R"({"path":"/devices/0/outputs/4/CRMonitorLevel/value","data":-20.5})") + '\0';

// Accepts one client on 127.0.0.1 and, on request, writes batches of value messages to it.
class FloodServer {
  public:
    FloodServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname below
        // reads back for port().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd_, 1) != 0) {
            throw std::runtime_error("cannot listen");
        }
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        batch_.reserve(valueMessage.size() * messagesPerBatch);
        for (std::int64_t i = 0; i < messagesPerBatch; ++i) {
            batch_ += valueMessage;
        }
        thread_ = std::thread([this] { run(); });
    }

    ~FloodServer() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        ::shutdown(listenFd_, SHUT_RDWR);
        // The shutdown before this join makes an accept4 still blocked in run return with an
        // error, so the thread ends even when no client connected.
        thread_.join();
        ::close(listenFd_);
    }

    std::uint16_t port() const { return port_; }

    // Queues one batch of `messagesPerBatch` messages.
    void flood() {
        {
            std::lock_guard lock(mutex_);
            ++pendingBatches_;
        }
        wake_.notify_all();
    }

  private:
    void run() {
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // The predicate also covers a flood made before the wait began, so no request is
                // lost; quit is checked before the pending count.
                wake_.wait(lock, [this] { return quit_ || pendingBatches_ > 0; });
                if (quit_) {
                    break;
                }
                --pendingBatches_;
            }
            std::string_view rest = batch_;
            // send may write only part of the buffer, so the view advances past what was written;
            // an error or zero ends this batch, not the thread.
            while (!rest.empty()) {
                const ssize_t count = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (count <= 0) {
                    break;
                }
                rest.remove_prefix(static_cast<std::size_t>(count));
            }
        }
        ::close(client);
    }

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::string batch_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int pendingBatches_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace fadewell::bench
