/*
 * Tests the list behind the language chooser: how a query filters and orders it, which row is
 * selected first and how the arrow keys move. The list is built in one go from the query, the
 * suggested languages, the full set and the codes already added, and the tests then just question
 * it. Rows of the suggested group come before those of the full one.
 */
#include "settings/search/search_language_chooser_list.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using Codes = std::vector<std::string>;
using Row = SearchLanguageChooserList::Row;

// The result is dereferenced without a check, so pass only codes the catalog knows.
SearchLanguage language(std::string_view code) { return *SearchLanguage::languageForCode(code); }

Codes codesOf(const std::vector<Row> &rows) {
    Codes codes;
    for (const auto &row : rows) {
        codes.push_back(row.language.code);
    }
    return codes;
}

struct FilterCase {
    std::string_view name, query;
    Codes expected; // the full list's rows, in order
};

class ChooserFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(ChooserFilter, ListsWordStartMatchesFirst) {
    const SearchLanguageChooserList list(GetParam().query, {}, SearchLanguage::all(), {});
    EXPECT_EQ(codesOf(list.all()), GetParam().expected);
    EXPECT_TRUE(list.suggested().empty());
}

// Case, accents and surrounding spaces do not affect a match, and both English and native names
// are searched.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChooserFilter,
    testing::Values(
        // The native name "Deutsch" holds "deu" at its start.
        FilterCase{"nativeGerman", "deu", {"de"}}, FilterCase{"nativeFrench", "fra", {"fr"}},
        FilterCase{"accentIgnored", "fr\u00e9nch", {"fr"}},
        FilterCase{"caseIgnored", "  SWEDISH ", {"sv"}},
        // "Chinese" starts a word; "Dutch", "French" and "Deutsch" hold it inside one.
        FilterCase{"insideWordsLast", "ch", {"zh", "zh-hant", "nl", "fr", "de"}},
        FilterCase{"nothing", "klingon", {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(SearchLanguageChooserList, AnAccentedQueryFindsWhatThePlainOneFinds) {
    for (const auto *query : {"e", "\u00e9", "\u00c9"}) {
        const SearchLanguageChooserList list(query, {}, SearchLanguage::all(), {});
        EXPECT_EQ(list.all().size(),
                  SearchLanguageChooserList("e", {}, SearchLanguage::all(), {}).all().size())
            << query;
    }
    // The helper folds the text as well as the query: "ç" matches "C" here.
    EXPECT_TRUE(localizedStandardContains("Fran\u00e7ais", "FRANC"));
    EXPECT_FALSE(localizedStandardContains("Deutsch", "x"));
}

TEST(SearchLanguageChooserList, ABlankQueryOffersSuggestionsAndSelectsTheFirstNotAdded) {
    const std::vector<SearchLanguage> suggested{language("de"), language("fr")};
    // Spaces alone count as no query. German leads the suggestions but is already added, so the
    // top row is French.
    const SearchLanguageChooserList list("   ", suggested, SearchLanguage::all(), {"de"});
    EXPECT_EQ(codesOf(list.suggested()), (Codes{"de", "fr"}));
    EXPECT_TRUE(list.suggested()[0].isAdded);
    // Languages already added stay in the full group, so nothing is missing from it.
    EXPECT_EQ(list.all().size(), SearchLanguage::all().size());
    ASSERT_TRUE(list.topRow());
    EXPECT_EQ(*list.topRow(), (Row{language("fr"), true, false}));
    // The same language in both groups is two rows.
    EXPECT_NE(list.suggested()[1], list.all()[0]);
}

TEST(SearchLanguageChooserList, ArrowKeysWalkSelectableRowsWithoutWrapping) {
    const std::vector<SearchLanguage> all{language("da"), language("de"), language("fr")};
    const std::vector<SearchLanguage> suggested{language("fr")};
    const SearchLanguageChooserList list("", suggested, all, {"de"});
    // The two flags of a row are whether it is in the suggested group and whether it is already
    // added.
    const Row suggestedFrench{language("fr"), true, false};
    const Row danish{language("da"), false, false};
    const Row french{language("fr"), false, false};
    // With nothing selected, even an upward step lands on the first selectable row.
    EXPECT_EQ(list.movedSelection(std::nullopt, -1), suggestedFrench);
    EXPECT_EQ(list.movedSelection(suggestedFrench, -1), suggestedFrench);
    EXPECT_EQ(list.movedSelection(suggestedFrench, 1), danish);
    // The added German is skipped.
    EXPECT_EQ(list.movedSelection(danish, 1), french);
    // At either end the selection stays where it is.
    EXPECT_EQ(list.movedSelection(french, 1), french);
    EXPECT_TRUE(list.canCommit(french));
    EXPECT_FALSE(list.canCommit(Row{language("de"), false, true}));
    EXPECT_FALSE(list.canCommit(std::nullopt));
}

TEST(SearchLanguageChooserList, EverythingAddedSelectsNothing) {
    const SearchLanguageChooserList list("fr", {}, SearchLanguage::all(), {"fr"});
    EXPECT_EQ(codesOf(list.all()), Codes{"fr"});
    // French still matches and is listed, but an added row cannot be selected, so neither the top
    // row nor an arrow key finds anything.
    EXPECT_FALSE(list.topRow());
    EXPECT_EQ(list.movedSelection(std::nullopt, 1), std::nullopt);
}

} // namespace
} // namespace tavlo
