/*
 * Exercises UpdateService end to end against a local HTTPS test server. It uses a real curl client
 * that trusts the server's test certificate, a recording URL opener, a fixed OS version and a main
 * queue that only runs when the test thread drains it. Every service is built through the fixture,
 * which subscribes a recorder that appends each published UpdateJSON to `changes`. Tests then
 * drive checkForUpdate, logUpdateDownload or openDownloadLink. They assert on the server's
 * recorded requests, the captured log lines, the service's state and what was handed to the queue.
 * Answers only take effect once the queue runs, so state is checked both before and after
 * draining.
 */
#include "update/UpdateService.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "FixedOSVersion.h"
#include "HttpsTestServer.h"
#include "RecordingHttpClient.h"
#include "RecordingUrlOpener.h"
#include "common/TestSupport.h"
#include "platform/linux/CurlHttpClient.h"
#include "support/ManualMainQueue.h"

namespace fadewell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::CapturingLog;
using test::FixedOSVersion;
using test::HttpsTestServer;
using test::RecordingUrlOpener;

// The line the service logs for FixedOSVersion, written after the empty line that follows a
// request's heading.
const std::string kOSLine = "OSVersion(majorVersion: 6, minorVersion: 1, patchVersion: 0)";
// The last line logged for a handled answer; tests wait for it where no "Done checking" line is
// written, as for download reports.
const std::string kClosingRule = "-----------------------------------";

// A well-formed offer body; its dump() is both what the server returns and the exact text the
// service is expected to log for the answer.
json offerFor(const std::string& downloadPath, const std::string& version = "2.0") {
    return {{"updateAvailable", true},
            {"update", {{"download_path", downloadPath}, {"version", version}}}};
}

const std::string kOfferedPath = "https://example.com/fadewell-2.0.deb";
// What the service should hold after decoding offerFor(kOfferedPath) with its default version
// "2.0".
const UpdateJSON kOffered{true, UpdateModel{kOfferedPath, "2.0"}};

// The expected check body: the OS version 6.1.0 matches kOSLine, next to the given engine version
// and this build's FADEWELL_VERSION.
json systemInfoFor(const std::string& uaVersion) {
    return {{"osVersion", {{"majorVersion", 6}, {"minorVersion", 1}, {"patchVersion", 0}}},
            {"uaVersion", uaVersion},
            {"appVersion", FADEWELL_VERSION}};
}

json bodyOf(const json& request) {
    // Parsing with exceptions off turns an unparsable body into a discarded value that compares
    // unequal to any expected object, instead of throwing inside an assertion.
    return json::parse(request.at("body").get<std::string>(), nullptr, false);
}

