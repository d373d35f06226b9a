#include "engine/StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace fadewell {

StopSignal::StopSignal() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot create a pipe for the stop signal");
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
}

StopSignal::~StopSignal() {
    ::close(readFd_);
    ::close(writeFd_);
}

void StopSignal::raise() {
    const char byte = 1;
    // A full pipe is already readable, which is all a raised signal needs.
    while (::write(writeFd_, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool StopSignal::raised() const {
    pollfd entry{readFd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

}  // namespace fadewell
