/*
 * Checks how EmojiVisibility filters plain emoji lists and ranked search results. Its first
 * constructor value switches the cat-face filter and its second holds hidden emoji ids. Each test
 * builds emojis with chosen group numbers, passes them through a visibility and compares what is
 * left by id or by count. The unfiltered visibility serves as the control that nothing was lost
 * for another reason.
 */
#include "search/emoji_visibility.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavlo {
namespace {

// The id is derived from the hexcode: "1F601" is later expected as "emoji_1f601".
Emoji emojiIn(std::string hexcode, std::optional<std::int64_t> group, std::optional<std::int64_t> subgroup) {
    Emoji emoji(std::move(hexcode), "x", "label");
    emoji.group = group;
    emoji.subgroup = subgroup;
    return emoji;
}

std::vector<std::string> ids(const std::vector<Emoji> &emojis) {
    std::vector<std::string> result;
    for (const auto &emoji : emojis) {
        result.push_back(emoji.id);
    }
    return result;
}

// Either number may be absent, and an absent number must not count as a match for the cat-face
// pair.
struct CatFaceCase {
    std::string name;
    std::optional<std::int64_t> group;
    std::optional<std::int64_t> subgroup;
    bool isCatFace;
};

void PrintTo(const CatFaceCase &row, std::ostream *out) { *out << row.name; }

class EmojiVisibilityCatFaceTest : public testing::TestWithParam<CatFaceCase> {};

TEST_P(EmojiVisibilityCatFaceTest, HidesOnlyGroupZeroSubgroupTwelve) {
    const auto &row = GetParam();
    const EmojiVisibility visibility{true, {}};
    // The hexcode is that of a cat face in every row, so a filter that looked at the code point
    // instead of the group numbers would fail the other four rows.
    const auto emoji = emojiIn("1F63A", row.group, row.subgroup);
    EXPECT_EQ(visibility.visibleEmojis({emoji}).empty(), row.isCatFace);
    EXPECT_EQ(EmojiVisibility::unfiltered().visibleEmojis({emoji}).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, EmojiVisibilityCatFaceTest,
                         testing::Values(CatFaceCase{"catFace", 0, 12, true},
                                         CatFaceCase{"otherSmileySubgroup", 0, 11, false},
                                         CatFaceCase{"otherGroupSameSubgroup", 3, 12, false},
                                         CatFaceCase{"noGroup", std::nullopt, 12, false},
                                         CatFaceCase{"noSubgroup", 0, std::nullopt, false}),
                         [](const auto &row) { return row.param.name; });

TEST(EmojiVisibility, FilteringNothingKeepsDuplicatesAndOrder) {
    const auto a = emojiIn("1F600", 0, 1);
    const auto cat = emojiIn("1F63A", 0, 12);
    // The cat appears twice, so both deduplication and an unwanted cat filter would change the
    // ids.
    const std::vector<Emoji> input{cat, a, cat};
    EXPECT_EQ(ids(EmojiVisibility{}.visibleEmojis(input)), ids(input));
}

TEST(EmojiVisibility, DropsHiddenIdsAndKeepsTheRestInOrder) {
    const auto a = emojiIn("1F600", 0, 1);
    const auto b = emojiIn("1F601", 0, 1);
    const auto c = emojiIn("1F602", 0, 1);
    const EmojiVisibility visibility{false, {"emoji_1f601", "emoji_ffff", "1F602"}};
    // Hidden ids name the emoji id; a hexcode or an unknown id hides nothing.
    EXPECT_EQ(ids(visibility.visibleEmojis({c, b, a, b})), (std::vector<std::string>{"emoji_1f602", "emoji_1f600"}));
}

TEST(EmojiVisibility, FiltersResultsByTheirEmoji) {
    const auto cat = emojiIn("1F63A", 0, 12);
    const auto a = emojiIn("1F600", 0, 1);
    // Each filter accounts for one result: the flag drops the cat and the id set drops the other,
    // so an empty list needs both to work together.
    const EmojiVisibility visibility{true, {"emoji_1f600"}};
    std::vector<SearchResult> results;
    results.emplace_back(cat, 1.0, SearchTier::label, SearchBand::ofTier(SearchTier::label));
    results.emplace_back(a, 1.0, SearchTier::label, SearchBand::ofTier(SearchTier::label));
    EXPECT_TRUE(visibility.visibleResults(results).empty());
    EXPECT_EQ(EmojiVisibility::unfiltered().visibleResults(results).size(), 2u);
}

} // namespace
} // namespace tavlo
