/*
 * Drives an EngineLink against a LoopbackServer on the loopback interface and checks what reaches
 * the server, what the link logs and which connection events it reports. The fixture builds the
 * link with callbacks that record incoming messages and connected/disconnected events under one
 * mutex. Each test then calls connectToEngine and waits on server frames or log lines, because the
 * link works on its own threads. The test stops, closes or pauses the server to force refused
 * connects, dropped connections and full socket buffers, and every new connection must open with a
 * TalkbackMaster subscription followed by a version request. EngineAddress parsing is covered by a
 * table at the end.
 */
#include "engine/EngineLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "common/TestSupport.h"
#include "engine/LoopbackServer.h"

namespace fadewell {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::CapturingLog;
using test::LoopbackServer;
using test::waitUntil;

// Upper bound for each wait; a passing wait returns as soon as its condition holds, so only a
// failing run waits the full time.
constexpr auto patience = 10s;
// The two frames the link sends first on each connection, in this order.
const std::vector<std::string> greeting = {"subscribe /TalkbackMaster", "get /Version"};
const std::string reconnectLine = "Connection error. Trying to reconnect";

// True when `expected` appears as consecutive lines of `lines`.
bool containsRun(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    // std::search finds the first place where expected occurs as a contiguous block. An empty
    // expected list matches at begin, so it counts as found whenever lines is non-empty.
    return std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) != lines.end();
}

class EngineLinkTest : public ::testing::Test {
  protected:
    // A short connect timeout and a 50 ms reconnect sleep let several retry cycles fit inside
    // patience; every other LinkTiming field keeps its default.
    static LinkTiming fastTiming() {
        LinkTiming timing;
        timing.connectTimeout = 2s;
        timing.reconnectSleep = 50ms;
        return timing;
    }

    // Replaces any earlier link. The message and connection callbacks run on the link's threads,
    // so they append under mutex, and tests read copies through receivedMessages and events.
    EngineLink& makeLink(LinkTiming timing = fastTiming()) {
        link = std::make_unique<EngineLink>(
            EngineAddress{"127.0.0.1", server.port()}, capture.log(),
            [this](std::string message) {
                std::lock_guard lock(mutex);
                messages.push_back(std::move(message));
            },
            timing);
        // Every test installs this handler before calling connectToEngine, so the first connected
        // event is recorded.
        link->setConnectionHandler([this](bool connected) {
            std::lock_guard lock(mutex);
            connectionEvents.push_back(connected);
        });
        return *link;
    }

    // Returns a copy, so a test can inspect it while the callbacks keep appending.
    std::vector<std::string> receivedMessages() {
        std::lock_guard lock(mutex);
        return messages;
    }
    std::vector<bool> events() {
        std::lock_guard lock(mutex);
        return connectionEvents;
    }

    // Members are destroyed in reverse order: capture is first here, so its Log outlives both the
    // server and the link that writes to it.
    CapturingLog capture;
    LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> messages;
    std::vector<bool> connectionEvents;
    std::unique_ptr<EngineLink> link;  // last: stops before what its callbacks touch
};

TEST_F(EngineLinkTest, FirstFramesAfterConnectAreSubscribeThenVersion) {
    auto& engine = makeLink();
    engine.connectToEngine();
    // The first frames are compared as a whole list, so nothing may reach the server before the
    // greeting.
    ASSERT_TRUE(server.waitForFrames(2, patience));
    EXPECT_EQ(server.frames(), greeting);
    EXPECT_TRUE(waitUntil([&] { return engine.connectedToServer(); }, patience));
    // The frame can reach the server before the link logs it.
    ASSERT_TRUE(capture.waitFor("Sent message: get /Version\0"s, patience));
    // In the captured log each logged entry is preceded by an empty line, so each expected run
    // starts with "". The sent-message lines keep the trailing NUL terminator, which the "s"
    // literals preserve.
    EXPECT_TRUE(containsRun(capture.lines(), {"", "Connected to server"}));
    EXPECT_TRUE(containsRun(capture.lines(), {"", "Sent message: subscribe /TalkbackMaster\0"s}));
    EXPECT_TRUE(containsRun(capture.lines(), {"", "Sent message: get /Version\0"s}));

    // Connecting again while connected changes nothing.
    engine.connectToEngine();
    // The second connectToEngine must not open another connection: after the next command the
    // server still counts one accept, and there is only one connected event.
    engine.sendCommand("get /devices");
    ASSERT_TRUE(server.waitForFrames(3, patience));
    EXPECT_EQ(server.frames().back(), "get /devices");
    EXPECT_EQ(server.acceptedCount(), 1u);
    EXPECT_TRUE(waitUntil([&] { return events() == std::vector<bool>{true}; }, patience));
}

