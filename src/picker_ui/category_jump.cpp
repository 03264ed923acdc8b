#include "picker_ui/category_jump.h"

#include <algorithm>
#include <cstdlib>

namespace tavlo {

namespace {

constexpr double kUnanchoredResponse = 0.378;
constexpr double kBaseResponse = 0.22;
constexpr double kResponsePerCategory = 0.07;
constexpr double kLongestResponse = 0.62;
constexpr double kResponseScale = 1.35;

} // namespace

double categoryJumpResponseSeconds(std::optional<EmojiCategory> highlighted,
                                   EmojiCategory target) {
    if (!highlighted) {
        return kUnanchoredResponse;
    }
    const auto distance = std::abs(static_cast<int>(*highlighted) - static_cast<int>(target));
    return std::min(kBaseResponse + kResponsePerCategory * distance, kLongestResponse) *
           kResponseScale;
}

} // namespace tavlo
