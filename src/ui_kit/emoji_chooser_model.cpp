/*
 * Turns a query into chooser content in one pass: collect candidates, filter them, copy the first
 * ones out as suggestions, then move all of them into category sections. apply() then hands both
 * lists to the picker state. results() touches no shared state, so the order of its steps is what
 * matters.
 */
#include "ui_kit/emoji_chooser_model.h"

#include <algorithm>
#include <map>

#include "catalog/emoji_category.h"
#include "personal/emoji_catalog_order.h"
#include "picker/emoji_picker_state.h"

namespace tavlo {

EmojiChooserModel::Results EmojiChooserModel::results(
    std::string_view query, const std::vector<Emoji> &catalogue, const Search &search,
    const EmojiVisibility &visibility,
    const std::optional<std::unordered_set<std::string>> &supportedStrings,
    const std::set<std::string, std::less<>> &excludedEmojiIDs) {
    std::vector<SearchResult> collected;
    if (query.empty()) {
        auto ordered = catalogue;
        // Sorts a copy, since the caller's catalogue is const and may be in another order.
        sortEmojisByCatalogOrder(ordered);
        collected.reserve(ordered.size());
        for (auto &emoji : ordered) {
            collected.emplace_back(std::move(emoji), 1.0, SearchTier::suggestion,
                                   SearchBand::ofTier(SearchTier::suggestion));
        }
    } else if (search) {
        // The limit covers the whole catalogue because filtering comes afterwards; asking for just
        // 30 could leave fewer than 30 once hidden emoji are removed. Without a search function a
        // non-empty query yields no results.
        collected = search(query, std::max(catalogue.size(), kSuggestionCount));
    }
    std::erase_if(collected, [&](const SearchResult &result) {
        return !visibility.isVisible(result.emoji) ||
               (supportedStrings && !supportedStrings->contains(result.emoji.unicode)) ||
               excludedEmojiIDs.contains(result.emoji.id);
    });

    Results out;
    // Copied before the loop below moves the results out of collected; in the other order the
    // suggestions would be moved-from. With 12 results left, all 12 are taken.
    out.suggestions.assign(collected.begin(),
                           collected.begin() +
                               static_cast<long>(std::min(collected.size(), kSuggestionCount)));
    std::map<EmojiCategory, std::vector<SearchResult>> byCategory;
    for (auto &result : collected) {
        byCategory[emojiCategoryOf(result.emoji)].push_back(std::move(result));
    }
    // Walks the fixed category list rather than the map, so sections follow that list's order and
    // categories without results get no section.
    for (const auto category : kAllEmojiCategories) {
        if (auto found = byCategory.find(category); found != byCategory.end()) {
            out.sections.push_back(
                {ExpandedEmojiSection::ID::category(category), std::move(found->second)});
        }
    }
    return out;
}

void EmojiChooserModel::apply(EmojiPickerState &state, Results results, std::string_view query) {
    state.setSuggestions(std::move(results.suggestions), std::string(query));
    if (state.isExpanded().value()) {
        state.setExpandedSections(std::move(results.sections), true);
    } else {
        // Reached while the state is not yet expanded; later refreshes replace the sections in
        // place above.
        state.expand(std::move(results.sections), kGridColumns);
    }
}

} // namespace tavlo
