/*
 * Checks how emoji uses turn into scores, how typed queries are normalised and matched, and what
 * survives in storage. A test that needs earlier data fills the in-memory defaults first and then
 * builds the memory, which loads at construction; record() updates the records and saves them.
 * Overall usage per emoji and learned choices per query are two sets with separate storage keys,
 * capped separately. Time comes from a manual clock, so decay can be worked out by hand. The later
 * tests follow damaged and out-of-range values into the backup and the log.
 */
#include "personal/emoji_usage_memory.h"

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "foundation/json.h"
#include "foundation/user_defaults.h"
#include "personal/stored_value_backup.h"
#include "support/manual_clock.h"
#include "unit/personal/personal_fixtures.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using testing_personal::eventsNamed;

// The score of a decayed weight w is 1 - e^(-w/3). A fresh use weighs 1, and a use learned under a
// longer query than the one asked weighs 0.5, which gives the exponents 1/3, 2/3 and 1/6 here.
constexpr double kOneFreshUse = 0.28346868942621073;  // 1 - e^(-1/3)
constexpr double kTwoFreshUses = 0.48658288096740798; // 1 - e^(-2/3)
constexpr double kHalfFreshUse = 0.15351827510938593; // 1 - e^(-1/6)

// The log is built from the clock, so the clock has to stay declared before it.
class EmojiUsageMemoryTest : public testing::Test {
protected:
    // The half-life is 30 days. The cap applies to each of the two sets, and the tests about a
    // full memory lower it to 3.
    std::unique_ptr<EmojiUsageMemory> makeMemory(int cap = 500) {
        return std::make_unique<EmojiUsageMemory>(EmojiUsageMemory::Config{30.0, cap}, defaults,
                                                  clock, log);
    }
    // Call this before makeMemory(): a memory that already exists keeps its own records and does
    // not see the text.
    void storeText(std::string_view key, std::string_view text) { defaults.setDataText(key, text); }

    ManualClock clock;
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
};

// Solving 1 - e^(-w/3) = 1 - e^(-0.5) gives w = 1.5, so two fresh uses pass the threshold and one
// does not.
TEST_F(EmojiUsageMemoryTest, ThresholdIsReachedAtADecayedWeightOfOneAndAHalf) {
    EXPECT_DOUBLE_EQ(EmojiUsageMemory::usageScoreThreshold, 1.0 - std::exp(-0.5));
    EXPECT_EQ(EmojiUsageMemory::learnedChoiceThreshold, EmojiUsageMemory::usageScoreThreshold);
}

TEST_F(EmojiUsageMemoryTest, ScoresGrowWithUseAndHalveTheirWeightPerHalfLife) {
    auto memory = makeMemory();
    memory->record("emoji_1f600", std::nullopt);
    EXPECT_NEAR(memory->usageScores().at("emoji_1f600"), kOneFreshUse, 1e-12);
    memory->record("emoji_1f600", std::nullopt);
    EXPECT_NEAR(memory->usageScores().at("emoji_1f600"), kTwoFreshUses, 1e-12);
    EXPECT_GT(memory->usageScores().at("emoji_1f600"), EmojiUsageMemory::usageScoreThreshold);

    // Three uses are needed for this emoji, because halving two would leave a weight of 1, below
    // the threshold.
    memory->record("emoji_2764", std::nullopt);
    memory->record("emoji_2764", std::nullopt);
    memory->record("emoji_2764", std::nullopt);
    clock.advance(24h * 30);
    // Count 3, one half-life old: decayed 1.5, exactly at the threshold.
    EXPECT_NEAR(memory->usageScores().at("emoji_2764"), EmojiUsageMemory::usageScoreThreshold,
                1e-12);
}

