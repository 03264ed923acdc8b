#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalog/emoji.h"
#include "catalog/expanded_emoji_section.h"
#include "catalog/search_result.h"
#include "search/emoji_visibility.h"

namespace tavlo {

class EmojiPickerState;

// What an emoji chooser offers for a query, and how it fills its own picker state. An empty query
// lists the whole catalogue in catalog order without searching; any other asks the search for as
// many results as the catalogue holds (at least 30). Hidden and cat-face emoji (per the
// visibility), emoji the system cannot draw (once availability is known) and the excluded ones
// never appear. The first 30 become the suggestions; all of them are grouped into the eight
// category sections (no favorites section). Main thread for `refresh`; the rest is pure.
class EmojiChooserModel {
public:
    using Search = std::function<std::vector<SearchResult>(std::string_view query, std::size_t limit)>;

    static constexpr std::size_t kSuggestionCount = 30;
    static constexpr int kGridColumns = 6;

    struct Results {
        std::vector<SearchResult> suggestions;
        std::vector<ExpandedEmojiSection> sections;
    };

    [[nodiscard]] static Results
    results(std::string_view query, const std::vector<Emoji> &catalogue, const Search &search,
            const EmojiVisibility &visibility,
            const std::optional<std::unordered_set<std::string>> &supportedStrings,
            const std::set<std::string, std::less<>> &excludedEmojiIDs);

    // Hands the results to the state: the suggestions with the query, and the sections, expanding
    // the state to six columns on the first refresh and focusing the first cell afterwards.
    static void apply(EmojiPickerState &state, Results results, std::string_view query);
};

} // namespace tavlo
