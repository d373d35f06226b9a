/*
 * Starts the configured opener program as a child process, once per address, with the address as
 * its only argument, and keeps the process ids of what it started. Every call, and the destructor,
 * first collects launchers that have exited without waiting for any that still run. The mutex
 * guards that list, so openURL and reapExited never touch it at the same time.
 */
#include "platform/linux/XdgUrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "support/Text.h"

namespace fadewell {

XdgUrlOpener::XdgUrlOpener(Log& log, std::string program)
    : log_(log), program_(std::move(program)) {}

XdgUrlOpener::~XdgUrlOpener() {
    std::lock_guard lock(mutex_);
    reapExited();
}

bool XdgUrlOpener::openURL(const std::string& url) {
    std::lock_guard lock(mutex_);
    reapExited();
    // posix_spawnp takes non-const char* arguments, so the program name and address are copied
    // into local strings that stay alive until the call returns.
    std::string program = program_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // glibc's posix_spawnp reports a program that cannot be executed as an error here.
    const int error = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        log_.line(cat("Could not start ", program_, ": ",
                      std::error_code(error, std::generic_category()).message()));
        return false;
    }
    // Kept so a later call or the destructor can collect the child once it exits.
    launched_.push_back(pid);
    return true;
}

void XdgUrlOpener::reapExited() {
    // With WNOHANG, waitpid returns 0 for a child that is still running, which is kept. It returns
    // the pid once the child has exited, and -1 on an error such as a pid that is not a child;
    // both of these drop the entry.
    std::erase_if(launched_, [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

}  // namespace fadewell
