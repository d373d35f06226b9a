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

VolumeControl::Preset toPreset(VolumePreset which) {
    return which == VolumePreset::defaultVolume ? VolumeControl::Preset::defaultVolume
                                                : VolumeControl::Preset::secondaryVolume;
}

}  // namespace

FadewellApp::FadewellApp(Options options, Log& log, std::unique_ptr<SettingsStore> settings)
    : options_(std::move(options)),
      log_(log),
      settings_(std::move(settings)),
      overlay_(log),
      keyPoster_(log),
      display_(log, *settings_, &overlay_),
      alerts_(log, options_.assumeYes),
      keyboard_(log),
      errors_(alerts_, [] { QCoreApplication::exit(1); }),
      http_(CurlHttpClientOptions{options_.updateCAFile}),
      urlOpener_(log) {
    update_ = std::make_unique<UpdateService>(log_, mainQueue_, http_, urlOpener_, osVersion_,
                                              UpdateServiceConfig{options_.updateServiceURL});

    // The link hands each message to the dispatcher on its reading thread; the dispatcher is
    // created before the link is started, so the pointer is set by then.
    link_ = std::make_unique<EngineLink>(options_.engineAddress, log_, [this](std::string message) {
        dispatcher_->handleMessage(message);
    });

    plugins_ = std::make_unique<PluginInventory>(*link_, log_);
    const AaxFolders folders = AaxFolders::under(options_.pluginRoot);
    pluginMessages_ = std::make_unique<PluginMessages>(*plugins_, mainQueue_, log_, folders);
    arrangerDialogs_ = std::make_unique<ArrangerDialogs>(alerts_, runningApplications_, log_);
    aaxArranger_ = std::make_unique<AAXArranger>(*plugins_, *arrangerDialogs_, log_, folders);
    logicArranger_ = std::make_unique<LogicArranger>(*plugins_, *arrangerDialogs_, scriptRunner_,
                                                     mainQueue_, log_);

    ModelHooks modelHooks;
    modelHooks.discoveryStarted = [this] { plugins_->setUADMostLikelyAvailable(false); };
    modelHooks.surroundMaxSpansStep = [this] { surround_->sendMaxSpans(); };
    model_ = std::make_unique<ContentViewModel>(log_, *link_, *settings_, modelHooks);
    overlayFollowsModel_ = display_.follow(*model_);

    outputRouting_ = std::make_unique<OutputDeviceTracker>(log_, audioSystem_, *settings_);
    hotKeys_ = std::make_unique<X11HotKeyService>(mainQueue_, log_);
    if (hotKeys_->available()) {
        xtestKeyPoster_ = std::make_unique<XTestKeyPoster>(*hotKeys_, log_);
        systemKeys_ = xtestKeyPoster_.get();
    } else {
        systemKeys_ = &keyPoster_;
    }
    switches_ = std::make_unique<SwitchActions>(*model_, *link_, mainQueue_, log_,
                                                enginePreferenceFile(options_.home));
    volume_ = std::make_unique<VolumeControl>(*model_, *link_, *outputRouting_, *systemKeys_,
                                              *switches_, mainQueue_, log_);
    surround_ =
        std::make_unique<SurroundSetup>(*model_, *link_, mainQueue_, alerts_, *switches_, log_);
    scripts_ = std::make_unique<ScriptCommandRunner>(*volume_, *switches_, *model_, log_);

    keyRepeat_ = std::make_unique<KeyRepeat>(
        ShortcutActions::repeatSteps(*volume_, *model_, *systemKeys_), repeatSleeper_);
    shortcutActions_ = std::make_unique<ShortcutActions>(*model_, *volume_, *switches_, *keyRepeat_,
                                                         *systemKeys_, *outputRouting_, *link_);
    shortcuts_ = std::make_unique<ShortcutRegistry>(
        *settings_, *hotKeys_, alerts_, log_, [this](std::string_view) { announceStateChange(); });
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

    link_->setConnectionHandler([this](bool connected) {
        mainQueue_.post([this, connected] { model_->connectionChanged(connected); });
    });
    model_->addObserver([this](const ModelEvent& event) { onModelEvent(event); });
    plugins_->setChangeHandler([this](PluginInventory::Field) { announceStateChange(); });
    update_->setUpdateChangedHandler([this](const UpdateJSON&) { announceStateChange(); });

    // Level reports can arrive hundreds of times a second; scripts hear of changes at most
    // every 50 ms.
    stateChangedTimer_.setSingleShot(true);
    stateChangedTimer_.setInterval(50);
    connect(&stateChangedTimer_, &QTimer::timeout, this, [this] {
        if (service_ != nullptr) {
            emit service_->StateChanged();
        }
    });

    // Once per process, not once per popover appearance.
    updateTimer_.setInterval(updateIntervalMs);
    connect(&updateTimer_, &QTimer::timeout, this,
            [this] { update_->checkForUpdate(model_->state().uaVersion); });
}

FadewellApp::~FadewellApp() {
    // Stop the reading thread before the objects it calls into go away; then the threads of held
    // keys and script runs, while what they report to still exists; the shortcuts before the
    // X connection they are grabbed on.
    link_.reset();
    keyRepeat_.reset();
    logicArranger_.reset();
    functionKeys_.reset();
    shortcuts_.reset();
    xtestKeyPoster_.reset();
    hotKeys_.reset();
}

