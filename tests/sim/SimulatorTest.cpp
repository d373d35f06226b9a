// Drives the real engine simulator process over loopback TCP, as a client of the engine would.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/SimulatorProcess.h"
#include "common/TestSupport.h"

namespace fadewell::test {
namespace {

using Json = nlohmann::json;

// A plain client of the engine protocol: NUL-terminated frames both ways.
class RawClient final {
  public:
    // Opens a blocking TCP socket to the loopback address on the given port. If the socket cannot
    // be made or the connect fails, fd_ ends up -1, which connected() reports; nothing throws.
    // Every later send or read on such a client does nothing.
    explicit RawClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On a failed connect the descriptor is closed here, and fd_ is reset to -1 so that no
        // other member touches it again.
        if (fd_ >= 0 &&
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Copying is disabled because two copies would share one descriptor, and each destructor would
    // close it.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }

    // NUL ends each frame in this protocol, so one terminator is appended to the command. A
    // command that itself contained a NUL would reach the server as two frames.
    void send(std::string_view command) {
        std::string frame(command);
        frame.push_back('\0');
        sendRaw(frame);
    }

    // ::send may write only part of the bytes, so the loop drops what was sent and retries with
    // the rest. It stops quietly on an error or a zero return. MSG_NOSIGNAL turns writing to a
    // connection the server has closed into an error instead of a SIGPIPE that would kill the test
    // process.
    void sendRaw(std::string_view bytes) {
        while (fd_ >= 0 && !bytes.empty()) {
            const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    // The next whole frame, or nothing when the timeout passes or the server closes.
    std::optional<std::string> next(std::chrono::milliseconds timeout = 5s) {
        // The deadline is fixed once, so several partial reads together share one timeout instead
        // of each getting the full timeout.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // A frame already buffered is returned before any new read, because one recv can bring
            // several frames. For example, a buffer of "a\0b\0" returns "a" and keeps "b\0" for
            // the next call.
            if (const auto end = buffer_.find('\0'); end != std::string::npos) {
                std::string frame = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return frame;
            }
            // fill fails on timeout, on a poll error or once the server has closed. Any partial
            // frame stays in buffer_ in case a later call completes it.
            if (!fill(deadline)) {
                return std::nullopt;
            }
        }
    }

    // The next frame parsed as JSON (null when it is missing or not JSON).
    Json nextJson(std::chrono::milliseconds timeout = 5s) {
        // A missing frame gives a null Json. Parsing runs with exceptions off, so text that is not
        // JSON gives a discarded value instead of throwing. Either way, callers' is_object()
        // checks read false.
        const auto frame = next(timeout);
        if (!frame) {
            return Json();
        }
        return Json::parse(*frame, nullptr, false);
    }

    // Pairs one command with whatever frame comes next. This is only the command's answer when no
    // notification or error was already queued for this client, which is why the tests check with
    // nothingElsePending.
    Json request(std::string_view command) {
        send(command);
        return nextJson();
    }

    // True once the server has closed the connection; frames still buffered are dropped.
    bool waitForClose(std::chrono::milliseconds timeout = 5s) {
        // Each pass throws away the buffered bytes, so frames still arriving before the close are
        // ignored. The method returns false only if the deadline passes while the connection is
        // still open.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!closed_) {
            buffer_.clear();
            // When fill fails because recv saw the close, it has already set closed_, so the loop
            // ends and the method returns true rather than false.
            if (!fill(deadline) && !closed_) {
                return false;
            }
        }
        return true;
    }

    bool closed() const { return closed_; }

  private:
    // Performs at most one poll and one recv. The remaining time is truncated to whole
    // milliseconds, so less than 1 ms left counts as expired. A timeout returns false without
    // marking the connection closed.
    bool fill(std::chrono::steady_clock::time_point deadline) {
        if (fd_ < 0 || closed_) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        // At most 64 KiB is taken per call; anything beyond that stays in the socket for the next
        // fill.
        char chunk[65536];
        const auto received = ::recv(fd_, chunk, sizeof chunk, 0);
        // Zero means the peer closed and a negative value means an error. Both set closed_, which
        // is sticky, so every later fill returns false at once.
        if (received <= 0) {
            closed_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(received));
        return true;
    }

    // -1 means no connection. buffer_ holds the bytes received after the last complete frame.
    // closed_ is set once and never cleared.
    int fd_ = -1;
    std::string buffer_;
    bool closed_ = false;
};

// Counts the non-empty runs between slashes, so extra slashes add nothing. For example,
// "/devices/0/MaxSpans/value" gives 4 and "a//b/" gives 2.
std::size_t componentCount(const std::string& path) {
    std::size_t count = 0;
    bool inPiece = false;
    for (const char c : path) {
        if (c == '/') {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            ++count;
        }
    }
    return count;
}

// Each member of the children object must itself be an object whose members are all strings. An
// empty children object passes.
bool allMembersAreStrings(const Json& children) {
    for (const auto& [key, child] : children.items()) {
        if (!child.is_object()) {
            return false;
        }
        for (const auto& [name, value] : child.items()) {
            if (!value.is_string()) {
                return false;
            }
        }
    }
    return true;
}

// Sends `get /Version` and returns whether its answer is the very next message: proof that
// nothing else (a notification, an error) was queued for this client before it.
bool nothingElsePending(RawClient& client) {
    // Returns true only when the answer's path is "/Version". An earlier queued notification or
    // error would be read here as the answer instead, and its path would differ.
    return client.request("get /Version").value("path", "") == "/Version";
}

// This is output 4 of device 0. Tests below expect it to be the Monitor output in the default
// fixture.
constexpr const char* kMonitor = "/devices/0/outputs/4";

// Sends every case in order over a single connection. Each answer must be an object whose path
// matches the case and whose data passes the case's shape check.
TEST(EngineSimulator, AnswersEveryRequestKindWithTheShapesClientsDecode) {
    SimulatorProcess sim;
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());

