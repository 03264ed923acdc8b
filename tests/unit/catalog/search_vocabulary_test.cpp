/*
 * Tests the search index over small hand-made emoji lists: how a query is ranked, how the index is
 * built, and how extra languages are switched on and off. Tests fill a Sources value, let
 * VocabularyHarness build the vocabulary and query it with matches, languageExpansions or
 * joinedWordMatches. Language tests use LanguageFixture, which serves language data from maps and
 * records the reads. Activating languages merely queues a build; its result shows once the
 * background work and then the main queue have run, which settle takes care of.
 */
#include "catalog/search_vocabulary.h"

#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "catalog_test_support.h"

namespace tavlo {
namespace {

using namespace testing_catalog;
using Scope = SearchVocabulary::Scope;

// Flags follow their own rule for short tags: "ch" on the Swiss flag ranks as a word start, while
// the same tag on the cat ranks as an exact tag.
constexpr std::int64_t kFlagsGroup = 9;

// fire (0), fire engine (1), campfire (2), fireworks (3), a flag (4), a CJK-tagged emoji (5),
// a letter-tagged emoji (6), an emoji without order (7).
std::vector<Emoji> lookupEmojis() {
    // The values are hexcode, emoji text, label, tags, shortcodes, group, subgroup and catalog
    // order. Positions in this list matter too, because the index refers to emoji by position. The
    // subgroup numbers 10 and 14 are the ones that sourcesWith gives names to.
    return {
        makeEmoji({"1F525", "\U0001F525", "Fire", {"fire", "Flame", "hot"}, {"fire"}, 5, 10, 10}),
        makeEmoji({"1F692", "\U0001F692", "Fire Engine", {"truck"}, {"fire_engine"}, 5, 11, 20}),
        makeEmoji(
            {"1F3D5", "\U0001F3D5", "Camping", {"camp"}, {"camp_fire", "campfire"}, 5, 12, 30}),
        makeEmoji({"1F386", "\U0001F386", "Fireworks", {"celebration"}, {"fireworks"}, 6, 13, 40}),
        makeEmoji({"1F1E8-1F1ED",
                   "\U0001F1E8\U0001F1ED",
                   "Flag: Switzerland",
                   {"ch", "swiss"},
                   {"flag_switzerland"},
                   kFlagsGroup,
                   100,
                   50}),
        makeEmoji({"1F431", "\U0001F431", "Cat Face", {"猫", "ch", "cat"}, {"cat"}, 3, 14, 60}),
        makeEmoji({"1F170", "\U0001F170", "A Button", {"a", "blood"}, {"a"}, 8, 15, 70}),
        makeEmoji({"1F9EF",
                   "\U0001F9EF",
                   "Fire Extinguisher",
                   {"extinguisher"},
                   {},
                   7,
                   16,
                   std::nullopt}),
    };
}

// Sets just the emoji and two subgroup names; everything else keeps its default. Naming subgroup
// 10 "fire-and-flame" is what lifts the tag "flame" to tagExactInSubgroup, while "hot", which is
// not in that name, stays at tagExact.
SearchVocabulary::Sources sourcesWith(std::vector<Emoji> emojis) {
    SearchVocabulary::Sources sources;
    sources.emojis = std::move(emojis);
    sources.subgroupNames = {{10, "fire-and-flame"}, {14, "cat-face"}};
    return sources;
}

struct TierCase {
    std::string name;
    std::string query;
    bool wholeWords;
    std::map<std::string, SearchTier> expected; // hexcode -> tier; others must be absent
};

class SearchVocabularyTiers : public testing::TestWithParam<TierCase> {};

TEST_P(SearchVocabularyTiers, GivesBestTierPerEmoji) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith(lookupEmojis()));
    const auto &row = GetParam();
    const auto verdicts = vocabulary->matches(row.query, row.wholeWords, Scope::all());
    std::map<std::string, SearchTier> actual;
    for (const auto &verdict : verdicts) {
        actual.emplace(verdict.emoji->hexcode, verdict.tier);
    }
    // Comparing whole maps also catches an emoji that should not have matched, not just a wrong
    // tier.
    EXPECT_EQ(actual, row.expected);
}

// The query "fire" shows the ranking: it equals a shortcode of the fire emoji, begins fire_engine
// and fireworks, starts the second word of camp_fire, and is found in the label of the
// extinguisher. With whole words asked for, fireworks drops out because a letter follows the
// match, while fire_engine stays. "extinguisher" is both a tag and a label word, and the tag
// decides. "ire" sits inside a word and finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchVocabularyTiers,
    testing::Values(
        TierCase{"shortcodeForms",
                 "fire",
                 false,
                 {{"1F525", SearchTier::shortcodeExact},
                  {"1F692", SearchTier::shortcodePrefix},
                  {"1F3D5", SearchTier::shortcodeWordStart},
                  {"1F386", SearchTier::shortcodePrefix},
                  {"1F9EF", SearchTier::label}}},
        TierCase{"wholeWordsDropsFireworks",
                 "fire",
                 true,
                 {{"1F525", SearchTier::shortcodeExact},
                  {"1F692", SearchTier::shortcodePrefix}, // "_" ends a word
                  {"1F3D5", SearchTier::shortcodeWordStart},
                  {"1F9EF", SearchTier::label}}},
        TierCase{"tagInSubgroupName", "flame", false, {{"1F525", SearchTier::tagExactInSubgroup}}},
        TierCase{"tagOutsideSubgroup", "hot", false, {{"1F525", SearchTier::tagExact}}},
        TierCase{"tagWordStart", "celeb", false, {{"1F386", SearchTier::tagWordStart}}},
        TierCase{"flagTwoLettersAndOtherEmoji",
                 "ch",
                 false,
                 {{"1F1E8-1F1ED", SearchTier::tagWordStart}, {"1F431", SearchTier::tagExact}}},
        TierCase{"oneLetterTag", "a", false, {{"1F170", SearchTier::shortcodeExact}}},
        TierCase{"cjkSingleCharacterTag", "猫", false, {{"1F431", SearchTier::tagExact}}},
        TierCase{"labelOnly", "extinguisher", false, {{"1F9EF", SearchTier::tagExact}}},
        TierCase{"labelWordStart", "campi", false, {{"1F3D5", SearchTier::label}}},
        TierCase{"insideWordNothing", "ire", false, {}}, TierCase{"emptyQuery", "", false, {}},
        TierCase{
            "onlyCaseAndHyphens", "FIRE-ENGINE", false, {{"1F692", SearchTier::shortcodeExact}}}),
    [](const auto &row) { return row.param.name; });

