/*
 * Splits a NUL-delimited byte stream into messages and repairs their UTF-8. feed() scans each read
 * for terminators, hands every completed frame to finish(), and keeps a partial frame in pending_
 * until a later read ends it. Decoding runs only on a whole frame, so a character split across
 * reads is never judged early. discarding_ links the two methods: feed() sets it when a partial
 * frame outgrows the limit, and finish() clears it when that frame's terminator arrives, dropping
 * the frame's last bytes.
 */
#include "engine/FrameSplitter.h"

#include <cstdint>
#include <cstring>

namespace fadewell {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Continuation bytes have the bit pattern 10xxxxxx.
bool isContinuation(std::uint8_t byte) {
    return (byte & 0xC0u) == 0x80u;
}

// Length of the well-formed sequence that starts at `text[at]`, or 0 when it is ill-formed;
// `consumed` is then the length of the maximal subpart to replace by one U+FFFD.
std::size_t sequenceLength(std::string_view text, std::size_t at, std::size_t& consumed) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byteAt(at);
    std::size_t length = 0;
    std::uint8_t secondLow = 0x80;
    std::uint8_t secondHigh = 0xBF;
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes, fall to the final else and are
    // replaced one byte at a time.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            secondLow = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            secondHigh = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            secondHigh = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        consumed = 1;
        return 0;
    }
    // Only the second byte has a narrowed range; the rest just need to be continuations. The loop
    // also stops at the end of text, so a sequence cut short there counts as ill-formed. Example:
    // E2 82 41 breaks at i = 2 on 41, consumed is 2, one replacement is written, and 41 is then
    // copied as ASCII.
    std::size_t i = 1;
    for (; i < length && at + i < text.size(); ++i) {
        const std::uint8_t byte = byteAt(at + i);
        const bool fits = i == 1 ? (byte >= secondLow && byte <= secondHigh) : isContinuation(byte);
        if (!fits) {
            break;
        }
    }
    if (i == length) {
        return length;
    }
    consumed = i;
    return 0;
}

}  // namespace

FrameSplitter::FrameSplitter(std::size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

std::string FrameSplitter::decodeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Most engine text is ASCII: copy runs of it in one go.
        std::size_t run = at;
        while (run < bytes.size() && static_cast<std::uint8_t>(bytes[run]) < 0x80u) {
            ++run;
        }
        out.append(bytes.substr(at, run - at));
        at = run;
        if (at == bytes.size()) {
            break;
        }
        // Every branch advances `at` by at least one byte, so the loop always ends.
        std::size_t consumed = 0;
        const std::size_t length = sequenceLength(bytes, at, consumed);
        if (length > 0) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            out.append(replacementCharacter);
            at += consumed;
        }
    }
    return out;
}

void FrameSplitter::feed(std::string_view bytes, std::vector<Piece>& out) {
    while (!bytes.empty()) {
        // Each pass handles one terminator. remove_prefix skips the frame and its 0x00, so two
        // terminators in a row yield an empty message.
        const void* found = std::memchr(bytes.data(), 0, bytes.size());
        if (found == nullptr) {
            if (discarding_) {
                return;
            }
            // The limit counts the bytes already held plus this read. Crossing it drops what is
            // held and reports oversized at once, before the terminator is seen.
            if (pending_.size() + bytes.size() > maxMessageBytes_) {
                pending_.clear();
                pending_.shrink_to_fit();
                discarding_ = true;
                out.push_back({Piece::Kind::oversized, {}});
                return;
            }
            pending_.append(bytes);
            return;
        }
        const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        finish(bytes.substr(0, end), out);
        bytes.remove_prefix(end + 1);
    }
}

void FrameSplitter::finish(std::string_view tail, std::vector<Piece>& out) {
    // This is the terminator of a frame feed() already reported. Its last bytes are dropped, and
    // the next frame is handled normally.
    if (discarding_) {
        discarding_ = false;
        return;
    }
    // A frame that ends in the same read in which it crosses the limit is reported here instead,
    // and discarding_ is never set.
    if (pending_.size() + tail.size() > maxMessageBytes_) {
        pending_.clear();
        out.push_back({Piece::Kind::oversized, {}});
        return;
    }
    // Fast path: a frame that fits in one read is decoded straight from the read buffer, without
    // copying it into pending_.
    if (pending_.empty()) {
        out.push_back({Piece::Kind::message, decodeUtf8(tail)});
        return;
    }
    pending_.append(tail);
    out.push_back({Piece::Kind::message, decodeUtf8(pending_)});
    pending_.clear();
}

}  // namespace fadewell
