#include "engine/EngineLink.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/FrameSplitter.h"
#include "engine/StopSignal.h"
#include "engine/TcpConnection.h"
#include "support/Text.h"

namespace fadewell {

namespace {

constexpr std::size_t readBlockBytes = 64 * 1024;
constexpr char seqTerminator = '\0';

bool parsePort(std::string_view text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::optional<EngineAddress> EngineAddress::parse(std::string_view hostAndPort) {
    std::string_view host;
    std::string_view port;
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        // "[::1]:4710": an IPv6 literal keeps its colons inside the brackets.
        const auto close = hostAndPort.find(']');
        if (close == std::string_view::npos || close + 1 >= hostAndPort.size() ||
            hostAndPort[close + 1] != ':') {
            return std::nullopt;
        }
        host = hostAndPort.substr(1, close - 1);
        port = hostAndPort.substr(close + 2);
    } else {
        const auto colon = hostAndPort.find(':');
        if (colon == std::string_view::npos ||
            hostAndPort.find(':', colon + 1) != std::string_view::npos) {
            return std::nullopt;
        }
        host = hostAndPort.substr(0, colon);
        port = hostAndPort.substr(colon + 1);
    }
    EngineAddress address;
    if (host.empty() || host.find_first_of(" \t\r\n") != std::string_view::npos ||
        !parsePort(port, address.port)) {
        return std::nullopt;
    }
    address.host = std::string(host);
    return address;
}

std::string EngineAddress::text() const {
    if (host.find(':') != std::string::npos) {
        return cat("[", host, "]:", port);
    }
    return cat(host, ":", port);
}

// One established connection. `failedBySend` (guarded by the send mutex) tells the read loop
// that a failed send has already logged the loss.
struct LinkSession {
    explicit LinkSession(std::unique_ptr<TcpConnection> connection) : tcp(std::move(connection)) {}
    std::unique_ptr<TcpConnection> tcp;
    bool failedBySend = false;
};

struct EngineLink::Impl {
    Impl(EngineAddress engineAddress, Log& linkLog, MessageHandler messageHandler,
         LinkTiming linkTiming)
        : address(std::move(engineAddress)),
          log(linkLog),
          onMessage(std::move(messageHandler)),
          timing(linkTiming) {}

    void run();
    void readUntilClosed(const std::shared_ptr<LinkSession>& session);
    // False when the link is stopping.
    bool sleepBeforeRetry();
    // Sends one frame over `current` with `sendMutex` held; logs the outcome.
    void sendLocked(std::string_view text);
    void logConnectionError(const TcpError& error) const;
    void logSendFailure(const TcpError& error) const;
    bool stopping() const { return stopRequested.load(std::memory_order_acquire); }

    const EngineAddress address;
    Log& log;
    const MessageHandler onMessage;
    const LinkTiming timing;
    ConnectionHandler onConnection;

    StopSignal stop;
    std::atomic<bool> stopRequested{false};
    std::mutex sleepMutex;
    std::condition_variable sleepWake;

    std::mutex startMutex;
    std::thread worker;

