/*
 * Checks that the text of an os-release file yields a major, minor and patch number, with zeros
 * for what cannot be read. The table feeds text straight to the parser, while the last test goes
 * through the file-reading function with a root that does not exist.
 */
#include "analytics/operating_system_version.h"

#include <string>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct OsReleaseCase {
    std::string_view name;
    std::string_view text;
    int majorVersion, minorVersion, patchVersion;
};
class OperatingSystemVersionTest : public testing::TestWithParam<OsReleaseCase> {};
TEST_P(OperatingSystemVersionTest, ReadsVersionIdAsThreeNumbers) {
    const auto version = operatingSystemVersionFromOsRelease(GetParam().text);
    EXPECT_EQ(version.majorVersion, GetParam().majorVersion);
    EXPECT_EQ(version.minorVersion, GetParam().minorVersion);
    EXPECT_EQ(version.patchVersion, GetParam().patchVersion);
}
// Pieces missing after the major number become 0, and "04" reads as 4. A piece must be numeric as
// a whole: in "3.19_alpha" the minor is 0, not 19. The ubuntu row also ends without a newline and
// holds a VERSION line beside VERSION_ID.
INSTANTIATE_TEST_SUITE_P(
    Rows, OperatingSystemVersionTest,
    testing::Values(
        OsReleaseCase{"debian",
                      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n", 12, 0,
                      0},
        OsReleaseCase{"ubuntu", "NAME=Ubuntu\nVERSION_ID=\"24.04\"\nVERSION=\"24.04 LTS\"", 24, 4,
                      0},
        OsReleaseCase{"unquotedThree", "VERSION_ID=15.4.1\n", 15, 4, 1},
        OsReleaseCase{"singleQuotes", "VERSION_ID='39'\n", 39, 0, 0},
        OsReleaseCase{"rolling", "NAME=Arch\nBUILD_ID=rolling\n", 0, 0, 0},
        OsReleaseCase{"notANumber", "VERSION_ID=\"sid\"\n", 0, 0, 0},
        OsReleaseCase{"partlyNumeric", "VERSION_ID=\"3.19_alpha\"\n", 3, 0, 0},
        OsReleaseCase{"empty", "", 0, 0, 0}),
    [](const auto &row) { return std::string(row.param.name); });

// A failed read gives the same result as an empty text, so callers see 0.0.0 and no separate
// error.
TEST(OperatingSystemVersion, AnUnreadableFileGivesZeros) {
    const auto version = readOperatingSystemVersion("/nonexistent-root");
    EXPECT_EQ(version.majorVersion, 0);
    EXPECT_EQ(version.minorVersion, 0);
    EXPECT_EQ(version.patchVersion, 0);
}

} // namespace
} // namespace tavlo
