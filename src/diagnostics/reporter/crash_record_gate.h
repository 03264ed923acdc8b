#pragma once

#include <atomic>
#include <functional>

namespace tavlo {

// Who writes the crash record, decided with atomics only so that a signal handler may ask: the
// first thread that crashes writes it, a thread crashing meanwhile leaves the end of the process to
// that writer, and the handler's removal (consent withdrawn) either closes the gate before any
// crash or waits until the crash being written is on disk. enter() and written() are safe in a
// signal handler; open() and close() belong to whoever installs the handler.
class CrashRecordGate {
public:
    enum class Entry {
        writer,        // this thread writes the record
        writingAgain,  // this thread crashed while writing it: what was synced stays
        anotherWriter, // another thread writes it and ends the process
        closed,        // the handler is being removed: no record is written
    };

    // Open to the first crash, as the handler is installed.
    void open() {
        written_.store(false, std::memory_order_relaxed);
        writer_.store(kOpen, std::memory_order_release);
    }

    // `thread` is the crashing thread's kernel id (positive).
    [[nodiscard]] Entry enter(long thread) {
        long current = kOpen;
        if (writer_.compare_exchange_strong(current, thread, std::memory_order_acq_rel)) {
            return Entry::writer;
        }
        if (current == kClosed) {
            return Entry::closed;
        }
        return current == thread ? Entry::writingAgain : Entry::anotherWriter;
    }

    // The writer is done: its record is on disk as far as it got.
    void written() { written_.store(true, std::memory_order_release); }

    // True when no crash was being written: the gate stays closed to later ones and the record
    // file may go. False when one was: that record stays, and the answer comes once it is written,
    // or once `pause` (called between looks) says the wait is over, as for a writer that hangs.
    [[nodiscard]] bool close(const std::function<bool()> &pause) {
        long current = kOpen;
        if (writer_.compare_exchange_strong(current, kClosed, std::memory_order_acq_rel) ||
            current == kClosed) {
            return true;
        }
        while (!written_.load(std::memory_order_acquire) && pause()) {
        }
        return false;
    }

private:
    static constexpr long kOpen = 0;
    static constexpr long kClosed = -1;
    static_assert(std::atomic<long>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    std::atomic<long> writer_{kClosed};
    std::atomic<bool> written_{false};
};

} // namespace tavlo
