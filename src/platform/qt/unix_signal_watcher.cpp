/*
 * Carries Unix signals into the event loop through a pipe. The constructor opens the pipe, puts a
 * notifier on its read end and only then installs the handlers; each handled signal is written as
 * one byte, which drain() turns back into signalReceived. If the pipe cannot be made, no handler
 * is installed and isWatching() stays false.
 */
#include "platform/qt/unix_signal_watcher.h"

#include <cerrno>
#include <csignal>

#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

namespace tavlo {

namespace {

// A signal handler can reach nothing but globals: the write end of the pipe.
volatile std::sig_atomic_t gWriteFd = -1;

extern "C" void forwardSignal(int signalNumber) {
    // The handler may interrupt code that is about to read errno, which write() can change.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a wake-up; dropping this byte loses nothing that matters.
    [[maybe_unused]] const auto written = ::write(gWriteFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

struct UnixSignalWatcher::Previous {
    int signalNumber = 0;
    struct sigaction action {};
};

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> watched, QObject *parent)
    : QObject(parent) {
    int fds[2];
    // Without O_NONBLOCK a full pipe would stall the handler, and drain() would hang once the pipe
    // is empty.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        return;
    }
    readFd_ = fds[0];
    gWriteFd = fds[1];
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    for (const int signalNumber : watched) {
        struct sigaction action {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        auto previous = std::make_unique<Previous>();
        previous->signalNumber = signalNumber;
        if (::sigaction(signalNumber, &action, &previous->action) == 0) {
            previous_.push_back(std::move(previous));
        }
    }
}

UnixSignalWatcher::~UnixSignalWatcher() {
    // Restoring comes before closing: a handler still installed afterwards could write to a closed
    // or reused descriptor.
    for (const auto &previous : previous_) {
        ::sigaction(previous->signalNumber, &previous->action, nullptr);
    }
    if (readFd_ >= 0) {
        const int writeFd = gWriteFd;
        gWriteFd = -1;
        ::close(writeFd);
        ::close(readFd_);
    }
}

void UnixSignalWatcher::drain() {
    unsigned char buffer[16];
    for (;;) {
        // With 20 bytes waiting, the reads bring 16, then 4, and the next finds nothing and ends
        // the loop.
        const auto count = ::read(readFd_, buffer, sizeof buffer);
        if (count <= 0) {
            return; // empty (EAGAIN) or closed
        }
        for (ssize_t i = 0; i < count; ++i) {
            Q_EMIT signalReceived(buffer[i]);
        }
    }
}

} // namespace tavlo