// Terms are skipped by the byte after the form's first character: every place of that character
// in a term counts, also past the first, and in a character of several bytes.
TEST(SearchVocabulary, FindsAFormAfterAnEarlierPlaceOfItsFirstCharacter) {
    // In each term an earlier word starts with the queried first letter but continues differently:
    // "br" must pass over banana to reach bread, "ab" must pass over aa, and "ap" must pass over
    // Aloe and and.
    auto emojis = std::vector<Emoji>{
        makeEmoji({"1F35E", "a", "One", {"banana bread"}, {}, 4, 1, 1}),
        makeEmoji({"1F170", "b", "Two", {}, {"aa_ab"}, 8, 2, 2}),
        makeEmoji({"1F3D0", "c", "Three", {"мама мяч"}, {}, 6, 3, 3}),
        makeEmoji({"1F34F", "d", "Aloe and Apple", {}, {}, 4, 4, 4}),
    };
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith(std::move(emojis)));
    const std::vector<std::tuple<std::string, std::string, SearchTier>> rows{
        {"br", "1F35E", SearchTier::tagWordStart}, {"ab", "1F170", SearchTier::shortcodeWordStart},
        {"мя", "1F3D0", SearchTier::tagWordStart}, {"м", "1F3D0", SearchTier::tagWordStart},
        {"ap", "1F34F", SearchTier::label},
    };
    for (const auto &[query, hexcode, tier] : rows) {
        const auto verdicts = vocabulary->matches(query, false, Scope::all());
        // The size is asserted before verdicts[0] is read, since an empty result would leave
        // nothing to index.
        ASSERT_EQ(verdicts.size(), 1u) << query;
        EXPECT_EQ(verdicts[0].emoji->hexcode, hexcode) << query;
        EXPECT_EQ(verdicts[0].tier, tier) << query;
    }
    EXPECT_TRUE(vocabulary->matches("bz", false, Scope::all()).empty());
    // In UTF-8 the letters а and б begin with the same byte, so the byte after м fits "мама"
    // although the letter does not. Skipping by that byte is just a filter, and the full
    // comparison still has to refuse the term.
    EXPECT_TRUE(vocabulary->matches("мб", false, Scope::all()).empty());
}

TEST(SearchVocabulary, LetterTagNeedsASingleLetterOutsideFlags) {
    // Neither emoji has a shortcode "a", which would outrank the tag and hide the difference
    // between the two groups.
    auto emojis = std::vector<Emoji>{
        makeEmoji(
            {"1F1E6", "\U0001F1E6\U0001F1E8", "Flag: Ascension", {"a"}, {}, kFlagsGroup, 1, 1}),
        makeEmoji({"1F170", "\U0001F170", "A Button", {"a"}, {}, 8, 2, 2}),
    };
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith(std::move(emojis)));
    const auto verdicts = vocabulary->matches("a", false, Scope::all());
    ASSERT_EQ(verdicts.size(), 2u);
    // The flag comes first in the catalog but second here: the letter tag outside the flags group
    // has the better tier, and tier goes before order.
    EXPECT_EQ(verdicts[0].emoji->hexcode, "1F170");
    EXPECT_EQ(verdicts[0].tier, SearchTier::letterTag);
    EXPECT_EQ(verdicts[1].tier, SearchTier::tagWordStart);
}

TEST(SearchVocabulary, OrdersByTierThenCatalogOrderThenId) {
    auto emojis = std::vector<Emoji>{
        makeEmoji({"1F600", "a", "Zeta", {"smile"}, {}, 0, 1, std::nullopt}),
        makeEmoji({"1F601", "b", "Eta", {"smile"}, {}, 0, 1, 7}),
        makeEmoji({"1F602", "c", "Theta", {"smile"}, {"smile"}, 0, 1, 9}),
        makeEmoji({"1F5FF", "d", "Iota", {"smile"}, {}, 0, 1, std::nullopt}),
    };
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith(std::move(emojis)));
    const auto verdicts = vocabulary->matches("smile", false, Scope::all());
    // 1f602 leads through its shortcode although its order is 9. Of the three tag matches, 1f601
    // has an order and goes first. The two without an order come last and are sorted by id, so
    // 1f5ff precedes 1f600 although it was added later.
    EXPECT_EQ(ids(verdicts), (std::vector<std::string>{"emoji_1f602", "emoji_1f601", "emoji_1f5ff",
                                                       "emoji_1f600"}));
}

TEST(SearchVocabulary, SharedTagsAreMarkedAboveTwoEmoji) {
    // One text serves as hexcode, emoji and label, because these tests care about the tags alone.
    const auto emojiWith = [](const char *hex, std::vector<std::string> tags) {
        return makeEmoji({hex, hex, hex, std::move(tags), {}, 0, 1, 1});
    };
    VocabularyHarness harness;
    const auto vocabulary =
        harness.make(sourcesWith({emojiWith("A1", {"heart", "pair"}),
                                  emojiWith("A2", {"heart", "pair"}), emojiWith("A3", {"heart"})}));
    // "heart" sits on three emoji and counts as shared; "pair" below sits on two and does not.
    for (const auto &verdict : vocabulary->matches("heart", false, Scope::all())) {
        EXPECT_TRUE(verdict.isSharedTag) << verdict.emoji->hexcode;
    }
    for (const auto &verdict : vocabulary->matches("pair", false, Scope::all())) {
        EXPECT_FALSE(verdict.isSharedTag) << verdict.emoji->hexcode;
    }
}

TEST(SearchVocabulary, ShowsRecordedSpellingsInsteadOfKeys) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith({
        makeEmoji({"1F366",
                   "\U0001F366",
                   "Soft Ice Cream",
                   {"Ice-Cream", "Smile", "smile"},
                   {},
                   4,
                   1,
                   1}),
        makeEmoji({"2615", "\u2615", "Hot Beverage", {"Café"}, {}, 4, 2, 2}),
    }));
    // Hyphen and underscore fold to the same key, so the query finds the tag. The verdict shows
    // the recorded spelling in lower case, not the key and not what was typed.
    const auto iceCream = vocabulary->matches("ice_cream", false, Scope::all());
    ASSERT_EQ(iceCream.size(), 1u);
    EXPECT_EQ(iceCream[0].term, "ice-cream");
    const auto smile = vocabulary->matches("smile", false, Scope::all());
    ASSERT_EQ(smile.size(), 1u);
    EXPECT_EQ(smile[0].term, "smile");
    const auto smileTag = vocabulary->english().tags.find("smile");
    ASSERT_TRUE(smileTag.has_value());
    // "Smile" and "smile" share a key, so the emoji is listed once under it, not twice.
    EXPECT_EQ(vocabulary->english().tags.emojisOf(*smileTag).size(), 1u);
    // A spelling is recorded only where it differs from the key; for "smile" the key itself is
    // what gets shown.
    EXPECT_FALSE(vocabulary->english().tagSpellings.contains("smile"));
    const auto cafe = vocabulary->matches("cafe", false, Scope::all());
    ASSERT_EQ(cafe.size(), 1u);
    EXPECT_EQ(cafe[0].term, "café");
    // The accent is folded for matching and restored in term, while query keeps the unaccented
    // form that was searched for.
    EXPECT_EQ(cafe[0].query, "cafe");
}

TEST(SearchVocabulary, LaterEmojiOwnsASharedShortcode) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith({
        makeEmoji({"1F44D", "\U0001F44D", "Thumbs Up", {}, {"yes"}, 1, 1, 1}),
        makeEmoji({"2705", "\u2705", "Check Mark", {}, {"yes"}, 8, 1, 2}),
    }));
    const auto verdicts = vocabulary->matches("yes", false, Scope::all());
    ASSERT_EQ(verdicts.size(), 1u);
    // A shortcode has a single owner. The check mark comes later in the list and takes "yes" from
    // the thumbs up, which then has no match at all.
    EXPECT_EQ(verdicts[0].emoji->hexcode, "2705");
}

