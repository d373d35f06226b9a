/*
 * Serves NUL-terminated frames to TCP clients on the loopback address from one poll loop, and
 * reads control lines from standard input. Bytes from a client are split at each NUL by readFrom,
 * logged and optionally recorded by handleFrame, and passed to the engine. The engine's deliveries
 * are queued per client by enqueue, each with a due time, and writeTo sends them once poll reports
 * the socket writable and the frame is due. The fault switches in options_.faults can be changed
 * at run time by the "fault" control line. They shape enqueue (delay, garbage) and writeTo
 * (chunking, close-after), while relistenAt_ carries a pending "restart" across loop turns.
 */
#include "SimServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace fadewell::sim {

namespace {

// A frame that never ends is a broken client, not a command.
constexpr std::size_t kMaxFrameBytes = 1024 * 1024;
// Cap on the count given to "flood"; each connected client gets that many messages queued.
constexpr std::size_t kMaxFloodCount = 1'000'000;
// Cap on N for the chunk, garbage and close-after faults; the delay fault has its own cap in
// milliseconds.
constexpr std::size_t kMaxFaultCount = 100'000'000;
constexpr std::size_t kMaxDelayMs = 600'000;
constexpr double kMaxRestartSeconds = 86'400.0;
// When listening again after a restart fails, the next attempt waits this long.
constexpr auto kRelistenRetry = std::chrono::milliseconds(100);

// Log lines stay one line: control bytes are shown as \xNN.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass through untouched, so only ASCII controls are escaped; for
        // example a newline (0x0a) becomes kHex[0], kHex[10], giving \x0a.
        if (byte < 0x20 || byte == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

// Splits on any whitespace through stream extraction; a blank or all-space line gives an empty
// vector.
std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

// The whole word must be a number: "1.5" gives 1.5, but "1.5s" fails because strtod stops before
// the "s". Infinity, NaN, negatives, values above one day and out-of-range input (errno set) all
// give nothing.
std::optional<double> parseSeconds(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0 ||
        value > kMaxRestartSeconds) {
        return std::nullopt;
    }
    return value;
}

// Reads errno as it is now, so it has to be called before any other call that can change errno.
std::string errnoText() {
    return std::strerror(errno);
}

}  // namespace

// port_ starts as the requested port; startListening overwrites it with the port actually bound,
// so port 0 becomes a fixed ephemeral port that a later restart binds again.
SimServer::SimServer(MixerEngine& engine, SimOptions options, int stopFd, Output output)
    : engine_(engine), options_(std::move(options)), stopFd_(stopFd), output_(std::move(output)) {
    port_ = options_.port;
}

// Closes the sockets directly, without engine_.forgetClient, unlike closeClient.
SimServer::~SimServer() {
    for (auto& [id, client] : clients_) {
        ::close(client.fd);
    }
    stopListening();
}

bool SimServer::startListening(std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "socket: " + errnoText();
        return false;
    }
    // Coming back on the same port right after a restart must not wait for TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port_) + ": " + errnoText();
        ::close(fd);
        return false;
    }
    // Reads back the bound address, because with port 0 the kernel picks the port and only
    // getsockname reveals it.
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = "getsockname: " + errnoText();
        ::close(fd);
        return false;
    }
    port_ = ntohs(address.sin_port);
    listenFd_ = fd;
    output_("listening on 127.0.0.1:" + std::to_string(port_));
    return true;
}

