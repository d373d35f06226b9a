/*
 * Tests the StatusNotifierItem tray against a private session bus, with a minimal watcher standing
 * in for a panel. Each test opens two connections to that bus: the tray lives on itemBus, while
 * the watcher and every query the panel would make go over panelBus. The tests cover host
 * detection, registration, the properties read back through org.freedesktop.DBus.Properties,
 * re-registration when the watcher's name comes back, and panel method calls routed through
 * GuiShell to FakeControls. The last test checks that GuiShell chooses a different tray kind when
 * no watcher is present.
 */
#include "ui/StatusNotifierTray.h"

#include <gtest/gtest.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include "WidgetTestApp.h"
#include "common/ChildProcess.h"
#include "common/FakeControls.h"
#include "support/Log.h"
#include "ui/GuiShell.h"

namespace fadewell {
namespace {

// A panel's watcher, as small as a host can be: it accepts registrations and says a host runs.
class TestWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

  public:
    // Always reports a host, so the tray treats any running watcher as usable.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

  public slots:
    // Appends without removing duplicates, so a second registration from the same tray counts as a
    // second entry. The restart test relies on that count.
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) { items_ << service; }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

  private:
    QStringList items_;
};

// Mirrors one (iiay) element of the IconPixmap and ToolTip arrays: width, height, then the raw
// pixel bytes.
struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

// The badge colour of the largest image of an IconPixmap property (a point near its lower right
// corner, clear of the speaker), as #rrggbb.
QString badgeColour(const QDBusArgument& argument) {
    // Reads the whole array first, because the badge is sampled from the last entry, which is
    // taken as the largest.
    std::vector<Pixmap> list;
    argument.beginArray();
    while (!argument.atEnd()) {
        Pixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
        argument.endStructure();
        list.push_back(pixmap);
    }
    argument.endArray();
    if (list.empty())
        return {};
    const Pixmap& big = list.back();
    // Picks pixel (5/6 width, 5/6 height) at 4 bytes a pixel. For a 22×22 image: (18 * 22 + 18) *
    // 4 = 1656.
    const int offset = ((big.height * 5 / 6) * big.width + big.width * 5 / 6) * 4;
    const auto* p = reinterpret_cast<const uchar*>(big.bytes.constData() + offset);
    // ARGB, most significant byte first.
    return QColor(p[1], p[2], p[3]).name();
}

class StatusNotifierTrayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureWidgetApplication("ui_tray_tests"); }

    void SetUp() override {
        // Both connections use the same bus address, so the panel side can reach the tray's
        // service by name.
        const QString address = QString::fromStdString(session.address());
        // The connection names carry a counter that rises once per test. Qt hands back an existing
        // connection when a name is reused, so without the counter a later test would get an
        // earlier test's connection.
        itemBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("item%1").arg(++count)));
        panelBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("panel%1").arg(count)));
        ASSERT_TRUE(itemBus->isConnected());
        ASSERT_TRUE(panelBus->isConnected());
    }

    void startWatcher() {
        // ExportScriptableSlots exposes only the Q_SCRIPTABLE registration slots.
        // ExportAllProperties exposes the three watcher properties.
        ASSERT_TRUE(panelBus->registerObject(
            QStringLiteral("/StatusNotifierWatcher"), &watcher,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(panelBus->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }

    QDBusMessage callItem(const QString& service, const QString& method,
                          const QVariantList& arguments) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.kde.StatusNotifierItem"), method);
        call.setArguments(arguments);
        // The tray answers from this same process on itemBus, so the call must keep the event loop
        // running (BlockWithGui). Without that, the reply could never be produced and the call
        // would only time out.
        return panelBus->call(call, QDBus::BlockWithGui, 5000);
    }

    QVariant property(const QString& service, const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        QDBusMessage reply = panelBus->call(get, QDBus::BlockWithGui, 5000);
        // An error reply or an empty one yields an invalid QVariant, so the assertion fails on the
        // value rather than crashing on the reply.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Properties.Get wraps its value in a variant, which is unwrapped here. Structured values
        // stay as QDBusArgument.
        return reply.arguments().front().value<QDBusVariant>().variant();
    }

    static inline int count = 0;
    test::DBusSession session;
    std::unique_ptr<QDBusConnection> itemBus;
    std::unique_ptr<QDBusConnection> panelBus;
    TestWatcher watcher;
    std::vector<std::string> lines;
    Log log{[this](std::string_view line) { lines.emplace_back(line); }};
};

TEST_F(StatusNotifierTrayTest, NoWatcherNoHost) {
    // No watcher name is owned yet, so no host is reported. Registering the name alone is enough
    // to flip the result.
    EXPECT_FALSE(StatusNotifierTray::hostAvailable(*itemBus));
    startWatcher();
    EXPECT_TRUE(StatusNotifierTray::hostAvailable(*itemBus));
}

TEST_F(StatusNotifierTrayTest, RegistersAndShowsTheIconAndToolTip) {
    startWatcher();
    StatusNotifierTray tray(*itemBus);
    QSignalSpy registered(&tray, &StatusNotifierTray::registeredChanged);
    tray.setImage(TrayImage::enabled);
    tray.setToolTip(QStringLiteral("Apollo Twin X: -20.0 dB"));
    tray.show();
    // Registration happens asynchronously over the bus, so the test polls instead of checking at
    // once.
    ASSERT_TRUE(test::eventually([&] { return tray.registeredWithWatcher(); }));
    EXPECT_EQ(watcher.items(), QStringList{tray.serviceName()});
    EXPECT_TRUE(tray.serviceName().startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));

    const QString service = tray.serviceName();
    EXPECT_EQ(property(service, QStringLiteral("Category")).toString(), "Hardware");
    EXPECT_EQ(property(service, QStringLiteral("Status")).toString(), "Active");
    EXPECT_EQ(property(service, QStringLiteral("Title")).toString(), "Fadewell");
    EXPECT_FALSE(property(service, QStringLiteral("ItemIsMenu")).toBool());

    struct Case {
        TrayImage image;
        const char* colour;
    };
    // Each image must repaint IconPixmap. The badge pixel of the largest image is compared against
    // the colour expected for that image.
    for (const Case& c : {Case{TrayImage::enabled, "#2e9e4f"}, Case{TrayImage::muted, "#d33c3c"},
                          Case{TrayImage::disabled, "#8a8f98"}}) {
        SCOPED_TRACE(c.colour);
        tray.setImage(c.image);
        const QVariant pixmaps = property(service, QStringLiteral("IconPixmap"));
        ASSERT_TRUE(pixmaps.canConvert<QDBusArgument>());
        EXPECT_EQ(badgeColour(pixmaps.value<QDBusArgument>()), c.colour);
    }

    const QVariant tip = property(service, QStringLiteral("ToolTip"));
    ASSERT_TRUE(tip.canConvert<QDBusArgument>());
    const QDBusArgument tipArgument = tip.value<QDBusArgument>();
    QString iconName, title, text;
    // ToolTip is a structure of icon name, an array of pixmaps, title and text. The pixmaps are
    // read and discarded only to reach the two strings after them.
    tipArgument.beginStructure();
    tipArgument >> iconName;
    tipArgument.beginArray();
    while (!tipArgument.atEnd()) {
        Pixmap ignored;
        tipArgument.beginStructure();
        tipArgument >> ignored.width >> ignored.height >> ignored.bytes;
        tipArgument.endStructure();
    }
    tipArgument.endArray();
    tipArgument >> title >> text;
    tipArgument.endStructure();
    EXPECT_EQ(title, "Fadewell");
    EXPECT_EQ(text, "Apollo Twin X: -20.0 dB");
}