TEST(SearchVocabulary, RepeatedUnitQueryFindsEveryLengthOnce) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith({
        makeEmoji(
            {"1F602", "\U0001F602", "Face with Tears of Joy", {"haha", "hahaha"}, {}, 0, 1, 1}),
        makeEmoji({"1F923", "\U0001F923", "Rolling on the Floor", {"ahah"}, {"hahaha"}, 0, 1, 2}),
        makeEmoji({"1F600", "\U0001F600", "Grinning", {"hah"}, {}, 0, 1, 3}),
    }));
    // haha and ahah are the same two letters started at a different point, so both are filed under
    // "ah". The three-letter tag "hah" is too short to get a pattern.
    EXPECT_EQ(vocabulary->english().termsByPattern.at("ah"),
              (std::set<std::string>{"ahah", "haha", "hahaha"}));
    const auto verdicts = vocabulary->matches("hahahaha", false, Scope::all());
    // hahahaha is itself no term; it matches through the pattern. 1f923 goes first despite its
    // later catalog order, because its shortcode hahaha beats a tag. 1f602 has two fitting tags
    // and still appears once.
    EXPECT_EQ(ids(verdicts), (std::vector<std::string>{"emoji_1f923", "emoji_1f602"}));
}

TEST(SearchVocabulary, LabelsAreSkippedOnceTenVerdictsExist) {
    std::vector<Emoji> emojis;
    // Ten emoji with the tag "sun" make exactly the number of verdicts at which labels are no
    // longer searched. Their own labels do not contain the word, so the hits come from the tags.
    for (int i = 0; i < 10; ++i) {
        const auto hex = "E" + std::to_string(i);
        emojis.push_back(makeEmoji({hex, hex, "Other " + hex, {"sun"}, {}, 0, 1, i}));
    }
    emojis.push_back(makeEmoji({"F0", "F0", "Sun Behind Cloud", {}, {}, 0, 1, 99}));
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith(std::move(emojis)));
    // "Sun Behind Cloud" would fit by its label, so an eleventh verdict would mean that the label
    // search still ran.
    EXPECT_EQ(vocabulary->matches("sun", false, Scope::all()).size(), 10u);
    // Fewer tag hits leave room for labels.
    EXPECT_EQ(vocabulary->matches("sun behind", false, Scope::all()).size(), 1u);
}

TEST(SearchVocabulary, IndexesLabelWordStartsByPosition) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith(
        {makeEmoji({"1F602", "\U0001F602", "Face with Tears of Joy", {}, {}, 0, 1, 1})}));
    const auto &byStart = vocabulary->english().labelsByWordStart;
    // The label's five words start with these five letters. Each list holds position 0, the place
    // of the emoji in the list and not a place within the label.
    for (const char32_t scalar : {U'f', U'w', U't', U'o', U'j'}) {
        ASSERT_TRUE(byStart.contains(scalar));
        EXPECT_EQ(byStart.at(scalar), (std::vector<std::uint32_t>{0}));
    }
    // The letter a occurs inside Face and Tears but starts no word.
    EXPECT_FALSE(byStart.contains(U'a'));
}

// ---- Construction ----

TEST(SearchVocabulary, ScoresPopularityByPositionIgnoringVariationSelectors) {
    auto sources = sourcesWith({
        makeEmoji({"2764", "\u2764\uFE0F", "Red Heart", {}, {}, 8, 1, 1}),
        makeEmoji({"1F44D", "\U0001F44D", "Thumbs Up", {}, {}, 1, 1, 2}),
        makeEmoji({"263A", "\u263A", "Smiling Face", {}, {}, 0, 1, 3}),
        makeEmoji({"1F525", "\U0001F525", "Fire", {}, {}, 5, 1, 4}),
        makeEmoji({"2705", "\u2705", "Check Mark", {}, {}, 8, 1, 5}),
    });
    // The selector is on the emoji but not in this list for the heart, and the other way round for
    // U+263A, so both sides have to be compared without it.
    sources.popularEmojis = {"\u2764", "\U0001F44D", "\u263A\uFE0F", "\U0001F525"};
    VocabularyHarness harness;
    const auto vocabulary = harness.make(std::move(sources));
    std::vector<double> scores;
    for (const auto &emoji : vocabulary->emojis()) {
        scores.push_back(emoji.popularityScore);
    }
    ASSERT_EQ(scores.size(), 5u);
    EXPECT_DOUBLE_EQ(scores[0], 1.0);
    // With four listed emoji each place costs 0.0825, so the scores run 1.0, 0.9175, 0.835 and
    // 0.7525. The check mark is not listed and gets the fixed 0.3, which lies below the last
    // listed score.
    EXPECT_DOUBLE_EQ(scores[1], 0.9175);
    EXPECT_DOUBLE_EQ(scores[2], 0.835);
    EXPECT_DOUBLE_EQ(scores[3], 0.7525);
    EXPECT_DOUBLE_EQ(scores[4], 0.3);
    const auto loaded = harness.events("data.popularityLoaded");
    ASSERT_EQ(loaded.size(), 1u);
    // Counts the popular emoji, not the five emoji in the vocabulary.
    EXPECT_EQ(loaded[0].fields.at(0).value, "4");
}

TEST(SearchVocabulary, DropsComponentsAndLoneRegionalIndicators) {
    VocabularyHarness harness;
    // The skin tone goes as a component and the single regional indicator goes because it is half
    // a flag. Two indicators together are a real flag and stay. The thumbs up has no group either,
    // which shows that a missing group alone is no reason to drop an emoji.
    const auto vocabulary = harness.make(sourcesWith({
        makeEmoji({"1F3FB", "\U0001F3FB", "light skin tone", {}, {}, 2, 1, 1}),
        makeEmoji({"1F1E6", "\U0001F1E6", "regional indicator A", {}, {}, std::nullopt, {}, 2}),
        makeEmoji({"1F1E8-1F1ED",
                   "\U0001F1E8\U0001F1ED",
                   "Flag: Switzerland",
                   {},
                   {},
                   kFlagsGroup,
                   1,
                   3}),
        makeEmoji({"1F44D", "\U0001F44D", "Thumbs Up", {}, {}, std::nullopt, {}, 4}),
    }));
    std::vector<std::string> kept;
    for (const auto &emoji : vocabulary->emojis()) {
        kept.push_back(emoji.id);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"emoji_1f1e8-1f1ed", "emoji_1f44d"}));
    const auto loaded = harness.events("data.emojibaseLoaded");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].fields.at(0).value, "2");
    EXPECT_EQ(vocabulary->emojiForHexcode("1F44D")->label, "Thumbs Up");
    // A dropped emoji is gone from the hexcode lookup as well, so callers must be ready for a null
    // pointer.
    EXPECT_EQ(vocabulary->emojiForHexcode("1F3FB"), nullptr);
}

