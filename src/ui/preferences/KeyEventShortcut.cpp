/*
 * Turns one key press into what the shortcut recorder should do: keep waiting, cancel, clear, or
 * store a keysym with a modifier mask. recordedKey prefers the native keysym and modifier state,
 * and otherwise translates Qt's key code and modifier flags through keysymFromQt and
 * modifiersFromQt; both routes then share the same case folding and classification.
 * isPlainTypingKey judges a stored combination on its own.
 */
#include "ui/preferences/KeyEventShortcut.h"

#include <array>
#include <utility>

namespace fadewell {
namespace {

namespace keysyms {
constexpr std::uint32_t backSpace = 0xff08;
constexpr std::uint32_t tab = 0xff09;
constexpr std::uint32_t returnKey = 0xff0d;
constexpr std::uint32_t escape = 0xff1b;
constexpr std::uint32_t deleteKey = 0xffff;
constexpr std::uint32_t kpEnter = 0xff8d;
constexpr std::uint32_t isoLeftTab = 0xfe20;
constexpr std::uint32_t f1 = 0xffbe;
}  // namespace keysyms

// Only these four bits survive from the native modifier state, so lock bits and any other native
// modifier bits never enter a recorded shortcut.
constexpr std::uint32_t recordedModifiers = shortcut_modifiers::shift |
                                            shortcut_modifiers::control | shortcut_modifiers::alt |
                                            shortcut_modifiers::super;

bool isModifierKeysym(std::uint32_t keysym) {
    // Shift_L … Hyper_R, and the ISO level/group shifts (AltGr).
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13);
}

// Backs up the keysym test with Qt's own key code, and also counts the lock keys as modifiers.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            return true;
        default:
            return false;
    }
}

// Qt's Meta flag becomes the super bit; Qt flags other than these four are dropped.
std::uint32_t modifiersFromQt(Qt::KeyboardModifiers modifiers) {
    std::uint32_t mask = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        mask |= shortcut_modifiers::shift;
    if (modifiers.testFlag(Qt::ControlModifier))
        mask |= shortcut_modifiers::control;
    if (modifiers.testFlag(Qt::AltModifier))
        mask |= shortcut_modifiers::alt;
    if (modifiers.testFlag(Qt::MetaModifier))
        mask |= shortcut_modifiers::super;
    return mask;
}

// Keysyms of the keys Qt names itself, for events that carry no native keysym.
std::uint32_t keysymFromQt(int key) {
    // Qt numbers F1 … F35 in sequence, and so does the keysym range starting at f1, so Key_F3
    // gives f1 + 2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return keysyms::f1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    // Qt names letters by their upper-case codes, which are moved into the lower-case range, so
    // Key_C gives 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<std::uint32_t>(key - Qt::Key_A + 'a');
    if (key >= 0x20 && key <= 0xff)
        return static_cast<std::uint32_t>(key);
    static constexpr std::array<std::pair<int, std::uint32_t>, 23> named{{
        {Qt::Key_Escape, keysyms::escape},
        {Qt::Key_Tab, keysyms::tab},
        {Qt::Key_Backtab, keysyms::isoLeftTab},
        {Qt::Key_Backspace, keysyms::backSpace},
        {Qt::Key_Return, keysyms::returnKey},
        {Qt::Key_Enter, keysyms::kpEnter},
        {Qt::Key_Insert, 0xff63},
        {Qt::Key_Delete, keysyms::deleteKey},
        {Qt::Key_Pause, 0xff13},
        {Qt::Key_Print, 0xff61},
        {Qt::Key_Home, 0xff50},
        {Qt::Key_Left, 0xff51},
        {Qt::Key_Up, 0xff52},
        {Qt::Key_Right, 0xff53},
        {Qt::Key_Down, 0xff54},
        {Qt::Key_PageUp, 0xff55},
        {Qt::Key_PageDown, 0xff56},
        {Qt::Key_End, 0xff57},
        {Qt::Key_VolumeDown, 0x1008ff11},
        {Qt::Key_VolumeMute, 0x1008ff12},
        {Qt::Key_VolumeUp, 0x1008ff13},
        {Qt::Key_MediaPlay, 0x1008ff14},
        {Qt::Key_MediaNext, 0x1008ff17},
    }};
    // A linear scan of the fixed table; keys found nowhere give 0, which recordedKey treats as a
    // modifier press, so recording keeps waiting.
    for (const auto& [qtKey, keysym] : named)
        if (qtKey == key)
            return keysym;
    return 0;
}

}  // namespace

RecordedKey recordedKey(const QKeyEvent& event) {
    RecordedKey recorded;
    std::uint32_t keysym = event.nativeVirtualKey();
    std::uint32_t modifiers = 0;
    if (keysym != 0) {
        // With native data present, only the masked native state is used and Qt's modifier flags
        // are ignored.
        modifiers = event.nativeModifiers() & recordedModifiers;
    } else {
        keysym = keysymFromQt(event.key());
        modifiers = modifiersFromQt(event.modifiers());
    }
    // Letters are grabbed by their key whatever the Shift level: keep the lower-case name.
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    recorded.heldModifiers = modifiers;
    // Modifier presses are tested first, so Shift alone shows as held instead of being stored;
    // heldModifiers is already set on every path for the waiting display.
    if (keysym == 0 || isModifierKeysym(keysym) || isModifierKey(event.key())) {
        recorded.kind = RecordedKey::Kind::modifierOnly;
        return recorded;
    }
    // Escape, Backspace and Delete act as commands only without modifiers; Ctrl+Escape or
    // Shift+Delete fall through and are recorded as combinations.
    if (modifiers == 0 && keysym == keysyms::escape) {
        recorded.kind = RecordedKey::Kind::cancel;
        return recorded;
    }
    if (modifiers == 0 && (keysym == keysyms::backSpace || keysym == keysyms::deleteKey)) {
        recorded.kind = RecordedKey::Kind::clear;
        return recorded;
    }
    recorded.shortcut = Shortcut{keysym, modifiers};
    return recorded;
}

// Shift is left out of the commanding set, so Shift+a still counts as plain typing while Ctrl+a
// does not; any keysym below 0x100 counts, as do Tab, Return and their variants.
bool isPlainTypingKey(const Shortcut& shortcut) {
    const std::uint32_t commanding =
        shortcut_modifiers::control | shortcut_modifiers::alt | shortcut_modifiers::super;
    if ((shortcut.x11Modifiers & commanding) != 0)
        return false;
    const std::uint32_t key = shortcut.x11Keysym;
    return key < 0x100 || key == keysyms::tab || key == keysyms::isoLeftTab ||
           key == keysyms::returnKey || key == keysyms::kpEnter;
}

}  // namespace fadewell
