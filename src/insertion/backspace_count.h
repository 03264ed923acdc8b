#pragma once

#include <algorithm>
#include <mutex>

namespace tavlo {

// The number of BackSpace presses posted so far in one verified deletion, shared between the checks
// and the posting steps. It only grows. Any thread; locks internally.
class BackspaceCount {
public:
    void raise(int count) {
        const std::lock_guard lock(mutex_);
        highest_ = std::max(highest_, count);
    }
    [[nodiscard]] int highest() const {
        const std::lock_guard lock(mutex_);
        return highest_;
    }

private:
    mutable std::mutex mutex_;
    int highest_ = 0; // guarded by mutex_
};

} // namespace tavlo
