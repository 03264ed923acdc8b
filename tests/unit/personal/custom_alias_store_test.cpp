/*
 * Checks the store of user-made aliases for emoji: validation, adding, renaming, removing, lookup
 * and loading. The tests drive a store over in-memory defaults and compare three views of the
 * result: the observable list, the saved JSON and the analytics actions posted to the hub. Aliases
 * are compared by a search key that ignores case, accents and the difference between hyphen and
 * underscore. Stored data is read when a store is made, so tests about loading write to the
 * defaults before they call makeStore().
 */
#include "personal/custom_alias_store.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "foundation/json.h"
#include "foundation/user_defaults.h"
#include "personal/stored_value_backup.h"
#include "personal/trigger_character_option.h"
#include "support/manual_clock.h"
#include "unit/personal/personal_fixtures.h"

namespace tavlo {
namespace {

using testing_personal::eventsNamed;
using testing_personal::idsOf;
using testing_personal::makeEmoji;
using testing_personal::Reported;
using testing_personal::ReportedActions;
using Rejection = CustomAliasStore::Rejection;

constexpr auto kAliases = AnalyticsCustomization::customAliases;

class CustomAliasStoreTest : public testing::Test {
protected:
    // Takes the defaults and the catalogue as they are at the time of the call, so a second store
    // shows what a restart would load.
    std::unique_ptr<CustomAliasStore> makeStore() {
        return std::make_unique<CustomAliasStore>(defaults, hub, catalogue, log);
    }
    // Reads the saved JSON directly rather than through a store, so it also shows aliases that the
    // store keeps but does not list. Text that does not parse counts as an empty list.
    std::vector<std::string> storedAliases() const {
        std::vector<std::string> texts;
        const auto json = parseJson(defaults.dataText(CustomAliasStore::kStorageKey).value_or(""));
        for (const auto &entry : json.value_or(Json::array())) {
            texts.push_back(entry.at("alias").get<std::string>() + "=" +
                            entry.at("emojiID").get<std::string>());
        }
        return texts;
    }
    // Uses the same alias=id form as storedAliases(), so the two results can be compared directly.
    std::vector<std::string> listed(const CustomAliasStore &store) const {
        std::vector<std::string> texts;
        for (const auto &entry : store.aliases().value()) {
            texts.push_back(entry.alias + "=" + entry.emoji.id);
        }
        return texts;
    }

    std::vector<Emoji> catalogue{makeEmoji("1F389"), makeEmoji("1F600"), makeEmoji("2764")};
    // These refer to elements of the catalogue vector. Growing the vector can move its elements,
    // so a test that does so must not use the three names afterwards.
    const Emoji &tada = catalogue[0];
    const Emoji &grin = catalogue[1];
    const Emoji &heart = catalogue[2];
    ManualClock clock;
    // Built from the clock, as the recorder below is built from the hub, so both sources must be
    // declared first.
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    ReportedActions reported{hub};
};

// One row of the validation table. No trigger leaves the setting unset, and no rejection means the
// text must pass and come back as accepted, which is otherwise not checked. The name becomes part
// of the test's name, so it must be unique and use letters, digits or underscores.
struct ValidationCase {
    std::string_view name;
    std::optional<std::string> trigger;
    std::string text;
    std::optional<Rejection> rejection;
    std::string accepted = {};
};

class CustomAliasStoreValidationTest : public CustomAliasStoreTest,
                                       public testing::WithParamInterface<ValidationCase> {};

TEST_P(CustomAliasStoreValidationTest, AppliesTheRulesInOrder) {
    if (GetParam().trigger) {
        // Set before the store is made, so the choice holds for its whole life.
        defaults.set(kTriggerCharacterKey, *GetParam().trigger);
    }
    const auto result = makeStore()->validate(GetParam().text);
    if (GetParam().rejection) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), *GetParam().rejection);
    } else {
        ASSERT_TRUE(result);
        EXPECT_EQ(result.value(), GetParam().accepted);
    }
}

// Five code points, three people and two zero-width joiners, that display as a single character.
// They take 18 bytes in UTF-8.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";

