/*
 * Checks the fixed sample suggestions of the picker preview and the small offset by which the
 * preview follows the pointer. The offset cases form a table of pointer position, size,
 * presentation and expected shift.
 */
#include "settings/picker_preview_samples.h"

#include <gtest/gtest.h>

#include <set>

namespace tavlo {
namespace {

using Presentation = PickerPreviewSamples::Presentation;

TEST(PickerPreviewSamples, FiveSuggestionsWithFreshIds) {
    const auto results = PickerPreviewSamples::results();
    std::vector<std::string> ids;
    std::set<std::string> resultIds;
    for (const auto &result : results) {
        ids.push_back(result.emoji.id);
        resultIds.insert(result.id);
        EXPECT_EQ(result.tier, SearchTier::suggestion);
        EXPECT_EQ(result.score, 1.0);
        EXPECT_EQ(result.suggestionSource, std::nullopt);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"emoji_1f602", "emoji_2764-fe0f", "emoji_1f923",
                                             "emoji_1f62d", "emoji_1f64f"}));
    // The set drops duplicates, so a size of five proves that no two results share an id.
    EXPECT_EQ(resultIds.size(), 5U);
    // The heart keeps its variation selector U+FE0F, which asks for the emoji rather than the text
    // form.
    EXPECT_EQ(results[1].emoji.unicode, "\u2764\uFE0F");
}

struct OffsetCase {
    std::string_view name;
    double x, y, width, height;
    Presentation presentation;
    PickerPreviewSamples::Offset expected;
};

class MagneticOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(MagneticOffsetTest, DriftsTowardThePointerWithinItsLimit) {
    const auto &row = GetParam();
    const auto offset = PickerPreviewSamples::magneticOffset(row.x, row.y, row.width, row.height,
                                                             row.presentation);
    EXPECT_NEAR(offset.width, row.expected.width, 1e-9);
    EXPECT_NEAR(offset.height, row.expected.height, 1e-9);
}

// The offset is a tenth of the distance from the centre, limited in length to 20 for standard and
// 10 for floating. At x 350 and y 120 the distances are 100 and 40, giving 10 and 4. In the
// diagonal row, -25 and -8 have a length of about 26.25 and are scaled together to length 10,
// which keeps the direction.
INSTANTIATE_TEST_SUITE_P(
    Rows, MagneticOffsetTest,
    testing::Values(OffsetCase{"centre", 250, 80, 500, 160, Presentation::standard, {0, 0}},
                    OffsetCase{"rightEdgeStandard", 500, 80, 500, 160, Presentation::standard, {20, 0}},
                    OffsetCase{"rightEdgeFloating", 500, 57, 500, 114, Presentation::floating, {10, 0}},
                    OffsetCase{"withinLimit", 350, 120, 500, 160, Presentation::standard, {10, 4}},
                    OffsetCase{"diagonalScaled", 0, 0, 500, 160, Presentation::floating,
                               {-10 * 25 / 26.248809496813376, -10 * 8 / 26.248809496813376}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tavlo
