#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MixerEngine.h"
#include "SimOptions.h"

namespace fadewell::sim {

// The simulator's network side: a TCP listener on 127.0.0.1, any number of clients with
// NUL-framed messages both ways, the control lines on standard input and the fault
// switches. One thread, one poll loop; all waiting happens in poll.
class SimServer final {
  public:
    using Output = std::function<void(std::string_view line)>;

    // `stopFd` becomes readable when the process is asked to stop (a signal's self-pipe).
    SimServer(MixerEngine& engine, SimOptions options, int stopFd, Output output);
    ~SimServer();

    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Listens, prints "listening on 127.0.0.1:PORT" and serves until "quit" or a stop signal.
    // Returns the process exit code.
    int run();

  private:
    using Clock = std::chrono::steady_clock;

    struct PendingFrame {
        std::string bytes;  // terminator included
        std::size_t written = 0;
        Clock::time_point due;
        bool counts = true;  // a real message, not an injected fault
        std::string text;    // for --verbose
    };

    struct Client {
        ClientId id = 0;
        int fd = -1;
        std::string input;
        std::deque<PendingFrame> output;
        std::size_t framesSent = 0;
        std::size_t framesQueued = 0;
    };

    bool startListening(std::string& error);
    void stopListening();
    void acceptClients();
    // Each returns the reason to close the connection, or nothing to keep it.
    std::optional<std::string> readFrom(Client& client);
    std::optional<std::string> writeTo(Client& client);
    void closeClient(ClientId id, const std::string& reason);
    void closeAllClients(const std::string& reason);
    void handleFrame(Client& client, std::string_view frame);
    void deliver(const std::vector<Delivery>& deliveries);
    void enqueue(Client& client, const std::string& message);
    std::string garbageFrame();
    void readControlInput();
    void handleControlLine(const std::string& line);
    // "" when done, else the reason.
    std::string runControl(const std::vector<std::string>& words, const std::string& line);
    int pollTimeoutMs(Clock::time_point now) const;

    MixerEngine& engine_;
    SimOptions options_;
    int stopFd_;
    Output output_;
    std::ofstream record_;

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::optional<Clock::time_point> relistenAt_;
    bool stdinOpen_ = true;
    std::string controlInput_;
    bool running_ = true;

    std::map<ClientId, Client> clients_;
    ClientId nextClientId_ = 1;
    std::size_t garbageKind_ = 0;
};

}  // namespace fadewell::sim
