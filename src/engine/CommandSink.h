#pragma once

#include <string_view>

namespace fadewell {

// Where engine commands go. The engine link is the real one; tests record what was sent.
class CommandSink {
  public:
    virtual ~CommandSink() = default;
    // One command text without its terminator. Safe from any thread; never waits for a connect.
    virtual void sendCommand(std::string_view text) = 0;
};

}  // namespace fadewell
