/*
 * Checks how stored preference texts turn into typed values, with a fallback for missing or
 * unknown text, and how the theme controller carries the stored theme to windows. The
 * parameterised suites share one row type and one pattern: store the text if the row has one, read
 * it back through the preference function, compare. The controller tests use a window that counts
 * its appearance changes, so a redundant set shows up as a wrong count.
 */
#include <gtest/gtest.h>

#include "foundation/user_defaults.h"
#include "personal/skin_tone_preference.h"
#include "personal/theme.h"
#include "personal/theme_controller.h"
#include "personal/trigger_character_option.h"

namespace tavlo {
namespace {

// An empty optional leaves the key unset, which is a different case from storing an empty string.
// The name becomes part of the test name, so it may hold only letters and digits and must be
// unique within its suite.
struct StoredTextCase {
    std::string_view name;
    std::optional<std::string> stored;
    std::string_view expected;
};

class SkinTonePreferenceTest : public testing::TestWithParam<StoredTextCase> {};

TEST_P(SkinTonePreferenceTest, ReadsTheStoredRawValueOrNone) {
    InMemoryUserDefaults defaults;
    if (GetParam().stored) {
        defaults.set(kSkinToneKey, *GetParam().stored);
    }
    EXPECT_EQ(rawValue(storedSkinTonePreference(defaults)), GetParam().expected);
}

// "Light" differs from "light" only in case and still reads as none, so matching is exact.
INSTANTIATE_TEST_SUITE_P(Rows, SkinTonePreferenceTest,
                         testing::Values(StoredTextCase{"missing", std::nullopt, "none"},
                                         StoredTextCase{"light", "light", "light"},
                                         StoredTextCase{"mediumDark", "mediumDark", "mediumDark"},
                                         StoredTextCase{"capitalised", "Light", "none"},
                                         StoredTextCase{"unknown", "purple", "none"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(SkinTonePreference, ToneNumberIsTheCasePosition) {
    EXPECT_EQ(toneNumber(SkinTonePreference::none), 0);
    EXPECT_EQ(toneNumber(SkinTonePreference::mediumLight), 2);
    EXPECT_EQ(toneNumber(SkinTonePreference::dark), 5);
}

// The integer 3 lies within the range of tone numbers, yet it must not be taken as a tone: only
// text counts.
TEST(SkinTonePreference, StoredValueOfAnotherTypeReadsAsNone) {
    InMemoryUserDefaults defaults;
    defaults.set(kSkinToneKey, std::int64_t{3});
    EXPECT_EQ(storedSkinTonePreference(defaults), SkinTonePreference::none);
}

class ThemeTest : public testing::TestWithParam<StoredTextCase> {};

TEST_P(ThemeTest, ReadsLightOrDarkElseSystem) {
    InMemoryUserDefaults defaults;
    if (GetParam().stored) {
        defaults.set(kThemeKey, *GetParam().stored);
    }
    EXPECT_EQ(rawValue(storedTheme(defaults)), GetParam().expected);
}

// The row "systemItself" gives the same result as the fallback, so it passes whether or not the
// text is recognised.
INSTANTIATE_TEST_SUITE_P(Rows, ThemeTest,
                         testing::Values(StoredTextCase{"missing", std::nullopt, "system"},
                                         StoredTextCase{"light", "light", "light"},
                                         StoredTextCase{"dark", "dark", "dark"},
                                         StoredTextCase{"capitalisedDark", "Dark", "system"},
                                         StoredTextCase{"systemItself", "system", "system"}),
                         [](const auto &row) { return std::string(row.param.name); });

class TriggerCharacterTest : public testing::TestWithParam<StoredTextCase> {};

// A character here is what a reader sees as one, not one byte or one code point.
TEST_P(TriggerCharacterTest, UsesOneCharacterThatIsNoLetterNumberOrSpace) {
    InMemoryUserDefaults defaults;
    if (GetParam().stored) {
        defaults.set(kTriggerCharacterKey, *GetParam().stored);
    }
    EXPECT_EQ(triggerCharacter(defaults), GetParam().expected);
}

// The flag is two code points that join into one character, so it is accepted whole. "e" with a
// combining accent is also one character, but its base is a letter, so the colon is used. Spaces
// of other kinds, invisible and control characters, a mark without a base and private use code
// points fall back to the colon as well.
INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerCharacterTest,
    testing::Values(StoredTextCase{"missing", std::nullopt, ":"},
                    StoredTextCase{"semicolon", ";", ";"}, StoredTextCase{"letter", "a", ":"},
                    StoredTextCase{"digit", "7", ":"}, StoredTextCase{"space", " ", ":"},
                    StoredTextCase{"twoCharacters", "::", ":"}, StoredTextCase{"empty", "", ":"},
                    StoredTextCase{"sectionSign", "\u00A7", "\u00A7"},
                    StoredTextCase{"emoji", "\U0001F600", "\U0001F600"},
                    StoredTextCase{"flagIsOneCharacter", "\U0001F1EB\U0001F1F7",
                                   "\U0001F1EB\U0001F1F7"},
                    StoredTextCase{"letterWithCombiningMark", "e\u0301", ":"},
                    StoredTextCase{"noBreakSpace", "\u00A0", ":"},
                    StoredTextCase{"zeroWidthSpace", "\u200B", ":"},
                    StoredTextCase{"rightToLeftOverride", "\u202E", ":"},
                    StoredTextCase{"escapeControl", "\x1B", ":"},
                    StoredTextCase{"loneCombiningMark", "\u0301", ":"},
                    StoredTextCase{"privateUse", "\uE000", ":"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(TriggerCharacterOption, LabelIsNameTwoSpacesAndCharacter) {
    EXPECT_EQ(label(TriggerCharacterOption::colon), "Colon  :");
    EXPECT_EQ(label(TriggerCharacterOption::semicolon), "Semicolon  ;");
    EXPECT_EQ(label(TriggerCharacterOption::backslash), "Backslash  \\");
    // 9 letters, 2 spaces and 1 backslash make 12, which proves that the escaped literal stands
    // for a single backslash.
    EXPECT_EQ(label(TriggerCharacterOption::backslash).size(), 12U);
    EXPECT_EQ(parseTriggerCharacterOption("\\"), TriggerCharacterOption::backslash);
}

// Counts each call of setAppearance, even one that sets the same value. Tests write appearance_
// directly when they need a starting state that must not count.
class RecordingWindow final : public ThemedWindow {
public:
    [[nodiscard]] std::optional<WindowAppearance> appearance() const override {
        return appearance_;
    }
    void setAppearance(std::optional<WindowAppearance> appearance) override {
        appearance_ = appearance;
        ++sets;
    }
    [[nodiscard]] bool hasThemedMarker() const override { return marked_; }
    void setThemedMarker(bool marked) override { marked_ = marked; }

    int sets = 0;
    std::optional<WindowAppearance> appearance_;
    bool marked_ = false;
};

class ThemeControllerTest : public testing::Test {
protected:
    InMemoryUserDefaults defaults;
    RecordingWindow marked;
    RecordingWindow unmarked;
    // Declared last, so the defaults and both windows exist before the controller receives them
    // and are destroyed after it.
    ThemeController controller{defaults, [this] {
                                   return std::vector<ThemedWindow *>{&marked, &unmarked};
                               }};
};

TEST_F(ThemeControllerTest, AdoptMarksTheWindowAndAppliesTheStoredTheme) {
    defaults.set(kThemeKey, std::string("dark"));
    // Called on the class, with the fixture's controller not started: adopting a window neither
    // needs nor starts the observation.
    ThemeController::adopt(marked, defaults);
    EXPECT_TRUE(marked.hasThemedMarker());
    EXPECT_EQ(marked.appearance(), WindowAppearance::dark);
}

TEST_F(ThemeControllerTest, FollowsChangesOnlyOnMarkedWindowsAndOnlyWhereDifferent) {
    marked.setThemedMarker(true);
    unmarked.appearance_ = WindowAppearance::light;
    defaults.set(kThemeKey, std::string("dark"));
    // Starting applies the stored theme at once, before any change arrives. That is the one
    // counted set; the unmarked window keeps its light appearance.
    controller.start();
    EXPECT_EQ(marked.appearance(), WindowAppearance::dark);
    EXPECT_EQ(marked.sets, 1);

    defaults.set("unrelated", true); // any change re-applies, but nothing differs
    EXPECT_EQ(marked.sets, 1);

    // The system theme is expressed by clearing the appearance, and clearing counts as the second
    // set.
    defaults.set(kThemeKey, std::string("system"));
    EXPECT_EQ(marked.appearance(), std::nullopt);
    EXPECT_EQ(marked.sets, 2);
    EXPECT_EQ(unmarked.appearance(), WindowAppearance::light);
    EXPECT_EQ(unmarked.sets, 0);
}

TEST(ThemeController, SystemThemeLeavesAWindowWithoutAppearanceUntouched) {
    // A new window has no appearance, which is already what the system theme asks for, so there is
    // nothing to set.
    RecordingWindow window;
    ThemeController::apply(Theme::system, {&window});
    EXPECT_EQ(window.sets, 0);
}

} // namespace
} // namespace tavlo
