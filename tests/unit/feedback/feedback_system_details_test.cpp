#include "feedback/feedback_system_details.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tavlo {
namespace {

struct SystemCase {
    std::string_view name, osRelease, kernel, expected;
};

class FeedbackOperatingSystemTest : public testing::TestWithParam<SystemCase> {};

TEST_P(FeedbackOperatingSystemTest, NamesTheDistributionAndKernel) {
    EXPECT_EQ(feedbackOperatingSystem(GetParam().osRelease, GetParam().kernel), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FeedbackOperatingSystemTest,
    testing::Values(
        SystemCase{"prettyName",
                   "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                   "(bookworm)\"\n",
                   "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"},
        SystemCase{"nameAndVersion", "NAME=Fedora\nVERSION_ID=40\n", "6.8.5",
                   "Fedora 40, Linux 6.8.5"},
        SystemCase{"keyPrefixIsNotTheKey", "PRETTY_NAME_X=Wrong\nNAME='Arch Linux'\n", "6.9.1",
                   "Arch Linux, Linux 6.9.1"},
        SystemCase{"nothingKnown", "", "", "Linux"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FeedbackSystemDetails, CarriesTheVersionSummaryAndArchitecture) {
    const auto details = currentFeedbackSystemDetails("1.4 (Build 120)");
    EXPECT_EQ(details.versionSummary, "1.4 (Build 120)");
    EXPECT_FALSE(details.operatingSystem.empty());
#if defined(__x86_64__)
    EXPECT_EQ(details.architecture, "x86_64");
#endif
}

} // namespace
} // namespace tavlo