// Safe to call twice: listenFd_ is -1 after the first close.
void SimServer::stopListening() {
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

int SimServer::run() {
    if (!options_.recordPath.empty()) {
        // Appends rather than truncates, so repeated runs accumulate in one record file; a file
        // that cannot be opened ends run before anything listens.
        record_.open(options_.recordPath, std::ios::app | std::ios::binary);
        if (!record_) {
            std::fprintf(stderr, "fadewell-engine-sim: cannot open the record file %s\n",
                         options_.recordPath.c_str());
            return 1;
        }
    }
    std::string error;
    if (!startListening(error)) {
        std::fprintf(stderr, "fadewell-engine-sim: %s\n", error.c_str());
        return 1;
    }

    std::vector<pollfd> fds;
    // Parallel to fds, so index i in both vectors describes the same descriptor; ids start at 1,
    // which leaves 0 free to mean "not a client".
    std::vector<ClientId> owners;  // client of each pollfd, 0 for the others
    while (running_) {
        const auto now = Clock::now();
        // A restart leaves relistenAt_ set, and listening resumes on the first turn at or after
        // that time.
        if (relistenAt_ && now >= *relistenAt_) {
            if (startListening(error)) {
                relistenAt_.reset();
            } else {
                output_("restart: " + error + "; trying again");
                relistenAt_ = now + kRelistenRetry;
            }
        }

        // Rebuilt every turn, because clients come and go and the listener may be closed during a
        // restart.
        fds.clear();
        owners.clear();
        // The stop pipe is always entry 0, so a stop signal is handled before anything else that
        // became ready in the same turn.
        fds.push_back({stopFd_, POLLIN, 0});
        owners.push_back(0);
        if (stdinOpen_) {
            fds.push_back({STDIN_FILENO, POLLIN, 0});
            owners.push_back(0);
        }
        if (listenFd_ >= 0) {
            fds.push_back({listenFd_, POLLIN, 0});
            owners.push_back(0);
        }
        for (const auto& [id, client] : clients_) {
            short events = POLLIN;
            // POLLOUT is asked for only when the front frame is due; a delayed frame would
            // otherwise wake poll at once on a writable socket and spin.
            if (!client.output.empty() && client.output.front().due <= now) {
                events |= POLLOUT;
            }
            fds.push_back({client.fd, events, 0});
            owners.push_back(id);
        }

        const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs(now));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            output_("poll failed: " + errnoText());
            return 1;
        }
        // Stops mid-list once a stop signal or "quit" clears running_, leaving the remaining ready
        // entries unhandled.
        for (std::size_t i = 0; i < fds.size() && running_; ++i) {
            const auto revents = fds[i].revents;
            if (revents == 0) {
                continue;
            }
            if (fds[i].fd == stopFd_) {
                output_("stopping on signal");
                running_ = false;
            } else if (owners[i] == 0 && fds[i].fd == STDIN_FILENO) {
                readControlInput();
            } else if (owners[i] == 0) {
                if (fds[i].fd == listenFd_) {
                    acceptClients();
                }
            } else {
                // The client may have been closed by an earlier entry (drop, restart).
                const auto it = clients_.find(owners[i]);
                if (it == clients_.end() || it->second.fd != fds[i].fd) {
                    continue;
                }
                std::optional<std::string> closeReason;
                // Hang-ups and errors also go to readFrom, where recv then returns 0 or fails and
                // yields the close reason.
                if (revents & (POLLIN | POLLHUP | POLLERR)) {
                    closeReason = readFrom(it->second);
                }
                // Writing is skipped when the read already decided to close the connection.
                if (!closeReason && (revents & POLLOUT)) {
                    closeReason = writeTo(it->second);
                }
                if (closeReason) {
                    closeClient(owners[i], *closeReason);
                }
            }
        }
    }
    closeAllClients("simulator stopping");
    stopListening();
    return 0;
}

// Wakes poll at the earliest future event: a pending relisten or a delayed frame. Frames already
// due are left out because POLLOUT covers them. With no such event it returns -1, to wait forever.
int SimServer::pollTimeoutMs(Clock::time_point now) const {
    std::optional<Clock::time_point> next = relistenAt_;
    for (const auto& [id, client] : clients_) {
        if (!client.output.empty() && client.output.front().due > now) {
            const auto due = client.output.front().due;
            next = next ? std::min(*next, due) : due;
        }
    }
    if (!next) {
        return -1;
    }
    // Rounds up so poll never wakes just before a frame is due; for example 2.3 ms left gives 3. A
    // relisten time already past gives a negative count, clamped to 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
}

