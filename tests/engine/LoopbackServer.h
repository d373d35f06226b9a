#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fadewell::test {

using namespace std::chrono_literals;

// A small engine stand-in on 127.0.0.1 with an ephemeral port: accepts one client at a time
// (a new client replaces the old one), records the NUL-terminated frames it receives, and lets
// a test send raw bytes, drop the client, stop listening and listen again on the same port.
class LoopbackServer final {
  public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }

    // Frames received so far, over all connections, without their terminators.
    std::vector<std::string> frames() const;
    // Waits until at least `count` frames have arrived.
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout = 5s) const;
    std::size_t acceptedCount() const;
    bool waitForAccepted(std::size_t count, std::chrono::milliseconds timeout = 5s) const;
    bool hasClient() const;

    // Writes raw bytes to the current client (false when there is none).
    bool sendRaw(std::string_view bytes);
    // Closes the current client's connection.
    void closeClient();
    // Closes the listening socket (the client stays); connects are refused until listenAgain.
    void stopListening();
    void listenAgain();
    // While paused, the client's bytes are left unread in the socket.
    void setReadingPaused(bool paused);

  private:
    void run();
    void openListener();
    // Runs `request` on the server thread and waits for it.
    void onServerThread(std::function<void()> request);
    void dropClientLocked();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint16_t port_ = 0;
    int listenFd_ = -1;
    int clientFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    bool quit_ = false;
    bool readingPaused_ = false;
    std::size_t accepted_ = 0;
    std::string partial_;
    std::vector<std::string> frames_;
    std::vector<std::function<void()>> requests_;
    std::uint64_t requestsDone_ = 0;
    std::uint64_t requestsPosted_ = 0;
    std::thread thread_;
};

}  // namespace fadewell::test
