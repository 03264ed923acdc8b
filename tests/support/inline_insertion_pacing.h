#pragma once

#include "insertion/insertion_pacing.h"
#include "support/manual_clock.h"

#include <functional>
#include <vector>

namespace tavlo {

// Runs the insertion pipeline on the test's thread: a wait moves the manual clock, a trip to the
// main thread runs at once. `beforeSleep` lets a test act during a wait (stop the job, type, move
// focus); `stopAtSleep` requests a stop at that wait (counting from 1); `afterMain` acts after a
// trip. Test thread.
class InlineInsertionPacing final : public InsertionPacing {
public:
    explicit InlineInsertionPacing(ManualClock &clock) : clock_(clock) {}

    bool sleep(std::chrono::milliseconds delay, const std::stop_token &stop) override {
        sleeps.push_back(delay);
        if (stopSource && stopAtSleep == static_cast<int>(sleeps.size())) {
            stopSource->request_stop();
        }
        if (beforeSleep) {
            beforeSleep(static_cast<int>(sleeps.size()));
        }
        if (stop.stop_requested()) {
            return false;
        }
        clock_.advance(delay);
        return !stop.stop_requested();
    }
    bool onMain(const std::function<void()> &work, const std::stop_token &stop) override {
        if (stop.stop_requested()) {
            return false;
        }
        ++trips;
        work();
        if (afterMain) {
            afterMain(trips);
        }
        return true;
    }

    [[nodiscard]] std::chrono::milliseconds sleptInAll() const {
        std::chrono::milliseconds total{0};
        for (const auto delay : sleeps) {
            total += delay;
        }
        return total;
    }

    std::vector<std::chrono::milliseconds> sleeps;
    std::function<void(int sleepNumber)> beforeSleep;
    std::function<void(int tripNumber)> afterMain; // the user acting between two trips

    std::stop_source *stopSource = nullptr;
    int stopAtSleep = 0;
    int trips = 0;

private:
    ManualClock &clock_;
};

} // namespace tavlo
