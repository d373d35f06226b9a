#include "platform/linux/X11HotKeyService.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/X11KeysymNames.h"
#include "support/Text.h"
#include "triggers/ShortcutText.h"

// Xlib last: its macros (None, Bool, True, KeyPress ...) would clash with names above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace fadewell {

namespace {

// Xlib reports protocol errors to one process-wide handler. Ours gives each error to the
// collector of the thread that made the failing request (our reader threads), and any other to
// the handler that was installed before ours, so other Xlib users in the process keep theirs.
std::atomic<XErrorHandler> otherErrorHandler{nullptr};
thread_local std::vector<unsigned char>* threadErrors = nullptr;

int routeError(Display* display, XErrorEvent* event) {
    if (threadErrors != nullptr) {
        threadErrors->push_back(event->error_code);
        return 0;
    }
    const XErrorHandler other = otherErrorHandler.load();
    return other != nullptr ? other(display, event) : 0;
}

// A broken connection likewise: Xlib's default handler ends the process, which a lost display
// must not do to Fadewell. On our threads the handler returns, and Xlib then calls the
// connection's exit handler (connectionLost) instead of exiting.
std::atomic<XIOErrorHandler> otherIOErrorHandler{nullptr};

int routeIOError(Display* display) {
    if (threadErrors != nullptr) {
        return 0;
    }
    const XIOErrorHandler other = otherIOErrorHandler.load();
    return other != nullptr ? other(display) : 0;
}

void installErrorRoute() {
    const XErrorHandler previous = XSetErrorHandler(routeError);
    if (previous != routeError) {
        otherErrorHandler = previous;
    }
    const XIOErrorHandler previousIO = XSetIOErrorHandler(routeIOError);
    if (previousIO != routeIOError) {
        otherIOErrorHandler = previousIO;
    }
}

constexpr unsigned modifierBits = 0xFF;

// Called by Xlib instead of exiting the process when the connection breaks.
void connectionLost(Display*, void* lost) {
    static_cast<std::atomic<bool>*>(lost)->store(true);
}

std::string describe(std::uint32_t keysym, unsigned modifiers) {
    return formatShortcut(Shortcut{keysym, modifiers}, X11KeysymNames{});
}

bool isDown(const char (&keys)[32], KeyCode keycode) {
    return (static_cast<unsigned char>(keys[keycode / 8]) & (1U << (keycode % 8))) != 0;
}

}  // namespace

struct X11HotKeyService::Impl {
    // Events go to the main thread through this; it outlives the service while posted work waits.
    struct Delivery {
        std::function<void(const HotKeyEvent&)> handler;  // main thread only
        std::optional<std::uint32_t> pressing;            // main thread: the press being handled
    };

    Impl(MainQueue& queue, const Log& logTo, std::string name)
        : mainQueue(queue), log(logTo), displayName(std::move(name)) {}

    // --- any thread ---
    void enqueue(std::function<void()> work);
    void stop();

    // --- reader thread ---
    void run(std::promise<bool>& opened);
    bool runCommands();
    void drainEvents();
    void handle(XEvent& event);
    void handleRaw(XGenericEventCookie& cookie);
    void released(KeyCode keycode);
    void releaseKeysNoLongerDown();
    bool stillDown(std::uint32_t id);
    std::vector<KeyCode> modifierKeysDown();
    bool isAutoRepeat(const XEvent& release);
    void refreshKeyboard();
    std::vector<KeyCode> keycodesOf(std::uint32_t keysym) const;
    std::vector<unsigned> lockVariants() const;
    bool grabbedByOther(std::uint32_t id, KeyCode keycode, unsigned modifiers) const;
    std::optional<HotKeyRefusal> grab(std::uint32_t id, std::uint32_t keysym, unsigned modifiers);
    std::optional<HotKeyRefusal> grabKeys(std::uint32_t id, std::uint32_t keysym,
                                          unsigned modifiers, const std::vector<KeyCode>& keys);
    void ungrabKeys(std::uint32_t id, unsigned modifiers, const std::vector<KeyCode>& keys);
    void ungrab(std::uint32_t id);
    void regrabAll();
    void postKey(std::uint32_t keysym, bool press);
    void deliver(std::uint32_t id, bool pressed);

    MainQueue& mainQueue;
    const Log& log;
    std::string displayName;
    std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
    bool available = false;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread reader;

