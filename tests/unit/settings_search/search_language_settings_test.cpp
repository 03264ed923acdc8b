/*
 * Tests the extra search languages a user picks, the switch that turns them on, and the section
 * model that edits them. Codes are cleaned to at most two known, distinct ones, both on load and
 * on update. Changes are stored, and while the switch is on they also go to an activation
 * callback; an empty list there leaves English alone. Seeding, settings and checks share one
 * defaults object, and the settings read it when created, so tests seed first.
 */
#include "settings/search/search_language_settings.h"

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"
#include "settings/search/search_languages_section_model.h"

namespace tavlo {
namespace {

using Codes = std::vector<std::string>;

class SearchLanguageSettingsTest : public testing::Test {
protected:
    // Creates the settings on request so that a test can fill the defaults beforehand. The
    // callback captures the fixture, so the settings must not outlive it.
    std::unique_ptr<SearchLanguageSettings> makeSettings(Codes preferred = {}) {
        return std::make_unique<SearchLanguageSettings>(
            defaults, std::move(preferred), [this](Codes codes) { activations.push_back(codes); });
    }
    // The marker tells a missing key from a stored empty list, which are different outcomes in
    // these tests.
    Codes storedCodes() const {
        return defaults.stringList(SearchLanguageSettings::kCodesKey).value_or(Codes{"<absent>"});
    }

