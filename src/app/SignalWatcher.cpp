/*
 * Turns SIGINT and SIGTERM into Qt's terminationRequested through a non-blocking self-pipe. The
 * handler writes the signal number as one byte, a QSocketNotifier on the read end wakes the event
 * loop, and readPipe drains every pending byte on the main thread.
 */
#include "app/SignalWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace fadewell {

namespace {

// The write end is the only thing the signal handler touches; one process has one watcher.
int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int signalNumber) {
    // The write's result is discarded. With O_NONBLOCK, a full pipe makes the write fail instead
    // of blocking inside the handler.
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    // If the pipe cannot be made, no handler is installed and the default signal behaviour stays.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatcher::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

SignalWatcher::~SignalWatcher() {
    // The handlers are reset before the pipe closes, so a late signal cannot write to a closed
    // descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (signalPipe[0] >= 0) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void SignalWatcher::readPipe() {
    unsigned char byte = 0;
    // The read end is non-blocking, so the loop ends once the pipe is empty; each queued signal
    // emits once.
    while (::read(signalPipe[0], &byte, 1) == 1) {
        emit terminationRequested(byte);
    }
}

}  // namespace fadewell