TEST(SearchVocabulary, AppliesOverrideTagsButNotToShortcodes) {
    auto sources = sourcesWith({makeEmoji(
        {"1F600", "\U0001F600", "Grinning Face", {"Smile", "happy"}, {"smile"}, 0, 1, 1})});
    // The additions are keyed with the selector and the removals without it, and both have to
    // reach the same emoji.
    sources.overrides = SearchOverrides::make({{"\U0001F600\uFE0F", {"happy", "Grin"}}},
                                              {{"\U0001F600", {"smile"}}}, {});
    VocabularyHarness harness;
    const auto vocabulary = harness.make(std::move(sources));
    // The removal "smile" takes out the tag "Smile" because keys ignore case. "happy" is already
    // there and is not added twice, and "Grin" arrives in lower case at the end.
    EXPECT_EQ(vocabulary->emojis()[0].tags, (std::vector<std::string>{"happy", "grin"}));
    EXPECT_EQ(vocabulary->emojis()[0].shortcodes, (std::vector<std::string>{"smile"}));
}

TEST(SearchVocabulary, IndexesKeywordsOfKnownEmojiWithoutRemovedOnes) {
    auto sources = sourcesWith({
        makeEmoji({"2764", "\u2764\uFE0F", "Red Heart", {}, {}, 8, 1, 1}),
        makeEmoji({"1F525", "\U0001F525", "Fire", {}, {}, 5, 1, 2}),
    });
    // Keywords are keyed by emoji text. The unicorn is not among the emoji, so its keyword is
    // ignored and the loaded count below is 2 rather than 3.
    sources.keywords = {{"\u2764", {"Love", "valentine", "crush"}},
                        {"\U0001F525", {"lit"}},
                        {"\U0001F984", {"unicorn"}}};
    sources.overrides =
        SearchOverrides::make({{"\u2764", {"amour"}}}, {{"\u2764\uFE0F", {"crush"}}}, {});
    VocabularyHarness harness;
    const auto vocabulary = harness.make(std::move(sources));
    // "crush" was removed under the spelling with the selector, while the keywords came without
    // it. Keywords are stored in lower case.
    EXPECT_EQ(vocabulary->keywordsFor("2764"), (std::vector<std::string>{"love", "valentine"}));
    EXPECT_TRUE(vocabulary->matches("crush", false, Scope::all()).empty());
    EXPECT_TRUE(vocabulary->matches("unicorn", false, Scope::all()).empty());
    // Additions never reach keywords.
    EXPECT_TRUE(vocabulary->matches("amour", false, Scope::all()).size() == 1u);
    // The added word became a tag and not a keyword, which shows in its tier.
    EXPECT_EQ(vocabulary->matches("amour", false, Scope::all())[0].tier, SearchTier::tagExact);
    const auto valentine = vocabulary->matches("valen", false, Scope::all());
    ASSERT_EQ(valentine.size(), 1u);
    EXPECT_EQ(valentine[0].tier, SearchTier::keyword);
    // A verdict without a language comes from the English data.
    EXPECT_FALSE(valentine[0].language.has_value());
    const auto loaded = harness.events("data.keywordsLoaded");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].fields.at(0).value, "2");
}

// ---- Secondary languages ----

SearchLanguageVocabulary::Entry languageEntry(std::string label, std::vector<std::string> tags,
                                              std::vector<std::string> shortcodes = {}) {
    return {std::move(label), std::move(tags), std::move(shortcodes)};
}

// Supplies a vocabulary with German and French data from memory instead of files. Tests change the
// maps before activating a language, because its data is read during the build. The callbacks
// given to the vocabulary capture this, so a fixture must not be copied or moved.
struct LanguageFixture {
    VocabularyHarness harness;
    std::map<std::string, SearchLanguageVocabulary> files;
    std::map<std::string, SearchOverrides> overrideFiles;
    std::map<std::string, std::string> wordFormFiles;
    std::vector<std::string> overrideReads;
    std::vector<std::string> vocabularyReads;
    // Told of every language file read, before it is answered.
    std::function<void(const std::string &)> onRead;
    // Declared last and so destroyed first, while the maps and the harness that its callbacks use
    // are still alive.
    std::unique_ptr<SearchVocabulary> vocabulary;

    // By default there is neither a lookup nor a lemmatizer, so no base forms exist unless a test
    // supplies a source. Languages named in startLanguages are built as part of construction; the
    // others wait for activate.
    explicit LanguageFixture(SearchLanguageWordForms::Lookup lookup = {},
                             SearchLanguageWordForms::LemmatizerFactory lemmatizers = {},
                             std::vector<std::string> startLanguages = {}) {
        files["de"] = SearchLanguageVocabulary{
            "de",
            {{"1F525", languageEntry("Feuer", {"Flamme", "heiß"})},
             {"1F431", languageEntry("Katzengesicht", {"Katze", "Tier"})}}};
        files["fr"] =
            SearchLanguageVocabulary{"fr",
                                     {{"1F525", languageEntry("Feu", {"flamme"})},
                                      {"1F692", languageEntry("Camion de pompiers", {"camion"})}}};
        auto sources = sourcesWith(lookupEmojis());
        sources.languageVocabulary =
            [this](const std::string &code) -> std::optional<SearchLanguageVocabulary> {
            // Recorded before the lookup, so a language without data still counts as read.
            vocabularyReads.push_back(code);
            if (onRead) {
                onRead(code);
            }
            const auto found = files.find(code);
            return found == files.end() ? std::nullopt : std::optional(found->second);
        };
        // Missing overrides are reported as empty overrides and not as nullopt, unlike a missing
        // vocabulary, which excludes the language.
        sources.languageOverrides = [this](const std::string &code) {
            overrideReads.push_back(code);
            const auto found = overrideFiles.find(code);
            return found == overrideFiles.end() ? SearchOverrides::empty() : found->second;
        };
        // Returns the text of a word form table. With nullopt the build turns to the lemmatizer
        // factory instead.
        sources.languageWordForms = [this](const std::string &code) -> std::optional<std::string> {
            const auto found = wordFormFiles.find(code);
            return found == wordFormFiles.end() ? std::nullopt : std::optional(found->second);
        };
        sources.wordForms =
            std::make_shared<SearchLanguageWordForms>(std::move(lemmatizers), std::move(lookup));
        sources.languages = std::move(startLanguages);
        vocabulary = harness.make(std::move(sources));
    }

    // Queues the build and carries it through, so the languages are in place when this returns.
    // Tests that look at the time in between call activateLanguages themselves.
    void activate(std::vector<std::string> codes) {
        vocabulary->activateLanguages(std::move(codes));
        harness.settle();
    }
};

