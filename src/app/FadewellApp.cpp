/*
 * Builds and owns the parts of a running Fadewell and wires their callbacks together. The
 * constructor makes each part after the parts it is handed, and callbacks that name later parts
 * read them only when called. start() claims the D-Bus name, prepares settings, starts the update
 * timer and connects to the engine. Changes reported by Controls are folded into at most one
 * StateChanged per timer window, and the destructor tears parts down in a fixed order.
 */
#include "app/FadewellApp.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include "app/DBusService.h"
#include "app/StatusReport.h"
#include "fadewelladaptor.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsOperations.h"
#include "support/Text.h"
#include "triggers/ShortcutNames.h"
#include "triggers/ShortcutText.h"

namespace fadewell {

namespace {

// The update check repeats every six hours while Fadewell runs.
constexpr int updateIntervalMs = 21600 * 1000;

// Only the CA file is carried over from the options; every other backend option keeps its default.
LinuxBackendOptions backendOptions(const FadewellApp::Options& options) {
    LinuxBackendOptions backends;
    backends.updateCAFile = options.updateCAFile;
    return backends;
}

}  // namespace

// Members are initialised in their declaration order in the header, not in the order written here,
// so alerts_ (after front_), display_ (after settings_) and headlessAlerts_ (after options_) rely
// on that order. Every expression reads options_, never the moved-from parameter.
FadewellApp::FadewellApp(Options options, Log& log, std::unique_ptr<SettingsStore> settings,
                         FrontEnd frontEnd)
    : options_(std::move(options)),
      log_(log),
      settings_(std::move(settings)),
      overlay_(log),
      headlessAlerts_(log, options_.assumeYes),
      headlessWindows_(log, [](int exitCode) { QCoreApplication::exit(exitCode); }),
      front_{frontEnd.windows != nullptr ? frontEnd.windows : &headlessWindows_,
             frontEnd.overlay != nullptr ? frontEnd.overlay : &overlay_,
             frontEnd.alerts != nullptr ? frontEnd.alerts : &headlessAlerts_,
             frontEnd.loginItem != nullptr ? frontEnd.loginItem : &nullLoginItem_},
      alerts_(*front_.alerts),
      display_(log, *settings_, front_.overlay),
      keyboard_(log),
      errors_(alerts_, [] { QCoreApplication::exit(1); }),
      backends_(makeLinuxBackends(mainQueue_, log, backendOptions(options_))) {
    // update_ is built first because the dispatcher hook and the update timer below both call into
    // it.
    update_ = std::make_unique<UpdateService>(log_, mainQueue_, *backends_.http,
                                              *backends_.urlOpener, *backends_.osVersion,
                                              UpdateServiceConfig{options_.updateServiceURL});

    // The link hands each message to the dispatcher on its reading thread; the dispatcher is
    // created before the link is started, so the pointer is set by then.
    link_ = std::make_unique<EngineLink>(options_.engineAddress, log_, [this](std::string message) {
        dispatcher_->handleMessage(message);
    });

    // plugins_ exists before modelHooks, whose discoveryStarted hook calls it. The AAX folders are
    // computed once and shared by the message handler and the arranger, so both look under the
    // same root.
    plugins_ = std::make_unique<PluginInventory>(*link_, log_);
    const AaxFolders folders = AaxFolders::under(options_.pluginRoot);
    pluginMessages_ = std::make_unique<PluginMessages>(*plugins_, mainQueue_, log_, folders);
    arrangerDialogs_ =
        std::make_unique<ArrangerDialogs>(alerts_, *backends_.runningApplications, log_);
    aaxArranger_ = std::make_unique<AAXArranger>(*plugins_, *arrangerDialogs_, log_, folders);
    logicArranger_ = std::make_unique<LogicArranger>(*plugins_, *arrangerDialogs_,
                                                     *backends_.scriptRunner, mainQueue_, log_);

    ModelHooks modelHooks;
    modelHooks.discoveryStarted = [this] { plugins_->setUADMostLikelyAvailable(false); };
    // surround_ is still null here; the hook reads the member only when the model calls it, after
    // surround_ is assigned further down.
    modelHooks.surroundMaxSpansStep = [this] { surround_->sendMaxSpans(); };
    model_ = std::make_unique<ContentViewModel>(log_, *link_, *settings_, modelHooks);
    overlayFollowsModel_ = display_.follow(*model_);

    outputRouting_ =
        std::make_unique<OutputDeviceTracker>(log_, *backends_.audioSystem, *settings_);
    // A device plugged in or removed shows in the preferences without pressing refresh.
    outputDevicesFollowSoundServer_ = backends_.audioSystem->watchDeviceList(
        [this] { mainQueue_.post([this] { outputRouting_->refreshAllAudioDevices(); }); });
    KeyPoster& systemKeys = *backends_.keyPoster;
    switches_ = std::make_unique<SwitchActions>(*model_, *link_, mainQueue_, log_,
                                                enginePreferenceFile(options_.home));
    volume_ = std::make_unique<VolumeControl>(*model_, *link_, *outputRouting_, systemKeys,
                                              *switches_, mainQueue_, log_);
    surround_ =
        std::make_unique<SurroundSetup>(*model_, *link_, mainQueue_, alerts_, *switches_, log_);
    scripts_ = std::make_unique<ScriptCommandRunner>(*volume_, *switches_, *model_, log_);

    // The repeat steps come from volume_ and model_, so key repeat is built after both, and
    // ShortcutActions after key repeat.
    keyRepeat_ =
        std::make_unique<KeyRepeat>(ShortcutActions::repeatSteps(*volume_, *model_, systemKeys),
                                    repeatSleeper_, backends_.heldKeys);
    shortcutActions_ = std::make_unique<ShortcutActions>(*model_, *volume_, *switches_, *keyRepeat_,
                                                         systemKeys, *outputRouting_, *link_);
    shortcuts_ = std::make_unique<ShortcutRegistry>(*settings_, *backends_.hotKeys, alerts_, log_);
    shortcuts_->registerHandlers(shortcutActions_->table());
    functionKeys_ = std::make_unique<FunctionKeys>(*model_, *shortcuts_, *settings_, keyboard_,
                                                   alerts_, errors_, log_);

    DispatcherHooks dispatcherHooks;
    dispatcherHooks.continueSurroundSetup = [this] { surround_->continueSurroundSetup(); };
    dispatcherHooks.checkForUpdate = [this](const std::string& version) {
        update_->checkForUpdate(version);
    };
    dispatcherHooks.pluginList = [this](const nlohmann::json& message) {
        return pluginMessages_->pluginList(message);
    };
    dispatcherHooks.pluginReply = [this](const nlohmann::json& message,
                                         const std::vector<std::string>& path) {
        return pluginMessages_->pluginReply(message, path);
    };
    dispatcher_ =
        std::make_unique<MessageDispatcher>(log_, mainQueue_, *link_, *model_, dispatcherHooks);

    // Connection changes are posted, so the model sees them only on the main queue, in order with
    // other posted work.
    link_->setConnectionHandler([this](bool connected) {
        mainQueue_.post([this, connected] { model_->connectionChanged(connected); });
    });
    model_->addObserver([this](const ModelEvent& event) { onModelEvent(event); });

    // globalShortcutsAvailable is a lambda, so Controls reads the backend flag each time it asks
    // instead of a value taken now.
    controls_ = std::make_unique<ControlsService>(ControlsParts{
        .log = log_,
        .mainQueue = mainQueue_,
        .engine = *link_,
        .settings = *settings_,
        .model = *model_,
        .volume = *volume_,
        .switches = *switches_,
        .surround = *surround_,
        .scripts = *scripts_,
        .shortcuts = *shortcuts_,
        .functionKeys = *functionKeys_,
        .keysymNames = *backends_.keysymNames,
        .outputDevices = *outputRouting_,
        .plugins = *plugins_,
        .aaxArranger = *aaxArranger_,
        .logicArranger = *logicArranger_,
        .update = *update_,
        .windows = *front_.windows,
        .loginItem = *front_.loginItem,
        .globalShortcutsAvailable = [this] { return backends_.globalShortcutsAvailable; },
        .engineAddress = options_.engineAddress.text(),
    });
    // Scripts hear of every change through one signal.
    stateChangedFollowsControls_ =
        controls_->subscribe([this](const ControlsChange&) { announceStateChange(); });

    // Level reports can arrive hundreds of times a second; scripts hear of changes at most
    // every 50 ms.
    stateChangedTimer_.setSingleShot(true);
    stateChangedTimer_.setInterval(50);
    // announceStateChange starts this single-shot timer only when it is idle, so all changes
    // within one 50 ms window end in one signal: 300 level reports in that window give a single
    // StateChanged.
    connect(&stateChangedTimer_, &QTimer::timeout, this, [this] {
        if (service_ != nullptr) {
            emit service_->StateChanged();
        }
    });

    // Once per process, not once per popover appearance.
    updateTimer_.setInterval(updateIntervalMs);
    // The timer is started only in start(), so its first check comes one full interval, six hours,
    // after that.
    connect(&updateTimer_, &QTimer::timeout, this,
            [this] { update_->checkForUpdate(model_->state().uaVersion); });
}

// Without these resets, members would be destroyed in reverse declaration order, which removes
// dispatcher_ and model_ before link_. Whatever is left after the body still goes in that reverse
// order.
FadewellApp::~FadewellApp() {
    // Stop the reading thread before the objects it calls into go away; then the threads of held
    // keys and script runs, while what they report to still exists; the shortcuts before the
    // X connection they are grabbed on.
    link_.reset();
    keyRepeat_.reset();
    logicArranger_.reset();
    functionKeys_.reset();
    shortcuts_.reset();
    backends_.keyPoster.reset();
    backends_.hotKeys.reset();
}

bool FadewellApp::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A missing session bus is logged and start-up carries on without scripting; only a name held
    // by another process stops it.
    if (!bus.isConnected()) {
        log_.line(cat("Scripting is unavailable: no D-Bus session bus (",
                      bus.lastError().message().toStdString(), ")"));
    } else if (publishScriptingService(bus) == Publication::nameTaken) {
        log_.line("Fadewell is already running; exiting.");
        return false;
    }
    // What building the preference view does at start-up: settings clean-up and defaults.
    prepareSettingsForPreferences(*settings_, log_, false, [this](std::string_view name) {
        shortcuts_->unbindShortcut(name);
    });
    updateTimer_.start();
    link_->connectToEngine();
    return true;
}