    // command is what is sent, path is the path the answer must carry, and shape is a check on the
    // answer's "data" member.
    struct Case {
        const char* command;
        const char* path;
        std::function<bool(const Json& data)> shape;
    };
    const auto isBool = [](const Json& data) { return data.is_boolean(); };
    const auto isText = [](const Json& data) { return data.is_string(); };
    // Builds a check that captures n. It passes only when children is an object with exactly n
    // members, each an object whose members are all strings.
    const auto childCount = [](std::size_t n) {
        return [n](const Json& data) {
            return data.contains("children") && data["children"].is_object() &&
                   data["children"].size() == n && allMembersAreStrings(data["children"]);
        };
    };
    // Returns a reference into data, so its result is only read while that answer is alive, inside
    // each check.
    const auto properties = [](const Json& data) -> const Json& { return data["properties"]; };
    // Subscribe answers name the leaf path, so "/TalkbackMaster" is answered as
    // "/TalkbackMaster/value". A get with a trailing slash is answered with the slash removed.
    const Case cases[] = {
        {"subscribe /TalkbackMaster", "/TalkbackMaster/value", isBool},
        {"get /Version", "/Version",
         [](const Json& data) { return data["type"].is_string() && data["value"] == "10.2.1"; }},
        {"get /devices", "/devices", childCount(1)},
        {"get /devices/0", "/devices/0",
         [&](const Json& data) {
             const auto& p = properties(data);
             return p["DeviceHwID"]["value"].is_number_integer() &&
                    p["DeviceOnline"]["value"] == true &&
                    p["DeviceName"]["value"] == "Apollo Twin X (R\xc3\xa9gie)" &&
                    p["MultiUnitOrder"]["value"] == 0 &&
                    p["DeviceTypeID"]["value"] == "Apollo Twin X" &&
                    p["AltMonSelection"]["min"] == 0 && p["AltMonSelection"]["max"] == 2 &&
                    p["AltMonSelection"]["value"] == 0;
         }},
        {"subscribe /TalkbackOn", "/TalkbackOn/value", isBool},
        {"get /devices/0/outputs/", "/devices/0/outputs", childCount(5)},
        {"get /devices/0/inputs/", "/devices/0/inputs", childCount(21)},
        {"get /devices/0/outputs/4", kMonitor,
         [&](const Json& data) { return properties(data)["IOType"]["value"] == "Monitor"; }},
        {"get /devices/0/outputs/1", "/devices/0/outputs/1",
         [&](const Json& data) {
             const auto& source = properties(data)["MixInSource"];
             return properties(data)["IOType"]["value"] == "Cue" && source["value"] == "mon" &&
                    source["values"] == Json({"mon", "cue"});
         }},
        {"get /devices/0/inputs/0", "/devices/0/inputs/0",
         [&](const Json& data) {
             const auto& p = properties(data);
             return p["Mute"]["value"].is_boolean() && p["IOType"]["value"] == "Mic" &&
                    p["IOType"]["values"] == Json({"Mic", "Line"}) &&
                    p["IOType"]["enabled"] == true;
         }},
        {"get /devices/0/inputs/12", "/devices/0/inputs/12",
         [&](const Json& data) { return properties(data)["IOType"]["value"] == "Virtual"; }},
        {"get /devices/0/inputs/2", "/devices/0/inputs/2",
         [&](const Json& data) {
             return properties(data)["Mute"]["value"] == false &&
                    !properties(data).contains("IOType");
         }},
        {"subscribe /devices/0/AltMonSelection/value", "/devices/0/AltMonSelection/value",
         [](const Json& data) { return data.is_number_integer(); }},
        {"subscribe /devices/0/auxs/1/Mute/value", "/devices/0/auxs/1/Mute/value", isBool},
        {"subscribe /devices/0/outputs/4/CRMonitorLevel/value",
         "/devices/0/outputs/4/CRMonitorLevel/value",
         [](const Json& data) { return data.is_number_float() && data == -20.0; }},
        {"subscribe /devices/0/outputs/4/CRMonitorLevelTapered/value",
         "/devices/0/outputs/4/CRMonitorLevelTapered/value",
         [](const Json& data) { return data.is_number() && data > 0.0 && data < 1.0; }},
        {"subscribe /devices/0/outputs/4/MixToMono/value", "/devices/0/outputs/4/MixToMono/value",
         isBool},
        {"subscribe /devices/0/outputs/4/Mute/value", "/devices/0/outputs/4/Mute/value", isBool},
        {"subscribe /devices/0/outputs/1/MixInSource/value",
         "/devices/0/outputs/1/MixInSource/value", isText},
        {"subscribe /devices/0/inputs/12/Mute/value", "/devices/0/inputs/12/Mute/value", isBool},
        {"subscribe /devices/0/inputs/0/IOType/value", "/devices/0/inputs/0/IOType/value", isText},
        {"subscribe /devices/0/inputs/0/IOType/enabled", "/devices/0/inputs/0/IOType/enabled",
         isBool},
        {"get /devices/0/inputs/0/preamps/0/48V/enabled",
         "/devices/0/inputs/0/preamps/0/48V/enabled", isBool},
        {"subscribe /devices/0/inputs/0/preamps/0/48V/value",
         "/devices/0/inputs/0/preamps/0/48V/value", isBool},
        {"get /plugins", "/plugins", childCount(9)},
        {"get /plugins/4", "/plugins/4",
         [&](const Json& data) {
             const auto& p = properties(data);
             return p["Name"]["value"] == "UAD Lexicon 224 Digital Reverb" &&
                    p["Status"]["value"].is_string() && p["Authorized"]["value"] == true &&
                    p["Demoing"]["value"] == false;
         }},
    };
    // SCOPED_TRACE tags each failure with its command. The ASSERT stops the test before data is
    // read from an answer that is not an object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Json answer = client.request(c.command);
        ASSERT_TRUE(answer.is_object()) << answer;
        EXPECT_EQ(answer.value("path", ""), c.path);
        EXPECT_TRUE(c.shape(answer["data"])) << answer;
    }
    // After the last command is recorded, the number of received frames must equal the number of
    // cases. This shows each command arrived as exactly one frame.
    EXPECT_TRUE(sim.waitForFrame("get /plugins/4"));
    EXPECT_EQ(sim.frames().size(), std::size(cases));
}

// Uses a fixture with two units. The list index of a device and the index used in deeper paths are
// assigned differently.
TEST(EngineSimulator, ListPositionsForDevicesButMultiUnitOrderBelowThem) {
    SimulatorProcess sim("apollo-x8-two-units");
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());

