#include "engine/EngineLink.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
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

// The first control byte of `text` (NUL would end the frame early; the others have no place in a
// command line either), or nullopt.
std::optional<unsigned char> controlByteIn(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return byte;
        }
    }
    return std::nullopt;
}

// `text` with control bytes shown as \xNN, for the log.
std::string printable(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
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
    // The writer thread: hands queued frames to the socket, in order, one writer only.
    void writeQueued();
    // With `sendMutex` held: ends `session` after a failed or refused send and logs it once.
    void failSessionLocked(const std::shared_ptr<LinkSession>& session, const TcpError& error);
    void readUntilClosed(const std::shared_ptr<LinkSession>& session);
    // False when the link is stopping.
    bool sleepBeforeRetry();
    // Queues one frame for `current` with `sendMutex` held; a frame that cannot be queued is
    // logged as a failed send.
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
    std::condition_variable queued;        // frames to write, or the writer is to finish
    std::shared_ptr<LinkSession> current;  // guarded by sendMutex
    std::deque<std::string> outgoing;      // guarded by sendMutex: frames for `current`
    std::size_t pendingBytes = 0;          // guarded by sendMutex: queued or being written
    bool writerFinishing = false;          // guarded by sendMutex
    std::thread writer;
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
            outgoing.clear();
            pendingBytes = 0;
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
            // Frames for the closed connection are dropped with it; the loss is logged below.
            outgoing.clear();
            pendingBytes = 0;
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
    if (!current) {
        logSendFailure({"notConnected", "Not connected to the engine"});
        return;
    }
    // An engine that stops reading must not make senders wait, nor grow the queue without end.
    // A single frame larger than the bound still goes when nothing else waits.
    if (pendingBytes > 0 && pendingBytes + text.size() + 1 > timing.maxQueuedSendBytes) {
        failSessionLocked(current, {"sendQueueFull", cat("The engine has not taken the last ",
                                                         pendingBytes, " bytes sent to it")});
        return;
    }
    std::string frame;
    frame.reserve(text.size() + 1);
    frame.append(text);
    frame.push_back(seqTerminator);
    pendingBytes += frame.size();
    outgoing.push_back(std::move(frame));
    queued.notify_one();
}

void EngineLink::Impl::failSessionLocked(const std::shared_ptr<LinkSession>& session,
                                         const TcpError& error) {
    if (!session || current != session) {
        return;  // already ended and reported
    }
    // Drop the connection; the read loop wakes up and the worker reconnects.
    session->failedBySend = true;
    session->tcp->shutdown();
    current.reset();
    outgoing.clear();
    pendingBytes = 0;
    connected.store(false);
    logSendFailure(error);
}

void EngineLink::Impl::writeQueued() {
    std::unique_lock lock(sendMutex);
    for (;;) {
        queued.wait(lock, [this] { return writerFinishing || !outgoing.empty(); });
        if (outgoing.empty()) {
            return;  // finishing, and everything queued has been written
        }
        // Consecutive frames go in one write; each stays whole since only this thread writes.
        std::vector<std::string> batch;
        std::string bytes;
        while (!outgoing.empty() && (bytes.empty() || bytes.size() < readBlockBytes)) {
            bytes += outgoing.front();
            batch.push_back(std::move(outgoing.front()));
            outgoing.pop_front();
        }
        const std::shared_ptr<LinkSession> session = current;
        if (!session) {
            continue;
        }
        lock.unlock();
        const auto error = session->tcp->sendAll(bytes, timing.sendTimeout);
        lock.lock();
        if (error) {
            failSessionLocked(session, *error);
            continue;
        }
        if (current == session) {
            pendingBytes -= std::min(pendingBytes, bytes.size());
        }
        for (const std::string& frame : batch) {
            log.emptyLine();
            log.line(cat("Sent message: ", frame));
        }
    }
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
    : impl_(std::make_unique<Impl>(std::move(address), log, std::move(onMessage), timing)) {
    impl_->writer = std::thread([impl = impl_.get()] { impl->writeQueued(); });
}

EngineLink::~EngineLink() {
    // What was sent last (the unsubscribes of quitting) still goes out, within the send timeout.
    {
        std::lock_guard lock(impl_->sendMutex);
        impl_->writerFinishing = true;
    }
    impl_->queued.notify_all();
    impl_->writer.join();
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
    // Names and paths in commands come from the engine; one with a NUL inside would split into
    // two frames, the second an unintended command.
    if (const auto byte = controlByteIn(text)) {
        static constexpr char hex[] = "0123456789ABCDEF";
        impl_->log.line(cat("Refused to send a command with the control byte 0x",
                            std::string{hex[*byte >> 4], hex[*byte & 0xF]},
                            " inside: ", printable(text)));
        return;
    }
    std::lock_guard lock(impl_->sendMutex);
    impl_->sendLocked(text);
}

bool EngineLink::connectedToServer() const {
    return impl_->connected.load();
}

}  // namespace fadewell
