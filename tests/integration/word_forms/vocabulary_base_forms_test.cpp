/*
 * Compares the base forms that words get from the shipped word-form tables with those from the
 * installed Hunspell dictionaries. The first suite follows one inflected word through a whole
 * vocabulary, from activating its language to its base form and the emoji that matches. The next
 * two run the same words through the same reduction twice, changing only where the stems come
 * from, and count the differences. The last test checks that an English lemmatizer factory stays
 * usable once its vocabulary is destroyed.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/search_assembly/search_engine_assembly.h"
#include "catalog/search_vocabulary.h"
#include "debug_log/debug_log.h"
#include "platform/linux/hunspell/system_english_lemmatizer.h"
#include "platform/linux/hunspell/system_word_lemmatizer.h"
#include "search/english_word_forms.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using Scope = SearchVocabulary::Scope;

struct BaseFormRow {
    std::string name;
    std::string code;
    std::string word;
    std::string base;
    // UTF-8 bytes that must equal the catalog's text exactly: the heart in the Spanish row
    // includes the presentation selector U+FE0F and would not match without it.
    std::string emoji;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const BaseFormRow &row, std::ostream *out) { *out << row.name; }

// The shipped vocabularies with the installed dictionaries: an inflected query word reaches the
// vocabulary term that shares its stem, and through it the emoji.
class VocabularyBaseForms : public testing::TestWithParam<BaseFormRow> {
protected:
    void activate(const std::string &code) {
        vocabulary_ = std::make_unique<SearchVocabulary>(
            SearchVocabulary::Sources::load(std::filesystem::path(TAVLO_RESOURCES_DIR), log_,
                                            searchWordLemmatizers(log_)),
            log_, mainQueue_, background_);
        vocabulary_->activateLanguages({code});
        // Finished background work may post to the main queue, and a task there may start more
        // background work, so the loop goes on until a pass finds both idle. The main queue is run
        // only once the executor reports nothing done.
        while (background_.runAll() > 0 || mainQueue_.runUntilIdle() > 0) {
        }
    }

    ManualClock clock_;
    DebugLog log_{clock_};
    ManualMainQueue mainQueue_{clock_};
    SteppedExecutor background_;
    // Declared last so that it is destroyed before the log, queue and executor it was built with.
    std::unique_ptr<SearchVocabulary> vocabulary_;
};

TEST_P(VocabularyBaseForms, InflectedWordReachesItsEmoji) {
    const auto &row = GetParam();
    activate(row.code);
    ASSERT_EQ(vocabulary_->activeLanguageCodes(), std::vector<std::string>{row.code});
    ASSERT_TRUE(vocabulary_->languageStems().contains(row.code));
    const auto base =
        vocabulary_->wordForms().baseForm(row.word, *SearchLanguage::languageForCode(row.code));
    // The answer is a term of the vocabulary, not the raw stem: katzen has the stem katz, which
    // the term katze shares, so katze comes back. The assertion stops the test on no value, since
    // base is dereferenced next.
    ASSERT_EQ(base, row.base);
    // The route's hits, in the vocabulary's order (ranking by popularity comes later).
    const auto found = vocabulary_->matches(*base, true, Scope::language(row.code));
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&row](const MatchVerdict &verdict) {
        return verdict.emoji->unicode == row.emoji;
    }));
    const auto events = log_.snapshot();
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const DebugEvent &event) {
        return event.name == "data.wordFormsDictionaryMissing";
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VocabularyBaseForms,
    testing::Values(BaseFormRow{"germanPlural", "de", "katzen", "katze", "\xF0\x9F\x90\xB1"},
                    BaseFormRow{"frenchPlural", "fr", "chats", "chat", "\xF0\x9F\x90\xB1"},
                    BaseFormRow{"spanishPlural", "es", "corazones", "coraz\xC3\xB3n",
                                "\xE2\x9D\xA4\xEF\xB8\x8F"},
                    BaseFormRow{"russianPlural", "ru", "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB8",
                                "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0", "\xF0\x9F\x90\xB1"}),
    [](const auto &row) { return row.param.name; });

// The shipped word-form tables against the installed dictionaries they are made from: every term
// of the vocabulary and a spread of the table's forms get the same base form either way.
class ShippedWordForms : public testing::TestWithParam<std::string> {};

TEST_P(ShippedWordForms, AgreeWithTheInstalledDictionary) {
    const auto &code = GetParam();
    ManualClock clock;
    DebugLog log{clock};
    const std::filesystem::path resources(TAVLO_RESOURCES_DIR);
    const auto table = SearchVocabulary::Sources::load(resources, log).languageWordForms(code);
    ASSERT_TRUE(table);
    const auto language = *SearchLanguage::languageForCode(code);
    const auto shipped = LanguageStems::fromTable(language, *table);
    ASSERT_NE(shipped, nullptr);
    const auto vocabulary = SearchLanguageVocabulary::load(code, resources);
    ASSERT_TRUE(vocabulary);
    const auto terms = SearchVocabulary::stemmableTerms(*vocabulary);
    const LanguageStems installed(language, std::make_shared<SystemWordLemmatizer>(log), terms);

    std::vector<std::string> words;
    for (const auto &term : terms) {
        words.push_back(term.text);
    }
    std::size_t line = 0;
    for (std::size_t at = 0; at < table->size(); at = table->find('\n', at) + 1) {
        if (line++ % 20 == 0) {
            words.push_back(table->substr(at, table->find('\t', at) - at));
        }
    }
    std::size_t differing = 0;
    for (const auto &word : words) {
        const auto fromTable = SearchLanguageWordForms::reduced(
            word, language, [&](std::string_view text) { return shipped->term(text); });
        const auto fromDictionary = SearchLanguageWordForms::reduced(
            word, language, [&](std::string_view text) { return installed.term(text); });
        // The right side is evaluated only for a difference, so differing counts them all while
        // just the first five are printed: the sixth compares 6 <= 5.
        if (fromTable != fromDictionary && ++differing <= 5) {
            ADD_FAILURE() << word << ": table " << fromTable.value_or("-") << ", dictionary "
                          << fromDictionary.value_or("-");
        }
    }
    EXPECT_EQ(differing, 0u) << "of " << words.size() << " words";
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedWordForms,
                         testing::Values("de", "es", "es-mx", "fr", "it", "pt", "ru"),
                         [](const auto &code) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so es-mx becomes es_mx.
                             auto name = code.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The English table against the installed dictionary: a spread of its forms, and words it does not
// hold (their own base forms, unknown words), get the same base form either way.
TEST(ShippedEnglishWordForms, AgreeWithTheInstalledDictionary) {
    ManualClock clock;
    DebugLog log{clock};
    auto table = SearchVocabulary::Sources::load(std::filesystem::path(TAVLO_RESOURCES_DIR), log)
                     .languageWordForms("en");
    ASSERT_TRUE(table);
    const auto shipped = LanguageStems::fromTable(SearchLanguage{"en", "en"}, *table);
    ASSERT_NE(shipped, nullptr);
    // The sample is drawn from the table itself, so a badly shortened table would also shrink the
    // test; this floor prevents that.
    ASSERT_GT(shipped->formCount(), 10000u);
    // The first call makes the factory, the second the lemmatizer, which is null when the
    // dictionary is missing.
    auto dictionary = SystemEnglishLemmatizer::factory()();
    ASSERT_NE(dictionary, nullptr);
    EnglishWordForms fromTable({}, [&](std::string_view key) { return shipped->term(key); });
    EnglishWordForms fromDictionary({},
                                    [&](std::string_view key) { return dictionary->lemma(key); });

    // Fixed words reach what a sample of the table cannot: words it does not hold, such as the
    // unknown xyzzy.
    std::vector<std::string> words{"dog",     "dogs",     "happy", "happier", "running",
                                   "ran",     "mice",     "xyzzy", "faces",   "cats",
                                   "rockets", "thumbsup", "tada",  "hearts",  "paris"};
    std::size_t line = 0;
    for (std::size_t at = 0; at < table->size(); at = table->find('\n', at) + 1) {
        if (line++ % 20 == 0) {
            words.push_back(table->substr(at, table->find('\t', at) - at));
        }
    }
    std::size_t differing = 0;
    for (const auto &word : words) {
        const auto a = fromTable.baseForm(word);
        const auto b = fromDictionary.baseForm(word);
        if (a != b && ++differing <= 5) {
            ADD_FAILURE() << word << ": table " << a.value_or("-") << ", dictionary "
                          << b.value_or("-");
        }
    }
    EXPECT_EQ(differing, 0u) << "of " << words.size() << " words";
    // Agreement alone would also hold if both sides gave no answer, so one known result is pinned.
    EXPECT_EQ(fromTable.baseForm("dogs"), "dog");
}

// The typo-catalogue preparation makes its English base forms on a background thread, which may
// still be at work when the vocabulary goes at quit: the factory reads the table without it.
TEST(EnglishLemmatizerFactory, ReadsTheShippedTableAfterTheVocabularyIsGone) {
    ManualClock clock;
    DebugLog log{clock};
    ManualMainQueue mainQueue{clock};
    SteppedExecutor background;
    auto vocabulary = std::make_unique<SearchVocabulary>(
        SearchVocabulary::Sources::load(std::filesystem::path(TAVLO_RESOURCES_DIR), log), log,
        mainQueue, background);
    // No dictionary to fall back on: what it answers comes from the table.
    auto factory = englishLemmatizers(*vocabulary, "/nonexistent", nullptr);
    // The vocabulary has to go before the factory is called; in the other order, a factory that
    // still reached into it would pass unnoticed.
    vocabulary.reset();
    const auto lemmatizer = factory();
    ASSERT_NE(lemmatizer, nullptr);
    EXPECT_EQ(lemmatizer->lemma("dogs"), "dog");
}

} // namespace
} // namespace tavlo