    EXPECT_EQ(client.request("get /devices")["data"]["children"].size(), 2u);
    // Listed first: the unit with MultiUnitOrder 1.
    const Json first = client.request("get /devices/0");
    EXPECT_EQ(first["path"], "/devices/0");
    EXPECT_EQ(first["data"]["properties"]["MultiUnitOrder"]["value"], 1);
    const Json second = client.request("get /devices/1");
    EXPECT_EQ(second["path"], "/devices/1");
    EXPECT_EQ(second["data"]["properties"]["MultiUnitOrder"]["value"], 0);

    // Deeper paths name units by MultiUnitOrder: unit 0 has the monitor (13 outputs).
    const Json unit0 = client.request("get /devices/0/outputs/");
    EXPECT_EQ(unit0["path"], "/devices/0/outputs");
    EXPECT_EQ(unit0["data"]["children"].size(), 13u);
    EXPECT_EQ(client.request("get /devices/1/outputs/")["data"]["children"].size(), 12u);
    EXPECT_EQ(client.request("get /devices/0/outputs/12")["data"]["properties"]["IOType"]["value"],
              "Monitor");
    EXPECT_EQ(client.request("subscribe /devices/0/outputs/12/CRMonitorLevel/value")["data"],
              -20.0);
    // Unit index 1 has no output 12, and index 2 exists neither as a device nor in deeper paths,
    // so all three requests are answered with "/error".
    EXPECT_EQ(client.request("get /devices/1/outputs/12")["path"], "/error");
    EXPECT_EQ(client.request("get /devices/2/outputs/")["path"], "/error");
    EXPECT_EQ(client.request("get /devices/2")["path"], "/error");
}

// Uses two independent connections subscribed to the monitor's Mute value. Notifications are
// checked both when they arrive and when they are absent.
TEST(EngineSimulator, ChangesReachEverySubscriberUntilUnsubscribed) {
    SimulatorProcess sim;
    RawClient a(sim.port());
    RawClient b(sim.port());
    ASSERT_TRUE(a.connected() && b.connected());
    const std::string mute = std::string(kMonitor) + "/Mute/value";

    // A subscribe is answered with the current value, here false.
    EXPECT_EQ(a.request("subscribe " + mute)["data"], false);
    EXPECT_EQ(b.request("subscribe " + mute)["data"], false);

    // The setting client also receives the report, since it is subscribed too. The trailing slash
    // before the value is accepted.
    a.send("set " + mute + "/ true");
    for (auto* client : {&a, &b}) {
        const Json report = client->nextJson();
        EXPECT_EQ(report["path"], mute);
        EXPECT_EQ(report["data"], true);
    }

    // A set that changes nothing is not reported.
    a.send("set " + mute + "/ true");
    // A second report would arrive ahead of the /Version answer and make this check fail.
    EXPECT_TRUE(nothingElsePending(a));

    b.send("unsubscribe " + mute);
    // Different connections: make sure the unsubscribe is through before the next set.
    ASSERT_TRUE(nothingElsePending(b));
    // The same set without the trailing slash is also accepted. This time it really changes the
    // value, so a gets a report.
    a.send("set " + mute + " false");
    EXPECT_EQ(a.nextJson()["data"], false);
    // b unsubscribed, so its next frame is the /Version answer and not the report.
    EXPECT_TRUE(nothingElsePending(b));

    // The front panel reaches subscribers too.
    ASSERT_TRUE(sim.control("set " + mute + " true")) << sim.lastControlAnswer();
    // The control-input set changes the value from false to true, so a receives a report.
    EXPECT_EQ(a.nextJson()["data"], true);
    EXPECT_TRUE(nothingElsePending(b));

    // A client that goes away leaves the others subscribed.
    auto leaving = std::make_unique<RawClient>(sim.port());
    ASSERT_TRUE(leaving->connected());
    for (auto* client : {&a, &b, leaving.get()}) {
        // Subscribes all three clients, including the one about to leave. Each subscribe is
        // answered with the current value, false.
        EXPECT_EQ(client->request("subscribe /TalkbackMaster")["data"], false);
    }
    // Destroying the client closes its socket.
    leaving.reset();
    // Waiting for the server's log line ensures the disconnect has been handled before the
    // talkback change is broadcast. This keeps the check from racing the close.
    ASSERT_TRUE(sim.waitForLine("client 3 closed: disconnected"));
    // The talkback control command turns TalkbackMaster from false to true, and both remaining
    // clients are expected to see it.
    ASSERT_TRUE(sim.control("talkback"));
    for (auto* client : {&a, &b}) {
        const Json report = client->nextJson();
        EXPECT_EQ(report["path"], "/TalkbackMaster/value");
        EXPECT_EQ(report["data"], true);
    }
}

