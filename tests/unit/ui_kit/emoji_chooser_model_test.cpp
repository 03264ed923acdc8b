/*
 * Checks how the emoji chooser turns a query and a catalogue into suggestions and category
 * sections, and how those reach the picker state. An empty query lists the catalogue itself, while
 * other text goes to the search callback. Visibility, renderable texts and excluded ids then
 * narrow what is offered. The helpers reduce results to ids so that whole lists can be compared at
 * once.
 */
#include "ui_kit/emoji_chooser_model.h"

#include <gtest/gtest.h>

#include <string>

#include "picker/emoji_picker_state.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

// The id doubles as the hexcode, and the text is the id with an "e" in front, so "grin" has the
// text "egrin". Sets of supported texts must use that prefixed form.
Emoji emoji(const std::string &id, std::optional<std::int64_t> group, std::int64_t order,
            std::optional<std::int64_t> subgroup = std::nullopt) {
    Emoji made(id, "e" + id, "label " + id);
    made.group = group;
    made.subgroup = subgroup;
    made.order = order;
    return made;
}

std::vector<std::string> idsOf(const std::vector<SearchResult> &results) {
    std::vector<std::string> ids;
    for (const auto &result : results) {
        ids.push_back(result.emoji.hexcode);
    }
    return ids;
}

// Reads the category of each section without a check, so it suits only results whose sections all
// stand for a category.
std::vector<std::pair<EmojiCategory, std::vector<std::string>>>
sectionsOf(const EmojiChooserModel::Results &results) {
    std::vector<std::pair<EmojiCategory, std::vector<std::string>>> out;
    for (const auto &section : results.sections) {
        out.emplace_back(*section.id.categoryValue(), idsOf(section.results));
    }
    return out;
}

// Listed out of order on purpose, with flag first although its order is 5, so that a missing sort
// shows. It also holds an emoji without a group and one in group 12, to cover the less usual ways
// into a category.
const std::vector<Emoji> kCatalogue{emoji("flag", 9, 5), emoji("grin", 0, 1),
                                    emoji("cat", 0, 2, 12), emoji("dog", 3, 3),
                                    emoji("nogroup", std::nullopt, 4), emoji("odd", 12, 6)};

TEST(EmojiChooserModel, EmptyQueryListsTheCatalogueInCategoriesWithoutSearching) {
    bool searched = false;
    const auto results = EmojiChooserModel::results(
        "", kCatalogue,
        [&](std::string_view, std::size_t) {
            searched = true;
            return std::vector<SearchResult>{};
        },
        EmojiVisibility{}, std::nullopt, {});
    EXPECT_FALSE(searched);
    // Suggestions follow the order field from 1 to 6, not the position in the catalogue.
    EXPECT_EQ(idsOf(results.suggestions),
              (std::vector<std::string>{"grin", "cat", "dog", "nogroup", "flag", "odd"}));
    using C = EmojiCategory;
    // Sections follow the category order instead: odd (order 6) comes before flag (order 5)
    // because symbols precede flags. The emoji without a group lands among smileys and people.
    const std::vector<std::pair<EmojiCategory, std::vector<std::string>>> expected{
        {C::smileysAndPeople, {"grin", "cat", "nogroup"}},
        {C::animalsAndNature, {"dog"}},
        {C::symbols, {"odd"}},
        {C::flags, {"flag"}}};
    EXPECT_EQ(sectionsOf(results), expected);
}

// Four emoji drop out, each for its own reason: cat by its subgroup 12, dog by its hidden id,
// nogroup because "enogroup" is not a supported text, and flag by exclusion. The search callback
// can be empty because an empty query does not call it.
TEST(EmojiChooserModel, HiddenCatFacesUnrenderableAndExcludedEmojiAreNeverOffered) {
    EmojiVisibility visibility;
    visibility.hidesCatFaceExpressions = true;
    visibility.hiddenEmojiIDs = {Emoji::idForHexcode("dog")};
    const std::unordered_set<std::string> supported{"egrin", "ecat", "edog", "eflag", "eodd"};
    const auto results =
        EmojiChooserModel::results("", kCatalogue, {}, visibility, supported,
                                   {Emoji::idForHexcode("flag")});
    EXPECT_EQ(idsOf(results.suggestions), (std::vector<std::string>{"grin", "odd"}));
}

// The limit is the catalogue size but at least 30: 40 emoji ask for 40, and the six of kCatalogue
// ask for 30. Excluding s0 leaves 39 of the 40 hits, so the suggestions start at s1 and stop at
// 30, while the section keeps all 39.
TEST(EmojiChooserModel, QueryAsksForTheWholeCatalogueAndSuggestsTheFirstThirty) {
    std::vector<Emoji> many;
    std::vector<SearchResult> found;
    for (int i = 0; i < 40; ++i) {
        many.push_back(emoji("s" + std::to_string(i), 0, i));
        found.emplace_back(many.back(), 1.0, SearchTier::label,
                           SearchBand::ofTier(SearchTier::label));
    }
    std::size_t askedLimit = 0;
    const auto results = EmojiChooserModel::results(
        "smile", many,
        [&](std::string_view query, std::size_t limit) {
            EXPECT_EQ(query, "smile");
            askedLimit = limit;
            return found;
        },
        EmojiVisibility{}, std::nullopt, {Emoji::idForHexcode("s0")});
    EXPECT_EQ(askedLimit, 40U);
    EXPECT_EQ(results.suggestions.size(), 30U);
    EXPECT_EQ(results.suggestions.front().emoji.hexcode, "s1");
    // One section, because all the emoji made above are in group 0.
    ASSERT_EQ(results.sections.size(), 1U);
    EXPECT_EQ(results.sections.front().results.size(), 39U);
    const auto small = EmojiChooserModel::results(
        "x", kCatalogue,
        [&](std::string_view, std::size_t limit) {
            askedLimit = limit;
            return std::vector<SearchResult>{};
        },
        EmojiVisibility{}, std::nullopt, {});
    EXPECT_EQ(askedLimit, 30U);
    EXPECT_TRUE(small.sections.empty());
}

TEST(EmojiChooserModel, FirstRefreshExpandsToSixColumnsAndLaterOnesKeepItExpanded) {
    ManualClock clock;
    ManualMainQueue queue{clock};
    EmojiPickerState state{queue};
    EmojiChooserModel::apply(
        state, EmojiChooserModel::results("", kCatalogue, {}, EmojiVisibility{}, std::nullopt, {}),
        "");
    EXPECT_TRUE(state.isExpanded().value());
    EXPECT_EQ(state.expandedSections().value().size(), 4U);
    // Empty results clear the sections but must not collapse the picker, and the filter text is
    // still updated.
    EmojiChooserModel::apply(state, {}, "zzz");
    EXPECT_TRUE(state.isExpanded().value());
    EXPECT_TRUE(state.expandedSections().value().empty());
    EXPECT_EQ(state.filterText().value(), "zzz");
}

} // namespace
} // namespace tavlo
