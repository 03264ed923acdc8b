/*
 * Exercises the stores for favorite and hidden emoji, along with the catalogue sort. A store is
 * built from the defaults, the notification hub and a catalogue, and exposes the stored ids that
 * the catalogue knows; edits go back to the defaults and are announced through the hub, where the
 * fixture collects them. Favorites keep the user's order and a limit of thirty, while hidden emoji
 * follow catalogue order. Ids the catalogue lacks are not exposed but stay stored, so tests
 * compare the exposed list with the raw stored one.
 */
#include <gtest/gtest.h>

#include "foundation/user_defaults.h"
#include "personal/emoji_catalog_order.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/stored_value_backup.h"
#include "unit/personal/personal_fixtures.h"

namespace tavlo {
namespace {

using testing_personal::idsOf;
using testing_personal::makeEmoji;
using testing_personal::Reported;
using testing_personal::ReportedActions;

constexpr auto kFavorites = AnalyticsCustomization::favorites;
constexpr auto kHidden = AnalyticsCustomization::hiddenEmoji;

// The index is appended in decimal, so entry 0 has the id emoji_1f600 and entry 39 emoji_1f639.
// Ids such as emoji_aaaa or emoji_2764 are therefore unknown to this catalogue. The index also
// serves as the catalogue order.
std::vector<Emoji> numberedCatalogue(int count) {
    std::vector<Emoji> emojis;
    for (int i = 0; i < count; ++i) {
        emojis.push_back(makeEmoji("1F" + std::to_string(600 + i), i));
    }
    return emojis;
}

// The collector is built from the hub, so the hub must stay declared before it. A test that
// replaces the catalogue does so before building the store that should see it.
class FavoriteEmojiStoreTest : public testing::Test {
protected:
    std::unique_ptr<FavoriteEmojiStore> makeStore() {
        return std::make_unique<FavoriteEmojiStore>(defaults, hub, catalogue);
    }
    void storeIds(std::vector<std::string> ids) {
        defaults.set(FavoriteEmojiStore::kStorageKey, std::move(ids));
    }
    // A missing list reads as empty here. A test that has to tell missing from empty asks
    // defaults.value() instead.
    std::vector<std::string> stored() const {
        return defaults.stringList(FavoriteEmojiStore::kStorageKey)
            .value_or(std::vector<std::string>{});
    }

