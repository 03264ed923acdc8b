#pragma once

#include <cstddef>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace tavlo {

// The alternate signal stack of the calling thread, for as long as this lives. A fatal signal is
// handled on it, so that a thread that overflows its own stack still reaches the crash handler.
// Created and destroyed on the thread it serves.
class AlternateSignalStack {
public:
    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack &) = delete;
    AlternateSignalStack &operator=(const AlternateSignalStack &) = delete;

private:
    void *stack_ = nullptr;
    std::size_t size_ = 0;
    bool installed_ = false;
};

// Starts a thread running `work` on an alternate signal stack of its own. Every thread the
// program starts goes through here. Any thread.
template <class Work> [[nodiscard]] std::thread startThread(Work &&work) {
    return std::thread([work = std::forward<Work>(work)]() mutable {
        const AlternateSignalStack stack;
        work();
    });
}

// Runs `work` on a thread of its own and waits for it. The allocator gives a new thread an arena
// of its own (or one that an ended thread left), so what `work` frees again leaves no holes
// among data that lives on elsewhere. Without a thread to be had, `work` runs here. Any thread.
template <class Work> void runOnShortLivedThread(Work &&work) {
    std::thread thread;
    try {
        thread = startThread([&work] { work(); });
    } catch (const std::system_error &) {
        work();
        return;
    }
    thread.join();
}

} // namespace tavlo
