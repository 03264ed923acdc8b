#pragma once

#include <functional>
#include <string_view>

#include "foundation/property.h"
#include "ui_kit/telemetry_consent_editing.h"

namespace tavlo {

class UserDefaults;

// The user's two privacy choices: whether diagnostic data (crash and error reports) and whether
// usage analytics may be sent. Each is a boolean under its own defaults key; a key that is absent
// or holds another type reads as off. A change is written at once and then told to the choice's one
// owner through its callback slot. The flags are read only at construction, so two stores on one
// domain do not see each other's later changes. Main thread.
class TelemetryConsentStore final : public TelemetryConsentEditing {
public:
    static constexpr std::string_view kDiagnosticDataKey = "telemetryConsent.diagnosticData";
    static constexpr std::string_view kUsageAnalyticsKey = "telemetryConsent.usageAnalytics";
    using ChangeHandler = std::function<void(bool)>;

    explicit TelemetryConsentStore(UserDefaults &userDefaults);
    TelemetryConsentStore(const TelemetryConsentStore &) = delete;
    TelemetryConsentStore &operator=(const TelemetryConsentStore &) = delete;

    [[nodiscard]] const Property<bool> &isDiagnosticDataEnabled() const override {
        return diagnosticData_;
    }
    [[nodiscard]] const Property<bool> &isUsageAnalyticsEnabled() const override {
        return usageAnalytics_;
    }
    // An unchanged value writes nothing and calls nothing; otherwise observers see the new value,
    // it is stored, and then the slot's callback runs with it.
    void setDiagnosticDataEnabled(bool enabled) override;
    void setUsageAnalyticsEnabled(bool enabled) override;

    // One callback per slot; assigning replaces the previous one, an empty function clears it.
    void setOnDiagnosticDataChanged(ChangeHandler handler);
    void setOnUsageAnalyticsChanged(ChangeHandler handler);

    // Turns on every choice the user never stored (diagnostic data first). A key holding any value,
    // of any type, is left alone.
    void applyPrivacyDefaults();

private:
    void apply(Property<bool> &flag, std::string_view key, const ChangeHandler &handler,
               bool enabled);

    UserDefaults &userDefaults_;
    Property<bool> diagnosticData_;
    Property<bool> usageAnalytics_;
    ChangeHandler onDiagnosticDataChanged_;
    ChangeHandler onUsageAnalyticsChanged_;
};

} // namespace tavlo
