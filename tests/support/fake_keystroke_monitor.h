#pragma once

#include "input/keystroke_monitor.h"

#include <vector>

namespace tavlo {

// Stands in for the keystroke monitor the trigger session builds; records what the session told it.
// Main thread of the test.
class FakeKeystrokeMonitor final : public KeystrokeMonitoring {
public:
    void setDelegate(KeystrokeMonitorDelegate *newDelegate,
                     std::shared_ptr<const KeystrokeConsumptionSnapshot> newSnapshot) override {
        delegate = newDelegate;
        snapshot = std::move(newSnapshot);
    }
    void setRestartManager(RestartManaging *manager) override { restartManager = manager; }
    void consumptionStateChanged(const KeystrokeConsumptionState &state) override { published.push_back(state); }
    void setCapturePaused(bool paused) override { capturePaused = paused; }
    void handBack(KeyCode keyCode) override { handedBack.push_back(keyCode); }
    void stop() override { ++stopCount; }

    KeystrokeMonitorDelegate *delegate = nullptr;
    std::shared_ptr<const KeystrokeConsumptionSnapshot> snapshot;
    RestartManaging *restartManager = nullptr;
    std::vector<KeystrokeConsumptionState> published;
    std::vector<KeyCode> handedBack;
    int stopCount = 0;
    bool capturePaused = false;
};

} // namespace tavlo