// The decibel level and its tapered position are linked: setting either one reports both.
TEST(EngineSimulator, MonitorLevelAndTaperFollowEachOther) {
    SimulatorProcess sim;
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());
    const std::string level = std::string(kMonitor) + "/CRMonitorLevel/value";
    const std::string tapered = std::string(kMonitor) + "/CRMonitorLevelTapered/value";
    // The subscribe answers are read and dropped here, so later reads see only set reports.
    client.request("subscribe " + level);
    client.request("subscribe " + tapered);

    // Reads both reports of one set, in either order.
    const auto setAndRead = [&](const std::string& command) {
        client.send(command);
        std::optional<double> db;
        std::optional<double> position;
        for (int i = 0; i < 2; ++i) {
            const Json report = client.nextJson();
            if (report["path"] == level) {
                db = report["data"].get<double>();
            } else if (report["path"] == tapered) {
                position = report["data"].get<double>();
            }
        }
        return std::pair(db, position);
    };

    // Starts below any allowed level, so the first position passes the strictly-increasing check.
    double previous = -1000.0;
    // The positions rise, so each level must be strictly higher than the last and stay within -96
    // to 0 dB. Position 1.0 must land exactly on 0 dB, which is checked after the loop.
    for (const char* position : {"0.0", "0.05", "0.1", "0.25", "0.5", "0.75", "1.0"}) {
        SCOPED_TRACE(position);
        const auto [db, taper] = setAndRead("set " + tapered + " " + position);
        ASSERT_TRUE(db && taper);
        EXPECT_DOUBLE_EQ(*taper, std::strtod(position, nullptr));
        EXPECT_GT(*db, previous);
        EXPECT_GE(*db, -96.0);
        EXPECT_LE(*db, 0.0);
        previous = *db;
    }
    EXPECT_EQ(previous, 0.0);

    // Decibels drive the taper as well, clamped to -96 … 0 dB.
    struct Case {
        const char* decibels;
        double expectedDb;
        double minTaper;
        double maxTaper;
    };
    // 6.0 dB is clamped to 0, which gives taper 1. -200 dB is clamped to -96, which gives taper 0.
    // -60 dB must land near 0.1.
    const Case cases[] = {
        {"-20.0", -20.0, 0.1, 0.5},
        {"6.0", 0.0, 1.0, 1.0},
        {"-200.0", -96.0, 0.0, 0.0},
        {"-60.0", -60.0, 0.09, 0.11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decibels);
        const auto [db, taper] = setAndRead("set " + level + "/ " + c.decibels);
        ASSERT_TRUE(db && taper);
        EXPECT_DOUBLE_EQ(*db, c.expectedDb);
        EXPECT_GE(*taper, c.minTaper);
        EXPECT_LE(*taper, c.maxTaper);
    }

    // The two directions agree: a taper position read back through its decibel level.
    for (const char* position : {"0.05", "0.3", "0.8"}) {
        SCOPED_TRACE(position);
        const auto [db, taper] = setAndRead("set " + tapered + " " + position);
        ASSERT_TRUE(db && taper);
        setAndRead("set " + tapered + " 1.0");
        // Json(*db).dump() writes the level as JSON number text. Setting it must bring the taper
        // back to within 1e-6 of the first position.
        const auto [db2, taper2] = setAndRead("set " + level + "/ " + Json(*db).dump());
        ASSERT_TRUE(taper2);
        EXPECT_NEAR(*taper2, *taper, 1e-6);
    }
}

