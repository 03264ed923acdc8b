#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "catalog/emoji_category.h"

namespace tavlo {

// The category bar's hover preview as a plain value: the button under the pointer, the category
// being previewed (caption shown, icon cycling), the category last clicked (no preview for it until
// the pointer moves to another one) and the position in the previewed category's icon cycle.
// `iconIndex` always lies inside the active cycle. Any thread.
struct CategoryHoverPreviewState {
    std::optional<EmojiCategory> hoveredCategory;
    std::optional<EmojiCategory> activeCategory;
    std::optional<EmojiCategory> suppressedCategory;
    int iconIndex = 0;

    // A button was entered. An unavailable category clears the whole preview.
    void hover(EmojiCategory category, bool isAvailable, bool reduceMotion);
    void advanceIcon(bool reduceMotion);
    // The settle delay ran out with the pointer still on a button: the preview starts.
    void settle(bool reduceMotion);
    // The icon a category's button shows now, with U+FE0F as the data writes it.
    [[nodiscard]] std::string_view icon(EmojiCategory category) const;
    // The active category unless it was clicked: what the icon cycle follows.
    [[nodiscard]] std::optional<EmojiCategory> effectiveActiveCategory() const;

    friend bool operator==(const CategoryHoverPreviewState &,
                           const CategoryHoverPreviewState &) = default;
};

// The fixed icon cycle of a category; the first icon is its resting icon. Nine icons each, five
// for flags.
[[nodiscard]] std::span<const std::string_view> categoryIconCycle(EmojiCategory category);

} // namespace tavlo