// Used where the end of a line varies, such as parser messages or curl error texts.
bool hasLineStartingWith(const CapturingLog& log, std::string_view prefix) {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

// A port on 127.0.0.1 where nobody listens.
int closedPort() {
    // sin_port stays zero from value-initialization, so bind lets the kernel choose a free
    // loopback port and getsockname reads it back. The socket is closed without ever listening, so
    // a connection to that port is refused, which is the curl error 7 case below.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The test thread is the main thread: it drains the queue that answers are handed to.
class UpdateServiceTest : public ::testing::Test {
  protected:
    // Port zero means the test server did not start, and every test depends on it.
    void SetUp() override { ASSERT_NE(server.port(), 0); }

    // The default 20 s timeout leaves room for slow machines; the timeout case passes 200 ms
    // instead.
    UpdateServiceConfig config(std::chrono::milliseconds timeout = 20s) const {
        return {server.baseURL(), FADEWELL_VERSION, timeout};
    }

    std::unique_ptr<UpdateService> makeService(HttpClient& client) {
        return makeService(client, config());
    }
    // The returned Subscription is stored in the fixture rather than dropped, and `changes`
    // collects publishes from every service made in one test, so looping tests clear it per case.
    std::unique_ptr<UpdateService> makeService(HttpClient& client, UpdateServiceConfig settings) {
        auto service =
            std::make_unique<UpdateService>(log.log(), queue, client, opener, os, settings);
        subscriptions.push_back(
            service->subscribe([this](const UpdateJSON& update) { changes.push_back(update); }));
        return service;
    }

    // Runs a check and lets the main queue run until its answer has been handled.
    bool checkAndWait(UpdateService& service, const std::string& uaVersion) {
        const std::string done = "Done checking for update for " + uaVersion;
        // Counting occurrences rather than checking for presence matters when the same engine
        // version was already checked earlier in the test.
        const std::size_t before = log.count(done);
        service.checkForUpdate(uaVersion);
        return queue.runUntil([&] { return log.count(done) > before; }, 20s);
    }

    // Brings the service to offering `offer`, as an earlier answer would have.
    void offer(UpdateService& service, const json& offer = offerFor(kOfferedPath)) {
        // Priming uses the engine version "prime" so its Done line cannot satisfy a later
        // checkAndWait. Afterwards the link is visible and `changes` holds one entry, the state
        // later cases start from.
        server.respondWithBody(offer.dump());
        ASSERT_TRUE(checkAndWait(service, "prime"));
        ASSERT_TRUE(service.downloadLinkVisible());
    }

    HttpsTestServer server;
    CapturingLog log;
    ManualMainQueue queue;
    CurlHttpClient http{CurlHttpClientOptions{server.caFile()}};
    RecordingUrlOpener opener;
    FixedOSVersion os;
    std::vector<UpdateJSON> changes;
    std::vector<Subscription> subscriptions;
};

TEST_F(UpdateServiceTest, CheckSendsTheSystemInfoAndTakesTheAnswerOnTheMainThread) {
    auto service = makeService(http);
    server.respondWithBody(offerFor(kOfferedPath).dump());

    service->checkForUpdate("4.2.1");
    // Only the request's opening lines are logged synchronously; everything about the answer is
    // logged later, from the main queue.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"", "Checking for update", "", kOSLine}));

    // The answer waits on the main queue; `update` is untouched until the queue runs it.
    ASSERT_TRUE(test::waitUntil([&] { return queue.pending() > 0; }, 20s));
    // While the answer sits on the queue, update() is still the default-constructed value.
    EXPECT_EQ(service->update(), UpdateJSON{});
    ASSERT_TRUE(
        queue.runUntil([&] { return log.contains("Done checking for update for 4.2.1"); }, 20s));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/fadewell/webservices/?action=checkforupdate");
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(bodyOf(requests[0]), systemInfoFor("4.2.1"));

    EXPECT_EQ(service->update(), kOffered);
    EXPECT_TRUE(service->downloadLinkVisible());
    EXPECT_EQ(changes, std::vector<UpdateJSON>{kOffered});
    const auto lines = log.lines();
    // The first four lines are the request lines checked above. The rest come from handling the
    // answer: the Done line, a heading for a decoded object, the raw body and the closing rule,
    // each followed by an empty line.
    const std::vector<std::string> answerLines(lines.begin() + 4, lines.end());
    EXPECT_EQ(answerLines,
              (std::vector<std::string>{"", "Done checking for update for 4.2.1", "",
                                        "-----------[String: Any]-----------", "",
                                        offerFor(kOfferedPath).dump(), "", kClosingRule, ""}));
}

TEST_F(UpdateServiceTest, AnswersReplaceTheUpdateOnlyWhenTheyDecode) {
    struct Case {
        const char* name;
        json plan;
        // Holds the update expected after the answer, or nullopt when decoding fails and the
        // primed offer must remain.
        std::optional<UpdateJSON> expected;  // nullopt: the offered update stays
        std::vector<std::string> loggedPrefixes;
    };
    // A server plan holding a status and a literal body, so malformed JSON and arrays can be
    // returned.
    const auto body = [](const char* text, int status = 200) {
        return json{{"status", status}, {"body", text}};
    };
    const Case cases[] = {
        {"update absent while updateAvailable is true",
         body(R"({"updateAvailable": true})"),
         UpdateJSON{true, std::nullopt},
         {}},
        {"update null",
         body(R"({"updateAvailable": true, "update": null})"),
         UpdateJSON{true, std::nullopt},
         {}},
        {"updateAvailable false hides the link",
         body(R"({"updateAvailable": false})"),
         UpdateJSON{false, std::nullopt},
         {}},
        {"the status code is not examined",
         body(R"({"updateAvailable": false})", 500),
         UpdateJSON{false, std::nullopt},
         {}},
        {"missing updateAvailable",
         body(R"({"update": {"download_path": "https://example.com/3", "version": "3.0"}})"),
         std::nullopt,
         {"There was an error decoding the update: no \"updateAvailable\""}},
        {"updateAvailable not a Boolean",
         body(R"({"updateAvailable": "yes"})"),
         std::nullopt,
         {"There was an error decoding the update: \"updateAvailable\" is not a Boolean"}},
        {"update without its address",
         body(R"({"updateAvailable": true, "update": {"version": "3.0"}})"),
         std::nullopt,
         {"There was an error decoding the update: \"update\" has no \"download_path\""}},
        {"unparsable body",
         body("<html>busy</html>"),
         std::nullopt,
         {"[json.exception.parse_error",
          "There was an error decoding the update: [json.exception.parse_error"}},
        {"array at the top",
         body("[1, 2]"),
         std::nullopt,
         {"---------------[Any]---------------",
          "There was an error decoding the update: the answer is not a JSON object"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        auto service = makeService(http);
        offer(*service);
        // Cleared after priming so the prefix checks only see this case's lines.
        log.clear();

        server.respondWith(c.plan);
        ASSERT_TRUE(checkAndWait(*service, "4.2.1"));

        // Failed cases expect kOffered, the state offer() left behind.
        const UpdateJSON expected = c.expected.value_or(kOffered);
        EXPECT_EQ(service->update(), expected);
        // The link shows only when updateAvailable is true and an update model is present; for
        // example, "update null" decodes to {true, nullopt} and hides it.
        EXPECT_EQ(service->downloadLinkVisible(), expected.updateAvailable && expected.update);
        // One publish comes from offer(), and a second only when the answer decoded; a failed
        // decode publishes nothing.
        EXPECT_EQ(changes.size(), c.expected ? 2u : 1u);
        for (const std::string& prefix : c.loggedPrefixes) {
            EXPECT_TRUE(hasLineStartingWith(log, prefix)) << prefix;
        }
    }
}

TEST_F(UpdateServiceTest, DownloadReportSendsTheVersionAndOnlyLogsTheAnswer) {
    auto service = makeService(http);
    // Even an answer that would decode as an offer does not touch `update` here.
    server.respondWithBody(offerFor(kOfferedPath).dump());

    // As with a check, only the heading and OS line are logged before the answer arrives.
    service->logUpdateDownload("4.2.1", "2.0");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"", "Logging Update Download", "", kOSLine}));
    // A report logs no Done line, so the closing rule marks the point where its answer has been
    // handled.
    ASSERT_TRUE(queue.runUntil([&] { return log.contains(kClosingRule); }, 20s));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/fadewell/webservices/?action=logupdatedownload");
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
    // A report nests the system info under "systemInfo" next to the downloaded version.
    EXPECT_EQ(bodyOf(requests[0]),
              (json{{"systemInfo", systemInfoFor("4.2.1")}, {"version", "2.0"}}));
    // The answer is logged verbatim, yet update() stays default and nothing is published.
    EXPECT_TRUE(log.contains(offerFor(kOfferedPath).dump()));
    EXPECT_EQ(service->update(), UpdateJSON{});
    EXPECT_TRUE(changes.empty());
}

TEST_F(UpdateServiceTest, NothingIsSentBeforeTheEngineVersionIsKnown) {
    auto service = makeService(http);
    offer(*service);
    log.clear();

    // With no engine version, the check and the report log nothing and send nothing, while
    // openDownloadLink still opens the primed link.
    service->checkForUpdate(std::nullopt);
    service->logUpdateDownload(std::nullopt, "2.0");
    service->openDownloadLink(std::nullopt);
    // The link still opens the browser; only the report needs the engine's version.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"", "Default browser was successfully opened"}));

    // The sentinel check is only the second request in this test, after the priming one, which
    // proves the three calls above sent nothing.
    server.respondWithBody(R"({"updateAvailable": false})");
    ASSERT_TRUE(checkAndWait(*service, "sentinel"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(bodyOf(requests[1]), systemInfoFor("sentinel"));
}

TEST_F(UpdateServiceTest, TextsThatCannotBeEncodedAreLoggedAndNotSent) {
    auto service = makeService(http);
    // The byte 0xff never occurs in valid UTF-8, so encoding either text into the JSON package
    // fails.
    const std::string broken = "4.2\xff";

    service->checkForUpdate(broken);
    service->logUpdateDownload("4.2.1", broken);
    const auto lines = log.lines();
    // Each call logs six lines: an empty line, its heading, an empty line, the encoding error, an
    // empty line, and the OS line. That gives the errors at 3 and 9.
    ASSERT_EQ(lines.size(), 12u);
    for (const std::size_t at : {3u, 9u}) {
        EXPECT_TRUE(lines[at].starts_with("There was an error encoding the package: "))
            << lines[at];
    }
    EXPECT_EQ(lines[5], kOSLine);
    EXPECT_EQ(lines[7], "Logging Update Download");

    // Only the sentinel's request reaches the server, so neither failed call sent anything.
    server.respondWithBody(R"({"updateAvailable": false})");
    ASSERT_TRUE(checkAndWait(*service, "sentinel"));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UpdateServiceTest, WithoutAUsableAddressOneLineIsLoggedAndNothingSent) {
    struct Case {
        const char* name;
        std::optional<std::string> baseURL;
        std::string checkLine;
        std::string reportLine;
    };
    const Case cases[] = {
        {"no address", std::nullopt,
         "No update service address is configured; not checking for update",
         "No update service address is configured; not logging the update download"},
        {"plain http", "http://127.0.0.1:8080",
         "The update service address is not an https address (http://127.0.0.1:8080); not "
         "checking for update",
         "The update service address is not an https address (http://127.0.0.1:8080); not "
         "logging the update download"},
        {"no host", "https://",
         "The update service address is not an https address (https://); not checking for update",
         "The update service address is not an https address (https://); not logging the update "
         "download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        test::RecordingHttpClient recorder;
        // A RecordingHttpClient keeps every request it receives, so an empty record proves nothing
        // was sent. Each call logs exactly one line saying why it stopped.
        auto service = makeService(recorder, {c.baseURL, FADEWELL_VERSION, 1s});
        service->checkForUpdate("4.2.1");
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.checkLine});
        log.clear();
        service->logUpdateDownload("4.2.1", "2.0");
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.reportLine});
        EXPECT_TRUE(recorder.requests().empty());
    }
}

TEST_F(UpdateServiceTest, AddressMayEndWithASlash) {
    test::RecordingHttpClient recorder;
    // A trailing slash on the base address does not produce a doubled slash before the service
    // path.
    auto service = makeService(recorder, {server.baseURL() + "/", FADEWELL_VERSION, 1s});
    service->checkForUpdate("4.2.1");
    ASSERT_EQ(recorder.requests().size(), 1u);
    EXPECT_EQ(recorder.requests()[0].url,
              server.baseURL() + "/fadewell/webservices/?action=checkforupdate");
}

TEST_F(UpdateServiceTest, TransportErrorsAreLoggedAndChangeNothing) {
    struct Case {
        const char* name;
        bool trustTestCertificate;
        bool closedPort;
        int delayMs;
        std::chrono::milliseconds timeout;
        std::string curlCode;
    };
    const Case cases[] = {
        // Verification stays on: the system's authorities do not know the test's certificate.
        {"untrusted certificate", false, false, 0, 20s, "(curl error 60)"},
        {"connection refused", true, true, 0, 20s, "(curl error 7)"},
        {"timeout", true, false, 3000, 200ms, "(curl error 28)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        server.respondWith(
            {{"status", 200}, {"body", offerFor(kOfferedPath).dump()}, {"delayMs", c.delayMs}});
        // Without the test CA, verification fails against the system's authorities with curl error
        // 60.
        CurlHttpClient client(c.trustTestCertificate ? CurlHttpClientOptions{server.caFile()}
                                                     : CurlHttpClientOptions{});
        UpdateServiceConfig settings = config(c.timeout);
        if (c.closedPort) {
            settings.baseURL = "https://127.0.0.1:" + std::to_string(closedPort());
        }
        auto service = makeService(client, settings);

        service->checkForUpdate("4.2.1");
        ASSERT_TRUE(
            test::waitUntil([&] { return hasLineStartingWith(log, "Error took place "); }, 20s));
        const auto lines = log.lines();
        const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("Error took place ");
        });
        // The error line ends with curl's numeric code in parentheses, for example "(curl error
        // 28)" for the timeout.
        EXPECT_TRUE(error->ends_with(c.curlCode)) << *error;
        // Like other log entries, the error is preceded by an empty line.
        EXPECT_TRUE(error[-1].empty());
        // Nothing was handed to the main thread.
        EXPECT_EQ(queue.drain(), 0u);
        // No offer was primed here, so update() remaining default shows the failure changed
        // nothing.
        EXPECT_EQ(service->update(), UpdateJSON{});
    }
}

