/*
 * Checks that ControlsBridge turns the fake core's announcements into Qt `changed` signals that
 * arrive only when the event loop runs. Within one turn, repeats of the same kind and key merge
 * into a single signal, and signals keep the order in which each kind first arrived. A second test
 * destroys a bridge that still has an announcement pending, then announces again.
 */
#include "ui/ControlsBridge.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "common/FakeControls.h"

namespace fadewell {
namespace {

using What = ControlsChange::What;

class ControlsBridgeTest : public ::testing::Test {
  protected:
    // One QCoreApplication serves the whole process and is never deleted. argc and argv are static
    // because the application keeps referring to them for its lifetime.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "ui_bridge_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QCoreApplication(argc, argv);
    }

    test::FakeControls controls;
};

TEST_F(ControlsBridgeTest, ABurstOfOneKindArrivesAsOneSignalAfterTheTurn) {
    ControlsBridge bridge(controls);
    std::vector<std::pair<What, QString>> heard;
    QObject::connect(&bridge, &ControlsBridge::changed,
                     [&](What what, const QString& key) { heard.emplace_back(what, key); });

    // A thousand level announcements and a repeated setting key are expected to arrive as three
    // signals. They are one level signal and the two distinct keys in first-arrival order. The
    // second VolumeIncrement is dropped.
    for (int i = 0; i < 1000; ++i)
        controls.announce(What::level);
    controls.announce(What::setting, "VolumeIncrement");
    controls.announce(What::setting, "onScreenVolumeDisplay");
    controls.announce(What::setting, "VolumeIncrement");
    EXPECT_TRUE(heard.empty()) << "signals wait for the event loop";

    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 3U);
    EXPECT_EQ(heard[0].first, What::level);
    EXPECT_EQ(heard[1], std::make_pair(What::setting, QString("VolumeIncrement")));
    EXPECT_EQ(heard[2], std::make_pair(What::setting, QString("onScreenVolumeDisplay")));

    // Merging only spans one turn, so an announcement after delivery produces a fresh signal.
    controls.announce(What::icon);
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 4U);
    EXPECT_EQ(heard[3].first, What::icon);
}

TEST_F(ControlsBridgeTest, ABridgeGoneStopsListening) {
    {
        ControlsBridge bridge(controls);
        // This announcement is still undelivered when the bridge goes out of scope, so the turn
        // below also runs against it.
        controls.announce(What::level);
    }
    controls.announce(What::level);  // must not reach the destroyed bridge
    QCoreApplication::processEvents();
    // The test passes by reaching this line without a crash.
    SUCCEED();
}

}  // namespace
}  // namespace fadewell
