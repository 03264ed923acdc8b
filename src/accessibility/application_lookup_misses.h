#pragma once

#include <chrono>
#include <cstdint>
#include <map>

#include "foundation/clock.h"

namespace tavlo {

// Processes that were not among the desktop's applications when last looked for, so that the focus
// poll does not walk the desktop twice a second for a process that has no accessible tree. A miss
// is trusted only for a short while: an application that has just joined the desktop may be missing
// from the list the lookup read even after the news of its arrival was heard (the list is updated
// apart from that news), and it may then say nothing more until the user switches windows. Each
// further miss of the same process is trusted twice as long, up to `kLongestTrusted`, so that an
// application that never joins (one without accessibility) costs a walk only now and then. Not
// thread-safe.
class ApplicationLookupMisses {
public:
    static constexpr auto kTrusted = std::chrono::milliseconds{1000};
    static constexpr auto kLongestTrusted = std::chrono::milliseconds{8000};

    void remember(std::int32_t processIdentifier, MonotonicTime now);
    // True while the process's last miss stands.
    [[nodiscard]] bool isMissing(std::int32_t processIdentifier, MonotonicTime now) const;
    // The desktop's applications changed, or an unknown one spoke: every process is looked for
    // again.
    void forgetAll() { misses_.clear(); }
    [[nodiscard]] bool empty() const { return misses_.empty(); }

private:
    struct Miss {
        MonotonicTime at;
        std::chrono::milliseconds trustedFor;
    };
    std::map<std::int32_t, Miss> misses_;
};

} // namespace tavlo
