#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tavlo {

// A repeating background timer: the first tick one interval after the start, then every interval.
// Dropping the handle stops it; a tick already running finishes.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
};

// Creates background timers; the system one runs each on a thread of its own. Any thread.
class RepeatingTimerFactory {
public:
    virtual ~RepeatingTimerFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<RepeatingTimer> start(std::chrono::milliseconds interval,
                                                                std::function<void()> tick) = 0;
};

class ThreadRepeatingTimerFactory final : public RepeatingTimerFactory {
public:
    [[nodiscard]] std::unique_ptr<RepeatingTimer> start(std::chrono::milliseconds interval,
                                                        std::function<void()> tick) override;
};

} // namespace tavlo
