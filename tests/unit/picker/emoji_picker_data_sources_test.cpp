/*
 * Checks two functions built over the emoji catalogue: a filter that drops hidden emoji, and a
 * source of favorites to show for an empty search. Each is created once and then called again
 * after the shared defaults or the hidden store have changed, so the expectations hold only if
 * settings are read at call time rather than captured at creation.
 */
#include "picker/emoji_picker_data_sources.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ports/usage_analytics_action.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/empty_search_behavior.h"
#include "unit/picker/picker_test_data.h"

namespace tavlo {
namespace {

using test::emojiID;
using test::pickerEmoji;

// Emoji built here, 2 and 4 in the catalogue, are the ones that drop out once
// kHideCatFaceExpressionsKey is true.
Emoji catFace(int number) {
    auto emoji = pickerEmoji(number, 0);
    emoji.subgroup = 12;
    return emoji;
}

std::vector<std::string> idsOf(const std::vector<Emoji> &emojis) {
    std::vector<std::string> ids;
    for (const auto &emoji : emojis) {
        ids.push_back(emoji.id);
    }
    return ids;
}

class EmojiPickerDataSourcesTest : public testing::Test {
protected:
    // Declaration order matters: the hidden store is constructed from the defaults, hub and
    // catalogue, so those must come before it.
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    std::vector<Emoji> catalogue{pickerEmoji(1), catFace(2), pickerEmoji(3), catFace(4)};
    HiddenEmojiStore hidden{defaults, hub, catalogue};
    EmojiPickerController::CatalogueFunction catalogueSource =
        [this]() -> const std::vector<Emoji> & { return catalogue; };
};

TEST_F(EmojiPickerDataSourcesTest,
       BrowserVisibilityFollowsHiddenEmojiAndCatFaceSettingAtEveryCall) {
    const auto visible = browserVisibility(defaults, hidden);
    EXPECT_EQ(idsOf(visible(catalogue)), idsOf(catalogue));

    hidden.hide(pickerEmoji(3), AnalyticsSource::emojiMenu);
    // The two rules add up: hiding removes 3 and the setting removes 2 and 4, which leaves 1.
    defaults.set(kHideCatFaceExpressionsKey, true);
    EXPECT_EQ(idsOf(visible(catalogue)), (std::vector<std::string>{emojiID(1)}));

    defaults.set(kHideCatFaceExpressionsKey, false);
    EXPECT_EQ(idsOf(visible(catalogue)),
              (std::vector<std::string>{emojiID(1), emojiID(2), emojiID(4)}));
}

TEST_F(EmojiPickerDataSourcesTest, FavoritesAreOfferedOnlyWhileEmptySearchShowsFavorites) {
    // The stored order 3, 1 must survive instead of catalogue order, and the id with no catalogue
    // entry is dropped.
    defaults.set(FavoriteEmojiStore::kStorageKey,
                 std::vector<std::string>{emojiID(3), emojiID(1), "emoji_gone"});
    const auto favorites = emptySearchFavoritesSource(defaults, catalogueSource);
    EXPECT_EQ(idsOf(favorites()), (std::vector<std::string>{emojiID(3), emojiID(1)}));

    for (const auto behavior : {EmptySearchBehavior::frequentlyUsed, EmptySearchBehavior::popular,
                                EmptySearchBehavior::hidePicker}) {
        defaults.set(kEmptySearchBehaviorKey, std::string(rawValue(behavior)));
        EXPECT_TRUE(favorites().empty()) << rawValue(behavior);
    }
    defaults.set(kEmptySearchBehaviorKey, std::string("Favorites"));
    EXPECT_EQ(favorites().size(), 2U) << "an unknown choice reads as favorites";
}

} // namespace
} // namespace tavlo
