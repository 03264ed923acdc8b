/*
 * Pairs a browser section's identity with its results and makes that identity usable as a hash
 * key. An ID without a category stands for favorites, so favorites and categories share one type.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "catalog/emoji_category.h"
#include "catalog/search_result.h"

namespace tavlo {

// One section of the expanded browser: favorites first, then one per category.
struct ExpandedEmojiSection {
    class ID {
    public:
        [[nodiscard]] static ID favorites() { return ID(std::nullopt); }
        [[nodiscard]] static ID category(EmojiCategory category) { return ID(category); }

        [[nodiscard]] bool isFavorites() const { return !category_.has_value(); }
        // Absent for favorites.
        [[nodiscard]] std::optional<EmojiCategory> categoryValue() const { return category_; }

        friend bool operator==(const ID &, const ID &) = default;

    private:
        explicit ID(std::optional<EmojiCategory> category) : category_(category) {}
        std::optional<EmojiCategory> category_;
    };

    ID id;
    std::vector<SearchResult> results; // in display order

    // Sections with the same ID are equal even when their results differ; code that must notice
    // new results has to compare `results` itself.
    friend bool operator==(const ExpandedEmojiSection &a, const ExpandedEmojiSection &b) {
        return a.id == b.id;
    }
};

} // namespace tavlo

template <> struct std::hash<tavlo::ExpandedEmojiSection::ID> {
    std::size_t operator()(const tavlo::ExpandedEmojiSection::ID &id) const noexcept {
        const auto category = id.categoryValue();
        if (!category) {
            return 0;
        }
        // The shift clears the lowest bit and the 1 sets it, so a category's hash is odd and
        // cannot meet the 0 of favorites.
        return 1 ^ (std::hash<std::string_view>{}(tavlo::rawValue(*category)) << 1);
    }
};
