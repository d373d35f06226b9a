// The engine's byte stream cut into messages, with the read boundaries chosen by the input: the
// first byte says how many chunk sizes follow, those bytes are the sizes (used in turn), and the
// rest is the stream. The split must not depend on where reads end, every message must come out
// as valid UTF-8, valid text must pass unchanged, and memory held for a partial message must stay
// within the limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "engine/FrameSplitter.h"

namespace {

using fadewell::FrameSplitter;
using fadewell::fuzz::require;

// An independent check of well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool isWellFormedUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
        const std::uint8_t lead = byte(i);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (byte(i + k) & 0x3Fu);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool samePieces(const std::vector<FrameSplitter::Piece>& a,
                const std::vector<FrameSplitter::Piece>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].text != b[i].text) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t sizeCount = data[0] % 8 + 1;
    if (size < 1 + sizeCount) {
        return 0;
    }
    const std::vector<std::uint8_t> chunkSizes(data + 1, data + 1 + sizeCount);
    const std::string_view stream =
        fadewell::fuzz::asText(data + 1 + sizeCount, size - 1 - sizeCount);
    // Small enough that the fuzzer reaches the oversized path; the chunk sizes vary it.
    const std::size_t limit = 16 + chunkSizes[0];

    // The stream in one read, as the reference.
    FrameSplitter whole(limit);
    std::vector<FrameSplitter::Piece> expected;
    whole.feed(stream, expected);

    FrameSplitter chunked(limit);
    std::vector<FrameSplitter::Piece> pieces;
    std::size_t at = 0;
    std::size_t turn = 0;
    while (at < stream.size()) {
        std::size_t length = chunkSizes[turn++ % chunkSizes.size()];
        if (length == 0) {
            chunked.feed({}, pieces);  // a read that returned nothing
            length = 1;
        }
        chunked.feed(stream.substr(at, length), pieces);
        at += length;
        require(chunked.pendingBytes() <= limit, "held bytes exceed the message limit");
    }
    require(samePieces(pieces, expected), "the split depends on where reads end");
    require(chunked.pendingBytes() == whole.pendingBytes(), "held bytes depend on read ends");

    // Frames between terminators, independently: which ones are messages, and their text.
    std::size_t frameStart = 0;
    std::size_t piece = 0;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        if (stream[i] != '\0') {
            continue;
        }
        const std::string_view frame = stream.substr(frameStart, i - frameStart);
        frameStart = i + 1;
        require(piece < pieces.size(), "a terminated frame produced nothing");
        if (frame.size() > limit) {
            require(pieces[piece].kind == FrameSplitter::Piece::Kind::oversized,
                    "an oversized frame was delivered");
        } else {
            require(pieces[piece].kind == FrameSplitter::Piece::Kind::message,
                    "a frame within the limit was not delivered");
            require(isWellFormedUtf8(pieces[piece].text), "a message is not valid UTF-8");
            if (isWellFormedUtf8(frame)) {
                require(pieces[piece].text == frame, "valid UTF-8 was changed");
            }
        }
        ++piece;
    }
    const std::string_view tail = stream.substr(frameStart);
    if (tail.size() > limit) {
        // The unfinished oversized frame is reported as soon as it passes the limit.
        require(piece + 1 == pieces.size() &&
                    pieces[piece].kind == FrameSplitter::Piece::Kind::oversized,
                "an unfinished oversized frame was not reported once");
        require(chunked.pendingBytes() == 0, "an oversized frame is still held");
    } else {
        require(piece == pieces.size(), "more pieces than terminated frames");
        require(chunked.pendingBytes() == tail.size(), "the unfinished frame is not held whole");
    }
    return 0;
}