// With the listener closed every attempt is refused. Waiting for two reconnect lines shows the
// link keeps retrying instead of stopping after one failure, and refused attempts report no
// connection event.
TEST_F(EngineLinkTest, RetriesWhileEngineIsAbsentThenGreetsFirst) {
    server.stopListening();
    auto& engine = makeLink();
    engine.connectToEngine();
    ASSERT_TRUE(capture.waitFor(reconnectLine, patience, 2));
    // After each failure the log holds the error name and then the reconnect line.
    EXPECT_TRUE(containsRun(capture.lines(), {"", "connectionRefused", "", reconnectLine}));
    EXPECT_FALSE(engine.connectedToServer());
    EXPECT_TRUE(events().empty());

    // Once the server listens again, the next retry connects and the greeting arrives as the first
    // two frames.
    server.listenAgain();
    ASSERT_TRUE(server.waitForFrames(2, patience));
    EXPECT_EQ(server.frames(), greeting);
    EXPECT_TRUE(waitUntil([&] { return events() == std::vector<bool>{true}; }, patience));
}

// When the server closes the socket the link must notice on its own, with no send to reveal the
// loss. The server sees a second accept and a second greeting, and the events read true, false,
// true.
TEST_F(EngineLinkTest, ReconnectsWhenEngineDropsConnectionWithoutAnyCommand) {
    auto& engine = makeLink();
    engine.connectToEngine();
    ASSERT_TRUE(server.waitForFrames(2, patience));

    server.closeClient();
    ASSERT_TRUE(server.waitForAccepted(2, patience));
    ASSERT_TRUE(server.waitForFrames(4, patience));
    const auto frames = server.frames();
    // Frames 2 and 3 come from the second connection.
    EXPECT_EQ(std::vector<std::string>(frames.begin() + 2, frames.end()), greeting);
    EXPECT_TRUE(containsRun(capture.lines(), {"", "connectionClosed", "", reconnectLine}));
    EXPECT_EQ(capture.count("Connected to server"), 2u);
    EXPECT_TRUE(waitUntil(
        [&] {
            return events() == std::vector<bool>{true, false, true};
        },
        patience));
}

// sendCommand must not block while disconnected, which the zero accept count right after it
// returns confirms. The failure is logged as notConnected and the command is dropped, not held:
// after reconnecting, only the greeting and the new marker arrive.
TEST_F(EngineLinkTest, SendWhileDisconnectedReturnsLogsAndDropsTheCommand) {
    server.stopListening();
    auto& engine = makeLink();
    engine.connectToEngine();
    ASSERT_TRUE(capture.waitFor(reconnectLine, patience));

    engine.sendCommand("get /devices");
    // Returned while the engine is still not accepting.
    EXPECT_EQ(server.acceptedCount(), 0u);
    EXPECT_TRUE(
        containsRun(capture.lines(), {"", "failed to send message.Not connected to the engine",
                                      "notConnected", "", reconnectLine}));

    server.listenAgain();
    ASSERT_TRUE(server.waitForFrames(2, patience));
    engine.sendCommand("get /marker");
    ASSERT_TRUE(server.waitForFrames(3, patience));
    // "get /devices" is absent, so the command sent while disconnected was never delivered later.
    EXPECT_EQ(server.frames(), (std::vector<std::string>{"subscribe /TalkbackMaster",
                                                         "get /Version", "get /marker"}));
}

