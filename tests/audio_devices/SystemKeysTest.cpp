/*
 * Tests postSystemKey, which turns one media key and a key state into posted events: a press for
 * down, a release for up, and a press then a release for both. A recording poster checks the event
 * sequence, while a logging poster shows how each key is numbered and packed into the event word
 * it logs.
 */
#include <gtest/gtest.h>

#include "actions/LoggingKeyPoster.h"
#include "actions/SystemKeys.h"
#include "common/RecordingKeyPoster.h"
#include "common/TestSupport.h"

namespace fadewell::test {
namespace {

TEST(SystemKeysTest, PostsOneEventPerStatePressBeforeRelease) {
    struct Case {
        const char* label;
        MediaKey key;
        KeyState state;
        std::vector<MediaKeyEvent> posted;
    };
    // Each case lists exactly the events expected, in order, where true is a press and false a
    // release; the key in every event matches the key posted.
    const Case cases[] = {
        {"sound up, both",
         MediaKey::soundUp,
         KeyState::both,
         {{MediaKey::soundUp, true}, {MediaKey::soundUp, false}}},
        {"rewind, down", MediaKey::rewind, KeyState::down, {{MediaKey::rewind, true}}},
        {"mute, up", MediaKey::mute, KeyState::up, {{MediaKey::mute, false}}},
        {"brightness down, both",
         MediaKey::brightnessDown,
         KeyState::both,
         {{MediaKey::brightnessDown, true}, {MediaKey::brightnessDown, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh poster for each case, so events from an earlier case never reach the comparison.
        RecordingKeyPoster poster;
        postSystemKey(poster, c.key, c.state);
        EXPECT_EQ(poster.events(), c.posted);
    }
}

TEST(SystemKeysTest, LoggingPosterWritesOneLinePerKey) {
    CapturingLog log;
    LoggingKeyPoster poster(log.log());
    postSystemKey(poster, MediaKey::rewind, KeyState::both);
    postSystemKey(poster, MediaKey::soundUp, KeyState::down);
    // Rewind with both gives two lines and sound up with down gives one; rewind is type 20 (0x14),
    // so its press word is (20 << 16) | 0xA00 = 0x140A00 and its release 0x140B00.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Posted system key: type 20 down (data1 0x140A00)",
                               "Posted system key: type 20 up (data1 0x140B00)",
                               "Posted system key: type 0 down (data1 0xA00)",
                           }));
}

// The log shows each key by its media key type number, with the type and the press or release
// flags in the event word: (type << 16) | 0xA00 down, | 0xB00 up.
TEST(SystemKeysTest, LoggingPosterNumbersEveryMediaKey) {
    // Each expected string holds the press line and the release line joined by one "|"; for
    // instance play is type 16 (0x10), so its press word is 0x100000 | 0xA00 = 0x100A00.
    const std::pair<MediaKey, const char*> cases[] = {
        {MediaKey::soundUp, "type 0 down (data1 0xA00)|type 0 up (data1 0xB00)"},
        {MediaKey::soundDown, "type 1 down (data1 0x10A00)|type 1 up (data1 0x10B00)"},
        {MediaKey::brightnessUp, "type 2 down (data1 0x20A00)|type 2 up (data1 0x20B00)"},
        {MediaKey::brightnessDown, "type 3 down (data1 0x30A00)|type 3 up (data1 0x30B00)"},
        {MediaKey::mute, "type 7 down (data1 0x70A00)|type 7 up (data1 0x70B00)"},
        {MediaKey::play, "type 16 down (data1 0x100A00)|type 16 up (data1 0x100B00)"},
        {MediaKey::next, "type 17 down (data1 0x110A00)|type 17 up (data1 0x110B00)"},
        {MediaKey::previous, "type 18 down (data1 0x120A00)|type 18 up (data1 0x120B00)"},
        {MediaKey::fast, "type 19 down (data1 0x130A00)|type 19 up (data1 0x130B00)"},
        {MediaKey::rewind, "type 20 down (data1 0x140A00)|type 20 up (data1 0x140B00)"},
    };
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(expected);
        CapturingLog log;
        LoggingKeyPoster poster(log.log());
        postSystemKey(poster, key, KeyState::both);
        const std::string pair(expected);
        // The text before the bar must be the first logged line and the text after it the second.
        const std::size_t bar = pair.find('|');
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "Posted system key: " + pair.substr(0, bar),
                                   "Posted system key: " + pair.substr(bar + 1),
                               }));
    }
}

}  // namespace
}  // namespace fadewell::test
