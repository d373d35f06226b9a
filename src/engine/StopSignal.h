#pragma once

namespace fadewell {

// A one-way latch that wakes blocking socket waits: once raised, its descriptor stays readable,
// so every poll that includes it returns at once.
class StopSignal final {
  public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void raise();
    bool raised() const;
    // Include in poll sets for POLLIN.
    int fd() const { return readFd_; }

  private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

}  // namespace fadewell