// A last use ahead of the clock has a negative age, so its decay factor exceeds 1 and a single use
// weighs more than 1. If the age were clamped to zero, the score would equal kOneFreshUse and the
// strict comparison would fail.
TEST_F(EmojiUsageMemoryTest, ALastUseInTheFutureScoresAboveItsCount) {
    storeText(EmojiUsageMemory::kStorageKey, R"({"emoji_1f600":{"count":1,"lastUsedDate":1e9}})");
    auto memory = makeMemory();
    EXPECT_GT(memory->usageScores().at("emoji_1f600"), kOneFreshUse);
}

// The name becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores.
struct ChoiceKeyCase {
    std::string_view name, query, key;
};
class EmojiUsageMemoryChoiceKeyTest : public testing::TestWithParam<ChoiceKeyCase> {};

TEST_P(EmojiUsageMemoryChoiceKeyTest, NormalisesTheQuery) {
    EXPECT_EQ(EmojiUsageMemory::choiceKey(GetParam().query), GetParam().key);
}

// A query made of one repeated unit shrinks to two units, or to three when the unit is a single
// letter: "hahaha" and the cut-off "hahah" both give "haha", and "zzzzz" gives "zzz". Hyphens
// become underscores, while a space stays, so "ha ha" is not merged with "haha".
INSTANTIATE_TEST_SUITE_P(Rows, EmojiUsageMemoryChoiceKeyTest,
                         testing::Values(ChoiceKeyCase{"capitalisedLaugh", "Haha", "haha"},
                                         ChoiceKeyCase{"longLaugh", "hahaha", "haha"},
                                         ChoiceKeyCase{"shoutedLaugh", "HAHAHA", "haha"},
                                         ChoiceKeyCase{"partialUnit", "hahah", "haha"},
                                         ChoiceKeyCase{"oneLetterUnit", "zzzzz", "zzz"},
                                         ChoiceKeyCase{"tooShortForAUnit", "zz", "zz"},
                                         ChoiceKeyCase{"threeLetterUnit", "lollollol", "lollol"},
                                         ChoiceKeyCase{"hyphen", "thumbs-up", "thumbs_up"},
                                         ChoiceKeyCase{"spaceKeepsItLiteral", "ha ha", "ha ha"},
                                         ChoiceKeyCase{"accentFolded", "Caf\u00E9", "cafe"},
                                         ChoiceKeyCase{"empty", "", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// Recording normalises the query, so three records end up under two keys: haha with a count of 2
// and thumbs_up with a count of 1.
TEST_F(EmojiUsageMemoryTest, SpellingsOfOneQueryTrainOneChoice) {
    auto memory = makeMemory();
    memory->record("emoji_1f602", "Haha");
    memory->record("emoji_1f602", "HAHAHA");
    memory->record("emoji_1f44d", "thumbs-up");
    EXPECT_EQ(memory->choiceRecords().value().size(), 2U);
    EXPECT_EQ(memory->choiceRecords().value().at("haha").at("emoji_1f602").count, 2);
    EXPECT_NEAR(memory->choiceScores("thumbs_up").at("emoji_1f44d"), kOneFreshUse, 1e-12);
}

// An empty query is treated like a missing one. Were it stored as a key, it would be a prefix of
// every query and add its emoji to every result.
TEST_F(EmojiUsageMemoryTest, RecordingWithoutAUsableQueryUpdatesUsageOnly) {
    auto memory = makeMemory();
    memory->record("emoji_1f600", std::nullopt);
    memory->record("emoji_1f600", "");
    EXPECT_EQ(memory->usageRecords().value().at("emoji_1f600").count, 2);
    EXPECT_TRUE(memory->choiceRecords().value().empty());
    EXPECT_TRUE(memory->choiceScores("").empty());
}

TEST_F(EmojiUsageMemoryTest, StoredPrefixesCountFullyAndExtensionsHalf) {
    auto memory = makeMemory();
    memory->record("emoji_a", "ha");
    memory->record("emoji_b", "happy");
    memory->record("emoji_c", "hat");

    // The keys ha and happy are prefixes of this query and count in full. The key hat is neither a
    // prefix nor an extension of it and stays out, hence two entries.
    const auto forHappy = memory->choiceScores("happy");
    EXPECT_EQ(forHappy.size(), 2U);
    EXPECT_NEAR(forHappy.at("emoji_a"), kOneFreshUse, 1e-12);
    EXPECT_NEAR(forHappy.at("emoji_b"), kOneFreshUse, 1e-12);

    // The keys happy and hat extend this query, so their single use weighs 0.5 and scores 1 -
    // e^(-0.5/3). The exact key ha still counts in full.
    const auto forHa = memory->choiceScores("ha");
    EXPECT_NEAR(forHa.at("emoji_a"), kOneFreshUse, 1e-12);
    EXPECT_NEAR(forHa.at("emoji_b"), kHalfFreshUse, 1e-12);
    EXPECT_NEAR(forHa.at("emoji_c"), kHalfFreshUse, 1e-12);
}

TEST_F(EmojiUsageMemoryTest, PrefixesAreWholeCharacters) {
    auto memory = makeMemory();
    memory->record("emoji_a",
                   "\U0001F44D"); // thumbs up; with a tone modifier it is one other character
    // Compared by bytes or code points, the stored thumb would be a prefix of the toned one.
    // Matching goes by user-perceived characters, so thumb plus modifier is one different
    // character, whereas the x below is a separate character after the thumb.
    EXPECT_TRUE(memory->choiceScores("\U0001F44D\U0001F3FD").empty());
    EXPECT_TRUE(memory->choiceScores("\U0001F44Dx").contains("emoji_a"));
}

TEST_F(EmojiUsageMemoryTest, AnEmojiUnderSeveralMatchingKeysSumsThem) {
    auto memory = makeMemory();
    memory->record("emoji_a", "h");
    memory->record("emoji_a", "hap");
    // The weights are added before the curve is applied: 1 + 1 gives 1 - e^(-2/3), about 0.487.
    // Adding the two finished scores would give about 0.567.
    EXPECT_NEAR(memory->choiceScores("happy").at("emoji_a"), kTwoFreshUses, 1e-12);
}

TEST_F(EmojiUsageMemoryTest, RankedUsagesBreakTiesByLaterUseThenId) {
    auto memory = makeMemory();
    memory->record("emoji_b", std::nullopt);
    memory->record("emoji_a", std::nullopt);
    memory->record("emoji_c", std::nullopt);
    memory->record("emoji_c", std::nullopt);
    // The step lets the last check tell the time of recording from the present time.
    clock.advance(1s);
    // Stored as equal counts with equal dates, to reach the id rule.
    storeText(
        EmojiUsageMemory::kStorageKey,
        R"({"emoji_z":{"count":2,"lastUsedDate":100},"emoji_y":{"count":2,"lastUsedDate":100},)"
        R"("emoji_x":{"count":1,"lastUsedDate":100}})");
    // The live memory ranks its own records, untouched by the text just stored. emoji_c leads with
    // two uses; emoji_a precedes emoji_b, although recorded later, because the clock stood still
    // between them and the id decides.
    EXPECT_EQ(memory->frequentlyUsedEmojiIDs(),
              (std::vector<std::string>{"emoji_c", "emoji_a", "emoji_b"}));
    // A new memory reads the stored text. Equal counts and dates leave the id to put emoji_y
    // before emoji_z, and the single use comes last.
    EXPECT_EQ(makeMemory()->frequentlyUsedEmojiIDs(),
              (std::vector<std::string>{"emoji_y", "emoji_z", "emoji_x"}));
    EXPECT_EQ(memory->rankedUsages().front(),
              (EmojiUsageMemory::Usage{"emoji_c", 2, clock.now() - 1s}));
}

TEST_F(EmojiUsageMemoryTest, AFullMemoryDropsTheWeakestRecordEvenTheNewOne) {
    auto memory = makeMemory(3);
    for (const auto *id : {"emoji_a", "emoji_b", "emoji_c"}) {
        memory->record(id, std::nullopt);
        memory->record(id, std::nullopt);
    }
    // This record weighs 1 against 2 for the others, so it is the one removed when the set exceeds
    // its cap of 3. Being the latest gives no protection.
    memory->record("emoji_new", "party");
    EXPECT_EQ(memory->frequentlyUsedEmojiIDs(),
              (std::vector<std::string>{"emoji_a", "emoji_b", "emoji_c"}));
    // Its learned choice is kept: the two sets are capped independently.
    EXPECT_TRUE(memory->choiceScores("party").contains("emoji_new"));

    clock.advance(24h * 60); // every record decays to 0.5
    memory->record("emoji_a", std::nullopt);
    // A fresh use weighs 1 against the 0.5 of the untouched records (2 halved twice), so
    // emoji_newer stays and either emoji_b or emoji_c goes. The test leaves open which.
    memory->record("emoji_newer", std::nullopt);
    EXPECT_EQ(memory->usageRecords().value().size(), 3U);
    EXPECT_TRUE(memory->usageRecords().value().contains("emoji_newer"));
    EXPECT_TRUE(memory->usageRecords().value().contains("emoji_a"));
}

TEST_F(EmojiUsageMemoryTest, TheLearnedChoiceCapCountsPairsAcrossAllKeys) {
    auto memory = makeMemory(3);
    memory->record("emoji_a", "one");
    memory->record("emoji_a", "one");
    memory->record("emoji_b", "two");
    memory->record("emoji_b", "two");
    clock.advance(1h);
    memory->record("emoji_c", "three"); // the weakest pair once a fourth arrives
    clock.advance(1h);
    // At this first use emoji_d weighs 1, while emoji_c is an hour old and weighs about 0.999, so
    // emoji_c is dropped. Without the clock step the two would tie.
    memory->record("emoji_d", "four");
    memory->record("emoji_d", "four");
    const auto &choices = memory->choiceRecords().value();
    EXPECT_EQ(choices.size(), 3U);
    EXPECT_FALSE(choices.contains("three"));
}

TEST_F(EmojiUsageMemoryTest, RecordsPersistInTheDocumentedShape) {
    // Half a second is exactly representable in a double, so the JSON and the reloaded time can be
    // compared for equality.
    clock.setWallTime(wallTimeFromReferenceSeconds(800000000.5));
    // The temporary memory is gone after this statement; everything checked below comes from
    // storage.
    makeMemory()->record("emoji_1f600", "smile");
    const auto usage = parseJson(*defaults.dataText(EmojiUsageMemory::kStorageKey));
    ASSERT_TRUE(usage);
    EXPECT_EQ(*usage, Json::parse(R"({"emoji_1f600":{"count":1,"lastUsedDate":800000000.5}})"));
    const auto choices = parseJson(*defaults.dataText(EmojiUsageMemory::kChoiceStorageKey));
    ASSERT_TRUE(choices);
    EXPECT_EQ(*choices,
              Json::parse(R"({"smile":{"emoji_1f600":{"count":1,"lastUsedDate":800000000.5}}})"));

    auto reloaded = makeMemory();
    EXPECT_EQ(reloaded->rankedUsages(),
              (std::vector<EmojiUsageMemory::Usage>{{"emoji_1f600", 1, clock.now()}}));
    EXPECT_FALSE(reloaded->isEmpty());
}

TEST_F(EmojiUsageMemoryTest, OneDamagedRecordLeavesTheOthersLoaded) {
    // emoji_b lacks its date here, and in the choices below its count is a string. Either defect
    // costs that record alone.
    const std::string usage = R"({"emoji_a":{"count":4,"lastUsedDate":100},"emoji_b":{"count":2}})";
    const std::string choices =
        R"({"secretword":{"emoji_a":{"count":1,"lastUsedDate":100},"emoji_b":{"count":"x","lastUsedDate":1}}})";
    storeText(EmojiUsageMemory::kStorageKey, usage);
    storeText(EmojiUsageMemory::kChoiceStorageKey, choices);
    auto memory = makeMemory();

    EXPECT_EQ(memory->frequentlyUsedEmojiIDs(), std::vector<std::string>{"emoji_a"});
    EXPECT_TRUE(memory->choiceScores("secretword").contains("emoji_a"));
    const auto usageEvents = eventsNamed(log, "data.usageLoadFailed");
    const auto choiceEvents = eventsNamed(log, "data.choiceLoadFailed");
    ASSERT_EQ(usageEvents.size(), 1U);
    ASSERT_EQ(choiceEvents.size(), 1U);
    // What the user typed never reaches a plain field.
    for (const auto &field : choiceEvents.front().fields) {
        EXPECT_EQ(field.value.find("secretword"), std::string::npos) << field.value;
    }

    // This record has no query, yet the choices are backed up too: the first record() after a
    // damaged load covers both keys. The backup holds the stored text unchanged, damaged part
    // included.
    memory->record("emoji_c", std::nullopt);
    EXPECT_EQ(defaults.dataText(StoredValueBackup::backupKey(EmojiUsageMemory::kStorageKey)),
              usage);
    EXPECT_EQ(defaults.dataText(StoredValueBackup::backupKey(EmojiUsageMemory::kChoiceStorageKey)),
              choices);

    // Only the bytes from before the first overwrite are kept.
    memory->record("emoji_d", std::nullopt);
    // By now the stored usage is the rewritten text; copying it again would replace the original
    // in the backup.
    EXPECT_EQ(defaults.dataText(StoredValueBackup::backupKey(EmojiUsageMemory::kStorageKey)),
              usage);
}

// Numbers the types cannot hold are skipped like any malformed record: a date past 2262 would
// overflow the clock, a count at the integer limit the next record.
struct OutOfRangeRecord {
    std::string_view name, record;
};
// The second base is WithParamInterface and not TestWithParam, because the fixture already derives
// from testing::Test and must not inherit it twice.
class EmojiUsageMemoryRangeTest : public EmojiUsageMemoryTest,
                                  public testing::WithParamInterface<OutOfRangeRecord> {};
TEST_P(EmojiUsageMemoryRangeTest, SkipsTheRecordAndKeepsTheOthers) {
    // The record is spliced in as raw JSON text, so a row can hold a number that no integer type
    // could.
    storeText(EmojiUsageMemory::kStorageKey,
              R"({"emoji_a":{"count":4,"lastUsedDate":100},"emoji_b":)" +
                  std::string(GetParam().record) + "}");
    auto memory = makeMemory();
    EXPECT_EQ(memory->frequentlyUsedEmojiIDs(), std::vector<std::string>{"emoji_a"});
    EXPECT_EQ(eventsNamed(log, "data.usageLoadFailed").size(), 1U);
}
// 1e10 seconds is about 317 years after the reference date and -2e10 about 634 years before it,
// while 1e300 fits no 64-bit integer. The largest signed 64-bit count would overflow on the next
// increment. 4294967297 is 2^32 + 1, one past the largest count accepted.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiUsageMemoryRangeTest,
    testing::Values(OutOfRangeRecord{"datePast2262", R"({"count":1,"lastUsedDate":1e10})"},
                    OutOfRangeRecord{"dateBefore1677", R"({"count":1,"lastUsedDate":-2e10})"},
                    OutOfRangeRecord{"dateFarBeyond", R"({"count":1,"lastUsedDate":1e300})"},
                    OutOfRangeRecord{"countAtTheIntegerLimit",
                                     R"({"count":9223372036854775807,"lastUsedDate":100})"},
                    OutOfRangeRecord{"countPastTheStoredLimit",
                                     R"({"count":4294967297,"lastUsedDate":100})"}),
    [](const auto &row) { return std::string(row.param.name); });

// 2^32 itself loads without an event, and recording leaves it there. Counting on to 2^32 + 1 would
// save a value that the next load skips, losing the whole record.
TEST_F(EmojiUsageMemoryTest, CountsStopGrowingAtTheStoredLimit) {
    storeText(EmojiUsageMemory::kStorageKey,
              R"({"emoji_a":{"count":4294967296,"lastUsedDate":100}})");
    auto memory = makeMemory();
    memory->record("emoji_a", std::nullopt);
    ASSERT_EQ(memory->rankedUsages().size(), 1U);
    EXPECT_EQ(memory->rankedUsages().front().count, 4294967296);
    EXPECT_TRUE(eventsNamed(log, "data.usageLoadFailed").empty());
}

TEST_F(EmojiUsageMemoryTest, UnreadableDataStartsEmptyAndIsKeptUntilOverwritten) {
    storeText(EmojiUsageMemory::kStorageKey, "not json");
    // The choices fail in another way: the value has the wrong type, whereas the usage is data
    // that does not parse.
    defaults.set(EmojiUsageMemory::kChoiceStorageKey, std::string("a string, not data"));
    auto memory = makeMemory();
    EXPECT_TRUE(memory->isEmpty());
    EXPECT_EQ(eventsNamed(log, "data.usageLoadFailed").size(), 1U);
    EXPECT_EQ(eventsNamed(log, "data.choiceLoadFailed").size(), 1U);
    // Loading writes nothing; the bytes stay in place until the first record().
    EXPECT_EQ(defaults.dataText(EmojiUsageMemory::kStorageKey), "not json");

    memory->record("emoji_a", std::nullopt);
    EXPECT_EQ(defaults.dataText(StoredValueBackup::backupKey(EmojiUsageMemory::kStorageKey)),
              "not json");
    // The backup keeps the value's type, so it is read back as a string and not as data.
    EXPECT_EQ(defaults.string(StoredValueBackup::backupKey(EmojiUsageMemory::kChoiceStorageKey)),
              "a string, not data");
}

// A missing key is the normal first start and must stay distinguishable from an unreadable value,
// which logs a load failure.
TEST_F(EmojiUsageMemoryTest, AbsentKeysLoadEmptyWithoutAnEvent) {
    auto memory = makeMemory();
    EXPECT_TRUE(memory->isEmpty());
    EXPECT_TRUE(log.snapshot().empty());
}

TEST_F(EmojiUsageMemoryTest, ForgetAllRemovesEverythingEvenWhenEmpty) {
    auto memory = makeMemory();
    memory->forgetAll();
    EXPECT_EQ(eventsNamed(log, "data.usageForgotten").size(), 1U);

    storeText(EmojiUsageMemory::kStorageKey, R"({"emoji_a":{"count":0,"lastUsedDate":1}})");
    // A new memory is needed, since stored text is read at construction.
    memory = makeMemory();
    memory->record("emoji_b", "query");
    int notifications = 0;
    // Attached after record(), so the count covers the clearing and shows that it reaches
    // observers as one change.
    auto connection = memory->usageRecords().observe([&](const auto &) { ++notifications; });
    memory->forgetAll();
    EXPECT_TRUE(memory->isEmpty());
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(defaults.value(EmojiUsageMemory::kStorageKey));
    EXPECT_FALSE(defaults.value(EmojiUsageMemory::kChoiceStorageKey));
    // A backup has to go as well, or it could still hold what the user asked to forget.
    EXPECT_FALSE(defaults.value(StoredValueBackup::backupKey(EmojiUsageMemory::kStorageKey)));
    // Both memories write to the same log, so this count includes the event of the first
    // forgetAll().
    EXPECT_EQ(eventsNamed(log, "data.usageForgotten").size(), 2U);
}

} // namespace
} // namespace tavlo
