/*
 * Checks that the version summary passes through unchanged and that the operating system text
 * begins with Linux; the architecture is compared only on x86-64 builds.
 */
#include "feedback/feedback_system_details.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

TEST(FeedbackSystemDetails, CarriesTheVersionSummarySystemAndArchitecture) {
    const auto details = currentFeedbackSystemDetails("1.4 (Build 120)");
    EXPECT_EQ(details.versionSummary, "1.4 (Build 120)");
    EXPECT_TRUE(details.operatingSystem.starts_with("Linux"));
#if defined(__x86_64__)
    EXPECT_EQ(details.architecture, "x86_64");
#endif
}

} // namespace
} // namespace tavlo
