// Whole engine messages (the input cut at 0x00 bytes) through the dispatcher into a model whose
// main queue is drained by hand after each one. After every message the model must still make
// sense: the controlled device is one of the discovered devices, the reading thread's snapshot
// matches what the main thread publishes, and nothing grows faster than the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "app/OnScreenDisplay.h"
#include "common/MemorySettingsStore.h"
#include "engine/CommandSink.h"
#include "model/ContentViewModel.h"
#include "model/MessageDispatcher.h"
#include "support/ManualMainQueue.h"

namespace {

using fadewell::fuzz::require;

class CountingSink final : public fadewell::CommandSink {
  public:
    void sendCommand(std::string_view text) override {
        require(!text.empty() && text.find('\0') == std::string_view::npos,
                "a command is empty or holds a terminator");
        ++sent;
    }
    std::size_t sent = 0;
};

void checkModel(const fadewell::ContentViewModel& model, std::size_t messages, std::size_t bytes,
                std::size_t commands) {
    const fadewell::DeviceState& state = model.state();
    if (state.uaDevice) {
        const auto& selected = *state.uaDevice;
        const bool listed = std::any_of(state.uaDevices.begin(), state.uaDevices.end(),
                                        [&](const fadewell::UADevice& d) {
                                            return d.deviceHwID == selected.deviceHwID &&
                                                   d.multiUnitOrder == selected.multiUnitOrder &&
                                                   d.deviceName == selected.deviceName;
                                        });
        require(listed, "the controlled device is not in the device list");
        require(selected.deviceOnline && selected.multiUnitOrder == 0,
                "the controlled device is offline or not unit 0");
        require(!state.unSupportedUADeviceFound, "a device is controlled and unsupported at once");
        require(selected.inputs.size() + selected.cues.size() <= messages,
                "more channels than messages");
        require(std::is_sorted(selected.inputs.begin(), selected.inputs.end(),
                               [](const fadewell::Input& a, const fadewell::Input& b) {
                                   return a.InputPath.value_or(0) < b.InputPath.value_or(0);
                               }),
                "inputs out of order");
        require(selected.auxs.size() == 2, "the aux bus count changed");
    }
    require(static_cast<long long>(state.uaDevices.size()) <= state.numberOfDevices ||
                state.uaDevices.empty(),
            "more devices than the engine announced");
    require(state.uaDevices.size() <= messages, "more devices than messages");
    // Each message may ask for one thing per child it lists, plus a bounded number of
    // subscriptions; a child takes several bytes of the message.
    require(commands <= 64 * messages + bytes, "commands grow faster than the input");

    const auto snapshot = model.snapshot();
    require(snapshot->uaDevice == state.uaDevice, "the reading thread sees another device");
    require(snapshot->surroundSupport == state.surroundSupport,
            "the reading thread sees another surround switch");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fadewell::Log log(fadewell::fuzz::checkingSink());
    fadewell::ManualMainQueue queue;
    CountingSink engine;
    fadewell::MemorySettingsStore settings;
    fadewell::OnScreenDisplay display(log, settings, nullptr);
    fadewell::ContentViewModel model(log, engine, settings);
    const fadewell::Subscription overlay = display.follow(model);
    std::size_t versions = 0;
    fadewell::DispatcherHooks hooks;
    hooks.checkForUpdate = [&](const std::string&) { ++versions; };
    fadewell::MessageDispatcher dispatcher(log, queue, engine, model, hooks);

    std::size_t messages = 0;
    for (const std::string_view message :
         fadewell::fuzz::splitMessages(fadewell::fuzz::asText(data, size))) {
        dispatcher.handleMessage(message);
        queue.drain();
        ++messages;
        require(queue.pending() == 0, "work left on the main queue after draining");
        checkModel(model, messages, size, engine.sent);
    }
    require(versions <= messages, "more version reports than messages");
    return 0;
}
