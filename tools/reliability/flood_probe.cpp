// fadewell-flood-probe: Fadewell's receiving path (engine link, dispatcher, model) on Qt's main
// queue, as in the application, with each posted item stamped so the wait on the main queue can
// be measured while the engine floods it. Driven by tools/reliability/flood.py.
//
//   fadewell-flood-probe --engine 127.0.0.1:PORT
//
// Log lines go to standard output (as the application's do; redirect them). Standard error
// carries "ready" once the monitor level has arrived, then one JSON line per "report" read on
// standard input. "reset" clears the counters; "quit" ends it.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/OnScreenDisplay.h"
#include "app/QtMainQueue.h"
#include "common/MemorySettingsStore.h"
#include "engine/EngineLink.h"
#include "model/ContentViewModel.h"
#include "model/MessageDispatcher.h"
#include "support/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waiting times in microseconds, in buckets fine enough for the percentiles we print: 1 µs up to
// 1 ms, 100 µs up to 100 ms, 10 ms up to 10 s. Fixed size, so the probe's own memory stays flat.
class LatencyHistogram {
  public:
    void add(std::int64_t micros) {
        ++buckets_[indexOf(std::max<std::int64_t>(micros, 0))];
        ++count_;
        max_ = std::max(max_, micros);
    }
    std::int64_t count() const { return count_; }
    std::int64_t max() const { return max_; }
    // The upper edge of the bucket that holds the p-th fraction of all samples.
    std::int64_t percentile(double p) const {
        if (count_ == 0) {
            return 0;
        }
        const auto wanted = static_cast<std::int64_t>(p * static_cast<double>(count_ - 1)) + 1;
        std::int64_t seen = 0;
        for (std::size_t i = 0; i < buckets_.size(); ++i) {
            seen += buckets_[i];
            if (seen >= wanted) {
                return std::min(upperEdge(i), max_);
            }
        }
        return max_;
    }
    void reset() { *this = LatencyHistogram{}; }

  private:
    static constexpr std::size_t fine = 1000;
    static constexpr std::size_t middle = 990;
    static constexpr std::size_t coarse = 991;

    static std::size_t indexOf(std::int64_t us) {
        if (us < 1000) {
            return static_cast<std::size_t>(us);
        }
        if (us < 100000) {
            return fine + static_cast<std::size_t>((us - 1000) / 100);
        }
        return fine + middle +
               std::min<std::size_t>(static_cast<std::size_t>((us - 100000) / 10000), coarse - 1);
    }
    static std::int64_t upperEdge(std::size_t index) {
        if (index < fine) {
            return static_cast<std::int64_t>(index);
        }
        if (index < fine + middle) {
            return 1000 + static_cast<std::int64_t>(index - fine + 1) * 100;
        }
        return 100000 + static_cast<std::int64_t>(index - fine - middle + 1) * 10000;
    }

    std::array<std::int64_t, fine + middle + coarse> buckets_{};
    std::int64_t count_ = 0;
    std::int64_t max_ = 0;
};

// The application's main queue with a stamp on each item.
class TimedMainQueue final : public fadewell::MainQueue {
  public:
    void post(std::function<void()> work) override {
        inner_.post([this, posted = Clock::now(), work = std::move(work)] {
            waits_.add(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted)
                           .count());
            work();
        });
    }
    LatencyHistogram& waits() { return waits_; }  // main thread only

  private:
    fadewell::QtMainQueue inner_;
    LatencyHistogram waits_;
};

std::int64_t statusKilobytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::stoll(line.substr(field.size() + 1));
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::optional<fadewell::EngineAddress> address;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--engine") {
            address = fadewell::EngineAddress::parse(argv[i + 1]);
        }
    }
    if (!address) {
        std::cerr << "usage: fadewell-flood-probe --engine HOST:PORT\n";
        return 2;
    }

    fadewell::Log log(fadewell::Log::standardOutputSink());
    TimedMainQueue queue;
    fadewell::MemorySettingsStore settings;
    fadewell::OnScreenDisplay display(log, settings, nullptr);
    std::atomic<std::int64_t> received{0};      // every message the link delivered
    std::atomic<std::int64_t> levelReports{0};  // of which monitor-level value reports
    std::unique_ptr<fadewell::MessageDispatcher> dispatcher;
    auto link = std::make_unique<fadewell::EngineLink>(*address, log, [&](std::string message) {
        received.fetch_add(1, std::memory_order_relaxed);
        if (message.find("/CRMonitorLevel") != std::string::npos) {
            levelReports.fetch_add(1, std::memory_order_relaxed);
        }
        dispatcher->handleMessage(message);
    });
    fadewell::ContentViewModel model(log, *link, settings);
    const fadewell::Subscription overlay = display.follow(model);
    std::int64_t changes = 0;  // main thread
    bool ready = false;
    model.addObserver([&](const fadewell::ModelEvent&) {
        ++changes;
        if (!ready && model.state().CRMonitorLevel) {
            ready = true;
            std::cerr << "ready" << std::endl;
        }
    });
    dispatcher = std::make_unique<fadewell::MessageDispatcher>(log, queue, *link, model);
    link->setConnectionHandler([&](bool connected) {
        queue.post([&model, connected] { model.connectionChanged(connected); });
    });
    link->connectToEngine();

    // Commands arrive on a thread of their own and are answered on the main thread, behind
    // whatever the flood has queued there (which is what the waiting time measures anyway).
    QObject context;
    std::thread commands([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            QMetaObject::invokeMethod(&context, [&, line] {
                if (line == "reset") {
                    queue.waits().reset();
                    received = 0;
                    levelReports = 0;
                    changes = 0;
                } else if (line == "report") {
                    const auto& waits = queue.waits();
                    std::cerr << "{\"received\": " << received.load()
                              << ", \"levelReports\": " << levelReports.load()
                              << ", \"handled\": " << waits.count() << ", \"changes\": " << changes
                              << ", \"p50_us\": " << waits.percentile(0.50)
                              << ", \"p99_us\": " << waits.percentile(0.99)
                              << ", \"max_us\": " << waits.max()
                              << ", \"rss_kb\": " << statusKilobytes("VmRSS:")
                              << ", \"peak_rss_kb\": " << statusKilobytes("VmHWM:") << "}"
                              << std::endl;
                } else if (line == "quit") {
                    QCoreApplication::quit();
                }
            });
        }
        QMetaObject::invokeMethod(&context, [] { QCoreApplication::quit(); });
    });
    const int status = QCoreApplication::exec();
    link.reset();  // the reading thread stops before the model goes away
    commands.detach();
    return status;
}
