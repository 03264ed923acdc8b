/*
 * Checks that a reset empties both usage stores for good. The fixture's stores write to shared
 * in-memory defaults, so the tests can plant stored values, rebuild the stores over them, reset,
 * and then look at what the next save leaves behind. Rebuilding the stores stands for a new start
 * of the app.
 */
#include "settings/usage/usage_reset.h"

#include <gtest/gtest.h>

#include "personal/stored_value_backup.h"
#include "unit/settings_usage/usage_fixture.h"

namespace tavlo {
namespace {

using testing_usage::berlin;

class UsageResetTest : public testing::Test, protected testing_usage::UsageFixture {};

TEST_F(UsageResetTest, AnythingInEitherStoreCanBeReset) {
    EXPECT_FALSE(UsageReset::canReset(*memory, *history));
    memory->record("emoji_1f600", "smile");
    EXPECT_TRUE(UsageReset::canReset(*memory, *history));
    // Emptying the memory first means the next true can come only from the history.
    memory->forgetAll();
    history->record(testing_personal::makeEmoji("1F600"), "org.mail");
    EXPECT_TRUE(UsageReset::canReset(*memory, *history));
}

TEST_F(UsageResetTest, NothingOldComesBackWithTheNextSaveOrStart) {
    // Stored values with an unreadable record each: the stores keep their bytes for a backup.
    defaults.setDataText(
        EmojiUsageMemory::kStorageKey,
        R"({"emoji_old":{"count":4,"lastUsedDate":790000000},"emoji_bad":{"count":"x"}})");
    defaults.setDataText(InsertionHistory::kStorageKey,
                         R"({"2025-12-30":{"emoji":{"emoji_old":4},"apps":{"org.mail":4}},)"
                         R"("2025-12-31":{"emoji":7}})");
    // The stores built by the fixture's constructor saw empty defaults, so new ones are needed to
    // read the planted values. The asserts below prove that the readable records beside the bad
    // ones were loaded, without which the reset would have nothing to clear.
    reload();
    ASSERT_FALSE(memory->isEmpty());
    ASSERT_FALSE(history->days().value().empty());

    UsageReset::reset(*memory, *history);
    EXPECT_TRUE(memory->isEmpty());
    EXPECT_TRUE(history->days().value().empty());
    EXPECT_FALSE(UsageReset::canReset(*memory, *history));

    // The next insertion saves only itself, and no backup of the forgotten values is written.
    clock.setWallTime(berlin(2026, 1, 5));
    insert(berlin(2026, 1, 5), "1F600");
    for (const auto key : {EmojiUsageMemory::kStorageKey, InsertionHistory::kStorageKey}) {
        EXPECT_EQ(defaults.dataText(key)->find("emoji_old"), std::string::npos) << key;
        EXPECT_FALSE(defaults.value(StoredValueBackup::backupKey(key))) << key;
    }
    reload();
    // A single count of 1 shows that the planted count of 4 was neither kept nor added to.
    EXPECT_EQ(memory->rankedUsages().size(), 1U);
    EXPECT_EQ(history->emojiCounts(std::nullopt),
              (std::map<std::string, std::int64_t>{{"emoji_1f600", 1}}));
}

} // namespace
} // namespace tavlo