    std::mutex mutex;
    std::deque<std::function<void()>> commands;  // guarded by mutex
    bool stopping = false;                       // guarded by mutex
    bool finished = false;                       // guarded by mutex: the reader no longer runs

    // Reader thread only.
    struct Grab {
        std::uint32_t keysym = 0;
        unsigned modifiers = 0;
        std::vector<KeyCode> keycodes;
    };
    Display* display = nullptr;
    Window root = 0;
    bool detectableAutoRepeat = false;
    bool xtest = false;
    bool xtestMissingLogged = false;
    int xiOpcode = -1;
    bool rawReleases = false;  // XInput 2.1+ tells us every key release on the display
    std::map<KeyCode, int> rawReleaseCount;  // counted while modifiers are lifted for a post
    unsigned numLockMask = 0;
    int minKeycode = 0;
    int maxKeycode = 0;
    int keysymsPerKeycode = 0;
    std::vector<KeySym> keymap;
    std::map<std::uint32_t, Grab> grabs;
    std::map<KeyCode, std::uint32_t> held;  // keycode of a pressed hot key → its id
    std::vector<unsigned char> errors;
    std::atomic<bool> lost{false};  // the X server went away
};

void X11HotKeyService::Impl::enqueue(std::function<void()> work) {
    {
        std::lock_guard lock(mutex);
        if (finished) {
            return;  // dropping `work` breaks any promise it holds
        }
        commands.push_back(std::move(work));
    }
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
}

void X11HotKeyService::Impl::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
}

void X11HotKeyService::Impl::run(std::promise<bool>& opened) {
    threadErrors = &errors;
    installErrorRoute();
    display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        std::lock_guard lock(mutex);
        finished = true;
        opened.set_value(false);
        return;
    }
    XSetIOErrorExitHandler(display, connectionLost, &lost);
    root = DefaultRootWindow(display);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    xtest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0;
    Bool supported = 0;
    XkbSetDetectableAutoRepeat(display, 1, &supported);
    detectableAutoRepeat = supported != 0;
    int xiEvent = 0;
    int xiError = 0;
    if (XQueryExtension(display, "XInputExtension", &xiOpcode, &xiEvent, &xiError) != 0) {
        int xiMajor = 2;
        int xiMinor = 2;
        if (XIQueryVersion(display, &xiMajor, &xiMinor) == Success &&
            (xiMajor > 2 || (xiMajor == 2 && xiMinor >= 1))) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawKeyRelease);
            XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
            rawReleases = XISelectEvents(display, root, &mask, 1) == Success;
        }
    }
    if (!rawReleases) {
        log.line(
            "The X server has no XInput 2.1: media keys posted while a shortcut key is held "
            "stay with Fadewell");
    }
    refreshKeyboard();
    XSync(display, 0);
    errors.clear();
    opened.set_value(true);

    for (;;) {
        if (!runCommands()) {
            break;
        }
        drainEvents();
        XFlush(display);
        if (lost) {
            log.line("Global shortcuts stopped: the X display went away");
            break;
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            log.line(cat("Global shortcuts stopped: poll failed, errno ", errno));
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            char buffer[64];
            while (::read(wakeRead, buffer, sizeof buffer) > 0) {
            }
        }
    }

    if (!lost) {
        for (const auto& [id, entry] : grabs) {
            ungrabKeys(id, entry.modifiers, entry.keycodes);
        }
        XSync(display, 0);
    }
    grabs.clear();
    XCloseDisplay(display);
    display = nullptr;
    std::lock_guard lock(mutex);
    finished = true;
    commands.clear();
}

bool X11HotKeyService::Impl::runCommands() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                return false;
            }
            if (commands.empty()) {
                return true;
            }
            work = std::move(commands.front());
            commands.pop_front();
        }
        work();
    }
}

void X11HotKeyService::Impl::drainEvents() {
    // XPending also counts events Xlib queued while it waited for replies.
    while (!lost && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
    }
}

