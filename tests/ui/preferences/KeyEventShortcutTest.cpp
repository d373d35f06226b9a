/*
 * Tests how recordedKey turns a Qt key press into a RecordedKey, and which shortcuts
 * isPlainTypingKey treats as plain typing. Each case builds a QKeyEvent that carries an X11 keysym
 * and modifier state as native data, or carries none. It then checks the resulting kind and, for
 * combinations, the keysym and modifier mask stored in the Shortcut. The bit constants name the X
 * state bits the cases combine, so each expected mask reads as a sum of named bits.
 */
#include "ui/preferences/KeyEventShortcut.h"

#include <gtest/gtest.h>

namespace fadewell {
namespace {

using Kind = RecordedKey::Kind;

// Bit positions follow X11's core modifier masks from Shift through Mod5; no case uses Mod3, bit
// 5.
constexpr std::uint32_t shiftBit = 1U << 0;
constexpr std::uint32_t lockBit = 1U << 1;
constexpr std::uint32_t controlBit = 1U << 2;
constexpr std::uint32_t mod1Bit = 1U << 3;
constexpr std::uint32_t mod2Bit = 1U << 4;
constexpr std::uint32_t mod4Bit = 1U << 6;
constexpr std::uint32_t mod5Bit = 1U << 7;

// keysym and xState go into the QKeyEvent as its native virtual key and native modifiers; shortcut
// is compared only when kind is combination.
struct Case {
    const char* what;
    int qtKey;
    Qt::KeyboardModifiers qtModifiers;
    std::uint32_t keysym;  // 0: an event without native data
    // The X state exactly as the event carries it, bits that are dropped from the shortcut
    // included.
    std::uint32_t xState;
    Kind kind;
    Shortcut shortcut;
};

// Rules shown by the cases: Lock, Mod2 and Mod5 are dropped from the stored mask, while Shift,
// Control, Mod1 and Mod4 are kept. An upper-case keysym is stored lower-case, so Shift+Ctrl+K
// gives 'k' with controlBit | shiftBit. A modifier pressed alone is modifierOnly. Bare Esc cancels
// even with mod2Bit set, and bare Backspace or Delete clear, but with Control each becomes a
// combination. Without native data, Ctrl, Alt and Meta map to controlBit, mod1Bit and mod4Bit.
TEST(KeyEventShortcut, ReadsWhatTheServerReported) {
    const Case cases[] = {
        {"Ctrl+Shift+F5",
         Qt::Key_F5,
         Qt::ControlModifier | Qt::ShiftModifier,
         0xffc2,
         controlBit | shiftBit,
         Kind::combination,
         {0xffc2, controlBit | shiftBit}},
        {"lock modifiers dropped",
         Qt::Key_F5,
         Qt::ControlModifier,
         0xffc2,
         controlBit | lockBit | mod2Bit | mod5Bit,
         Kind::combination,
         {0xffc2, controlBit}},
        {"Super+Alt+Up",
         Qt::Key_Up,
         Qt::MetaModifier | Qt::AltModifier,
         0xff52,
         mod4Bit | mod1Bit,
         Kind::combination,
         {0xff52, mod4Bit | mod1Bit}},
        {"Shift+Ctrl+K keeps the key's own keysym",
         Qt::Key_K,
         Qt::ControlModifier | Qt::ShiftModifier,
         'K',
         controlBit | shiftBit,
         Kind::combination,
         {'k', controlBit | shiftBit}},
        {"a media key",
         Qt::Key_VolumeUp,
         Qt::NoModifier,
         0x1008ff13,
         0,
         Kind::combination,
         {0x1008ff13, 0}},
        {"a key Qt has no name for",
         Qt::Key_unknown,
         Qt::NoModifier,
         0x1008ff2f,
         controlBit,
         Kind::combination,
         {0x1008ff2f, controlBit}},
        {"Control alone", Qt::Key_Control, Qt::NoModifier, 0xffe3, 0, Kind::modifierOnly, {}},
        {"AltGr alone", Qt::Key_AltGr, Qt::NoModifier, 0xfe03, 0, Kind::modifierOnly, {}},
        {"Super alone", Qt::Key_Super_L, Qt::NoModifier, 0xffeb, 0, Kind::modifierOnly, {}},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, 0xff1b, mod2Bit, Kind::cancel, {}},
        {"Ctrl+Esc is a combination",
         Qt::Key_Escape,
         Qt::ControlModifier,
         0xff1b,
         controlBit,
         Kind::combination,
         {0xff1b, controlBit}},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, 0xff08, 0, Kind::clear, {}},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, 0xffff, 0, Kind::clear, {}},
        {"Ctrl+Delete is a combination",
         Qt::Key_Delete,
         Qt::ControlModifier,
         0xffff,
         controlBit,
         Kind::combination,
         {0xffff, controlBit}},
        // Without native data (other platforms, synthetic events): from Qt's key code.
        {"Qt F12", Qt::Key_F12, Qt::NoModifier, 0, 0, Kind::combination, {0xffc9, 0}},
        {"Qt Ctrl+Alt+Up",
         Qt::Key_Up,
         Qt::ControlModifier | Qt::AltModifier,
         0,
         0,
         Kind::combination,
         {0xff52, controlBit | mod1Bit}},
        {"Qt Meta+M", Qt::Key_M, Qt::MetaModifier, 0, 0, Kind::combination, {'m', mod4Bit}},
        {"Qt Esc", Qt::Key_Escape, Qt::NoModifier, 0, 0, Kind::cancel, {}},
        {"Qt Shift alone", Qt::Key_Shift, Qt::ShiftModifier, 0, 0, Kind::modifierOnly, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments after the modifiers are the native scan code (0), the native virtual key
        // and the native modifiers; a virtual key of 0 is the case without native data.
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, c.qtModifiers, 0, c.keysym, c.xState);
        const RecordedKey key = recordedKey(event);
        EXPECT_EQ(key.kind, c.kind);
        if (c.kind == Kind::combination) {
            EXPECT_EQ(key.shortcut.x11Keysym, c.shortcut.x11Keysym);
            EXPECT_EQ(key.shortcut.x11Modifiers, c.shortcut.x11Modifiers);
        }
    }
}

// With no modifier, or Shift alone, character keys such as 'a', ' ' and 0xe9 count as typing, as
// do 0xff09 and 0xff0d (the latter even with Shift). Control, Mod1 or Mod4 make a key a command.
// 0xffc9, 0xff52 and 0x1008ff13, named F12, Up and a media key in the first test, never count as
// typing.
TEST(KeyEventShortcut, PlainTypingKeysNeedACommandingModifier) {
    const std::pair<Shortcut, bool> cases[] = {
        {{'a', 0}, true},        {{'a', shiftBit}, true},    {{' ', 0}, true},
        {{0xff09, 0}, true},     {{0xff0d, shiftBit}, true}, {{'a', controlBit}, false},
        {{'1', mod1Bit}, false}, {{' ', mod4Bit}, false},    {{0xffc9, 0}, false},
        {{0xff52, 0}, false},    {{0x1008ff13, 0}, false},   {{0xe9, 0}, true},
    };
    for (const auto& [shortcut, plain] : cases) {
        // Traced by keysym, so a failing row can be found in the table.
        SCOPED_TRACE(shortcut.x11Keysym);
        EXPECT_EQ(isPlainTypingKey(shortcut), plain);
    }
}

}  // namespace
}  // namespace fadewell