TEST(SearchVocabulary, ActivatesLanguagesInTheBackgroundWithPrecedence) {
    LanguageFixture fixture;
    fixture.vocabulary->activateLanguages({"de", "fr"});
    EXPECT_TRUE(fixture.vocabulary->activeLanguageCodes().empty()); // not applied before the build
    fixture.harness.settle();
    EXPECT_EQ(fixture.vocabulary->activeLanguageCodes(), (std::vector<std::string>{"de", "fr"}));
    EXPECT_EQ(fixture.vocabulary->languagesVersion(), 1);
    // Precedence counts down from the number of active languages: with two, the first gets 2 and
    // the second 1. English, given as nullopt, and languages that are not active get 0.
    EXPECT_EQ(fixture.vocabulary->languagePrecedence("de"), 2);
    EXPECT_EQ(fixture.vocabulary->languagePrecedence("fr"), 1);
    EXPECT_EQ(fixture.vocabulary->languagePrecedence(std::nullopt), 0);
    EXPECT_EQ(fixture.vocabulary->languagePrecedence("it"), 0);
    const auto active = fixture.harness.events("data.languagesActive");
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].fields.at(0).value, "de,fr");

    // The German and French "flamme" tags both hit fire; German wins by precedence.
    const auto flame = fixture.vocabulary->matches("flamme", false, Scope::all());
    // One verdict per emoji, even though two languages matched it with the same tier.
    ASSERT_EQ(flame.size(), 1u);
    EXPECT_EQ(flame[0].language, "de");
    EXPECT_EQ(flame[0].term, "flamme");
    const auto camion = fixture.vocabulary->matches("camion", false, Scope::language("fr"));
    ASSERT_EQ(camion.size(), 1u);
    EXPECT_EQ(camion[0].emoji->hexcode, "1F692");
    EXPECT_TRUE(fixture.vocabulary->matches("camion", false, Scope::english()).empty());
    // A scope for a language that is not active gives an empty result and does not fall back to
    // English.
    EXPECT_TRUE(fixture.vocabulary->matches("camion", false, Scope::language("it")).empty());
}

TEST(SearchVocabulary, LanguageLabelsPointOnlyAtEmojiWithEntries) {
    LanguageFixture fixture;
    fixture.activate({"de"});
    const auto &german = *fixture.vocabulary->languages().at(0);
    // The keys run parallel to the emoji list, one slot per emoji, so the same position can be
    // used in both.
    ASSERT_EQ(german.labelKeys.size(), fixture.vocabulary->emojis().size());
    EXPECT_EQ(german.labelKeys[0], "feuer");
    // Position 1 is the fire engine, which has no German entry; its slot is still there to keep
    // the positions aligned.
    EXPECT_EQ(german.labelKeys[1], "");
    const auto verdicts = fixture.vocabulary->matches("katzen", false, Scope::language("de"));
    // The tag "Katze" is shorter than the query and cannot start with it, so the hit has to come
    // from the label Katzengesicht. Labels are shown as written in the data, unlike tags, which
    // are shown in lower case.
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].tier, SearchTier::label);
    EXPECT_EQ(verdicts[0].term, "Katzengesicht");
    EXPECT_EQ(verdicts[0].language, "de");
}

TEST(SearchVocabulary, LabelHitsCompeteAcrossLanguagesButNeverOverTags) {
    // "Feu" (French) and "Feuer" (German) both label fire: the first active language wins.
    for (const auto &[codes, term, language] :
         {std::tuple{std::vector<std::string>{"fr", "de"}, "Feu", "fr"},
          std::tuple{std::vector<std::string>{"de", "fr"}, "Feuer", "de"}}) {
        // A new fixture for each order, so that no index is left over from the previous round.
        LanguageFixture fixture;
        fixture.activate(codes);
        const auto feu = fixture.vocabulary->matches("feu", false, Scope::all());
        ASSERT_EQ(feu.size(), 1u);
        EXPECT_EQ(feu[0].tier, SearchTier::label);
        // "feu" is the whole French label but just the start of the German one. Both count as the
        // same tier, so the order of activation decides and not the closeness of the match.
        EXPECT_EQ(feu[0].term, term);
        EXPECT_EQ(feu[0].language, language);
    }
    // The label "Camion de pompiers" adds nothing once its own tag "camion" has matched.
    LanguageFixture fixture;
    fixture.activate({"fr"});
    const auto camion = fixture.vocabulary->matches("camion", false, Scope::all());
    ASSERT_EQ(camion.size(), 1u);
    // The tag and the label would both hit the fire engine, and the better tier is the one that
    // remains.
    EXPECT_EQ(camion[0].tier, SearchTier::tagExact);
}

TEST(SearchVocabulary, LeavesOutLanguagesWithoutVocabulary) {
    LanguageFixture fixture;
    fixture.activate({"de", "it"});
    // Italian has no data, so it is left out of the list and does not count for precedence: German
    // gets 1, as if it had been activated alone.
    EXPECT_EQ(fixture.vocabulary->activeLanguageCodes(), (std::vector<std::string>{"de"}));
    EXPECT_EQ(fixture.vocabulary->languagePrecedence("de"), 1);
    EXPECT_EQ(fixture.harness.events("data.languagesActive").at(0).fields.at(0).value, "de");
}

TEST(SearchVocabulary, ReusesIndexesOfLanguagesThatStayActive) {
    LanguageFixture fixture;
    fixture.activate({"de"});
    const auto german = fixture.vocabulary->languages().at(0);
    // Clears the reads of the first activation, so the lists below show what the second one
    // needed.
    fixture.overrideReads.clear();
    fixture.vocabularyReads.clear();
    fixture.activate({"de", "fr"});
    // Compares pointers: the index must be carried over, not rebuilt with equal contents.
    EXPECT_EQ(fixture.vocabulary->languages().at(0), german); // the same object
    EXPECT_EQ(fixture.overrideReads, (std::vector<std::string>{"fr"}));
    EXPECT_EQ(fixture.vocabularyReads, (std::vector<std::string>{"fr"}));
    EXPECT_EQ(fixture.vocabulary->languagesVersion(), 2);
}

TEST(SearchVocabulary, BuildsTheLanguagesKnownAtConstructionWithTheirJoinedWords) {
    LanguageFixture fixture({}, {}, {"de"});
    // The build is queued by the constructor but has not run yet, since the harness runs
    // background work only when told to.
    EXPECT_TRUE(fixture.vocabulary->isActivatingLanguages());
    // Until the build lands there is no run-together-word search, rather than an English one
    // made only to be replaced.
    EXPECT_TRUE(fixture.vocabulary->joinedWordMatches("firetruck").empty());
    fixture.harness.settle();
    EXPECT_FALSE(fixture.vocabulary->isActivatingLanguages());
    EXPECT_EQ(fixture.vocabulary->activeLanguageCodes(), (std::vector<std::string>{"de"}));
    EXPECT_EQ(fixture.vocabulary->languagesVersion(), 1);
    // The query joins the German tags Katze and Tier, which both belong to the cat, so the new
    // joined-word search includes the language data.
    EXPECT_EQ(ids(fixture.vocabulary->joinedWordMatches("katzetier")),
              (std::vector<std::string>{"emoji_1f431"}));
    // English run-together words work from now on too; this one joins fire and truck from the fire
    // engine.
    EXPECT_FALSE(fixture.vocabulary->joinedWordMatches("firetruck").empty());
    EXPECT_EQ(fixture.harness.events("data.languagesActive").size(), 1u);
}

