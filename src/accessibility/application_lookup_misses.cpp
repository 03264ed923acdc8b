#include "accessibility/application_lookup_misses.h"

namespace tavlo {

void ApplicationLookupMisses::remember(std::int32_t processIdentifier, MonotonicTime now) {
    // Misses of processes long gone would otherwise pile up.
    std::erase_if(missedAt_, [now](const auto &entry) { return now - entry.second >= kTrusted; });
    missedAt_[processIdentifier] = now;
}

bool ApplicationLookupMisses::isMissing(std::int32_t processIdentifier, MonotonicTime now) const {
    const auto found = missedAt_.find(processIdentifier);
    return found != missedAt_.end() && now >= found->second && now - found->second < kTrusted;
}

} // namespace tavlo