void SimServer::acceptClients() {
    // The listener is non-blocking, so accepting repeats until EAGAIN and takes every pending
    // connection in one turn.
    while (true) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                output_("accept failed: " + errnoText());
            }
            return;
        }
        // Small frames and chunked delivery should leave at once, not wait for Nagle.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Client client;
        client.id = nextClientId_++;
        client.fd = fd;
        output_("client " + std::to_string(client.id) + " connected");
        clients_.emplace(client.id, std::move(client));
    }
}

std::optional<std::string> SimServer::readFrom(Client& client) {
    char buffer[65536];
    // One recv per poll event; data beyond 64 KiB stays in the socket and raises POLLIN again on
    // the next turn.
    const auto received = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (received == 0) {
        return std::string("disconnected");
    }
    if (received < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return std::nullopt;
        }
        return "read failed: " + errnoText();
    }
    client.input.append(buffer, static_cast<std::size_t>(received));
    std::size_t start = 0;
    const ClientId id = client.id;
    while (true) {
        // Several frames can arrive in one read; start marks the first byte not yet handed on.
        const auto end = client.input.find('\0', start);
        if (end == std::string::npos) {
            break;
        }
        const std::string frame = client.input.substr(start, end - start);
        start = end + 1;
        handleFrame(client, frame);
        // If handling the frame closed this client, `client` refers to an erased map entry, so
        // nothing more is read from it.
        if (clients_.find(id) == clients_.end()) {
            return std::nullopt;
        }
    }
    // Keeps only the unterminated tail, which waits for the rest of its frame.
    client.input.erase(0, start);
    // The limit applies to the tail without a NUL: 1 MiB plus one byte still unterminated closes
    // the connection.
    if (client.input.size() > kMaxFrameBytes) {
        return "sent " + std::to_string(client.input.size()) + " bytes without a terminator";
    }
    return std::nullopt;
}

void SimServer::handleFrame(Client& client, std::string_view frame) {
    const auto shown = printable(frame);
    output_("recv " + std::to_string(client.id) + " " + shown);
    // Flushed line by line so the record stays complete even if the process is killed.
    if (record_.is_open()) {
        record_ << shown << '\n';
        record_.flush();
    }
    // The engine's answer can address any clients, not only the sender, so it goes through
    // deliver.
    deliver(engine_.handleCommand(client.id, frame));
}

std::optional<std::string> SimServer::writeTo(Client& client) {
    const auto now = Clock::now();
    while (!client.output.empty()) {
        auto& frame = client.output.front();
        // A frame not yet due stops the loop, and so does every frame behind it, which keeps order
        // per client.
        if (frame.due > now) {
            return std::nullopt;
        }
        const std::size_t remaining = frame.bytes.size() - frame.written;
        // With chunking, a 10-byte frame and chunkBytes 4 go out as 4, 4 and 2 bytes over three
        // turns of the poll loop.
        const std::size_t piece = options_.faults.chunkBytes > 0
                                      ? std::min(options_.faults.chunkBytes, remaining)
                                      : remaining;
        const auto sent = ::send(client.fd, frame.bytes.data() + frame.written, piece,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return std::nullopt;
            }
            return "write failed: " + errnoText();
        }
        frame.written += static_cast<std::size_t>(sent);
        if (frame.written == frame.bytes.size()) {
            // Injected garbage frames have counts false, so framesSent and close-after see only
            // real messages.
            const bool counts = frame.counts;
            if (counts) {
                ++client.framesSent;
                if (options_.verbose) {
                    output_("send " + std::to_string(client.id) + " " + printable(frame.text));
                }
            }
            client.output.pop_front();
            // With close-after 3, the connection closes right after the third real frame is fully
            // sent, even if more are queued.
            if (counts && options_.faults.closeAfter > 0 &&
                client.framesSent >= options_.faults.closeAfter) {
                return "fault close-after: " + std::to_string(client.framesSent) + " frames sent";
            }
        }
        if (options_.faults.chunkBytes > 0) {
            // One piece per turn of the loop, so the pieces travel as separate writes.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// An id that is already gone is ignored, so closing twice does no harm.
void SimServer::closeClient(ClientId id, const std::string& reason) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) {
        return;
    }
    ::close(it->second.fd);
    clients_.erase(it);
    engine_.forgetClient(id);
    output_("client " + std::to_string(id) + " closed: " + reason);
}

