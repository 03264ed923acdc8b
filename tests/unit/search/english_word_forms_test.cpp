/*
 * Exercises EnglishWordForms, which turns an English word into its base form and remembers the
 * answer. A word first passes a letters-only check, then the cache, and then goes to a lookup
 * function or a lemmatizer made by a factory. The tests replace those sources with counting fakes,
 * so they can tell a cached answer from a fresh one. Cache size is checked as well, because words
 * without a base form are stored too.
 */
#include "search/english_word_forms.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tavlo {
namespace {

// A dictionary of a few words; counts how often it is asked.
struct FakeDictionary {
    // Two entries are deliberately unusable answers: "CATS" differs from its key in case alone,
    // and "run-on" contains a hyphen. The transparent comparator lets find take a string_view
    // without building a string.
    std::map<std::string, std::string, std::less<>> lemmas{
        {"dogs", "dog"}, {"dog", "dog"}, {"cats", "CATS"}, {"ran", "run-on"}, {"mice", "mouse"}};
    int calls = 0;

    // The returned function captures this, so the dictionary must outlive the EnglishWordForms
    // that holds it. The tests declare the dictionary first for that reason.
    EnglishWordForms::Lookup lookup() {
        return [this](std::string_view key) -> std::optional<std::string> {
            ++calls;
            const auto found = lemmas.find(key);
            if (found == lemmas.end()) {
                return std::nullopt;
            }
            return found->second;
        };
    }
};

struct NoBaseFormCase {
    std::string_view name;
    std::string_view word;
};

void PrintTo(const NoBaseFormCase &row, std::ostream *out) { *out << row.name; }

class EnglishWordFormsRefusalTest : public testing::TestWithParam<NoBaseFormCase> {};

// A refused word must leave no trace: no dictionary call and no cache entry, so such input cannot
// push useful words out.
TEST_P(EnglishWordFormsRefusalTest, NeverAsksOrCaches) {
    FakeDictionary dictionary;
    EnglishWordForms forms({}, dictionary.lookup());
    EXPECT_EQ(forms.baseForm(GetParam().word), std::nullopt);
    EXPECT_EQ(dictionary.calls, 0);
    EXPECT_EQ(forms.cacheSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, EnglishWordFormsRefusalTest,
                         testing::Values(NoBaseFormCase{"empty", ""}, NoBaseFormCase{"accented", "cafés"},
                                         NoBaseFormCase{"digit", "dogs2"}, NoBaseFormCase{"space", "hot dogs"},
                                         NoBaseFormCase{"apostrophe", "dog's"},
                                         NoBaseFormCase{"hyphen", "hot-dogs"}),
                         [](const auto &row) { return std::string(row.param.name); });

struct LemmaCase {
    std::string_view name;
    std::string_view word;
    std::optional<std::string> expected;
};

void PrintTo(const LemmaCase &row, std::ostream *out) { *out << row.name; }

class EnglishWordFormsAnswerTest : public testing::TestWithParam<LemmaCase> {};

TEST_P(EnglishWordFormsAnswerTest, AcceptsOnlyDifferentPlainLetterForms) {
    FakeDictionary dictionary;
    EnglishWordForms forms({}, dictionary.lookup());
    EXPECT_EQ(forms.baseForm(GetParam().word), GetParam().expected);
    // The size is one even in rows that expect no base form, which shows that a negative answer is
    // cached like a positive one.
    EXPECT_EQ(forms.cacheSize(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, EnglishWordFormsAnswerTest,
                         testing::Values(LemmaCase{"plural", "dogs", "dog"}, LemmaCase{"capitalised", "Mice", "mouse"},
                                         LemmaCase{"ownBaseForm", "dog", std::nullopt},
                                         LemmaCase{"differsOnlyInCase", "cats", std::nullopt},
                                         LemmaCase{"lemmaWithHyphen", "ran", std::nullopt},
                                         LemmaCase{"unknownWord", "zebras", std::nullopt}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(EnglishWordForms, AnswersRepeatedWordsFromTheCache) {
    FakeDictionary dictionary;
    EnglishWordForms forms({}, dictionary.lookup());
    EXPECT_EQ(forms.baseForm("Dogs"), "dog");
    EXPECT_EQ(forms.baseForm("dogs"), "dog");
    EXPECT_EQ(forms.baseForm("dog"), std::nullopt);
    EXPECT_EQ(forms.baseForm("DOG"), std::nullopt);
    // Four questions cost two lookups because the cache key ignores case: "Dogs" and "dogs" share
    // an entry, as do "dog" and "DOG". The second pair also proves that a cached "no base form" is
    // not asked again.
    EXPECT_EQ(dictionary.calls, 2);
    EXPECT_EQ(forms.cacheSize(), 2u);
}

TEST(EnglishWordForms, EmptiesAFullCacheBeforeStoring) {
    FakeDictionary dictionary;
    EnglishWordForms forms({}, dictionary.lookup());
    std::string word = "aa";
    // Counts in base 26 to get distinct two-letter words: 0 gives "aa", 27 gives "bb" and 255
    // gives "jv". A repeated word would leave the cache short of its limit.
    for (std::size_t i = 0; i < EnglishWordForms::kCacheLimit; ++i) {
        word[0] = static_cast<char>('a' + i / 26);
        word[1] = static_cast<char>('a' + i % 26);
        (void)forms.baseForm(word);
    }
    ASSERT_EQ(forms.cacheSize(), 256u);
    EXPECT_EQ(forms.baseForm("dogs"), "dog");
    // The full cache is dropped as a whole before "dogs" is stored, so one entry remains, not 256.
    EXPECT_EQ(forms.cacheSize(), 1u);
}

// Counts through a reference because EnglishWordForms takes ownership of the object; the test can
// still read the counter, which must outlive it.
class CountingLemmatizer final : public EnglishLemmatizing {
public:
    explicit CountingLemmatizer(int &calls) : calls_(calls) {}
    std::optional<std::string> lemma(std::string_view word) override {
        ++calls_;
        return word == "geese" ? std::optional<std::string>("goose") : std::nullopt;
    }

private:
    int &calls_;
};

TEST(EnglishWordForms, MakesTheLemmatizerOnceOnFirstNeed) {
    int made = 0;
    int calls = 0;
    EnglishWordForms forms([&]() -> std::unique_ptr<EnglishLemmatizing> {
        ++made;
        return std::make_unique<CountingLemmatizer>(calls);
    });
    EXPECT_EQ(forms.baseForm("dog's"), std::nullopt);
    // The letters-only check comes before the factory, so a refused word does not cause a
    // lemmatizer to be made.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(forms.baseForm("geese"), "goose");
    EXPECT_EQ(forms.baseForm("ducks"), std::nullopt);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(calls, 2);
}

// A factory that returns null is not tried again: two words leave made at one, and both are cached
// as having no base form.
TEST(EnglishWordForms, WithoutLemmatizerCachesEveryWordAsHavingNone) {
    int made = 0;
    EnglishWordForms forms([&]() -> std::unique_ptr<EnglishLemmatizing> {
        ++made;
        return nullptr;
    });
    EXPECT_EQ(forms.baseForm("dogs"), std::nullopt);
    EXPECT_EQ(forms.baseForm("cats"), std::nullopt);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(forms.cacheSize(), 2u);
    // With neither factory nor lookup, a question must still be answered with nothing instead of
    // calling an empty function.
    EnglishWordForms noFactory;
    EXPECT_EQ(noFactory.baseForm("dogs"), std::nullopt);
}

} // namespace
} // namespace tavlo