TEST_F(EngineLinkTest, SendThatCannotCompleteInTimeFailsAndLinkReconnects) {
    LinkTiming timing = fastTiming();
    // With the server not reading, a send of this size cannot finish within 100 ms, so it must
    // fail with sendTimeout.
    timing.sendTimeout = 100ms;
    auto& engine = makeLink(timing);
    engine.connectToEngine();
    ASSERT_TRUE(server.waitForFrames(2, patience));
    server.setReadingPaused(true);

    // Far more than the socket buffers on both sides hold.
    engine.sendCommand(std::string(32u * 1024u * 1024u, 'x'));
    ASSERT_TRUE(capture.waitFor(reconnectLine, patience));
    EXPECT_TRUE(containsRun(
        capture.lines(), {"", "failed to send message.The engine did not take the message in time",
                          "sendTimeout", "", reconnectLine}));
    server.setReadingPaused(false);

    // Once reading resumes, the link's reconnect is accepted as the second connection.
    ASSERT_TRUE(server.waitForAccepted(2, patience));
    ASSERT_TRUE(server.waitForFrames(4, patience));
    const auto frames = server.frames();
    // Only the last two frames are checked; they must be the new connection's greeting.
    EXPECT_EQ(std::vector<std::string>(frames.end() - 2, frames.end()), greeting);
    // The failed send already reported the loss; the read loop does not report it again.
    EXPECT_EQ(capture.count(reconnectLine), 1u);
}

// An engine that stops reading: senders still return at once; once a megabyte waits, the next
// send fails as a lost connection does, and the link connects again.
TEST_F(EngineLinkTest, SendsToAnEngineThatStoppedReadingNeverWait) {
    LinkTiming timing = fastTiming();
    timing.sendTimeout = 1h;  // only the queue's bound can end the connection here
    auto& engine = makeLink(timing);
    engine.connectToEngine();
    ASSERT_TRUE(server.waitForFrames(2, patience));
    server.setReadingPaused(true);

    // Counts returned sends; atomic because the test thread polls it while the sender thread
    // increments it.
    std::atomic<int> returned{0};
    std::thread sender([&] {
        const std::string padding(1000, 'p');
        // 10000 sends of a little over 1000 bytes each, about ten megabytes in total.
        for (int i = 0; i < 10000; ++i) {
            engine.sendCommand("set /stalled/" + std::to_string(i) + " " + padding);
            ++returned;
        }
    });
    // Ten megabytes: far more than the sockets hold, so a sender that waited for the engine
    // would still be waiting.
    const bool allReturned = waitUntil([&] { return returned == 10000; }, patience);
    // Joined before the assert, so a failing assert cannot leave a joinable std::thread to be
    // destroyed, which would call std::terminate.
    sender.join();
    ASSERT_TRUE(allReturned) << returned << " sends returned";
    // Fewer than a thousand of the ten thousand commands reached the server.
    EXPECT_TRUE(server.frames().size() < 1000u);
    const auto lines = capture.lines();
    // Matched by prefix (rfind at 0 is a starts-with test), because the rest of that line is not
    // pinned here.
    const auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("failed to send message.The engine has not taken the last ", 0) == 0;
    });
    ASSERT_NE(failed, lines.end());
    // Right after the failure line the link must log sendQueueFull and then the reconnect line.
    EXPECT_TRUE(containsRun(std::vector<std::string>(failed + 1, lines.end()),
                            {"sendQueueFull", "", reconnectLine}));

    server.setReadingPaused(false);
    ASSERT_TRUE(server.waitForAccepted(2, patience));
    // The new connection opens with the greeting; sends that raced the reconnect may follow it.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Counts adjacent greeting pairs anywhere in the frames. A count of two means the new
            // connection's greeting arrived, wherever sends that raced the reconnect were placed.
            const auto frames = server.frames();
            int greetings = 0;
            for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
                if (frames[i] == greeting[0] && frames[i + 1] == greeting[1])
                    ++greetings;
            }
            return greetings >= 2;
        },
        patience));
    // A send after recovery must arrive as the latest frame.
    engine.sendCommand("get /after");
    ASSERT_TRUE(waitUntil([&] { return server.frames().back() == "get /after"; }, patience));
}

