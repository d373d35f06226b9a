#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fadewell {

// Cuts the engine's incoming byte stream into messages. Each message ends with one 0x00 byte;
// bytes after the last terminator wait for the next read. Messages come out as valid UTF-8:
// characters split across reads arrive whole, invalid sequences become U+FFFD.
class FrameSplitter {
  public:
    struct Piece {
        enum class Kind { message, oversized };
        Kind kind = Kind::message;
        std::string text;  // the decoded message; empty for `oversized`
    };

    // A message longer than `maxMessageBytes` (before decoding) is dropped whole and reported
    // once as `oversized`; its bytes are not kept, so memory stays bounded.
    explicit FrameSplitter(std::size_t maxMessageBytes);

    // Appends what `bytes` completes to `out`, in stream order.
    void feed(std::string_view bytes, std::vector<Piece>& out);

    // Bytes held for a message whose terminator has not arrived yet.
    std::size_t pendingBytes() const { return pending_.size(); }

    // UTF-8 text with every ill-formed sequence replaced by U+FFFD (one per maximal subpart).
    static std::string decodeUtf8(std::string_view bytes);

  private:
    void finish(std::string_view tail, std::vector<Piece>& out);

    std::size_t maxMessageBytes_;
    std::string pending_;
    bool discarding_ = false;  // inside an oversized message, waiting for its terminator
};

}  // namespace fadewell