TEST_F(StatusNotifierTrayTest, RegistersAgainWhenThePanelRestarts) {
    startWatcher();
    StatusNotifierTray tray(*itemBus);
    tray.show();
    // The poll's result is ignored here; the ASSERT_EQ that follows reports the failure if the
    // count never reaches one.
    test::eventually([&] { return watcher.items().size() == 1; });
    ASSERT_EQ(watcher.items().size(), 1);
    // Dropping and re-taking the watcher name mimics a panel restart. The tray must notice the
    // name returning and register again, which makes the watcher hold two entries.
    panelBus->unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    ASSERT_TRUE(panelBus->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    test::eventually([&] { return watcher.items().size() == 2; });
    ASSERT_EQ(watcher.items().size(), 2);
}

// The panel's calls reach Controls as clicks and the wheel do, through the whole shell.
TEST_F(StatusNotifierTrayTest, PanelCallsDoWhatClicksAndTheWheelDo) {
    startWatcher();
    test::FakeControls controls;
    GuiShell shell(log, *itemBus, GuiShell::Options{});
    shell.attach(controls);
    // The watcher started above is what makes the shell choose the StatusNotifierItem tray.
    EXPECT_EQ(shell.trayKind(), "StatusNotifierItem");
    auto* tray = qobject_cast<StatusNotifierTray*>(shell.tray());
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(test::eventually([&] { return tray->registeredWithWatcher(); }));

    struct Case {
        const char* method;
        QVariantList arguments;
        std::vector<std::string> calls;
    };
    // Activate and ContextMenu take x and y. Scroll takes a delta and an orientation: -240
    // vertical is two downward steps, a horizontal scroll does nothing, and ContextMenu triggers
    // no control at all.
    const Case cases[] = {
        {"Activate", {100, 5}, {"togglePopover"}},
        {"SecondaryActivate", {100, 5}, {"toggleMute"}},
        {"ContextMenu", {100, 5}, {}},
        {"Scroll", {120, QStringLiteral("vertical")}, {"stepVolume up"}},
        {"Scroll", {-240, QStringLiteral("vertical")}, {"stepVolume down", "stepVolume down"}},
        {"Scroll", {120, QStringLiteral("horizontal")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        controls.calls.clear();
        const QDBusMessage reply =
            callItem(tray->serviceName(), QString::fromLatin1(c.method), c.arguments);
        // The D-Bus error text is printed so that a rejected method or signature shows up in the
        // failure message.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(controls.calls, c.calls);
    }
}

// startWatcher is never called, so hostAvailable is false and the shell falls back to another tray
// kind.
TEST_F(StatusNotifierTrayTest, WithoutAHostTheShellUsesQtsTray) {
    test::FakeControls controls;
    GuiShell shell(log, *itemBus, GuiShell::Options{});
    shell.attach(controls);
    EXPECT_NE(shell.trayKind(), "StatusNotifierItem");
}

}  // namespace
}  // namespace fadewell

#include "StatusNotifierTrayTest.moc"
