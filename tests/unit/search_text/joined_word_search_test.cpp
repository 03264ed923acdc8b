#include "search_text/joined_word_search.h"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using Match = JoinedWordSearch::Match;

JoinedWordSearch::Entry entry(std::vector<std::string> terms,
                              std::vector<std::string> keywords = {}) {
    return JoinedWordSearch::Entry{std::move(terms), std::move(keywords)};
}

// 0: one term "ice cream"; 1: the words as separate tags; 2: only via keywords; 3: unrelated.
JoinedWordSearch iceCreamIndex() {
    return JoinedWordSearch({
        entry({"Ice Cream", "dessert"}),
        entry({"Shaved Ice", "ice", "cream"}),
        entry({"Soft Serve", "ice"}, {"cream"}),
        entry({"Thumbs Up", "thumbsup", "+1"}),
    });
}

TEST(JoinedWordSearch, WholeWordCutRanksTermsThenWordsThenKeywords) {
    EXPECT_EQ(iceCreamIndex().search("icecream"),
              (std::vector<Match>{
                  {0, SearchTier::joinedTerm, {"ice", "cream"}, {false, false}},
                  {1, SearchTier::joinedWords, {"ice", "cream"}, {false, false}},
                  {2, SearchTier::joinedKeyword, {"ice", "cream"}, {false, false}},
              }));
}

TEST(JoinedWordSearch, UnfinishedLastWordMatchesAsPartialPiece) {
    EXPECT_EQ(iceCreamIndex().search("icecre"),
              (std::vector<Match>{
                  {0, SearchTier::joinedTerm, {"ice", "cre"}, {false, true}},
                  {1, SearchTier::joinedWords, {"ice", "cre"}, {false, true}},
                  {2, SearchTier::joinedKeyword, {"ice", "cre"}, {false, true}},
              }));
}

TEST(JoinedWordSearch, TypedWordsStaySeparatePieces) {
    const auto index = iceCreamIndex();
    EXPECT_EQ(index.search("ice cream"), index.search("icecream"));
    EXPECT_EQ(index.search("ice-cream").size(), 3u);
    // "thumb" + "sup" would need a piece across the space in "thum bsup".
    EXPECT_TRUE(index.search("thum bsup").empty());
}

TEST(JoinedWordSearch, SingleWordOrSinglePrefixIsNoJoinedMatch) {
    const auto index = iceCreamIndex();
    EXPECT_TRUE(index.search("cream").empty());
    EXPECT_TRUE(index.search("crea").empty());
    // A vocabulary word may still split into two others.
    EXPECT_EQ(index.search("thumbsup"),
              (std::vector<Match>{{3, SearchTier::joinedTerm, {"thumbs", "up"}, {false, false}}}));
}

TEST(JoinedWordSearch, ShortQueriesAndEmptyIndexMatchNothing) {
    EXPECT_TRUE(iceCreamIndex().search("ice").empty());
    EXPECT_TRUE(JoinedWordSearch().search("icecream").empty());
    const JoinedWordSearch twoLetters({entry({"ab cd"})});
    EXPECT_EQ(twoLetters.search("abcd"),
              (std::vector<Match>{{0, SearchTier::joinedTerm, {"ab", "cd"}, {false, false}}}));
}

TEST(JoinedWordSearch, QueryLongerThanSixLongestWordsIsRejected) {
    const JoinedWordSearch index({entry({"ab cd"})});
    EXPECT_EQ(index.longestWordLength(), 2u);
    // Seven pieces of two letters: beyond both the piece limit and six times the longest word.
    EXPECT_TRUE(index.search("abcdabcdabcdab").empty());
    EXPECT_EQ(index.search("abcdabcdabcd").size(), 1u);
}

TEST(JoinedWordSearch, WholeWordPassWinsOverPartialCuts) {
    // "sun" + "flower" are whole words for entry 0; "sun" + "flow" (partial) would add entry 1.
    const JoinedWordSearch index({entry({"sun flower"}), entry({"sun flowing"})});
    EXPECT_EQ(index.search("sunflower"),
              (std::vector<Match>{{0, SearchTier::joinedTerm, {"sun", "flower"}, {false, false}}}));
}