// A quit while the start-up languages are built: the build ends at its next look at the stop token
// and applies nothing; English answers as before the build, without run-together words.
TEST(SearchVocabulary, BuildStoppedByAQuitEndsAtItsNextCheckAndAppliesNothing) {
    struct Case {
        std::string stopWhileReading; // empty: before the build begins
        std::vector<std::string> reads;
    };
    // The expected English answer comes from a separate vocabulary without any languages.
    const auto english = ids(LanguageFixture().vocabulary->matches("fire", false, Scope::all()));
    ASSERT_FALSE(english.empty());
    for (const auto &[stopWhileReading, reads] :
         {Case{"", {}}, Case{"de", {"de"}}, Case{"fr", {"de", "fr"}}}) {
        SCOPED_TRACE(stopWhileReading);
        LanguageFixture fixture({}, {}, {"de", "fr"});
        auto &background = fixture.harness.background;
        if (stopWhileReading.empty()) {
            background.requestStop();
        }
        // Requests the stop in the middle of a read. With an empty stopAt no code is ever equal,
        // so the callback does nothing and the stop requested above is the one that counts.
        fixture.onRead = [&background, stopAt = stopWhileReading](const std::string &code) {
            if (code == stopAt) {
                background.requestStop();
            }
        };
        fixture.harness.settle();
        // The read during which the stop arrives is finished, and no further one begins. In the
        // last case both languages have been read and the result is thrown away all the same.
        EXPECT_EQ(fixture.vocabularyReads, reads);
        // The flag has to be cleared for a stopped build too, or a caller would wait for languages
        // that never come.
        EXPECT_FALSE(fixture.vocabulary->isActivatingLanguages());
        EXPECT_TRUE(fixture.vocabulary->activeLanguageCodes().empty());
        EXPECT_EQ(fixture.vocabulary->languagesVersion(), 0);
        EXPECT_TRUE(fixture.harness.events("data.languagesActive").empty());
        EXPECT_TRUE(fixture.vocabulary->matches("flamme", false, Scope::all()).empty());
        EXPECT_EQ(ids(fixture.vocabulary->matches("fire", false, Scope::all())), english);
        EXPECT_TRUE(fixture.vocabulary->joinedWordMatches("firetruck").empty());
    }
}

// A stopped activation still tells its caller that it is over.
TEST(SearchVocabulary, StoppedActivationStillCompletes) {
    LanguageFixture fixture;
    int completions = 0;
    fixture.harness.background.requestStop();
    fixture.vocabulary->activateLanguages({"de"}, [&] { ++completions; });
    fixture.harness.settle();
    // The callback signals the end of the activation, not its success, so a caller has to look at
    // activeLanguageCodes to learn what is active.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(fixture.vocabularyReads.empty());
    EXPECT_TRUE(fixture.vocabulary->activeLanguageCodes().empty());
}

// The stages of a build look at the stop token themselves, so a quit inside one of them is not
// held up until the next language.
TEST(SearchVocabulary, EveryStageOfABuildEndsOnceStopped) {
    LanguageFixture fixture;
    std::stop_source stopped;
    // Stopped before any stage starts, so each function has to notice at its own first check.
    stopped.request_stop();
    // The preparation step takes no token. It gathers what the build needs, and the two static
    // functions then work from that value alone.
    const auto build = fixture.vocabulary->prepareLanguageBuild({"de", "fr"});
    EXPECT_FALSE(SearchVocabulary::buildLanguages(build, stopped.get_token()));
    EXPECT_FALSE(SearchVocabulary::buildLanguagesCompactly(build, stopped.get_token()));
    const auto &emojis = fixture.vocabulary->emojis();
    EXPECT_EQ(SearchVocabulary::languageIndex("de", fixture.files.at("de").entries, emojis, nullptr,
                                              {}, stopped.get_token()),
              nullptr);
    // The same call with a default stop_token, which can never report a stop, gives an index. So
    // the null above is due to the token and not to the data.
    EXPECT_NE(SearchVocabulary::languageIndex("de", fixture.files.at("de").entries, emojis, nullptr,
                                              {}, {}),
              nullptr);
    EXPECT_FALSE(SearchVocabulary::makeJoinedWordSearch(emojis, fixture.vocabulary->keywordLists(),
                                                        {}, stopped.get_token()));
    // Again the control: unchanged arguments and a token that never stops produce a search object.
    EXPECT_TRUE(
        SearchVocabulary::makeJoinedWordSearch(emojis, fixture.vocabulary->keywordLists(), {}, {}));
}

TEST(SearchVocabulary, AppliesOnlyTheNewestOverlappingActivation) {
    LanguageFixture fixture;
    int completions = 0;
    fixture.vocabulary->activateLanguages({"de"}, [&] { ++completions; });
    fixture.vocabulary->activateLanguages({"fr"}, [&] { ++completions; });
    // The newer build finishes first; the older one arrives later and must not win.
    fixture.harness.background.runAll();
    // Results are applied on the main queue, so nothing changes until it runs, even though both
    // builds are finished.
    fixture.harness.mainQueue.runUntilIdle();
    // Both callers are told, including the one whose result was discarded.
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(fixture.vocabulary->isActivatingLanguages());
    EXPECT_EQ(fixture.vocabulary->activeLanguageCodes(), (std::vector<std::string>{"fr"}));
    // The version counts applied changes and the request number counts calls, so they differ here:
    // one result was applied out of two requests.
    EXPECT_EQ(fixture.vocabulary->languagesVersion(), 1);
    EXPECT_EQ(fixture.vocabulary->languageRequest(), 2);
    EXPECT_EQ(fixture.harness.events("data.languagesActive").size(), 1u);
}

TEST(SearchVocabulary, EmptyActivationRebuildsEnglishOnlyJoinedWords) {
    LanguageFixture fixture;
    fixture.activate({"de"});
    EXPECT_EQ(ids(fixture.vocabulary->joinedWordMatches("katzetier")),
              (std::vector<std::string>{"emoji_1f431"}));
    // An empty list is a request of its own: it removes German and builds the joined-word search
    // again. That raises the version to 2 and writes an event with no codes.
    fixture.activate({});
    EXPECT_TRUE(fixture.vocabulary->activeLanguageCodes().empty());
    EXPECT_EQ(fixture.vocabulary->languagesVersion(), 2);
    EXPECT_TRUE(fixture.vocabulary->joinedWordMatches("katzetier").empty());
    EXPECT_EQ(fixture.harness.events("data.languagesActive").back().fields.at(0).value, "");
}

TEST(SearchVocabulary, LanguageOverridesRemoveByKeyAndAddTags) {
    LanguageFixture fixture;
    // The removal is written "HEISS" and the tag "heiß"; both fold to the same key, with ß as ss,
    // so the tag goes. The removed "feuer" hits the label in the same way.
    fixture.overrideFiles["de"] = SearchOverrides::make({{"\U0001F525", {"Lagerfeuer"}}},
                                                        {{"\U0001F525", {"HEISS", "feuer"}}}, {});
    fixture.activate({"de"});
    const auto *fire = fixture.vocabulary->emojiForHexcode("1F525");
    ASSERT_NE(fire, nullptr);
    // entryAt takes a position in the emoji list. Subtracting the start of the list from the
    // pointer gives it, because emojiForHexcode returns a pointer into that same list.
    const auto entry = fixture.vocabulary->languages().at(0)->entryAt(
        static_cast<std::uint32_t>(fire - fixture.vocabulary->emojis().data()));
    EXPECT_EQ(entry.label, ""); // its key is in the removal set
    // Tags from the data keep their spelling in the entry, while an added tag is stored in lower
    // case.
    EXPECT_EQ(entry.tags, (std::vector<std::string>{"Flamme", "lagerfeuer"}));
    EXPECT_TRUE(fixture.vocabulary->matches("heiss", false, Scope::language("de")).empty());
    EXPECT_EQ(fixture.vocabulary->matches("lagerfeuer", false, Scope::language("de")).size(), 1u);
}

