/*
 * Covers how a word is reduced to its base form, from three sources: a lemmatizer made on demand,
 * a lookup function that stands in for it, and per-language stems. The first half drives
 * SearchLanguageWordForms through a counting fake, so that caching and refused input show up as
 * numbers of calls. The second half tests LanguageStems, built either from a stemmer plus a
 * weighted vocabulary or from a sorted text table, and then installed with useStems.
 */
#include "catalog/search_language_word_forms.h"

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// Both constants dereference the lookup during static initialization, so the codes must exist in
// the table and the lookup must already work before main runs.
const SearchLanguage kGerman = *SearchLanguage::languageForCode("de");
const SearchLanguage kJapanese = *SearchLanguage::languageForCode("ja");

class FakeLemmatizer final : public WordLemmatizing {
public:
    explicit FakeLemmatizer(std::map<std::string, std::string> lemmas, int &calls)
        : lemmas_(std::move(lemmas)), calls_(calls) {}
    // The map's keys are lower case and the search is exact, so "Häuser" gets an answer only when
    // the caller has lower-cased it first. Each call counts, including one that finds nothing.
    std::optional<std::string> lemma(std::string_view word, LemmaLanguage) override {
        ++calls_;
        const auto found = lemmas_.find(std::string(word));
        return found == lemmas_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::map<std::string, std::string> lemmas_;
    // Refers to the fixture's counter, because the lemmatizer itself is owned by the word forms
    // and out of the test's reach.
    int &calls_;
};

struct WordFormsFixture {
    int calls = 0;
    int created = 0;
    // The factory captures this and hands out a reference to calls, so a fixture has to stay where
    // it was constructed. The counters are declared before forms and therefore outlive it.
    SearchLanguageWordForms forms{[this] {
        ++created;
        return std::make_unique<FakeLemmatizer>(
            std::map<std::string, std::string>{
                {"häuser", "Haus"}, {"katzen", "katze"}, {"cafés", "Cafes"}, {"tests", "test2"}},
            calls);
    }};
};

TEST(SearchLanguageWordForms, GivesLowerCasedBaseForms) {
    WordFormsFixture fixture;
    EXPECT_EQ(fixture.forms.baseForm("Häuser", kGerman), "haus");
    EXPECT_EQ(fixture.forms.baseForm("KATZEN", kGerman), "katze");
    // Two different words were looked up, yet the factory ran once: the lemmatizer is kept after
    // its first use.
    EXPECT_EQ(fixture.created, 1);
}

TEST(SearchLanguageWordForms, RefusesWordsAndAnswersThatAreNotNewLetters) {
    WordFormsFixture fixture;
    EXPECT_EQ(fixture.forms.baseForm("katze", kGerman), std::nullopt); // no lemma
    EXPECT_EQ(fixture.forms.baseForm("cafés", kGerman), std::nullopt); // same search key
    EXPECT_EQ(fixture.forms.baseForm("tests", kGerman), std::nullopt); // a digit in the answer
    EXPECT_EQ(fixture.forms.baseForm("", kGerman), std::nullopt);
    EXPECT_EQ(fixture.forms.baseForm("ice-cream", kGerman), std::nullopt);
    EXPECT_EQ(fixture.forms.baseForm("katzen", kJapanese), std::nullopt);
    // Only katze, cafés and tests reached the lemmatizer. The empty word, the hyphenated word and
    // the Japanese request were turned away before it, which is also why the cache holds three
    // entries.
    EXPECT_EQ(fixture.calls, 3);
    EXPECT_EQ(fixture.forms.cacheSize(), 3u); // refused inputs are never cached
}

TEST(SearchLanguageWordForms, CachesAnswersIncludingMisses) {
    WordFormsFixture fixture;
    EXPECT_EQ(fixture.forms.baseForm("Katzen", kGerman), "katze");
    EXPECT_EQ(fixture.forms.baseForm("katzen", kGerman), "katze");
    EXPECT_EQ(fixture.forms.baseForm("hund", kGerman), std::nullopt);
    EXPECT_EQ(fixture.forms.baseForm("Hund", kGerman), std::nullopt);
    // Four requests cost two calls: the cache ignores the case of the word, and a word without a
    // base form is remembered like any other answer.
    EXPECT_EQ(fixture.calls, 2);
}

TEST(SearchLanguageWordForms, EmptiesAFullCacheBeforeAdding) {
    WordFormsFixture fixture;
    for (int i = 0; i < 256; ++i) {
        std::string word = "w";
        // Writes i in base 26 with the lowest digit first, so that the words are distinct and
        // consist of letters alone: 0 gives "wx", 1 gives "wbx" and 26 gives "wabx". A digit in
        // the word could get it refused and leave the cache short.
        for (int n = i; n > 0; n /= 26) {
            word.push_back(static_cast<char>('a' + n % 26));
        }
        (void)fixture.forms.baseForm(word + "x", kGerman);
    }
    EXPECT_EQ(fixture.forms.cacheSize(), 256u);
    (void)fixture.forms.baseForm("katzen", kGerman);
    // The 257th word finds the cache full, so all 256 entries are thrown out and the new one
    // stands alone. There is no eviction of single entries.
    EXPECT_EQ(fixture.forms.cacheSize(), 1u);
}

TEST(SearchLanguageWordForms, InjectedLookupReplacesTheLemmatizer) {
    int created = 0;
    SearchLanguageWordForms forms(
        [&created] {
            ++created;
            return std::unique_ptr<WordLemmatizing>();
        },
        [](std::string_view word, const SearchLanguage &language) -> std::optional<std::string> {
            // The answer carries the language code and the word as received, so the check below
            // also shows that lemma passes "Wort" on without changing its case.
            return language.code + ":" + std::string(word);
        });
    EXPECT_EQ(forms.lemma("Wort", kJapanese), "ja:Wort");
    EXPECT_EQ(created, 0);
}

TEST(SearchLanguageWordForms, NoLemmatizerMeansNoBaseForms) {
    SearchLanguageWordForms forms;
    EXPECT_EQ(forms.baseForm("katzen", kGerman), std::nullopt);
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// A dictionary whose stems are roots, not words, as real ones often give.
class RootStemmer final : public WordLemmatizing {
public:
    std::optional<std::string> lemma(std::string_view, LemmaLanguage) override {
        return std::nullopt;
    }
    std::vector<std::string> stems(std::string_view word, const SearchLanguage &) override {
        ++calls;
        // std::less<> lets find take the string_view directly, without building a std::string for
        // each lookup.
        static const std::map<std::string, std::vector<std::string>, std::less<>> roots{
            {"katze", {"katz"}},        {"katzen", {"katz"}}, {"kätzchen", {"katz"}},
            {"kater", {"katz", "kat"}}, {"hund", {"hund"}},   {"hunde", {"hund"}},
            {"hundi", {"hund"}},        {"rot", {"rot"}},
        };
        const auto found = roots.find(word);
        return found == roots.end() ? std::vector<std::string>{} : found->second;
    }
    int calls = 0;
};

TEST(LanguageStems, BaseFormIsTheShortestThenMostCommonTermOfTheStem) {
    auto stemmer = std::make_shared<RootStemmer>();
    // "katze" and "kater" are equally short; "katze" is carried by more emoji.
    const LanguageStems stems(
        kGerman, stemmer,
        {{"kätzchen", 1}, {"kater", 1}, {"katze", 3}, {"hundi", 2}, {"hunde", 1}});
    // katzen is not in the vocabulary, but its stem "katz" is shared by kätzchen, kater and katze.
    // The longer kätzchen drops out first, then katze beats kater by 3 to 1.
    EXPECT_EQ(stems.term("katzen"), "katze");
    EXPECT_EQ(stems.term("hund"), "hundi"); // as short as "hunde", and more common
    // The stemmer knows rot, but no vocabulary term has that stem, so there is nothing to answer
    // with. For qqq there is no stem to begin with.
    EXPECT_EQ(stems.term("rot"), std::nullopt);
    EXPECT_EQ(stems.term("qqq"), std::nullopt);
}

TEST(LanguageStems, InstalledStemsAnswerWithVocabularyTerms) {
    auto stemmer = std::make_shared<RootStemmer>();
    SearchLanguageWordForms forms;
    std::map<std::string, std::shared_ptr<const LanguageStems>, std::less<>> installed;
    installed.emplace("de", std::make_shared<const LanguageStems>(
                                kGerman, stemmer, std::vector<LanguageStems::Term>{{"katze", 1}}));
    forms.useStems(std::move(installed));
    EXPECT_EQ(forms.baseForm("Katzen", kGerman), "katze");
    // A word that is its own base form counts as having none, so callers do not search for the
    // same word twice.
    EXPECT_EQ(forms.baseForm("katze", kGerman), std::nullopt); // its own base form
    // Languages without stems installed keep the lemmatizer's answers (none here).
    EXPECT_EQ(forms.baseForm("katzen", *SearchLanguage::languageForCode("fr")), std::nullopt);
}

TEST(LanguageStems, TableAnswersItsFormsExactly) {
    // Forms must be sorted by their bytes. kätzchen follows katzen because ä starts with a byte
    // above the ASCII letters in UTF-8.
    const auto stems =
        LanguageStems::fromTable(kGerman, "hunde\thund\nkatzen\tkatze\nkätzchen\tkatze\n");
    ASSERT_NE(stems, nullptr);
    EXPECT_EQ(stems->formCount(), 3u);
    EXPECT_EQ(stems->term("katzen"), "katze");
    EXPECT_EQ(stems->term("kätzchen"), "katze");
    EXPECT_EQ(stems->term("hunde"), "hund");
    // Neither prefixes, longer words nor other cases of a form.
    for (const auto *word : {"katze", "katz", "katzenx", "Katzen", "", "a", "zzz"}) {
        EXPECT_EQ(stems->term(word), std::nullopt) << word;
    }
    // Terms sharing all, none or more than a few hundred leading bytes with their forms, and a term
    // longer than its form.
    const std::string longTerm(300, 'a');
    // The rows stay in byte order: the long run of a's, then hund, ox and went. Unlike baseForm,
    // term hands back a word that is its own term, as hund shows.
    const auto kept = LanguageStems::fromTable(kGerman, longTerm + "s\t" + longTerm +
                                                            "\nhund\thund\nox\toxen\nwent\tgo\n");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->term(longTerm + "s"), longTerm);
    EXPECT_EQ(kept->term("hund"), "hund");
    EXPECT_EQ(kept->term("ox"), "oxen");
    EXPECT_EQ(kept->term("went"), "go");
    // The long term is a prefix of the stored form and 300 bytes of it agree, but one missing
    // letter is enough for no answer.
    EXPECT_EQ(kept->term(longTerm), std::nullopt);
    const auto empty = LanguageStems::fromTable(kGerman, "");
    // An empty table is valid and knows no forms; null is kept for tables that cannot be read.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->term("katzen"), std::nullopt);
}

TEST(LanguageStems, DamagedTablesAreRefused) {
    for (const auto *table : {
             "katzen\tkatze",                  // no line end
             "katzen katze\n",                 // no tab
             "\tkatze\n",                      // no form
             "katzen\t\n",                     // no term
             "katzen\tkatze\tkater\n",         // two terms
             "katzen\tkatze\nhunde\thund\n",   // out of order
             "katzen\tkatze\nkatzen\tkater\n", // a form twice
             "katzen\tkatze\n\n",              // an empty line
         }) {
        // One bad row refuses the whole table, even where the rows before it are sound.
        EXPECT_EQ(LanguageStems::fromTable(kGerman, table), nullptr) << table;
    }
}

} // namespace
} // namespace tavlo
