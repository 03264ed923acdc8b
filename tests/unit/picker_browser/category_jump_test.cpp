/*
 * Checks, to within 1e-9 seconds, that the response time of a category jump grows with the number
 * of categories between the highlighted one and the target, and stops growing at its cap.
 */
#include "picker_ui/category_jump.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tavlo {
namespace {

struct JumpCase {
    std::string_view name;
    // An empty value stands for no highlighted category; its row expects the time of a
    // one-category distance, (0.22 + 0.07) × 1.35 = 0.378.
    std::optional<EmojiCategory> highlighted;
    EmojiCategory target;
    // Five apart gives 0.57 × 1.35 = 0.7695, while six would give 0.64 and is held at 0.62.
    double expectedSeconds;
};

class CategoryJumpResponseTest : public testing::TestWithParam<JumpCase> {};

TEST_P(CategoryJumpResponseTest, GrowsWithTheDistanceUpToItsCap) {
    EXPECT_NEAR(categoryJumpResponseSeconds(GetParam().highlighted, GetParam().target),
                GetParam().expectedSeconds, 1e-9);
}

// (0.22 + 0.07 d) × 1.35, capped at 0.62 × 1.35 = 0.837 from d = 6 on.
INSTANTIATE_TEST_SUITE_P(
    Rows, CategoryJumpResponseTest,
    testing::Values(
        JumpCase{"noHighlight", std::nullopt, EmojiCategory::flags, 0.378},
        JumpCase{"sameCategory", EmojiCategory::objects, EmojiCategory::objects, 0.297},
        JumpCase{"oneApart", EmojiCategory::activity, EmojiCategory::foodAndDrink, 0.3915},
        JumpCase{"fiveApart", EmojiCategory::smileysAndPeople, EmojiCategory::objects, 0.7695},
        JumpCase{"sixApartReachesCap", EmojiCategory::flags, EmojiCategory::animalsAndNature,
                 0.837},
        JumpCase{"wholeBar", EmojiCategory::smileysAndPeople, EmojiCategory::flags, 0.837}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