void X11HotKeyService::Impl::handle(XEvent& event) {
    switch (event.type) {
        case KeyPress: {
            // Our passive grab has just grabbed the whole keyboard for us; end that at once, so
            // keys posted while this one is held reach the desktop. Its release still comes, as
            // a raw event.
            if (rawReleases) {
                XUngrabKeyboard(display, CurrentTime);
            }
            const auto keycode = static_cast<KeyCode>(event.xkey.keycode);
            if (held.contains(keycode)) {
                return;  // auto-repeat of a held hot key
            }
            const unsigned state = event.xkey.state & modifierBits & ~(LockMask | numLockMask);
            for (const auto& [id, entry] : grabs) {
                if (entry.modifiers != state) {
                    continue;
                }
                for (const KeyCode candidate : entry.keycodes) {
                    if (candidate == keycode) {
                        held[keycode] = id;
                        deliver(id, true);
                        return;
                    }
                }
            }
            return;
        }
        case KeyRelease: {
            if (!detectableAutoRepeat && isAutoRepeat(event)) {
                return;
            }
            released(static_cast<KeyCode>(event.xkey.keycode));
            return;
        }
        case GenericEvent:
            handleRaw(event.xcookie);
            return;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request == MappingKeyboard ||
                event.xmapping.request == MappingModifier) {
                regrabAll();
            }
            return;
        default:
            return;
    }
}

void X11HotKeyService::Impl::handleRaw(XGenericEventCookie& cookie) {
    if (cookie.extension != xiOpcode || XGetEventData(display, &cookie) == 0) {
        return;
    }
    if (cookie.evtype == XI_RawKeyRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        const auto keycode = static_cast<KeyCode>(raw->detail);
        ++rawReleaseCount[keycode];
        released(keycode);
    }
    XFreeEventData(display, &cookie);
}

void X11HotKeyService::Impl::released(KeyCode keycode) {
    // Matched by keycode alone: the release counts whatever the modifiers did meanwhile. The
    // core release and the raw one of the same key find the entry only once.
    const auto found = held.find(keycode);
    if (found == held.end()) {
        return;
    }
    const std::uint32_t id = found->second;
    held.erase(found);
    deliver(id, false);
}

void X11HotKeyService::Impl::releaseKeysNoLongerDown() {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (auto it = held.begin(); it != held.end();) {
        if (isDown(keys, it->first)) {
            ++it;
            continue;
        }
        const std::uint32_t id = it->second;
        it = held.erase(it);
        deliver(id, false);
    }
}

bool X11HotKeyService::Impl::stillDown(std::uint32_t id) {
    // A release queued but not read yet counts first.
    drainEvents();
    char keys[32] = {};
    XQueryKeymap(display, keys);
    bool down = false;
    bool lostRelease = false;
    for (auto it = held.begin(); it != held.end();) {
        if (it->second != id) {
            ++it;
        } else if (isDown(keys, it->first)) {
            down = true;
            ++it;
        } else {
            lostRelease = true;
            it = held.erase(it);
        }
    }
    if (lostRelease && !down) {
        deliver(id, false);
    }
    return down;
}

std::vector<KeyCode> X11HotKeyService::Impl::modifierKeysDown() {
    std::vector<KeyCode> down;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap* const modifiers = XGetModifierMapping(display);
    if (modifiers == nullptr) {
        return down;
    }
    for (int index = 0; index < 8; ++index) {
        // Caps Lock and Num Lock are locks: their keys' state changes nothing a grab matches.
        if ((1U << index) == LockMask || (1U << index) == numLockMask) {
            continue;
        }
        for (int k = 0; k < modifiers->max_keypermod; ++k) {
            const KeyCode code = modifiers->modifiermap[index * modifiers->max_keypermod + k];
            if (code != 0 && isDown(keys, code) &&
                std::find(down.begin(), down.end(), code) == down.end()) {
                down.push_back(code);
            }
        }
    }
    XFreeModifiermap(modifiers);
    return down;
}

bool X11HotKeyService::Impl::isAutoRepeat(const XEvent& release) {
    // Without detectable auto-repeat the server sends release and press pairs with one time
    // stamp while a key is held; drop both.
    if (XEventsQueued(display, QueuedAfterReading) == 0) {
        return false;
    }
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type != KeyPress || next.xkey.keycode != release.xkey.keycode ||
        next.xkey.time != release.xkey.time) {
        return false;
    }
    XNextEvent(display, &next);
    return true;
}

