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

#include "engine/EngineLink.h"
#include "support/Log.h"

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t messagesPerBatch = 20000;
const std::string valueMessage =
    std::string(R"({"path":"/devices/0/outputs/4/CRMonitorLevel/value","data":-20.5})") + '\0';

// Accepts one client on 127.0.0.1 and, on request, writes batches of value messages to it.
class FloodServer {
  public:
    FloodServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd_, 1) != 0) {
            throw std::runtime_error("cannot listen");
        }
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        batch_.reserve(valueMessage.size() * messagesPerBatch);
        for (std::int64_t i = 0; i < messagesPerBatch; ++i) {
            batch_ += valueMessage;
        }
        thread_ = std::thread([this] { run(); });
    }

    ~FloodServer() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        ::shutdown(listenFd_, SHUT_RDWR);
        thread_.join();
        ::close(listenFd_);
    }

    std::uint16_t port() const { return port_; }

    // Queues one batch of `messagesPerBatch` messages.
    void flood() {
        {
            std::lock_guard lock(mutex_);
            ++pendingBatches_;
        }
        wake_.notify_all();
    }

  private:
    void run() {
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || pendingBatches_ > 0; });
                if (quit_) {
                    break;
                }
                --pendingBatches_;
            }
            std::string_view rest = batch_;
            while (!rest.empty()) {
                const ssize_t count = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (count <= 0) {
                    break;
                }
                rest.remove_prefix(static_cast<std::size_t>(count));
            }
        }
        ::close(client);
    }

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::string batch_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int pendingBatches_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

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
            if (::recv(fd, &byte, 1, 0) != 1) {
                state.SkipWithError("connection lost");
                break;
            }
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

BENCHMARK(BM_EngineLink)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneReadPerByte)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each benchmark's message rate so the ratio can be printed after the run.
class RateReporter final : public benchmark::ConsoleReporter {
  public:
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
    if (link != reporter.rates.end() && perByte != reporter.rates.end() && perByte->second > 0) {
        std::printf("\nengine link:        %.0f messages/s\n", link->second);
        std::printf("one read per byte:  %.0f messages/s\n", perByte->second);
        std::printf("ratio:              %.1fx\n", link->second / perByte->second);
    }
    benchmark::Shutdown();
    return 0;
}
