#pragma once

#include <optional>
#include <string>

#include "accessibility/accessibility_bus_watching.h"

namespace tavlo {

// Tests set `announced` (what the desktop's launcher answers now) and call `loseBus()`; they read
// `announcementReads`.
class FakeAccessibilityBus final : public AccessibilityBusWatching {
public:
    [[nodiscard]] Connection observeBusGone(std::function<void()> handler) override {
        return gone_.connect(std::move(handler));
    }
    [[nodiscard]] std::optional<std::string> announcedBusAddress() override {
        ++announcementReads;
        return announced;
    }
    [[nodiscard]] std::string joinedBusAddress() const override { return joined; }

    void loseBus() { gone_.notify(); }

    std::string joined = "unix:path=/run/user/1000/at-spi/bus_0";
    std::optional<std::string> announced;
    int announcementReads = 0;

private:
    Signal<> gone_;
};

} // namespace tavlo
