#pragma once

namespace tavlo {

// What the permission guide may do about the desktop's assistive-technology support, each only on
// the user's click. Main thread.
class AccessibilitySettingsOpening {
public:
    virtual ~AccessibilitySettingsOpening() = default;
    // Switches assistive technologies on for the whole desktop; false when the accessibility bus is
    // missing or refused the change.
    [[nodiscard]] virtual bool enableAssistiveTechnologies() = 0;
    // Opens the desktop's accessibility settings; false when no settings program could be started.
    [[nodiscard]] virtual bool openSettings() = 0;
    // Whether the settings program opened last is still running.
    [[nodiscard]] virtual bool isSettingsRunning() const = 0;
};

} // namespace tavlo
