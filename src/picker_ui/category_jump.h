#pragma once

#include <chrono>
#include <optional>

#include "catalog/emoji_category.h"

namespace tavlo {

// The spring response of a category jump: longer the further the bar moves, so a jump across the
// whole catalog does not race. 0.378 s without a highlighted category; otherwise
// min(0.22 + 0.07 × d, 0.62) × 1.35 for d categories between the two.
[[nodiscard]] double categoryJumpResponseSeconds(std::optional<EmojiCategory> highlighted,
                                                 EmojiCategory target);

// How long after the spring's response a jump's mark is checked for removal.
inline constexpr auto kCategoryJumpSettleMargin = std::chrono::milliseconds{80};

} // namespace tavlo
