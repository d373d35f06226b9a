#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "actions/SurroundSetup.h"
#include "actions/SwitchActions.h"
#include "actions/VolumeControl.h"
#include "app/ControlsService.h"
#include "app/HeadlessAlertPresenter.h"
#include "app/HeadlessShell.h"
#include "app/LoggingOverlay.h"
#include "app/OnScreenDisplay.h"
#include "app/QtMainQueue.h"
#include "audio_devices/OutputDeviceTracker.h"
#include "engine/EngineLink.h"
#include "model/ContentViewModel.h"
#include "model/MessageDispatcher.h"
#include "platform/linux/LinuxBackends.h"
#include "plugins/AAXArranger.h"
#include "plugins/ArrangerDialogs.h"
#include "plugins/LogicArranger.h"
#include "plugins/PluginInventory.h"
#include "plugins/PluginMessages.h"
#include "settings/SettingsStore.h"
#include "support/AppErrorManager.h"
#include "support/Log.h"
#include "triggers/FunctionKeyMode.h"
#include "triggers/FunctionKeys.h"
#include "triggers/KeyRepeat.h"
#include "triggers/ScriptCommandRunner.h"
#include "triggers/ShortcutActions.h"
#include "triggers/ShortcutRegistry.h"
#include "update/UpdateService.h"

namespace fadewell {

class DBusService;

// The parts of the desktop front end that the core calls; null means headless.
struct FrontEndSeams {
    ShellWindows* windows = nullptr;
    VolumeOverlay* overlay = nullptr;
    AlertPresenter* alerts = nullptr;
    LoginItem* loginItem = nullptr;
};

// The composition root: builds the model with its real backends, the Controls service every user
// action goes through, connects to the engine and publishes the scripting service. One per
// process; lives until the event loop ends.
//
// The desktop front end plugs in from outside: its main builds the windows' seams (FrontEnd),
// then FadewellApp, then the widgets on top of controls(); widgets listen through
// controls().subscribe(). Every seam left null gets the headless one: no windows (showing one
// only logs), the overlay and alerts written to the log, no login item. The seams must outlive
// the FadewellApp. Headless mode passes none.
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
        // The home folder whose engine preference file tells how many alternate monitors exist.
        std::string home;
    };

    using FrontEnd = FrontEndSeams;

    FadewellApp(Options options, Log& log, std::unique_ptr<SettingsStore> settings,
                FrontEnd frontEnd = {});
    ~FadewellApp() override;

    // Publishes the scripting service and starts talking to the engine. Returns false when
    // another Fadewell already runs (the caller exits).
    bool start();

    const ContentViewModel& model() const { return *model_; }
    // Every action a person or a script can start, and the changes to listen to.
    Controls& controls() { return *controls_; }

  private:
    enum class Publication { published, nameTaken, failed };
    Publication publishScriptingService(QDBusConnection& bus);
    void onModelEvent(const ModelEvent& event);
    void announceStateChange();

    Options options_;
    Log& log_;
    QtMainQueue mainQueue_;
    std::unique_ptr<SettingsStore> settings_;
    LoggingOverlay overlay_;
    HeadlessAlertPresenter headlessAlerts_;
    HeadlessShellWindows headlessWindows_;
    NullLoginItem nullLoginItem_;
    FrontEnd front_;  // every seam set: the given ones, or the headless ones
    AlertPresenter& alerts_;
    OnScreenDisplay display_;
    FKeyManager keyboard_;
    AppErrorManager errors_;

    // Hot keys, synthetic keys, host audio, HTTP, ...: the Linux desktop's, or null ones where a
    // facility is missing.
    LinuxBackends backends_;

    // Update check.
    std::unique_ptr<UpdateService> update_;
    QTimer updateTimer_;

    // Engine link, model and dispatcher.
    std::unique_ptr<EngineLink> link_;
    std::unique_ptr<ContentViewModel> model_;
    Subscription overlayFollowsModel_;
    std::unique_ptr<MessageDispatcher> dispatcher_;

    // Whether the volume keys belong to the interface.
    std::unique_ptr<OutputDeviceTracker> outputRouting_;
    Subscription outputDevicesFollowSoundServer_;

    // Monitor actions and script commands.
    std::unique_ptr<SwitchActions> switches_;
    std::unique_ptr<VolumeControl> volume_;
    std::unique_ptr<SurroundSetup> surround_;
    std::unique_ptr<ScriptCommandRunner> scripts_;

    // Shortcuts, key repeat and the function keys.
    SteadyRepeatSleeper repeatSleeper_;
    std::unique_ptr<KeyRepeat> keyRepeat_;
    std::unique_ptr<ShortcutActions> shortcutActions_;
    std::unique_ptr<ShortcutRegistry> shortcuts_;
    std::unique_ptr<FunctionKeys> functionKeys_;

    // Plug-ins.
    std::unique_ptr<PluginInventory> plugins_;
    std::unique_ptr<PluginMessages> pluginMessages_;
    std::unique_ptr<ArrangerDialogs> arrangerDialogs_;
    std::unique_ptr<AAXArranger> aaxArranger_;
    std::unique_ptr<LogicArranger> logicArranger_;

    std::unique_ptr<ControlsService> controls_;
    Subscription stateChangedFollowsControls_;

    DBusService* service_ = nullptr;
    QTimer stateChangedTimer_;
};

}  // namespace fadewell
