#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/signal.h"

namespace tavlo {

// The accessibility bus as a whole: the desktop's launcher may restart it at a new address, and a
// process that joined the old one cannot join another (only a new process can). Main thread.
class AccessibilityBusWatching {
public:
    virtual ~AccessibilityBusWatching() = default;
    // Told once when the bus this process joined has gone for good.
    [[nodiscard]] virtual Connection observeBusGone(std::function<void()> handler) = 0;
    // The address the desktop's launcher announces now; absent while none answers.
    [[nodiscard]] virtual std::optional<std::string> announcedBusAddress() = 0;
    // The address it announced when the joined bus was joined; empty when unknown.
    [[nodiscard]] virtual std::string joinedBusAddress() const = 0;
};

} // namespace tavlo
