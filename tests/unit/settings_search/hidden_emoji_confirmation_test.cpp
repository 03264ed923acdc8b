/*
 * Checks the question asked before hiding an emoji when that would also cost the user a favorite
 * or custom aliases. The first tests feed facts straight into the alert builder and compare its
 * wording. The others run the model over stores that share one defaults object and one hub. There
 * a request either hides at once or waits as a pending hide, which hide() carries out and
 * cancelPendingHide() drops.
 */
#include "settings/search/hidden_emoji_confirmation.h"

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "settings/search/search_hidden_results_model.h"
#include "support/manual_clock.h"
#include "unit/personal/personal_fixtures.h"

namespace tavlo {
namespace {

using testing_personal::idsOf;
using testing_personal::makeEmoji;

// An alias count of 1 gives singular wording without a number, while a higher count appears in the
// title; the message says "those aliases" without repeating it.
struct AlertCase {
    std::string_view name;
    bool isFavorite;
    int aliasCount;
    std::string_view title, message, confirm;
};

class HiddenEmojiAlert : public testing::TestWithParam<AlertCase> {};

TEST_P(HiddenEmojiAlert, SaysWhatHidingAlsoRemoves) {
    const auto &row = GetParam();
    // The middle fact is true in every row, so only the favorite flag and the alias count shape
    // the text.
    const auto alert =
        HiddenEmojiConfirmation::make("\U0001F680", {row.isFavorite, true, row.aliasCount});
    // An ASSERT rather than an EXPECT, because the checks below dereference the optional.
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, row.title);
    EXPECT_EQ(alert->message, row.message);
    EXPECT_EQ(alert->confirmTitle, row.confirm);
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, HiddenEmojiAlert,
    testing::Values(
        AlertCase{"oneAlias", false, 1, "\U0001F680 has a custom alias",
                  "Would you like to delete that alias and add it to the hidden emojis?",
                  "Yes, delete the alias"},
        AlertCase{"threeAliases", false, 3, "\U0001F680 has 3 custom aliases",
                  "Would you like to delete those aliases and add it to the hidden emojis?",
                  "Yes, delete the aliases"},
        AlertCase{"favorite", true, 0, "\U0001F680 is set as favorite",
                  "Would you like to remove it from favorites and add it to the hidden emojis?",
                  "Yes, remove it from favorites"},
        AlertCase{"favoriteAndAlias", true, 1,
                  "\U0001F680 is set as favorite and has a custom alias",
                  "Would you like to remove it from favorites, delete that alias, and add it to "
                  "the hidden emojis?",
                  "Yes, remove the favorite and the alias"},
        AlertCase{"favoriteAndAliases", true, 12,
                  "\U0001F680 is set as favorite and has 12 custom aliases",
                  "Would you like to remove it from favorites, delete those aliases, and add it "
                  "to the hidden emojis?",
                  "Yes, remove the favorite and the aliases"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(HiddenEmojiConfirmation, NoneForAnEmojiWithNothingToLoseAndNoGlyphKeepsTheSpace) {
    // Neither favorite nor aliases means there is nothing to ask, so no alert is made; the model
    // tests below hide such an emoji at once.
    EXPECT_FALSE(HiddenEmojiConfirmation::make("\U0001F680", {false, true, 0}));
    EXPECT_EQ(HiddenEmojiConfirmation::make("", {true, true, 0})->title, " is set as favorite");
}

class SearchHiddenResultsModelTest : public testing::Test {
protected:
    // The order here is the catalog order in which hidden emojis are later listed.
    std::vector<Emoji> emojis{makeEmoji("1F600", 1), makeEmoji("1F680", 2), makeEmoji("2764", 3)};
    // Members are constructed in this order and later ones take references or values from earlier
    // ones, so the clock, defaults and hub come before the stores, and the model comes last.
    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    FavoriteEmojiStore favorites{defaults, hub, emojis};
    HiddenEmojiStore hidden{defaults, hub, emojis};
    CustomAliasStore aliases{defaults, hub, emojis, log};
    StoredEmojiCustomization customization{favorites, hidden, aliases, AnalyticsSource::settings};
    SearchHiddenResultsModel model{hidden, customization};
};

TEST_F(SearchHiddenResultsModelTest, APlainEmojiIsHiddenAtOnceAndSelected) {
    model.setChooserPresented(true);
    // The third emoji is hidden before the first so that the order of hiding differs from the
    // catalog order checked below.
    model.requestHide(emojis[2]);
    model.requestHide(emojis[0]);
    EXPECT_FALSE(model.isChooserPresented());
    EXPECT_FALSE(model.pendingHide());
    // Catalog order, whatever the order of hiding.
    EXPECT_EQ(idsOf(hidden.hiddenEmojis().value()),
              (std::vector<std::string>{"emoji_1f600", "emoji_2764"}));
    // Each hide replaces the selection, so just the emoji hidden last is selected although two are
    // hidden.
    EXPECT_EQ(model.selection(), std::set<std::string>{"emoji_1f600"});
    EXPECT_EQ(model.countLabel(), "2 hidden");
}

TEST_F(SearchHiddenResultsModelTest, AFavoriteWithAliasesWaitsForConfirmation) {
    favorites.add(emojis[1], AnalyticsSource::settings);
    (void)aliases.add("shipit", emojis[1], AnalyticsSource::settings);
    // The favorite and the alias would be lost, so the request is parked and the hidden list stays
    // empty until it is confirmed.
    model.requestHide(emojis[1]);
    ASSERT_TRUE(model.pendingHide());
    EXPECT_EQ(model.pendingHide()->facts.aliasCount, 1);
    EXPECT_TRUE(hidden.hiddenEmojis().value().empty());

    model.cancelPendingHide();
    EXPECT_FALSE(model.pendingHide());
    EXPECT_EQ(aliases.aliases().value().size(), 1U);

    model.requestHide(emojis[1]);
    // Confirming does what the alert announces: the emoji is hidden, its alias and favorite go,
    // and the pending request is cleared.
    model.hide(model.pendingHide()->emoji);
    EXPECT_EQ(idsOf(hidden.hiddenEmojis().value()), std::vector<std::string>{"emoji_1f680"});
    EXPECT_TRUE(aliases.aliases().value().empty());
    EXPECT_FALSE(customization.facts(emojis[1]).isFavorite);
    EXPECT_FALSE(model.pendingHide());
}

TEST_F(SearchHiddenResultsModelTest, RemovingUnhidesTheSelection) {
    model.requestHide(emojis[0]);
    model.requestHide(emojis[2]);
    // Hiding left 2764 selected. Selecting the other one proves that removal follows the selection
    // and not the last emoji hidden.
    model.setSelection({"emoji_1f600"});
    model.removeSelected();
    EXPECT_EQ(idsOf(hidden.hiddenEmojis().value()), std::vector<std::string>{"emoji_2764"});
    EXPECT_TRUE(model.selection().empty());
}

} // namespace
} // namespace tavlo