void X11HotKeyService::Impl::refreshKeyboard() {
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    keymap.clear();
    keysymsPerKeycode = 0;
    KeySym* const map = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode),
                                            maxKeycode - minKeycode + 1, &keysymsPerKeycode);
    if (map != nullptr) {
        keymap.assign(map, map + (maxKeycode - minKeycode + 1) * keysymsPerKeycode);
        XFree(map);
    }
    numLockMask = 0;
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* const modifiers = XGetModifierMapping(display);
    if (modifiers != nullptr) {
        for (int index = 0; index < 8; ++index) {
            for (int k = 0; k < modifiers->max_keypermod; ++k) {
                const KeyCode code = modifiers->modifiermap[index * modifiers->max_keypermod + k];
                if (numLock != 0 && code == numLock) {
                    numLockMask = 1U << index;
                }
            }
        }
        XFreeModifiermap(modifiers);
    }
}

std::vector<KeyCode> X11HotKeyService::Impl::keycodesOf(std::uint32_t keysym) const {
    std::vector<KeyCode> found;
    if (keysymsPerKeycode <= 0) {
        return found;
    }
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        const auto row = static_cast<std::size_t>((keycode - minKeycode) * keysymsPerKeycode);
        for (int column = 0; column < keysymsPerKeycode; ++column) {
            if (keymap[row + static_cast<std::size_t>(column)] == keysym) {
                found.push_back(static_cast<KeyCode>(keycode));
                break;
            }
        }
    }
    return found;
}

std::vector<unsigned> X11HotKeyService::Impl::lockVariants() const {
    if (numLockMask == 0) {
        return {0, LockMask};
    }
    return {0, LockMask, numLockMask, LockMask | numLockMask};
}

bool X11HotKeyService::Impl::grabbedByOther(std::uint32_t id, KeyCode keycode,
                                            unsigned modifiers) const {
    for (const auto& [otherId, entry] : grabs) {
        if (otherId == id || entry.modifiers != modifiers) {
            continue;
        }
        for (const KeyCode candidate : entry.keycodes) {
            if (candidate == keycode) {
                return true;
            }
        }
    }
    return false;
}

std::optional<HotKeyRefusal> X11HotKeyService::Impl::grab(std::uint32_t id, std::uint32_t keysym,
                                                          unsigned modifiers) {
    if ((modifiers & ~modifierBits) != 0) {
        return HotKeyRefusal{HotKeyRefusal::Kind::invalid,
                             cat(describe(keysym, modifiers & modifierBits),
                                 " has modifier bits X11 does not know (mask ", modifiers, ")")};
    }
    // Caps Lock and Num Lock never count: every lock variant is grabbed.
    const unsigned base = modifiers & ~(LockMask | numLockMask);
    if (grabs.contains(id)) {
        ungrab(id);
    }
    const std::vector<KeyCode> keys = keycodesOf(keysym);
    if (keys.empty()) {
        return HotKeyRefusal{HotKeyRefusal::Kind::invalid,
                             cat("no key of this keyboard produces ", describe(keysym, base))};
    }
    if (auto refusal = grabKeys(id, keysym, base, keys)) {
        return refusal;
    }
    grabs[id] = Grab{keysym, base, keys};
    return std::nullopt;
}

std::optional<HotKeyRefusal> X11HotKeyService::Impl::grabKeys(std::uint32_t id,
                                                              std::uint32_t keysym,
                                                              unsigned modifiers,
                                                              const std::vector<KeyCode>& keys) {
    errors.clear();
    for (const KeyCode keycode : keys) {
        for (const unsigned variant : lockVariants()) {
            XGrabKey(display, keycode, modifiers | variant, root, 0, GrabModeAsync, GrabModeAsync);
        }
    }
    XSync(display, 0);
    if (errors.empty()) {
        return std::nullopt;
    }
    // All or nothing: a combination that works only with Num Lock off would be a riddle.
    const bool taken = std::find(errors.begin(), errors.end(),
                                 static_cast<unsigned char>(BadAccess)) != errors.end();
    const unsigned char firstError = errors.front();
    ungrabKeys(id, modifiers, keys);
    if (taken) {
        return HotKeyRefusal{
            HotKeyRefusal::Kind::taken,
            cat(describe(keysym, modifiers), " is already taken by another program")};
    }
    char text[128] = {};
    XGetErrorText(display, firstError, text, sizeof text);
    return HotKeyRefusal{
        HotKeyRefusal::Kind::invalid,
        cat(describe(keysym, modifiers), " cannot be grabbed: ", static_cast<const char*>(text))};
}

