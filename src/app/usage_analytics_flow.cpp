/*
 * Owns the consent store and, when this run may send, the analytics engine fed by the rest of the
 * program. The constructor decides whether an engine exists, and the other calls test for it
 * first. observeCollections() hands the engine a function that reads the stores on demand, while
 * start(), recordInsertion() and flushNow() pass on events.
 */
#include "app/usage_analytics_flow.h"

#include <utility>

#include "app/menu_bar_item.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/disabled_application_store.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "ports/launch_at_login_servicing.h"

namespace tavlo {

UsageAnalyticsFlow::UsageAnalyticsFlow(Dependencies dependencies, Configuration configuration)
    : defaults_(dependencies.defaults), consent_(dependencies.defaults) {
    // Leaves `analytics_` null, while the consent store is already built and stays usable for the
    // settings.
    if (configuration.isPreviewRun || dependencies.transport == nullptr) {
        return;
    }
    analytics_ = UsageAnalytics::make(
        {dependencies.defaults, dependencies.clock, dependencies.mainQueue,
         dependencies.notifications, consent_, *dependencies.transport, dependencies.debugLog},
        {std::move(configuration.release), configuration.operatingSystem, true});
}

// The engine clears its consent callback on the way out, so it goes before the store.
UsageAnalyticsFlow::~UsageAnalyticsFlow() { analytics_.reset(); }

void UsageAnalyticsFlow::observeCollections(Collections collections) {
    if (!analytics_) {
        return;
    }
    // The copied struct holds references and a pointer, not the stores' contents, so each call
    // counts what is stored at that moment. Three favorites now and five later are reported as 3,
    // then 5.
    analytics_->setConfigurationProvider([this, collections] {
        const auto login = collections.launchAtLogin != nullptr
                               ? analyticsLoginState(collections.launchAtLogin->status())
                               : AnalyticsLoginState::unknown;
        // The counts are matched by position, so their order must follow the fields of the
        // receiving struct.
        return makeAnalyticsConfiguration(
            defaults_,
            {static_cast<std::int64_t>(collections.favorites.favorites().value().size()),
             static_cast<std::int64_t>(collections.customAliases.aliases().value().size()),
             static_cast<std::int64_t>(collections.hiddenEmoji.hiddenEmojis().value().size()),
             static_cast<std::int64_t>(
                 collections.excludedApplications.applications().value().size()),
             login});
    });
}

void UsageAnalyticsFlow::start(bool hasInsertions) {
    if (!analytics_) {
        return;
    }
    // The first argument tells whether the installation was in use before, the second whether
    // emoji were inserted. Onboarding progress alone gives true and false; earlier insertions
    // alone give true for both.
    analytics_->start(hasStoredOnboardingProgress(defaults_) || hasInsertions, hasInsertions);
}

void UsageAnalyticsFlow::recordInsertion(bool intoOwnWindow) {
    if (analytics_ && !intoOwnWindow) {
        analytics_->recordInsertion();
    }
}

void UsageAnalyticsFlow::flushNow() {
    if (analytics_) {
        analytics_->flushNow();
    }
}

AnalyticsLoginState
UsageAnalyticsFlow::analyticsLoginState(LaunchAtLoginRegistrationStatus status) {
    switch (status) {
    case LaunchAtLoginRegistrationStatus::enabled:
        return AnalyticsLoginState::enabled;
    case LaunchAtLoginRegistrationStatus::notRegistered:
        return AnalyticsLoginState::disabled;
    case LaunchAtLoginRegistrationStatus::requiresApproval:
        return AnalyticsLoginState::requiresApproval;
    // Shares the final return with any value outside the enum. Without a default label, compilers
    // can warn when a new status is not handled.
    case LaunchAtLoginRegistrationStatus::unavailable:
        break;
    }
    return AnalyticsLoginState::unknown;
}

bool UsageAnalyticsFlow::hasStoredOnboardingProgress(const UserDefaults &defaults) {
    // Tests presence only, so a stored zero or false still counts as progress.
    return defaults.value(kOnboardingCompletedVersionKey).has_value() ||
           defaults.value(kOnboardingStepKey).has_value();
}

} // namespace tavlo
