/*
 * Checks the fixed table of search languages through SearchLanguage's static functions: its order
 * and code lookup, how stored codes and system language identifiers turn into table codes, how a
 * typed query matches a language's names, and which languages have base forms. The tests share no
 * state. The codesOf helper reduces a language list to its codes, so a failed comparison prints
 * plain strings.
 */
#include "catalog/search_language.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

std::vector<std::string> codesOf(const std::vector<SearchLanguage> &languages) {
    std::vector<std::string> codes;
    for (const auto &language : languages) {
        codes.push_back(language.code);
    }
    return codes;
}

TEST(SearchLanguage, ListsTwentySixLanguagesByEnglishName) {
    const auto &all = SearchLanguage::all();
    ASSERT_EQ(all.size(), 26u);
    for (std::size_t i = 1; i < all.size(); ++i) {
        // Equal neighbours would pass; the list just may not step backwards.
        EXPECT_LE(all[i - 1].englishName(), all[i].englishName());
    }
    EXPECT_EQ(SearchLanguage::languageForCode("zh")->localeIdentifier, "zh-Hans");
    EXPECT_EQ(SearchLanguage::languageForCode("ES"), std::nullopt);
    EXPECT_EQ(SearchLanguage::languageForCode(""), std::nullopt);
    // The lookup by code and the sorted list hold the same languages.
    for (const auto &language : all) {
        EXPECT_EQ(SearchLanguage::languageForCode(language.code), language) << language.code;
    }
}

TEST(SearchLanguage, SanitizesStoredCodes) {
    const std::vector<std::string> stored = {"fr", "xx", "fr", "de", "ja"};
    // The unknown xx and the second fr go, and the rest keep their stored order. ja is left out as
    // well, although languageForCode knows it, so five codes shrink to two.
    EXPECT_EQ(SearchLanguage::sanitizedCodes(stored), (std::vector<std::string>{"fr", "de"}));
    const std::vector<std::string> upper = {"FR"};
    EXPECT_TRUE(SearchLanguage::sanitizedCodes(upper).empty());
}

TEST(SearchLanguage, MapsPreferredLanguageIdentifiers) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"en-US", std::nullopt},   {"es-MX", "es-mx"},   {"es-ES", "es"},
        {"zh-Hant-TW", "zh-hant"}, {"zh-HK", "zh-hant"}, {"zh-Hans-CN", "zh"},
        {"nn-NO", "nb"},           {"de_DE", "de"},      {"xx", std::nullopt},
    };
    for (const auto &[identifier, code] : rows) {
        const auto language = SearchLanguage::languageForPreferredLanguage(identifier);
        // A language that was not found becomes nullopt here, so the rows that must map to nothing
        // go through the same comparison as the others.
        EXPECT_EQ(language ? std::optional(language->code) : std::nullopt, code) << identifier;
    }
    // en suggests nothing and es repeats what es-ES already gave, so four preferences leave two
    // suggestions, in the order of preference.
    const std::vector<std::string> preferred = {"es-ES", "en", "es", "de-AT"};
    EXPECT_EQ(codesOf(SearchLanguage::suggestions(preferred)),
              (std::vector<std::string>{"es", "de"}));
}

TEST(SearchLanguage, MatchesQueriesAtWordStartsOfEitherName) {
    const auto spanish = *SearchLanguage::languageForCode("es");
    const auto german = *SearchLanguage::languageForCode("de");
    const auto mexican = *SearchLanguage::languageForCode("es-mx");
    EXPECT_TRUE(spanish.matches("span"));
    EXPECT_TRUE(spanish.matches("  SPAN "));
    // "ani" occurs inside Spanish but starts no word of it.
    EXPECT_FALSE(spanish.matches("ani"));
    EXPECT_TRUE(german.matches("deutsch"));
    EXPECT_TRUE(mexican.matches("mex")); // "Spanish (Mexico)": after a parenthesis
    EXPECT_FALSE(german.matches(""));
    EXPECT_FALSE(german.matches("   "));
}

TEST(SearchLanguage, NamesComeFromLocaleData) {
    const auto german = *SearchLanguage::languageForCode("de");
    EXPECT_EQ(german.englishName(), "German");
    EXPECT_EQ(german.nativeName(), "Deutsch");
}

TEST(SearchLanguage, OnlySixLanguagesHaveBaseForms) {
    // A regional variant uses the lemma language of its base language.
    EXPECT_EQ(SearchLanguage::lemmaLanguage("es-mx"), LemmaLanguage::spanish);
    EXPECT_EQ(SearchLanguage::lemmaLanguage("ru"), LemmaLanguage::russian);
    EXPECT_EQ(SearchLanguage::lemmaLanguage("nb"), std::nullopt);
    EXPECT_EQ(SearchLanguage::lemmaLanguage("zh"), std::nullopt);
}

} // namespace
} // namespace tavlo