// Trimming comes first, so " \t " is empty rather than text with whitespace, while a no-break
// space inside the text still counts as whitespace. A trigger of ";" frees the colon, but the
// two-character ";;" is not usable and the colon applies again, so a:b is refused. Length is
// counted in displayed characters: 31 letters plus the family make 32 and pass, though they take
// 49 bytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, CustomAliasStoreValidationTest,
    testing::Values(
        ValidationCase{"trimmed", std::nullopt, " party\n", std::nullopt, "party"},
        ValidationCase{"empty", std::nullopt, "", Rejection::empty},
        ValidationCase{"onlySpaces", std::nullopt, " \t ", Rejection::empty},
        ValidationCase{"innerSpace", std::nullopt, "pa rty", Rejection::containsWhitespace},
        ValidationCase{"innerTab", std::nullopt, "pa\trty", Rejection::containsWhitespace},
        ValidationCase{"noBreakSpace", std::nullopt, "pa\u00A0rty", Rejection::containsWhitespace},
        ValidationCase{"defaultTrigger", std::nullopt, "a:b", Rejection::containsTrigger},
        ValidationCase{"otherTriggerAllowsColon", ";", "a:b", std::nullopt, "a:b"},
        ValidationCase{"otherTrigger", ";", "a;b", Rejection::containsTrigger},
        ValidationCase{"twoCharacterTriggerMeansColon", ";;", "a:b", Rejection::containsTrigger},
        ValidationCase{"letterTriggerMeansColon", "a", "a:b", Rejection::containsTrigger},
        ValidationCase{"thirtyTwo", std::nullopt, std::string(32, 'x'), std::nullopt,
                       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        ValidationCase{"thirtyThree", std::nullopt, std::string(33, 'x'), Rejection::tooLong},
        ValidationCase{"familyCountsAsOne", std::nullopt, std::string(31, 'x') + kFamily,
                       std::nullopt, std::string(31, 'x') + kFamily}),
    [](const auto &row) { return std::string(row.param.name); });

// The last length message spells out 32, the limit that the thirtyTwo and thirtyThree rows check,
// so a change to the limit has to reach both.
TEST(CustomAliasStoreMessages, NameTheRule) {
    EXPECT_EQ(CustomAliasStore::message(Rejection::empty), "An alias needs some text.");
    EXPECT_EQ(CustomAliasStore::message(Rejection::containsWhitespace),
              "An alias cannot contain spaces.");
    EXPECT_EQ(CustomAliasStore::message(Rejection::containsTrigger),
              "An alias cannot contain the trigger character.");
    EXPECT_EQ(CustomAliasStore::message(Rejection::tooLong),
              "An alias can be at most 32 characters.");
    EXPECT_EQ(CustomAliasStore::message(Rejection::duplicate), "That alias is already used.");
}

// Entries are added out of order, zebra before Party, to show that the list and the saved JSON are
// both sorted by key. " Party " is stored trimmed but keeps its capital.
TEST_F(CustomAliasStoreTest, AddingAppendsSavesInKeyOrderAndReports) {
    auto store = makeStore();
    std::vector<std::size_t> observedSizes;
    auto connection =
        store->aliases().observe([&](const std::vector<CustomAliasStore::Entry> &entries) {
            // Observers only ever see the list in key order.
            EXPECT_TRUE(
                std::is_sorted(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
                    return CustomAliasStore::searchKey(a.alias) <
                           CustomAliasStore::searchKey(b.alias);
                }));
            // Ends as 1, 2: observing does not replay the current empty list, and the rejected add
            // does not notify.
            observedSizes.push_back(entries.size());
        });
    using Kind = CustomAliasStore::AddResult::Kind;
    EXPECT_EQ(store->add("zebra", grin, AnalyticsSource::settings).kind, Kind::added);
    EXPECT_EQ(store->add(" Party ", tada, AnalyticsSource::emojiMenu).kind, Kind::added);
    // A rejected add must leave no trace, so the reports below hold just the two accepted adds,
    // with the source that was passed to them.
    EXPECT_EQ(store->add("pa rty", tada, AnalyticsSource::settings).rejection,
              Rejection::containsWhitespace);
    EXPECT_EQ(listed(*store), (std::vector<std::string>{"Party=emoji_1f389", "zebra=emoji_1f600"}));
    EXPECT_EQ(storedAliases(), listed(*store));
    EXPECT_EQ(observedSizes, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(reported.all, (std::vector<Reported>{
                                {kAliases, AnalyticsChange::add, AnalyticsSource::settings, 1},
                                {kAliases, AnalyticsChange::add, AnalyticsSource::emojiMenu, 1}}));
}

// Party and party share a key, so the second add changes the existing entry. It keeps its id but
// takes the new spelling and the new emoji, and the report says retarget instead of add.
TEST_F(CustomAliasStoreTest, AddingAnExistingKeyRepointsTheEntry) {
    auto store = makeStore();
    store->add("party", tada, AnalyticsSource::settings);
    // Copied before the second add, so the comparison is with the id from before the change.
    const auto id = store->aliases().value().front().id;
    reported.all.clear();

    EXPECT_EQ(store->add("Party", grin, AnalyticsSource::emojiMenu).kind,
              CustomAliasStore::AddResult::Kind::updated);
    ASSERT_EQ(store->aliases().value().size(), 1U);
    EXPECT_EQ(store->aliases().value().front(), (CustomAliasStore::Entry{id, "Party", grin}));
    EXPECT_EQ(reported.all, (std::vector<Reported>{{kAliases, AnalyticsChange::retarget,
                                                    AnalyticsSource::emojiMenu, 1}}));

    // The same word for the same emoji: saved, nothing to report.
    defaults.remove(CustomAliasStore::kStorageKey);
    EXPECT_EQ(store->add("Party", grin, AnalyticsSource::settings).kind,
              CustomAliasStore::AddResult::Kind::updated);
    EXPECT_EQ(storedAliases(), std::vector<std::string>{"Party=emoji_1f600"});
    EXPECT_EQ(reported.all.size(), 1U);
}