void SimServer::closeAllClients(const std::string& reason) {
    // The ids are copied first because closeClient erases from clients_, which would invalidate a
    // live iterator.
    std::vector<ClientId> ids;
    for (const auto& [id, client] : clients_) {
        ids.push_back(id);
    }
    for (const auto id : ids) {
        closeClient(id, reason);
    }
    engine_.forgetAllClients();
}

void SimServer::deliver(const std::vector<Delivery>& deliveries) {
    for (const auto& delivery : deliveries) {
        const auto it = clients_.find(delivery.client);
        // Deliveries to a client that has already disconnected are dropped.
        if (it != clients_.end()) {
            enqueue(it->second, delivery.message);
        }
    }
}

void SimServer::enqueue(Client& client, const std::string& message) {
    // The delay is fixed at enqueue time, so a later "fault delay" change leaves frames already
    // queued as they are.
    const auto due = Clock::now() + std::chrono::milliseconds(options_.faults.delayMs);
    PendingFrame frame;
    frame.bytes = message;
    frame.bytes.push_back('\0');
    frame.due = due;
    if (options_.verbose) {
        frame.text = message;
    }
    client.output.push_back(std::move(frame));
    ++client.framesQueued;
    // framesQueued counts real messages only; with garbageEvery 3, each of the 3rd, 6th and 9th
    // messages is followed by one garbage frame with the same due time.
    if (options_.faults.garbageEvery > 0 &&
        client.framesQueued % options_.faults.garbageEvery == 0) {
        PendingFrame garbage;
        garbage.bytes = garbageFrame();
        garbage.due = due;
        garbage.counts = false;
        garbage.text = garbage.bytes;
        client.output.push_back(std::move(garbage));
    }
}

std::string SimServer::garbageFrame() {
    // Each broken frame is terminated, so the next real message arrives intact.
    static constexpr const char* kGarbage[] = {
        "{\"path\": \"/devices/0/outputs/",  // cut-off JSON
        "",                                  // two terminators in a row
        "\xff\xfe\xc3",                      // bytes that are not UTF-8
        "{\"path\": 7, \"data\": true}",     // JSON whose path is not a string
    };
    // garbageKind_ is shared by all clients and cycles through the four entries in turn; the empty
    // entry yields a lone NUL, an empty frame.
    const char* text = kGarbage[garbageKind_++ % std::size(kGarbage)];
    std::string frame(text);
    frame.push_back('\0');
    return frame;
}

void SimServer::readControlInput() {
    char buffer[4096];
    const auto received = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (received < 0) {
        if (errno == EAGAIN || errno == EINTR) {
            return;
        }
        output_("standard input failed: " + errnoText() + "; still serving");
        stdinOpen_ = false;
        return;
    }
    // At end of input, a last line without a newline is still run before standard input is dropped
    // from the poll set.
    if (received == 0) {
        // Run in the background with no terminal: keep serving.
        stdinOpen_ = false;
        if (!controlInput_.empty()) {
            handleControlLine(std::exchange(controlInput_, {}));
        }
        output_("standard input closed; still serving");
        return;
    }
    controlInput_.append(buffer, static_cast<std::size_t>(received));
    std::size_t start = 0;
    // Once "quit" clears running_, any later lines in the same read stay unhandled in
    // controlInput_.
    while (running_) {
        const auto end = controlInput_.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        handleControlLine(controlInput_.substr(start, end - start));
        start = end + 1;
    }
    controlInput_.erase(0, start);
    // A line that grows past the frame limit without a newline is discarded whole.
    if (controlInput_.size() > kMaxFrameBytes) {
        output_("error: control line too long");
        controlInput_.clear();
    }
}

void SimServer::handleControlLine(const std::string& rawLine) {
    std::string line = rawLine;
    // Strips one trailing carriage return so CRLF input works the same as LF.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const auto words = splitWords(line);
    if (words.empty()) {
        return;
    }
    const auto error = runControl(words, line);
    output_(error.empty() ? "ok " + printable(line) : "error: " + error);
}