TEST_F(UpdateServiceTest, AnswersLargerThanOneMebibyteAreRefused) {
    struct Case {
        const char* name;
        int size;
        bool chunked;
        bool refused;
    };
    // Exactly 1048576 bytes is accepted. One byte more is refused both when Content-Length
    // announces the size and when the body arrives in chunks without an announced length.
    const Case cases[] = {
        {"exactly 1 MiB", 1048576, false, false},
        {"1 MiB + 1 with its length announced", 1048577, false, true},
        {"1 MiB + 1 in chunks", 1048577, true, true},
    };
    const std::string refusal = "Refused an update service response larger than 1048576 bytes";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        auto service = makeService(http);
        offer(*service);
        log.clear();

        server.respondWith({{"status", 200}, {"padTo", c.size}, {"chunked", c.chunked}});
        if (c.refused) {
            service->checkForUpdate("4.2.1");
            // A refused answer is never queued, logs no Done line, and leaves the primed offer in
            // place.
            ASSERT_TRUE(log.waitFor(refusal, 20s));
            EXPECT_EQ(queue.drain(), 0u);
            EXPECT_FALSE(log.contains("Done checking for update for 4.2.1"));
            EXPECT_EQ(service->update(), kOffered);
        } else {
            ASSERT_TRUE(checkAndWait(*service, "4.2.1"));
            EXPECT_FALSE(log.contains(refusal));
            // The accepted answer decodes as no update available, so the offer is replaced by
            // {false, nullopt}.
            EXPECT_EQ(service->update(), (UpdateJSON{false, std::nullopt}));
        }
    }
}

