/*
 * Starts Fadewell either headless or as a desktop tray application. It parses the options and the
 * engine address, and for the desktop steers Qt to X11 and checks that a display can be reached,
 * all before the application object is built. A second desktop instance asks the running one over
 * D-Bus to open its popover, then exits. Settings and the environment fill FadewellApp::Options.
 * Headless runs start the app directly; the desktop path first builds a GuiShell whose seams the
 * app is given, then attaches the widgets to the app's controls.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/DBusService.h"
#include "app/FadewellApp.h"
#include "app/SignalWatcher.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/linux/X11DisplayProbe.h"
#include "settings/FileSettingsStore.h"
#include "settings/SettingsKeys.h"
#include "support/Log.h"
#include "ui/GuiShell.h"
#include "ui/TrayIcon.h"
#include "ui/preferences/PreferencesView.h"

namespace {

// Printed to standard output for --help, and to standard error after an unknown option.
constexpr std::string_view usage =
    "Usage: fadewell [--headless] [--assume-yes]\n"
    "\n"
    "Controls an audio interface's monitor output through its mixer engine: a tray icon\n"
    "with a popover on the desktop (X11, or Wayland through XWayland).\n"
    "\n"
    "  --headless    run without any window (the model, the engine link and the\n"
    "                D-Bus scripting service only); diagnostics go to standard output\n"
    "  --assume-yes  answer every confirmation with its first button (headless only;\n"
    "                otherwise the last button, normally Cancel, is chosen)\n"
    "  --version     print the version and exit\n"
    "  --help        print this text and exit\n"
    "\n"
    "Environment:\n"
    "  FADEWELL_ENGINE_ADDRESS=host:port   the mixer engine (default 127.0.0.1:4710)\n"
    "  FADEWELL_UPDATE_URL=https://host    the update service (none by default; also the\n"
    "                                      \"updateServiceURL\" setting)\n"
    "  FADEWELL_UPDATE_CA_FILE=FILE        trust only these certificate authorities for it\n"
    "  FADEWELL_PLUGIN_ROOT=DIR            look for the AAX plug-in folders under DIR\n"
    "                                      instead of / (for trying the arranger safely)\n"
    "  XDG_CONFIG_HOME                     settings live in $XDG_CONFIG_HOME/fadewell/\n";

// An unset variable and one set to an empty string both give nullopt.
std::optional<std::string> environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// A desktop session on Wayland runs Fadewell through XWayland: the tray, the popover's placement
// and the global shortcuts are X11 facilities.
void preferX11OnWayland() {
    const auto session = environmentValue("XDG_SESSION_TYPE");
    // Either WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland marks a Wayland session. QT_QPA_PLATFORM
    // is only set when the user left it unset, and Qt reads it when the application object is
    // built, so this must run before that.
    const bool wayland =
        environmentValue("WAYLAND_DISPLAY").has_value() || (session && *session == "wayland");
    if (wayland && !environmentValue("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
}

// A second Fadewell on the same session: the running one opens its popover, as a click would.
bool askRunningFadewellForItsPopover() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Returns false when there is no session bus or no Fadewell service on it, and this process
    // then starts normally.
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(fadewell::DBusService::serviceName).value()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        fadewell::DBusService::serviceName, fadewell::DBusService::objectPath,
        fadewell::DBusService::interfaceName, QStringLiteral("TogglePopover"));
    // Waits up to 5000 ms; an error reply or a timeout counts as no running Fadewell.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

int main(int argc, char* argv[]) {
    fadewell::FadewellApp::Options options;
    bool headlessRequested = false;
    // Options are taken in order, so --help or --version exits with 0 even after other options.
    // The first unknown option exits with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--headless") {
            headlessRequested = true;
        } else if (argument == "--assume-yes") {
            options.assumeYes = true;
        } else if (argument == "--help" || argument == "-h") {
            std::cout << usage;
            return 0;
        } else if (argument == "--version") {
            std::cout << "fadewell " << FADEWELL_VERSION << "\n";
            return 0;
        } else {
            std::cerr << "fadewell: unknown option '" << argument << "'\n\n" << usage;
            return 2;
        }
    }

    // Read with getenv directly, so a variable set but empty still goes to parse. A malformed
    // address exits with 2 before any Qt object exists.
    if (const char* address = std::getenv("FADEWELL_ENGINE_ADDRESS")) {
        auto parsed = fadewell::EngineAddress::parse(address);
        if (!parsed) {
            std::cerr << "fadewell: FADEWELL_ENGINE_ADDRESS must be host:port (for example "
                         "127.0.0.1:4710), not '"
                      << address << "'\n";
            return 2;
        }
        options.engineAddress = *parsed;
    }

    const bool desktop = !headlessRequested;
    fadewell::X11DisplayFacts display;
    if (desktop) {
        preferX11OnWayland();
        const auto platform = environmentValue("QT_QPA_PLATFORM");
        // The X11 probe runs only when the platform is unset or starts with "xcb", so another
        // platform such as "offscreen" skips it. In headless mode `display` keeps its default
        // values.
        if (!platform || platform->starts_with("xcb")) {
            display = fadewell::probeX11Display();
            if (!display.reachable) {
                const auto name = environmentValue("DISPLAY");
                std::cerr << "fadewell: no display to show the tray icon on ("
                          << (name ? "cannot open DISPLAY=" + *name : "DISPLAY is not set")
                          << "). Run 'fadewell --headless' to run without windows.\n";
                return 1;
            }
        }
    }

    std::unique_ptr<QCoreApplication> application;
    if (desktop) {
        // Only the desktop needs QApplication, for widgets; headless runs use QCoreApplication.
        application = std::make_unique<QApplication>(argc, argv);
        // The windows come and go; only Quit (or a signal) ends Fadewell.
        QApplication::setQuitOnLastWindowClosed(false);
        QGuiApplication::setDesktopFileName("org.fadewell.Fadewell");
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName("fadewell");
    QCoreApplication::setApplicationVersion(FADEWELL_VERSION);

    fadewell::Log log(fadewell::Log::standardOutputSink());
    // Runs before any settings are read, so a second instance that hands over to the first leaves
    // everything untouched.
    if (desktop && askRunningFadewellForItsPopover()) {
        std::cout << "Fadewell is already running; its popover is open.\n";
        return 0;
    }

    // A failed lookup of the settings path carries an error message, which is printed before
    // exiting with 1.
    auto settingsPath = fadewell::FileSettingsStore::defaultPathFromEnvironment();
    if (!settingsPath) {
        std::cerr << "fadewell: " << settingsPath.error() << "\n";
        return 1;
    }
    auto settings = std::make_unique<fadewell::FileSettingsStore>(settingsPath.value(), log);

    options.updateServiceURL = fadewell::resolveUpdateServiceURL(
        environmentValue(fadewell::kUpdateServiceURLEnvironmentVariable),
        settings->string(fadewell::kUpdateServiceURLSettingsKey));
    options.updateCAFile = environmentValue("FADEWELL_UPDATE_CA_FILE");
    // With HOME unset or empty, "/" is used.
    options.home = environmentValue("HOME").value_or("/");
    if (auto root = environmentValue("FADEWELL_PLUGIN_ROOT")) {
        options.pluginRoot = *root;
    }

    fadewell::SignalWatcher signalWatcher;
    // SIGTERM-style requests end the event loop, so exec() returns and objects on the stack are
    // destroyed normally.
    QObject::connect(&signalWatcher, &fadewell::SignalWatcher::terminationRequested,
                     application.get(), [] { QCoreApplication::quit(); });

    if (!desktop) {
        // Headless runs give the app no window seams; a failed start exits with 1 before the event
        // loop.
        fadewell::FadewellApp app(options, log, std::move(settings));
        if (!app.start()) {
            return 1;
        }
        return QCoreApplication::exec();
    }

    // The desktop front end: the core is given the windows' seams, then the widgets are built on
    // its Controls (preferences window, popover, gray tray icon), then it connects.
    QApplication::setWindowIcon(fadewell::applicationIcon());
    // The raw pointer survives the move into `app` below, because moving the unique_ptr moves
    // ownership, not the store. The lambda reads the setting each time it is called.
    const fadewell::SettingsStore* store = settings.get();
    fadewell::GuiShell shell(
        log, QDBusConnection::sessionBus(),
        {[store] { return store->boolValue(fadewell::settings_keys::overlayAsNotification.name); },
         display.compositor, std::nullopt});
    const auto loginItem =
        fadewell::makeLinuxLoginItem(QCoreApplication::applicationFilePath().toStdString());
    options.headless = false;
    // The seams are the shell itself, its overlay, its alerts and the login item, which
    // `loginItem` keeps alive until main returns.
    fadewell::FadewellApp app(options, log, std::move(settings),
                              {&shell, &shell.overlay(), &shell.alerts(), loginItem.get()});
    // attach needs app.controls(), so it can only follow the app's construction. The factory
    // builds the preferences view on the bridge it is given.
    shell.attach(app.controls(), [](fadewell::ControlsBridge& bridge) -> QWidget* {
        return new fadewell::PreferencesView(bridge);
    });
    // Started only after attach, so the widgets exist when the app connects.
    if (!app.start()) {
        return 1;
    }
    return QCoreApplication::exec();
}
