#include "catalog/emoji_availability_measurement.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "catalog_test_support.h"
#include "support/fake_emoji_glyph_probe.h"

namespace tavlo {
namespace {

using testing_catalog::VocabularyHarness;

class EmojiAvailabilityMeasurementTest : public testing::Test {
protected:
    void SetUp() override {
        cacheDirectory_ = testing_catalog::uniqueTemporaryDirectory("tavlo-availability");
        std::filesystem::remove_all(cacheDirectory_);
        probe_.drawable = {"\U0001F600", "\u2764\uFE0F", "\U0001F44D\U0001F3FD"};
    }
    void TearDown() override { std::filesystem::remove_all(cacheDirectory_); }

    EmojiAvailability measure(std::vector<std::string> texts, std::size_t workers = 3) {
        EmojiAvailabilityMeasurement measurement(probe_, executor_, workers, harness_.mainQueue,
                                                 cacheDirectory_, harness_.log);
        std::optional<EmojiAvailability> result;
        measurement.measure(std::move(texts),
                            [&](EmojiAvailability value) { result = std::move(value); });
        EXPECT_FALSE(result.has_value()); // handed back through the main queue only
        harness_.mainQueue.runUntilIdle();
        EXPECT_TRUE(result.has_value());
        return result.value_or(EmojiAvailability{});
    }

    VocabularyHarness harness_;
    InlineExecutor executor_;
    FakeEmojiGlyphProbe probe_;
    std::filesystem::path cacheDirectory_;
};

TEST_F(EmojiAvailabilityMeasurementTest, KeepsTextsThatDrawAsOneGlyphTestingEachOnce) {
    const auto availability =
        measure({"\U0001F600", "\U0001F600", "\U0001FAE9", "\u2764\uFE0F", "\U0001F44D\U0001F3FD"});
    EXPECT_EQ(
        availability.supportedStrings,
        (std::unordered_set<std::string>{"\U0001F600", "\u2764\uFE0F", "\U0001F44D\U0001F3FD"}));
    EXPECT_EQ(probe_.probed().size(), 4u);
}

TEST_F(EmojiAvailabilityMeasurementTest, RefusesTextsThatAreNotOneCharacterWithoutLayout) {
    probe_.drawable.insert({"", "\U0001F600\U0001F600", "\u200D\U0001F600", "\U0001F600\u200D"});
    const auto availability =
        measure({"", "\U0001F600\U0001F600", "\u200D\U0001F600", "\U0001F600\u200D", "\U0001F600"});
    EXPECT_EQ(availability.supportedStrings, (std::unordered_set<std::string>{"\U0001F600"}));
    EXPECT_EQ(probe_.probed(), (std::vector<std::string>{"\U0001F600"}));
}

TEST_F(EmojiAvailabilityMeasurementTest, EmptyListGivesAPresentEmptySet) {
    const auto availability = measure({});
    ASSERT_TRUE(availability.supportedStrings.has_value());
    EXPECT_TRUE(availability.supportedStrings->empty());
}

TEST_F(EmojiAvailabilityMeasurementTest, ReusesTheStoredAnswerForTheSameFontsAndTexts) {
    const std::vector<std::string> texts = {"\U0001F600", "\U0001FAE9"};
    const auto first = measure(texts);
    const auto probedBefore = probe_.probed().size();
    EXPECT_TRUE(std::filesystem::exists(cacheDirectory_ / "emoji-availability.json"));
    const auto second = measure(texts);
    EXPECT_EQ(second, first);
    EXPECT_EQ(probe_.probed().size(), probedBefore);
}

TEST_F(EmojiAvailabilityMeasurementTest, MeasuresAgainWhenFontsOrTextsChange) {
    (void)measure({"\U0001F600"});
    probe_.fingerprint = "fonts-v2";
    (void)measure({"\U0001F600"});
    EXPECT_EQ(probe_.probed().size(), 2u);
    (void)measure({"\U0001F600", "\u2764\uFE0F"});
    EXPECT_EQ(probe_.probed().size(), 4u);
}

TEST_F(EmojiAvailabilityMeasurementTest, DamagedCacheIsMeasuredAgainAndReplaced) {
    std::filesystem::create_directories(cacheDirectory_);
    std::ofstream(cacheDirectory_ / "emoji-availability.json") << "{not json";
    EXPECT_EQ(measure({"\U0001F600"}).supportedStrings,
              (std::unordered_set<std::string>{"\U0001F600"}));
    EXPECT_EQ(probe_.probed().size(), 1u);
    (void)measure({"\U0001F600"});
    EXPECT_EQ(probe_.probed().size(), 1u);
}

TEST_F(EmojiAvailabilityMeasurementTest, UnknownFontsAreNeverCached) {
    probe_.fingerprint.clear();
    (void)measure({"\U0001F600"});
    (void)measure({"\U0001F600"});
    EXPECT_EQ(probe_.probed().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(cacheDirectory_ / "emoji-availability.json"));
}

} // namespace
} // namespace tavlo
