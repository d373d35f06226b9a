#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsStore.h"
#include "support/AlertPresenter.h"
#include "support/Announcer.h"
#include "support/Log.h"
#include "triggers/HotKeyService.h"
#include "triggers/Shortcut.h"

namespace fadewell {

// What one shortcut name does when its combination is pressed and released; either may be empty.
struct ShortcutHandlers {
    std::function<void()> onKeyDown;
    std::function<void()> onKeyUp;
};

// The handlers the application gives each shortcut name.
using ShortcutHandlerTable = std::map<std::string, ShortcutHandlers, std::less<>>;

// Told the name of a shortcut whose binding changed (the recorders refresh from it).
using ShortcutChanged = std::function<void(std::string_view name)>;

// The global shortcuts: handlers per name, bindings in the settings store under
// "KeyboardShortcuts_" + name, and their registration as hot keys. Main thread only.
class ShortcutRegistry final {
  public:
    ShortcutRegistry(SettingsStore& defaults, HotKeyService& hotKeys, AlertPresenter& alerts,
                     const Log& log, ShortcutChanged announce = {});
    ~ShortcutRegistry();

    ShortcutRegistry(const ShortcutRegistry&) = delete;
    ShortcutRegistry& operator=(const ShortcutRegistry&) = delete;

    // Adds the handlers of `table` in the fixed registration order (key-down before key-up);
    // stored bindings are registered as hot keys as their first handler arrives. Names that are
    // not shortcut names are logged and ignored.
    void registerHandlers(const ShortcutHandlerTable& table);
    // Append one handler to the name's list; registers the name's stored binding if needed.
    void addKeyDownHandler(std::string_view name, std::function<void()> handler);
    void addKeyUpHandler(std::string_view name, std::function<void()> handler);

    // The stored binding: nullopt when missing, false, or not decodable.
    std::optional<Shortcut> storedShortcut(std::string_view name) const;

    // Tells `listener` the name of every shortcut whose binding changes, until the subscription
    // is dropped (besides the handler given at construction).
    [[nodiscard]] Subscription subscribe(std::function<void(const std::string& name)> listener) {
        return changes_.subscribe(std::move(listener));
    }
    // Stores and registers `shortcut` for `name`; the previous combination stops at once unless
    // another name is still bound to it. Announces the change.
    // Returns why the desktop refused the combination (it is stored all the same, inactive), or
    // nullopt when its hot key is active.
    std::optional<HotKeyRefusal> bindShortcut(std::string_view name, const Shortcut& shortcut);
    // Stores false and unregisters the combination (unless another name still uses it); does
    // nothing when the name is unbound. Announces the change.
    void unbindShortcut(std::string_view name);
    // unbindShortcut for each name, in order.
    void resetShortcuts(std::span<const std::string_view> names);
    // "Reset all Shortcuts": asks first; on OK unbinds all 76 names and stores false under
    // "assignFunctionToSystem". Returns whether it was done (the caller then turns the
    // function-key preference off).
    bool resetAllShortcuts();

    // While a recorder records, hot keys do nothing (a release whose press already ran still runs).
    void setRecording(bool recording) { recording_ = recording; }
    bool isRecording() const { return recording_; }

    // Lifts every grab from the desktop, so a recorder can see a combination Fadewell itself
    // holds; bindings and the store stay as they are. Held hot keys get their release now (none
    // will come), and events already on their way are ignored. A binding made meanwhile is
    // stored and waits for resumeGrabs. Calling it again while suspended does nothing.
    void suspendGrabs();
    // Grabs every binding again, as it stands now, under the ids it had. A combination the
    // desktop refuses is logged per binding and left inactive; the others are grabbed all the
    // same. Does nothing unless suspended.
    void resumeGrabs();
    bool grabsSuspended() const { return suspended_; }

    // A combination registered with the hot-key service: its id, and whether the service took it
    // (while grabs are suspended: whether it did before, or nothing yet for one bound meanwhile).
    struct RegisteredHotKey {
        std::uint32_t id = 0;
        Shortcut shortcut;
        bool active = false;
    };
    std::vector<RegisteredHotKey> registeredHotKeys() const;
    // The id the next registration attempt will use (ids start at 1 and are never reused).
    std::uint32_t nextHotKeyId() const { return nextId_; }

    // A press or release from the hot-key service.
    void handleHotKeyEvent(const HotKeyEvent& event);

  private:
    using HandlerLists = std::map<std::string, std::vector<std::function<void()>>, std::less<>>;

    void addHandler(HandlerLists& lists, std::vector<std::string>& order, std::string_view name,
                    std::function<void()> handler);
    void registerCombination(std::string_view name, const Shortcut& shortcut, bool retryInactive);
    void unregisterCombination(const Shortcut& shortcut);
    bool boundToAnyName(const Shortcut& shortcut) const;
    std::optional<Shortcut> shortcutOfId(std::uint32_t id) const;
    std::vector<std::string> namesBoundTo(const Shortcut& shortcut,
                                          const std::vector<std::string>& order) const;
    void runHandlers(const HandlerLists& lists, const std::vector<std::string>& names) const;
    void announce(std::string_view name) const;
    Announcer<std::string> changes_;

    SettingsStore& defaults_;
    HotKeyService& hotKeys_;
    AlertPresenter& alerts_;
    const Log& log_;
    ShortcutChanged announce_;

    HandlerLists keyDownHandlers_;
    HandlerLists keyUpHandlers_;
    std::vector<std::string> keyDownOrder_;  // names with key-down handlers, first come first
    std::vector<std::string> keyUpOrder_;

    struct Registration {
        std::uint32_t id = 0;
        bool active = false;
        std::optional<HotKeyRefusal> refusal;
        bool awaitingResume = false;  // bound while grabs were suspended, not yet tried
    };
    std::map<Shortcut, Registration> registered_;
    // Held hot keys: the names whose key-up handlers their release runs.
    std::map<std::uint32_t, std::vector<std::string>> pressed_;
    std::uint32_t nextId_ = 1;
    bool recording_ = false;
    bool suspended_ = false;
};

}  // namespace fadewell
