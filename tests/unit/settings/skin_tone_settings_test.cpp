/*
 * Exercises the skin tone switch and the tone choice through two stored texts: the active tone
 * under "skinTone" and the remembered one under kLast. Tests seed the keys or drive the settings
 * object, then read the same in-memory defaults back, so a write to the wrong key shows up. An
 * absent active key and the text "none" both count as off.
 */
#include "settings/skin_tone_settings.h"

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"

namespace tavlo {
namespace {

constexpr std::string_view kLast = SkinToneSettings::kLastCustomSkinToneKey;

class SkinToneSettingsTest : public testing::Test {
protected:
    [[nodiscard]] std::optional<std::string> active() const { return defaults.string("skinTone"); }
    [[nodiscard]] std::optional<std::string> last() const { return defaults.string(kLast); }

    // Must stay declared before settings, which is constructed from it.
    InMemoryUserDefaults defaults;
    SkinToneSettings settings{defaults};
};

TEST_F(SkinToneSettingsTest, NothingStoredIsOffWithMediumDarkOfferedAndAppliedOnSwitchingOn) {
    EXPECT_FALSE(settings.isEnabled());
    EXPECT_EQ(settings.customTone(), SkinTonePreference::mediumDark);
    EXPECT_EQ(settings.exampleTone(), SkinTonePreference::none);
    settings.setEnabled(true);
    EXPECT_EQ(active(), "mediumDark");
    EXPECT_EQ(last(), "mediumDark");
    EXPECT_EQ(settings.exampleTone(), SkinTonePreference::mediumDark);
}

TEST_F(SkinToneSettingsTest, AChoiceWhileOffIsOnlyRememberedUntilSwitchedOn) {
    settings.select(SkinTonePreference::light);
    // The choice goes to the remembered key alone; the active key stays absent and is not even
    // written as "none".
    EXPECT_EQ(active(), std::nullopt);
    EXPECT_EQ(last(), "light");
    settings.setEnabled(true);
    EXPECT_EQ(active(), "light");
}

TEST_F(SkinToneSettingsTest, AChoiceWhileOnWritesBothKeys) {
    settings.setEnabled(true);
    settings.select(SkinTonePreference::dark);
    EXPECT_EQ(active(), "dark");
    EXPECT_EQ(last(), "dark");
}

TEST_F(SkinToneSettingsTest, SwitchingOffKeepsTheActiveToneForNextTime) {
    defaults.set("skinTone", std::string("medium"));
    // The active "medium" has to be carried over to kLast, or overwriting it with "none" would
    // lose it.
    settings.setEnabled(false);
    EXPECT_EQ(active(), "none");
    EXPECT_EQ(last(), "medium");
    EXPECT_EQ(settings.customTone(), SkinTonePreference::medium);
}

TEST_F(SkinToneSettingsTest, UnknownTextsCountAsOffAndFallBack) {
    defaults.set("skinTone", std::string("purple"));
    defaults.set(kLast, std::string("light"));
    EXPECT_FALSE(settings.isEnabled());
    EXPECT_EQ(settings.customTone(), SkinTonePreference::light);

    // "none" names a tone that cannot be offered, and "Dark" fails because the texts are
    // case-sensitive, so both fall back to mediumDark.
    defaults.set(kLast, std::string("none"));
    EXPECT_EQ(settings.customTone(), SkinTonePreference::mediumDark);
    defaults.set(kLast, std::string("Dark"));
    EXPECT_EQ(settings.customTone(), SkinTonePreference::mediumDark);
    settings.setEnabled(true);
    EXPECT_EQ(active(), "mediumDark");
}

TEST_F(SkinToneSettingsTest, SelectingNoneChangesNothing) {
    defaults.set("skinTone", std::string("dark"));
    settings.select(SkinTonePreference::none);
    EXPECT_EQ(active(), "dark");
    EXPECT_EQ(last(), std::nullopt);
}

} // namespace
} // namespace tavlo