// Each set is sent as text. The stored value must keep the JSON kind of the property (boolean,
// integer or string), and invalid text must be rejected.
TEST(EngineSimulator, SetValuesKeepTheirJsonType) {
    SimulatorProcess sim;
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());

    struct Case {
        const char* path;
        const char* text;
        Json expected;  // null: rejected, and the value stays as it was
    };
    // Cases run in order on one simulator, so each starts from the value the previous case left.
    // For example, "5" is clamped to 2, which equals the 2 set just before it.
    const Case cases[] = {
        {"/devices/0/outputs/4/MixToMono/value", "true", true},
        {"/devices/0/outputs/4/MixToMono/value", "0", false},
        {"/devices/0/outputs/4/MixToMono/value", "maybe", Json()},
        {"/devices/0/AltMonSelection/value", "2", 2},
        {"/devices/0/AltMonSelection/value", "5", 2},  // clamped to max 2, unchanged
        {"/devices/0/AltMonSelection/value", "1.5", Json()},
        {"/devices/0/inputs/0/IOType/value", "Line", "Line"},
        {"/devices/0/inputs/0/IOType/value", "Guitar", Json()},
        {"/devices/0/outputs/1/MixInSource/value", "cue", "cue"},
        {"/devices/0/inputs/0/preamps/0/48V/value", "banana", Json()},
        {"/devices/0/inputs/0/preamps/0/48V/value", "true", true},
        {"/TalkbackOn/value", "true", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.text);
        // The current value is kept to compare against after a rejected set.
        const Json before = client.request(std::string("get ") + c.path)["data"];
        // A successful set sends nothing to this unsubscribed client, while a rejected one sends
        // an error. So the frame read next is either that error or the get's answer.
        client.send(std::string("set ") + c.path + "/ " + c.text);
        const Json after = client.request(std::string("get ") + c.path);
        if (c.expected.is_null()) {
            // The rejection comes first, then the unchanged value.
            EXPECT_EQ(after["path"], "/error") << after;
            EXPECT_EQ(client.nextJson()["data"], before);
        } else {
            EXPECT_EQ(after["path"], c.path);
            EXPECT_EQ(after["data"], c.expected);
            // Same kind of JSON value (signed and unsigned integers alike).
            EXPECT_EQ(after["data"].is_boolean(), c.expected.is_boolean());
            EXPECT_EQ(after["data"].is_number_integer(), c.expected.is_number_integer());
            EXPECT_EQ(after["data"].is_string(), c.expected.is_string());
        }
    }
}

// MaxSpans answers every set, and the surround-style sets that follow are accepted without any
// answer.
TEST(EngineSimulator, MaxSpansIsAnsweredAndSurroundCommandsAreAccepted) {
    SimulatorProcess sim;
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());

    // The answer echoes the path, and its data is the string "2" although the command gave a
    // number.
    const Json spans = client.request("set /devices/0/MaxSpans/value 2");
    EXPECT_EQ(spans["path"], "/devices/0/MaxSpans/value");
    // Exactly 4 components means the echoed path has no extra or doubled slashes.
    EXPECT_EQ(componentCount(spans["path"]), 4u);
    EXPECT_EQ(spans["data"], "2");
    // Answered again when nothing changes: the answer is what the set-up waits for.
    EXPECT_EQ(client.request("set /devices/0/MaxSpans/value 2")["path"],
              "/devices/0/MaxSpans/value");

    // Mixes property paths with and without the /value suffix, and numeric text such as "1" for
    // boolean properties. None of these sets should be rejected.
    const char* const commands[] = {
        "set /devices/0/inputs/12/Mute true",
        "set /devices/0/inputs/12/Stereo true",
        "set /devices/0/inputs/12/FaderLevel 0",
        "set /devices/0/inputs/12/Pan -1.0",
        "set /devices/0/inputs/12/Pan2 1.0",
        "set /devices/0/outputs/1/MixInSource/value cue",
        "set /devices/0/inputs/20/sends/3/Bypass/value 1",
        "set /devices/0/inputs/20/sends/3/GainTapered/value 0",
        "set /devices/0/inputs/12/sends/3/Gain/value -12.0",
        "set /devices/0/inputs/12/sends/3/Bypass/value false",
        "get /devices/0/outputs/4/CRMonitorLevel/value",
        "get /devices/0/outputs/4/Mute/value",
    };
    // All commands are sent back to back without reading. Accepted sets produce no frame, so the
    // first two frames must be the two gets' answers.
    for (const char* command : commands) {
        client.send(command);
    }
    // Only the two gets answer; no set was rejected.
    EXPECT_EQ(client.nextJson()["path"], "/devices/0/outputs/4/CRMonitorLevel/value");
    EXPECT_EQ(client.nextJson()["path"], "/devices/0/outputs/4/Mute/value");
    EXPECT_TRUE(nothingElsePending(client));

    // Reading back shows that the sets without /value took effect.
    EXPECT_EQ(client.request("get /devices/0/inputs/12/Stereo/value")["data"], true);
    EXPECT_EQ(client.request("get /devices/0/inputs/12/Pan/value")["data"], -1.0);
    EXPECT_EQ(client.request("get /devices/0/inputs/20/sends/3/Bypass/value")["data"], true);
    EXPECT_EQ(client.request("get /devices/0/inputs/12/sends/3/Gain/value")["data"], -12.0);

    // The x4's presets route cues to line outputs.
    SimulatorProcess x4("apollo-x4");
    RawClient x4Client(x4.port());
    ASSERT_TRUE(x4Client.connected());
    // The x4 fixture runs as a second simulator with its own port. It echoes the MaxSpans value in
    // the same way.
    EXPECT_EQ(x4Client.request("set /devices/0/MaxSpans/value 4")["data"], "4");
    x4Client.send("set /devices/0/outputs/14/OutputDestination/value Line 1-2");
    EXPECT_EQ(x4Client.request("get /devices/0/outputs/14/OutputDestination/value")["data"],
              "Line 1-2");
}

