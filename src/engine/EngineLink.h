#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CommandSink.h"
#include "support/Log.h"

namespace fadewell {

struct EngineAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = 4710;

    // "host:port" as FADEWELL_ENGINE_ADDRESS gives it; nullopt when malformed.
    static std::optional<EngineAddress> parse(std::string_view hostAndPort);
    std::string text() const;
};

struct LinkTiming {
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds reconnectSleep{3000};
    // A send that cannot hand its frame to the socket in this time counts as failed.
    std::chrono::milliseconds sendTimeout{2000};
    // Commands waiting for the socket beyond this make the next send fail: the engine stopped
    // reading, and the connection is dropped and made again.
    std::size_t maxQueuedSendBytes = 1024u * 1024u;
    // An incoming message that grows past this without a terminator is dropped.
    std::size_t maxMessageBytes = 16u * 1024u * 1024u;
};

// The one connection to the mixer engine: NUL-terminated UTF-8 frames both ways. A background
// worker connects, retries every few seconds while the engine is absent, reads and splits
// messages, and reconnects when the connection closes. Callers never wait on the network.
class EngineLink final : public CommandSink {
  public:
    // Called on the link's reading thread, once per complete message, in arrival order.
    using MessageHandler = std::function<void(std::string message)>;
    // Called on the link's thread whenever the connection comes up (true) or goes down (false).
    using ConnectionHandler = std::function<void(bool connected)>;

    EngineLink(EngineAddress address, Log& log, MessageHandler onMessage, LinkTiming timing = {});
    ~EngineLink() override;  // stops the worker and closes the connection

    EngineLink(const EngineLink&) = delete;
    EngineLink& operator=(const EngineLink&) = delete;

    // Set before connectToEngine().
    void setConnectionHandler(ConnectionHandler handler);

    // Starts the background worker if it is not running yet; returns at once. While connected
    // or connecting, does nothing.
    void connectToEngine();

    // Queues the frame and returns at once; the link's writer thread sends it, in order, whole.
    // "Sent message: ..." is logged once the socket took it.
    void sendCommand(std::string_view text) override;

    bool connectedToServer() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fadewell
