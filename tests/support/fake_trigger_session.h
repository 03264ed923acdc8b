/*
 * Stands in for the trigger session on the receiving side of the focus tracker. Each call becomes
 * a text line in one shared list, so a test can check the order across different kinds of calls.
 * Focus changes also keep their arguments in a second list, and start and stop flip the flag that
 * hasStarted reports.
 */
#pragma once

#include "accessibility/trigger_session_controlling.h"

#include <string>
#include <vector>

namespace tavlo {

// Records what the focus tracker tells the trigger session, one line per call:
// "start", "stop", "revoked", "appChanged:<id|none>", "focusLost", "appLost", "focusChanged", "dismiss".
class FakeTriggerSession final : public TriggerSessionControlling {
public:
    // The arguments of one focusChanged call. The entry at index n belongs to the "focusChanged"
    // line number n, counting from 0, in `calls`.
    struct FocusChange {
        AccessibilityElementRef previous;
        AccessibilityElementRef current;
        std::optional<FocusedElementIdentity> identity;
    };

    std::vector<std::string> calls;
    std::vector<FocusChange> focusChanges;
    std::function<void(const TriggerSessionState &)> onStateChanged;
    // A test may set this directly to begin with a running session without adding a "start" line.
    bool started = false;

    void setOnStateChanged(std::function<void(const TriggerSessionState &)> callback) override {
        onStateChanged = std::move(callback);
    }
    bool hasStarted() const override { return started; }
    void start() override {
        started = true;
        calls.emplace_back("start");
    }
    void stop() override {
        started = false;
        calls.emplace_back("stop");
    }
    void accessibilityRevoked() override { calls.emplace_back("revoked"); }
    void applicationChanged(const std::optional<std::string> &bundleIdentifier) override {
        calls.push_back("appChanged:" + bundleIdentifier.value_or("none"));
    }
    void focusLost() override { calls.emplace_back("focusLost"); }
    void applicationLost() override { calls.emplace_back("appLost"); }
    void focusChanged(const AccessibilityElementRef &previous, const AccessibilityElementRef &current,
                      const std::optional<FocusedElementIdentity> &identity) override {
        calls.emplace_back("focusChanged");
        focusChanges.push_back({previous, current, identity});
    }
    void dismiss() override { calls.emplace_back("dismiss"); }

    // Compares whole lines, not prefixes: after applicationChanged with no identifier,
    // "appChanged:none" counts 1 and "appChanged" counts 0.
    [[nodiscard]] int count(std::string_view call) const {
        int n = 0;
        for (const auto &c : calls) {
            n += c == call ? 1 : 0;
        }
        return n;
    }
};

} // namespace tavlo
