/*
 * Holds FuzzyCatalogue to the results of FuzzyMatcher run over each emoji in turn. The fixture
 * prepares a small set of emojis, builds the catalogue from them and keeps the prepared list as
 * the reference. For each combination of configuration, query and edit setting, the test scans
 * that list and then asks the catalogue. Indexes, matches and order must all agree, so any
 * shortcut in the catalogue may save work but not change an answer.
 */
#include "search/fuzzy_catalogue.h"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// A small catalogue with separators, shortcodes, accents, another script and clusters of several
// scalars, so that every table and fallback is exercised.
class FuzzyCatalogueTest : public testing::Test {
protected:
    // The order matters: all emojis are added first, then prepared, and the catalogue is built
    // last. Prepared entries keep a pointer to their emoji, so emojis_ must stay in place while
    // they are used.
    FuzzyCatalogueTest() {
        add("happy face", {"happy", "smile", "joy"}, {":smile:"});
        add("grinning face", {"face", "grin", "happy"}, {":grinning:"});
        add("thumbs up", {"thumbs", "up", "+1"}, {":thumbsup:", ":+1:"});
        add("ice cream", {"ice", "cream", "dessert"}, {":ice_cream:"});
        add("Caf\xC3\xA9", {"coffee"}, {":cafe:"});
        add("\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0", {"\xD0\xBA\xD0\xBE\xD1\x82"}, {});
        add("planet", {"saturn", "ringed planet"}, {":ringed_planet:"});
        add("", {"yes", "lol"}, {});
        add("family", {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 family"}, {});
        add("a la carte", {"menu"}, {});
        // Longer than the pool's one-byte sizes.
        add("scroll", {"long " + std::string(300, 'w') + " scroll"}, {});
        for (const auto &emoji : emojis_) {
            prepared_.push_back(FuzzyMatcher::prepare(emoji));
        }
        // A weight of its own beside the usual ones.
        prepared_.front().terms.push_back(FuzzyMatcher::PreparedTerm{
            FuzzyMatcher::PreparedText("happier"), FuzzyMatchField::tag, 0.5});
        // Built after the extra term is appended, so the catalogue and the reference scan both see
        // "happier" with its weight of 0.5.
        catalogue_ = FuzzyCatalogue(prepared_);
    }

    // The running count gives each emoji its own hexcode: the first becomes "1F600" and the
    // eleventh "1F610".
    void add(std::string label, std::vector<std::string> tags,
             std::vector<std::string> shortcodes) {
        Emoji emoji("1F" + std::to_string(600 + emojis_.size()), "x", std::move(label));
        emoji.tags = std::move(tags);
        emoji.shortcodes = std::move(shortcodes);
        emojis_.push_back(std::move(emoji));
    }

    // A deque does not move its elements when it grows at the end, so pointers to them stay valid
    // even if more are added.
    std::deque<Emoji> emojis_;
    std::vector<FuzzyMatcher::PreparedEmoji> prepared_;
    FuzzyCatalogue catalogue_;
};

TEST_F(FuzzyCatalogueTest, AnswersAsAFullScanDoes) {
    std::vector<std::string> queries{"",
                                     " ",
                                     "h",
                                     "ha",
                                     "hap",
                                     "hapy",
                                     "hpapy",
                                     "happyface",
                                     "happy fac",
                                     "thumbsup",
                                     "thumbs-u",
                                     "thmbsup",
                                     "+",
                                     "+1",
                                     "icecream",
                                     "ice_crem",
                                     "cafe",
                                     "caf\xC3\xA9",
                                     "kafe",
                                     "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xBE",
                                     "\xD0\xBA\xD0\xBE",
                                     "pkanet",
                                     "pzanpt",
                                     "ringedplanet",
                                     "yesss",
                                     "lolol",
                                     "yes",
                                     "alacarte",
                                     "a-la",
                                     "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
                                     "famly",
                                     "happie",
                                     "long",
                                     "long www",
                                     "scrol",
                                     "zzzzzz"};
    // This query has 311 characters and is a prefix of the 312-character scroll tag, so it carries
    // the comparison past the 300 repeated letters to the end of a long term.
    queries.push_back("long " + std::string(300, 'w') + " scrol");
    // The configurations cover the defaults, separator stripping turned off with two edits, and
    // stripping on with a limit of one edit.
    for (const auto &config :
         {FuzzyMatcher::Config{}, FuzzyMatcher::Config{2, false}, FuzzyMatcher::Config{1, true}}) {
        const FuzzyMatcher matcher(config, KeyboardProximity::qwerty());
        for (const auto &text : queries) {
            const FuzzyMatcher::PreparedText query(text);
            for (const bool edits : {true, false}) {
                // Holds the index with each match, in ascending order and without entries for
                // emojis that do not match. The catalogue has to return the same sequence, so
                // equal matches in another order also fail.
                std::vector<std::pair<std::size_t, FuzzyMatcher::EmojiMatch>> expected;
                bool anyWithoutEdits = false;
                ASSERT_EQ(catalogue_.emojiCount(), prepared_.size());
                for (std::size_t i = 0; i < prepared_.size(); ++i) {
                    // Indexes are compared below, which means something only if position i names
                    // the same emoji object on both sides.
                    EXPECT_EQ(catalogue_.emoji(i), prepared_[i].emoji);
                    if (auto match = matcher.bestMatch(query, prepared_[i], edits)) {
                        expected.emplace_back(i, std::move(*match));
                    }
                    // Once one emoji matches, the short circuit skips further calls, since the
                    // answer can no longer change.
                    anyWithoutEdits =
                        anyWithoutEdits || matcher.matchesWithoutEdits(query, prepared_[i]);
                }
                std::vector<std::pair<std::size_t, FuzzyMatcher::EmojiMatch>> actual;
                for (auto &found : catalogue_.bestMatches(matcher, query, edits)) {
                    actual.emplace_back(found.emojiIndex, std::move(found.match));
                }
                EXPECT_EQ(actual, expected)
                    << "query \"" << text << "\" edits " << edits << " strip "
                    << config.stripSeparators << " max " << config.maxEditDistance;
                // This question takes no edit setting, so the expected value is the same in both
                // passes of the inner loop.
                EXPECT_EQ(catalogue_.anyMatchWithoutEdits(matcher, query), anyWithoutEdits) << text;
            }
        }
    }
}

// A default-constructed catalogue has no tables filled, yet both queries must work on it and find
// nothing.
TEST_F(FuzzyCatalogueTest, EmptyCatalogueMatchesNothing) {
    const FuzzyCatalogue empty;
    const FuzzyMatcher matcher;
    EXPECT_TRUE(empty.bestMatches(matcher, FuzzyMatcher::PreparedText("happy"), true).empty());
    EXPECT_FALSE(empty.anyMatchWithoutEdits(matcher, FuzzyMatcher::PreparedText("happy")));
}

} // namespace
} // namespace tavlo
