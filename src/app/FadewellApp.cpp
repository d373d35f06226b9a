#include "app/FadewellApp.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "app/DBusService.h"
#include "app/StatusReport.h"
#include "fadewelladaptor.h"
#include "support/Text.h"

namespace fadewell {

FadewellApp::FadewellApp(Options options, Log& log, std::unique_ptr<SettingsStore> settings)
    : options_(std::move(options)),
      log_(log),
      settings_(std::move(settings)),
      overlay_(log),
      display_(log, *settings_, &overlay_) {
    // The link hands each message to the dispatcher on its reading thread; the dispatcher is
    // created before the link is started, so the pointer is set by then.
    link_ = std::make_unique<EngineLink>(options_.engineAddress, log_, [this](std::string message) {
        dispatcher_->handleMessage(message);
    });
    model_ = std::make_unique<ContentViewModel>(log_, *link_, *settings_, display_);
    dispatcher_ = std::make_unique<MessageDispatcher>(log_, mainQueue_, *link_, *model_);
    link_->setConnectionHandler([this](bool connected) {
        mainQueue_.post([this, connected] { model_->connectionChanged(connected); });
    });
    model_->addObserver([this](const ModelEvent& event) { onModelEvent(event); });

    // Level reports can arrive hundreds of times a second; scripts hear of changes at most
    // every 50 ms.
    stateChangedTimer_.setSingleShot(true);
    stateChangedTimer_.setInterval(50);
    connect(&stateChangedTimer_, &QTimer::timeout, this, [this] {
        if (service_ != nullptr) {
            emit service_->StateChanged();
        }
    });
}

FadewellApp::~FadewellApp() {
    // Stop the reading thread before the objects it calls into go away.
    link_.reset();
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
    link_->connectToEngine();
    return true;
}

FadewellApp::Publication FadewellApp::publishScriptingService(QDBusConnection& bus) {
    auto service =
        std::make_unique<DBusService>(DBusService::Handlers{[this] { return statusText(); }}, this);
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
    if (service_ != nullptr && !stateChangedTimer_.isActive()) {
        stateChangedTimer_.start();
    }
}

std::string FadewellApp::statusText() const {
    return statusReport(*model_, {options_.engineAddress.text(), icon_}).dump();
}

}  // namespace fadewell