std::string SimServer::runControl(const std::vector<std::string>& words, const std::string& line) {
    const std::string& verb = words[0];
    if (verb == "set") {
        // The value is everything after the path, spaces included.
        const auto pathStart = line.find("set") + 3;
        const auto pathBegin = line.find_first_not_of(" \t", pathStart);
        const auto pathEnd = pathBegin == std::string::npos ? std::string::npos
                                                            : line.find_first_of(" \t", pathBegin);
        const auto valueBegin = pathEnd == std::string::npos
                                    ? std::string::npos
                                    : line.find_first_not_of(" \t", pathEnd);
        // A path with no value after it, or no path at all, gives the usage text.
        if (valueBegin == std::string::npos) {
            return "usage: set <path> <json value>";
        }
        // With "set /a/b  {\"x\": 1}  ", the path is /a/b and the value is {"x": 1}, with inner
        // spaces kept and the trailing ones trimmed below.
        auto value = line.substr(valueBegin);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.pop_back();
        }
        std::vector<Delivery> out;
        auto error =
            engine_.applyControlSet(line.substr(pathBegin, pathEnd - pathBegin), value, out);
        deliver(out);
        return error;
    }
    if (verb == "talkback" && words.size() == 1) {
        std::vector<Delivery> out;
        auto error = engine_.toggleTalkbackMaster(out);
        deliver(out);
        return error;
    }
    if (verb == "drop" && words.size() == 1) {
        closeAllClients("dropped by control");
        return {};
    }
    // Closes the listener and every client, then schedules the relisten that run performs on
    // port_, the port bound before; "restart 0" listens again on the next turn.
    if (verb == "restart") {
        const auto seconds = words.size() == 2 ? parseSeconds(words[1]) : std::nullopt;
        if (!seconds) {
            return "usage: restart <seconds> (0 to 86400, fractions allowed)";
        }
        stopListening();
        closeAllClients("engine restarting");
        relistenAt_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(*seconds));
        output_("not listening until the restart");
        return {};
    }
    // Each client gets count messages cycling through the monitor messages; count 5 with two
    // messages queues m0, m1, m0, m1, m0, and the delay and garbage faults apply to each.
    if (verb == "flood") {
        const auto count = words.size() == 2 ? parseCount(words[1]) : std::nullopt;
        if (!count || *count > kMaxFloodCount) {
            return "usage: flood <count> (up to " + std::to_string(kMaxFloodCount) + ")";
        }
        const auto messages = engine_.monitorLevelMessages();
        if (messages.empty()) {
            return "this fixture has no monitor output";
        }
        for (auto& [id, client] : clients_) {
            for (std::size_t i = 0; i < *count; ++i) {
                enqueue(client, messages[i % messages.size()]);
            }
        }
        return {};
    }
    if (verb == "fault") {
        // Changes the live settings: later enqueue and writeTo calls see the new value at once.
        auto& faults = options_.faults;
        if (words.size() == 2 && words[1] == "off") {
            faults = FaultSettings{};
            return {};
        }
        auto count = words.size() == 3 ? parseCount(words[2]) : std::nullopt;
        // A number over its cap is treated as missing and gives the usage text; 0 is accepted and
        // turns that one switch off.
        if (count && *count > (words[1] == "delay" ? kMaxDelayMs : kMaxFaultCount)) {
            count.reset();
        }
        if (count && words[1] == "chunk") {
            faults.chunkBytes = *count;
        } else if (count && words[1] == "garbage") {
            faults.garbageEvery = *count;
        } else if (count && words[1] == "delay") {
            faults.delayMs = *count;
        } else if (count && words[1] == "close-after") {
            faults.closeAfter = *count;
        } else {
            return "usage: fault chunk|garbage|delay|close-after <N>, or fault off";
        }
        return {};
    }
    // Ends the loop after this turn; run then closes all clients and the listener.
    if (verb == "quit" && words.size() == 1) {
        running_ = false;
        return {};
    }
    return "unknown control line: " + printable(line) + " (see --help)";
}

}  // namespace fadewell::sim
