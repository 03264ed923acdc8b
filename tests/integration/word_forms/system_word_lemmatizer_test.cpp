#include "platform/linux/hunspell/system_word_lemmatizer.h"

#include <memory>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "support/manual_clock.h"

namespace tavlo {
namespace {

struct BaseFormCase {
    std::string name;
    std::string code;
    std::string word;
    std::optional<std::string> expected;
};

class SystemWordLemmatizerBaseForms : public testing::TestWithParam<BaseFormCase> {};

TEST_P(SystemWordLemmatizerBaseForms, ReducesInflectedWords) {
    ManualClock clock;
    DebugLog log(clock);
    SearchLanguageWordForms forms([&log] { return std::make_unique<SystemWordLemmatizer>(log); });
    const auto &row = GetParam();
    EXPECT_EQ(forms.baseForm(row.word, *SearchLanguage::languageForCode(row.code)), row.expected);
    EXPECT_TRUE(log.snapshot().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SystemWordLemmatizerBaseForms,
    testing::Values(BaseFormCase{"germanPluralNoun", "de", "hunde", "hund"},
                    // The dictionary's stems are its own roots, not always words: both forms of
                    // Katze share the root, which is all the expansion table needs.
                    BaseFormCase{"germanRootOfPlural", "de", "katzen", "katz"},
                    BaseFormCase{"germanRootOfSingular", "de", "katze", "katz"},
                    BaseFormCase{"germanUmlautPlural", "de", "Häuser", "haus"},
                    BaseFormCase{"spanishPlural", "es", "gatos", "gato"},
                    BaseFormCase{"mexicanSpanish", "es-mx", "perros", "perro"},
                    BaseFormCase{"frenchPlural", "fr", "chats", "chat"},
                    BaseFormCase{"italianPlural", "it", "gatti", "gatto"},
                    BaseFormCase{"russianPlural", "ru", "кошки", "кошка"},
                    BaseFormCase{"baseFormItself", "de", "hund", std::nullopt},
                    BaseFormCase{"unknownWord", "de", "qqxzv", std::nullopt}),
    [](const auto &row) { return row.param.name; });

TEST(SystemWordLemmatizer, MissingDictionaryIsRecordedOnce) {
    ManualClock clock;
    DebugLog log(clock);
    SystemWordLemmatizer lemmatizer(log, std::filesystem::temp_directory_path() /
                                             "tavlo-no-dictionaries");
    EXPECT_EQ(lemmatizer.lemma("katzen", LemmaLanguage::german), std::nullopt);
    EXPECT_EQ(lemmatizer.lemma("hunde", LemmaLanguage::german), std::nullopt);
    const auto events = log.snapshot();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "data.wordFormsDictionaryMissing");
    EXPECT_EQ(events[0].fields.at(0).value, "de_DE");
}

} // namespace
} // namespace tavlo