// Each fixture runs in its own simulator, created and ended on each pass of the loop.
TEST(EngineSimulator, PluginListsAndReplies) {
    struct Case {
        const char* fixture;
        std::size_t count;
        bool noDevices;
    };
    // The fixture without devices lists 5 plugins, each with the no-devices status. The twin-x
    // fixture lists 9 plugins, none with that status.
    const Case cases[] = {{"apollo-twin-x", 9, false}, {"no-uad2-devices", 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        SimulatorProcess sim(c.fixture);
        RawClient client(sim.port());
        ASSERT_TRUE(client.connected());
        const Json list = client.request("get /plugins");
        ASSERT_EQ(list["path"], "/plugins");
        ASSERT_EQ(list["data"]["children"].size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            const Json plugin = client.request("get /plugins/" + std::to_string(i));
            EXPECT_EQ(plugin["path"], "/plugins/" + std::to_string(i));
            const Json& p = plugin["data"]["properties"];
            EXPECT_TRUE(p["Name"]["value"].is_string());
            EXPECT_TRUE(p["Authorized"]["value"].is_boolean());
            EXPECT_TRUE(p["Demoing"]["value"].is_boolean());
            // The status comparison yields a boolean, which must match whether the fixture has no
            // devices.
            EXPECT_EQ(p["Status"]["value"] == "No UAD-2 devices found", c.noDevices);
        }
        // The first index past the list, equal to count, is answered with an error.
        EXPECT_EQ(client.request("get /plugins/" + std::to_string(c.count))["path"], "/error");
    }
}

// Starts each fixture and checks its device count and, when it has devices, the online flag and
// type of the first one.
TEST(EngineSimulator, EveryFixtureServesItsDevices) {
    struct Case {
        const char* fixture;
        std::size_t devices;
        bool firstOnline;
        const char* firstType;
    };
    // The fixture without devices reports 0, so the per-device checks are skipped and its other
    // fields are not read.
    const Case cases[] = {
        {"apollo-twin-x", 1, true, "Apollo Twin X"},
        {"apollo-x4", 1, true, "Apollo x4"},
        {"apollo-x8-two-units", 2, true, "Apollo x8"},
        {"unsupported-model", 1, true, "Apollo Twin USB"},
        {"all-offline", 2, false, "Apollo x6"},
        {"no-uad2-devices", 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        SimulatorProcess sim(c.fixture);
        RawClient client(sim.port());
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.request("get /Version")["data"]["value"].is_string(), true);
        EXPECT_EQ(client.request("get /devices")["data"]["children"].size(), c.devices);
        if (c.devices > 0) {
            const Json device = client.request("get /devices/0");
            const Json& p = device["data"]["properties"];
            EXPECT_EQ(p["DeviceOnline"]["value"], c.firstOnline);
            EXPECT_EQ(p["DeviceTypeID"]["value"], c.firstType);
        }
    }
}

TEST(EngineSimulator, MalformedCommandsAreRejectedAndTheServerCarriesOn) {
    SimulatorProcess sim;
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());
    // Covers an empty frame, an unknown verb, a missing path, a path without a leading slash, an
    // index with a leading zero, an index out of range, a path with an extra component, an unknown
    // property, a set without a value, a set on a non-property node, a value in invalid UTF-8 and
    // a non-ASCII path.
    const char* const commands[] = {
        "",
        "bogus /devices",
        "get",
        "get devices",
        "get /devices/07",
        "get /devices/0/outputs/99",
        "get /devices/0/outputs/4/Mute/value/extra",
        "subscribe /devices/0/outputs/4/Nothing/value",
        "set /devices/0/outputs/4/Mute/value",
        "set /devices/0/outputs/4 true",
        "set /devices/0/outputs/4/Mute/value \xff\xfe",
        "get /devices/\xc3\xa9",
    };
    // The loop pairs each request with the next frame. It needs exactly one error answer per
    // command, each carrying a string under data.error.
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const Json answer = client.request(command);
        EXPECT_EQ(answer.value("path", ""), "/error") << answer;
        EXPECT_EQ(answer["data"]["error"].is_string(), true);
    }
    // An unsubscribe of something never subscribed is only noted.
    client.send("unsubscribe /devices/0/inputs/12/preamps/0/48V/value");
    EXPECT_TRUE(nothingElsePending(client));
    // The server must have recorded the out-of-range get as a received frame, even though it
    // rejected it.
    EXPECT_TRUE(sim.waitForFrame("get /devices/0/outputs/99"));

    // line is sent on the simulator's control input, and ok is the result control() is expected to
    // return.
    struct ControlCase {
        const char* line;
        bool ok;
    };
    // Every line except "fault off" must fail. Whether it fails or succeeds, each must leave a
    // non-empty answer.
    const ControlCase controls[] = {
        {"bogus", false},          {"set /devices/0/outputs/4/Mute/value", false},
        {"set /nothing 1", false}, {"restart soon", false},
        {"flood -1", false},       {"fault chunk", false},
        {"fault wobble 3", false}, {"fault off", true},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(sim.control(c.line), c.ok) << sim.lastControlAnswer();
        EXPECT_FALSE(sim.lastControlAnswer().empty());
    }
    // Control-input errors must send nothing to TCP clients.
    EXPECT_TRUE(nothingElsePending(client));
}

TEST(EngineSimulator, RestartComesBackOnTheSamePort) {
    SimulatorProcess sim;
    RawClient before(sim.port());
    ASSERT_TRUE(before.connected());
    // The value is set before the restart so the test can later show it survived.
    before.send("set /devices/0/outputs/4/Mute/value/ true");
    // A rejected set would queue an error ahead of the /Version answer, so this also shows the set
    // was accepted.
    EXPECT_TRUE(nothingElsePending(before));

    // The restart control command must close the existing connection, which is checked next.
    ASSERT_TRUE(sim.control("restart 0.3")) << sim.lastControlAnswer();
    EXPECT_TRUE(before.waitForClose());

    std::unique_ptr<RawClient> after;
    // Each attempt builds a fresh client, because connects are refused until the server listens
    // again. Attempts are bounded by 10 seconds.
    ASSERT_TRUE(waitUntil(
        [&] {
            after = std::make_unique<RawClient>(sim.port());
            return after->connected();
        },
        10s));
    // The server logs its listening address again after the restart, and that address must be the
    // same as before.
    EXPECT_TRUE(sim.waitForLine("listening on " + sim.address(), 2));
    EXPECT_EQ(after->request("get /Version")["path"], "/Version");
    // The restarted engine still knows what was set before.
    EXPECT_EQ(after->request("get /devices/0/outputs/4/Mute/value")["data"], true);
}

