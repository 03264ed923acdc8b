#include "catalog/emoji_catalog.h"

#include <gtest/gtest.h>

#include "catalog_test_support.h"
#include "personal/skin_tone_preference.h"

namespace tavlo {
namespace {

using namespace testing_catalog;

std::vector<std::string> idsOf(const std::vector<Emoji> &emojis) {
    std::vector<std::string> out;
    for (const auto &emoji : emojis) {
        out.push_back(emoji.id);
    }
    return out;
}

// A measuring step the test finishes by hand.
struct ManualMeasuring {
    int calls = 0;
    std::vector<std::string> texts;
    std::function<void(EmojiAvailability)> finish;

    EmojiAvailabilityMeasuringStep step() {
        return [this](std::vector<std::string> strings,
                      std::function<void(EmojiAvailability)> completion) {
            ++calls;
            texts = std::move(strings);
            finish = std::move(completion);
        };
    }
};

Emoji heartWithSkins() {
    auto emoji = makeEmoji({"1F44B", "wave", "Waving Hand", {}, {}, 1, 1, 1});
    EmojiSkin light;
    light.emoji = "wave-light";
    light.tones = {1};
    EmojiSkin dark;
    dark.emoji = "wave-dark";
    dark.tones = {5};
    emoji.skins = std::vector<EmojiSkin>{light, dark};
    return emoji;
}

SearchVocabulary::Sources sourcesOf(std::vector<Emoji> emojis) {
    SearchVocabulary::Sources sources;
    sources.emojis = std::move(emojis);
    return sources;
}

TEST(EmojiCatalog, FallsBackToBuiltInEmojiWhenTheVocabularyIsEmpty) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make({});
    const EmojiCatalog catalog(*vocabulary, harness.log);
    EXPECT_EQ(idsOf(catalog.allEmojis().value()),
              (std::vector<std::string>{"emoji_1f600", "emoji_1f44d", "emoji_2764", "emoji_1f525",
                                        "emoji_2705"}));
    const auto fallback = harness.events("data.catalogFallback");
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].level, DebugEvent::Level::error);
    EXPECT_TRUE(fallback[0].fields.empty());
    EXPECT_EQ(catalog.allEmojis().value()[2].unicode, "\u2764\uFE0F");
}

TEST(EmojiCatalog, RanksPopularEmoji) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make({});
    const EmojiCatalog catalog(*vocabulary, harness.log);
    EXPECT_EQ(idsOf(catalog.popularEmojis(3)),
              (std::vector<std::string>{"emoji_2764", "emoji_1f44d", "emoji_1f600"}));
    EXPECT_EQ(idsOf(catalog.popularEmojis(10)).back(), "emoji_2705");
    EXPECT_TRUE(catalog.popularEmojis(0).empty());
}

TEST(EmojiCatalog, BreaksPopularityTiesByOrderThenId) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make({});
    EmojiCatalog catalog(*vocabulary, harness.log);
    catalog.setAllEmojis({makeEmoji({"B", "b", "", {}, {}, 0, 0, std::nullopt}),
                          makeEmoji({"A", "a", "", {}, {}, 0, 0, std::nullopt}),
                          makeEmoji({"C", "c", "", {}, {}, 0, 0, 5})});
    EXPECT_EQ(idsOf(catalog.popularEmojis(3)),
              (std::vector<std::string>{"emoji_c", "emoji_a", "emoji_b"}));
}

TEST(EmojiCatalog, NotifiesOnlyWhenIdsOrTheirOrderChange) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make({});
    EmojiCatalog catalog(*vocabulary, harness.log);
    int notifications = 0;
    const auto connection = catalog.allEmojis().observe([&](const auto &) { ++notifications; });
    auto rescored = EmojiCatalog::fallbackEmojis();
    rescored[0].popularityScore = 0.1;
    catalog.setAllEmojis(rescored);
    EXPECT_EQ(notifications, 0);
    EXPECT_DOUBLE_EQ(catalog.allEmojis().value()[0].popularityScore, 0.1);
    std::swap(rescored[0], rescored[1]);
    catalog.setAllEmojis(rescored);
    EXPECT_EQ(notifications, 1);
}

TEST(EmojiCatalog, SharesOneMeasurementAndThenShowsDrawableEmoji) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make(
        sourcesOf({heartWithSkins(), makeEmoji({"1FAE9", "new", "Newer", {}, {}, 0, 1, 2})}));
    ManualMeasuring measuring;
    EmojiCatalog catalog(*vocabulary, harness.log, measuring.step());
    const auto wave = catalog.allEmojis().value()[0];
    EXPECT_EQ(catalog.displayUnicode(wave, SkinTonePreference::none), std::nullopt);

    int done = 0;
    catalog.prepareAvailability([&] { ++done; });
    catalog.prepareAvailability([&] { ++done; });
    EXPECT_EQ(measuring.calls, 1);
    EXPECT_EQ(catalog.preparation().value(), EmojiCatalog::Preparation::running);
    EXPECT_EQ(measuring.texts,
              (std::vector<std::string>{"wave", "wave-light", "wave-dark", "new"}));
    EXPECT_EQ(done, 0);

    measuring.finish(
        EmojiAvailability{std::unordered_set<std::string>{"wave", "wave-light", "wave-dark-x"}});
    EXPECT_EQ(done, 2);
    EXPECT_EQ(catalog.preparation().value(), EmojiCatalog::Preparation::finished);
    EXPECT_EQ(catalog.displayUnicode(wave, SkinTonePreference::light), "wave-light");
    EXPECT_EQ(catalog.displayUnicode(wave, SkinTonePreference::dark),
              "wave"); // variant not drawable
    EXPECT_EQ(catalog.displayUnicode(catalog.allEmojis().value()[1], SkinTonePreference::none),
              std::nullopt);

    catalog.prepareAvailability([&] { ++done; });
    EXPECT_EQ(done, 3);
    EXPECT_EQ(measuring.calls, 1);
}

TEST(EmojiCatalog, BaseTextMustBeDrawableEvenIfAVariantIs) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesOf({heartWithSkins()}));
    ManualMeasuring measuring;
    EmojiCatalog catalog(*vocabulary, harness.log, measuring.step());
    catalog.prepareAvailability();
    measuring.finish(EmojiAvailability{std::unordered_set<std::string>{"wave-dark"}});
    EXPECT_EQ(catalog.displayUnicode(catalog.allEmojis().value()[0], SkinTonePreference::dark),
              std::nullopt);
}

TEST(EmojiCatalog, UnknownAvailabilityShowsEverything) {
    VocabularyHarness harness;
    const auto vocabulary = harness.make(sourcesOf({heartWithSkins()}));
    EmojiCatalog catalog(*vocabulary, harness.log,
                         [](std::vector<std::string>, std::function<void(EmojiAvailability)> done) {
                             done(EmojiAvailability{});
                         });
    catalog.prepareAvailability();
    EXPECT_EQ(catalog.displayUnicode(catalog.allEmojis().value()[0], SkinTonePreference::dark),
              "wave-dark");
}

} // namespace
} // namespace tavlo
