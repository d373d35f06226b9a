// Value messages per second through the whole receiving path: engine link, dispatcher and main
// queue into the model; and how long posted work waits on the main queue during such a flood.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "FloodServer.h"
#include "app/OnScreenDisplay.h"
#include "common/MemorySettingsStore.h"
#include "engine/EngineLink.h"
#include "model/ContentViewModel.h"
#include "model/MessageDispatcher.h"
#include "support/Log.h"
#include "support/ManualMainQueue.h"

namespace {

using Clock = std::chrono::steady_clock;
using fadewell::bench::FloodServer;
using fadewell::bench::messagesPerBatch;

// Stamps each posted item so the time from post to run can be measured.
class TimedQueue final : public fadewell::MainQueue {
  public:
    void post(std::function<void()> work) override {
        inner_.post([this, posted = Clock::now(), work = std::move(work)] {
            latencies_.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - posted).count());
            work();
        });
    }
    bool runUntil(const std::function<bool()>& done) {
        return inner_.runUntil(done, std::chrono::seconds(60));
    }
    std::vector<double>& latencies() { return latencies_; }

  private:
    fadewell::ManualMainQueue inner_;
    std::vector<double> latencies_;  // main thread only
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

void BM_LinkDispatcherMainQueue(benchmark::State& state) {
    FloodServer server;
    // The pipeline's own cost: log lines go nowhere (the app writes them to standard output).
    fadewell::Log log([](std::string_view) {});
    TimedQueue queue;
    fadewell::MemorySettingsStore settings;
    fadewell::OnScreenDisplay display(log, settings, nullptr);
    std::unique_ptr<fadewell::MessageDispatcher> dispatcher;
    auto link = std::make_unique<fadewell::EngineLink>(
        fadewell::EngineAddress{"127.0.0.1", server.port()}, log,
        [&](std::string message) { dispatcher->handleMessage(message); });
    fadewell::ContentViewModel model(log, *link, settings);
    const fadewell::Subscription overlayFollowsModel = display.follow(model);
    std::int64_t applied = 0;
    model.addObserver([&](const fadewell::ModelEvent&) { ++applied; });
    dispatcher = std::make_unique<fadewell::MessageDispatcher>(log, queue, *link, model);
    link->connectToEngine();

    for (auto _ : state) {
        const std::int64_t target = applied + messagesPerBatch;
        server.flood();
        queue.runUntil([&] { return applied >= target; });
    }
    link.reset();  // the reading thread stops before the model goes away
    state.SetItemsProcessed(state.iterations() * messagesPerBatch);
    state.counters["queue_p50_us"] = percentile(queue.latencies(), 0.50);
    state.counters["queue_p99_us"] = percentile(queue.latencies(), 0.99);
}

BENCHMARK(BM_LinkDispatcherMainQueue)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
