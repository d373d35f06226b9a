/*
 * Runs GuiShell against a private D-Bus session. Each test connects the shell and an in-test
 * notification daemon to the same bus, so anything the shell notifies is recorded in
 * TestNotifications::calls. The tests cover several behaviours. The overlay goes to the window or
 * to a notification according to a setting that is read at each show, and it falls back to the
 * window when the bus is not connected. The suite also checks popover and preferences visibility,
 * hosted preferences content, and the tray tooltip following announcements.
 */
#include "ui/GuiShell.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>

#include "WidgetTestApp.h"
#include "common/ChildProcess.h"
#include "common/FakeControls.h"
#include "support/Log.h"
#include "ui/NotificationOverlay.h"
#include "ui/OverlayWindow.h"
#include "ui/PopoverWindow.h"
#include "ui/PreferencesWindow.h"

namespace fadewell {
namespace {

// A notification daemon of the tests' own: records each Notify and answers with a new id.
class TestNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout = 0;
    };
    std::vector<Call> calls;

  public slots:
    // This is exported through ExportScriptableSlots at registration. The unnamed parameters are
    // the notification specification's icon and actions, which these tests ignore.
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString&,
                             const QString& summary, const QString& body, const QStringList&,
                             const QVariantMap& hints, int timeout) {
        calls.push_back({appName, replacesId, summary, body, hints, timeout});
        // A nonzero replacesId is echoed back. Otherwise the reply is 41 plus the new call count,
        // so the first fresh notification gets id 42, the id the replacement check waits for.
        return replacesId != 0 ? replacesId : 41 + static_cast<uint>(calls.size());
    }
};

class GuiShellTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureWidgetApplication("ui_shell_bus_tests"); }

    void SetUp() override {
        const QString address = QString::fromStdString(session.address());
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("shell%1").arg(++count)));
        daemonBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("daemon%1").arg(count)));
        // The daemon sits on its own connection, so the shell's Notify calls travel over the bus
        // as they would to a real daemon.
        ASSERT_TRUE(daemonBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                              &daemon, QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(daemonBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    static inline int count = 0;
    // The session is declared before the connections, so it is built first and destroyed after
    // them.
    test::DBusSession session;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<QDBusConnection> daemonBus;
    TestNotifications daemon;
    test::FakeControls controls;
    std::vector<std::string> lines;
    Log log{[this](std::string_view line) { lines.emplace_back(line); }};
};

// With 100 total segments, the filled count reads as a percentage: 40 is shown as "40%".
OverlayRequest request(int image, std::uint32_t filled) {
    OverlayRequest r;
    r.image = image;
    r.filledSegments = filled;
    r.totalSegments = 100;
    return r;
}

TEST_F(GuiShellTest, OverlayGoesToTheWindowOrToNotificationsAsTheSettingSays) {
    bool asNotification = false;
    // The lambda reads asNotification at every show, so flipping the flag between shows switches
    // the route without rebuilding the shell.
    GuiShell shell(log, *bus, {[&] { return asNotification; }, false, false});

    shell.overlay().showImage(request(OverlayRequest::speakerImage, 40));
    EXPECT_TRUE(shell.overlayWindow()->isVisible());
    EXPECT_TRUE(daemon.calls.empty());
    shell.overlayWindow()->hide();

    asNotification = true;
    shell.overlay().showImage(request(OverlayRequest::speakerImage, 40));
    // The result of eventually is not checked here; the ASSERT on the next line reports a timeout.
    test::eventually([&] { return daemon.calls.size() == 1U; });
    ASSERT_EQ(daemon.calls.size(), 1U);
    EXPECT_FALSE(shell.overlayWindow()->isVisible());
    const auto& first = daemon.calls[0];
    EXPECT_EQ(first.appName, "Fadewell");
    EXPECT_EQ(first.replacesId, 0U);
    EXPECT_EQ(first.body, "40%");
    EXPECT_EQ(first.timeout, 1000);
    // The hint must be carried as an int, not merely as something convertible to 40.
    EXPECT_EQ(first.hints.value(QStringLiteral("value")).metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(first.hints.value(QStringLiteral("value")).toInt(), 40);
    EXPECT_TRUE(first.hints.contains(QStringLiteral("x-canonical-private-synchronous")));

    // The next one replaces the one shown.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The first reply may not have come back yet, so the show is repeated at each poll until a
        // call carries 42, the id the daemon gave the first notification.
        shell.overlay().showImage(request(OverlayRequest::mutedSpeakerImage, 0));
        return daemon.calls.back().replacesId == 42U;
    }));
    EXPECT_EQ(daemon.calls.back().summary, "Muted");
}

TEST_F(GuiShellTest, WithoutASessionBusNotificationsFallBackToTheWindow) {
    // A socket path that cannot exist yields a connection that never connects.
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/fadewell-test-bus"), QStringLiteral("nobus"));
    ASSERT_FALSE(noBus.isConnected());
    GuiShell shell(log, noBus, {[] { return true; }, false, false});
    shell.overlay().showImage(request(OverlayRequest::speakerImage, 40));
    EXPECT_TRUE(shell.overlayWindow()->isVisible());
    shell.overlayWindow()->hide();
}

TEST_F(GuiShellTest, WindowsSeenByTheCore) {
    // An empty callable for the notification setting, since these tests never show an overlay.
    GuiShell shell(log, *bus, {{}, false, false});
    EXPECT_EQ(shell.trayKind(), "none") << "no tray before attach";
    // Before attach there is no popover, so toggling must be a no-op.
    shell.togglePopover();  // nothing to toggle yet: no crash
    EXPECT_FALSE(shell.popoverVisible());

    shell.attach(controls);
    shell.togglePopover();
    EXPECT_TRUE(shell.popoverVisible());
    shell.showPreferences();
    EXPECT_FALSE(shell.popoverVisible()) << "the popup gives way to the window";
    EXPECT_TRUE(shell.preferencesVisible());
    EXPECT_EQ(shell.preferences()->windowTitle(), "Fadewell Preferences");
    shell.preferences()->close();
    EXPECT_FALSE(shell.preferencesVisible());
    shell.togglePopover();
    // Two toggles return the popover to hidden.
    shell.togglePopover();
    EXPECT_FALSE(shell.popoverVisible());
}

TEST_F(GuiShellTest, PreferencesHostTheGivenContent) {
    GuiShell shell(log, *bus, {{}, false, false});
    QWidget* made = nullptr;
    // The factory receives the bridge, and attach is expected to call it before returning.
    // Whatever widget it makes becomes the preferences content.
    shell.attach(controls, [&](ControlsBridge&) { return made = new QWidget; });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(shell.preferences()->content(), made);
}

TEST_F(GuiShellTest, TrayFollowsTheCoresAnnouncements) {
    GuiShell shell(log, *bus, {{}, false, false});
    shell.attach(controls);
    controls.state.connectedToServer = true;
    controls.state.uaDevice = UADevice{};
    controls.name = "Apollo Twin X";
    controls.state.deviceMute = true;
    controls.icon = FadewellState::muted;
    controls.announce(ControlsChange::What::icon);
    // The bridge delivers on the next turn, so the tooltip is only updated after events run.
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.tray()->toolTip(), "Apollo Twin X: muted");
}

}  // namespace
}  // namespace fadewell

#include "GuiShellTest.moc"
