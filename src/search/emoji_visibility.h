#pragma once

#include "catalog/emoji.h"
#include "catalog/search_result.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavlo {

// Which emoji the user is shown: drops the emoji the user hid (by `id`) and, when chosen, the
// cat-face expressions (group 0, subgroup 12, both present). With nothing to drop a list passes
// through untouched, duplicates and order included; otherwise the kept elements keep their order.
// An immutable value built from the current settings; any thread.
struct EmojiVisibility {
    static constexpr std::int64_t kCatFaceGroup = 0;
    static constexpr std::int64_t kCatFaceSubgroup = 12;

    bool hidesCatFaceExpressions = false;
    std::set<std::string, std::less<>> hiddenEmojiIDs;

    // Hides nothing: the choosers of aliases and hidden emoji offer every emoji.
    [[nodiscard]] static const EmojiVisibility &unfiltered();

    [[nodiscard]] static bool isCatFaceExpression(const Emoji &emoji) {
        return emoji.group == kCatFaceGroup && emoji.subgroup == kCatFaceSubgroup;
    }

    [[nodiscard]] bool filtersNothing() const { return !hidesCatFaceExpressions && hiddenEmojiIDs.empty(); }

    [[nodiscard]] bool isVisible(const Emoji &emoji) const {
        if (hidesCatFaceExpressions && isCatFaceExpression(emoji)) {
            return false;
        }
        return !hiddenEmojiIDs.contains(emoji.id);
    }

    [[nodiscard]] std::vector<SearchResult> visibleResults(std::vector<SearchResult> results) const {
        return visible(std::move(results), [](const SearchResult &result) -> const Emoji & {
            return result.emoji;
        });
    }

    [[nodiscard]] std::vector<Emoji> visibleEmojis(std::vector<Emoji> emojis) const {
        return visible(std::move(emojis), [](const Emoji &emoji) -> const Emoji & { return emoji; });
    }

    // Any list whose elements name an emoji through `emojiOf`.
    template <class T, class EmojiOf>
    [[nodiscard]] std::vector<T> visible(std::vector<T> elements, EmojiOf &&emojiOf) const {
        if (filtersNothing()) {
            return elements;
        }
        std::erase_if(elements, [&](const T &element) { return !isVisible(emojiOf(element)); });
        return elements;
    }
};

} // namespace tavlo