TEST_F(UpdateServiceTest, DownloadLinkOpensOnlyHttpsAddressesAndAlwaysReportsTheDownload) {
    struct Case {
        const char* name;
        std::string downloadPath;
        bool launcherStarts;
        std::vector<std::string> opened;
        std::vector<std::string> linkLines;  // logged before the report
    };
    const auto refused = [](const std::string& shown) {
        return std::vector<std::string>{
            "", "Not opening the download address, it is not an https address: " + shown};
    };
    const std::vector<std::string> browserOpened = {"", "Default browser was successfully opened"};
    // Spaces are percent-encoded before opening (space becomes %20), and the scheme check ignores
    // case. File, custom-scheme, plain http, host-less and line-broken addresses are refused, and
    // the refusal shows the address encoded the same way (newline becomes %0A).
    const Case cases[] = {
        {"https address, encoded for a query",
         "https://example.com/Fadewell 2.0.deb",
         true,
         {"https://example.com/Fadewell%202.0.deb"},
         browserOpened},
        {"browser does not start",
         "https://example.com/f.deb",
         false,
         {"https://example.com/f.deb"},
         {}},
        {"scheme in capitals",
         "HTTPS://EXAMPLE.COM/F.DEB",
         true,
         {"HTTPS://EXAMPLE.COM/F.DEB"},
         browserOpened},
        {"file address", "file:///etc/passwd", true, {}, refused("file:///etc/passwd")},
        {"custom scheme",
         "fadewell-helper://run?x=1",
         true,
         {},
         refused("fadewell-helper://run?x=1")},
        {"plain http", "http://example.com/f.deb", true, {}, refused("http://example.com/f.deb")},
        {"no host", "https:///f.deb", true, {}, refused("https:///f.deb")},
        {"line break before the slashes",
         "https:\n//example.com",
         true,
         {},
         refused("https:%0A//example.com")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = makeService(http);
        offer(*service, offerFor(c.downloadPath, "2.0"));
        log.clear();
        opener.opened.clear();
        opener.launcherStarts = c.launcherStarts;
        // Earlier requests are counted so that the report can be found as the single new one.
        const std::size_t sent = server.requests().size();
        server.respondWithBody(R"({"logged": true})");

        service->openDownloadLink("4.2.1");
        EXPECT_EQ(opener.opened, c.opened);
        auto expectedLines = c.linkLines;
        // Whatever happened to the link, the download report's four request lines follow.
        for (const char* line : {"", "Logging Update Download", "", kOSLine.c_str()}) {
            expectedLines.emplace_back(line);
        }
        EXPECT_EQ(log.lines(), expectedLines);

        ASSERT_TRUE(queue.runUntil([&] { return log.contains(kClosingRule); }, 20s));
        const auto requests = server.requests();
        // Exactly one report is sent per click, even when the link is refused or the browser does
        // not start.
        ASSERT_EQ(requests.size(), sent + 1);
        EXPECT_EQ(requests.back()["path"], "/fadewell/webservices/?action=logupdatedownload");
        EXPECT_EQ(bodyOf(requests.back()),
                  (json{{"systemInfo", systemInfoFor("4.2.1")}, {"version", "2.0"}}));
    }
}

TEST_F(UpdateServiceTest, DownloadLinkDoesNothingWhileNoUpdateIsOffered) {
    auto service = makeService(http);
    // opener.opened is not cleared in this test, so the final size check also covers this click,
    // made before any offer.
    service->openDownloadLink("4.2.1");
    offer(*service);
    // An answer with updateAvailable true but no update model hides the link again.
    server.respondWithBody(R"({"updateAvailable": true})");
    ASSERT_TRUE(checkAndWait(*service, "4.2.1"));
    log.clear();

    service->openDownloadLink("4.2.1");
    // An empty log means neither a browser line nor a report's request lines were written.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(opener.opened.size(), 0u);
}

TEST_F(UpdateServiceTest, AnswersArrivingAfterTheServiceIsGoneAreDropped) {
    // Built on the curl client and counting finished requests, so the test can tell when a delayed
    // answer has arrived even though no service is left to log it.
    test::CountingHttpClient counting(http);

    // The answer already waits on the main queue when the service goes.
    auto service = makeService(counting);
    server.respondWithBody(offerFor(kOfferedPath).dump());
    service->checkForUpdate("4.2.1");
    ASSERT_TRUE(test::waitUntil([&] { return queue.pending() > 0; }, 20s));
    // The service is destroyed while its answer waits on the queue; draining still runs that one
    // task, but it must not apply the answer.
    service.reset();
    EXPECT_EQ(queue.drain(), 1u);

    // The answer is still on the wire when the service goes.
    server.respondWith(
        {{"status", 200}, {"body", offerFor(kOfferedPath).dump()}, {"delayMs", 200}});
    service = makeService(counting);
    service->checkForUpdate("5.0");
    ASSERT_TRUE(server.waitForRequests(2));
    // Reset after the server has the request but before its 200 ms delay ends.
    service.reset();
    ASSERT_TRUE(test::waitUntil([&] { return counting.completed() == 2; }, 20s));
    // This time the finished request queues nothing at all.
    EXPECT_EQ(queue.drain(), 0u);

    // Neither answer logged a Done line or published a change.
    EXPECT_FALSE(hasLineStartingWith(log, "Done checking for update"));
    EXPECT_TRUE(changes.empty());
}

}  // namespace
}  // namespace fadewell