// With the --chunk option the server writes its replies in pieces, and the client must join them
// back into frames.
TEST(EngineSimulator, ChunkedDeliveryStillYieldsWholeFrames) {
    SimulatorProcess sim("apollo-twin-x", {"--chunk", "3"});
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());
    // All 21 requests are sent before any reply is read. The answers must come back whole and in
    // request order.
    for (int i = 0; i < 21; ++i) {
        client.send("get /devices/0/inputs/" + std::to_string(i));
    }
    for (int i = 0; i < 21; ++i) {
        const Json answer = client.nextJson();
        ASSERT_TRUE(answer.is_object()) << "answer " << i;
        EXPECT_EQ(answer["path"], "/devices/0/inputs/" + std::to_string(i));
    }
    // Switched at run time too, with a piece size of one byte.
    ASSERT_TRUE(sim.control("fault chunk 1"));
    // The device name contains a two-byte UTF-8 character. With one-byte pieces it is split across
    // writes, yet the frame must still arrive whole.
    EXPECT_EQ(client.request("get /devices/0")["data"]["properties"]["DeviceName"]["value"],
              "Apollo Twin X (R\xc3\xa9gie)");
}

TEST(EngineSimulator, CloseAfterEndsConnectionsAfterThatManyFrames) {
    SimulatorProcess sim;
    // The fault is switched on before the client connects. The client then gets two answers and
    // its third request gets none.
    ASSERT_TRUE(sim.control("fault close-after 2"));
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());
    client.send("get /Version");
    client.send("get /devices");
    client.send("get /devices/0");
    EXPECT_EQ(client.nextJson()["path"], "/Version");
    EXPECT_EQ(client.nextJson()["path"], "/devices");
    // next gives up here because the server closed, not because of a timeout, and closed()
    // confirms this.
    EXPECT_FALSE(client.next().has_value());
    EXPECT_TRUE(client.closed());

    // Once the fault is off, a new connection serves more than two requests.
    ASSERT_TRUE(sim.control("fault off"));
    RawClient next(sim.port());
    ASSERT_TRUE(next.connected());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(next.request("get /Version")["path"], "/Version");
    }
}

TEST(EngineSimulator, GarbageAndDelayLeaveRealFramesIntact) {
    // With --garbage the server mixes broken frames in with the real replies, and --delay-ms slows
    // each reply.
    SimulatorProcess sim("apollo-twin-x", {"--garbage", "2", "--delay-ms", "20"});
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());
    // i % 5 cycles through outputs 0 to 4, so 8 requests ask for outputs 0, 1, 2, 3, 4, 0, 1, 2.
    for (int i = 0; i < 8; ++i) {
        client.send("get /devices/0/outputs/" + std::to_string(i % 5));
    }
    std::vector<std::string> paths;
    std::size_t broken = 0;
    // A frame that is not JSON, or has no string path, counts as broken. The ASSERT ends the test
    // if frames stop coming, instead of looping forever.
    while (paths.size() < 8) {
        const auto frame = client.next();
        ASSERT_TRUE(frame.has_value());
        const Json json = Json::parse(*frame, nullptr, false);
        if (json.is_object() && json.contains("path") && json["path"].is_string()) {
            paths.push_back(json["path"]);
        } else {
            ++broken;
        }
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(paths[i], "/devices/0/outputs/" + std::to_string(i % 5));
    }
    // One broken frame after every second real one; the last follows the eighth answer.
    EXPECT_EQ(broken, 3u);
    // The parse that can throw runs only when the parse with exceptions off did not fail. The
    // trailing frame must either fail to parse or carry no string path.
    const auto last = client.next();
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(Json::parse(*last, nullptr, false).is_discarded() ||
                !Json::parse(*last)["path"].is_string());
}

// Both clients receive the control-side flood and drop, and the server keeps accepting connections
// afterwards.
TEST(EngineSimulator, DropAndFloodReachEveryClient) {
    SimulatorProcess sim;
    RawClient a(sim.port());
    RawClient b(sim.port());
    ASSERT_TRUE(a.connected() && b.connected());
    // Both connections are accepted before the flood is sent.
    EXPECT_EQ(a.request("get /Version")["path"], "/Version");
    EXPECT_EQ(b.request("get /Version")["path"], "/Version");

    // Flood messages go to both clients even though neither subscribed. Each must be a
    // CRMonitorLevel or tapered report for the monitor.
    ASSERT_TRUE(sim.control("flood 500"));
    for (auto* client : {&a, &b}) {
        for (int i = 0; i < 500; ++i) {
            const Json message = client->nextJson();
            ASSERT_TRUE(message.is_object()) << "message " << i;
            const std::string path = message["path"];
            ASSERT_TRUE(path == std::string(kMonitor) + "/CRMonitorLevelTapered/value" ||
                        path == std::string(kMonitor) + "/CRMonitorLevel/value")
                << path;
        }
        // After the 500 messages, nothing else may be queued ahead of the /Version answer.
        EXPECT_TRUE(nothingElsePending(*client));
    }

    // The drop control command closes every client connection. A new client must still get an
    // answer.
    ASSERT_TRUE(sim.control("drop"));
    EXPECT_TRUE(a.waitForClose());
    EXPECT_TRUE(b.waitForClose());
    RawClient again(sim.port());
    EXPECT_EQ(again.request("get /Version")["path"], "/Version");
}

