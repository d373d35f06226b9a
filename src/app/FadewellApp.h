#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "app/LoggingOverlay.h"
#include "app/OnScreenDisplay.h"
#include "app/QtMainQueue.h"
#include "app/SettingsStore.h"
#include "engine/EngineLink.h"
#include "model/ContentViewModel.h"
#include "model/MessageDispatcher.h"
#include "support/Log.h"

namespace fadewell {

class DBusService;

// Builds the model with its real backends, connects to the engine and publishes the scripting
// service. One per process; lives until the event loop ends.
class FadewellApp final : public QObject {
    Q_OBJECT
  public:
    struct Options {
        bool headless = true;
        bool assumeYes = false;
        EngineAddress engineAddress;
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
    std::string statusText() const;

    Options options_;
    Log& log_;
    QtMainQueue mainQueue_;
    std::unique_ptr<SettingsStore> settings_;
    LoggingOverlay overlay_;
    OnScreenDisplay display_;
    std::unique_ptr<EngineLink> link_;
    std::unique_ptr<ContentViewModel> model_;
    std::unique_ptr<MessageDispatcher> dispatcher_;
    DBusService* service_ = nullptr;
    QTimer stateChangedTimer_;
    FadewellState icon_ = FadewellState::disabled;
};

}  // namespace fadewell
