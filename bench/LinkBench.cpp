// Messages per second through the engine link from a flood of typical value messages, beside a
// minimal reader that makes one recv call per byte on the same flood.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "FloodServer.h"
#include "engine/EngineLink.h"
#include "support/Log.h"

namespace {

using namespace std::chrono_literals;

using fadewell::bench::FloodServer;
using fadewell::bench::messagesPerBatch;
using fadewell::bench::valueMessage;

// Times the engine link against a FloodServer: each iteration sets the target 20000 messages past
// the running total, asks for one batch and waits until the link's handler has seen that many.
void BM_EngineLink(benchmark::State& state) {
    FloodServer server;
    fadewell::Log log([](std::string_view) {});
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> target{-1};
    std::mutex mutex;
    std::condition_variable reached;
    fadewell::EngineLink link(fadewell::EngineAddress{"127.0.0.1", server.port()}, log,
                              [&](std::string message) {
                                  benchmark::DoNotOptimize(message.data());
                                  if (received.fetch_add(1) + 1 == target.load()) {
                                      std::lock_guard lock(mutex);
                                      reached.notify_all();
                                  }
                              });
    link.connectToEngine();
    for (auto _ : state) {
        // The target is stored before flood, so the handler compares against this batch's value.
        target.store(received.load() + messagesPerBatch);
        server.flood();
        std::unique_lock lock(mutex);
        reached.wait(lock, [&] { return received.load() >= target.load(); });
    }
    state.SetItemsProcessed(state.iterations() * messagesPerBatch);
}

// The literal per-byte loop: one recv of one byte at a time, each byte decoded on its own
// (non-ASCII dropped), the same log lines and a handler call per message.
void BM_OneReadPerByte(benchmark::State& state) {
    // Connects a plain socket to the FloodServer, which accepts only its first client, and reads
    // the flood one byte per recv.
    FloodServer server;
    fadewell::Log log([](std::string_view) {});
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::int64_t received = 0;
    std::string accumulated;
    for (auto _ : state) {
        const std::int64_t target = received + messagesPerBatch;
        server.flood();
        while (received < target) {
            char byte = 0;
            // A failed or closed recv marks the benchmark as errored, and the library then ends
            // the iteration loop.
            if (::recv(fd, &byte, 1, 0) != 1) {
                state.SkipWithError("connection lost");
                break;
            }
            // Bytes of 0x80 and above are dropped; a NUL ends the message, which is counted after
            // the three log calls.
            if (static_cast<unsigned char>(byte) >= 0x80) {
                continue;
            }
            if (byte != '\0') {
                accumulated += byte;
                continue;
            }
            log.emptyLine();
            log.line("Raw message we got:");
            log.line(accumulated);
            benchmark::DoNotOptimize(accumulated.data());
            accumulated.clear();
            ++received;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * messagesPerBatch);
}

// Real time, since most of the work runs on the link and server threads; it also adds the
// /real_time suffix that main looks up.
BENCHMARK(BM_EngineLink)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneReadPerByte)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each benchmark's message rate so the ratio can be printed after the run.
class RateReporter final : public benchmark::ConsoleReporter {
  public:
    // Records items_per_second from iteration runs only, leaving out aggregates, then prints as
    // the console reporter does.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const auto found = run.counters.find("items_per_second");
            if (found != run.counters.end() && run.run_type == Run::RT_Iteration) {
                rates[run.benchmark_name()] = found->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto link = reporter.rates.find("BM_EngineLink/real_time");
    const auto perByte = reporter.rates.find("BM_OneReadPerByte/real_time");
    // The ratio is printed only when both rates were recorded and the per-byte one is above zero.
    if (link != reporter.rates.end() && perByte != reporter.rates.end() && perByte->second > 0) {
        std::printf("\nengine link:        %.0f messages/s\n", link->second);
        std::printf("one read per byte:  %.0f messages/s\n", perByte->second);
        std::printf("ratio:              %.1fx\n", link->second / perByte->second);
    }
    benchmark::Shutdown();
    return 0;
}
