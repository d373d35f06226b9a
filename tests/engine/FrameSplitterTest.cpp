/*
 * Checks FrameSplitter, which cuts a byte stream into NUL-terminated messages, decodes them as
 * UTF-8 with invalid sequences replaced, and reports a message over its size limit as one
 * oversized piece. The same input is fed in different chunk sizes, so the result must not depend
 * on whether a message or a multibyte character arrives whole or across reads. pendingBytes shows
 * how much of an unterminated message is held between feeds.
 */
#include "engine/FrameSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fadewell {
namespace {

using namespace std::string_literals;

// Placeholder that stands for an oversized piece in the compared lists.
const std::string oversized = "<oversized>";
// U+FFFD, the Unicode replacement character, encoded in UTF-8.
const std::string replacement = "\xEF\xBF\xBD";

// Feeds `input` in pieces of `chunk` bytes (0: all at once) and lists what came out.
std::vector<std::string> split(FrameSplitter& splitter, const std::string& input,
                               std::size_t chunk) {
    std::vector<FrameSplitter::Piece> pieces;
    // A chunk of 0 means a single feed of everything; an empty input gets no feed at all.
    const std::size_t step = chunk == 0 ? input.size() : chunk;
    for (std::size_t at = 0; at < input.size(); at += step) {
        // substr clamps the last piece to what remains, so 10 bytes in steps of 3 are fed as 3, 3,
        // 3 and 1.
        splitter.feed(std::string_view(input).substr(at, step), pieces);
    }
    std::vector<std::string> texts;
    for (const auto& piece : pieces) {
        // Oversized pieces are compared by kind only, whatever text they carry.
        texts.push_back(piece.kind == FrameSplitter::Piece::Kind::oversized ? oversized
                                                                            : piece.text);
    }
    return texts;
}

struct SplitCase {
    const char* name;
    std::string input;
    std::size_t chunk;
    std::vector<std::string> expected;
    std::size_t pendingAfter = 0;
    std::size_t maxMessageBytes = 1024;
};

// The cases show the limit is inclusive: 8 bytes with a limit of 8 pass, and 10 do not. Each byte
// of an overlong, surrogate or out-of-range sequence gets its own replacement character. In the
// last case, "ok" stays held as 2 pending bytes.
TEST(FrameSplitterTest, CutsAndDecodesMessages) {
    const std::vector<SplitCase> cases = {
        {"one message", "get /Version\0"s, 0, {"get /Version"}},
        {"two messages in one read", "A\0B\0"s, 0, {"A", "B"}},
        {"bytes after the last terminator wait for it", "A\0B"s, 0, {"A"}, 1},
        {"two terminators in a row give an empty message", "A\0\0B\0"s, 0, {"A", "", "B"}},
        {"a lone terminator is an empty message", "\0"s, 0, {""}},
        {"one-byte reads", "{\"a\":1}\0{\"b\":2}\0"s, 1, {"{\"a\":1}", "{\"b\":2}"}},
        {"a message across three reads", "abcdefgh\0"s, 3, {"abcdefgh"}},
        {"e acute split across reads", "caf\xC3\xA9\0"s, 4, {"caf\xC3\xA9"}},
        {"u umlaut in one-byte reads", "M\xC3\xBCller\0"s, 1, {"M\xC3\xBCller"}},
        {"four-byte character in one-byte reads", "\xF0\x9F\x8E\xA7\0"s, 1, {"\xF0\x9F\x8E\xA7"}},
        {"lone continuation byte", "a\x80z\0"s, 0, {"a" + replacement + "z"}},
        {"sequence cut by the terminator", "a\xC3\0b\0"s, 0, {"a" + replacement, "b"}},
        {"truncated three-byte sequence", "\xE2\x82x\0"s, 1, {replacement + "x"}},
        {"overlong encoding", "\xC0\xAF\0"s, 0, {replacement + replacement}},
        {"surrogate", "\xED\xA0\x80\0"s, 0, {replacement + replacement + replacement}},
        {"beyond U+10FFFF",
         "\xF4\x90\x80\x80\0"s,
         0,
         {replacement + replacement + replacement + replacement}},
        {"byte 0xFF", "\xFF\0"s, 0, {replacement}},
        {"message of exactly the limit", "01234567\0"s, 0, {"01234567"}, 0, 8},
        {"oversized message in one read, then a normal one",
         "0123456789\0ok\0"s,
         0,
         {oversized, "ok"},
         0,
         8},
        {"oversized message over many reads, then a normal one",
         "0123456789abcdef\0ok\0"s,
         3,
         {oversized, "ok"},
         0,
         8},
        {"oversized message then a partial one", "0123456789\0ok"s, 2, {oversized}, 2, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSplitter splitter(c.maxMessageBytes);
        EXPECT_EQ(split(splitter, c.input, c.chunk), c.expected);
        EXPECT_EQ(splitter.pendingBytes(), c.pendingAfter);
    }
}

// A thousand feeds of 1000 bytes with no terminator reach 1,000,000 bytes. Pending bytes must
// never exceed 4096, and the whole run must yield exactly one oversized piece, not one per feed.
TEST(FrameSplitterTest, OversizedMessageKeepsMemoryBounded) {
    const std::size_t limit = 4096;
    FrameSplitter splitter(limit);
    std::vector<FrameSplitter::Piece> pieces;
    const std::string block(1000, 'x');
    for (int i = 0; i < 1000; ++i) {
        splitter.feed(block, pieces);
        ASSERT_LE(splitter.pendingBytes(), limit);
    }
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].kind, FrameSplitter::Piece::Kind::oversized);

    // "tail" still belongs to the dropped message and is discarded with it; only the message after
    // its terminator comes out.
    splitter.feed("tail\0{\"next\":true}\0"s, pieces);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].kind, FrameSplitter::Piece::Kind::message);
    EXPECT_EQ(pieces[1].text, "{\"next\":true}");
}

}  // namespace
}  // namespace fadewell
