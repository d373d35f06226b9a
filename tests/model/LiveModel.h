#pragma once

#include <memory>

#include "common/SimulatorProcess.h"
#include "engine/EngineLink.h"
#include "model/ModelHarness.h"

namespace fadewell::test {

// The model, dispatcher and a real engine link talking to the simulator over loopback TCP.
// The test thread is the main thread: it runs posted work in runUntil().
struct LiveModel {
    explicit LiveModel(const std::string& fixture, std::vector<std::string> simArguments = {})
        : sim(fixture, std::move(simArguments)) {
        LinkTiming timing;
        timing.reconnectSleep = std::chrono::milliseconds(50);
        link = std::make_unique<EngineLink>(
            *EngineAddress::parse(sim.address()), log.log(),
            [this](std::string message) { dispatcher->handleMessage(message); }, timing);
        link->setConnectionHandler([this](bool connected) {
            queue.post([this, connected] { model->connectionChanged(connected); });
        });
        model = std::make_unique<ContentViewModel>(log.log(), *link, settings);
        overlayFollowsModel = display.follow(*model);
        dispatcher = std::make_unique<MessageDispatcher>(log.log(), queue, *link, *model);
    }

    ~LiveModel() {
        link.reset();  // stops the reading thread first
        queue.drain();
    }

    bool runUntil(const std::function<bool(const DeviceState&)>& condition,
                  std::chrono::milliseconds timeout = 10s) {
        return queue.runUntil([&] { return condition(model->state()); }, timeout);
    }

    // Waits until discovery of the controlled device has settled: its monitor values and the
    // mute of every input it found have been reported.
    bool runUntilSettled(std::size_t inputs, std::size_t cues) {
        return runUntil([&](const DeviceState& s) {
            if (!s.uaDevice || !s.CRMonitorLevelTapered || !s.CRMonitorLevel || !s.deviceMono ||
                !s.talkbackOn || s.uaDevice->inputs.size() != inputs ||
                s.uaDevice->cues.size() != cues) {
                return false;
            }
            for (const auto& input : s.uaDevice->inputs) {
                if (!input.Mute) {
                    return false;
                }
            }
            return true;
        });
    }

    SimulatorProcess sim;
    CapturingLog log;
    ManualMainQueue queue;
    MemorySettingsStore settings;
    RecordingOverlay overlay;
    OnScreenDisplay display{log.log(), settings, &overlay};
    std::unique_ptr<EngineLink> link;
    std::unique_ptr<ContentViewModel> model;
    Subscription overlayFollowsModel;
    std::unique_ptr<MessageDispatcher> dispatcher;
};

// Whether `expected` appears in `frames` in this order (other frames may come between).
inline bool inOrder(const std::vector<std::string>& frames,
                    const std::vector<std::string>& expected) {
    std::size_t next = 0;
    for (const auto& frame : frames) {
        if (next < expected.size() && frame == expected[next]) {
            ++next;
        }
    }
    return next == expected.size();
}

}  // namespace fadewell::test