TEST(EngineSimulator, LogsAndRecordsEveryReceivedFrame) {
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array.
    char folder[] = "/tmp/fadewell-sim-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path record = std::filesystem::path(folder) / "frames.txt";
    {
        SimulatorProcess sim("apollo-twin-x", {"--record", record.string(), "--verbose"});
        RawClient client(sim.port());
        ASSERT_TRUE(client.connected());
        // The first piece holds one whole frame and the start of a second. sizeof - 1 leaves out
        // the literal's own terminator, and the length-taking string constructor keeps the
        // embedded NUL.
        const char firstPiece[] = "subscribe /TalkbackMaster\0get /Ver";
        client.sendRaw(std::string(firstPiece, sizeof firstPiece - 1));
        // The explicit length of 5 keeps the NUL that ends "get /Version".
        client.sendRaw(std::string("sion\0", 5));
        // The server must join the split frame, so it records exactly two frames.
        ASSERT_TRUE(sim.waitForFrames(2));
        EXPECT_EQ(sim.frames(),
                  (std::vector<std::string>{"subscribe /TalkbackMaster", "get /Version"}));
        // With --verbose the server logs each frame it sends, tagged with the client number.
        EXPECT_TRUE(sim.waitForLine("send 1 {\"path\":\"/TalkbackMaster/value\",\"data\":false}"));
        // Clearing the in-memory list must leave the record file untouched, which is checked after
        // the block.
        sim.clearFrames();
        EXPECT_TRUE(sim.frames().empty());
    }
    // The file is read after the simulator object has gone out of scope at the end of the block.
    std::ifstream file(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"subscribe /TalkbackMaster", "get /Version"}));
    // Deletes the temporary folder together with the record file.
    std::filesystem::remove_all(folder);
}

TEST(EngineSimulator, EndOfControlInputKeepsServingAndQuitEnds) {
    // Once its control input is closed, the simulator logs that it is still serving and keeps
    // answering clients.
    SimulatorProcess background;
    background.closeControlInput();
    EXPECT_TRUE(background.waitForLine("standard input closed; still serving"));
    RawClient client(background.port());
    EXPECT_EQ(client.request("get /Version")["path"], "/Version");

    SimulatorProcess sim;
    // After the quit control command the process exits and its port no longer accepts connections.
    ASSERT_TRUE(sim.control("quit"));
    EXPECT_TRUE(sim.waitForExit());
    EXPECT_FALSE(RawClient(sim.port()).connected());
}

// A simulator whose standard output nobody reads blocks as soon as the pipe is full; SIGTERM
// still ends it, cleanly.
TEST(SimulatorStop, SigtermEndsASimulatorWhoseLogNobodyReads) {
    // The test starts the simulator by hand with fork and exec, so that nothing reads its standard
    // output.
    int output[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends from crossing exec. dup2 clears that flag on the copy it
    // makes, so the child's standard output stays open.
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        // Port 0 lets the system pick a port, and the chosen port is read from the first log line.
        // _exit(127) ends the child if execv fails, so test code never runs twice.
        const char* argv[] = {FADEWELL_BIN_DIR "/fadewell-engine-sim", "--port", "0", nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(output[1]);
    std::string first;
    // The pipe is read one byte at a time up to the first newline, so no log output beyond that
    // line is taken from the pipe.
    for (char c = 0; ::read(output[0], &c, 1) == 1 && c != '\n';) {
        first += c;
    }
    ASSERT_TRUE(first.starts_with("listening on 127.0.0.1:")) << first;
    // The port is the text after the last colon of the listening line.
    const auto port = static_cast<std::uint16_t>(std::stoi(first.substr(first.rfind(':') + 1)));

    // Every frame it receives is a log line: enough of them fill the pipe.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string frames;
    // Builds 5000 frames of 13 bytes each, 65,000 bytes in all, to be written in one send call.
    for (int i = 0; i < 5000; ++i) {
        frames += "get /Version";
        frames += '\0';
    }
    // The send runs on its own thread because it blocks once the simulator stops reading.
    // Meanwhile the main thread watches the pipe.
    std::thread sender([&] {
        // Ends when the simulator stops reading and then goes away.
        [[maybe_unused]] const auto sent =
            ::send(client, frames.data(), frames.size(), MSG_NOSIGNAL);
    });
    // FIONREAD reports the bytes waiting in the pipe. The wait ends once at least 60000 bytes sit
    // unread.
    const bool full = waitUntil([&] {
        int queued = 0;
        ::ioctl(output[0], FIONREAD, &queued);
        return queued >= 60000;
    });
    ASSERT_TRUE(full) << "the simulator's log never filled its pipe";

    ::kill(pid, SIGTERM);
    int status = -1;
    const bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::shutdown(client, SHUT_RDWR);
    sender.join();
    ::close(client);
    ::close(output[0]);
    // The assertions come after all cleanup, so a failure still leaves no child, thread or
    // descriptor behind.
    ASSERT_TRUE(ended) << "SIGTERM did not end the blocked simulator";
    // A clean end means a normal exit with status 0, not death by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace fadewell::test
