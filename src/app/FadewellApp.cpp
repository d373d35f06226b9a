#include "app/FadewellApp.h"

#include <QDBusConnectionInterface>

#include "app/DBusService.h"
#include "app/SettingsOperations.h"
#include "app/StatusReport.h"
#include "fadewelladaptor.h"
#include "support/Text.h"

namespace fadewell {

namespace {

// The update check repeats every six hours while Fadewell runs.
constexpr int updateIntervalMs = 21600 * 1000;

}  // namespace

FadewellApp::FadewellApp(Options options, Log& log, std::unique_ptr<SettingsStore> settings)
    : options_(std::move(options)),
      log_(log),
      settings_(std::move(settings)),
      overlay_(log),
      display_(log, *settings_, &overlay_),
      alerts_(log, options_.assumeYes),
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
    model_ = std::make_unique<ContentViewModel>(log_, *link_, *settings_, display_, modelHooks);

    DispatcherHooks dispatcherHooks;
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
    // Stop the reading thread before the objects it calls into go away; then let script runs
    // finish while the inventory they report to still exists.
    link_.reset();
    logicArranger_.reset();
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
    prepareSettingsForPreferences(*settings_, log_, false);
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

std::string FadewellApp::statusText() const {
    return statusReport(*model_,
                        {options_.engineAddress.text(), icon_, plugins_.get(), update_.get()})
        .dump();
}

}  // namespace fadewell