// A command carrying a text from the engine with a control byte inside is refused whole: a NUL
// would otherwise end the frame early and send the rest as a second command.
TEST_F(EngineLinkTest, CommandsWithControlBytesAreRefusedNotSplit) {
    struct Case {
        std::string command;
        std::string logLine;
    };
    // The three cases cover NUL, a line feed and byte 0x7F. Each refusal logs exactly one line
    // that names the byte in hex and shows the command with that byte written as \xNN.
    const Case cases[] = {
        {"set /devices/0/inputs/1/CueSource/value mix\0get /devices"s,
         "Refused to send a command with the control byte 0x00 inside: "
         "set /devices/0/inputs/1/CueSource/value mix\\x00get /devices"},
        {"set /devices/0/inputs/1/CueSource/value a\nb",
         "Refused to send a command with the control byte 0x0A inside: "
         "set /devices/0/inputs/1/CueSource/value a\\x0Ab"},
        {"get /devices\x7F",
         "Refused to send a command with the control byte 0x7F inside: "
         "get /devices\\x7F"},
    };
    auto& engine = makeLink();
    engine.connectToEngine();
    ASSERT_TRUE(server.waitForFrames(2, patience));
    // Waits for the link to log the greeting itself, so that line cannot land in the first case's
    // capture after clear().
    ASSERT_TRUE(capture.waitFor("Sent message: get /Version\0"s, patience));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        // Cleared per case so the equality below sees only this send's log lines.
        capture.clear();
        engine.sendCommand(c.command);
        // The refusal must already be logged when sendCommand returns, and no "Sent message" line
        // may follow it.
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.logLine});
    }
    // The marker arriving as the third frame shows that no part of a refused command reached the
    // server.
    engine.sendCommand("get /marker");
    ASSERT_TRUE(server.waitForFrames(3, patience));
    EXPECT_EQ(server.frames(), (std::vector<std::string>{"subscribe /TalkbackMaster",
                                                         "get /Version", "get /marker"}));
}

