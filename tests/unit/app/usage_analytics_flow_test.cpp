#include "app/usage_analytics_flow.h"

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"

namespace tavlo {
namespace {

using Status = LaunchAtLoginRegistrationStatus;

// A login item the desktop cannot hold at all is reported as unknown, never as disabled.
TEST(UsageAnalyticsFlow, MapsTheLoginItemStatusToTheReportedState) {
    EXPECT_EQ(UsageAnalyticsFlow::analyticsLoginState(Status::enabled),
              AnalyticsLoginState::enabled);
    EXPECT_EQ(UsageAnalyticsFlow::analyticsLoginState(Status::notRegistered),
              AnalyticsLoginState::disabled);
    EXPECT_EQ(UsageAnalyticsFlow::analyticsLoginState(Status::requiresApproval),
              AnalyticsLoginState::requiresApproval);
    EXPECT_EQ(UsageAnalyticsFlow::analyticsLoginState(Status::unavailable),
              AnalyticsLoginState::unknown);
}

// Either key of any type counts, so a damaged value does not make an old installation new.
TEST(UsageAnalyticsFlow, StoredOnboardingProgressIsEitherKeyOfAnyType) {
    InMemoryUserDefaults defaults;
    EXPECT_FALSE(UsageAnalyticsFlow::hasStoredOnboardingProgress(defaults));
    defaults.set("onboardingStep", std::int64_t{3});
    EXPECT_TRUE(UsageAnalyticsFlow::hasStoredOnboardingProgress(defaults));
    defaults.remove("onboardingStep");
    defaults.set("onboardingCompletedVersion", std::string("1"));
    EXPECT_TRUE(UsageAnalyticsFlow::hasStoredOnboardingProgress(defaults));
}

} // namespace
} // namespace tavlo
