/*
 * Holds two consent flags in memory, backed by the user defaults. Both setters go through apply,
 * which stores the value, updates the property and then calls that flag's handler.
 */
#include "analytics/telemetry_consent_store.h"

#include "foundation/user_defaults.h"

namespace tavlo {

// Loading bypasses apply, so it writes nothing and calls no handler.
TelemetryConsentStore::TelemetryConsentStore(UserDefaults &userDefaults)
    : userDefaults_(userDefaults),
      diagnosticData_(userDefaults.boolValue(kDiagnosticDataKey).value_or(false)),
      usageAnalytics_(userDefaults.boolValue(kUsageAnalyticsKey).value_or(false)) {}

void TelemetryConsentStore::setDiagnosticDataEnabled(bool enabled) {
    apply(diagnosticData_, kDiagnosticDataKey, onDiagnosticDataChanged_, enabled);
}

void TelemetryConsentStore::setUsageAnalyticsEnabled(bool enabled) {
    apply(usageAnalytics_, kUsageAnalyticsKey, onUsageAnalyticsChanged_, enabled);
}

void TelemetryConsentStore::setOnDiagnosticDataChanged(ChangeHandler handler) {
    onDiagnosticDataChanged_ = std::move(handler);
}

void TelemetryConsentStore::setOnUsageAnalyticsChanged(ChangeHandler handler) {
    onUsageAnalyticsChanged_ = std::move(handler);
}

void TelemetryConsentStore::applyPrivacyDefaults() {
    // Asks whether a value is stored rather than whether the flag is on, because a stored false is
    // a choice to keep.
    if (!userDefaults_.value(kDiagnosticDataKey)) {
        setDiagnosticDataEnabled(true);
    }
    if (!userDefaults_.value(kUsageAnalyticsKey)) {
        setUsageAnalyticsEnabled(true);
    }
}

void TelemetryConsentStore::apply(Property<bool> &flag, std::string_view key,
                                  const ChangeHandler &handler, bool enabled) {
    // Prevents repeated writes and handler calls when the value is unchanged.
    if (flag.value() == enabled) {
        return;
    }
    // Stored before observers hear of it, so whatever they read agrees with the flag.
    userDefaults_.set(key, enabled);
    flag.set(enabled);
    // A copy, so a handler that replaces its own slot finishes safely.
    if (const auto call = handler) {
        call(enabled);
    }
}

} // namespace tavlo