TEST(SearchVocabulary, ExpandsQueriesThroughLanguageOverridesAndWordForms) {
    LanguageFixture fixture(
        [](std::string_view word, const SearchLanguage &) -> std::optional<std::string> {
            if (word == "katzen") {
                return "katze";
            }
            return std::nullopt;
        });
    // The key is the plural with a capital letter. Both the typed "katzen" and its base form
    // "katze" have to lead to it.
    fixture.overrideFiles["de"] =
        SearchOverrides::make({}, {}, {{"Katzen", "cats"}, {"hund", "dog"}});
    fixture.overrideFiles["fr"] = SearchOverrides::make({}, {}, {{"chat", "cat"}});
    fixture.activate({"de", "fr"});
    using Expansion = SearchVocabulary::LanguageExpansion;
    EXPECT_EQ(fixture.vocabulary->languageExpansions("katzen", false),
              (std::vector<Expansion>{{"cats", "de"}}));
    // The singular reaches the plural key's expansion through the key's base form.
    EXPECT_EQ(fixture.vocabulary->languageExpansions("katze", false),
              (std::vector<Expansion>{{"cats", "de"}}));
    // The lookup knows no base form for "chat", so this answer comes from the exact key. Each
    // expansion names the language that it came from.
    EXPECT_EQ(fixture.vocabulary->languageExpansions("chat", false),
              (std::vector<Expansion>{{"cat", "fr"}}));
    // "hun" is one letter short of hund and is completed only when completion is switched on.
    EXPECT_EQ(fixture.vocabulary->languageExpansions("hun", false), (std::vector<Expansion>{}));
    EXPECT_EQ(fixture.vocabulary->languageExpansions("hun", true),
              (std::vector<Expansion>{{"dog", "de"}}));
    EXPECT_TRUE(fixture.vocabulary->languages().at(0)->expansionsByForm.contains("katze"));
}

TEST(SearchVocabulary, WordFormTableFindsExpansionForInflectedQuery) {
    LanguageFixture fixture(
        [](std::string_view word, const SearchLanguage &) -> std::optional<std::string> {
            if (word == "hunde" || word == "hunden") {
                return "hund";
            }
            return std::nullopt;
        });
    fixture.overrideFiles["de"] = SearchOverrides::make({}, {}, {{"hunde", "dog"}});
    fixture.activate({"de"});
    using Expansion = SearchVocabulary::LanguageExpansion;
    // "hunden" is not a key. Its base form is hund, and so is that of the key "hunde", so the two
    // meet in the table of base forms.
    EXPECT_EQ(fixture.vocabulary->languageExpansions("hunden", false),
              (std::vector<Expansion>{{"dog", "de"}}));
    EXPECT_EQ(fixture.vocabulary->languageExpansions("hund", false),
              (std::vector<Expansion>{{"dog", "de"}}));
}

TEST(SearchVocabulary, LanguageWithoutBaseFormsExpandsOnlyThroughItsOverrides) {
    int lookups = 0;
    // This lookup has an answer for any word, so an empty table shows that it was not asked and
    // not that it knew nothing.
    LanguageFixture fixture([&lookups](std::string_view, const SearchLanguage &) {
        ++lookups;
        return std::optional<std::string>("neko");
    });
    fixture.files["ja"] =
        SearchLanguageVocabulary{"ja", {{"1F431", languageEntry("猫の顔", {"猫"})}}};
    fixture.overrideFiles["ja"] = SearchOverrides::make({}, {}, {{"nekos", "cats"}});
    fixture.activate({"ja"});
    EXPECT_TRUE(fixture.vocabulary->languages().at(0)->expansionsByForm.empty());
    using Expansion = SearchVocabulary::LanguageExpansion;
    EXPECT_EQ(fixture.vocabulary->languageExpansions("nekos", false),
              (std::vector<Expansion>{{"cats", "ja"}}));
    // "neko" would lead to the key "nekos" if base forms were used for Japanese; without them only
    // the exact key answers.
    EXPECT_TRUE(fixture.vocabulary->languageExpansions("neko", false).empty());
    // The lookup is skipped while the index is built as well as during the queries.
    EXPECT_EQ(lookups, 0);
}

TEST(SearchVocabulary, AmbiguousWordFormsAreDroppedAndReported) {
    LanguageFixture fixture(
        [](std::string_view word, const SearchLanguage &) -> std::optional<std::string> {
            if (word == "häuser" || word == "hause") {
                return "haus";
            }
            return std::nullopt;
        });
    const auto overrides = SearchOverrides::make(
        {}, {}, {{"hause", "home"}, {"häuser", "houses"}, {"haus", "house"}, {"leer", ""}});
    // "haus" is reached three ways: as a key of its own and as the base form of hause and häuser.
    // Their expansions differ, so it gets no row and one event is written. The row for häuser is
    // stored under its folded key "hauser", and "leer" gets no row because its expansion is empty.
    const auto table = fixture.vocabulary->expansionsByForm(overrides, "de");
    EXPECT_EQ(table, (std::unordered_map<std::string, std::string>{{"hause", "home"},
                                                                   {"hauser", "houses"}}));
    EXPECT_EQ(fixture.harness.events("data.expansionFormAmbiguous").size(), 1u);
    // Japanese has no base forms, so the same overrides give an empty table.
    EXPECT_TRUE(fixture.vocabulary->expansionsByForm(overrides, "ja").empty());
}

// ---- Joined words ----

TEST(SearchVocabulary, JoinedWordVerdictsShowHowTheQueryWasSplit) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesWith({
        makeEmoji({"1F366", "\U0001F366", "Ice Cream", {"dessert"}, {}, 4, 1, 1}),
        makeEmoji({"1F602", "\U0001F602", "Face with Tears of Joy", {"haha"}, {}, 0, 1, 2}),
    }));
    const auto verdicts = vocabulary->joinedWordMatches("icecre");
    ASSERT_EQ(verdicts.size(), 1u);
    // The query splits into "ice" and "cre". The second part is just the beginning of cream, and
    // the ellipsis marks it as unfinished.
    EXPECT_EQ(verdicts[0].term, "ice + cre\u2026");
    EXPECT_EQ(verdicts[0].tier, SearchTier::joinedTerm);
    EXPECT_FALSE(verdicts[0].isSharedTag);
    EXPECT_FALSE(verdicts[0].language.has_value());
    // No single indexed word stands behind a joined match, so there is no query form to report.
    EXPECT_FALSE(verdicts[0].query.has_value());
    // Cutting hahaha into haha and ha is not accepted as a joined word.
    EXPECT_TRUE(vocabulary->joinedWordMatches("hahaha").empty());
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// Stems are roots of the dictionary's own, not words: "katz" for Katze and Katzen.
class RootDictionary final : public WordLemmatizing {
public:
    // Gives no lemmas, so a base form in the tests below has to come from the stems.
    std::optional<std::string> lemma(std::string_view, LemmaLanguage) override {
        return std::nullopt;
    }
    std::vector<std::string> stems(std::string_view word, const SearchLanguage &) override {
        if (word == "katze" || word == "katzen") {
            return {"katz"};
        }
        if (word == "flamme" || word == "flammen") {
            return {"flamm"};
        }
        return {};
    }
};