    InMemoryUserDefaults defaults;
    std::vector<Codes> activations;
};

struct StoredCase {
    std::string_view name;
    // Empty leaves the key unset; otherwise the value may be of the wrong type on purpose.
    std::optional<DefaultsValue> stored;
    Codes expected;
};

class StoredCodes : public SearchLanguageSettingsTest,
                    public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredCodes, AreSanitisedOnLoadWithoutWritingOrActivating) {
    if (GetParam().stored) {
        defaults.set(SearchLanguageSettings::kCodesKey, *GetParam().stored);
    }
    // The raw value is kept for comparison, so a load that wrote the cleaned list back would be
    // caught even when the stored value is not a list.
    const auto before = defaults.value(SearchLanguageSettings::kCodesKey);
    const auto settings = makeSettings();
    EXPECT_EQ(settings->codes().value(), GetParam().expected);
    EXPECT_FALSE(settings->isEnabled().value());
    EXPECT_EQ(defaults.value(SearchLanguageSettings::kCodesKey), before);
    EXPECT_TRUE(activations.empty());
}

// In "repeatsUnknownAndSurplus" the second "fr" and the unknown "xx" are dropped, "de" takes the
// second place and "it" is one too many. "en" is not accepted as an extra language, and "FR" fails
// because codes are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Rows, StoredCodes,
    testing::Values(
        StoredCase{"absent", std::nullopt, {}},
        StoredCase{"repeatsUnknownAndSurplus",
                   DefaultsValue(Codes{"fr", "fr", "xx", "de", "it"}),
                   {"fr", "de"}},
        StoredCase{"notAList", DefaultsValue(std::string("fr")), {}},
        StoredCase{"englishAndUpperCase", DefaultsValue(Codes{"en", "FR", "zh-hant"}), {"zh-hant"}},
        StoredCase{"orderKept", DefaultsValue(Codes{"sv", "bn"}), {"sv", "bn"}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(SearchLanguageSettingsTest, UpdateStoresTheFirstTwoKnownCodesAndActivatesThemWhenOn) {
    defaults.set(SearchLanguageSettings::kEnabledKey, true);
    auto settings = makeSettings();
    // "es" is the third known code and falls off the end.
    settings->update(Codes{"de", "fr", "es"});
    EXPECT_EQ(settings->codes().value(), (Codes{"de", "fr"}));
    EXPECT_EQ(storedCodes(), (Codes{"de", "fr"}));
    EXPECT_EQ(activations, (std::vector<Codes>{{"de", "fr"}}));

    // The same list again: nothing written, nothing activated.
    defaults.remove(SearchLanguageSettings::kCodesKey);
    // Without the unknown "xx" this equals the current list, so the comparison has to be made
    // after cleaning.
    settings->update(Codes{"de", "fr", "xx"});
    EXPECT_EQ(storedCodes(), (Codes{"<absent>"}));
    EXPECT_EQ(activations.size(), 1U);
}

TEST_F(SearchLanguageSettingsTest, RemovingTheLastLanguageActivatesEnglishAlone) {
    defaults.set(SearchLanguageSettings::kEnabledKey, true);
    defaults.set(SearchLanguageSettings::kCodesKey, Codes{"fr"});
    auto settings = makeSettings();
    settings->remove({"fr"});
    // The key stays present with an empty list rather than being removed.
    EXPECT_EQ(storedCodes(), Codes{});
    // The inner braces are one empty list, so exactly one activation is expected.
    EXPECT_EQ(activations, (std::vector<Codes>{{}}));
}

TEST_F(SearchLanguageSettingsTest, UpdatesWhileOffPersistWithoutActivating) {
    auto settings = makeSettings();
    settings->update(Codes{"it"});
    EXPECT_EQ(storedCodes(), Codes{"it"});
    EXPECT_TRUE(activations.empty());
}

TEST_F(SearchLanguageSettingsTest, TheSwitchActivatesTheKeptListOrNothing) {
    auto settings = makeSettings();
    // On with no languages: stored, nothing to activate.
    settings->setEnabled(true);
    EXPECT_EQ(defaults.boolValue(SearchLanguageSettings::kEnabledKey), true);
    EXPECT_TRUE(activations.empty());

    settings->update(Codes{"fr", "de"});
    settings->setEnabled(false);
    settings->setEnabled(false); // no change: nothing more
    EXPECT_EQ(defaults.boolValue(SearchLanguageSettings::kEnabledKey), false);
    EXPECT_EQ(settings->codes().value(), (Codes{"fr", "de"}));
    settings->setEnabled(true);
    // The update activates the list, the first switch-off activates nothing in its place, the
    // repeated one is ignored, and switching on again brings the kept list back.
    EXPECT_EQ(activations, (std::vector<Codes>{{"fr", "de"}, {}, {"fr", "de"}}));
}

TEST_F(SearchLanguageSettingsTest, StoredActiveCodesNeedTheSwitchAndTheSameRule) {
    defaults.set(SearchLanguageSettings::kCodesKey, Codes{"fr", "fr", "de", "it"});
    // Reads the defaults directly, without a settings object, so it has to apply the switch and
    // the cleaning by itself.
    EXPECT_EQ(SearchLanguage::storedActiveCodes(defaults), Codes{});
    defaults.set(SearchLanguageSettings::kEnabledKey, true);
    EXPECT_EQ(SearchLanguage::storedActiveCodes(defaults), (Codes{"fr", "de"}));
}

TEST_F(SearchLanguageSettingsTest, SuggestionsLeaveOutChosenLanguages) {
    defaults.set(SearchLanguageSettings::kCodesKey, Codes{"de"});
    // English is left out, both German entries match the chosen "de", "zh-TW" maps to "zh-hant"
    // and "fr-CA" to "fr". The user's order is kept.
    const auto settings = makeSettings({"en-US", "de-DE", "zh-TW", "fr-CA", "de-AT"});
    std::vector<std::string> suggested;
    for (const auto &language : settings->suggestedLanguages()) {
        suggested.push_back(language.code);
    }
    EXPECT_EQ(suggested, (Codes{"zh-hant", "fr"}));
}

struct MoveCase {
    std::string_view name;
    Codes codes;
    std::set<std::size_t> sources;
    // An insertion point in the list as it was before the move, so it may equal the size, meaning
    // the end.
    std::size_t destination;
    Codes expected;
};

class MovedCodes : public testing::TestWithParam<MoveCase> {};

TEST_P(MovedCodes, LandAtTheDestinationCountedBeforeTheMove) {
    EXPECT_EQ(movedCodes(GetParam().codes, GetParam().sources, GetParam().destination),
              GetParam().expected);
}

// Moving index 0 to 1 inserts it before the entry that already follows it, so nothing changes.
// Index 5 lies outside the two entries and is skipped.
INSTANTIATE_TEST_SUITE_P(
    Rows, MovedCodes,
    testing::Values(MoveCase{"firstToEnd", {"fr", "de"}, {0}, 2, {"de", "fr"}},
                    MoveCase{"secondToStart", {"fr", "de"}, {1}, 0, {"de", "fr"}},
                    MoveCase{"ontoItself", {"fr", "de"}, {0}, 1, {"fr", "de"}},
                    MoveCase{"outsideIgnored", {"fr", "de"}, {5}, 0, {"fr", "de"}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(SearchLanguageSettingsTest, SectionCountsHelpsAndOffersMenuItemsByPosition) {
    defaults.set(SearchLanguageSettings::kEnabledKey, true);
    auto settings = makeSettings();
    // The section edits the same settings object, so its changes show up in the stored codes and
    // in the recorded activations.
    SearchLanguagesSectionModel section(*settings);
    using Item = SearchLanguagesSectionModel::MenuItem;
    EXPECT_EQ(section.addHelp(), "Add a language to search in.");
    EXPECT_FALSE(section.isAddDisabled());

    section.add(*SearchLanguage::languageForCode("fr"));
    EXPECT_EQ(section.countLabel(), "1 of 2");
    EXPECT_EQ(section.selection(), (std::set<std::string>{"fr"}));
    EXPECT_FALSE(section.showsReorderHint());
    // A single row has nowhere to move, so there is no move item and no divider either.
    EXPECT_EQ(section.menuItems(0), (std::vector<Item>{Item::remove}));

    section.add(*SearchLanguage::languageForCode("de"));
    EXPECT_TRUE(section.isAddDisabled());
    EXPECT_EQ(section.addHelp(), "You can search in up to two languages besides English. Remove "
                                 "one to add another.");
    EXPECT_TRUE(section.showsReorderHint());
    EXPECT_EQ(section.menuItems(0),
              (std::vector<Item>{Item::moveDown, Item::divider, Item::remove}));
    // The last row can only go up, as the first can only go down.
    EXPECT_EQ(section.menuItems(1), (std::vector<Item>{Item::moveUp, Item::divider, Item::remove}));

    section.moveDown(0);
    EXPECT_EQ(storedCodes(), (Codes{"de", "fr"}));
    EXPECT_EQ(activations.back(), (Codes{"de", "fr"}));

    section.setSelection({"de", "fr"});
    section.remove({"de"});
    // A removed language must leave the selection too, or the selection would name a row that is
    // gone.
    EXPECT_EQ(section.selection(), (std::set<std::string>{"fr"}));
    EXPECT_EQ(settings->codes().value(), Codes{"fr"});
}

} // namespace
} // namespace tavlo