// Four threads send 200 commands each, so 800 frames plus the 2 greeting frames are awaited.
TEST_F(EngineLinkTest, ConcurrentSendersWriteWholeFramesOnly) {
    // Eight megabytes in a burst: the queue may hold all of it here.
    LinkTiming timing = fastTiming();
    // The queue bound is set far above the burst, so no send here fails because the queue is full.
    timing.maxQueuedSendBytes = 64u * 1024u * 1024u;
    auto& engine = makeLink(timing);
    engine.connectToEngine();
    ASSERT_TRUE(server.waitForFrames(2, patience));

    constexpr int senders = 4;
    constexpr int perSender = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t) {
        // Each thread pads with its own letter, 'a' + t, so a byte from another sender inside a
        // frame shows the frames were interleaved.
        threads.emplace_back([&engine, t] {
            for (int i = 0; i < perSender; ++i) {
                // Long frames make partial socket writes likely.
                const std::string padding(static_cast<std::size_t>((i * 997) % 20000),
                                          static_cast<char>('a' + t));
                engine.sendCommand("set /t" + std::to_string(t) + "/" + std::to_string(i) + " " +
                                   padding);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Waits for every frame before parsing, so a missing one fails here and not as an index
    // mismatch.
    ASSERT_TRUE(server.waitForFrames(2 + senders * perSender, patience));

    // Holds the next expected index per sender; operator[] starts each new entry at 0.
    std::map<int, int> nextIndex;
    for (const auto& frame : server.frames()) {
        if (frame.rfind("set /t", 0) != 0) {
            continue;
        }
        // The digit right after "set /t"; a single character is enough because t is below 10.
        const int t = frame[6] - '0';
        // The index is the text between the slash after the digit and the first space after it.
        const auto slash = frame.find('/', 7);
        const auto space = frame.find(' ', slash);
        ASSERT_NE(space, std::string::npos) << frame.substr(0, 40);
        const int i = std::stoi(frame.substr(slash + 1, space - slash - 1));
        // One sender's frames must arrive in the order sent, with none missing.
        EXPECT_EQ(i, nextIndex[t]++) << "frames of one sender out of order or lost";
        const std::string padding = frame.substr(space + 1);
        // The length check catches a frame that was cut short or merged with another.
        EXPECT_EQ(padding.size(), static_cast<std::size_t>((i * 997) % 20000));
        EXPECT_EQ(padding.find_first_not_of(static_cast<char>('a' + t)), std::string::npos)
            << "bytes of another frame inside frame " << t << "/" << i;
    }
    for (int t = 0; t < senders; ++t) {
        EXPECT_EQ(nextIndex[t], perSender);
    }
}

// The first write holds {"a":1}, an empty message, then "caf" and the first byte of a two-byte
// character. The second write completes that character and adds an unterminated start, which must
// not be delivered yet.
TEST_F(EngineLinkTest, IncomingMessagesAreSplitAndDecoded) {
    auto& engine = makeLink();
    engine.connectToEngine();
    ASSERT_TRUE(server.waitForFrames(2, patience));

    ASSERT_TRUE(server.sendRaw("{\"a\":1}\0\0caf\xC3"s));
    // Two messages after the first write; the third waits for its terminator.
    ASSERT_TRUE(waitUntil([&] { return receivedMessages().size() == 2; }, patience));
    ASSERT_TRUE(server.sendRaw("\xA9\0{\"b\""s));
    ASSERT_TRUE(waitUntil([&] { return receivedMessages().size() == 3; }, patience));
    EXPECT_EQ(receivedMessages(), (std::vector<std::string>{"{\"a\":1}", "", "caf\xC3\xA9"}));
    // The received text is logged under the "Raw message we got:" line.
    EXPECT_TRUE(containsRun(capture.lines(), {"", "Raw message we got:", "caf\xC3\xA9"}));
}

TEST_F(EngineLinkTest, OversizedIncomingMessageIsDroppedAndNextOneIsRead) {
    LinkTiming timing = fastTiming();
    // The 100000-byte run exceeds this 1024-byte limit and ends only at the first NUL of the next
    // write. It is dropped and logged once, the following message is still delivered, and the
    // connection stays open.
    timing.maxMessageBytes = 1024;
    auto& engine = makeLink(timing);
    engine.connectToEngine();
    ASSERT_TRUE(server.waitForFrames(2, patience));

    ASSERT_TRUE(server.sendRaw(std::string(100000, 'x')));
    ASSERT_TRUE(server.sendRaw("\0{\"ok\":1}\0"s));
    ASSERT_TRUE(waitUntil([&] { return !receivedMessages().empty(); }, patience));
    EXPECT_EQ(receivedMessages(), std::vector<std::string>{"{\"ok\":1}"});
    EXPECT_EQ(capture.count("Dropped an incoming message longer than 1024 bytes"), 1u);
    EXPECT_TRUE(engine.connectedToServer());
}

TEST_F(EngineLinkTest, DestructorReturnsWhileWaitingToReconnect) {
    server.stopListening();
    LinkTiming timing = fastTiming();
    // The sleep is an hour long, so destroying the link during it must cut the sleep short. A
    // single reconnect line shows no further attempt started.
    timing.reconnectSleep = std::chrono::hours(1);
    auto& engine = makeLink(timing);
    engine.connectToEngine();
    ASSERT_TRUE(capture.waitFor(reconnectLine, patience));
    link.reset();  // would hang for the whole sleep if the sleep could not be interrupted
    EXPECT_EQ(capture.count(reconnectLine), 1u);
}

// Valid entries must also turn back into their exact input through text(), so the brackets around
// "::1" are restored. Invalid entries cover a missing host, port or colon, port 0 or above 65535,
// signs, stray characters or spaces, a bare colon inside the host, and bad brackets.
TEST(EngineAddressTest, ParsesHostAndPort) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"127.0.0.1:4710", true, "127.0.0.1", 4710},
        {"localhost:1", true, "localhost", 1},
        {"engine.local:65535", true, "engine.local", 65535},
        {"[::1]:4710", true, "::1", 4710},
        {"", false, "", 0},
        {":4710", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:99999999999", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"127.0.0.1:+80", false, "", 0},
        {"127.0.0.1:80x", false, "", 0},
        {"127.0.0.1: 80", false, "", 0},
        {"a:b:80", false, "", 0},
        {"[::1]4710", false, "", 0},
        {"[]:4710", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = EngineAddress::parse(c.text);
        // Uses ASSERT so that a wrong validity result stops this case before address is
        // dereferenced.
        ASSERT_EQ(address.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(address->host, c.host);
            EXPECT_EQ(address->port, c.port);
            EXPECT_EQ(address->text(), c.text);
        }
    }
}

}  // namespace
}  // namespace fadewell