    std::vector<Emoji> catalogue = numberedCatalogue(40);
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    ReportedActions reported{hub};
};

TEST_F(FavoriteEmojiStoreTest, MoreThanThirtyStoredAreCutAndSavedAtOnce) {
    storeIds(idsOf(numberedCatalogue(31)));
    // Construction alone cuts the surplus from the end and saves the shortened list; no edit is
    // needed.
    auto store = makeStore();
    EXPECT_EQ(store->favorites().value().size(), 30U);
    EXPECT_EQ(stored(), idsOf(numberedCatalogue(30)));
}

TEST_F(FavoriteEmojiStoreTest, RepeatedIdsAreSkippedAndNothingIsWrittenAtLoad) {
    storeIds({"emoji_1f601", "emoji_unknown", "emoji_1f601"});
    auto store = makeStore();
    EXPECT_EQ(idsOf(store->favorites().value()), std::vector<std::string>{"emoji_1f601"});
    // The repeat and the unknown id are left out of the favorites but remain in storage. Unlike
    // the cut at thirty, this filtering is not written back.
    EXPECT_EQ(stored().size(), 3U);
}

TEST_F(FavoriteEmojiStoreTest, AddingStopsAtThirtyAndAtRepeats) {
    auto store = makeStore();
    for (int i = 0; i < 30; ++i) {
        store->add(catalogue[static_cast<std::size_t>(i)], AnalyticsSource::settings);
    }
    // Dropping the thirty reports of the loop and the saved list makes later activity visible:
    // even saving an unchanged list would bring the key back.
    reported.all.clear();
    defaults.remove(FavoriteEmojiStore::kStorageKey);
    // The first call brings a thirty-first emoji, the second one that is already a favorite. Both
    // meet a full list.
    store->add(catalogue[30], AnalyticsSource::settings);
    store->add(catalogue[0], AnalyticsSource::settings);
    EXPECT_EQ(store->favorites().value().size(), 30U);
    EXPECT_FALSE(defaults.value(FavoriteEmojiStore::kStorageKey));
    EXPECT_TRUE(reported.all.empty());
}

// The target is an index for move() and a signed distance for moveBy(), as byOffset selects. The
// expected list equals the starting list in rows where nothing should happen.
struct MoveCase {
    std::string_view name;
    std::string_view emojiID;
    long target;
    bool byOffset;
    std::vector<std::string> expected;
};
class FavoriteEmojiStoreMoveTest : public FavoriteEmojiStoreTest,
                                   public testing::WithParamInterface<MoveCase> {};

TEST_P(FavoriteEmojiStoreMoveTest, ClampsTheTargetAndSkipsNoOps) {
    storeIds({"emoji_1f600", "emoji_1f601", "emoji_1f602"});
    auto store = makeStore();
    const auto before = idsOf(store->favorites().value());
    if (GetParam().byOffset) {
        store->moveBy(GetParam().emojiID, GetParam().target, AnalyticsSource::settings);
    } else {
        store->move(GetParam().emojiID, GetParam().target, AnalyticsSource::settings);
    }
    EXPECT_EQ(idsOf(store->favorites().value()), GetParam().expected);
    // Comparing with the earlier list tells a real move from a no-op, so rows need no flag for it.
    // A move must be reported once and saved; a no-op must not be reported.
    const bool moved = GetParam().expected != before;
    EXPECT_EQ(reported.all.size(), moved ? 1U : 0U);
    if (moved) {
        // The reported count is 1 however far the emoji travels.
        EXPECT_EQ(reported.all.front(),
                  (Reported{kFavorites, AnalyticsChange::reorder, AnalyticsSource::settings, 1}));
        EXPECT_EQ(stored(), GetParam().expected);
    }
}

// Indexes run from 0 to 2, so -5 is clamped to 0 and 1000 to 2. An offset of 1 takes the first
// emoji to index 1, while the last would reach 3, is clamped back to 2 and so stays where it is.
// An unknown id changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, FavoriteEmojiStoreMoveTest,
    testing::Values(
        MoveCase{"negativeToFront",
                 "emoji_1f602",
                 -5,
                 false,
                 {"emoji_1f602", "emoji_1f600", "emoji_1f601"}},
        MoveCase{"pastTheEndToLast",
                 "emoji_1f600",
                 1000,
                 false,
                 {"emoji_1f601", "emoji_1f602", "emoji_1f600"}},
        MoveCase{
            "ownIndex", "emoji_1f601", 1, false, {"emoji_1f600", "emoji_1f601", "emoji_1f602"}},
        MoveCase{
            "forwardOne", "emoji_1f600", 1, true, {"emoji_1f601", "emoji_1f600", "emoji_1f602"}},
        MoveCase{
            "lastByPlusOne", "emoji_1f602", 1, true, {"emoji_1f600", "emoji_1f601", "emoji_1f602"}},
        MoveCase{
            "unknownId", "emoji_2764", 0, false, {"emoji_1f600", "emoji_1f601", "emoji_1f602"}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(FavoriteEmojiStoreTest, ChangesWithoutASourceAreSavedButNotReported) {
    auto store = makeStore();
    store->add(catalogue[0], AnalyticsSource::emojiMenu);
    store->add(catalogue[1], std::nullopt);
    store->remove(catalogue[0].id, std::nullopt);
    // Two additions and one removal leave the second emoji stored, though the hub heard of the
    // first addition alone: a missing source silences the report, not the save.
    EXPECT_EQ(stored(), std::vector<std::string>{catalogue[1].id});
    EXPECT_EQ(reported.all, (std::vector<Reported>{{kFavorites, AnalyticsChange::add,
                                                    AnalyticsSource::emojiMenu, 1}}));
}

TEST_F(FavoriteEmojiStoreTest, IdsTheCatalogueLacksSurviveEditsInPlace) {
    // With a damaged data file the catalog knows only a handful of emoji.
    storeIds(
        {"emoji_1f600", "emoji_aaaa", "emoji_1f601", "emoji_bbbb", "emoji_cccc", "emoji_1f602"});
    // This makes emoji_1f602 unknown as well. An unknown id belongs to the nearest known one
    // before it: emoji_aaaa to emoji_1f600, and emoji_bbbb, emoji_cccc and emoji_1f602 to
    // emoji_1f601.
    catalogue = numberedCatalogue(2);
    auto store = makeStore();
    EXPECT_EQ(idsOf(store->favorites().value()),
              (std::vector<std::string>{"emoji_1f600", "emoji_1f601"}));

    // Moving emoji_1f601 to the front takes its three followers along.
    store->move("emoji_1f601", 0, AnalyticsSource::settings);
    EXPECT_EQ(stored(), (std::vector<std::string>{"emoji_1f601", "emoji_bbbb", "emoji_cccc",
                                                  "emoji_1f602", "emoji_1f600", "emoji_aaaa"}));
    // Removing a favorite keeps what followed it after the one before.
    store->remove("emoji_1f600", AnalyticsSource::settings);
    // emoji_aaaa has lost the favorite it followed and goes directly behind emoji_1f601, ahead of
    // the ids already there.
    EXPECT_EQ(stored(), (std::vector<std::string>{"emoji_1f601", "emoji_aaaa", "emoji_bbbb",
                                                  "emoji_cccc", "emoji_1f602"}));

    // With the larger catalogue emoji_1f602 is a favorite again. Had the edits saved just the
    // known ids, it would be lost.
    catalogue = numberedCatalogue(40);
    EXPECT_EQ(idsOf(makeStore()->favorites().value()),
              (std::vector<std::string>{"emoji_1f601", "emoji_1f602"}));
}

TEST_F(FavoriteEmojiStoreTest, EmptySearchOffersFavoritesUnlessAnotherListIsChosen) {
    storeIds({"emoji_1f600", "emoji_1f601"});
    // No setting is stored yet, and favorites are the default.
    EXPECT_EQ(FavoriteEmojiStore::emptySearchFavorites(defaults, catalogue).size(), 2U);
    defaults.set("emptySearchBehavior", std::string("popular"));
    EXPECT_TRUE(FavoriteEmojiStore::emptySearchFavorites(defaults, catalogue).empty());
    // The setting is case-sensitive, and an unrecognised value falls back to favorites.
    defaults.set("emptySearchBehavior", std::string("Popular"));
    EXPECT_EQ(FavoriteEmojiStore::emptySearchFavorites(defaults, catalogue).size(), 2U);
    defaults.set("emptySearchBehavior", std::string("favorites"));
    EXPECT_EQ(FavoriteEmojiStore::emptySearchFavorites(defaults, catalogue).size(), 2U);
}

TEST_F(FavoriteEmojiStoreTest, AValueOfAnotherTypeIsKeptBeforeTheFirstSave) {
    defaults.set(FavoriteEmojiStore::kStorageKey, std::string("emoji_1f600,emoji_1f601"));
    auto store = makeStore();
    // The string is not split into ids; the list starts empty.
    EXPECT_TRUE(store->favorites().value().empty());
    store->add(catalogue[2], AnalyticsSource::settings);
    // The first save replaces the string with a list, so the old value has to be copied before
    // that.
    EXPECT_EQ(defaults.string(StoredValueBackup::backupKey(FavoriteEmojiStore::kStorageKey)),
              "emoji_1f600,emoji_1f601");
    EXPECT_EQ(stored(), std::vector<std::string>{catalogue[2].id});
}

TEST(EmojiCatalogOrder, SortsByOrderThenIdWithUnorderedLast) {
    // Two emoji share order 5 and two have no order, so the id decides within either pair: 1f601
    // before 1f602, and at the end 1f600 before 2764.
    std::vector<Emoji> emojis{makeEmoji("2764"), makeEmoji("1F602", 5), makeEmoji("1F601", 5),
                              makeEmoji("1F600"), makeEmoji("1F44D", 1)};
    sortEmojisByCatalogOrder(emojis);
    EXPECT_EQ(idsOf(emojis), (std::vector<std::string>{"emoji_1f44d", "emoji_1f601", "emoji_1f602",
                                                       "emoji_1f600", "emoji_2764"}));
}

// Arranged like the favorites fixture, with ids from emoji_1f600 to emoji_1f609.
class HiddenEmojiStoreTest : public testing::Test {
protected:
    std::unique_ptr<HiddenEmojiStore> makeStore() {
        return std::make_unique<HiddenEmojiStore>(defaults, hub, catalogue);
    }
    std::vector<std::string> stored() const {
        return defaults.stringList(HiddenEmojiStore::kStorageKey)
            .value_or(std::vector<std::string>{});
    }

    std::vector<Emoji> catalogue = numberedCatalogue(10);
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    ReportedActions reported{hub};
};

TEST_F(HiddenEmojiStoreTest, ReadsBackInCatalogOrderWithoutWriting) {
    defaults.set(HiddenEmojiStore::kStorageKey,
                 std::vector<std::string>{"emoji_1f605", "emoji_1f601"});
    auto store = makeStore();
    EXPECT_EQ(idsOf(store->hiddenEmojis().value()),
              (std::vector<std::string>{"emoji_1f601", "emoji_1f605"}));
    EXPECT_EQ(store->hiddenIDs().value(), (std::set<std::string>{"emoji_1f601", "emoji_1f605"}));
    // Sorting happens in memory; storage keeps its old order until a change is saved.
    EXPECT_EQ(stored(), (std::vector<std::string>{"emoji_1f605", "emoji_1f601"}));
}

TEST_F(HiddenEmojiStoreTest, HidesOnceAndUnhidesWhatIsHidden) {
    auto store = makeStore();
    store->hide(catalogue[3], AnalyticsSource::emojiMenu);
    store->hide(catalogue[1], AnalyticsSource::settings);
    // A repeated hide adds no second entry and no report.
    store->hide(catalogue[3], AnalyticsSource::emojiMenu);
    EXPECT_EQ(stored(), (std::vector<std::string>{"emoji_1f601", "emoji_1f603"}));
    // This emoji is not hidden, so the call leaves no report.
    store->unhide({"emoji_1f609"});
    // Two of the three ids are hidden, and the single report counts those 2. No source is passed,
    // yet the report names settings.
    store->unhide({"emoji_1f601", "emoji_1f603", "emoji_1f609"});
    EXPECT_TRUE(store->hiddenIDs().value().empty());
    EXPECT_EQ(reported.all, (std::vector<Reported>{
                                {kHidden, AnalyticsChange::add, AnalyticsSource::emojiMenu, 1},
                                {kHidden, AnalyticsChange::add, AnalyticsSource::settings, 1},
                                {kHidden, AnalyticsChange::remove, AnalyticsSource::settings, 2}}));
}

TEST_F(HiddenEmojiStoreTest, AValueOfAnotherTypeIsKeptBeforeTheFirstSave) {
    defaults.set(HiddenEmojiStore::kStorageKey, std::int64_t{7});
    auto store = makeStore();
    store->hide(catalogue[0], AnalyticsSource::settings);
    // The integer comes back as an integer, because the backup keeps the type.
    EXPECT_EQ(defaults.integer(StoredValueBackup::backupKey(HiddenEmojiStore::kStorageKey)), 7);
}

TEST_F(HiddenEmojiStoreTest, IdsTheCatalogueLacksStayHidden) {
    defaults.set(HiddenEmojiStore::kStorageKey,
                 std::vector<std::string>{"emoji_1f605", "emoji_9999", "emoji_1f601"});
    catalogue = numberedCatalogue(3);
    auto store = makeStore();
    EXPECT_EQ(idsOf(store->hiddenEmojis().value()), std::vector<std::string>{"emoji_1f601"});
    // The change rewrites the list with the known ids first, in catalogue order, and the unknown
    // ones behind them. Here emoji_1f605 counts as unknown, since the catalogue ends at
    // emoji_1f602.
    store->hide(catalogue[0], AnalyticsSource::settings);
    EXPECT_EQ(stored(), (std::vector<std::string>{"emoji_1f600", "emoji_1f601", "emoji_1f605",
                                                  "emoji_9999"}));

    catalogue = numberedCatalogue(10);
    // emoji_1f605 is known again and still hidden. emoji_9999 is not listed, as this catalogue
    // lacks it too.
    EXPECT_EQ(makeStore()->hiddenIDs().value(),
              (std::set<std::string>{"emoji_1f600", "emoji_1f601", "emoji_1f605"}));
}

} // namespace
} // namespace tavlo
