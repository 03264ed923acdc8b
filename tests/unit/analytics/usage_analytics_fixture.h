/*
 * Builds a usage-analytics engine for tests and reads back what it holds, stores and sends. A test
 * prepares `defaults` first, since the engine reads its stored state while it is constructed, then
 * makes or starts the engine, posts actions through `hub` and moves time through `clock` or
 * `queue`. Results are read from the engine's state, from the stored JSON in `defaults` or from
 * the request bodies in `transport`. These members outlive a single engine, so making a second one
 * in the same test plays a relaunch over the same stored state.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/telemetry_consent_store.h"
#include "analytics/usage_analytics.h"
#include "debug_log/debug_log.h"
#include "foundation/json.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "support/fake_http_transport.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {

// An engine on a manual clock and queue, with the real ingestion client over a fake transport, so
// tests see exactly what would leave the machine. The clock starts at 2026-01-01T00:00:00Z.
class UsageAnalyticsFixture : public testing::Test {
public:
    static constexpr auto kAppID = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    static constexpr auto kLowerAppID = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    static constexpr auto kStorageKey =
        "usageAnalytics.state.v1.3f2504e0-4f89-11d3-9a0c-0305e82c3301.production";
    static constexpr auto kInstallationID = "00000000-0000-4000-8000-000000000000";
    // SHA-256 of kInstallationID followed by kLowerAppID.
    static constexpr auto kClientUser =
        "ba8e790ed3bd01250cc3ff27cc4d05095dff433e2a21118eae172c0b952e4b89";

protected:
    UsageAnalyticsRelease release() const {
        return {"2.1", 345, "release", std::string(kAppID), false};
    }

    // Stores the consent choice the next store will read.
    void storeConsent(bool on) { defaults.set(TelemetryConsentStore::kUsageAnalyticsKey, on); }
    // A stored state with a known installation ID and nothing else, so client users are known.
    void storeKnownInstallation() {
        // `hasStarted` is false, so a later `start` still counts as the first one and can queue
        // `App.firstRun`. The text must be in place before the engine is made.
        defaults.setDataText(kStorageKey,
                             std::string(R"({"installationID":")") + kInstallationID +
                                 R"(","hasStarted":false,"milestones":[],"pending":[]})");
    }

    UsageAnalytics &makeEngine(bool consentOn = true, bool automaticallyFlush = true,
                               std::optional<UsageAnalyticsRelease> given = std::nullopt,
                               OperatingSystemVersion os = {12, 0, 0}) {
        // The old engine goes before `consent` is replaced, because it clears its callback on that
        // store. Any reference returned by an earlier call dangles from here on.
        engine.reset();
        storeConsent(consentOn);
        consent = std::make_unique<TelemetryConsentStore>(defaults);
        engine = UsageAnalytics::make({defaults, clock, queue, hub, *consent, transport, log},
                                      {given.value_or(release()), os, automaticallyFlush});
        EXPECT_NE(engine, nullptr);
        return *engine;
    }
    UsageAnalytics &startEngine(bool consentOn = true, bool automaticallyFlush = true) {
        auto &made = makeEngine(consentOn, automaticallyFlush);
        // Both flags false means a new installation without earlier insertions, so a state that
        // has not started yet gets its first-run signal.
        made.start(false, false);
        return made;
    }

    void post(UsageAnalyticsAction::Case action) {
        hub.usageAnalyticsAction.notify(UsageAnalyticsAction{std::move(action)});
    }

    [[nodiscard]] std::vector<std::string>
    typesOf(const std::vector<UsageQueuedSignal> &queue) const {
        std::vector<std::string> types;
        for (const auto &entry : queue) {
            types.emplace_back(rawValue(entry.signal.type));
        }
        return types;
    }
    [[nodiscard]] std::vector<std::string> pendingTypes() const {
        return typesOf(engine->state().pending);
    }
    [[nodiscard]] std::vector<std::string> routineTypes() const {
        // An absent routine list and an empty one both read as empty here. Tests that care about
        // the difference look at `state().routine` itself.
        return engine->state().routine ? typesOf(*engine->state().routine)
                                       : std::vector<std::string>{};
    }
    [[nodiscard]] Json body(std::size_t request) const {
        return Json::parse(transport.request(request).body);
    }
    [[nodiscard]] std::vector<std::string> sentTypes(std::size_t request) const {
        std::vector<std::string> types;
        for (const auto &signal : body(request)) {
            types.push_back(signal["type"].get<std::string>());
        }
        return types;
    }
    [[nodiscard]] std::optional<Json> storedState() const {
        const auto text = defaults.dataText(kStorageKey);
        return text ? parseJson(*text) : std::nullopt;
    }
    // Offsets count from the fixed `start`, not from the current time: after the clock has moved
    // 10 s, `at(5s)` lies in the past.
    [[nodiscard]] WallTime at(std::chrono::seconds offset) const { return start + offset; }

    ManualClock clock;
    // Copied once at construction, so it must follow `clock` in the declaration order and does not
    // move with it.
    const WallTime start = clock.now();
    ManualMainQueue queue{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    DebugLog log{clock};
    FakeHttpTransport transport;
    // Declared before the engine: the engine clears its consent callback when it goes.
    std::unique_ptr<TelemetryConsentStore> consent;
    // Declared last and so destroyed first, while the clock, queue, hub, log and transport it was
    // given still exist.
    std::unique_ptr<UsageAnalytics> engine;
};

} // namespace tavlo
