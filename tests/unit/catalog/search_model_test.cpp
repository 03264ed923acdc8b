/*
 * Checks the small value types that search passes around: emoji categories, match tiers, result
 * bands, section identifiers and the results themselves. What matters here is how they compare,
 * hash and convert to and from raw values, since sorting and set membership rest on that. The
 * tests need no catalog, files or shared state.
 */
#include <unordered_set>

#include <gtest/gtest.h>

#include "catalog/emoji.h"
#include "catalog/emoji_category.h"
#include "catalog/expanded_emoji_section.h"
#include "catalog/search_band.h"
#include "catalog/search_result.h"
#include "search_text/search_tier.h"

namespace tavlo {
namespace {

TEST(EmojiCategory, MapsEmojibaseGroups) {
    const std::vector<std::pair<std::int64_t, EmojiCategory>> rows = {
        {0, EmojiCategory::smileysAndPeople}, {1, EmojiCategory::smileysAndPeople},
        {2, EmojiCategory::symbols},          {3, EmojiCategory::animalsAndNature},
        {4, EmojiCategory::foodAndDrink},     {5, EmojiCategory::travelAndPlaces},
        {6, EmojiCategory::activity},         {7, EmojiCategory::objects},
        {8, EmojiCategory::symbols},          {9, EmojiCategory::flags},
        {10, EmojiCategory::symbols},         {-1, EmojiCategory::symbols},
    };
    // The fallback is symbols: group 10 and the negative group both land there. Groups 0 and 1
    // share one category.
    for (const auto &[group, category] : rows) {
        EXPECT_EQ(emojiCategoryForEmojibaseGroup(group), category) << group;
    }
    // This emoji is built without a group and still counts as a smiley, so a missing group is
    // treated differently from an unknown number.
    EXPECT_EQ(emojiCategoryOf(Emoji("1F600", "", "")), EmojiCategory::smileysAndPeople);
}

TEST(EmojiCategory, ParsesOnlyExactRawValues) {
    EXPECT_EQ(parseEmojiCategory("travel_and_places"), EmojiCategory::travelAndPlaces);
    EXPECT_EQ(parseEmojiCategory("travel"), std::nullopt);
    // Converts each category to text and back, so a new category whose raw value the parser does
    // not know fails here.
    for (const auto category : kAllEmojiCategories) {
        EXPECT_EQ(parseEmojiCategory(rawValue(category)), category);
    }
}

TEST(SearchTier, ComparesByValueAndParsesOnlyKnownValues) {
    // Tiers are ordered by their numeric value, and a larger one is the better match. A custom
    // alias prefix lies between a shortcode prefix and an exact tag.
    EXPECT_LT(SearchTier::fuzzy, SearchTier::joinedKeyword);
    EXPECT_GT(SearchTier::customAliasPrefix, SearchTier::shortcodePrefix);
    EXPECT_LT(SearchTier::customAliasPrefix, SearchTier::tagExact);
    EXPECT_EQ(searchTierFromRawValue(98), SearchTier::tagExactInSubgroup);
    // 98 is a tier and 99 is not: the values have gaps, so a raw number has to be looked up rather
    // than cast.
    EXPECT_EQ(searchTierFromRawValue(99), std::nullopt);
    EXPECT_TRUE(learnedChoiceExcludedTiers().contains(SearchTier::fuzzy));
    EXPECT_FALSE(learnedChoiceExcludedTiers().contains(SearchTier::label));
    EXPECT_EQ(regularBandEligibleTiers().size(), 6u);
    EXPECT_FALSE(regularBandEligibleTiers().contains(SearchTier::tagExact));
}

TEST(SearchBand, EqualsByCaseAndCarriedTier) {
    EXPECT_EQ(SearchBand::ofTier(SearchTier::label), SearchBand::ofTier(SearchTier::label));
    EXPECT_NE(SearchBand::ofTier(SearchTier::label), SearchBand::ofTier(SearchTier::keyword));
    EXPECT_NE(SearchBand::ofTier(SearchTier::label), SearchBand::regular());
    // Two equal bands must collapse into one, which needs the hash to agree with equality.
    EXPECT_EQ(std::unordered_set<SearchBand>(
                  {SearchBand::regular(), SearchBand::regular(), SearchBand::wordStart()})
                  .size(),
              2u);
}

TEST(ExpandedEmojiSection, TellsFavoritesFromCategories) {
    using ID = ExpandedEmojiSection::ID;
    EXPECT_EQ(ID::category(EmojiCategory::flags), ID::category(EmojiCategory::flags));
    for (const auto category : kAllEmojiCategories) {
        EXPECT_NE(ID::favorites(), ID::category(category));
    }
    EXPECT_EQ(std::unordered_set<ID>(
                  {ID::favorites(), ID::favorites(), ID::category(EmojiCategory::flags)})
                  .size(),
              2u);
}

TEST(SearchResult, EveryResultIsANewElement) {
    const Emoji emoji("1F600", "x", "Grinning");
    const SearchResult a(emoji, 1.0, SearchTier::label, SearchBand::regular());
    const SearchResult b(emoji, 1.0, SearchTier::label, SearchBand::regular());
    // Equality is by identity, not content: a and b are built from the same values and still
    // differ.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a);
    EXPECT_FALSE(a.matchedTerm.has_value());
    EXPECT_FALSE(a.isRespelledMatch);
    EXPECT_EQ(a.languagePrecedence, 0);
    EXPECT_EQ(a.fuzzyReason, nullptr);
}

} // namespace
} // namespace tavlo