void X11HotKeyService::Impl::ungrabKeys(std::uint32_t id, unsigned modifiers,
                                        const std::vector<KeyCode>& keys) {
    for (const KeyCode keycode : keys) {
        if (grabbedByOther(id, keycode, modifiers)) {
            continue;
        }
        for (const unsigned variant : lockVariants()) {
            XUngrabKey(display, keycode, modifiers | variant, root);
        }
    }
    XSync(display, 0);
    errors.clear();
}

void X11HotKeyService::Impl::ungrab(std::uint32_t id) {
    const auto found = grabs.find(id);
    if (found == grabs.end()) {
        return;
    }
    const Grab entry = found->second;
    grabs.erase(found);
    ungrabKeys(id, entry.modifiers, entry.keycodes);
    for (auto it = held.begin(); it != held.end();) {
        it = it->second == id ? held.erase(it) : std::next(it);
    }
}

void X11HotKeyService::Impl::regrabAll() {
    for (auto& [id, entry] : grabs) {
        ungrabKeys(id, entry.modifiers, entry.keycodes);
        entry.keycodes.clear();
    }
    // Held keys stay held: their releases still come by keycode. A key let go while the grabs
    // were redone gets its release here.
    releaseKeysNoLongerDown();
    refreshKeyboard();
    for (auto& [id, entry] : grabs) {
        const std::vector<KeyCode> keys = keycodesOf(entry.keysym);
        if (keys.empty()) {
            log.line(cat("Global shortcut ", describe(entry.keysym, entry.modifiers),
                         " stopped: no key of the new keyboard layout produces it"));
            continue;
        }
        if (const auto refusal = grabKeys(id, entry.keysym, entry.modifiers, keys)) {
            log.line(cat("Global shortcut stopped after a keyboard change: ", refusal->reason));
            continue;
        }
        entry.keycodes = keys;
    }
}

void X11HotKeyService::Impl::postKey(std::uint32_t keysym, bool press) {
    if (!xtest) {
        if (!xtestMissingLogged) {
            log.line("Synthetic media keys are unavailable: the X server has no XTEST extension");
            xtestMissingLogged = true;
        }
        return;
    }
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0) {
        log.line(cat("Cannot post ", describe(keysym, 0), ": no key of this keyboard produces it"));
        return;
    }
    // Lift our own grabs on that key, so the posted key goes to the desktop and does not fire
    // them; the server handles the fake input before it answers the XSync below.
    struct Lifted {
        std::uint32_t id;
        unsigned modifiers;
    };
    std::vector<Lifted> lifted;
    for (const auto& [id, entry] : grabs) {
        if (std::find(entry.keycodes.begin(), entry.keycodes.end(), keycode) !=
            entry.keycodes.end()) {
            lifted.push_back({id, entry.modifiers});
            ungrabKeys(id, entry.modifiers, {keycode});
        }
    }
    if (const auto found = held.find(keycode); found != held.end()) {
        // The user holds that very key as a shortcut: our active grab would swallow the posted
        // key, so it ends here, and so does the hold (no release of it will reach us now).
        XUngrabKeyboard(display, CurrentTime);
        const std::uint32_t id = found->second;
        held.erase(found);
        deliver(id, false);
    }
    // Modifiers still held from the trigger (ctrl of ctrl+F10) would keep the desktop's
    // unmodified grab from matching: they are let go around the press, and pressed again after
    // unless the user let go of them meanwhile.
    const std::vector<KeyCode> modifiersDown = press ? modifierKeysDown() : std::vector<KeyCode>{};
    rawReleaseCount.clear();
    for (const KeyCode modifier : modifiersDown) {
        XTestFakeKeyEvent(display, modifier, 0, CurrentTime);
    }
    XTestFakeKeyEvent(display, keycode, press ? 1 : 0, CurrentTime);
    XSync(display, 0);
    errors.clear();
    if (!modifiersDown.empty()) {
        drainEvents();
        for (const KeyCode modifier : modifiersDown) {
            // One raw release is our own; a second one is the user's.
            if (!rawReleases || rawReleaseCount[modifier] <= 1) {
                XTestFakeKeyEvent(display, modifier, 1, CurrentTime);
            }
        }
        XSync(display, 0);
        errors.clear();
    }
    for (const Lifted& entry : lifted) {
        if (const auto refusal =
                grabKeys(entry.id, grabs[entry.id].keysym, entry.modifiers, {keycode})) {
            log.line(cat("Global shortcut stopped while a key was posted: ", refusal->reason));
            auto& keys = grabs[entry.id].keycodes;
            keys.erase(std::remove(keys.begin(), keys.end(), keycode), keys.end());
        }
    }
}