TEST(SearchVocabulary, StemsEachNewLanguageInItsBackgroundBuild) {
    int made = 0;
    LanguageFixture fixture({}, [&made]() -> std::unique_ptr<WordLemmatizing> {
        ++made;
        return std::make_unique<RootDictionary>();
    });
    fixture.vocabulary->activateLanguages({"de"});
    EXPECT_EQ(made, 0); // nothing on the main thread
    fixture.harness.settle();
    // One dictionary is made for the one new language, and not until its build runs.
    EXPECT_EQ(made, 1);
    const auto german = *SearchLanguage::languageForCode("de");
    ASSERT_TRUE(fixture.vocabulary->languageStems().contains("de"));
    // "katzen" is in no German entry. Its stem "katz" leads to the tag Katze, so the base form is
    // a word that the search can find.
    EXPECT_EQ(fixture.vocabulary->wordForms().baseForm("katzen", german), "katze");
    const auto cats = fixture.vocabulary->matches("katze", true, Scope::language("de"));
    ASSERT_FALSE(cats.empty());
    EXPECT_EQ(cats[0].emoji->hexcode, "1F431");

    // A language that stays active keeps its stems; only the new one is stemmed.
    const auto kept = fixture.vocabulary->languageStems().at("de");
    fixture.activate({"de", "fr"});
    // The count rises by one, for French; German did not ask for a dictionary again.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(fixture.vocabulary->languageStems().at("de"), kept);
    EXPECT_EQ(
        fixture.vocabulary->wordForms().baseForm("flammen", *SearchLanguage::languageForCode("fr")),
        "flamme");
}

TEST(SearchVocabulary, ShippedWordFormTableAnswersWithoutTheDictionary) {
    int made = 0;
    LanguageFixture fixture({}, [&made]() -> std::unique_ptr<WordLemmatizing> {
        ++made;
        return std::make_unique<RootDictionary>();
    });
    // The table knows a form the dictionary would not, so the answer shows where it came from.
    fixture.wordFormFiles["de"] = "katzen\tkatze\nkätzchen\tkatze\n";
    fixture.activate({"de"});
    // The table is enough, so the factory is never called for German.
    EXPECT_EQ(made, 0);
    const auto german = *SearchLanguage::languageForCode("de");
    EXPECT_EQ(fixture.vocabulary->wordForms().baseForm("Kätzchen", german), "katze");
    // The dictionary would reduce "flammen" to flamme. The table does not list it, and there is no
    // second attempt with the dictionary.
    EXPECT_EQ(fixture.vocabulary->wordForms().baseForm("flammen", german), std::nullopt);

    // A damaged table is passed over for the dictionary.
    fixture.wordFormFiles["fr"] = "flammes\tflamme\nflamme\n";
    fixture.activate({"de", "fr"});
    // One dictionary, made for French; the German table still stands.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(
        fixture.vocabulary->wordForms().baseForm("flammen", *SearchLanguage::languageForCode("fr")),
        "flamme");
}

TEST(SearchVocabulary, CompactBuildCopiesNewTablesAndKeepsReusedOnes) {
    LanguageFixture fixture;
    fixture.wordFormFiles["fr"] = "flammes\tflamme\n";
    fixture.activate({"de"});
    const auto german = fixture.vocabulary->languages().at(0);
    // One prepared build feeds both variants below, so differences between their results come from
    // the way they are built.
    const auto build = fixture.vocabulary->prepareLanguageBuild({"de", "fr"});
    // Kept on the heap so that the test can destroy it before its last check.
    auto reference = std::make_unique<SearchVocabulary::BuiltLanguages>(
        SearchVocabulary::buildLanguages(build, {}).value());
    const auto made = SearchVocabulary::buildLanguagesCompactly(build, {});
    ASSERT_TRUE(made.has_value());
    const auto &compact = *made;
    ASSERT_EQ(compact.languages.size(), 2u);
    EXPECT_EQ(compact.languages[0], german); // the same object
    const auto &french = *compact.languages[1];
    const auto &expected = *reference->languages.at(1);
    EXPECT_EQ(french.language, "fr");
    EXPECT_EQ(french.tags, expected.tags);
    EXPECT_EQ(french.shortcodes, expected.shortcodes);
    EXPECT_EQ(french.labelKeys, expected.labelKeys);
    EXPECT_EQ(french.labels, expected.labels);
    // One tag count per emoji, including emoji without a French entry, so the loop below can
    // compare entries at each position.
    ASSERT_EQ(expected.entryTagCounts.size(), fixture.vocabulary->emojis().size());
    for (std::uint32_t position = 0; position < expected.entryTagCounts.size(); ++position) {
        EXPECT_EQ(french.entryAt(position), expected.entryAt(position)) << position;
    }
    EXPECT_EQ(french.overrides, expected.overrides);
    ASSERT_EQ(french.tagsByWordStart.size(), expected.tagsByWordStart.size());
    for (const auto &[scalar, terms] : french.tagsByWordStart) {
        const auto &expectedTerms = expected.tagsByWordStart.at(scalar);
        ASSERT_EQ(terms.size(), expectedTerms.size());
        for (std::size_t i = 0; i < terms.size(); ++i) {
            EXPECT_EQ(terms[i].term, expectedTerms[i].term);
            // The followers are compared along with the term, because a search uses them to skip
            // terms; a wrong copy would lose matches without any other sign.
            EXPECT_EQ(terms[i].followers, expectedTerms[i].followers);
        }
    }
    // The spelled terms point into the copy's own spellings, so they outlive the build's tables.
    EXPECT_EQ(french.spelledTags.size(), expected.spelledTags.size());
    for (const auto &[term, spellings] : french.spelledTags) {
        // Compares addresses, not contents: equal spellings inside another table would not be
        // enough.
        EXPECT_EQ(spellings, &french.tagSpellings.at(std::string(french.tags.key(term))));
    }
    ASSERT_EQ(compact.stems.count("fr"), 1u);
    // A different object with the same answers: the stems were copied and are not shared with the
    // plain build.
    EXPECT_NE(compact.stems.at("fr"), reference->stems.at("fr"));
    EXPECT_EQ(compact.stems.at("fr")->term("flammes"), "flamme");
    // Joins camion and pompiers from the French label and passes over the "de" between them.
    const auto fireTruck = reference->joinedWordSearch->search("camionpompiers");
    EXPECT_FALSE(fireTruck.empty());
    // Destroying the plain build first means that the next search has to manage with data the
    // compact result keeps alive itself.
    reference.reset();
    EXPECT_EQ(compact.joinedWordSearch->search("camionpompiers"), fireTruck);
}

} // namespace
} // namespace tavlo
