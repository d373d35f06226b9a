/*
 * Entry point of the daemon: it parses the command line, reads its environment, opens the settings
 * file and runs FadewellApp on Qt's event loop until SIGINT or SIGTERM quits it. Options are
 * handled before the QCoreApplication exists, so --help, --version and bad input exit without
 * starting Qt. Exit code 2 means bad usage or a bad engine address; 1 means no settings path or a
 * failed start.
 */
#include <QCoreApplication>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/FadewellApp.h"
#include "app/SignalWatcher.h"
#include "settings/FileSettingsStore.h"
#include "support/Log.h"

namespace {

constexpr std::string_view usage =
    "Usage: fadewell [--headless] [--assume-yes]\n"
    "\n"
    "Controls an audio interface's monitor output through its mixer engine.\n"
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

// An unset variable and one set to an empty string both give nullopt, so an empty value behaves
// like no value.
std::optional<std::string> environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace

int main(int argc, char* argv[]) {
    fadewell::FadewellApp::Options options;
    bool headlessRequested = false;
    // Arguments are checked in order. The first help, version or unknown option ends the program
    // at once, so later arguments are never looked at.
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

    // Unlike the variables read through environmentValue, an empty FADEWELL_ENGINE_ADDRESS is
    // passed to parse rather than treated as unset.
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

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("fadewell");
    QCoreApplication::setApplicationVersion(FADEWELL_VERSION);

    fadewell::Log log(fadewell::Log::standardOutputSink());
    // Without --headless the run still goes headless; this line only reports that.
    if (!headlessRequested) {
        log.line("The desktop interface is not part of this build yet; running headless.");
    }

    auto settingsPath = fadewell::FileSettingsStore::defaultPathFromEnvironment();
    if (!settingsPath) {
        std::cerr << "fadewell: " << settingsPath.error() << "\n";
        return 1;
    }
    auto settings = std::make_unique<fadewell::FileSettingsStore>(settingsPath.value(), log);

    // The environment variable and the stored setting are both passed to resolveUpdateServiceURL,
    // so the settings store has to be open before this point.
    options.updateServiceURL = fadewell::resolveUpdateServiceURL(
        environmentValue(fadewell::kUpdateServiceURLEnvironmentVariable),
        settings->string(fadewell::kUpdateServiceURLSettingsKey));
    options.updateCAFile = environmentValue("FADEWELL_UPDATE_CA_FILE");
    // Without HOME, or with it empty, "/" is used.
    options.home = environmentValue("HOME").value_or("/");
    if (auto root = environmentValue("FADEWELL_PLUGIN_ROOT")) {
        options.pluginRoot = *root;
    }

    // The watcher is declared before the app, so it lives until after the app is destroyed and
    // covers the whole event loop.
    fadewell::SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &fadewell::SignalWatcher::terminationRequested, &application,
                     [] { QCoreApplication::quit(); });

    fadewell::FadewellApp app(options, log, std::move(settings));
    // A failed start returns 1 without entering the event loop.
    if (!app.start()) {
        return 1;
    }
    return QCoreApplication::exec();
}