FadewellApp::Publication FadewellApp::publishScriptingService(QDBusConnection& bus) {
    // On each failure return, the unique_ptr deletes the service together with its adaptor child.
    // On success the service is released and kept by its QObject parent, this.
    auto service = std::make_unique<DBusService>(*controls_, mainQueue_, this);
    new FadewellAdaptor(service.get());  // owned by the service
    // The object is registered before the name is requested, so whoever sees the name can reach
    // the object at once; each later failure unregisters it again.
    if (!bus.registerObject(DBusService::objectPath, service.get())) {
        log_.line("Scripting is unavailable: the D-Bus object could not be registered");
        return Publication::failed;
    }
    // The bus name doubles as the single-instance lock.
    const auto reply = bus.interface()->registerService(
        DBusService::serviceName, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        bus.unregisterObject(DBusService::objectPath);
        log_.line(cat("Scripting is unavailable: ", reply.error().message().toStdString()));
        return Publication::failed;
    }
    // With DontQueueService, a name already owned elsewhere gives a reply other than
    // ServiceRegistered, which is taken to mean another Fadewell is running.
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(DBusService::objectPath);
        return Publication::nameTaken;
    }
    service_ = service.release();
    return Publication::published;
}

void FadewellApp::onModelEvent(const ModelEvent& event) {
    // Only appIcon events are acted on. The icon is captured by value because the lambda runs
    // after this call returns.
    if (event.kind == ModelEvent::Kind::appIcon) {
        // The icon follows on the next turn of the event loop, as the tray does.
        mainQueue_.post([this, icon = event.icon] {
            log_.emptyLine();
            log_.line(cat("Changing icon image to ", toString(icon)));
        });
    }
}

void FadewellApp::announceStateChange() {
    // Without a published service nobody can receive the signal, so the timer is not started at
    // all.
    if (service_ != nullptr && !stateChangedTimer_.isActive()) {
        stateChangedTimer_.start();
    }
}

}  // namespace fadewell