void X11HotKeyService::Impl::deliver(std::uint32_t id, bool pressed) {
    mainQueue.post([target = delivery, event = HotKeyEvent{id, pressed}] {
        if (target->handler) {
            if (event.pressed) {
                target->pressing = event.id;
            }
            target->handler(event);
            target->pressing.reset();
        }
    });
}

X11HotKeyService::X11HotKeyService(MainQueue& mainQueue, const Log& log, std::string displayName)
    : impl_(std::make_unique<Impl>(mainQueue, log, std::move(displayName))) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        log.line(cat("Global shortcuts are unavailable: cannot create a pipe, errno ", errno));
        impl_->finished = true;
        return;
    }
    impl_->wakeRead = fds[0];
    impl_->wakeWrite = fds[1];
    std::promise<bool> opened;
    std::future<bool> isOpen = opened.get_future();
    impl_->reader = std::thread(
        [impl = impl_.get(), promise = std::move(opened)]() mutable { impl->run(promise); });
    impl_->available = isOpen.get();
    if (!impl_->available) {
        log.line("Global shortcuts are unavailable: no X display");
    }
}

X11HotKeyService::~X11HotKeyService() {
    impl_->delivery->handler = {};
    if (impl_->reader.joinable()) {
        impl_->stop();
        impl_->reader.join();
    }
    if (impl_->wakeRead >= 0) {
        ::close(impl_->wakeRead);
        ::close(impl_->wakeWrite);
    }
}

bool X11HotKeyService::available() const {
    return impl_->available;
}

void X11HotKeyService::setEventHandler(std::function<void(const HotKeyEvent&)> handler) {
    impl_->delivery->handler = std::move(handler);
}

std::optional<HotKeyRefusal> X11HotKeyService::registerHotKey(std::uint32_t id,
                                                              std::uint32_t x11Keysym,
                                                              std::uint32_t x11Modifiers) {
    const auto unavailable = [] {
        return HotKeyRefusal{HotKeyRefusal::Kind::unavailable, "no X display"};
    };
    if (!impl_->available) {
        return unavailable();
    }
    auto result = std::make_shared<std::promise<std::optional<HotKeyRefusal>>>();
    std::future<std::optional<HotKeyRefusal>> answer = result->get_future();
    // The request alone owns the promise: dropped unserved, it breaks and get() returns.
    impl_->enqueue([impl = impl_.get(), result = std::move(result), id, x11Keysym, x11Modifiers] {
        result->set_value(impl->grab(id, x11Keysym, x11Modifiers));
    });
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return unavailable();  // the connection ended before the request was served
    }
}

void X11HotKeyService::unregisterHotKey(std::uint32_t id) {
    if (!impl_->available) {
        return;
    }
    impl_->enqueue([impl = impl_.get(), id] { impl->ungrab(id); });
    synchronize();
}

void X11HotKeyService::postSyntheticKey(std::uint32_t keysym, bool press) {
    if (!impl_->available) {
        return;
    }
    impl_->enqueue([impl = impl_.get(), keysym, press] { impl->postKey(keysym, press); });
}

std::function<bool()> X11HotKeyService::watchPressedKey() {
    if (!impl_->available || !impl_->delivery->pressing) {
        return {};
    }
    // The service outlives the repeat loops that ask (they are stopped first).
    return [impl = impl_.get(), id = *impl_->delivery->pressing] {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> down = answer->get_future();
        impl->enqueue([impl, id, answer] { answer->set_value(impl->stillDown(id)); });
        try {
            return down.get();
        } catch (const std::future_error&) {
            return false;  // the connection is gone: no release will ever come
        }
    };
}

void X11HotKeyService::synchronize() {
    if (!impl_->available) {
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    impl_->enqueue([impl = impl_.get(), done = std::move(done)] {
        XSync(impl->display, 0);
        impl->drainEvents();  // what the server sent before its answer reaches the main queue
        done->set_value();
    });
    try {
        finished.get();
    } catch (const std::future_error&) {
    }
}

}  // namespace fadewell
