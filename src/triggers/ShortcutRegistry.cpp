/*
 * Ties shortcut names, the key combinations stored for them in settings, and the desktop's global
 * hot keys together. Handlers are added per name through registerHandlers. Each distinct
 * combination is grabbed once and recorded in registered_ under an increasing id, however many
 * names share it. bindShortcut and unbindShortcut write settings first and then grab or release
 * combinations, while suspendGrabs and resumeGrabs drop and restore every grab at once. Hot-key
 * events arrive through handleHotKeyEvent, which maps the id to its combination and then to the
 * names bound to it, runs their handlers, and records in pressed_ which names a press ran for.
 */
#include "triggers/ShortcutRegistry.h"

#include <algorithm>
#include <utility>

#include "settings/SettingsKeys.h"
#include "support/Text.h"
#include "triggers/ShortcutNames.h"

namespace fadewell {

ShortcutRegistry::ShortcutRegistry(SettingsStore& defaults, HotKeyService& hotKeys,
                                   AlertPresenter& alerts, const Log& log, ShortcutChanged announce)
    : defaults_(defaults),
      hotKeys_(hotKeys),
      alerts_(alerts),
      log_(log),
      announce_(std::move(announce)) {
    // The event handler captures this, which is why the destructor clears it before the registry
    // goes away.
    hotKeys_.setEventHandler([this](const HotKeyEvent& event) { handleHotKeyEvent(event); });
}

ShortcutRegistry::~ShortcutRegistry() {
    hotKeys_.setEventHandler({});
}

void ShortcutRegistry::registerHandlers(const ShortcutHandlerTable& table) {
    // Walking the registration order instead of the table makes the handler lists and order
    // vectors follow shortcutRegistrationOrder, whatever order the table iterates in.
    for (const ShortcutRegistration& entry : shortcutRegistrationOrder) {
        const auto found = table.find(entry.name);
        if (found == table.end()) {
            continue;
        }
        if (found->second.onKeyDown) {
            addKeyDownHandler(entry.name, found->second.onKeyDown);
        }
        if (found->second.onKeyUp) {
            addKeyUpHandler(entry.name, found->second.onKeyUp);
        }
    }
    // This second pass only logs names that the table has but the registration order lacks; their
    // handlers are never added.
    for (const auto& [name, handlers] : table) {
        const bool known = std::any_of(
            shortcutRegistrationOrder.begin(), shortcutRegistrationOrder.end(),
            [&name = name](const ShortcutRegistration& entry) { return entry.name == name; });
        if (!known) {
            log_.line(cat("No shortcut named \"", name, "\" takes handlers; ignored"));
        }
    }
}

void ShortcutRegistry::addKeyDownHandler(std::string_view name, std::function<void()> handler) {
    addHandler(keyDownHandlers_, keyDownOrder_, name, std::move(handler));
}

void ShortcutRegistry::addKeyUpHandler(std::string_view name, std::function<void()> handler) {
    addHandler(keyUpHandlers_, keyUpOrder_, name, std::move(handler));
}

void ShortcutRegistry::addHandler(HandlerLists& lists, std::vector<std::string>& order,
                                  std::string_view name, std::function<void()> handler) {
    // The first handler for a name creates its list and appends the name to the order vector, and
    // later handlers join that list. The stored combination is grabbed with retryInactive false,
    // so adding a handler never retries a combination the desktop refused.
    auto found = lists.find(name);
    if (found == lists.end()) {
        found = lists.emplace(std::string(name), std::vector<std::function<void()>>{}).first;
        order.emplace_back(name);
    }
    found->second.push_back(std::move(handler));
    if (const std::optional<Shortcut> stored = storedShortcut(name)) {
        registerCombination(name, *stored, false);
    }
}

std::optional<Shortcut> ShortcutRegistry::storedShortcut(std::string_view name) const {
    // Returns nullopt both when nothing is stored and when the stored text does not decode to a
    // Shortcut.
    const std::optional<std::string> text = defaults_.string(keyboardShortcutKey(name));
    if (!text) {
        return std::nullopt;
    }
    return decodeShortcut(*text);
}

std::optional<HotKeyRefusal> ShortcutRegistry::bindShortcut(std::string_view name,
                                                            const Shortcut& shortcut) {
    // The previous combination is read before the new one is written, so boundToAnyName no longer
    // counts this name for it. The old combination is released only when no other name still
    // stores it.
    const std::optional<Shortcut> previous = storedShortcut(name);
    defaults_.set(keyboardShortcutKey(name), encodeShortcut(shortcut));
    if (previous && *previous != shortcut && !boundToAnyName(*previous)) {
        unregisterCombination(*previous);
    }
    registerCombination(name, shortcut, true);
    announce(name);
    // While suspended, the new registration carries no refusal, so this returns nullopt and the
    // grab waits for resumeGrabs.
    const auto registration = registered_.find(shortcut);
    if (registration == registered_.end()) {
        return std::nullopt;
    }
    return registration->second.refusal;
}

void ShortcutRegistry::unbindShortcut(std::string_view name) {
    const std::optional<Shortcut> previous = storedShortcut(name);
    // A name with nothing stored returns here, without announcing anything.
    if (!previous) {
        return;
    }
    defaults_.set(keyboardShortcutKey(name), false);
    // Two names may share one combination: it stays active while either is bound to it.
    if (!boundToAnyName(*previous)) {
        unregisterCombination(*previous);
    }
    announce(name);
}

void ShortcutRegistry::resetShortcuts(std::span<const std::string_view> names) {
    for (const std::string_view name : names) {
        unbindShortcut(name);
    }
}

bool ShortcutRegistry::resetAllShortcuts() {
    // Only answer 0, the first button "OK", resets; any other answer counts as cancel.
    const std::size_t answer =
        alerts_.present(Alert{"Resetting all Shortcuts", "Proceed?", {"OK", "Cancel"}});
    log_.emptyLine();
    if (answer != 0) {
        log_.line("Cancel Button Clicked");
        return false;
    }
    log_.line("Clicked OK");
    resetShortcuts(shortcutNames);
    defaults_.set(settings_keys::assignFunctionToSystem.name, false);
    return true;
}

std::vector<ShortcutRegistry::RegisteredHotKey> ShortcutRegistry::registeredHotKeys() const {
    std::vector<RegisteredHotKey> result;
    for (const auto& [shortcut, registration] : registered_) {
        result.push_back({registration.id, shortcut, registration.active});
    }
    // Ids come from nextId_, which only increases, so sorting by id gives the order in which
    // combinations were last registered.
    std::sort(result.begin(), result.end(),
              [](const RegisteredHotKey& a, const RegisteredHotKey& b) { return a.id < b.id; });
    return result;
}

void ShortcutRegistry::registerCombination(std::string_view name, const Shortcut& shortcut,
                                           bool retryInactive) {
    const auto found = registered_.find(shortcut);
    if (found != registered_.end()) {
        // Registered once however many names or handlers refer to it; binding it anew retries a
        // combination the desktop refused before.
        if (found->second.active || found->second.awaitingResume || !retryInactive) {
            return;
        }
        registered_.erase(found);
    }
    const std::uint32_t id = nextId_++;
    // Nothing is grabbed while suspended; the record is marked awaitingResume so that resumeGrabs
    // grabs it later. Refusals of kind unavailable are recorded below but not logged.
    if (suspended_) {
        registered_[shortcut] = Registration{id, false, std::nullopt, true};
        return;
    }
    const std::optional<HotKeyRefusal> refusal =
        hotKeys_.registerHotKey(id, shortcut.x11Keysym, shortcut.x11Modifiers);
    registered_[shortcut] = Registration{id, !refusal, refusal, false};
    if (refusal && refusal->kind != HotKeyRefusal::Kind::unavailable) {
        log_.line(cat("Shortcut ", name, " stays inactive: ", refusal->reason));
    }
}

void ShortcutRegistry::unregisterCombination(const Shortcut& shortcut) {
    const auto found = registered_.find(shortcut);
    if (found == registered_.end()) {
        return;
    }
    // Copied before the erase, since the iterator's value is gone once the entry is erased.
    const Registration registration = found->second;
    registered_.erase(found);
    // A held combination gets its release now: once it is unregistered no release will come,
    // and a repeat loop it started would otherwise never stop.
    if (const auto held = pressed_.find(registration.id); held != pressed_.end()) {
        const std::vector<std::string> names = std::move(held->second);
        pressed_.erase(held);
        runHandlers(keyUpHandlers_, names);
    }
    // While suspended the service holds nothing of ours.
    if (registration.active && !suspended_) {
        hotKeys_.unregisterHotKey(registration.id);
    }
}

void ShortcutRegistry::suspendGrabs() {
    if (suspended_) {
        return;
    }
    suspended_ = true;
    // No release reaches us for a key held now: its key-up handlers run here, so a repeat loop
    // it started stops.
    std::map<std::uint32_t, std::vector<std::string>> held = std::move(pressed_);
    pressed_.clear();
    for (const auto& [id, names] : held) {
        runHandlers(keyUpHandlers_, names);
    }
    // Active flags are left as they are, because resumeGrabs uses them to know which combinations
    // to grab again. Each combination is grabbed again under its same id, which keeps the id
    // order.
    for (const RegisteredHotKey& hotKey : registeredHotKeys()) {
        if (hotKey.active) {
            hotKeys_.unregisterHotKey(hotKey.id);
        }
    }
}

void ShortcutRegistry::resumeGrabs() {
    if (!suspended_) {
        return;
    }
    suspended_ = false;
    // In id order, as they were first grabbed; one refusal does not stop the others.
    for (const RegisteredHotKey& hotKey : registeredHotKeys()) {
        Registration& registration = registered_[hotKey.shortcut];
        if (!registration.active && !registration.awaitingResume) {
            continue;  // refused before the suspension: it stays so until bound anew
        }
        const std::optional<HotKeyRefusal> refusal = hotKeys_.registerHotKey(
            registration.id, hotKey.shortcut.x11Keysym, hotKey.shortcut.x11Modifiers);
        registration.active = !refusal;
        registration.refusal = refusal;
        registration.awaitingResume = false;
        if (refusal && refusal->kind != HotKeyRefusal::Kind::unavailable) {
            for (const std::string_view name : shortcutNames) {
                if (storedShortcut(name) == hotKey.shortcut) {
                    log_.line(cat("Shortcut ", name,
                                  " stays inactive after recording: ", refusal->reason));
                }
            }
        }
    }
}

// Reads settings for every known name on each call; a name that stores nothing never matches.
bool ShortcutRegistry::boundToAnyName(const Shortcut& shortcut) const {
    return std::any_of(shortcutNames.begin(), shortcutNames.end(),
                       [&](std::string_view name) { return storedShortcut(name) == shortcut; });
}

std::optional<Shortcut> ShortcutRegistry::shortcutOfId(std::uint32_t id) const {
    for (const auto& [shortcut, registration] : registered_) {
        // Only active registrations match, so an event for an id that was refused or is awaiting
        // resume is ignored.
        if (registration.id == id && registration.active) {
            return shortcut;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ShortcutRegistry::namesBoundTo(
    const Shortcut& shortcut, const std::vector<std::string>& order) const {
    std::vector<std::string> names;
    // Walks the order vector, so names come out in the order their first handler was added. Only
    // names that have handlers of that kind appear.
    for (const std::string& name : order) {
        if (storedShortcut(name) == shortcut) {
            names.push_back(name);
        }
    }
    return names;
}

void ShortcutRegistry::runHandlers(const HandlerLists& lists,
                                   const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
        const auto found = lists.find(name);
        if (found == lists.end()) {
            continue;
        }
        for (const auto& handler : found->second) {
            handler();
        }
    }
}

void ShortcutRegistry::handleHotKeyEvent(const HotKeyEvent& event) {
    if (event.pressed) {
        // Presses during recording or suspension are dropped and leave no entry in pressed_.
        if (recording_ || suspended_) {
            return;
        }
        const std::optional<Shortcut> shortcut = shortcutOfId(event.id);
        if (!shortcut) {
            return;
        }
        // The release runs the key-up handlers of the names this press ran for, even when a
        // binding changes while the key is held.
        const std::vector<std::string> downNames = namesBoundTo(*shortcut, keyDownOrder_);
        // The key-up names are saved before the key-down handlers run. A second press of the same
        // id before its release replaces this entry.
        pressed_[event.id] = namesBoundTo(*shortcut, keyUpOrder_);
        runHandlers(keyDownHandlers_, downNames);
        return;
    }
    // A release with a saved press is handled first, so it runs even if recording or suspension
    // began while the key was held.
    if (const auto held = pressed_.find(event.id); held != pressed_.end()) {
        const std::vector<std::string> names = std::move(held->second);
        pressed_.erase(held);
        runHandlers(keyUpHandlers_, names);
        return;
    }
    if (recording_ || suspended_) {
        return;
    }
    // A release with no saved press, such as one whose press came during recording, runs the
    // key-up handlers of the names bound now.
    if (const std::optional<Shortcut> shortcut = shortcutOfId(event.id)) {
        runHandlers(keyUpHandlers_, namesBoundTo(*shortcut, keyUpOrder_));
    }
}

void ShortcutRegistry::announce(std::string_view name) const {
    // changes_ is told first, then the callback given at construction, when one was set.
    changes_.announce(std::string(name));
    if (announce_) {
        announce_(name);
    }
}

}  // namespace fadewell
