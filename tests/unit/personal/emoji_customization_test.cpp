/*
 * Checks the facade that joins the favorite, hidden and alias stores into one set of actions on an
 * emoji. The tests change emoji through the facade or prepare them in the stores directly, then
 * compare its facts and the reported actions. The three stores share one set of defaults, one hub
 * and one catalogue, and the facade adds its own analytics source to what it reports.
 */
#include "personal/emoji_customization.h"

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "support/manual_clock.h"
#include "unit/personal/personal_fixtures.h"

namespace tavlo {
namespace {

using testing_personal::makeEmoji;
using testing_personal::Reported;
using testing_personal::ReportedActions;

class StoredEmojiCustomizationTest : public testing::Test {
protected:
    StoredEmojiCustomizationTest() {
        // Filled before the stores are made, since they are built from it. The codes run from
        // 1F600 to 1F639, which gives forty distinct emoji, ten more than the favorites can hold.
        for (int i = 0; i < 40; ++i) {
            catalogue.push_back(makeEmoji("1F" + std::to_string(600 + i), i));
        }
        favorites = std::make_unique<FavoriteEmojiStore>(defaults, hub, catalogue);
        hidden = std::make_unique<HiddenEmojiStore>(defaults, hub, catalogue);
        aliases = std::make_unique<CustomAliasStore>(defaults, hub, catalogue, log);
        customization = std::make_unique<StoredEmojiCustomization>(*favorites, *hidden, *aliases,
                                                                   AnalyticsSource::emojiMenu);
    }

    std::vector<Emoji> catalogue;
    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    std::unique_ptr<FavoriteEmojiStore> favorites;
    std::unique_ptr<HiddenEmojiStore> hidden;
    std::unique_ptr<CustomAliasStore> aliases;
    // Declared after the stores it is built on, so it is destroyed before them.
    std::unique_ptr<StoredEmojiCustomization> customization;
};

// The facts are whether the emoji is a favorite, whether the favorites have room for another, and
// its number of aliases. With 30 favorites the second turns false, and toggling an emoji that is
// not a favorite then changes nothing and reports nothing.
TEST_F(StoredEmojiCustomizationTest, FactsOfTheThirtiethFavorite) {
    for (std::size_t i = 0; i < 30; ++i) {
        favorites->add(catalogue[i], AnalyticsSource::settings);
    }
    EXPECT_EQ(customization->facts(catalogue[29]), (EmojiCustomization::Facts{true, false, 0}));
    // Made after the thirty adds, so their reports are not recorded.
    ReportedActions reported(hub);
    customization->toggleFavorite(catalogue[35]);
    EXPECT_EQ(favorites->favorites().value().size(), 30U);
    EXPECT_TRUE(reported.all.empty());
}

TEST_F(StoredEmojiCustomizationTest, TogglingReportsWithTheFacadeSource) {
    ReportedActions reported(hub);
    customization->toggleFavorite(catalogue[0]);
    EXPECT_EQ(customization->facts(catalogue[0]), (EmojiCustomization::Facts{true, true, 0}));
    customization->toggleFavorite(catalogue[0]);
    EXPECT_TRUE(favorites->favorites().value().empty());
    EXPECT_EQ(reported.all,
              (std::vector<Reported>{{AnalyticsCustomization::favorites, AnalyticsChange::add,
                                      AnalyticsSource::emojiMenu, 1},
                                     {AnalyticsCustomization::favorites, AnalyticsChange::remove,
                                      AnalyticsSource::emojiMenu, 1}}));
}

// Hiding clears the favorite and both aliases, but the user took one action, so a single
// hiddenEmoji report is expected and none for the favorite or the aliases.
TEST_F(StoredEmojiCustomizationTest, HidingDropsFavoriteAndAliasesWithOneReport) {
    const auto &emoji = catalogue[2];
    favorites->add(emoji, AnalyticsSource::settings);
    aliases->add("one", emoji, AnalyticsSource::settings);
    aliases->add("two", emoji, AnalyticsSource::settings);
    EXPECT_EQ(customization->facts(emoji), (EmojiCustomization::Facts{true, true, 2}));

    ReportedActions reported(hub);
    customization->hide(emoji);
    EXPECT_EQ(customization->facts(emoji), (EmojiCustomization::Facts{false, true, 0}));
    EXPECT_TRUE(hidden->hiddenIDs().value().contains(emoji.id));
    EXPECT_EQ(reported.all,
              (std::vector<Reported>{{AnalyticsCustomization::hiddenEmoji, AnalyticsChange::add,
                                      AnalyticsSource::emojiMenu, 1}}));
}

} // namespace
} // namespace tavlo