TEST(JoinedWordSearch, FewerPiecesWinOverMorePieces) {
    // "redcar" cuts as red + car (2 pieces) or re + dc + ar (3): only the two-piece cut answers.
    const JoinedWordSearch index({entry({"red car"}), entry({"re dc ar"})});
    EXPECT_EQ(index.search("redcar"),
              (std::vector<Match>{{0, SearchTier::joinedTerm, {"red", "car"}, {false, false}}}));
}

TEST(JoinedWordSearch, LastPieceIsPartialEvenWhenWholeWord) {
    // No whole-word cut of "hotdo" exists; in the partial pass "do" ends the query and is partial.
    const JoinedWordSearch index({entry({"hot dog"}), entry({"do"})});
    EXPECT_EQ(index.search("hotdo"),
              (std::vector<Match>{{0, SearchTier::joinedTerm, {"hot", "do"}, {false, true}}}));
}

TEST(JoinedWordSearch, PartialPiecesPassNeedsThreeLettersAndAWholePiece) {
    const JoinedWordSearch index({entry({"rainbow flag"})});
    // rain (partial of rainbow) + flag (whole), found only in the last pass.
    EXPECT_EQ(index.search("rainflag"),
              (std::vector<Match>{{0, SearchTier::joinedTerm, {"rain", "flag"}, {true, false}}}));
    // Both pieces partial: not a cut of any pass.
    EXPECT_TRUE(index.search("rainfla x").empty());
}

TEST(JoinedWordSearch, OneLetterWordsAreNeverPieces) {
    // "a" cannot be a piece, so the term never matches in order; its other words still count.
    const JoinedWordSearch index({entry({"man in a suit", "manin"})});
    EXPECT_TRUE(index.search("manasuit").empty());
    EXPECT_EQ(index.search("mansuit"),
              (std::vector<Match>{{0, SearchTier::joinedWords, {"man", "suit"}, {false, false}}}));
}

TEST(JoinedWordSearch, AccentsAndCaseFoldBeforeCutting) {
    const JoinedWordSearch index({entry({"Crème Brûlée"})});
    EXPECT_EQ(
        index.search("CREMEbrulee"),
        (std::vector<Match>{{0, SearchTier::joinedTerm, {"creme", "brulee"}, {false, false}}}));
}

TEST(JoinedWordSearch, EqualTiersKeepTheFirstCutFound) {
    // ab + cdef and abc + def both fit as loose words; the shorter first piece is found first.
    const JoinedWordSearch index({entry({"abc", "def", "cdef", "ab"})});
    EXPECT_EQ(index.search("abcdef"),
              (std::vector<Match>{{0, SearchTier::joinedWords, {"ab", "cdef"}, {false, false}}}));
}

TEST(JoinedWordSearch, WordsAreRunsOfLettersAndNumbers) {
    EXPECT_EQ(JoinedWordSearch::words("Ice-Cream_2 go!"),
              (std::vector<std::string>{"ice", "cream", "2", "go"}));
    EXPECT_TRUE(JoinedWordSearch::words("+-!").empty());
}

TEST(JoinedWordSearch, ACopyAnswersAloneOnceTheOriginalIsGone) {
    auto original = std::make_unique<JoinedWordSearch>(iceCreamIndex());
    const auto expected = original->search("icecre");
    const JoinedWordSearch copy(*original);
    original.reset();
    EXPECT_EQ(copy.search("icecre"), expected);
    EXPECT_EQ(copy.search("thumbsup").size(), 1u);
    EXPECT_EQ(copy.vocabularySize(), iceCreamIndex().vocabularySize());
    EXPECT_EQ(copy.longestWordLength(), iceCreamIndex().longestWordLength());
}

// A build for a program that is quitting gives nothing; one left alone is the usual index.
TEST(JoinedWordSearch, BuiltGivesNothingOnceStopped) {
    const std::vector<JoinedWordSearch::Entry> entries{entry({"Ice Cream", "dessert"}),
                                                       entry({"Thumbs Up", "thumbsup", "+1"})};
    std::stop_source stop;
    const auto made = JoinedWordSearch::built(entries, stop.get_token());
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->search("icecre"), JoinedWordSearch(entries).search("icecre"));
    EXPECT_EQ(made->vocabularySize(), JoinedWordSearch(entries).vocabularySize());
    stop.request_stop();
    EXPECT_FALSE(JoinedWordSearch::built(entries, stop.get_token()).has_value());
}

} // namespace
} // namespace tavlo
