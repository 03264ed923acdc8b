#include "accessibility/application_lookup_misses.h"

#include <algorithm>

namespace tavlo {

void ApplicationLookupMisses::remember(std::int32_t processIdentifier, MonotonicTime now) {
    // Misses of processes long gone would otherwise pile up; one missed again keeps its entry (it
    // is looked for as soon as its last miss runs out).
    std::erase_if(misses_, [now](const auto &entry) {
        return now - entry.second.at >= entry.second.trustedFor + kLongestTrusted;
    });
    const auto found = misses_.find(processIdentifier);
    const auto trustedFor =
        found == misses_.end() ? kTrusted : std::min(found->second.trustedFor * 2, kLongestTrusted);
    misses_[processIdentifier] = Miss{now, trustedFor};
}

bool ApplicationLookupMisses::isMissing(std::int32_t processIdentifier, MonotonicTime now) const {
    const auto found = misses_.find(processIdentifier);
    return found != misses_.end() && now >= found->second.at &&
           now - found->second.at < found->second.trustedFor;
}

} // namespace tavlo
