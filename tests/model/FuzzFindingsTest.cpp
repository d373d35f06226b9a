// Inputs the fuzz targets found, kept as ordinary cases: each once broke the model's invariants.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ModelHarness.h"

namespace fadewell::test {
namespace {

// A device answer nobody asked for (here: before any device list) was appended to the device
// list, so an engine repeating it could grow the list without end.
TEST(FuzzFindings, DeviceAnswersWithoutADeviceListAreIgnored) {
    const std::string answer =
        R"({"path":"/devices/0","data":{"properties":{"DeviceHwID":{"value":8589934849},)"
        R"("DeviceOnline":{"value":true},"DeviceName":{"value":"Apollo Twin USB"},)"
        R"("MultiUnitOrder":{"value":0},"DeviceTypeID":{"value":"Apollo Twin USB"},)"
        R"("AltMonSelection":{"min":0,"max":2,"value":0},"MaxSpans":{"value":"8"}}}})";
    ModelHarness h;
    for (int i = 0; i < 3; ++i) {
        h.deliver(answer);
    }
    EXPECT_TRUE(h.model.state().uaDevices.empty());
    EXPECT_TRUE(
        h.log.contains("Ignoring a device answer the engine was not asked for: Apollo Twin USB"));

    // The same after an empty device list: nothing was asked for.
    h.deliver(messages::value("/TalkbackMaster/value", false));
    h.deliver(messages::children("/devices", 0));
    h.deliver(answer);
    EXPECT_TRUE(h.model.state().uaDevices.empty());
    EXPECT_EQ(h.model.state().noDeviceLabel, "Scanning...");
}

// Answers beyond the announced count do not join the list, and a proper pass still completes.
TEST(FuzzFindings, OnlyTheAnnouncedNumberOfDevicesIsKept) {
    ModelHarness h;
    h.deliver(messages::value("/TalkbackMaster/value", false));
    h.deliver(messages::children("/devices", 1));
    h.deliver(messages::device(0, {}));
    h.deliver(messages::device(0, {.name = "Second answer", .hardwareId = 99}));
    ASSERT_EQ(h.model.state().uaDevices.size(), 1U);
    ASSERT_TRUE(h.model.state().uaDevice);
    EXPECT_EQ(h.model.state().uaDevice->deviceName, "Apollo Twin X");
}

// A second, shorter device list in the same pass left more devices than it announced, and the
// pass could never complete. A new list starts the count again from its own answers.
TEST(FuzzFindings, ASecondDeviceListInOnePassStartsTheCountAgain) {
    ModelHarness h;
    h.deliver(messages::value("/TalkbackMaster/value", false));
    h.deliver(messages::children("/devices", 2));
    h.deliver(messages::device(0, {.name = "Unplugged", .multiUnitOrder = 1, .hardwareId = 7}));
    h.deliver(messages::children("/devices", 1));
    EXPECT_TRUE(h.model.state().uaDevices.empty());
    h.deliver(messages::device(0, {}));
    ASSERT_EQ(h.model.state().uaDevices.size(), 1U);
    ASSERT_TRUE(h.model.state().uaDevice);
    EXPECT_EQ(h.model.state().uaDevice->deviceName, "Apollo Twin X");
}

}  // namespace
}  // namespace fadewell::test
