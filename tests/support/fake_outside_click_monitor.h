#pragma once

#include "accessibility/outside_click_monitoring.h"

namespace tavlo {

// Clicks the test delivers with `click`; like the real monitor, a second start keeps the first
// handler. Main thread of the test.
class FakeOutsideClickMonitor final : public OutsideClickMonitoring {
public:
    void start(Handler newHandler) override {
        ++starts;
        if (!handler) {
            handler = std::move(newHandler);
        }
    }
    void stop() override {
        ++stops;
        handler = nullptr;
    }
    // True when a handler received the click.
    bool click(ScreenPoint position) const {
        if (!handler) {
            return false;
        }
        handler(position);
        return true;
    }
    [[nodiscard]] bool isStarted() const { return static_cast<bool>(handler); }

    Handler handler;
    int starts = 0;
    int stops = 0;
};

} // namespace tavlo
