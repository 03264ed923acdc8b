#pragma once

#include "accessibility/accessibility_element.h"
#include "accessibility/focused_element_identity.h"

#include <functional>
#include <optional>
#include <string>

namespace tavlo {

// What the trigger session publishes for the user interface.
struct TriggerSessionState {
    bool isActive = false;
    std::string currentFilter;
    friend bool operator==(const TriggerSessionState &, const TriggerSessionState &) = default;
};

// How the focus tracker drives the trigger session. Main thread.
class TriggerSessionControlling {
public:
    virtual ~TriggerSessionControlling() = default;
    virtual void setOnStateChanged(std::function<void(const TriggerSessionState &)> callback) = 0;
    [[nodiscard]] virtual bool hasStarted() const = 0;
    // First call: keystroke monitoring, the cursor observer's delegate, the trigger preference. Later
    // calls (access regained) only start keystroke monitoring again.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void accessibilityRevoked() = 0;
    virtual void applicationChanged(const std::optional<std::string> &bundleIdentifier) = 0;
    virtual void focusLost() = 0;
    virtual void applicationLost() = 0;
    virtual void focusChanged(const AccessibilityElementRef &previous, const AccessibilityElementRef &current,
                              const std::optional<FocusedElementIdentity> &identity) = 0;
    // Requires a fresh trigger in the keystroke buffer and ends any session with "dismissed", publishing
    // the state even when no session is open.
    virtual void dismiss() = 0;
};

} // namespace tavlo
