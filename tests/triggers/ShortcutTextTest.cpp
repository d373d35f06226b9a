/*
 * Tests the text form of shortcuts and their stored JSON form. parseShortcut reads '+'-separated
 * modifiers followed by a key name or a 0x keysym, looking names up through a KeysymNames.
 * formatShortcut prints modifiers in one fixed order and falls back to hexadecimal for keysyms
 * without a name. encodeShortcut and decodeShortcut round-trip the JSON text the settings store
 * keeps.
 */
#include <gtest/gtest.h>

#include <map>

#include "triggers/Shortcut.h"
#include "triggers/ShortcutText.h"

namespace fadewell::test {
namespace {

// A four-entry KeysymNames whose lookups match exactly, so a lower-case "f12" resolving to F12
// comes from parseShortcut, not this table.
class TableKeysymNames final : public KeysymNames {
  public:
    std::optional<std::uint32_t> keysym(std::string_view name) const override {
        const auto found = table_.find(std::string(name));
        return found == table_.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> name(std::uint32_t keysym) const override {
        for (const auto& [name, value] : table_) {
            if (value == keysym) {
                return name;
            }
        }
        return std::nullopt;
    }

  private:
    std::map<std::string, std::uint32_t> table_{
        {"F12", 0xFFC9}, {"Up", 0xFF52}, {"XF86AudioRaiseVolume", 0x1008FF13}, {"a", 0x61}};
};

TEST(ShortcutText, ParsesCombinationsAsPeopleWriteThem) {
    const TableKeysymNames names;
    struct Case {
        std::string_view text;
        Shortcut expected;
    };
    // The masks are ctrl/Control 4, alt/Mod1 8, shift 1 and super/mod4 64; a 0x prefix gives the
    // keysym directly, with no table entry.
    const std::vector<Case> cases{
        {"F12", {0xFFC9, 0}},
        {"f12", {0xFFC9, 0}},
        {"ctrl+alt+Up", {0xFF52, 4 | 8}},
        {"Control+Mod1+Up", {0xFF52, 4 | 8}},
        {"shift+super+XF86AudioRaiseVolume", {0x1008FF13, 1 | 64}},
        {"mod4+a", {0x61, 64}},
        {"ctrl+0x1008ff13", {0x1008FF13, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<Shortcut> parsed = parseShortcut(c.text, names);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(parsed.value(), c.expected);
    }
}

TEST(ShortcutText, RefusesWhatItCannotRead) {
    const TableKeysymNames names;
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // "ctrl++F12" yields an empty modifier between the pluses, which is reported as unknown by its
    // empty name.
    const std::vector<Case> cases{
        {"", "No key in \"\""},
        {"ctrl+", "No key in \"ctrl+\""},
        {"hyper+F12", "Unknown modifier \"hyper\" in \"hyper+F12\""},
        {"ctrl++F12", "Unknown modifier \"\" in \"ctrl++F12\""},
        {"ctrl+Nothing", "Unknown key \"Nothing\" in \"ctrl+Nothing\""},
        {"0xZZ", "Unknown key \"0xZZ\" in \"0xZZ\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<Shortcut> parsed = parseShortcut(c.text, names);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), c.error);
    }
}

// 64|8|4|1 prints as ctrl+alt+shift+super whatever the bit order. An unnamed keysym prints as hex,
// mask 16 prints as mod2, and 4|128 survives a print and parse round trip.
TEST(ShortcutText, PrintsModifiersInOneOrderAndUnnamedKeysInHexadecimal) {
    const TableKeysymNames names;
    EXPECT_EQ(formatShortcut({0xFF52, 64 | 8 | 4 | 1}, names), "ctrl+alt+shift+super+Up");
    EXPECT_EQ(formatShortcut({0xFFC9, 0}, names), "F12");
    EXPECT_EQ(formatShortcut({0x1234, 16}, names), "mod2+0x1234");
    const Result<Shortcut> back = parseShortcut(formatShortcut({0x61, 4 | 128}, names), names);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), (Shortcut{0x61, 4 | 128}));
}

TEST(StoredShortcut, EncodesAsTheJsonTextTheStoreKeeps) {
    // The keysym is written in decimal: 0xFFC9 becomes 65481.
    EXPECT_EQ(encodeShortcut({0xFFC9, 4}), R"({"carbonKeyCode":65481,"carbonModifiers":4})");
    EXPECT_EQ(decodeShortcut(encodeShortcut({0x1008FF13, 72})), (Shortcut{0x1008FF13, 72}));
}

}  // namespace
}  // namespace fadewell::test
