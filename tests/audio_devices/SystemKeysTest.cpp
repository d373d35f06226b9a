#include <gtest/gtest.h>

#include "actions/LoggingKeyPoster.h"
#include "actions/SystemKeys.h"
#include "common/RecordingKeyPoster.h"
#include "common/TestSupport.h"

namespace fadewell::test {
namespace {

struct PostCase {
    const char* label;
    std::uint32_t type;
    KeyState state;
    std::vector<std::uint32_t> data1;  // one per posted event, in order
};

TEST(SystemKeysTest, PostsOneEventPerStateWithTypeAndFlagsInData1) {
    const PostCase cases[] = {
        {"sound up, both", NX_KEYTYPE_SOUND_UP, KeyState::both, {0xA00, 0xB00}},
        {"rewind, down", NX_KEYTYPE_REWIND, KeyState::down, {0x140A00}},
        {"mute, up", NX_KEYTYPE_SOUND_MUTE, KeyState::up, {0x70B00}},
        {"brightness down, both", NX_KEYTYPE_BRIGHTNESS_DOWN, KeyState::both, {0x30A00, 0x30B00}},
    };
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingKeyPoster poster;
        postSystemKey(poster, c.type, c.state);
        const std::vector<SystemKeyEvent> events = poster.events();
        ASSERT_EQ(events.size(), c.data1.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const SystemKeyEvent& event = events[i];
            EXPECT_EQ(event.data1, c.data1[i]);
            EXPECT_EQ(event.type, c.type);
            const bool down = (c.data1[i] & 0xFFFF) == 0xA00;
            EXPECT_EQ(event.down, down);
            EXPECT_EQ(event.modifierFlags, down ? 0xA00U : 0xB00U);
            EXPECT_EQ(event.data2, -1);
            EXPECT_EQ(event.subtype, 8);
        }
    }
}

TEST(SystemKeysTest, LoggingPosterWritesOneLinePerKey) {
    CapturingLog log;
    LoggingKeyPoster poster(log.log());
    postSystemKey(poster, NX_KEYTYPE_REWIND, KeyState::both);
    postSystemKey(poster, NX_KEYTYPE_SOUND_UP, KeyState::down);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Posted system key: type 20 down (data1 0x140A00)",
                               "Posted system key: type 20 up (data1 0x140B00)",
                               "Posted system key: type 0 down (data1 0xA00)",
                           }));
}

}  // namespace
}  // namespace fadewell::test