// The third add has the same key as the first, so it updates that entry and two remain.
TEST_F(CustomAliasStoreTest, HyphensAndUnderscoresAreOneKey) {
    auto store = makeStore();
    store->add("my_alias", tada, AnalyticsSource::settings);
    store->add("other", grin, AnalyticsSource::settings);
    store->add("my-alias", tada, AnalyticsSource::settings);
    EXPECT_EQ(store->aliases().value().size(), 2U);

    const auto myAlias = store->entriesForEmojiID(tada.id).front().id;
    const auto other = store->entriesForEmojiID(grin.id).front().id;
    // The key of MY_ALIAS belongs to the other entry, so this is a duplicate. The next rename uses
    // that same key on its own entry and is accepted: an entry never clashes with itself.
    EXPECT_EQ(store->rename(other, "MY_ALIAS").rejection, Rejection::duplicate);
    reported.all.clear();
    EXPECT_EQ(store->rename(myAlias, "My-Alias").kind,
              CustomAliasStore::RenameResult::Kind::accepted);
    EXPECT_EQ(reported.all, (std::vector<Reported>{{kAliases, AnalyticsChange::rename,
                                                    AnalyticsSource::settings, 1}}));
    // Renaming to the same text saves without a report.
    EXPECT_EQ(store->rename(myAlias, "My-Alias").kind,
              CustomAliasStore::RenameResult::Kind::accepted);
    EXPECT_EQ(reported.all.size(), 1U);
}

// The empty text would fail validation too, so notFound shows that the id is looked up first. With
// a known id the same text gives the empty rejection.
TEST_F(CustomAliasStoreTest, RenamingAnUnknownIdIsNotFoundBeforeValidation) {
    auto store = makeStore();
    EXPECT_EQ(store->rename("no-such-id", "").kind, CustomAliasStore::RenameResult::Kind::notFound);
    store->add("party", tada, AnalyticsSource::settings);
    EXPECT_EQ(store->rename(store->aliases().value().front().id, "").rejection, Rejection::empty);
}

TEST_F(CustomAliasStoreTest, RemovingReportsOnlyWhatWasRemoved) {
    auto store = makeStore();
    store->add("one", tada, AnalyticsSource::settings);
    store->add("two", grin, AnalyticsSource::settings);
    store->add("three", heart, AnalyticsSource::settings);
    reported.all.clear();
    // Clearing the stored value makes any later write visible: an unknown id must neither save nor
    // report.
    defaults.remove(CustomAliasStore::kStorageKey);

    store->remove({"unknown"});
    EXPECT_FALSE(defaults.value(CustomAliasStore::kStorageKey));
    EXPECT_TRUE(reported.all.empty());

    // Two ids in one call give a single report with a count of 2.
    store->remove({store->entriesForEmojiID(tada.id).front().id,
                   store->entriesForEmojiID(grin.id).front().id});
    EXPECT_EQ(storedAliases(), std::vector<std::string>{"three=emoji_2764"});
    EXPECT_EQ(reported.all, (std::vector<Reported>{{kAliases, AnalyticsChange::remove,
                                                    AnalyticsSource::settings, 2}}));

    // Removing by emoji drops the alias without a report, so the count of reports stays at 1.
    store->removeAll(heart.id);
    EXPECT_TRUE(store->aliases().value().empty());
    EXPECT_EQ(reported.all.size(), 1U);
}

// A prefix search leaves out an exact match: "Par" finds party but not par, which emoji() returns
// instead. Yay and yayy both point to the heart, which comes back once for "ya". An empty prefix
// matches nothing rather than the whole list.
TEST_F(CustomAliasStoreTest, LooksUpExactAndPrefixMatchesByKey) {
    auto store = makeStore();
    store->add("par", grin, AnalyticsSource::settings);
    store->add("party", tada, AnalyticsSource::settings);
    store->add("yay", heart, AnalyticsSource::settings);
    store->add("yayy", heart, AnalyticsSource::settings);
    store->add("caf\u00E9", grin, AnalyticsSource::settings);
    EXPECT_EQ(idsOf(store->entriesWithPrefix("Par")), std::vector<std::string>{tada.id});
    EXPECT_EQ(store->emoji("PAR"), grin);
    EXPECT_EQ(idsOf(store->entriesWithPrefix("ya")), std::vector<std::string>{heart.id});
    EXPECT_EQ(store->emoji("CAFE"), grin);
    EXPECT_TRUE(store->entriesWithPrefix("").empty());
    EXPECT_EQ(store->emoji("nothing"), std::nullopt);
}

