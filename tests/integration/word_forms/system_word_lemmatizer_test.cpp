/*
 * Exercises the dictionary-backed lemmatizers against the Hunspell dictionaries installed on the
 * machine, and against temporary folders that hold few or none of them. The tests compare base
 * forms and stems, and read the debug log to tell a word without an answer from a dictionary that
 * was not found. folderWith builds the reduced folders from links, so that the fallback between
 * dictionaries can be tested. The last test compares the preferred dictionary names with a package
 * list, without opening a dictionary.
 */
#include "platform/linux/hunspell/system_word_lemmatizer.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "platform/linux/hunspell/system_english_lemmatizer.h"
#include "support/manual_clock.h"

namespace tavlo {
namespace {

struct BaseFormCase {
    std::string name;
    std::string code;
    std::string word;
    // Empty when there is no other base form to offer: hund is already its own base and qqxzv is
    // unknown, and both give no value.
    std::optional<std::string> expected;
};

class SystemWordLemmatizerBaseForms : public testing::TestWithParam<BaseFormCase> {};

TEST_P(SystemWordLemmatizerBaseForms, ReducesInflectedWords) {
    ManualClock clock;
    DebugLog log(clock);
    SearchLanguageWordForms forms([&log] { return std::make_unique<SystemWordLemmatizer>(log); });
    const auto &row = GetParam();
    EXPECT_EQ(forms.baseForm(row.word, *SearchLanguage::languageForCode(row.code)), row.expected);
    // An empty log shows that the dictionary was found, so a row that expects no value cannot pass
    // merely because its language has no dictionary.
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
    // A second, different word in the same language adds no further event: the one below stands
    // for the dictionary, not for a lookup.
    EXPECT_EQ(lemmatizer.lemma("hunde", LemmaLanguage::german), std::nullopt);
    const auto events = log.snapshot();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "data.wordFormsDictionaryMissing");
    EXPECT_EQ(events[0].fields.at(0).value, "de_DE");
}

} // namespace
} // namespace tavlo

#include "platform/linux/hunspell/system_english_lemmatizer.h"

#include <system_error>

namespace tavlo {
namespace {

// A dictionary folder holding only the named installed dictionaries.
std::filesystem::path folderWith(const std::string &name, std::initializer_list<std::string_view> dictionaries) {
    const auto folder = std::filesystem::temp_directory_path() / ("tavlo-dictionaries-" + name);
    std::error_code error;
    // The folder name is fixed per test, so links left by an earlier run are removed first;
    // create_symlink would throw on one that already exists.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder);
    for (const auto dictionary : dictionaries) {
        // Hunspell reads a pair of files for each dictionary, the affix rules and the word list,
        // so es_ES needs both es_ES.aff and es_ES.dic.
        for (const auto *suffix : {".aff", ".dic"}) {
            const auto file = std::string(dictionary) + suffix;
            std::filesystem::create_symlink(std::filesystem::path(SystemWordLemmatizer::kDefaultDictionaryDirectory) / file,
                                            folder / file);
        }
    }
    return folder;
}

TEST(SystemWordLemmatizer, VariantDictionaryFirstThenTheBaseLanguage) {
    EXPECT_EQ(SystemWordLemmatizer::dictionaryNames("es-mx"), (std::vector<std::string>{"es_MX", "es_ES"}));
    EXPECT_EQ(SystemWordLemmatizer::dictionaryNames("pt"), (std::vector<std::string>{"pt_BR", "pt_PT"}));
    EXPECT_TRUE(SystemWordLemmatizer::dictionaryNames("ja").empty());

    ManualClock clock;
    DebugLog log(clock);
    // Without the Mexican dictionary, the Spanish one answers for Mexican Spanish.
    SystemWordLemmatizer fallback(log, folderWith("es", {"es_ES"}));
    const auto stems = fallback.stems("perros", *SearchLanguage::languageForCode("es-mx"));
    EXPECT_NE(std::find(stems.begin(), stems.end(), "perro"), stems.end());
    // Brazilian Portuguese when installed.
    SystemWordLemmatizer brazilian(log, folderWith("pt", {"pt_BR"}));
    EXPECT_FALSE(brazilian.stems("gatos", *SearchLanguage::languageForCode("pt")).empty());
    // The absent es_MX leaves no event, because es_ES, the next name in its list, answered.
    EXPECT_TRUE(log.snapshot().empty());
}

TEST(SystemEnglishLemmatizer, MissingDictionaryIsRecordedLikeTheOthers) {
    ManualClock clock;
    DebugLog log(clock);
    const auto factory = SystemEnglishLemmatizer::factory(folderWith("none", {}), &log);
    // Without its dictionary the factory gives a null pointer rather than a lemmatizer, so a
    // caller must check before use.
    EXPECT_EQ(factory(), nullptr);
    const auto events = log.snapshot();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "data.wordFormsDictionaryMissing");
    EXPECT_EQ(events[0].fields.at(0).value, "en_US");
}

// The Debian package recommends the package of every dictionary the search prefers, so that an
// installation has the word forms of each language it offers.
TEST(SystemWordLemmatizer, EveryPreferredDictionaryHasARecommendedPackage) {
    std::ifstream stream(TAVLO_DICTIONARY_PACKAGES);
    ASSERT_TRUE(stream.good());
    std::map<std::string, std::string> packages;
    std::string line;
    while (std::getline(stream, line)) {
        // Each remaining line holds a dictionary name and a package name separated by white space;
        // one with a single word stops the test.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string dictionary;
        std::string package;
        fields >> dictionary >> package;
        ASSERT_FALSE(package.empty()) << line;
        packages[dictionary] = package;
    }
    std::vector<std::string> preferred{std::string(SystemEnglishLemmatizer::kDictionaryName)};
    for (const auto &language : SearchLanguage::all()) {
        if (const auto names = SystemWordLemmatizer::dictionaryNames(language.code);
            !names.empty()) {
            // Only the first name counts as preferred: es-mx asks for es_MX and not for its
            // fallback es_ES. A language with no dictionary names is skipped.
            preferred.push_back(names.front());
        }
    }
    // Keeps the loop below from passing on a nearly empty list: English and at least six more
    // entries must be there.
    ASSERT_GE(preferred.size(), 7u);
    for (const auto &name : preferred) {
        EXPECT_TRUE(packages.contains(name)) << name << " has no recommended package";
    }
}

} // namespace
} // namespace tavlo