    std::mutex sendMutex;
    std::shared_ptr<LinkSession> current;  // guarded by sendMutex
    std::atomic<bool> connected{false};
};

void EngineLink::Impl::run() {
    while (!stopping()) {
        auto attempt =
            TcpConnection::connect(address.host, address.port, timing.connectTimeout, stop);
        if (auto* error = std::get_if<TcpError>(&attempt)) {
            if (stopping()) {
                return;
            }
            logConnectionError(*error);
            connected.store(false);
            if (!sleepBeforeRetry()) {
                return;
            }
            continue;
        }
        auto session = std::make_shared<LinkSession>(
            std::get<std::unique_ptr<TcpConnection>>(std::move(attempt)));
        log.emptyLine();
        log.line("Connected to server");
        {
            // Holding the send lock makes these two the first frames on the fresh connection.
            std::lock_guard lock(sendMutex);
            current = session;
            connected.store(true);
            sendLocked("subscribe /TalkbackMaster");
            sendLocked("get /Version");
        }
        if (onConnection && !stopping()) {
            onConnection(true);
        }
        readUntilClosed(session);
        if (stopping()) {
            return;
        }
        if (onConnection) {
            onConnection(false);
        }
        if (!sleepBeforeRetry()) {
            return;
        }
    }
}

void EngineLink::Impl::readUntilClosed(const std::shared_ptr<LinkSession>& session) {
    FrameSplitter splitter(timing.maxMessageBytes);
    std::vector<char> buffer(readBlockBytes);
    std::vector<FrameSplitter::Piece> pieces;
    TcpError ended;
    for (;;) {
        const auto result = session->tcp->read(buffer.data(), buffer.size(), stop);
        if (result.error) {
            ended = *result.error;
            break;
        }
        pieces.clear();
        splitter.feed(std::string_view(buffer.data(), result.bytes), pieces);
        for (auto& piece : pieces) {
            if (stopping()) {
                return;
            }
            if (piece.kind == FrameSplitter::Piece::Kind::oversized) {
                log.line(cat("Dropped an incoming message longer than ", timing.maxMessageBytes,
                             " bytes"));
                continue;
            }
            log.emptyLine();
            log.line("Raw message we got:");
            log.line(piece.text);
            if (onMessage) {
                onMessage(std::move(piece.text));
            }
        }
    }
    bool alreadyLogged = false;
    {
        std::lock_guard lock(sendMutex);
        if (current == session) {
            current.reset();
        }
        connected.store(false);
        alreadyLogged = session->failedBySend;
    }
    if (!alreadyLogged && !stopping()) {
        logConnectionError(ended);
    }
}

bool EngineLink::Impl::sleepBeforeRetry() {
    std::unique_lock lock(sleepMutex);
    return !sleepWake.wait_for(lock, timing.reconnectSleep, [this] { return stopping(); });
}

void EngineLink::Impl::sendLocked(std::string_view text) {
    std::string frame;
    frame.reserve(text.size() + 1);
    frame.append(text);
    frame.push_back(seqTerminator);
    if (!current) {
        logSendFailure({"notConnected", "Not connected to the engine"});
        return;
    }
    if (auto error = current->tcp->sendAll(frame, timing.sendTimeout)) {
        // Drop the connection; the read loop wakes up and the worker reconnects.
        current->failedBySend = true;
        current->tcp->shutdown();
        current.reset();
        connected.store(false);
        logSendFailure(*error);
        return;
    }
    log.emptyLine();
    log.line(cat("Sent message: ", frame));
}

void EngineLink::Impl::logConnectionError(const TcpError& error) const {
    log.emptyLine();
    log.line(error.value);
    log.emptyLine();
    log.line("Connection error. Trying to reconnect");
}

void EngineLink::Impl::logSendFailure(const TcpError& error) const {
    log.emptyLine();
    log.line(cat("failed to send message.", error.description));
    log.line(error.value);
    log.emptyLine();
    log.line("Connection error. Trying to reconnect");
}

EngineLink::EngineLink(EngineAddress address, Log& log, MessageHandler onMessage, LinkTiming timing)
    : impl_(std::make_unique<Impl>(std::move(address), log, std::move(onMessage), timing)) {}

EngineLink::~EngineLink() {
    {
        std::lock_guard lock(impl_->sleepMutex);
        impl_->stopRequested.store(true, std::memory_order_release);
    }
    impl_->sleepWake.notify_all();
    impl_->stop.raise();
    std::lock_guard lock(impl_->startMutex);
    if (impl_->worker.joinable()) {
        impl_->worker.join();
    }
}

void EngineLink::setConnectionHandler(ConnectionHandler handler) {
    impl_->onConnection = std::move(handler);
}

void EngineLink::connectToEngine() {
    std::lock_guard lock(impl_->startMutex);
    if (impl_->worker.joinable() || impl_->stopping()) {
        return;
    }
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

void EngineLink::sendCommand(std::string_view text) {
    std::lock_guard lock(impl_->sendMutex);
    impl_->sendLocked(text);
}

bool EngineLink::connectedToServer() const {
    return impl_->connected.load();
}

}  // namespace fadewell
