#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "app/HeadlessAlertPresenter.h"
#include "app/LoggingOverlay.h"
#include "app/OnScreenDisplay.h"
#include "app/QtMainQueue.h"
#include "app/SettingsStore.h"
#include "engine/EngineLink.h"
#include "model/ContentViewModel.h"
#include "model/MessageDispatcher.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/KernelOSVersion.h"
#include "platform/linux/ProcRunningApplications.h"
#include "platform/linux/UnavailableScriptRunner.h"
#include "platform/linux/XdgUrlOpener.h"
#include "plugins/AAXArranger.h"
#include "plugins/ArrangerDialogs.h"
#include "plugins/LogicArranger.h"
#include "plugins/PluginInventory.h"
#include "plugins/PluginMessages.h"
#include "support/Log.h"
#include "update/UpdateService.h"

namespace fadewell {

class DBusService;

// The composition root: builds the model with its real backends, connects to the engine and
// publishes the scripting service. One per process; lives until the event loop ends.
class FadewellApp final : public QObject {
    Q_OBJECT
  public:
    struct Options {
        bool headless = true;
        bool assumeYes = false;
        EngineAddress engineAddress;
        // Where the AAX plug-in folders live: "/" on a real system; tests use a temporary root.
        std::string pluginRoot = "/";
        std::optional<std::string> updateServiceURL;
        std::optional<std::string> updateCAFile;
    };

    FadewellApp(Options options, Log& log, std::unique_ptr<SettingsStore> settings);
    ~FadewellApp() override;

    // Publishes the scripting service and starts talking to the engine. Returns false when
    // another Fadewell already runs (the caller exits).
    bool start();

    const ContentViewModel& model() const { return *model_; }

  private:
    enum class Publication { published, nameTaken, failed };
    Publication publishScriptingService(QDBusConnection& bus);
    void onModelEvent(const ModelEvent& event);
    void announceStateChange();
    std::string statusText() const;

    Options options_;
    Log& log_;
    QtMainQueue mainQueue_;
    std::unique_ptr<SettingsStore> settings_;
    LoggingOverlay overlay_;
    OnScreenDisplay display_;
    HeadlessAlertPresenter alerts_;

    // Update check.
    KernelOSVersion osVersion_;
    CurlHttpClient http_;
    XdgUrlOpener urlOpener_;
    std::unique_ptr<UpdateService> update_;
    QTimer updateTimer_;

    // Engine link, model and dispatcher.
    std::unique_ptr<EngineLink> link_;
    std::unique_ptr<ContentViewModel> model_;
    std::unique_ptr<MessageDispatcher> dispatcher_;

    // Plug-ins.
    ProcRunningApplications runningApplications_;
    UnavailableScriptRunner scriptRunner_;
    std::unique_ptr<PluginInventory> plugins_;
    std::unique_ptr<PluginMessages> pluginMessages_;
    std::unique_ptr<ArrangerDialogs> arrangerDialogs_;
    std::unique_ptr<AAXArranger> aaxArranger_;
    std::unique_ptr<LogicArranger> logicArranger_;

    DBusService* service_ = nullptr;
    QTimer stateChangedTimer_;
    FadewellState icon_ = FadewellState::disabled;
};

}  // namespace fadewell