bool FadewellApp::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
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
    DBusService::Handlers handlers;
    handlers.status = [this] { return statusText(); };
    handlers.scanPlugins = [this] { plugins_->scanPlugins(); };
    handlers.arrangeAAXPlugins = [this](bool arrange) { aaxArranger_->arrangeAAXPlugins(arrange); };
    handlers.arrangeLogicPlugins = [this](bool arrange) {
        logicArranger_->arrangeLogicPlugins(arrange);
    };
    handlers.checkForUpdate = [this] { update_->checkForUpdate(model_->state().uaVersion); };
    handlers.openUpdateDownload = [this] {
        if (!update_->downloadLinkVisible()) {
            return false;
        }
        update_->openDownloadLink(model_->state().uaVersion);
        return true;
    };
    handlers.runScript = [this](const std::string& phrase) -> Result<std::string> {
        auto ran = scripts_->runPhrase(phrase);
        if (!ran) {
            return Error{ran.error()};
        }
        return std::string(caseName(ran.value().scriptableCommand));
    };
    handlers.setSliderPosition = [this](double position) {
        volume_->sliderEditingChanged(true);
        volume_->sliderMoved(static_cast<float>(position));
        volume_->sliderEditingChanged(false);
    };
    handlers.setPresetVolume = [this](VolumePreset which, double decibels) {
        return volume_->editPreset(toPreset(which), decibels);
    };
    handlers.recallVolume = [this](VolumePreset which) { volume_->recallVolume(toPreset(which)); };
    handlers.toggleMute = [this] { switches_->setMonitorMute(std::nullopt); };
    handlers.setSurround = [this](bool on) { surround_->surroundSwitchChanged(on); };
    handlers.bindShortcut = [this](const std::string& name,
                                   const std::string& combination) -> Result<std::string> {
        if (!isShortcutName(name)) {
            return Error{"there is no shortcut named '" + name + "'"};
        }
        auto shortcut = parseShortcut(combination, keysymNames_);
        if (!shortcut) {
            return Error{shortcut.error()};
        }
        shortcuts_->bindShortcut(name, shortcut.value());
        return formatShortcut(shortcut.value(), keysymNames_);
    };
    handlers.unbindShortcut = [this](const std::string& name) -> Result<std::string> {
        if (!isShortcutName(name)) {
            return Error{"there is no shortcut named '" + name + "'"};
        }
        shortcuts_->unbindShortcut(name);
        return std::string();
    };
    handlers.listShortcuts = [this] { return shortcutList().dump(); };
    handlers.resetAllShortcuts = [this] { return functionKeys_->resetAllShortcuts(); };
    handlers.setFunctionKeys = [this](bool on) {
        functionKeys_->assignFunctionToSystemChanged(on);
    };
    handlers.setVolumeIncrement = [this](const std::string& name) {
        for (const auto increment : allVolumeIncrements) {
            if (caseName(increment) == name) {
                model_->setSelectedVolumeIncrement(increment);
                fadewell::setVolumeIncrement(*settings_, log_, increment);
                return true;
            }
        }
        return false;
    };
    handlers.setOnScreenDisplay = [this](bool on) {
        setOnScreenDisplay(*settings_, log_, on);
        announceStateChange();
    };
    auto service = std::make_unique<DBusService>(std::move(handlers), this);
    new FadewellAdaptor(service.get());  // owned by the service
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
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(DBusService::objectPath);
        return Publication::nameTaken;
    }
    service_ = service.release();
    return Publication::published;
}

void FadewellApp::onModelEvent(const ModelEvent& event) {
    if (event.kind == ModelEvent::Kind::appIcon) {
        icon_ = event.icon;
        // The icon follows on the next turn of the event loop, as the tray does.
        mainQueue_.post([this, icon = event.icon] {
            log_.emptyLine();
            log_.line(cat("Changing icon image to ", toString(icon)));
        });
    }
    announceStateChange();
}

void FadewellApp::announceStateChange() {
    if (service_ != nullptr && !stateChangedTimer_.isActive()) {
        stateChangedTimer_.start();
    }
}

nlohmann::json FadewellApp::shortcutList() const {
    const auto active = shortcuts_->registeredHotKeys();
    nlohmann::json list = nlohmann::json::array();
    for (const std::string_view name : shortcutNames) {
        nlohmann::json row = {{"name", name}, {"shortcut", nullptr}, {"active", false}};
        if (const auto shortcut = shortcuts_->storedShortcut(name)) {
            row["shortcut"] = formatShortcut(*shortcut, keysymNames_);
            for (const auto& hotKey : active) {
                if (hotKey.shortcut == *shortcut) {
                    row["active"] = hotKey.active;
                }
            }
        }
        list.push_back(row);
    }
    return list;
}

std::string FadewellApp::statusText() const {
    StatusExtras extras;
    extras.engineAddress = options_.engineAddress.text();
    extras.icon = icon_;
    extras.plugins = plugins_.get();
    extras.update = update_.get();
    extras.keyRouting = outputRouting_->explainRouting();
    extras.preferences = {
        {"volumeIncrement", caseName(model_->selectedVolumeIncrement())},
        {"onScreenVolumeDisplay", settings_->boolValue(settings_keys::onScreenVolumeDisplay.name)},
        {"assignFunctionToSystem", model_->assignFunctionToSystem()},
        {"globalShortcutsAvailable", hotKeys_->available()},
    };
    return statusReport(*model_, extras).dump();
}

}  // namespace fadewell
