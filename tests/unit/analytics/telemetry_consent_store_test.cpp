/*
 * Checks the store for two consent flags, diagnostic data and usage analytics, against an
 * in-memory preference domain. A store loads both flags when constructed; a setter that changes a
 * flag updates memory and the domain and runs the callback in that flag's slot.
 * applyPrivacyDefaults turns on a flag only if no value is stored for it. Tests therefore arrange
 * the domain before building the store, then compare the flag, the stored value and the logged
 * calls.
 */
#include "analytics/telemetry_consent_store.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"

namespace tavlo {
namespace {

constexpr auto kDiagnostic = TelemetryConsentStore::kDiagnosticDataKey;
constexpr auto kUsage = TelemetryConsentStore::kUsageAnalyticsKey;

// Records the callbacks of both slots in the order they run.
struct CallLog {
    std::vector<std::string> calls;
    // Both lambdas hold this, so the log must stay in place and outlive later changes to the
    // store. Sharing one vector lets a test check the order across both slots.
    void attach(TelemetryConsentStore &store) {
        store.setOnDiagnosticDataChanged(
            [this](bool on) { calls.push_back(std::string("diagnostic=") + (on ? "1" : "0")); });
        store.setOnUsageAnalyticsChanged(
            [this](bool on) { calls.push_back(std::string("usage=") + (on ? "1" : "0")); });
    }
};

TEST(TelemetryConsentStore, FirstRunReadsOffAndPrivacyDefaultsTurnBothOnDiagnosticsFirst) {
    InMemoryUserDefaults defaults;
    TelemetryConsentStore store(defaults);
    CallLog log;
    log.attach(store);
    EXPECT_FALSE(store.isDiagnosticDataEnabled().value());
    EXPECT_FALSE(store.isUsageAnalyticsEnabled().value());

    store.applyPrivacyDefaults();

    EXPECT_TRUE(store.isDiagnosticDataEnabled().value());
    EXPECT_TRUE(store.isUsageAnalyticsEnabled().value());
    // Reading the domain as well shows that the change was stored and not just held in memory.
    EXPECT_EQ(defaults.boolValue(kDiagnostic), true);
    EXPECT_EQ(defaults.boolValue(kUsage), true);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"diagnostic=1", "usage=1"}));

    store.applyPrivacyDefaults();
    EXPECT_EQ(log.calls.size(), 2u) << "a second call changes nothing";
}

TEST(TelemetryConsentStore, PrivacyDefaultsLeaveEveryStoredValueAlone) {
    InMemoryUserDefaults defaults;
    defaults.set(kDiagnostic, false);
    // A value of the wrong type still counts as stored: it reads as off, yet the privacy defaults
    // must not replace it.
    defaults.set(kUsage, std::string("yes"));
    TelemetryConsentStore store(defaults);
    CallLog log;
    log.attach(store);
    EXPECT_FALSE(store.isUsageAnalyticsEnabled().value()) << "a string reads as off";

    store.applyPrivacyDefaults();

    EXPECT_FALSE(store.isDiagnosticDataEnabled().value());
    EXPECT_FALSE(store.isUsageAnalyticsEnabled().value());
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(defaults.string(kUsage), "yes");

    store.setUsageAnalyticsEnabled(true);
    EXPECT_EQ(defaults.boolValue(kUsage), true) << "the toggle writes a boolean over the string";
}

TEST(TelemetryConsentStore, PrivacyDefaultsTurnOnOnlyTheUnstoredChoice) {
    InMemoryUserDefaults defaults;
    defaults.set(kDiagnostic, false);
    TelemetryConsentStore store(defaults);
    CallLog log;
    log.attach(store);

    store.applyPrivacyDefaults();

    EXPECT_FALSE(store.isDiagnosticDataEnabled().value());
    EXPECT_TRUE(store.isUsageAnalyticsEnabled().value());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"usage=1"}));
}

TEST(TelemetryConsentStore, SettingTheSameValueWritesAndCallsNothing) {
    InMemoryUserDefaults defaults;
    TelemetryConsentStore store(defaults);
    CallLog log;
    log.attach(store);

    // Both flags are already off in memory. Writing false here would look like a stored refusal,
    // and applyPrivacyDefaults would then leave the flag off.
    store.setUsageAnalyticsEnabled(false);
    store.setDiagnosticDataEnabled(false);

    EXPECT_FALSE(defaults.value(kUsage).has_value()) << "the key stays absent";
    EXPECT_TRUE(log.calls.empty());
    store.applyPrivacyDefaults();
    EXPECT_TRUE(store.isUsageAnalyticsEnabled().value()) << "so the defaults still turn it on";
}

TEST(TelemetryConsentStore, ARemovedKeyWithTheFlagOnInMemoryIsNotRewritten) {
    InMemoryUserDefaults defaults;
    TelemetryConsentStore store(defaults);
    store.setUsageAnalyticsEnabled(true);
    // The domain now lacks the key while the flag in memory is still on. applyPrivacyDefaults has
    // no flag to change here and does not write the key back.
    defaults.remove(kUsage);

    store.applyPrivacyDefaults();

    EXPECT_FALSE(defaults.value(kUsage).has_value());
    EXPECT_TRUE(store.isUsageAnalyticsEnabled().value());
}

TEST(TelemetryConsentStore, OnlyTheLastAssignedCallbackRuns) {
    InMemoryUserDefaults defaults;
    TelemetryConsentStore store(defaults);
    int first = 0;
    int second = 0;
    // The slot holds a single callback, so the second assignment replaces the first.
    store.setOnUsageAnalyticsChanged([&](bool) { ++first; });
    store.setOnUsageAnalyticsChanged([&](bool) { ++second; });

    store.setUsageAnalyticsEnabled(true);

    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(TelemetryConsentStore, CallbackSeesTheValueAlreadyStoredAndObserversAreTold) {
    InMemoryUserDefaults defaults;
    TelemetryConsentStore store(defaults);
    // Stays empty unless the callback runs and finds a stored boolean, so one check covers both.
    std::optional<bool> storedDuringCallback;
    std::vector<bool> observed;
    store.setOnDiagnosticDataChanged(
        [&](bool) { storedDuringCallback = defaults.boolValue(kDiagnostic); });
    auto connection = store.isDiagnosticDataEnabled().observe(
        [&](const bool &value) { observed.push_back(value); });

    store.setDiagnosticDataEnabled(true);

    EXPECT_EQ(storedDuringCallback, true);
    // One entry is expected: registering does not deliver the current false, and just the later
    // change arrives.
    EXPECT_EQ(observed, std::vector<bool>{true});
}

TEST(TelemetryConsentStore, AStoreReadsTheDomainOnlyAtConstruction) {
    InMemoryUserDefaults defaults;
    TelemetryConsentStore shared(defaults);
    // Built while the domain is still empty, this store keeps its flag off after the write through
    // shared; the one built afterwards loads true.
    TelemetryConsentStore before(defaults);

    shared.setDiagnosticDataEnabled(true);
    TelemetryConsentStore after(defaults);

    EXPECT_FALSE(before.isDiagnosticDataEnabled().value());
    EXPECT_TRUE(after.isDiagnosticDataEnabled().value());
}

} // namespace
} // namespace tavlo