// Tada and tada share a key, so the later one is dropped on load. The empty log shows that this is
// not treated as damaged data.
TEST_F(CustomAliasStoreTest, LoadingKeepsTheFirstOfTwoEqualKeys) {
    defaults.setDataText(
        CustomAliasStore::kStorageKey,
        R"([{"alias":"Tada","emojiID":"emoji_1f389"},{"alias":"tada","emojiID":"emoji_1f600"}])");
    auto store = makeStore();
    EXPECT_EQ(listed(*store), std::vector<std::string>{"Tada=emoji_1f389"});
    EXPECT_TRUE(log.snapshot().empty());
}

// The second element has no emojiID. It is skipped, one event is logged for it, and the alias text
// the user typed must not appear in that event's fields.
TEST_F(CustomAliasStoreTest, ADamagedElementLeavesTheOtherAliases) {
    const std::string original =
        R"([{"alias":"party","emojiID":"emoji_1f389"},{"alias":"secretword"}])";
    defaults.setDataText(CustomAliasStore::kStorageKey, original);
    auto store = makeStore();
    EXPECT_EQ(listed(*store), std::vector<std::string>{"party=emoji_1f389"});
    const auto events = eventsNamed(log, "data.aliasesLoadFailed");
    ASSERT_EQ(events.size(), 1U);
    for (const auto &field : events.front().fields) {
        EXPECT_EQ(field.value.find("secretword"), std::string::npos);
    }

    store->add("smile", grin, AnalyticsSource::settings);
    // The edit rewrites the stored list without the damaged element, so the backup is what still
    // holds the original text in full.
    EXPECT_EQ(defaults.dataText(StoredValueBackup::backupKey(CustomAliasStore::kStorageKey)),
              original);
    EXPECT_EQ(storedAliases(),
              (std::vector<std::string>{"party=emoji_1f389", "smile=emoji_1f600"}));
}

// Three of the four stored aliases point to emoji outside the catalogue. They are not listed, but
// an edit must write them back, merged in key order. The new alias old replaces the unlisted one
// with that key, so five remain, and removing zap's emoji leaves four.
TEST_F(CustomAliasStoreTest, AliasesOfEmojiTheCatalogueLacksSurviveEdits) {
    defaults.setDataText(
        CustomAliasStore::kStorageKey,
        R"([{"alias":"unicorn","emojiID":"emoji_1f984"},{"alias":"party","emojiID":"emoji_1f389"},)"
        R"({"alias":"zap","emojiID":"emoji_26a1"},{"alias":"old","emojiID":"emoji_1f474"}])");
    auto store = makeStore();
    EXPECT_EQ(listed(*store), std::vector<std::string>{"party=emoji_1f389"});

    store->add("grin", grin, AnalyticsSource::settings);
    store->add("old", heart,
               AnalyticsSource::settings); // the user's new word supersedes the unlisted one
    EXPECT_EQ(storedAliases(),
              (std::vector<std::string>{"grin=emoji_1f600", "old=emoji_2764", "party=emoji_1f389",
                                        "unicorn=emoji_1f984", "zap=emoji_26a1"}));

    // Hiding an emoji removes its aliases, listed or not.
    store->removeAll("emoji_26a1");
    EXPECT_EQ(storedAliases().size(), 4U);

    // Once the catalogue knows the emoji again, the alias is back.
    catalogue.push_back(makeEmoji("1F984"));
    // A new store is made because this one has to be built from the longer catalogue.
    EXPECT_EQ(makeStore()->emoji("unicorn")->id, "emoji_1f984");
}

// The whole value is unusable here, not just one element. The store starts empty and still works,
// and after the first save the unreadable text is found under the backup key.
TEST_F(CustomAliasStoreTest, UnreadableDataLoadsEmptyAndIsBackedUp) {
    defaults.setDataText(CustomAliasStore::kStorageKey, "{");
    auto store = makeStore();
    EXPECT_TRUE(store->aliases().value().empty());
    store->add("party", tada, AnalyticsSource::settings);
    EXPECT_EQ(defaults.dataText(StoredValueBackup::backupKey(CustomAliasStore::kStorageKey)), "{");
}

} // namespace
} // namespace tavlo
